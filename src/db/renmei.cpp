#include "renmei.h"

#include "core/error.h"
#include "core/text.h"

#include <tuple>

namespace renmei {

QList<Name> parse(const QString &text)
{
    QList<Name> out;
    if (text.trimmed().isEmpty())
        return out;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const qsizetype colon = part.indexOf(QLatin1Char(':'));
        Name n{(colon < 0 ? part : part.left(colon)).trimmed(), colon < 0 ? QString() : part.mid(colon + 1).trimmed()};
        if (n.keisyo.isEmpty())
            n.keisyo = QStringLiteral("様");
        out.append(n);
    }
    check(out);
    return out;
}

void check(const QList<Name> &names)
{
    if (names.size() > kMax)
        throw AppError(QStringLiteral("連名は %1 名までです（%2 名あります）。").arg(kMax).arg(names.size()));
    for (const Name &n : names) {
        if (n.simei.trimmed().isEmpty())
            throw AppError(QStringLiteral("連名の名前が空です。"));
        for (const auto &[text, bytes, what] : {std::tuple{n.simei, kSimeiBytes, QStringLiteral("名前")},
                                                std::tuple{n.keisyo, kKeisyoBytes, QStringLiteral("敬称")}}) {
            if (!cp932::canEncode(text))
                throw AppError(QStringLiteral("連名の%1「%2」にシフトJISにない文字があります。").arg(what, text));
            if (cp932::byteLength(text) > bytes)
                throw AppError(QStringLiteral("連名の%1「%2」が長すぎます（全角%3文字／半角%4文字まで）。")
                                   .arg(what, text)
                                   .arg(bytes / 2)
                                   .arg(bytes));
        }
    }
}

bool available(fb::Database &db)
{
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("select first 1 1 from RDB$RELATIONS where RDB$RELATION_NAME = 'T_RENMEI'"));
    q.exec();
    const bool there = q.next();
    q.close();
    tx.rollback();
    return there;
}

QList<Name> readIn(fb::Database &db, fb::Transaction &tx, int mNo)
{
    QList<Name> out;
    fb::Query q(db, tx);
    q.setSql(kSelectSql);
    q.setParam(QStringLiteral("prm_m_no"), mNo);
    q.exec();
    while (q.next())
        out.append({q.text(0), q.text(1)});
    q.close();
    return out;
}

QList<Name> read(fb::Database &db, int mNo)
{
    if (!available(db))
        return {};
    fb::Transaction tx(db);
    QList<Name> out = readIn(db, tx, mNo);
    tx.rollback();
    return out;
}

void writeIn(fb::Database &db, fb::Transaction &tx, int mNo, const QList<Name> &names)
{
    check(names);
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("delete from T_RENMEI where M_NO = :prm_m_no"));
    q.setParam(QStringLiteral("prm_m_no"), mNo);
    q.exec();
    q.close();
    q.setSql(QStringLiteral("insert into T_RENMEI (M_NO, JUN, SIMEI, KEISYO) values (:prm_m_no, :prm_jun, :prm_simei, :prm_keisyo)"));
    for (int i = 0; i < names.size(); ++i) {
        q.setParam(QStringLiteral("prm_m_no"), mNo);
        q.setParam(QStringLiteral("prm_jun"), i + 1);
        q.setParam(QStringLiteral("prm_simei"), names[i].simei);
        q.setParam(QStringLiteral("prm_keisyo"), names[i].keisyo);
        q.exec();
        q.close();
    }
}

void write(fb::Database &db, int mNo, const QList<Name> &names)
{
    check(names);
    if (!available(db))
        throw AppError(QStringLiteral("この名簿には連名の表がありません。meisi-cli upgrade（または名簿の選択）で追加して下さい。"));
    fb::Transaction tx(db);
    writeIn(db, tx, mNo, names);
    tx.commit();
}

}  // namespace renmei
