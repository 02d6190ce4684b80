/*
 * Shows the T_KENSAKU_TEL list in a modal dialog, as a one-column grid over a row set that reads
 * and writes the table through its own transaction. Showing the dialog sets out_tel to in_tel and
 * opens the model. A double-click puts the focused row's KENSAKU_TEL into out_tel and accepts,
 * while 更新 applies and commits the edits and then accepts. Rows are added and deleted with the two
 * buttons or the grid's keys. Every way of closing passes through done, which rolls the model
 * back.
 */
#include "tel_sentaku.h"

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

Ttel_sentaku::Ttel_sentaku(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("tel_sentaku"));
    setWindowTitle(QStringLiteral("TEL選択"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    fb::Database &db = DataModule1()->IBDatabase1;
    // The row set and the model below both work on this transaction, so FormShow's rollback and
    // 更新's commit cover everything the grid has edited.
    IBTransaction_tel = std::make_unique<fb::Transaction>(db);
    IBQuery_tel = std::make_unique<fb::RowSet>(db, *IBTransaction_tel);
    IBQuery_tel->setSelectSql(QStringLiteral("select * from T_KENSAKU_TEL;"));
    IBQuery_tel->setStatements(roster::rowStatements(QStringLiteral("T_KENSAKU_TEL")));
    IBQuery_tel->setColumnLimit(QStringLiteral("KENSAKU_TEL"), 15, QStringLiteral("TEL"));
    m_model = std::make_unique<fb::RowSetModel>(
        *IBQuery_tel, QList<fb::RowSetModel::Column>{{QStringLiteral("KENSAKU_TEL"), QStringLiteral("TEL"), true}});

    DBGrid1 = new PickGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(m_model.get());
    DBGrid1->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::SelectedClicked);
    auto *ime = new ImeDelegate(DBGrid1);
    ime->setColumnMode(0, ImeMode::Off);
    DBGrid1->setItemDelegate(ime);
    DBGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The grid hands each key press to gridKey first. A true result means the key was handled
    // here: Delete, Insert, or Down on the last row.
    DBGrid1->onKeyPress = [this](QKeyEvent *e) { return gridKey(e); };
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { DBGrid1DblClick(); });

    SpeedButton_toroku = new QPushButton(QStringLiteral("更新"), this);
    SpeedButton_toroku->setObjectName(QStringLiteral("SpeedButton_toroku"));
    SpeedButton_toroku->setAutoDefault(false);
    connect(SpeedButton_toroku, &QPushButton::clicked, this, [this] { SpeedButton_torokuClick(); });

    // The grid's keys (Insert, Down on the last row, Delete) have visible
    // twins: a user should not have to know them.
    Button_add = new QPushButton(QStringLiteral("行追加"), this);
    Button_add->setObjectName(QStringLiteral("Button_add"));
    Button_add->setAutoDefault(false);
    Button_add->setToolTip(QStringLiteral("一覧の最後に行を追加します（Insert キーでも追加できます）"));
    connect(Button_add, &QPushButton::clicked, this, [this] { MeisiApplication::guarded([this] { addRow(); }); });
    Button_del = new QPushButton(QStringLiteral("行削除"), this);
    Button_del->setObjectName(QStringLiteral("Button_del"));
    Button_del->setAutoDefault(false);
    Button_del->setToolTip(QStringLiteral("選択中の行を削除します（Delete キーでも削除できます）"));
    connect(Button_del, &QPushButton::clicked, this, [this] { MeisiApplication::guarded([this] { deleteFocusedRow(); }); });

    auto *top = new QHBoxLayout;
    top->addWidget(Button_add);
    top->addWidget(Button_del);
    top->addStretch(1);
    top->addWidget(SpeedButton_toroku);
    auto *l = new QVBoxLayout(this);
    l->addLayout(top);
    l->addWidget(DBGrid1, 1);
    resize(260, 360);
}

// The grid is a child widget and is deleted by QDialog's destructor, which runs after m_model is
// destroyed. Detaching it here keeps the grid from holding a pointer to a destroyed model.
Ttel_sentaku::~Ttel_sentaku() { DBGrid1->setModel(nullptr); }

void Ttel_sentaku::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Only a show done by the program loads the list; a spontaneous show from the window system,
    // such as restoring a minimized window, leaves edits in progress alone.
    if (!e->spontaneous())
        MeisiApplication::guarded([this] { FormShow(); });
}

void Ttel_sentaku::done(int r)
{
    // Runs for accept from 更新 or a double-click and for reject or the close button alike.
    MeisiApplication::guarded([this] { FormClose(); });
    QDialog::done(r);
}

void Ttel_sentaku::FormShow()
{
    // The handed value stands until a double-click replaces it, so closing without a pick gives
    // in_tel back.
    out_tel = in_tel;
    IBTransaction_tel->rollback();
    m_model->open();
    if (m_model->rowCount() > 0)
        DBGrid1->setCurrentIndex(m_model->index(0, 0));
    DBGrid1->setFocus();
}

void Ttel_sentaku::FormClose()
{
    m_model->rollback();
}

void Ttel_sentaku::SpeedButton_torokuClick()
{
    // post runs before the updates are applied, as it does at the start of each row action in this
    // dialog.
    DBGrid1->post();
    IBQuery_tel->applyUpdates();
    IBQuery_tel->commit();
    accept();
}

void Ttel_sentaku::DBGrid1DblClick()
{
    DBGrid1->post();
    const QModelIndex cur = DBGrid1->currentIndex();
    // With no focused row the dialog stays open and out_tel keeps its value.
    if (!cur.isValid())
        return;
    out_tel = IBQuery_tel->value(cur.row(), QStringLiteral("KENSAKU_TEL")).toString();
    accept();
}

void Ttel_sentaku::addRow()
{
    DBGrid1->post();
    const int last = m_model->rowCount() - 1;
    // Not a second blank row below a blank one.
    int row = last;
    // A new row is appended when the grid is empty (last is -1), when the last row was read from
    // the table, or when its TEL already holds a value. Otherwise the blank appended row is reused
    // and opened for typing.
    if (last < 0 || !IBQuery_tel->isAppended(last) || !IBQuery_tel->value(last, 0).isNull())
        row = m_model->appendRow();
    const QModelIndex at = m_model->index(row, 0);
    DBGrid1->setCurrentIndex(at);
    DBGrid1->setFocus();
    DBGrid1->edit(at);
}

void Ttel_sentaku::deleteFocusedRow()
{
    DBGrid1->post();
    const QModelIndex cur = DBGrid1->currentIndex();
    if (!cur.isValid())
        return;
    if (!Prompter::instance().ask(QStringLiteral("レコードを削除しますか?")))
        return;
    const int row = cur.row();
    // Focus then stays on the same row number, or on the new last row: deleting row 2 of 3 leaves
    // 2 rows and focuses row min(2, 1) = 1.
    m_model->deleteRow(row);
    if (m_model->rowCount() > 0)
        DBGrid1->setCurrentIndex(m_model->index(qMin(row, m_model->rowCount() - 1), 0));
}

// The grid's keys for rows: Delete removes the row (after asking), Insert
// adds one before the focused row, Down on the last row adds one after it.
bool Ttel_sentaku::gridKey(QKeyEvent *e)
{
    const QModelIndex cur = DBGrid1->currentIndex();
    switch (e->key()) {
    case Qt::Key_Delete:
        deleteFocusedRow();
        return true;
    case Qt::Key_Insert: {
        // With no focused row the new row goes to the top.
        const int row = m_model->insertRowBefore(cur.isValid() ? cur.row() : 0);
        DBGrid1->setCurrentIndex(m_model->index(row, 0));
        return true;
    }
    case Qt::Key_Down:
        if (!cur.isValid() || cur.row() == m_model->rowCount() - 1) {
            // Not a second blank row below a blank one.
            if (cur.isValid() && IBQuery_tel->isAppended(cur.row()) &&
                IBQuery_tel->value(cur.row(), 0).isNull())
                return true;
            const int row = m_model->appendRow();
            DBGrid1->setCurrentIndex(m_model->index(row, 0));
            return true;
        }
        // Down on any other row is left to the grid's own cursor movement.
        return false;
    default:
        return false;
    }
}

// Registers a factory for this dialog under its class name when the program starts.
static const DialogRegistrar reg(QStringLiteral("Ttel_sentaku"), [](QWidget *p) { return new Ttel_sentaku(p); });
