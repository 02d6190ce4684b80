#pragma once
// Saving and deleting cards on the roster, with the reuse of freed card
// numbers. Each step runs in a transaction of its own and is committed at
// once, in this order: number choice, card record, links (two passes),
// freed number. Shared by the registration screen (add, update, delete) and
// the inquiry screen (update of an existing card).
#include "core/card.h"
#include "db/firebird.h"

#include <QList>

#include <optional>

class CardStore {
public:
    explicit CardStore(fb::Database &db);
    ~CardStore();

    // Common_m_no_saiban: the smallest freed number (removed from
    // T_SAKUJYO_NO and committed before anything else happens), else the
    // highest card number plus 1, 1 in an empty roster.
    int Common_m_no_saiban();

    // Writes the 47 columns of r (r's M_NO is the number). add: insert (a
    // number taken meanwhile by another workstation is refused by the key:
    // AppError with a clear message, nothing written). !add: update keyed by
    // the old number; a card that has disappeared is inserted under its
    // number. Committed. Throws AppError for texts that do not fit.
    void writeCard(const card::Record &r, bool add);

    // Rewrites the links of card mNo: every link deleted and committed, then
    // one link per ticked category inserted and committed.
    void rewriteLinks(int mNo, const QList<int> &tickedCatNos);

    struct Saved {
        int number = 0;
        bool added = false;
    };
    // The whole save of 登録 after the confirmation: number (given, or chosen
    // when empty), card record, links. r is checked before a number is taken.
    Saved save(std::optional<int> number, card::Record r, const QList<int> &tickedCatNos);

    // 削除: the card record (AppError when it no longer exists: nothing else
    // is touched), its links, and its number recorded once in T_SAKUJYO_NO.
    void deleteCard(int mNo);

    // Card mNo as stored, or nothing.
    std::optional<card::Record> readCard(int mNo);

    fb::Database &database() const { return m_db; }

    // The screen's transactions, one per kind of access.
    fb::Transaction IBTransaction_sakijyo_no;
    fb::Transaction IBTransaction_m_no_chk;
    fb::Transaction IBTransaction_itirani_upd;
    fb::Transaction IBTransaction_kanren_upd;

private:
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
