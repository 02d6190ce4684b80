/*
 * Keeps T_MEISI_KEY, the duplicate-rule key hashes of each card, in step with the roster. Added or
 * changed cards wait in T_MEISI_KEY_MATI. catchUp drains that queue in committed batches,
 * reckoning each card's keys with the caller's nayose::Index. sharing then finds card numbers
 * through the stored hashes, so it covers recent changes only after catchUp has run.
 */
#include "db/card_keys.h"

#include "core/duplicates.h"
#include "db/cardstore.h"
#include "db/firebird.h"

#include <QSet>

namespace cardkeys {

bool present(fb::Database &db)
{
    // Both tables are needed: the count over the system table is 2 only when each name is found.
    return fb::readScalar(db, QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME in ('T_MEISI_KEY', 'T_MEISI_KEY_MATI')"))
               .toInt() == 2;
}

void enqueueAll(fb::Database &db)
{
    // Cards already waiting are queued again. catchUp handles a repeated number once, and its
    // clear step deletes every waiting row of that number.
    fb::runCommitted(db, QStringLiteral("insert into T_MEISI_KEY_MATI (M_NO) select M_NO from T_MEISI"));
}

qsizetype catchUp(fb::Database &db, const nayose::Index &index, const std::function<void(int, const card::Record &)> &seen)
{
    // Each batch reads, replaces and clears in one snapshot: a card changed
    // again meanwhile has a waiting row this snapshot does not see, which
    // stays for the next time.
    const int kBatch = 5000;
    qsizetype done = 0;
    for (;;) {
        fb::Transaction tx(db);
        fb::Query read(db, tx);
        // The left join keeps a number whose card is gone. Its columns are then null, so the old
        // keys are deleted and none are written.
        read.setSql(QStringLiteral("select first %1 W.M_NO as MATI_NO, M.* from T_MEISI_KEY_MATI W "
                                   "left join T_MEISI M on M.M_NO = W.M_NO")
                        .arg(kBatch));
        read.exec();
        QList<int> numbers;
        QSet<int> taken;
        QList<std::pair<int, card::Record>> cards;
        int rows = 0;
        while (read.next()) {
            ++rows;
            const int no = read.value(0).toInt();
            // A number that waits twice in the batch is handled once, but rows still counts every
            // row read.
            if (taken.contains(no))
                continue;
            taken.insert(no);
            numbers << no;
            if (!read.isNull(read.columnIndex(QStringLiteral("M_NO"))))
                cards.append({no, readCardRecord(read)});
        }
        read.close();
        if (rows == 0) {
            tx.rollback();
            return done;
        }
        try {
            fb::Query del(db, tx), ins(db, tx), clear(db, tx);
            del.setSql(QStringLiteral("delete from T_MEISI_KEY where M_NO = :M_NO"));
            ins.setSql(QStringLiteral("insert into T_MEISI_KEY (M_NO, KEY_HASH) values (:M_NO, :KEY_HASH)"));
            clear.setSql(QStringLiteral("delete from T_MEISI_KEY_MATI where M_NO = :M_NO"));
            for (const int no : std::as_const(numbers)) {
                del.setParam(QStringLiteral("M_NO"), no);
                del.exec();
                clear.setParam(QStringLiteral("M_NO"), no);
                clear.exec();
            }
            for (const auto &[no, r] : std::as_const(cards)) {
                ins.setParam(QStringLiteral("M_NO"), no);
                // index.keys gives pairs of hash and reason. Only the hash is stored, one row per
                // key, passed as qlonglong, which keeps all 64 bits.
                for (const auto &[hash, reason] : index.keys(r)) {
                    ins.setParam(QStringLiteral("KEY_HASH"), qlonglong(hash));
                    ins.exec();
                }
            }
            tx.commit();
        } catch (const fb::DbError &) {
            // Another workstation is making the same keys: its work stands.
            tx.rollback();
            // The cards read are still handed to seen, and the loop stops here. Waiting rows of
            // later batches are left for the next call.
            if (seen)
                for (const auto &[no, r] : std::as_const(cards))
                    seen(no, r);
            return done + cards.size();
        }
        if (seen)
            for (const auto &[no, r] : std::as_const(cards))
                seen(no, r);
        // done counts numbers, including those whose card no longer exists.
        done += numbers.size();
        // A short batch ends the loop without another read; e.g. 12000 waiting rows give batches
        // of 5000, 5000 and 2000.
        if (rows < kBatch)
            return done;
    }
}

QList<int> sharing(fb::Database &db, const std::vector<std::pair<quint64, int>> &keys)
{
    QList<int> out;
    if (keys.empty())
        return out;
    QStringList terms;
    // Each key gets its own parameter in a single IN list; e.g. three keys give in (:K0, :K1,
    // :K2). The empty case returned above, since in () is not valid SQL.
    for (size_t i = 0; i < keys.size(); ++i)
        terms << QStringLiteral(":K%1").arg(i);
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("select distinct M_NO from T_MEISI_KEY where KEY_HASH in (%1)").arg(terms.join(QStringLiteral(", "))));
    for (size_t i = 0; i < keys.size(); ++i)
        q.setParam(QStringLiteral("K%1").arg(i), qlonglong(keys[i].first));
    q.exec();
    while (q.next())
        out << q.value(0).toInt();
    q.close();
    tx.rollback();
    return out;
}

}  // namespace cardkeys
