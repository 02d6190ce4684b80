#pragma once
// Joint names (連名): up to four further names of a card, each with its own
// honorific, printed beside the card's name on postcards, labels and
// envelopes. Kept in T_RENMEI, which rosters of older programs lack until
// `meisi-cli upgrade` (or 名簿の選択) adds it.
#include "core/renmei_names.h"
#include "db/firebird.h"

#include <QHash>
#include <QList>
#include <QString>

namespace renmei {

// A card's joint names in their order (parameter prm_m_no).
inline const QString kSelectSql = QStringLiteral("select SIMEI, KEISYO from T_RENMEI where M_NO = :prm_m_no order by JUN");

// Whether the roster has the table.
bool available(fb::Database &db);
// The card's joint names (none when the roster lacks the table).
QList<Name> read(fb::Database &db, int mNo);
QList<Name> readIn(fb::Database &db, fb::Transaction &tx, int mNo);
// The joint names of every card, by card number (none without the table).
QHash<int, QList<Name>> ofAllCards(fb::Database &db);
// Replaces the card's joint names in the caller's transaction (the card's
// own save); the table must be there.
void writeIn(fb::Database &db, fb::Transaction &tx, int mNo, const QList<Name> &names);
// Replaces the card's joint names, in a transaction of its own. Throws
// AppError when the roster lacks the table (upgrade first) or check() refuses.
void write(fb::Database &db, int mNo, const QList<Name> &names);

}  // namespace renmei
