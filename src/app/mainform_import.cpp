// ファイル → インポート…: cards from a CSV or vCard file into the current
// roster. Every card is read and checked first; the likely duplicates are
// shown before anything is saved.
#include "core/error.h"
#include "datamodule.h"
#include "db/card_transfer.h"
#include "mainform.h"
#include "meisi_syokai.h"
#include "meisi_toroku.h"
#include "prompter.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>

namespace {

// Filter for the open dialog, with labels and patterns alternating between '|' marks: all card
// files together, then CSV, vCard, tab-separated text and any file.
const QString kImportTypes = QStringLiteral(
    "名刺ファイル(*.csv;*.vcf;*.txt)|*.csv;*.vcf;*.txt|CSVファイル(*.csv)|*.csv|vCardファイル(*.vcf)|*.vcf|"
    "タブ区切りテキスト(*.txt)|*.txt|すべてのファイル(*.*)|*.*");

// Builds one row per skipped card for the list in the confirmation, matching its three headings:
// where the card was in the file, the card itself, and the registered cards it matches, joined
// with '、'.
QList<QStringList> duplicateRows(const transfer::ImportPlan &plan)
{
    QList<QStringList> rows;
    for (const transfer::Skipped &s : plan.skipped)
        rows << QStringList{s.where, s.card, plan.matches(s).join(QStringLiteral("、"))};
    return rows;
}

}  // namespace

void TMainForm::import_kidoClick()
{
    TDataModule1 *dm = DataModule1();
    if (!dm)
        return;
    // An empty path means the dialog was cancelled.
    const QString file = FileChooser::instance().openFile(this, QString(), kImportTypes);
    if (file.isEmpty())
        return;
    fb::Database &db = dm->IBDatabase1;
    // The file is read again for each plan, never held whole.
    auto plan = [&](transfer::DuplicateMode mode) {
        // Each call opens the file anew and throws AppError naming the file and the reason when it
        // cannot be read. Restore's destructor puts the cursor back even when planImport throws.
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("ファイル「%1」を読めません（%2）。").arg(file, f.errorString()));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        return transfer::planImport(db, f, file, std::nullopt, textfile::Encoding::Auto, mode);
    };
    // The first plan leaves the likely duplicates out, so that they can be listed before the user
    // chooses.
    transfer::ImportPlan p = plan(transfer::DuplicateMode::Skip);

    QString text = QStringLiteral("「%1」から %2 件を取り込みます。").arg(QFileInfo(file).fileName()).arg(p.entries.size());
    if (!p.skipped.isEmpty())
        text += QStringLiteral("\n登録済みのカードと重複していると思われる %1 件（下の一覧）は取り込みません。").arg(p.skipped.size());
    for (const QString &n : p.notes)
        text += QLatin1Char('\n') + n;
    // The last button is always キャンセル. There are two buttons when nothing is a duplicate, and
    // three otherwise, the middle one letting the duplicates in as well.
    const QStringList buttons = p.skipped.isEmpty()
                                    ? QStringList{QStringLiteral("取り込む"), QStringLiteral("キャンセル")}
                                    : QStringList{QStringLiteral("重複を除いて取り込む"), QStringLiteral("重複も取り込む"), QStringLiteral("キャンセル")};
    const Prompter::Choice c = Prompter::instance().choose(
        text, {QStringLiteral("場所"), QStringLiteral("カード"), QStringLiteral("登録済みのカード")}, duplicateRows(p), buttons, 0);
    // A negative button is treated as the dialog closed without a choice. With two buttons, index
    // 1 is キャンセル and returns here, so index 1 below always means 重複も取り込む.
    if (c.button < 0 || c.button == buttons.size() - 1)
        return;
    int duplicates = int(p.skipped.size());
    if (c.button == 1) {
        // The file is planned again with duplicates added, and the reported count switches from
        // the skipped cards to duplicatesAdded.
        p = plan(transfer::DuplicateMode::Add);
        duplicates = int(p.duplicatesAdded.size());
    }

    // The range is the number of planned entries. The dialog appears only if the import runs
    // longer than 500 ms.
    QProgressDialog progress(QStringLiteral("取り込んでいます…"), QStringLiteral("中止"), 0, int(p.entries.size()), this);
    progress.setWindowTitle(QStringLiteral("インポート"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    bool stopped = false;
    // The callback moves the bar and, once 中止 has been pressed, returns false on every call, which
    // asks applyImport to stop. The size of the returned list is taken as the number of cards
    // imported.
    const QList<int> numbers = transfer::applyImport(db, p, [&](int done) {
        progress.setValue(done);
        if (progress.wasCanceled())
            stopped = true;
        return !stopped;
    });
    progress.reset();

    refreshCardList();  // the open screen shows the new cards

    QString done = transfer::importSummary(int(numbers.size()), duplicates, p.joinedFields);
    // A stop is mentioned only when cards were actually left out. For example, 120 planned and 45
    // imported puts the 75 not imported in front of the summary.
    if (stopped && numbers.size() < p.entries.size())
        done = QStringLiteral("中止しました（残りの %1 件は取り込んでいません）。\n").arg(p.entries.size() - numbers.size()) + done;
    Prompter::instance().info(done);
}
