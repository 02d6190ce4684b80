#pragma once
// Cards between the roster and files: the export as .xls, CSV or vCard, the
// import of CSV and vCard files with the duplicate check, and the list of
// likely duplicates already in the roster. Shared by the screens and
// meisi-cli.
#include "core/card_io.h"
#include "core/renmei_names.h"
#include "core/duplicates.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;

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
    // The cards it matches: roster cards by number, cards of the plan by
    // -1 - their place in its entries (ImportPlan::matches names them).
    QList<nayose::Match> found;
};

// The cards a plan saves, in file order, kept compact until then: each
// card's values as UTF-8 behind short length codes, one card after the
// other in large blocks (about the size of its line in the file) rather
// than 47 values apiece.
class PlannedCards {
public:
    struct Card {
        card::Record record;
        QList<int> categories;  // category numbers
        QList<int> unknown;     // names that are no category, by their place in a list of the planner's
        QList<renmei::Name> jointNames;
        QString where;          // "5行目"
    };
    void append(const Card &c);
    qsizetype size() const { return qsizetype(m_at.size()); }
    Card at(qsizetype i) const;
    // Keeps the cards whose keep[i] is true, in order.
    void keepOnly(const std::vector<bool> &keep);

private:
    std::vector<QByteArray> m_blocks;
    std::vector<std::pair<quint32, quint32>> m_at;  // block and offset of each card
};

struct ImportPlan {
    PlannedCards entries;           // to be saved, in file order
    QList<Skipped> skipped;         // likely duplicates left out
    QList<Skipped> duplicatesAdded; // likely duplicates saved anyway (DuplicateMode::Add)
    QStringList notes;              // unknown columns, unknown categories, line breaks made blanks
    int joinedFields = 0;           // fields of one line whose line breaks became blanks
    std::shared_ptr<const nayose::Index> roster;  // the roster's cards, for their names

    // What s matches, for the user: "No 12 山田 太郎（山田商事）［メール］",
    // "3行目 山田 太郎［氏名・会社］".
    QStringList matches(const Skipped &s) const;
};

// Reads and checks the file in one pass, then finds the likely duplicates
// (against the roster and against earlier cards of the same file); nothing
// is saved. format: by --format, else by the extension, else by the
// contents. Throws AppError for the first bad record.
ImportPlan planImport(fb::Database &db, QIODevice &in, const QString &fileName, std::optional<cardio::Format> format,
                      textfile::Encoding encoding, DuplicateMode mode);
// The same for the bytes of a small file.
ImportPlan planImport(fb::Database &db, const QByteArray &bytes, const QString &fileName,
                      std::optional<cardio::Format> format, textfile::Encoding encoding, DuplicateMode mode);

// Saves the plan's cards as 登録 saves a new card (freed numbers first) with
// their categories. progress(done) is called after each card; returning
// false stops before the next one. Returns the numbers given, in order.
QList<int> applyImport(fb::Database &db, const ImportPlan &plan, const std::function<bool(int)> &progress = {});

// The last line of an import: "取込：N 件　重複：M 件", then
// "　改行を空白にした項目：K 件" when there were such fields.
QString importSummary(int imported, int duplicates, int joinedFields = 0);

// The duplicate index over every card of the roster (read once).
void loadRosterIndex(fb::Database &db, nayose::Index &index);

// The duplicate index over the cards that may be likely duplicates of r,
// read through the key table's index (cardkeys): the cards that share a
// key of any rule with r, and the cards still waiting for their keys. On a
// roster without the key table, every card.
void loadCandidateIndex(fb::Database &db, const card::Record &r, nayose::Index &index);

// The roster's company-type words (T_KAISYA_SYURUI).
QList<cardio::CompanyType> companyTypes(fb::Database &db);
QStringList companyTypeWords(fb::Database &db);

// "No 12 山田 太郎（山田商事）" for an id of the index (negative ids are
// lines or cards of the file being read).
QString describe(const nayose::Index &index, int id, const QStringList &fileWhere = {});

}  // namespace transfer
