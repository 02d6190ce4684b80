#pragma once
// Joint names (連名): up to four further names of a card, each with its own
// honorific, printed beside the card's name on postcards, labels and
// envelopes. Kept in T_RENMEI, which rosters of older programs lack until
// `meisi-cli upgrade` (or 名簿の選択) adds it.
#include "db/firebird.h"

#include <QList>
#include <QString>

namespace renmei {

struct Name {
    QString simei;   // as typed
    QString keisyo;  // 様 when none is given
    bool operator==(const Name &) const = default;
};
inline constexpr int kMax = 4;
inline constexpr int kSimeiBytes = 100, kKeisyoBytes = 8;  // code page 932
// A card's joint names in their order (parameter prm_m_no).
inline const QString kSelectSql = QStringLiteral("select SIMEI, KEISYO from T_RENMEI where M_NO = :prm_m_no order by JUN");

// "花子:様,一郎" -> names (the honorific after a colon, 様 when left out).
// Throws AppError with what is wrong: more than four names, an empty name,
// a name or honorific longer than its column, a character code page 932
// cannot hold.
QList<Name> parse(const QString &text);
void check(const QList<Name> &names);

// Whether the roster has the table.
bool available(fb::Database &db);
// The card's joint names (none when the roster lacks the table).
QList<Name> read(fb::Database &db, int mNo);
QList<Name> readIn(fb::Database &db, fb::Transaction &tx, int mNo);
// Replaces the card's joint names in the caller's transaction (the card's
// own save); the table must be there.
void writeIn(fb::Database &db, fb::Transaction &tx, int mNo, const QList<Name> &names);
// Replaces the card's joint names, in a transaction of its own. Throws
// AppError when the roster lacks the table (upgrade first) or check() refuses.
void write(fb::Database &db, int mNo, const QList<Name> &names);

}  // namespace renmei
