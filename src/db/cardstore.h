#pragma once
// Saving and deleting cards on the roster, with the reuse of freed card
// numbers. The number choice, the card record, its links and the
// freed-number bookkeeping of one save or one delete commit in one
// transaction, so a failure at any point leaves the whole save or none of it
// (a freed number a failed save took is still free). Shared by both card
// screens, meisi-cli and the import.
#include "core/card.h"
#include "db/firebird.h"

#include <QList>

#include <functional>
#include <optional>

// A new card could not get a number: other workstations kept the roster's
// numbers busy through every try.
class NumberTaken : public AppError {
public:
    using AppError::AppError;
};

// The card is no longer what the screen loaded: another workstation changed
// it (or is changing it) meanwhile. Nothing was written.
class CardChanged : public AppError {
public:
    explicit CardChanged(int number);
    int number() const { return m_number; }

private:
    int m_number;
};

class CardStore {
public:
    // How long one statement waits for rows another workstation holds (a
    // number or freed number being taken, a card being updated) before the
    // try counts as failed. Waiting, rather than failing at once, lets the
    // saves of many workstations follow each other without refusals.
    static constexpr int kLockWaitSeconds = 5;
    // How many tries a new card gets before the refusal reaches the user.
    static constexpr int kNumberAttempts = 12;

    explicit CardStore(fb::Database &db);
    ~CardStore();

    // Common_m_no_saiban, inside the card's own transaction tx (which holds
    // the number lock): the smallest freed number, removed from
    // T_SAKUJYO_NO, else the highest card number plus 1 (1 in an empty
    // roster). Numbers below freedFloor / newFloor are not offered (another
    // workstation holds them). Nothing is committed.
    int Common_m_no_saiban(fb::Transaction &tx, int freedFloor = 0, int newFloor = 0);

    struct Saved {
        int number = 0;
        bool added = false;
    };
    // 登録 of a new card: number, card record and links in one transaction
    // that reads what others committed. r is checked first. A number that
    // another workstation is taking is waited for; once it is taken the next
    // one is chosen in the same transaction, and a number held past the wait
    // is passed over. NumberTaken only when every try failed.
    // also(transaction, number) runs in the same transaction (the card's
    // joint names).
    using InSameTx = std::function<void(fb::Transaction &, int number)>;
    Saved add(card::Record r, const QList<int> &tickedCatNos, const InSameTx &also = {});

    // Brings a deleted card back: under oldNumber when no card holds it (the
    // number leaves T_SAKUJYO_NO), else under a number chosen as a new card's
    // is; also(transaction, number) runs in the same transaction.
    Saved restore(int oldNumber, card::Record r, const QList<int> &tickedCatNos, const InSameTx &also);

    // The update of a card: r (its M_NO is the card) over `loaded`, the card
    // as the screen loaded it. Refused with CardChanged when the roster
    // holds anything else now or another workstation holds the card; a card
    // deleted meanwhile is written back under its number (which then leaves
    // T_SAKUJYO_NO). ticks: the card's links are rewritten in the same
    // transaction; nullptr leaves them alone.
    Saved update(const card::Record &r, const card::Record &loaded, const QList<int> *tickedCatNos,
                 const InSameTx &also = {});

    // Rewrites the links of card mNo (both passes committed together).
    void rewriteLinks(int mNo, const QList<int> &tickedCatNos);

    // 削除: the card record (AppError when it no longer exists: nothing else
    // is touched), its links, and its number recorded once in T_SAKUJYO_NO,
    // all in one transaction. first(transaction, mNo) runs in the same
    // transaction before anything.
    void deleteCard(int mNo, const InSameTx &first = {});

    // Card mNo as stored, or nothing.
    std::optional<card::Record> readCard(int mNo);

    fb::Database &database() const { return m_db; }

    // One transaction per kind of write: adds and deletes read what others
    // committed and wait for the rows others hold; updates keep the snapshot
    // their check read.
    fb::Transaction IBTransaction_itirani_upd;  // add, delete
    fb::Transaction IBTransaction_kousin;       // update

private:
    // preferred: the number to try first (0: none).
    Saved addWith(card::Record r, const QList<int> &tickedCatNos, int preferred, const InSameTx &also);
    // Inserts r under its number; NumberTaken when a card holds it now.
    void insertCard(fb::Transaction &tx, const card::Record &r);
    bool stillFreed(fb::Transaction &tx, int number);
    std::optional<card::Record> readCardIn(fb::Transaction &tx, int mNo);
    fb::Database &m_db;
    // Statements of the add, prepared once (in IBTransaction_itirani_upd).
    fb::Query m_choose, m_insert;
    // The number the running choice is taking, and whether it was a freed one.
    struct Trying {
        int number = 0;
        bool freed = false;
    } m_trying;
};

// Sets the 47 column parameters (and OLD_M_NO when the statement has it).
void bindCardRecord(fb::Query &q, const card::Record &r);
// Reads the 47 columns of the current row of q by name.
card::Record readCardRecord(const fb::Query &q);
