/*
 * Reads cards from CSV files into checked Entry records and writes the CSV header and values, with
 * helpers in detail shared by the other file formats. readCsv maps each header field to a column
 * of the list export layout, by column name, by band-qualified caption or by bare caption, or to
 * the categories or joint names field. Each data row then fills an empty record, parses the date
 * and 前後, splits categories and joint names, and passes through finishEntry before it goes to the
 * sink. Any bad row stops the whole read with an AppError naming its line, while ReadResult.notes
 * collects what the user should know.
 */
#include "core/card_io.h"
#include "core/card_io_internal.h"

#include "core/cardfields.h"
#include "core/error.h"
#include "core/renmei_names.h"
#include "core/export_layout.h"
#include "core/shortdate.h"
#include "core/text.h"
#include "core/vcard.h"

#include <QBuffer>
#include <QDate>
#include <QHash>
#include <QSet>
#include <QRegularExpression>

namespace cardio {

namespace {

const QString kCategoriesCaption = QStringLiteral("分類");
const QString kJointNamesCaption = QStringLiteral("連名");

// NFKC turns full-width letters, digits and the ideographic blank into their ASCII forms, so "Ｍ＿ＮＯ
// " becomes "m_no" after case folding, trimming and dropping blanks.
QString normHeader(const QString &h)
{
    QString t = h.trimmed().normalized(QString::NormalizationForm_KC).toCaseFolded();
    t.remove(QLatin1Char(' '));
    return t;
}

// The memo fields keep their line breaks.
bool multiLine(const char *column)
{
    // Line breaks are kept only in BIKO and in each address block's memo column.
    if (!qstrcmp(column, "BIKO"))
        return true;
    for (const cardfields::AddressBlock &b : cardfields::addressBlocks())
        if (cardfields::fields().at(b.column(cardfields::Memo)).column == column)
            return true;
    return false;
}

}  // namespace

namespace detail {

QString dateText(const QVariant &v)
{
    if (v.isNull())
        return {};
    // A QDateTime is reduced to its date; an invalid date falls back to the value's own text
    // rather than to empty.
    const QDate d = v.metaType().id() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
    return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : v.toString();
}

// Dates in files are read as the screens read them (era dates too).
std::optional<QDate> parseFileDate(const QString &text, const QString &where, const QString &label)
{
    // A blank cell means no date and is not an error; text that does not parse throws, giving the
    // place, the field label, the text and the parser's reason.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    QString why;
    const QDate d = parseShortDate(text, &why);
    if (!d.isValid())
        throw AppError(QStringLiteral("%1: %2「%3」は日付ではありません（%4）").arg(where, label, text, why));
    return d;
}

int parseZengoText(const QString &text, const QString &where)
{
    const QString t = text.trimmed().normalized(QString::NormalizationForm_KC);
    // NFKC lets a full-width "１" read as 1; a blank cell means 0, and anything outside 0 to 2
    // throws.
    if (t.isEmpty())
        return 0;
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok || v < 0 || v > 2)
        throw AppError(QStringLiteral("%1: 前後「%2」は 0、1、2 のどれかで書いて下さい（1 は会社種類が社名の前、2 は後）。").arg(where, text));
    return v;
}

card::Record emptyRecord()
{
    card::Record r;
    const auto &cols = card::columns();
    // Text columns start as empty, non-null strings and 前後 as 0, so a field missing from a file is
    // stored as '' rather than null; M_NO and the date stay null.
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].type == card::ColumnType::Text)
            r.values[i] = QString(QLatin1String(""));
    r.set("KAISYA_ZENGO", 0);
    return r;
}

// What every card read from a file goes through before it is kept: a line
// break in a field of one line becomes one blank (counted, the first one
// named), then the checks of a card before it is saved.
void finishEntry(Entry &e, ReadResult &result)
{
    const auto &cols = card::columns();
    for (int i = 0; i < cols.size(); ++i) {
        if (cols[i].type != card::ColumnType::Text || multiLine(cols[i].name))
            continue;
        QVariant &value = e.record.values[i];
        QString v = value.toString();
        if (!v.contains(QLatin1Char('\n')) && !v.contains(QLatin1Char('\r')))
            continue;
        // "\r\n" is replaced first so a Windows line break becomes one blank rather than two.
        v.replace(QLatin1String("\r\n"), QLatin1String(" "));
        v.replace(QLatin1Char('\r'), QLatin1Char(' '));
        v.replace(QLatin1Char('\n'), QLatin1Char(' '));
        value = v;
        // joinedFields counts every joined field of the whole read, but only the first one adds a
        // note.
        if (result.joinedFields++ == 0)
            result.notes << QStringLiteral("改行のある項目は改行を空白にして取り込みます（最初は %1 の %2）。")
                                .arg(e.where, columnLabel(QString::fromLatin1(cols[i].name)));
    }
    // The record's characters and lengths are checked first, then the joint names, whose error is
    // thrown again with the entry's place in front.
    checkRecord(e.record, e.where);
    try {
        renmei::check(e.jointNames);
    } catch (const AppError &err) {
        throw AppError(QStringLiteral("%1: %2").arg(e.where, err.message()));
    }
}

}  // namespace detail

using namespace detail;

Format formatForFile(const QString &name)
{
    // The extension is matched without regard to case; any other name, even one with no extension,
    // is taken as an Excel file.
    const QString lower = name.toLower();
    if (lower.endsWith(QLatin1String(".csv")))
        return Format::Csv;
    if (lower.endsWith(QLatin1String(".vcf")) || lower.endsWith(QLatin1String(".vcard")))
        return Format::Vcard;
    return Format::Xls;
}

QString columnLabel(const QString &column)
{
    // Band 0 gives the bare caption and any other band prefixes the band's name with "・"; a column
    // not in the layout is named by the column itself.
    for (const ListExportColumn &c : listExportColumns())
        if (c.column.compare(column, Qt::CaseInsensitive) == 0)
            return c.band == 0 ? c.caption : listExportBands().at(c.band) + QStringLiteral("・") + c.caption;
    return column;
}

void checkRecord(const card::Record &r, const QString &where)
{
    const auto &cols = card::columns();
    for (int i = 0; i < cols.size(); ++i) {
        if (cols[i].type != card::ColumnType::Text)
            continue;
        const QString v = r.values.at(i).toString();
        const QString label = columnLabel(QString::fromLatin1(cols[i].name));
        QString bad;
        // The first character code page 932 cannot hold throws, naming its code point as at least
        // 4 upper-case hex digits and whether it is a gaiji; only then is the byte length checked.
        if (!cp932::canEncode(v, &bad))
            throw AppError(QStringLiteral("%1: %2 の文字「%3」(U+%4) は%5ため登録できません。")
                               .arg(where, label, bad)
                               .arg(QString::number(bad.toUcs4().value(0), 16).toUpper(), 4, QLatin1Char('0'))
                               .arg(cp932::isGaiji(bad) ? QStringLiteral("外字の") : QStringLiteral(" Shift-JIS にない")));
        const qsizetype len = cp932::byteLength(v);
        if (len > cols[i].bytes)
            throw AppError(QStringLiteral("%1: %2 が長すぎます（%3バイトまで、この値は%4バイト）。").arg(where, label).arg(cols[i].bytes).arg(len));
    }
}

// ---------------------------------------------------------------- CSV

QStringList csvHeader()
{
    QStringList h;
    for (const ListExportColumn &c : listExportColumns())
        h << c.caption;
    // The categories and joint names fields come after every layout column, under the captions
    // readCsv recognises when it reads them back.
    h << kCategoriesCaption << kJointNamesCaption;
    return h;
}

QStringList csvValues(const card::Record &r, const QStringList &categories, const QList<renmei::Name> &jointNames)
{
    QStringList out;
    for (const ListExportColumn &c : listExportColumns()) {
        const QVariant v = r.value(c.column.toLatin1().constData());
        switch (c.type) {
        case ExportCellType::Number:
            // A null number is written as an empty cell rather than 0.
            out << (v.isNull() ? QString() : QString::number(v.toLongLong()));
            break;
        case ExportCellType::Date:
            out << dateText(v);
            break;
        case ExportCellType::Text:
            out << v.toString();
            break;
        }
    }
    out << joinCategories(categories) << renmei::toField(jointNames);
    return out;
}

QString joinCategories(const QStringList &names)
{
    // A name may hold ';' itself: '\' escapes it (and itself).
    QStringList esc;
    // The backslash is doubled before ';' is escaped, so "a;b" and "c\d" join as "a\;b;c\\d" and
    // split back unchanged.
    for (QString n : names) {
        n.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        n.replace(QLatin1Char(';'), QLatin1String("\\;"));
        esc << n;
    }
    return esc.join(QLatin1Char(';'));
}

// Pieces are trimmed and blank ones dropped, so "a\;b;;c\x" splits into "a;b" and "c\x".
QStringList splitCategories(const QString &field)
{
    // '\' escapes ';' and '\'; before any other character it is kept as it
    // stands (files of other programs).
    QStringList out;
    QString cur;
    auto flush = [&] {
        if (!cur.trimmed().isEmpty())
            out << cur.trimmed();
        cur.clear();
    };
    for (qsizetype i = 0; i < field.size(); ++i) {
        const QChar c = field.at(i);
        if (c == QLatin1Char('\\') && i + 1 < field.size() && (field.at(i + 1) == QLatin1Char(';') || field.at(i + 1) == QLatin1Char('\\')))
            cur += field.at(++i);
        else if (c == QLatin1Char(';'))
            flush();
        else
            cur += c;
    }
    flush();
    return out;
}

void readCsv(QIODevice &in, textfile::Encoding enc, QChar delimiter, const EntrySink &sink, ReadResult &result)
{
    textfile::Source src(in, enc);
    csv::Reader reader(src, delimiter);
    // The first record is the header; a file with no record at all is an error.
    if (!reader.nextRecord())
        throw AppError(QStringLiteral("CSV ファイルにデータがありません。"));

    // The header: which card column each field of a row fills. Only the
    // fields up to the last known one are kept (a header may be anything).
    const QList<ListExportColumn> &layout = listExportColumns();
    QHash<QString, int> byName;   // column name, band-qualified caption -> layout index
    QHash<QString, QList<int>> byCaption;  // caption -> layout indexes in band order
    const QStringList seps = {QString(), QStringLiteral("・"), QStringLiteral("_"), QStringLiteral(":"), QStringLiteral("-"), QStringLiteral("/")};
    // A column is found by its normalised name and by its band name joined to its caption with
    // each of the separators, or with none; byCaption lists the columns sharing a bare caption in
    // layout order.
    for (int i = 0; i < layout.size(); ++i) {
        byName.insert(normHeader(layout[i].column), i);
        byCaption[normHeader(layout[i].caption)].append(i);
        for (const QString &sep : seps)
            byName.insert(normHeader(listExportBands().at(layout[i].band) + sep + layout[i].caption), i);
    }
    // The negative values mark fields that are not layout columns.
    const int kJointNames = -3, kCategories = -2, kUnknown = -1;
    const int headLine = reader.recordLine();
    QList<int> target;
    QStringList names;  // the header's captions of the known fields, for messages
    int width = 0;
    QHash<QString, int> captionUse;
    QSet<int> taken;
    QStringList unknown;
    int moreUnknown = 0;
    bool any = false;
    QString cell;
    while (reader.nextField(cell)) {
        ++width;
        const QString n = normHeader(cell);
        int t = kUnknown;
        if (n.isEmpty()) {
            t = kUnknown;
        } else if (n == normHeader(kCategoriesCaption) || n == QLatin1String("categories") || n == normHeader(QStringLiteral("カテゴリ"))) {
            t = kCategories;
        } else if (n == normHeader(kJointNamesCaption)) {
            t = kJointNames;
        } else if (byName.contains(n)) {
            t = byName.value(n);
        } else if (byCaption.contains(n)) {
            const QList<int> &c = byCaption[n];
            // If the bare caption X belongs to layout columns 3 and 10 and column 10 was already
            // named in full, the first bare X skips ahead to column 3 and a second bare X finds
            // none left, so it is unknown.
            int &use = captionUse[n];
            while (use < c.size() && taken.contains(c[use]))
                ++use;
            t = use < c.size() ? c[use++] : kUnknown;
        }
        // A layout column named twice is an error, but categories and joint names may appear more
        // than once and their values add up.
        if (t >= 0 && taken.contains(t))
            throw AppError(QStringLiteral("%1行目: 見出し「%2」（%3）が2回あります。").arg(headLine).arg(cell, columnLabel(layout[t].column)));
        if (t >= 0)
            taken.insert(t);
        // Up to 20 unknown non-blank captions are listed by name; the rest are only counted.
        if (t == kUnknown && !cell.trimmed().isEmpty()) {
            if (unknown.size() < 20)
                unknown << cell.trimmed();
            else
                ++moreUnknown;
        }
        if (t != kUnknown) {
            any = true;
            // target grows only up to the last known field, with unknown fields before it padded,
            // so target.size() may be less than width, which counts every header field.
            while (target.size() < width - 1) {
                target << kUnknown;
                names << QString();
            }
            target << t;
            names << cell.trimmed();
        }
    }
    if (!any)
        throw AppError(QStringLiteral("%1行目が見出し行ではありません。1行目には「姓」「名」などの列名を書いて下さい。").arg(headLine));
    reader.setFieldNames(names);

    if (!unknown.isEmpty())
        result.notes << QStringLiteral("知らない列（取り込みません）：%1%2")
                            .arg(unknown.join(QStringLiteral("、")),
                                 moreUnknown ? QStringLiteral(" ほか %1 列").arg(moreUnknown) : QString());

    // A file without the date column: each card is registered today, as
    // 登録 registers a new card; an empty date in the column stays empty.
    bool hasDate = false;
    for (const int t : std::as_const(target))
        if (t >= 0 && layout[t].column == QLatin1String("TOROKUBI"))
            hasDate = true;
    QString v;
    while (reader.nextRecord()) {
        Entry e;
        e.where = QStringLiteral("%1行目").arg(reader.recordLine());
        e.record = emptyRecord();
        // Without a date column each card gets today's date; with one, a blank cell leaves the
        // date null.
        if (!hasDate)
            e.record.set("TOROKUBI", QDate::currentDate());
        for (int ci = 0; reader.nextField(v); ++ci) {
            // With 5 header fields and the last known one third, fields 4 and 5 are skipped, and a
            // non-blank sixth field throws with its 1-based position; a row shorter than the
            // header keeps the empty values.
            if (ci >= target.size()) {
                if (ci >= width && !v.trimmed().isEmpty())
                    throw AppError(QStringLiteral("%1: 項目が見出しより多くあります（%2 項目目「%3」）。").arg(e.where).arg(ci + 1).arg(v));
                continue;
            }
            const int t = target[ci];
            if (t == kUnknown)
                continue;
            if (t == kCategories) {
                e.categories << splitCategories(v);
                continue;
            }
            if (t == kJointNames) {
                try {
                    e.jointNames << renmei::fromField(v);
                } catch (const AppError &err) {
                    throw AppError(QStringLiteral("%1: %2").arg(e.where, err.message()));
                }
                continue;
            }
            const ListExportColumn &c = layout[t];
            if (c.column == QLatin1String("M_NO"))
                continue;  // the save chooses the number
            if (c.column == QLatin1String("TOROKUBI")) {
                const auto d = parseFileDate(v, e.where, c.caption);
                e.record.set("TOROKUBI", d ? QVariant(*d) : QVariant());
            } else if (c.column == QLatin1String("KAISYA_ZENGO")) {
                e.record.set("KAISYA_ZENGO", parseZengoText(v, e.where));
            } else {
                // Other text is stored as read; characters, line breaks and length are handled in
                // finishEntry.
                e.record.set(c.column.toLatin1().constData(), v);
            }
        }
        finishEntry(e, result);
        // Only a card that passed every check reaches the sink, which takes it by move.
        sink(std::move(e));
    }
}

ReadResult readCsv(const QByteArray &bytes, textfile::Encoding enc)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    ReadResult result;
    // Entries are collected in file order; an AppError from any row leaves this function, and the
    // entries read so far are lost with result.
    readCsv(buffer, enc, QChar(), [&](Entry &&e) { result.entries.append(std::move(e)); }, result);
    return result;
}

}  // namespace cardio
