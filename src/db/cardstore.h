#pragma once
// Saving and deleting cards on the roster, with the reuse of freed card
// numbers. The number choice is a step of its own (a freed number taken is
// committed at once); the card record, its links and the freed-number
// bookkeeping of one save or one delete commit in one transaction, so a
// failure at any point leaves the whole save or none of it. Shared by the
// registration screen, meisi-cli and the import.
#include "core/card.h"
#include "db/firebird.h"

#include <QList>

#include <functional>
#include <optional>

// A number chosen for a new card was taken by another workstation first.
class NumberTaken : public AppError {
public:
    using AppError::AppError;
};

class CardStore {
public:
    // How many numbers a new card tries before the refusal reaches the user.
    static constexpr int kNumberAttempts = 12;

    explicit CardStore(fb::Database &db);
    ~CardStore();

    // Common_m_no_saiban: the smallest freed number (removed from
    // T_SAKUJYO_NO and committed before anything else happens), else the
    // highest card number plus 1, 1 in an empty roster.
    int Common_m_no_saiban();

    // Writes the 47 columns of r (r's M_NO is the number). add: insert (a
    // number taken meanwhile by another workstation is refused by the key:
    // NumberTaken with a clear message, nothing written). !add: update keyed
    // by the old number; a card that has disappeared is inserted under its
    // number, which then leaves T_SAKUJYO_NO. Committed. Throws AppError for
    // texts that do not fit.
    void writeCard(const card::Record &r, bool add);

    // Rewrites the links of card mNo (both passes committed together).
    void rewriteLinks(int mNo, const QList<int> &tickedCatNos);

    struct Saved {
        int number = 0;
        bool added = false;
    };
    // The whole save of 登録 after the confirmation: number (given, or chosen
    // when empty), then card record and links in one transaction. r is
    // checked before a number is taken. A chosen number that another
    // workstation takes first is replaced by the next one, up to
    // kNumberAttempts times with a short random pause; then NumberTaken.
    Saved save(std::optional<int> number, card::Record r, const QList<int> &tickedCatNos);

    // Brings a deleted card back: under oldNumber when no card holds it (the
    // number leaves T_SAKUJYO_NO), else under a number chosen as a new card's
    // is; also(transaction, number) runs in the same transaction.
    using InSameTx = std::function<void(fb::Transaction &, int number)>;
    Saved restore(int oldNumber, card::Record r, const QList<int> &tickedCatNos, const InSameTx &also);

    // 削除: the card record (AppError when it no longer exists: nothing else
    // is touched), its links, and its number recorded once in T_SAKUJYO_NO,
    // all in one transaction.
    // first(transaction, mNo) runs in the same transaction before anything.
    void deleteCard(int mNo, const InSameTx &first = {});

    // Card mNo as stored, or nothing.
    std::optional<card::Record> readCard(int mNo);

    fb::Database &database() const { return m_db; }

    // The screen's transactions, one per kind of access.
    fb::Transaction IBTransaction_sakijyo_no;
    fb::Transaction IBTransaction_m_no_chk;
    fb::Transaction IBTransaction_itirani_upd;
    fb::Transaction IBTransaction_kanren_upd;

private:
    Saved saveWith(std::optional<int> number, std::optional<int> preferred, card::Record r, const QList<int> &tickedCatNos,
                   const InSameTx &also);
    void writeCardIn(const card::Record &r, bool add);  // in IBTransaction_itirani_upd, not committed
    void putBackFreedNumber(int number);
    fb::Database &m_db;
    fb::Query IBQuery_sakujyo_no;
    fb::Query IBQuery_m_no_chk;
    fb::Query IBQuery_itiran_upd;
    fb::Query IBQuery_kanren_upd;
};

// Sets the 47 column parameters (and OLD_M_NO when the statement has it).
void bindCardRecord(fb::Query &q, const card::Record &r);
// Reads the 47 columns of the current row of q by name.
card::Record readCardRecord(const fb::Query &q);
