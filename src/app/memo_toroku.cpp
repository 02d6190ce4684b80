/*
 * Edits the single memo row of T_BUNRUI_MEMO in a modal dialog, through a row set bound to its own
 * transaction. Showing the dialog reads the table, appends row 0 when the table is empty, stamps
 * it with BANGO 1 and loads the memo into the editor. Closing the dialog closes the row set and
 * rolls the transaction back. 設定 checks the text against the column's encoding and byte limit,
 * writes row 0, commits and then accepts the dialog.
 */
#include "memo_toroku.h"

#include "application.h"
#include "datamodule.h"
#include "prompter.h"
#include "screens.h"
#include "core/text.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
// Column name used both for the byte limit registered on the row set and for reading and writing
// the memo.
const QString kMemo = QStringLiteral("BUNRUI_MEMO");
}

Tmemo_toroku::Tmemo_toroku(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("memo_toroku"));
    setWindowTitle(QStringLiteral("分類メモ"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    fb::Database &db = DataModule1()->IBDatabase1;
    IBTransaction_memo = std::make_unique<fb::Transaction>(db);
    IBQuery_memo = std::make_unique<fb::RowSet>(db, *IBTransaction_memo);
    IBQuery_memo->setSelectSql(QStringLiteral("select * from T_BUNRUI_MEMO;"));
    roster::RowStatements s = roster::rowStatements(QStringLiteral("T_BUNRUI_MEMO"));
    s.insert = QStringLiteral("insert into T_BUNRUI_MEMO\n"
                              "  (BANGO, BUNRUI_MEMO)\n"
                              "values\n"
                              "  (:BANGO, :BUNRUI_MEMO)");
    // The where clause uses the row's old key, so the update still finds the row when BANGO itself
    // is set by the update.
    s.update = QStringLiteral("update T_BUNRUI_MEMO\n"
                              "set\n"
                              "  BANGO = :BANGO,\n"
                              "  BUNRUI_MEMO = :BUNRUI_MEMO\n"
                              "where\n"
                              "  BANGO = :OLD_BANGO");
    IBQuery_memo->setStatements(s);
    IBQuery_memo->setColumnLimit(kMemo, kMemoBytes, QStringLiteral("分類メモ"));

    DBMemo1 = new QPlainTextEdit(this);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    Button_settei = new QPushButton(QStringLiteral("設定"), this);
    Button_settei->setObjectName(QStringLiteral("Button_settei"));
    Button_settei->setAutoDefault(false);
    connect(Button_settei, &QPushButton::clicked, this, [this] { Button_setteiClick(); });

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(Button_settei);
    auto *l = new QVBoxLayout(this);
    l->addWidget(DBMemo1, 1);
    l->addLayout(bottom);
    resize(480, 360);
}

Tmemo_toroku::~Tmemo_toroku() = default;

void Tmemo_toroku::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Only shows requested by the program run FormShow; a spontaneous show from the window system,
    // such as restoring a minimised window, keeps the text being edited.
    if (!e->spontaneous())
        MeisiApplication::guarded([this] { FormShow(); });
}

void Tmemo_toroku::done(int r)
{
    MeisiApplication::guarded([this] { FormClose(); });
    QDialog::done(r);
}

void Tmemo_toroku::FormShow()
{
    IBTransaction_memo->rollback();
    IBQuery_memo->open();
    if (IBQuery_memo->rowCount() == 0)
        IBQuery_memo->appendRow();
    IBQuery_memo->setValue(0, QStringLiteral("BANGO"), 1);
    QString text = IBQuery_memo->value(0, kMemo).toString();
    // Stored CR LF pairs become the editor's single newline.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    DBMemo1->setPlainText(text);
    DBMemo1->setFocus();
}

void Tmemo_toroku::FormClose()
{
    IBQuery_memo->close();
    IBTransaction_memo->rollback();
}

// 設定. A memo longer than the column is cut on a character boundary, and the
// user is told so.
void Tmemo_toroku::Button_setteiClick()
{
    Prompter &p = Prompter::instance();
    if (!p.ask(QStringLiteral("設定しますか？"))) {
        p.info(QStringLiteral("設定しませんでした。"));
        return;
    }
    // Taken before any reload below, so a FormShow call further down does not lose what the user
    // typed.
    QString text = DBMemo1->toPlainText();
    QString bad;
    if (!cp932::canEncode(text, &bad)) {
        p.info(QStringLiteral("分類メモに使えない文字「%1」があります。").arg(bad));
        DBMemo1->setFocus();
        return;
    }
    const qsizetype length = cp932::byteLength(text);
    // Example: a memo of 1030 bytes against kMemoBytes 1024 sets cut and is cut to fit 1024 bytes,
    // and the message below reports 1024 and 1030.
    const bool cut = length > kMemoBytes;
    if (cut)
        text = cp932::cut(text, kMemoBytes);
    // FormShow reopens the row set and guarantees a row 0 when the dialog was closed or the table
    // was empty.
    if (!IBQuery_memo->isOpen() || IBQuery_memo->rowCount() == 0)
        FormShow();
    IBQuery_memo->setValue(0, QStringLiteral("BANGO"), 1);
    IBQuery_memo->setValue(0, kMemo, text);
    IBQuery_memo->applyUpdates();
    IBQuery_memo->close();
    IBTransaction_memo->commit();
    // The message shows the limit, the original byte count and up to 200 characters of the dropped
    // part, read from the editor past the kept length.
    if (cut)
        p.info(QStringLiteral("分類メモが%1バイトを超えていたため（%2バイト）、超えた部分を切り捨てて設定しました。\n"
                              "切り捨てた部分：%3")
                   .arg(kMemoBytes)
                   .arg(length)
                   .arg(DBMemo1->toPlainText().mid(text.size()).left(200)));
    p.info(QStringLiteral("設定しました。"));
    accept();
}

// Makes the dialog constructible by the name Tmemo_toroku through DialogRegistrar's factory.
static const DialogRegistrar reg(QStringLiteral("Tmemo_toroku"), [](QWidget *p) { return new Tmemo_toroku(p); });
