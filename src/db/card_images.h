#pragma once
// The pictures of a card read from a scan (front, back), kept in
// T_MEISI_GAZOU, which rosters of older programs lack until `meisi-cli
// upgrade` (or 名簿の選択) adds it. The row is written in the card's own
// transaction and goes with the card when any program deletes it.
#include "db/firebird.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace cardimage {

struct Images {
    QByteArray front, back;  // back: empty when the card had none
    QString format = QStringLiteral("JPEG");
    int bytes() const { return int(front.size() + back.size()); }
};

// Whether the roster has the table.
bool available(fb::Database &db);
// Writes (or replaces) the card's pictures in tx, which the caller commits.
// AppError when the roster lacks the table.
void write(fb::Database &db, fb::Transaction &tx, int mNo, const Images &images);
// The card's pictures, or nothing (also on a roster without the table).
std::optional<Images> read(fb::Database &db, int mNo);

// Undelete: the pictures kept with a deleted card's copy (its R_NO in
// T_SAKUJYO_MEISI) given back to card mNo, in tx. Nothing on a roster that
// keeps no pictures of deleted cards, or for a card that had none.
void giveBack(fb::Database &db, fb::Transaction &tx, qint64 deletedCopy, int mNo);

}  // namespace cardimage
