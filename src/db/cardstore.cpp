#include "cardstore.h"

#include "core/cardform.h"
#include "db/links.h"

#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Firebird's codes for a key that already exists.
constexpr long kUniqueKeyViolation = 335544665;  // isc_unique_key_violation
constexpr long kNoDup = 335544349;               // isc_no_dup

bool isDuplicateKey(const fb::DbError &e)
{
    return e.code() == kUniqueKeyViolation || e.code() == kNoDup || e.sqlState() == QLatin1String("23000");
}

// Another transaction holds or has just changed the row.
bool isConflict(const fb::DbError &e)
{
    return e.code() == 335544345L /* lock_conflict */ || e.code() == 335544336L /* deadlock */ ||
           e.code() == 335544451L /* update_conflict */ || e.sqlState() == QLatin1String("40001");
}

void backOff(int attempt)
{
    const int ms = QRandomGenerator::global()->bounded(5, (25 << std::min(attempt, 5)) + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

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

}  // namespace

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
    : IBTransaction_sakijyo_no(db), IBTransaction_m_no_chk(db), IBTransaction_itirani_upd(db), IBTransaction_kanren_upd(db),
      m_db(db), IBQuery_sakujyo_no(db, IBTransaction_sakijyo_no), IBQuery_m_no_chk(db, IBTransaction_m_no_chk),
      IBQuery_itiran_upd(db, IBTransaction_itirani_upd), IBQuery_kanren_upd(db, IBTransaction_kanren_upd)
{
}

CardStore::~CardStore() = default;

int CardStore::Common_m_no_saiban()
{
    // Another workstation may take the same freed number at the same moment:
    // the database refuses the second delete as a conflict, and the next
    // freed number (or the next new one) is tried.
    for (int attempt = 0;; ++attempt) {
        int freed = 0;
        try {
            inTx(IBTransaction_sakijyo_no, [&] {
                fb::Query &q = IBQuery_sakujyo_no;
                q.setSql(QStringLiteral("select min(M_NO) as M_NO from T_SAKUJYO_NO;"));
                q.exec();
                if (q.next() && !q.isNull(0))
                    freed = q.value(0).toInt();
                q.close();
                if (freed != 0) {
                    q.setSql(QStringLiteral("delete from T_SAKUJYO_NO where M_NO =") + QString::number(freed) +
                             QStringLiteral(" ;"));
                    q.exec();
                    const qint64 taken = q.rowsAffected();
                    q.close();
                    IBTransaction_sakijyo_no.commit();
                    if (taken == 0)
                        freed = -1;  // gone meanwhile: look again
                } else if (IBTransaction_sakijyo_no.isActive()) {
                    IBTransaction_sakijyo_no.commit();
                }
            });
        } catch (const fb::DbError &e) {
            if (!isConflict(e) || attempt + 1 >= kNumberAttempts)
                throw;
            backOff(attempt + 1);
            continue;
        }
        if (freed > 0)
            return freed;
        if (freed < 0 && attempt + 1 < kNumberAttempts) {
            backOff(attempt + 1);
            continue;
        }
        break;
    }

    // The highest number in use plus one.
    int next = 1;
    inTx(IBTransaction_m_no_chk, [&] {
        fb::Query &q = IBQuery_m_no_chk;
        q.setSql(QStringLiteral("select max(M_NO) as M_NO from T_MEISI;"));
        q.exec();
        if (q.next() && !q.isNull(0))
            next = q.value(0).toInt() + 1;
        q.close();
        IBTransaction_m_no_chk.rollback();
    });
    return next;
}

std::optional<card::Record> CardStore::readCard(int mNo)
{
    std::optional<card::Record> out;
    fb::Transaction tx(m_db);
    fb::Query q(m_db, tx);
    q.setSql(QStringLiteral("select * from T_MEISI where M_NO =:prm_m_no;"));
    q.setParam(QStringLiteral("prm_m_no"), mNo);
    q.exec();
    if (q.next())
        out = readCardRecord(q);
    q.close();
    tx.rollback();
    return out;
}

void CardStore::writeCard(const card::Record &r, bool add)
{
    const QString msg = cardform::checkMessage(r);
    if (!msg.isEmpty())
        throw AppError(msg);
    inTx(IBTransaction_itirani_upd, [&] {
        writeCardIn(r, add);
        IBTransaction_itirani_upd.commit();
    });
}

void CardStore::writeCardIn(const card::Record &r, bool add)
{
    const int number = r.values.at(0).toInt();
    fb::Query &q = IBQuery_itiran_upd;
    bool exists = false;
    if (!add) {
        q.setSql(QStringLiteral("select M_NO from T_MEISI where M_NO =:prm_m_no;"));
        q.setParam(QStringLiteral("prm_m_no"), number);
        q.exec();
        exists = q.next();
        q.close();
    }
    q.setSql(exists ? card::updateSql() : card::insertSql());
    q.clearParams();
    bindCardRecord(q, r);
    try {
        q.exec();
    } catch (const fb::DbError &e) {
        if (!add || !(isDuplicateKey(e) || isConflict(e)))
            throw;
        throw NumberTaken(QStringLiteral("カード番号 %1 は他の端末で先に登録されました。この登録は行われていません。"
                                         "もう一度登録すると新しい番号で登録されます。\n(%2)")
                              .arg(number)
                              .arg(e.message()));
    }
    q.close();
    if (!exists) {
        // A card written under a number makes that number no longer free
        // (an update of a card deleted meanwhile writes it back).
        q.setSql(QStringLiteral("delete from T_SAKUJYO_NO where M_NO = :M_NO"));
        q.setParam(QStringLiteral("M_NO"), number);
        q.exec();
        q.close();
    }
}

void CardStore::rewriteLinks(int mNo, const QList<int> &tickedCatNos) { ::rewriteLinks(m_db, mNo, tickedCatNos); }

void CardStore::putBackFreedNumber(int number)
{
    // A freed number whose card was not written goes back to the freed
    // numbers, unless some card holds it now.
    if (readCard(number))
        return;
    inTx(IBTransaction_sakijyo_no, [&] {
        fb::Query &q = IBQuery_sakujyo_no;
        q.setSql(QStringLiteral("select * from T_SAKUJYO_NO where M_NO =:prm_m_no;"));
        q.setParam(QStringLiteral("prm_m_no"), number);
        q.exec();
        const bool there = q.next();
        q.close();
        if (!there) {
            // Only numbers below the highest card are worth keeping: a
            // number past the end is handed out again anyway.
            fb::Query mx(m_db, IBTransaction_sakijyo_no);
            mx.setSql(QStringLiteral("select max(M_NO) from T_MEISI"));
            mx.exec();
            const int highest = mx.next() && !mx.isNull(0) ? mx.value(0).toInt() : 0;
            mx.close();
            if (number < highest) {
                q.setSql(QStringLiteral("insert into T_SAKUJYO_NO (M_NO) values (:M_NO)"));
                q.setParam(QStringLiteral("M_NO"), number);
                q.exec();
                q.close();
            }
        }
        IBTransaction_sakijyo_no.commit();
    });
}

CardStore::Saved CardStore::save(std::optional<int> number, card::Record r, const QList<int> &tickedCatNos)
{
    return saveWith(number, std::nullopt, std::move(r), tickedCatNos, {});
}

CardStore::Saved CardStore::restore(int oldNumber, card::Record r, const QList<int> &tickedCatNos, const InSameTx &also)
{
    return saveWith(std::nullopt, oldNumber, std::move(r), tickedCatNos, also);
}

CardStore::Saved CardStore::saveWith(std::optional<int> number, std::optional<int> preferred, card::Record r,
                                     const QList<int> &tickedCatNos, const InSameTx &also)
{
    // Everything the user typed is checked before a number is taken, so a
    // refused text costs no freed number.
    const QString msg = cardform::checkMessage(r);
    if (!msg.isEmpty())
        throw AppError(msg);

    Saved s;
    s.added = !number.has_value();
    // The card record and its links commit together or not at all.
    auto writeAll = [&] {
        inTx(IBTransaction_itirani_upd, [&] {
            writeCardIn(r, s.added);
            rewriteLinksIn(m_db, IBTransaction_itirani_upd, s.number, tickedCatNos);
            if (also)
                also(IBTransaction_itirani_upd, s.number);
            IBTransaction_itirani_upd.commit();
        });
    };
    if (!s.added) {
        s.number = *number;
        r.values[0] = s.number;
        writeAll();
        return s;
    }
    // Another workstation may take the chosen number first: the next one is
    // taken, after a short random pause so that the stations fall apart.
    for (int attempt = 1;; ++attempt) {
        s.number = attempt == 1 && preferred ? *preferred : Common_m_no_saiban();
        r.values[0] = s.number;
        try {
            writeAll();
            return s;
        } catch (const NumberTaken &) {
            if (attempt >= kNumberAttempts)
                throw;
            backOff(attempt);
        } catch (...) {
            try {
                putBackFreedNumber(s.number);
            } catch (...) {
                // the first error is the one to report
            }
            throw;
        }
    }
}

void CardStore::deleteCard(int mNo, const InSameTx &first)
{
    // The card record, its links and its freed number commit together.
    inTx(IBTransaction_itirani_upd, [&] {
        fb::Transaction &tx = IBTransaction_itirani_upd;
        if (first)
            first(tx, mNo);
        fb::Query &q = IBQuery_itiran_upd;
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

        fb::Query links(m_db, tx);
        links.setSql(QStringLiteral("delete from T_KANREN where M_NO = :OLD_M_NO"));
        links.setParam(QStringLiteral("OLD_M_NO"), mNo);
        links.exec();
        links.close();

        fb::Query freed(m_db, tx);
        freed.setSql(QStringLiteral("select * from T_SAKUJYO_NO where M_NO =:prm_m_no;"));
        freed.setParam(QStringLiteral("prm_m_no"), mNo);
        freed.exec();
        const bool there = freed.next();
        freed.close();
        if (!there) {
            freed.setSql(QStringLiteral("insert into T_SAKUJYO_NO (M_NO) values (:M_NO)"));
            freed.setParam(QStringLiteral("M_NO"), mNo);
            freed.exec();
            freed.close();
        }
        tx.commit();
    });
}
