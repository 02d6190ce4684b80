#include "cardstore.h"

#include "core/cardform.h"
#include "db/engine_error.h"
#include "db/links.h"

#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

void backOff(int attempt)
{
    // Spread apart, so that the workstations that gave up together do not
    // come back together.
    const int ms = QRandomGenerator::global()->bounded(5, (20 << std::min(attempt, 5)) + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Numbers found taken within one try before it starts again.
constexpr int kTakenInOneTry = 100;

// Runs fn; on any error rolls tx back before passing the error on, so that
// the transaction is fresh for the next command.
template <typename Fn> void inTx(fb::Transaction &tx, Fn fn)
{
    try {
        fn();
    } catch (...) {
        try {
            tx.rollback();
        } catch (...) {
        }
        throw;
    }
}

void checkRecord(const card::Record &r)
{
    // Everything the user typed is checked before anything is written.
    const QString msg = cardform::checkMessage(r);
    if (!msg.isEmpty())
        throw AppError(msg);
}

}  // namespace

CardChanged::CardChanged(int number)
    : AppError(QStringLiteral("No.%1 のカードは、表示した後に他の端末で変更または削除されたため、登録しませんでした。").arg(number)),
      m_number(number)
{
}

void bindCardRecord(fb::Query &q, const card::Record &r)
{
    const auto &cols = card::columns();
    for (int i = 0; i < cols.size(); ++i) {
        const QString name = QString::fromLatin1(cols[i].name);
        if (q.hasParam(name))
            q.setParam(name, r.values.at(i));
    }
    if (q.hasParam(QStringLiteral("OLD_M_NO")))
        q.setParam(QStringLiteral("OLD_M_NO"), r.values.at(0));
}

card::Record readCardRecord(const fb::Query &q)
{
    card::Record r;
    const auto &cols = card::columns();
    for (int i = 0; i < cols.size(); ++i) {
        const int c = q.columnIndex(QString::fromLatin1(cols[i].name));
        if (c < 0 || q.isNull(c))
            continue;
        switch (cols[i].type) {
        case card::ColumnType::Integer:
            r.values[i] = q.value(c).toInt();
            break;
        case card::ColumnType::Date:
            r.values[i] = q.value(c).toDate();
            break;
        case card::ColumnType::Text:
            r.values[i] = q.text(c);
            break;
        }
    }
    return r;
}

CardStore::CardStore(fb::Database &db)
    : IBTransaction_itirani_upd(db), IBTransaction_kousin(db), m_db(db), m_choose(db, IBTransaction_itirani_upd),
      m_insert(db, IBTransaction_itirani_upd)
{
    IBTransaction_itirani_upd.setMode(fb::Transaction::Isolation::ReadCommitted, kLockWaitSeconds);
    IBTransaction_kousin.setMode(fb::Transaction::Isolation::Snapshot, kLockWaitSeconds);
}

CardStore::~CardStore() = default;

int CardStore::Common_m_no_saiban(fb::Transaction &tx, int freedFloor, int newFloor)
{
    std::optional<fb::Query> own;
    if (&tx != &IBTransaction_itirani_upd)
        own.emplace(m_db, tx);
    fb::Query &q = own ? *own : m_choose;
    // The smallest freed number (read committed: what others took is gone).
    // Another program may take it meanwhile: then the delete finds nothing
    // and the next one is looked up.
    for (;;) {
        q.setSql(QStringLiteral("select min(M_NO) as M_NO from T_SAKUJYO_NO where M_NO > :FLOOR;"));
        q.setParam(QStringLiteral("FLOOR"), std::max(freedFloor - 1, 0));  // a freed 0 counts as none
        q.exec();
        const int freed = q.next() && !q.isNull(0) ? q.value(0).toInt() : 0;
        q.close();
        if (freed == 0)
            break;
        m_trying = {freed, true};
        q.setSql(QStringLiteral("delete from T_SAKUJYO_NO where M_NO =") + QString::number(freed) + QStringLiteral(" ;"));
        qint64 taken = 0;
        try {
            q.exec();
            taken = q.rowsAffected();
        } catch (const fb::DbError &e) {
            // Taken by another program while this one waited for it (the
            // engine says "cannot update erased record"): look again. A row
            // that is still there is another matter.
            q.close();
            if (isUpdateConflict(e) || stillFreed(tx, freed))
                throw;
        }
        q.close();
        if (taken > 0)
            return freed;
    }
    // The highest number in use plus one.
    q.setSql(QStringLiteral("select max(M_NO) as M_NO from T_MEISI;"));
    q.exec();
    const int next = q.next() && !q.isNull(0) ? q.value(0).toInt() + 1 : 1;
    q.close();
    m_trying = {std::max(next, newFloor), false};
    return m_trying.number;
}

bool CardStore::stillFreed(fb::Transaction &tx, int number)
{
    fb::Query q(m_db, tx);
    q.setSql(QStringLiteral("select * from T_SAKUJYO_NO where M_NO =:prm_m_no;"));
    q.setParam(QStringLiteral("prm_m_no"), number);
    q.exec();
    return q.next();
}

std::optional<card::Record> CardStore::readCardIn(fb::Transaction &tx, int mNo)
{
    std::optional<card::Record> out;
    fb::Query q(m_db, tx);
    q.setSql(QStringLiteral("select * from T_MEISI where M_NO =:prm_m_no;"));
    q.setParam(QStringLiteral("prm_m_no"), mNo);
    q.exec();
    if (q.next())
        out = readCardRecord(q);
    return out;
}

std::optional<card::Record> CardStore::readCard(int mNo)
{
    fb::Transaction tx(m_db);
    const std::optional<card::Record> out = readCardIn(tx, mNo);
    tx.rollback();
    return out;
}

void CardStore::insertCard(fb::Transaction &tx, const card::Record &r)
{
    std::optional<fb::Query> own;
    if (&tx != &IBTransaction_itirani_upd)
        own.emplace(m_db, tx);
    fb::Query &q = own ? *own : m_insert;
    q.setSql(card::insertSql());
    bindCardRecord(q, r);
    try {
        q.exec();
    } catch (const fb::DbError &e) {
        if (!isDuplicateKeyError(e))
            throw;
        throw NumberTaken(QStringLiteral("カード番号 %1 は他の端末で先に登録されました。\n(%2)").arg(r.values.at(0).toInt()).arg(e.message()));
    }
}

void CardStore::rewriteLinks(int mNo, const QList<int> &tickedCatNos) { ::rewriteLinks(m_db, mNo, tickedCatNos); }

CardStore::Saved CardStore::add(card::Record r, const QList<int> &tickedCatNos, const InSameTx &also)
{
    // However a new card was typed or read; a card brought back keeps its own.
    card::storePostalCodes(r);
    return addWith(std::move(r), tickedCatNos, 0, also);
}

CardStore::Saved CardStore::restore(int oldNumber, card::Record r, const QList<int> &tickedCatNos, const InSameTx &also)
{
    return addWith(std::move(r), tickedCatNos, oldNumber, also);
}

CardStore::Saved CardStore::addWith(card::Record r, const QList<int> &tickedCatNos, int preferred, const InSameTx &also)
{
    checkRecord(r);
    Saved s;
    s.added = true;
    fb::Transaction &tx = IBTransaction_itirani_upd;
    // Numbers another program holds in a transaction that does not end are
    // passed over by the later tries of this save.
    int freedFloor = 0, newFloor = 0;
    QString lastError;
    for (int attempt = 1;; ++attempt) {
        int chosen = 0;
        try {
            inTx(tx, [&] {
                m_trying = {};
                chosen = 0;
                if (preferred > 0) {
                    // Its old number, unless a card holds it now.
                    r.values[0] = preferred;
                    try {
                        insertCard(tx, r);
                        chosen = preferred;
                        fb::Query q(m_db, tx);
                        q.setSql(QStringLiteral("delete from T_SAKUJYO_NO where M_NO = :M_NO"));
                        q.setParam(QStringLiteral("M_NO"), chosen);
                        q.exec();
                    } catch (const NumberTaken &) {
                        preferred = 0;
                    }
                }
                // A card may hold the number chosen: a freed number that an
                // older program wrote a card back under (that row goes with
                // this save), or a number another program has just used.
                // The next one is chosen in the same transaction.
                for (int taken = 0; chosen == 0; ++taken) {
                    chosen = Common_m_no_saiban(tx, freedFloor, newFloor);
                    r.values[0] = chosen;
                    try {
                        insertCard(tx, r);
                    } catch (const NumberTaken &) {
                        chosen = 0;
                        if (taken >= kTakenInOneTry)
                            throw;
                        // A new number still held by a transaction that has
                        // not ended is reported taken after the wait too.
                        if (!m_trying.freed)
                            newFloor = m_trying.number + 1;
                    }
                }
                rewriteLinksIn(m_db, tx, chosen, tickedCatNos);
                if (also)
                    also(tx, chosen);
                tx.commit();
            });
            s.number = chosen;
            return s;
        } catch (const NumberTaken &e) {
            // Another program took the number first; the next try sees its card.
            lastError = e.message();
        } catch (const fb::DbError &e) {
            if (!isUpdateConflict(e))
                throw;
            lastError = e.message();
            // A number another transaction held through the wait (the engine
            // reports that as a conflict) is passed over next time.
            if (m_trying.number > 0) {
                if (m_trying.freed)
                    freedFloor = m_trying.number + 1;
                else
                    newFloor = m_trying.number + 1;
            }
        }
        if (attempt >= kNumberAttempts)
            throw NumberTaken(QStringLiteral("他の端末の登録が続いているため、カードの番号を決められませんでした。この登録は行われていません。"
                                             "しばらく待ってからもう一度登録して下さい。\n(%1)")
                                  .arg(lastError));
        backOff(attempt);
    }
}

CardStore::Saved CardStore::update(const card::Record &r, const card::Record &loaded, const QList<int> *tickedCatNos,
                                   const InSameTx &also)
{
    checkRecord(r);
    const int number = r.values.at(0).toInt();
    fb::Transaction &tx = IBTransaction_kousin;
    try {
        inTx(tx, [&] {
            // The check and the write share one snapshot: a change committed
            // after it began makes the update fail as a conflict.
            const std::optional<card::Record> now = readCardIn(tx, number);
            if (now && !card::sameValues(*now, loaded))
                throw CardChanged(number);
            fb::Query q(m_db, tx);
            if (now) {
                q.setSql(card::updateSql());
                bindCardRecord(q, r);
                q.setParam(QStringLiteral("OLD_M_NO"), number);
                q.exec();
            } else {
                // Deleted meanwhile: written back under its number, which is
                // then no longer free.
                insertCard(tx, r);
                q.setSql(QStringLiteral("delete from T_SAKUJYO_NO where M_NO = :M_NO"));
                q.clearParams();
                q.setParam(QStringLiteral("M_NO"), number);
                q.exec();
            }
            q.close();
            if (tickedCatNos)
                rewriteLinksIn(m_db, tx, number, *tickedCatNos);
            if (also)
                also(tx, number);
            tx.commit();
        });
    } catch (const fb::DbError &e) {
        if (!isUpdateConflict(e))
            throw;
        throw CardChanged(number);
    } catch (const NumberTaken &) {
        // Written back by another workstation at the same moment.
        throw CardChanged(number);
    }
    return {number, false};
}

void CardStore::deleteCard(int mNo, const InSameTx &first)
{
    // The card record, its links and its freed number commit together.
    fb::Transaction &tx = IBTransaction_itirani_upd;
    inTx(tx, [&] {
        if (first)
            first(tx, mNo);
        fb::Query q(m_db, tx);
        q.setSql(QStringLiteral("select M_NO from T_MEISI where M_NO =:prm_m_no;"));
        q.setParam(QStringLiteral("prm_m_no"), mNo);
        q.exec();
        const bool exists = q.next();
        q.close();
        if (!exists)
            throw AppError(QStringLiteral("削除するデータがありません（No %1 は既に削除されています）。").arg(mNo));
        q.setSql(card::deleteSql());
        q.clearParams();
        q.setParam(QStringLiteral("OLD_M_NO"), mNo);
        q.exec();
        q.close();

        q.setSql(QStringLiteral("delete from T_KANREN where M_NO = :OLD_M_NO"));
        q.setParam(QStringLiteral("OLD_M_NO"), mNo);
        q.exec();
        q.close();

        q.setSql(QStringLiteral("select * from T_SAKUJYO_NO where M_NO =:prm_m_no;"));
        q.setParam(QStringLiteral("prm_m_no"), mNo);
        q.exec();
        const bool there = q.next();
        q.close();
        if (!there) {
            q.setSql(QStringLiteral("insert into T_SAKUJYO_NO (M_NO) values (:M_NO)"));
            q.setParam(QStringLiteral("M_NO"), mNo);
            q.exec();
            q.close();
        }
        tx.commit();
    });
}
