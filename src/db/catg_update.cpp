#include "catg_update.h"

#include <memory>

namespace catg {

void runPlan(fb::Database &db, fb::Transaction &categories, fb::Transaction &links, const Plan &plan)
{
    if (plan.refused())
        throw AppError(plan.refusal);
    try {
        {
            fb::Query qCat(db, categories);
            fb::Query qLink(db, links);
            for (const Statement &s : plan.statements) {
                fb::Query &q = s.target == Target::Categories ? qCat : qLink;
                q.setSql(s.sql);
                for (auto it = s.params.cbegin(); it != s.params.cend(); ++it)
                    q.setParam(it.key(), it.value());
                q.exec();
            }
        }
        categories.prepare();
        links.prepare();
        categories.commit();
    } catch (...) {
        // The first error is the one to report.
        try {
            categories.rollback();
        } catch (const AppError &) {
        }
        try {
            links.rollback();
        } catch (const AppError &) {
        }
        throw;
    }
    try {
        links.commit();
    } catch (const AppError &e) {
        throw LinksCommitError(QStringLiteral("分類は更新しましたが、カードとの関連付けの確定に失敗しました。\n%1").arg(e.message()));
    }
}

QList<WorkRow> loadCategories(fb::Database &db, fb::Transaction &tx)
{
    QList<WorkRow> rows;
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("select * from Catg_Itiran_QUERY order by CAT_NO;"));
    q.exec();
    const int cNo = q.columnIndex(QStringLiteral("CAT_NO"));
    const int cName = q.columnIndex(QStringLiteral("CAT_NAME"));
    const int cRyaku = q.columnIndex(QStringLiteral("CAT_RYAKUSYO"));
    const int cUser = q.columnIndex(QStringLiteral("USER_BUNRUI"));
    const int cKensu = q.columnIndex(QStringLiteral("SIYO_KENSU"));
    auto text = [&q](int c) { return q.isNull(c) ? QString() : q.text(c); };
    while (q.next()) {
        WorkRow r;
        r.catNo = r.catNoMae = q.value(cNo).toInt();
        r.catName = text(cName);
        r.catRyakusyo = text(cRyaku);
        r.userBunrui = text(cUser);
        r.siyoKensu = q.value(cKensu).toInt();
        r.sakujyo = false;
        rows.append(r);
    }
    q.close();
    tx.rollback();
    return rows;
}

}  // namespace catg
