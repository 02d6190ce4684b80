/*
 * Modal dialog that lists the industries in T_GYOSYU ordered by reading, lets the user add, delete
 * and edit them, and returns a picked name. A RowSet on a transaction owned by the dialog holds
 * the rows, and a RowSetModel shows them in a PickGrid with name, reading and button columns.
 * Edits stay pending in the row set until 登録 applies and commits them. Every close rolls back what
 * was not sent. A pick copies the current row's name into out_gyosyu_name; because each show
 * resets it to in_gyosyu_name, a close without a pick hands the caller's name back.
 */
#include "gyosyu_sentaku.h"

#include "application.h"
#include "datamodule.h"
#include "picklist_grid.h"
#include "prompter.h"
#include "screens.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

Tgyosyu_sentaku::Tgyosyu_sentaku(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("gyosyu_sentaku"));
    setWindowTitle(QStringLiteral("業種選択・登録"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    // The shared roster connection is used with a transaction of the dialog's own, which FormShow
    // and FormClose roll back.
    fb::Database &db = DataModule1()->IBDatabase1;
    IBTransaction_upd = std::make_unique<fb::Transaction>(db);
    IBQuery_upd = std::make_unique<fb::RowSet>(db, *IBTransaction_upd);
    IBQuery_upd->setSelectSql(QStringLiteral("select * from T_GYOSYU order by GYOSYU_YOMI;"));
    // Inserts, updates and deletes of rows go through the statements supplied for T_GYOSYU.
    IBQuery_upd->setStatements(roster::rowStatements(QStringLiteral("T_GYOSYU")));
    IBQuery_upd->setColumnLimit(QStringLiteral("GYOSYU_NAME"), 50, QStringLiteral("業種名"));
    IBQuery_upd->setColumnLimit(QStringLiteral("GYOSYU_YOMI"), 50, QStringLiteral("ヨミ"));
    // The third column is bound to no field and is not editable; it exists for the 選択 button
    // delegate set below.
    m_model = std::make_unique<fb::RowSetModel>(
        *IBQuery_upd,
        QList<fb::RowSetModel::Column>{{QStringLiteral("GYOSYU_NAME"), QStringLiteral("業種名"), true},
                                       {QStringLiteral("GYOSYU_YOMI"), QStringLiteral("ヨミ"), true},
                                       {QString(), QStringLiteral("選択"), false}});

    cxGrid1DBTableView1 = new PickGrid(this);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    cxGrid1DBTableView1->setModel(m_model.get());
    cxGrid1DBTableView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Character keys pick; editing starts by double-click, F2 or a click on the focused cell.
    cxGrid1DBTableView1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                         QAbstractItemView::SelectedClicked);
    // The name column opens the input method in hiragana, and the reading column opens with it
    // closed.
    auto *ime = new ImeDelegate(cxGrid1DBTableView1);
    ime->setColumnMode(ColName, ImeMode::Hiragana);
    ime->setColumnMode(ColYomi, ImeMode::Closed);
    cxGrid1DBTableView1->setItemDelegate(ime);
    auto *button = new ButtonDelegate(QStringLiteral("選択"), cxGrid1DBTableView1);
    cxGrid1DBTableView1->setItemDelegateForColumn(ColPick, button);
    QHeaderView *h = cxGrid1DBTableView1->horizontalHeader();
    h->setSectionResizeMode(ColName, QHeaderView::Stretch);
    h->setSectionResizeMode(ColYomi, QHeaderView::Stretch);
    h->setSectionResizeMode(ColPick, QHeaderView::Fixed);
    h->resizeSection(ColPick, 56);
    // The clicked row is made current first, because the pick reads the grid's current index.
    connect(button, &ButtonDelegate::clicked, this, [this](const QModelIndex &index) {
        cxGrid1DBTableView1->setCurrentIndex(index);
        cxGrid1DBTableView1Column1PropertiesButtonClick();
    });
    // Returning true consumes the key. A character key picks the current row instead of starting
    // an edit; any other key gets the grid's normal handling.
    cxGrid1DBTableView1->onKeyPress = [this](QKeyEvent *e) {
        if (!isCharacterKey(e))
            return false;
        pick();
        return true;
    };

    cxButton_add = new QPushButton(QStringLiteral("業種追加"), this);
    cxButton_add->setObjectName(QStringLiteral("cxButton_add"));
    cxButton_del = new QPushButton(QStringLiteral("業種削除"), this);
    cxButton_del->setObjectName(QStringLiteral("cxButton_del"));
    cxButton_upd = new QPushButton(QStringLiteral("登録"), this);
    cxButton_upd->setObjectName(QStringLiteral("cxButton_upd"));
    cxButton_modoru = new QPushButton(QStringLiteral("戻る"), this);
    cxButton_modoru->setObjectName(QStringLiteral("cxButton_modoru"));
    for (QPushButton *b : {cxButton_add, cxButton_del, cxButton_upd, cxButton_modoru}) {
        // With autoDefault off, none of these buttons becomes a default that Enter in the grid
        // would press.
        b->setAutoDefault(false);
        b->setMinimumWidth(84);
    }
    connect(cxButton_add, &QPushButton::clicked, this, [this] { cxButton_addClick(); });
    connect(cxButton_del, &QPushButton::clicked, this, [this] { cxButton_delClick(); });
    connect(cxButton_upd, &QPushButton::clicked, this, [this] { cxButton_updClick(); });
    connect(cxButton_modoru, &QPushButton::clicked, this, [this] { cxButton_modoruClick(); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cxButton_add);
    buttons->addWidget(cxButton_del);
    buttons->addStretch(1);
    buttons->addWidget(cxButton_upd);
    buttons->addWidget(cxButton_modoru);
    auto *l = new QVBoxLayout(this);
    l->addWidget(cxGrid1DBTableView1, 1);
    l->addLayout(buttons);
    resize(460, 420);
}

Tgyosyu_sentaku::~Tgyosyu_sentaku()
{
    // The grid is a child widget and is deleted by QDialog's destructor, after the m_model member
    // is already gone. Detaching it here keeps it from holding a destroyed model.
    cxGrid1DBTableView1->setModel(nullptr);
}

void Tgyosyu_sentaku::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Only shows caused by the program run FormShow, not shows sent by the window system such as a
    // restore.
    if (!e->spontaneous())
        MeisiApplication::guarded([this] { FormShow(); });
}

void Tgyosyu_sentaku::done(int r)
{
    // accept, reject, Escape and the close button all end in done, so every way out rolls back.
    MeisiApplication::guarded([this] { FormClose(); });
    QDialog::done(r);
}

void Tgyosyu_sentaku::FormShow()
{
    // Without a pick the caller gets back the name it handed in.
    out_gyosyu_name = in_gyosyu_name;
    // A fresh read: whatever an earlier show left is rolled back first.
    IBTransaction_upd->rollback();
    // The rollback before open discards anything an earlier show left pending, so the rows are
    // read afresh.
    m_model->open();
    int row = 0;
    // The row whose name equals in_gyosyu_name becomes current. If the name is not found, the last
    // row is used (3 rows → row 2). An empty name leaves row 0.
    if (!in_gyosyu_name.isEmpty() && m_model->rowCount() > 0) {
        row = m_model->rowCount() - 1;
        for (int r = 0; r < m_model->rowCount(); ++r) {
            if (IBQuery_upd->value(r, QStringLiteral("GYOSYU_NAME")).toString() == in_gyosyu_name) {
                row = r;
                break;
            }
        }
    }
    if (m_model->rowCount() > 0) {
        const QModelIndex idx = m_model->index(row, ColName);
        cxGrid1DBTableView1->setCurrentIndex(idx);
        cxGrid1DBTableView1->scrollTo(idx);
    }
    cxGrid1DBTableView1->setFocus();
}

void Tgyosyu_sentaku::FormClose()
{
    // Nothing that 登録 did not send survives a close.
    m_model->rollback();
}

void Tgyosyu_sentaku::cxButton_addClick()
{
    // post writes an open cell editor into the row set first, so a half-typed value is not lost
    // when the new row takes the cursor.
    cxGrid1DBTableView1->post();
    const int row = m_model->appendRow();
    const QModelIndex idx = m_model->index(row, ColName);
    cxGrid1DBTableView1->setCurrentIndex(idx);
    cxGrid1DBTableView1->scrollTo(idx);
    cxGrid1DBTableView1->setFocus();
    // Editing starts at once on the new row's name cell.
    cxGrid1DBTableView1->edit(idx);
}

void Tgyosyu_sentaku::cxButton_delClick()
{
    cxGrid1DBTableView1->post();
    const QModelIndex cur = cxGrid1DBTableView1->currentIndex();
    if (!cur.isValid())
        return;
    const int row = cur.row();
    // The cursor stays at the same position or moves to the new last row: of 5 rows, deleting row
    // 4 leaves row 3 current.
    m_model->deleteRow(row);
    if (m_model->rowCount() > 0)
        cxGrid1DBTableView1->setCurrentIndex(m_model->index(qMin(row, m_model->rowCount() - 1), ColName));
    cxGrid1DBTableView1->setFocus();
}

void Tgyosyu_sentaku::cxButton_updClick()
{
    cxGrid1DBTableView1->post();
    for (int r = 0; r < IBQuery_upd->rowCount(); ++r) {
        // A row with a reading but no name is refused. That row is made current and the throw
        // leaves before applyUpdates, so nothing is written. A row with both fields empty passes
        // this check.
        if (IBQuery_upd->value(r, QStringLiteral("GYOSYU_NAME")).isNull() &&
            !IBQuery_upd->value(r, QStringLiteral("GYOSYU_YOMI")).isNull()) {
            cxGrid1DBTableView1->setCurrentIndex(m_model->index(r, ColName));
            throw AppError(QStringLiteral("業種名を入力してください。"));
        }
    }
    // applyUpdates sends the pending changes. commitRetaining commits but keeps the transaction
    // open, so the grid keeps its rows.
    IBQuery_upd->applyUpdates();
    IBQuery_upd->commitRetaining();
    // Tells the view that the row headers changed after the commit, so they repaint. qMax keeps
    // the range valid when there are no rows.
    m_model->headerDataChanged(Qt::Vertical, 0, qMax(0, m_model->rowCount() - 1));
    Prompter::instance().info(QStringLiteral("登録しました"));
}

void Tgyosyu_sentaku::cxButton_modoruClick() { reject(); }

void Tgyosyu_sentaku::cxGrid1DBTableView1Column1PropertiesButtonClick() { pick(); }

void Tgyosyu_sentaku::pick()
{
    cxGrid1DBTableView1->post();
    const QModelIndex cur = cxGrid1DBTableView1->currentIndex();
    if (!cur.isValid())
        return;
    // A null name gives an empty string.
    out_gyosyu_name = IBQuery_upd->value(cur.row(), QStringLiteral("GYOSYU_NAME")).toString();
    accept();
}

// Registers the dialog factory under "Tgyosyu_sentaku".
static const DialogRegistrar reg(QStringLiteral("Tgyosyu_sentaku"), [](QWidget *p) { return new Tgyosyu_sentaku(p); });
