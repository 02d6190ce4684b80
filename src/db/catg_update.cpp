/*
 * Applies a category plan and loads the category list through the caller's transaction, which each
 * function ends itself: runPlan commits or rolls back, and loadCategories always rolls back after
 * reading.
 */
#include "catg_update.h"

#include "db/engine_error.h"

#include <memory>

namespace catg {

void runPlan(fb::Database &db, fb::Transaction &tx, const Plan &plan)
{
    // A refused plan throws its refusal before any statement runs or tx is started.
    if (plan.refused())
        throw AppError(plan.refusal);
    try {
        {
            fb::Query q(db, tx);
            for (const Statement &s : plan.statements) {
                // Statements of a plan may differ in text, and setParam throws for a name that the
                // current statement does not have.
                q.setSql(s.sql);
                for (auto it = s.params.cbegin(); it != s.params.cend(); ++it)
                    q.setParam(it.key(), it.value());
                q.exec();
            }
        }
        tx.commit();
    } catch (...) {
        // The first error is the one to report.
        try {
            tx.rollback();
        } catch (const AppError &) {
        }
        throw;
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
    // The rows were only read, so ending tx writes nothing and leaves it free for the caller's
    // next start.
    tx.rollback();
    return rows;
}

}  // namespace catg
