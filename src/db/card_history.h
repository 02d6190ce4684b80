#pragma once
// The history of the cards that the roster's triggers write (T_RIREKI,
// T_RIREKI_KOUMOKU, T_SAKUJYO_MEISI): reading it, bringing deleted cards
// back, and removing old or unwanted entries.
#include "core/card.h"
#include "db/firebird.h"

#include <QDateTime>
#include <QList>
#include <QVariant>

#include <optional>
#include <QString>

namespace history {

// Days a change is kept when the roster sets nothing: three years.
inline constexpr int kDefaultRetentionDays = 1095;

struct Change {
    QString column;  // T_MEISI column; empty for a category change
    QString before, after;
    bool beforeNull = false, afterNull = false;
};

struct Entry {
    qint64 id = 0;
    int mNo = 0;
    QDateTime when;
    QString user, host;
    QChar kind;  // I added, U changed, D deleted, R brought back, + / - category
    int catNo = 0;
    QList<Change> changes;  // the columns a U changed, in column order
};

// 追加, 変更, 削除, 復元, 分類追加, 分類解除.
QString kindName(QChar kind);
// A value of a change as the user reads it (a date as 2024/01/05).
QString shownValue(const QString &column, const QString &value);
// The time of an entry as the user reads it: 2024/01/05 13:04:05.
QString shownTime(const QDateTime &when);

// True when the roster keeps a history this version reads (its tables, the
// deleted cards of an earlier version converted by upgrade).
bool kept(fb::Database &db);
// True when the roster keeps deleted cards in the form of an earlier
// version: the delete's entry beside the copy, not on it (upgrade converts).
bool keepsEarlierDeletedCards(fb::Database &db);

// The entries of card number mNo, newest first.
QList<Entry> ofCard(fb::Database &db, int mNo);

// A change's value as the card holds it (int, QDate, text; null stays null).
QVariant cardValue(const QString &column, const QString &text, bool isNull);

// One version of a card: the card as it stood right after a change.
struct Version {
    Entry entry;
    std::optional<card::Record> card;  // nothing: not there (after a delete)
};
struct Versions {
    std::optional<card::Record> current;  // as stored now
    QList<Version> list;                  // newest first
};
// The versions of card number mNo, worked back from the card as stored (and
// from the cards kept by its deletes) along its entries.
Versions versionsOf(fb::Database &db, int mNo);

struct Deleted {
    qint64 id = 0;  // the delete: its kept copy (R_NO)
    QDateTime when;
    QString user, host;
    card::Record card;
    QList<int> categories;
};
// The deleted cards not brought back, newest first.
QList<Deleted> deletedCards(fb::Database &db);

struct Undeleted {
    int oldNumber = 0;
    int number = 0;
    bool sameNumber = false;
    // Which number it came back under, as the user is told.
    QString message() const;
};
// Brings back the card last deleted under number mNo (AppError when there is
// none): under mNo when no card holds it, else under a new number, with the
// categories it had that still exist; one transaction.
Undeleted undelete(fb::Database &db, int mNo);
// The same for the deleted card id (Deleted::id).
Undeleted undeleteEntry(fb::Database &db, qint64 id);

// Removes the entries older than days days (and deleted cards whose delete is
// that old); returns how many entries went.
int purge(fb::Database &db, int days);
// The retention of the roster, in days.
int retentionDays(fb::Database &db);
void setRetentionDays(fb::Database &db, int days);

// Removes card mNo (when it exists, with its links; its number is freed) and
// every history entry and deleted card of number mNo, leaving no entry of
// the removal itself. Returns the entries removed.
int erase(fb::Database &db, int mNo);

}  // namespace history
