/*
 * Shows every row of T_KAISYA_SYURUI in a read-only grid and closes with the row the user picks.
 * The rows come from a RowSet through a RowSetModel, and ZengoProxy sits between that model and
 * the grid, changing only how the position column and the word's tooltip look. Each show clears
 * the outputs and reads the table again. A click, or a character key, picks the current row, and
 * every way of ending the dialog rolls the model back.
 */
#include "kaisya_syurui.h"

#include "application.h"
#include "datamodule.h"
#include "picklist_grid.h"
#include "screens.h"

#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The position code shown as the user reads it: the same word may stand
// before (前) or after (後) the company name.
class ZengoProxy : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Column 1 holds ZENGO_KBN: 1 shows as 前, 2 as 後, and any other number as itself, e.g. 3
        // shows "3".
        if (index.column() == 1 && role == Qt::DisplayRole) {
            const int kbn = QIdentityProxyModel::data(index, Qt::EditRole).toInt();
            return kbn == 1 ? QStringLiteral("前") : kbn == 2 ? QStringLiteral("後") : QString::number(kbn);
        }
        if (index.column() == 1 && role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        // The tooltip places the word before or after ○○ as its row's code says; a code other than
        // 1 or 2 gives no tooltip.
        if (index.column() == 0 && role == Qt::ToolTipRole) {
            const int kbn = QIdentityProxyModel::data(index.siblingAtColumn(1), Qt::EditRole).toInt();
            const QString word = QIdentityProxyModel::data(index, Qt::DisplayRole).toString();
            return kbn == 1 ? QStringLiteral("%1○○（会社名の前）").arg(word)
                 : kbn == 2 ? QStringLiteral("○○%1（会社名の後）").arg(word)
                            : QVariant();
        }
        return QIdentityProxyModel::data(index, role);
    }
};

}  // namespace

Tkaisya_syurui::Tkaisya_syurui(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("kaisya_syurui"));
    setWindowTitle(QStringLiteral("会社種類選択"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    fb::Database &db = DataModule1()->IBDatabase1;
    IBTransaction_kaisya_syurui = std::make_unique<fb::Transaction>(db);
    IBQuery_kaisya_syurui = std::make_unique<fb::RowSet>(db, *IBTransaction_kaisya_syurui);
    IBQuery_kaisya_syurui->setSelectSql(QStringLiteral("select * from T_KAISYA_SYURUI;"));
    m_model = std::make_unique<fb::RowSetModel>(
        *IBQuery_kaisya_syurui,
        QList<fb::RowSetModel::Column>{{QStringLiteral("KAISYA_SYURUI"), QStringLiteral("会社種類"), false},
                                       {QStringLiteral("ZENGO_KBN"), QStringLiteral("前後"), false}});
    auto *shown = new ZengoProxy(this);
    shown->setSourceModel(m_model.get());

    DBGrid1 = new PickGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(shown);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    DBGrid1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    DBGrid1->setAlternatingRowColors(false);
    connect(DBGrid1, &QAbstractItemView::clicked, this, [this] { DBGrid1CellClick(); });
    // Only character keys pick a row; every other key returns false and is not handled here.
    DBGrid1->onKeyPress = [this](QKeyEvent *e) {
        if (!isCharacterKey(e))
            return false;
        DBGrid1KeyPress();
        return true;
    };

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(4, 4, 4, 4);
    l->addWidget(DBGrid1);
    resize(240, 380);
}

// The unique_ptr members (model, row set, transaction) are destroyed before the dialog's child
// widgets, so the grid lets go of the proxy first.
Tkaisya_syurui::~Tkaisya_syurui() { DBGrid1->setModel(nullptr); }

void Tkaisya_syurui::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Only shows the program makes run FormShow; spontaneous ones from the window system do not.
    if (!e->spontaneous())
        MeisiApplication::guarded([this] { FormShow(); });
}

void Tkaisya_syurui::done(int r)
{
    // FormClose runs for accept, reject and a close alike, before the base class ends the dialog.
    MeisiApplication::guarded([this] { FormClose(); });
    QDialog::done(r);
}

void Tkaisya_syurui::FormShow()
{
    out_kaisya_syurui.clear();
    out_zengo_kbn = 0;
    // Rolling back first ends whatever transaction an earlier show left, before the model opens
    // the table again.
    IBTransaction_kaisya_syurui->rollback();
    m_model->open();
    // An empty table leaves no current row, so pick returns without a result.
    if (m_model->rowCount() > 0)
        DBGrid1->setCurrentIndex(DBGrid1->model()->index(0, 0));
    DBGrid1->setFocus();
}

void Tkaisya_syurui::FormClose()
{
    m_model->rollback();
}

void Tkaisya_syurui::DBGrid1CellClick() { pick(); }

void Tkaisya_syurui::DBGrid1KeyPress() { pick(); }

void Tkaisya_syurui::pick()
{
    const QModelIndex cur = DBGrid1->currentIndex();
    if (!cur.isValid())
        return;
    // The identity proxy keeps the model's row numbers, so the current index's row addresses the
    // same row in the row set.
    out_kaisya_syurui = IBQuery_kaisya_syurui->value(cur.row(), QStringLiteral("KAISYA_SYURUI")).toString();
    out_zengo_kbn = IBQuery_kaisya_syurui->value(cur.row(), QStringLiteral("ZENGO_KBN")).toInt();
    accept();
}

// Registers the dialog under its class name, so it can be made by that name.
static const DialogRegistrar reg(QStringLiteral("Tkaisya_syurui"), [](QWidget *p) { return new Tkaisya_syurui(p); });
