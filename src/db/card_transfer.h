#pragma once
// Cards between the roster and files: the export as .xls, CSV or vCard, the
// import of CSV and vCard files with the duplicate check, and the list of
// likely duplicates already in the roster. Shared by the screens and
// meisi-cli.
#include "core/card_io.h"
#include "core/duplicates.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace fb {
class Database;
}

namespace transfer {

// The file the export writes: .xls by the old rule (the extension replaced);
// CSV and vCard keep the name given, with .csv / .vcf added when it has no
// extension.
QString exportFileName(const QString &chosen, cardio::Format format);

// Every card of the roster to the file (CSV and vCard in card number order,
// with each card's categories). The file is written whole through a
// temporary file, or not at all. Returns the name written.
QString exportCards(fb::Database &db, const QString &chosen, cardio::Format format,
                    textfile::Encoding encoding = textfile::Encoding::Utf8);

enum class DuplicateMode { Skip, Add };

struct Skipped {
    QString where;    // "5行目"
    QString card;     // "山田 太郎（山田商事）"
    QStringList matches;  // "No 12 山田 太郎（山田商事）［メール］", "3行目 …"
};

struct ImportPlan {
    QList<cardio::Entry> entries;   // to be saved, in file order
    QList<QList<int>> categories;   // category numbers of each entry
    QList<Skipped> skipped;         // likely duplicates left out
    QList<Skipped> duplicatesAdded; // likely duplicates saved anyway (DuplicateMode::Add)
    QStringList notes;              // unknown columns, unknown categories
};

// Reads and checks the whole file and finds the likely duplicates (against
// the roster and against earlier cards of the same file); nothing is saved.
// format: by --format, else by the extension, else by the contents. Throws
// AppError for the first bad record.
ImportPlan planImport(fb::Database &db, const QByteArray &bytes, const QString &fileName,
                      std::optional<cardio::Format> format, textfile::Encoding encoding, DuplicateMode mode);

// Saves the plan's cards as 登録 saves a new card (freed numbers first) with
// their categories. progress(done) is called after each card; returning
// false stops before the next one. Returns the numbers given, in order.
QList<int> applyImport(fb::Database &db, const ImportPlan &plan, const std::function<bool(int)> &progress = {});

// The last line of an import: "取込：N 件　重複：M 件".
QString importSummary(int imported, int duplicates);

// The duplicate index over every card of the roster (read once).
void loadRosterIndex(fb::Database &db, nayose::Index &index);

// The duplicate index over the cards that may be likely duplicates of r,
// found through the roster's indexes only (a 登録 costs the same on a roster
// of any size). It finds every card the rules report except:
// - a shared e-mail, when the card shares neither the first letter of the
//   name nor a phone (the mail columns have no index);
// - a shared phone held by the other card elsewhere than in C_TEL (only
//   C_TEL has an index), or written there in a form not tried (digits mixed
//   in width, an unusual separator, "+81" forms are all loaded);
// - a name that begins with a blank in the roster;
// - for a card without a name, a company written with a company-type word
//   in front on one card only, when the first letters then differ;
// - cards equal in every column that have no name, company nor phone.
void loadCandidateIndex(fb::Database &db, const card::Record &r, nayose::Index &index);

// The roster's company-type words (T_KAISYA_SYURUI).
QList<cardio::CompanyType> companyTypes(fb::Database &db);

// "No 12 山田 太郎（山田商事）" for an id of the index (negative ids are
// lines or cards of the file being read).
QString describe(const nayose::Index &index, int id, const QStringList &fileWhere = {});

}  // namespace transfer
