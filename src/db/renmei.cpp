/*
 * Reads and replaces a card's joint names in T_RENMEI. Each public call first asks the system
 * tables whether the roster has that table, so that a roster without it reads as having no joint
 * names. readIn and writeIn work inside the caller's transaction. read and ofAllCards open their
 * own transaction and roll it back, and write opens its own and commits it.
 */
#include "renmei.h"

#include "core/error.h"

namespace renmei {

bool available(fb::Database &db)
{
    // The probe returns a row only when RDB$RELATIONS lists T_RENMEI, and the answer is whether
    // readScalar yields a valid value for it.
    return fb::readScalar(db, QStringLiteral("select first 1 1 from RDB$RELATIONS where RDB$RELATION_NAME = 'T_RENMEI'")).isValid();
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
    // Rolled back, since the transaction only read.
    tx.rollback();
    return out;
}

QHash<int, QList<Name>> ofAllCards(fb::Database &db)
{
    QHash<int, QList<Name>> out;
    if (!available(db))
        return out;
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("select M_NO, SIMEI, KEISYO from T_RENMEI order by M_NO, JUN"));
    q.exec();
    while (q.next())
        out[q.value(0).toInt()].append({q.text(1), q.text(2)});
    q.close();
    tx.rollback();
    return out;
}

void writeIn(fb::Database &db, fb::Transaction &tx, int mNo, const QList<Name> &names)
{
    // check runs before the delete, so a refused list leaves the stored names as they were.
    check(names);
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("delete from T_RENMEI where M_NO = :prm_m_no"));
    q.setParam(QStringLiteral("prm_m_no"), mNo);
    q.exec();
    q.close();
    q.setSql(QStringLiteral("insert into T_RENMEI (M_NO, JUN, SIMEI, KEISYO) values (:prm_m_no, :prm_jun, :prm_simei, :prm_keisyo)"));
    for (int i = 0; i < names.size(); ++i) {
        q.setParam(QStringLiteral("prm_m_no"), mNo);
        // JUN is renumbered from the list order, so three names get 1, 2 and 3 whatever numbers
        // they had before.
        q.setParam(QStringLiteral("prm_jun"), i + 1);
        q.setParam(QStringLiteral("prm_simei"), names[i].simei);
        q.setParam(QStringLiteral("prm_keisyo"), names[i].keisyo);
        q.exec();
        q.close();
    }
}

void write(fb::Database &db, int mNo, const QList<Name> &names)
{
    // The list is checked before the table probe, so a refused list throws without touching the
    // roster.
    check(names);
    if (!available(db))
        throw AppError(QStringLiteral("この名簿には連名の表がありません。meisi-cli upgrade（または名簿の選択）で追加して下さい。"));
    fb::Transaction tx(db);
    writeIn(db, tx, mNo, names);
    tx.commit();
}

}  // namespace renmei
