#pragma once
// Conversions between the card form (texts as the user typed them) and the
// card record, shared by the registration and inquiry screens. No widgets.
#include "core/card.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace cardform {

// The system's short date format (QLocale().dateFormat(QLocale::ShortFormat)),
// with a two-digit year widened to four so that a date survives a round trip.
QString shortDateFormat();
QString formatDate(const QDate &d);  // null date -> ""
// Empty text -> no date (null). Otherwise read by parseShortDate (the forms
// Japanese users type, era dates included); text that is not a date throws
// AppError with a message naming the text and the forms read.
std::optional<QDate> parseDate(const QString &text);

// The company-type position label: empty -> 0; otherwise the integer it
// holds (AppError when it holds anything else).
int parseZengo(const QString &label);

// The form of one card: the text of each column's control in column order
// (card::columns()); M_NO's entry is Label_no, TOROKUBI's the date edit,
// KAISYA_ZENGO's Label_kaisya_zengo_kbn.
using Texts = QStringList;

// Form -> record with the save's conversions (texts stored exactly as typed,
// empty date -> null, empty position label -> 0); M_NO is set to number.
// Checks everything before anything is written: a date that is not a date,
// a character without a Shift-JIS form, a text longer than its column all
// throw AppError with a clear message.
//
// With `loaded` (the card as the form showed it when it was loaded), a field
// whose text is still the text it showed keeps the stored value exactly (''
// stays '', null stays null, a text the form cannot show as it is stays
// whole); only the fields whose text changed are converted from the form.
// Both card screens save through this rule.
card::Record toRecord(const Texts &texts, int number, const card::Record *loaded = nullptr);

// Record -> form texts (date in the short date format, numbers in decimal,
// null texts as "").
Texts fromRecord(const card::Record &r);

// The same checks as toRecord on a record (encodable, lengths); empty when
// fine, else the message.
QString checkMessage(const card::Record &r);

}  // namespace cardform
