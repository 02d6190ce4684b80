/*
 * Converts between a card's form texts and its card::Record, column by column in card::columns()
 * order. toRecord compares each text with what fromRecord made of the loaded record, keeps the
 * stored value when they match, and otherwise converts by column type; it then runs checkMessage
 * and throws AppError, so no record is returned unless every column passed. fromRecord is the
 * inverse: it fills the form and also supplies the texts for that comparison. Dates are shown in
 * shortDateFormat and read back through parseShortDate.
 */
#include "cardform.h"

#include "core/cardfields.h"
#include "core/error.h"
#include "core/yubin.h"
#include "core/shortdate.h"
#include "core/text.h"

#include <QLocale>

namespace cardform {

QString shortDateFormat()
{
    // Example: a short format "yy/MM/dd" becomes "yyyy/MM/dd". One already holding "yyyy" is kept
    // as it is, so it never becomes "yyyyyyyy".
    QString f = QLocale().dateFormat(QLocale::ShortFormat);
    if (!f.contains(QLatin1String("yyyy")))
        f.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return f;
}

QString formatDate(const QDate &d) { return d.isValid() ? QLocale().toString(d, shortDateFormat()) : QString(); }

std::optional<QDate> parseDate(const QString &text)
{
    // Blank or whitespace-only text means no date. Otherwise parseShortDate fills why on failure,
    // and that text becomes the AppError message.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    QString why;
    const QDate d = parseShortDate(text, &why);
    if (!d.isValid())
        throw AppError(why);
    return d;
}

int parseZengo(const QString &label)
{
    if (label.trimmed().isEmpty())
        return 0;
    bool ok = false;
    // The label is trimmed before reading, so " 3 " gives 3; "a" or "3a" throws.
    const int v = label.trimmed().toInt(&ok);
    if (!ok)
        throw AppError(QStringLiteral("会社種類の位置区分「%1」が数字ではありません。").arg(label));
    return v;
}

QString checkMessage(const card::Record &r)
{
    // Only text columns are checked for encoding, and the first bad one stops the check. Lengths
    // are checked only when every text encodes.
    const auto &cols = card::columns();
    for (int i = 0; i < cols.size(); ++i) {
        if (cols[i].type != card::ColumnType::Text)
            continue;
        QString bad;
        if (!cp932::canEncode(r.values.at(i).toString(), &bad))
            return QStringLiteral("「%1」の文字「%2」は登録できません（%3）。")
                .arg(card::caption(i), bad, cp932::isGaiji(bad) ? QStringLiteral("外字は使えません") : QStringLiteral("Shift-JIS にない文字です"));
    }
    return card::overLengthMessage(r);
}

card::Record toRecord(const Texts &texts, int number, const card::Record *loaded)
{
    const auto &cols = card::columns();
    // These are the texts exactly as the form displayed the loaded card, so a field the user did
    // not touch compares equal even if its stored value is '' or null.
    const Texts shown = loaded ? fromRecord(*loaded) : Texts();
    card::Record r;
    for (int i = 0; i < cols.size(); ++i) {
        // A list shorter than the columns yields a null string for the missing entries: "" for a
        // text column, no date for a date column.
        const QString t = i < texts.size() ? texts.at(i) : QString();
        // Column 0 (M_NO) is skipped here so it always takes number. An unchanged text keeps the
        // stored value, so a null text stays null instead of becoming "".
        if (loaded && i > 0 && t == shown.at(i)) {
            r.values[i] = loaded->values.at(i);
            continue;
        }
        switch (cols[i].type) {
        case card::ColumnType::Integer:
            if (i == 0)
                r.values[i] = number;
            else
                r.values[i] = parseZengo(t);
            break;
        case card::ColumnType::Date:
            if (const auto d = parseDate(t))
                r.values[i] = *d;
            else
                r.values[i] = QVariant();
            break;
        case card::ColumnType::Text:
            // A null string is written as an empty, non-null string, so a saved text column is
            // never null unless it was loaded that way.
            r.values[i] = t.isNull() ? QString(QLatin1String("")) : t;
            // fields() is indexed by the same column index. A postal-code part is stored through
            // yubin::storedCode rather than as typed.
            if (cardfields::fields().at(i).part == cardfields::Yubin)
                r.values[i] = yubin::storedCode(r.values[i].toString());
            break;
        }
    }
    // The checks run after every column is converted, so the first failing conversion or check
    // throws and nothing partial is returned.
    const QString msg = checkMessage(r);
    if (!msg.isEmpty())
        throw AppError(msg);
    return r;
}

Texts fromRecord(const card::Record &r)
{
    const auto &cols = card::columns();
    Texts t;
    for (int i = 0; i < cols.size(); ++i) {
        const QVariant &v = r.values.at(i);
        switch (cols[i].type) {
        case card::ColumnType::Integer:
            // A null integer shows as empty text, and a non-null one in decimal.
            t << (v.isNull() ? QString() : QString::number(v.toLongLong()));
            break;
        case card::ColumnType::Date:
            t << (v.isNull() ? QString() : formatDate(v.toDate()));
            break;
        case card::ColumnType::Text:
            t << v.toString();
            break;
        }
    }
    return t;
}

}  // namespace cardform
