#pragma once
// Cards in and out of files: CSV with the export's captions, and vCard
// (3.0 written; 2.1, 3.0 and 4.0 read). No database here: the roster side
// (categories, the duplicate check, the save) is in db/card_transfer.
#include "core/card.h"
#include "core/csv.h"
#include "core/renmei_names.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;

namespace cardio {

// Tsv: cards read from tab-separated text (Excel's "Unicode テキスト"); import only.
enum class Format { Xls, Csv, Vcard, Tsv };

// By extension: .csv -> Csv, .vcf/.vcard -> Vcard, anything else -> Xls.
Format formatForFile(const QString &name);

// One card read from a file, with the names of its categories.
struct Entry {
    card::Record record;
    QStringList categories;
    QList<renmei::Name> jointNames;
    QString where;  // "5行目" / "3件目のカード（12行目）", for messages
};

struct ReadResult {
    QList<Entry> entries;
    QStringList notes;  // things reported but not refused (unknown columns)
    int joinedFields = 0;  // fields of one line whose line breaks became blanks
};

// Receives each card as soon as it is read and checked, in file order.
using EntrySink = std::function<void(Entry &&)>;

// A company-type word and where it stands (1 before the name, 2 after).
struct CompanyType {
    QString word;
    int zengo = 0;
};

// ---- CSV ----
// The export's 47 captions, then "分類" and "連名".
QStringList csvHeader();
// One card: numbers in decimal, the date as yyyy/MM/dd, texts as stored,
// the categories joined by joinCategories(), the joint names as
// renmei::toField() writes them.
QStringList csvValues(const card::Record &r, const QStringList &categories, const QList<renmei::Name> &jointNames = {});
// The 分類 field: the names joined by ';', a ';' or '\' inside a name
// written with a '\' before it; splitCategories() reads it back.
QString joinCategories(const QStringList &names);
QStringList splitCategories(const QString &field);
// Reads a CSV file with a header row (captions, band-qualified captions such
// as "自宅・電話", or column names, in any order; a caption that several
// bands share goes to the bands in their order) in one pass, handing each
// card to sink. Every row is converted and checked; the first bad row throws
// AppError naming its line and what is wrong. delimiter: ',' or '\t'; a null
// QChar: by the header (tabs and no commas: tab-separated). Columns that are
// not known are reported in result.notes; a line break in a field of one
// line becomes one blank, counted in result.joinedFields (the memo fields
// keep theirs).
void readCsv(QIODevice &in, textfile::Encoding enc, QChar delimiter, const EntrySink &sink, ReadResult &result);
// Every card at once (small files).
ReadResult readCsv(const QByteArray &bytes, textfile::Encoding enc);

// ---- vCard ----
// Joint names as X-MEISI-RENMEI:name;honorific, one line each.
QByteArray vcardOf(const card::Record &r, const QStringList &categories, const QList<renmei::Name> &jointNames = {});
// Reads the cards of a vCard file (2.1, 3.0, 4.0) in one pass, checks each
// and hands it to sink; the first bad card throws AppError naming it. types:
// the roster's company-type words, split off the organisation name. Line
// breaks in fields of one line as readCsv.
void readVcard(QIODevice &in, const QList<CompanyType> &types, const EntrySink &sink, ReadResult &result);

// The checks of a card before it is saved: every text has a code page 932
// form and fits its column. Throws AppError prefixed with where.
void checkRecord(const card::Record &r, const QString &where);

// The caption of a column for messages: "姓", "会社・電話".
QString columnLabel(const QString &column);

// The reading as the roster keeps it: half-width katakana, family and given
// name apart by one blank.
QString readingForRoster(const QString &family, const QString &given);

}  // namespace cardio
