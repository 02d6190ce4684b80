#pragma once
// What the CSV and vCard readers of card_io share.
#include "core/card_io.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

namespace cardio::detail {

// A date column as files carry it (yyyy/MM/dd).
QString dateText(const QVariant &v);
// Dates in files are read as the screens read them (era dates too); empty:
// no date. Throws AppError naming where and label.
std::optional<QDate> parseFileDate(const QString &text, const QString &where, const QString &label);
// The company type's position (0, 1, 2) as a file writes it.
int parseZengoText(const QString &text, const QString &where);
// A card of empty texts (what a file's missing columns give).
card::Record emptyRecord();
// What every card read from a file goes through before it is kept.
void finishEntry(Entry &e, ReadResult &result);

}  // namespace cardio::detail
