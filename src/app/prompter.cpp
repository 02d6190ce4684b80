/*
 * Default implementations of Prompter and FileChooser: Qt message boxes, a list picker, a choice
 * table and file dialogs, all parented to the active window. instance() returns whatever the
 * file-static pointers hold; they start at these defaults, install swaps in another
 * implementation, and nullptr puts the default back. Prompter::choose, the base implementation of
 * the choice question, builds a ChoiceDialog and reads the button and row back after it closes.
 * qtFileFilter turns "label|pattern" filters into Qt's form for every file dialog here.
 */
#include "prompter.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Caption of the information and error boxes.
const QString kCaption = QStringLiteral("名簿");

class BoxPrompter : public Prompter {
public:
    bool ask(const QString &text) override
    {
        // Yes is the default button, so Enter answers Yes; closing the box by any other means
        // gives false.
        QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), text, QMessageBox::Yes | QMessageBox::No,
                        QApplication::activeWindow());
        box.setDefaultButton(QMessageBox::Yes);
        return box.exec() == QMessageBox::Yes;
    }
    void info(const QString &text) override
    {
        QMessageBox box(QMessageBox::Information, kCaption, text, QMessageBox::Ok,
                        QApplication::activeWindow());
        box.exec();
    }
    // Forwards with empty details, so the box gets no detailed text.
    void error(const QString &text) override { error(text, QString()); }
    void error(const QString &text, const QString &details) override
    {
        QMessageBox box(QMessageBox::Critical, kCaption, text, QMessageBox::Ok,
                        QApplication::activeWindow());
        if (!details.isEmpty())
            box.setDetailedText(details);
        box.exec();
    }
    int pickLine(const QString &title, const QString &text, const QStringList &items) override;
};

int BoxPrompter::pickLine(const QString &title, const QString &text, const QStringList &items)
{
    // The dialog lives on the stack and its widgets are its children, so they all go when the
    // method returns.
    QDialog d(QApplication::activeWindow());
    d.setWindowTitle(title);
    auto *lay = new QVBoxLayout(&d);
    lay->addWidget(new QLabel(text, &d));
    auto *list = new QListWidget(&d);
    list->setObjectName(QStringLiteral("ListWidget_sentaku"));
    list->addItems(items);
    // The first line is preselected, so OK with no other pick returns 0; with no items currentRow
    // stays -1, so OK returns the same as cancel.
    list->setCurrentRow(0);
    // Wide enough for the longest item plus a margin.
    list->setMinimumWidth(list->sizeHintForColumn(0) + 40);
    lay->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    lay->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    // Activating an item (double-click or Enter) accepts with that item current, so its row is
    // returned.
    QObject::connect(list, &QListWidget::itemActivated, &d, &QDialog::accept);
    return d.exec() == QDialog::Accepted ? list->currentRow() : -1;
}

class DialogChooser : public FileChooser {
public:
    QString openFile(QWidget *parent, const QString &startPath, const QString &filter) override
    {
        return QFileDialog::getOpenFileName(parent, QString(), startPath, qtFileFilter(filter));
    }
    QStringList openFiles(QWidget *parent, const QString &startPath, const QString &filter) override
    {
        return QFileDialog::getOpenFileNames(parent, QString(), startPath, qtFileFilter(filter));
    }
    QString saveFile(QWidget *parent, const QString &startPath, const QString &filter) override
    {
        // The dialog asks no overwrite question for an existing file.
        return QFileDialog::getSaveFileName(parent, QString(), startPath, qtFileFilter(filter), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    }
    QString saveFileTyped(QWidget *parent, const QString &startPath, const QString &filter, int *filterIndex) override
    {
        // The converted filter is split at ";;", so the index of the entry chosen is the
        // filterIndex reported back.
        const QStringList filters = qtFileFilter(filter).split(QStringLiteral(";;"));
        QFileDialog d(parent, QString(), startPath);
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setOption(QFileDialog::DontConfirmOverwrite);
        d.setNameFilters(filters);
        // The chosen type's extension goes on a name typed without one.
        auto suffixOf = [](const QString &f) {
            // Captures the first extension in an entry: "名簿ﾌｧｲﾙ (*.fdb)" gives "fdb"; an entry
            // without "*.ext" gives an empty suffix.
            static const QRegularExpression ext(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
            return ext.match(f).captured(1);
        };
        // The type whose extension matches startPath's, compared case-insensitively, is
        // preselected: "list.CSV" selects the "*.csv" entry; with no match the dialog's own first
        // entry stays.
        const QString startSuffix = QFileInfo(startPath).suffix().toLower();
        for (const QString &f : filters)
            if (suffixOf(f).toLower() == startSuffix) {
                d.selectNameFilter(f);
                break;
            }
        // The default suffix follows the selected type now, and the connection keeps it in step
        // when the user switches type.
        d.setDefaultSuffix(suffixOf(d.selectedNameFilter()));
        QObject::connect(&d, &QFileDialog::filterSelected, &d, [&d, suffixOf](const QString &f) { d.setDefaultSuffix(suffixOf(f)); });
        *filterIndex = -1;
        // filterIndex was set to -1 first, so it stays -1 when the dialog is cancelled or returns
        // no file.
        if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
            return {};
        *filterIndex = int(filters.indexOf(d.selectedNameFilter()));
        return d.selectedFiles().first();
    }
};

// The choice box: the text, the list, one button per answer.
class ChoiceDialog : public QDialog {
public:
    ChoiceDialog(const QString &text, const QStringList &headers, const QList<QStringList> &rows,
                 const QStringList &buttons, int defaultButton)
        : QDialog(QApplication::activeWindow())
    {
        setObjectName(QStringLiteral("ChoiceDialog"));
        setWindowTitle(QStringLiteral("確認"));
        auto *v = new QVBoxLayout(this);
        auto *label = new QLabel(text, this);
        label->setWordWrap(true);
        v->addWidget(label);
        // One row per entry of rows and one column per header; value(c) fills a cell missing from
        // a short row with an empty string.
        table = new QTableWidget(int(rows.size()), int(headers.size()), this);
        table->setObjectName(QStringLiteral("ChoiceList"));
        table->setHorizontalHeaderLabels(headers);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->verticalHeader()->hide();
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < headers.size(); ++c)
                table->setItem(r, c, new QTableWidgetItem(rows[r].value(c)));
        table->resizeColumnsToContents();
        table->horizontalHeader()->setStretchLastSection(true);
        // With no rows the table is hidden and nothing is selected, so choose reports row -1.
        if (!rows.isEmpty())
            table->selectRow(0);
        table->setVisible(!rows.isEmpty());
        table->setMinimumSize(560, rows.isEmpty() ? 0 : 160);
        v->addWidget(table);
        auto *bar = new QHBoxLayout;
        bar->addStretch(1);
        for (int i = 0; i < buttons.size(); ++i) {
            auto *b = new QPushButton(buttons[i], this);
            b->setObjectName(QStringLiteral("ChoiceButton%1").arg(i));
            // Only the button at defaultButton answers Enter; an index outside the buttons makes
            // none the default.
            b->setDefault(i == defaultButton);
            b->setAutoDefault(i == defaultButton);
            // Each button stores its own index before accepting; closing the window instead leaves
            // pressed at -1.
            connect(b, &QPushButton::clicked, this, [this, i] {
                pressed = i;
                accept();
            });
            bar->addWidget(b);
        }
        v->addLayout(bar);
    }
    QTableWidget *table;
    int pressed = -1;
};

BoxPrompter g_boxes;
Prompter *g_prompter = &g_boxes;
DialogChooser g_dialogs;
FileChooser *g_chooser = &g_dialogs;

}  // namespace

Prompter::Choice Prompter::choose(const QString &text, const QStringList &headers, const QList<QStringList> &rows,
                                  const QStringList &buttons, int defaultButton)
{
    // The row is read after the dialog closes, whichever way it closed, so a box closed without a
    // button can still report the selected row.
    ChoiceDialog d(text, headers, rows, buttons, defaultButton);
    d.exec();
    Choice c;
    c.button = d.pressed;
    c.row = d.table->currentRow();
    return c;
}

Prompter &Prompter::instance() { return *g_prompter; }
// nullptr puts the message-box prompter back.
void Prompter::install(Prompter *p) { g_prompter = p ? p : &g_boxes; }

FileChooser &FileChooser::instance() { return *g_chooser; }
void FileChooser::install(FileChooser *c) { g_chooser = c ? c : &g_dialogs; }

// Takes label|pattern pairs: "名簿ﾌｧｲﾙ(*.fdb)|*.fdb" becomes "名簿ﾌｧｲﾙ (*.fdb)", and "CSV|*.csv"
// becomes "CSV (*.csv)". Several pairs are joined with ";;" and a trailing odd part is dropped. A
// string without a complete pair is returned unchanged.
QString qtFileFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i];
        const QString pattern = parts[i + 1];
        if (!label.contains(QLatin1Char('(')))
            label += QStringLiteral(" (%1)").arg(pattern);
        else
            label.replace(QLatin1Char('('), QStringLiteral(" ("));
        out << label;
    }
    return out.isEmpty() ? filter : out.join(QStringLiteral(";;"));
}

bool askReloadChangedCard(const QString &refusal)
{
    // The question is appended after the refusal text; only Yes returns true.
    return Prompter::instance().ask(refusal + QStringLiteral("\n最新の内容を読み込み直しますか？\n"
                                                             "（「いいえ」を選ぶと入力中の内容は画面に残ります。読み込み直すまで登録はできません）"));
}
