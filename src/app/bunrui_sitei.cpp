/*
 * Dialog that ticks the categories linked to one card (sitei_m_no). On show, Common_kanren_edit
 * copies the card's category list from Kanren_Itiran_QUERY into the local table kanren_1 inside a
 * local transaction, and KanrenGridModel then reads that table. The model lays the items out in
 * blocks of two side-by-side columns of kRowsPerColumn rows each. Every tick is written to
 * kanren_1 at once. 登録 reads the ticked numbers back and hands them to rewriteLinks. Closing
 * clears the model and rolls back the dialog's Firebird transaction.
 */
#include "bunrui_sitei.h"

#include "application.h"
#include "datamodule.h"
#include "db/links.h"
#include "picklist_grid.h"
#include "prompter.h"
#include "screens.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QScreen>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QSqlError>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace {

QSqlDatabase localDb() { return DataModule1()->DBISAMDatabase1.database(); }

// Every statement on kanren_1 goes through these helpers. A failed statement becomes an AppError
// carrying the table name and the driver's error text.
void run(QSqlQuery &q)
{
    if (!q.exec())
        throw AppError(QStringLiteral("ローカルテーブル kanren_1: %1").arg(q.lastError().text()));
}

void run(QSqlQuery &q, const QString &sql)
{
    if (!q.exec(sql))
        throw AppError(QStringLiteral("ローカルテーブル kanren_1: %1").arg(q.lastError().text()));
}

// Ticked categories come first, then the rest by number. Insertion keeps this order as rowid
// order, which fixes each item's place in the grid.
const QString kKanrenSql =
    QStringLiteral("select * from Kanren_Itiran_QUERY(:prm_m_no) order by cat_no_sentaku desc,cat_no_mast asc;");

}  // namespace

// ---- the tick grid ----

void KanrenGridModel::reload()
{
    // Items are read into a local vector first. If the query throws, the model is never reset and
    // the old items stay shown.
    QVector<Item> items;
    QSqlQuery q(localDb());
    run(q, QStringLiteral("select rowid, CAT_NO_MAST, CAT_NAME, CAT_NO_SENTAKU from kanren_1 order by rowid"));
    while (q.next())
        items.append({q.value(0).toLongLong(), q.value(1).toInt(), q.value(2).toString(), q.value(3).toInt() != 0});
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

void KanrenGridModel::clear()
{
    beginResetModel();
    m_items.clear();
    endResetModel();
}

// Each block of 2 × kRowsPerColumn items takes kRowsPerColumn rows, filling the left column before
// the right. Taking n - 1 keeps an exactly full last block from counting twice. With n = 2R items,
// fullBlocks is 0 and there are R rows. With n = 2R + 3, fullBlocks is 1, inLast is 3, and there
// are R + 3 rows.
int KanrenGridModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || m_items.isEmpty())
        return 0;
    const int n = int(m_items.size());
    const int perBlock = 2 * kRowsPerColumn;
    const int fullBlocks = (n - 1) / perBlock;  // blocks before the last one
    const int inLast = n - fullBlocks * perBlock;
    return fullBlocks * kRowsPerColumn + qMin(kRowsPerColumn, inLast);
}

int KanrenGridModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 4; }

// The inverse of the layout. Columns 0–1 are the left side and columns 2–3 the right side. Cells
// past the last item return -1, for example the empty right-hand rows of a short last block.
int KanrenGridModel::itemAt(const QModelIndex &index) const
{
    if (!index.isValid())
        return -1;
    const int block = index.row() / kRowsPerColumn;
    const int within = index.row() % kRowsPerColumn;
    const int side = index.column() / 2;
    const int i = block * 2 * kRowsPerColumn + side * kRowsPerColumn + within;
    return i < m_items.size() ? i : -1;
}

// Maps an item number to its tick cell, which is always the even column of its side. Out-of-range
// items give an invalid index.
QModelIndex KanrenGridModel::tickIndexOf(int item) const
{
    if (item < 0 || item >= m_items.size())
        return {};
    const int perBlock = 2 * kRowsPerColumn;
    const int block = item / perBlock;
    const int side = (item % perBlock) / kRowsPerColumn;
    const int within = item % kRowsPerColumn;
    return index(block * kRowsPerColumn + within, side * 2);
}

// Setting the value an item already has is a no-op with no query. The table is updated first, so
// if run throws, m_items and the view are left unchanged.
void KanrenGridModel::setTicked(int i, bool on)
{
    if (i < 0 || i >= m_items.size() || m_items[i].ticked == on)
        return;
    QSqlQuery q(localDb());
    q.prepare(QStringLiteral("update kanren_1 set CAT_NO_SENTAKU = ? where rowid = ?"));
    q.addBindValue(on ? 1 : 0);
    q.addBindValue(m_items[i].rowid);
    run(q);
    m_items[i].ticked = on;
    const QModelIndex idx = tickIndexOf(i);
    emit dataChanged(idx, idx);
}

QVariant KanrenGridModel::data(const QModelIndex &index, int role) const
{
    const int i = itemAt(index);
    if (i < 0)
        return {};
    const Item &it = m_items[i];
    const bool tick = index.column() % 2 == 0;
    switch (role) {
    case Qt::CheckStateRole:
        // Only the tick columns carry a check state. The category columns carry the text "number
        // name".
        return tick ? QVariant(it.ticked ? Qt::Checked : Qt::Unchecked) : QVariant();
    case Qt::DisplayRole:
        return tick ? QVariant() : QVariant(QStringLiteral("%1 %2").arg(it.catNo).arg(it.name));
    case NumberRole:
        return it.catNo;
    case NameRole:
        return it.name;
    case Qt::ToolTipRole:
        return tick ? QVariant() : QVariant(it.name);
    default:
        return {};
    }
}

bool KanrenGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int i = itemAt(index);
    // Only check-state edits on the tick columns are accepted. Any non-Checked value means
    // unticked.
    if (i < 0 || role != Qt::CheckStateRole || index.column() % 2 != 0)
        return false;
    setTicked(i, value.toInt() == Qt::Checked);
    return true;
}

QVariant KanrenGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return section % 2 == 0 ? QStringLiteral("ﾁｪｯｸ") : QStringLiteral("分類");
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Empty cells get no flags, so clicks and keys on them do nothing.
Qt::ItemFlags KanrenGridModel::flags(const QModelIndex &index) const
{
    if (itemAt(index) < 0)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() % 2 == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

// Draws the view's own background and focus first, then the content by hand. The tick column gets
// the style's empty box with a red check mark drawn over it. The category column gets the number
// right-aligned in the width of "00000", then the name, elided to fit.
void KanrenGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *w = option.widget;
    QStyle *style = w ? w->style() : QApplication::style();
    const bool tick = index.column() % 2 == 0;
    const QVariant state = index.data(Qt::CheckStateRole);

    // Background and focus as the view draws them, without the content.
    QStyleOptionViewItem bg = opt;
    bg.text.clear();
    bg.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    style->drawControl(QStyle::CE_ItemViewItem, &bg, painter, w);
    // An empty cell has no NumberRole value and gets only the background.
    if (!index.data(KanrenGridModel::NumberRole).isValid())
        return;

    painter->save();
    if (tick) {
        // The box is at most 16 px, and 4 px less than the row height on short rows.
        const int s = qMin(opt.rect.height() - 4, 16);
        const QRect box(opt.rect.center().x() - s / 2, opt.rect.center().y() - s / 2, s, s);
        QStyleOptionButton b;
        b.rect = box;
        // The indicator is always drawn unticked. The red path drawn below is the only mark of a
        // tick.
        b.state = QStyle::State_Enabled | QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &b, painter, w);
        if (state.toInt() == Qt::Checked) {
            painter->setRenderHint(QPainter::Antialiasing);
            // The pen width is s / 6, but never under 2.5 px. For s = 16 that is 2.67.
            QPen pen(QColor(220, 0, 0), qMax(2.5, s / 6.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter->setPen(pen);
            QPainterPath mark;
            // The three points of the check mark are fractions of the box size, so the mark scales
            // with the box.
            mark.moveTo(box.left() + s * 0.2, box.top() + s * 0.52);
            mark.lineTo(box.left() + s * 0.42, box.top() + s * 0.75);
            mark.lineTo(box.left() + s * 0.82, box.top() + s * 0.25);
            painter->drawPath(mark);
        }
    } else {
        const QPalette::ColorRole role = (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
        painter->setPen(opt.palette.color(role));
        painter->setFont(opt.font);
        const int numWidth = opt.fontMetrics.horizontalAdvance(QStringLiteral("00000"));
        const QRect r = opt.rect.adjusted(2, 0, -2, 0);
        const QRect numRect(r.left(), r.top(), numWidth, r.height());
        painter->drawText(numRect, Qt::AlignRight | Qt::AlignVCenter,
                          QString::number(index.data(KanrenGridModel::NumberRole).toInt()));
        const QRect nameRect = r.adjusted(numWidth + 8, 0, 0, 0);
        const QString name = opt.fontMetrics.elidedText(index.data(KanrenGridModel::NameRole).toString(),
                                                        Qt::ElideRight, nameRect.width());
        painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
    }
    painter->restore();
}

bool KanrenGridDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    // Only tick cells react. Everything else goes on to the default handling.
    if (!(model->flags(index) & Qt::ItemIsUserCheckable))
        return false;
    bool toggle = false;
    // A left-button release inside the cell toggles the tick, as does Space or Select. The release
    // must be inside the same cell's rectangle.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        toggle = me->button() == Qt::LeftButton && option.rect.contains(me->position().toPoint());
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        return true;  // two clicks already toggled twice
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        toggle = key == Qt::Key_Space || key == Qt::Key_Select;
    }
    if (!toggle)
        return false;
    const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // Flips the tick through setData, which writes kanren_1 via setTicked.
    return model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

// ---- the dialog ----

Tbunrui_sitei::Tbunrui_sitei(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("bunrui_sitei"));
    setWindowTitle(QStringLiteral("カテゴリ指定"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setSizeGripEnabled(true);

    fb::Database &db = DataModule1()->IBDatabase1;
    // The dialog owns its own transaction and query on the main Firebird database. They are reused
    // on each show and rolled back in FormClose.
    IBTransaction_kanren = std::make_unique<fb::Transaction>(db);
    IBQuery_kanren = std::make_unique<fb::Query>(db, *IBTransaction_kanren);

    auto *caption = new QLabel(QStringLiteral("氏名"), this);
    caption->setObjectName(QStringLiteral("Label1"));
    Label_simei = new QLabel(this);
    Label_simei->setObjectName(QStringLiteral("Label_simei"));
    QFont bold = Label_simei->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    Label_simei->setFont(bold);
    QPalette pal = Label_simei->palette();
    pal.setColor(QPalette::WindowText, Qt::magenta);
    Label_simei->setPalette(pal);
    Label_simei->setMinimumWidth(200);

    Button_cat_clr = new QPushButton(QStringLiteral("全ｸﾘｱ"), this);
    Button_cat_clr->setObjectName(QStringLiteral("Button_cat_clr"));
    Button_settei = new QPushButton(QStringLiteral("登録"), this);
    Button_settei->setObjectName(QStringLiteral("Button_settei"));
    for (QPushButton *b : {Button_cat_clr, Button_settei}) {
        // Not auto-default, so Enter in the grid does not press 全ｸﾘｱ or 登録.
        b->setAutoDefault(false);
        b->setMinimumWidth(84);
    }
    connect(Button_cat_clr, &QPushButton::clicked, this, [this] { Button_cat_clrClick(); });
    connect(Button_settei, &QPushButton::clicked, this, [this] { Button_setteiClick(); });

    m_model = new KanrenGridModel(this);
    cxGrid_kanren = new PickGrid(this);
    cxGrid_kanren->setObjectName(QStringLiteral("cxGrid_kanren"));
    cxGrid_kanren->setModel(m_model);
    cxGrid_kanren->setItemDelegate(new KanrenGridDelegate(cxGrid_kanren));
    cxGrid_kanren->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid_kanren->setSelectionMode(QAbstractItemView::NoSelection);
    cxGrid_kanren->setAlternatingRowColors(false);
    cxGrid_kanren->setShowGrid(true);
    cxGrid_kanren->verticalHeader()->hide();
    // The row height is the font height plus 6 px. The wanted window height below is derived from
    // it.
    cxGrid_kanren->verticalHeader()->setDefaultSectionSize(cxGrid_kanren->fontMetrics().height() + 6);
    QHeaderView *h = cxGrid_kanren->horizontalHeader();
    // The tick columns are fixed at the width of their header text plus 20 px. The category
    // columns stretch to take the rest.
    const int tickWidth = cxGrid_kanren->fontMetrics().horizontalAdvance(QStringLiteral("ﾁｪｯｸ")) + 20;
    for (int c : {KanrenGridModel::ColTick1, KanrenGridModel::ColTick2}) {
        h->setSectionResizeMode(c, QHeaderView::Fixed);
        h->resizeSection(c, tickWidth);
    }
    h->setSectionResizeMode(KanrenGridModel::ColCat1, QHeaderView::Stretch);
    h->setSectionResizeMode(KanrenGridModel::ColCat2, QHeaderView::Stretch);
    QFont tickFont = cxGrid_kanren->font();
    tickFont.setBold(true);
    h->setFont(tickFont);

    auto *bar = new QHBoxLayout;
    bar->addWidget(caption);
    bar->addSpacing(8);
    bar->addWidget(Label_simei, 1);
    bar->addWidget(Button_cat_clr);
    bar->addWidget(Button_settei);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(6, 6, 6, 6);
    l->addLayout(bar);
    l->addWidget(cxGrid_kanren, 1);

    // The wanted size shows a whole block without scrolling. Height is kRowsPerColumn rows plus
    // the header, 4 px, and 60 px for the bar and margins. Width is two pairs of a tick column and
    // 260 px of name, plus 24 px. setVisible shrinks this to fit the screen.
    const int rows = KanrenGridModel::kRowsPerColumn;
    const int gridHeight = rows * cxGrid_kanren->verticalHeader()->defaultSectionSize() + h->sizeHint().height() + 4;
    m_wanted = QSize(2 * (tickWidth + 260) + 24, gridHeight + 60);
    resize(m_wanted);
}

void Tbunrui_sitei::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        // The whole window, title bar included, on the screen it opens on:
        // a low screen gets a shorter grid that scrolls.
        QWidget *over = parentWidget() ? parentWidget()->window() : nullptr;
        // The screen is the one of the parent's window when there is a parent, otherwise the
        // dialog's own.
        const QScreen *s = over ? over->screen() : screen();
        const QRect avail = s->availableGeometry();
        const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        // Before the window is mapped, frameGeometry may be no larger than the widget. In that
        // case the title bar and frame sizes from the style are used instead.
        const int frameH = std::max(frameGeometry().height() - height(), titleBar);
        const int frameW = std::max(frameGeometry().width() - width(), 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth));
        resize(std::min(m_wanted.width(), avail.width() - frameW), std::min(m_wanted.height(), avail.height() - frameH));
        QDialog::setVisible(true);
        const QRect frame = frameGeometry();
        if (!avail.contains(frame)) {
            // Clamps the frame into the available area. The std::max keeps the upper bound at
            // least at the left or top edge, so a frame larger than the screen is pinned to that
            // edge.
            const int x = std::clamp(frame.x(), avail.left(), std::max(avail.left(), avail.right() + 1 - frame.width()));
            const int y = std::clamp(frame.y(), avail.top(), std::max(avail.top(), avail.bottom() + 1 - frame.height()));
            move(x, y);  // move() places the frame's top-left corner
        }
        return;
    }
    QDialog::setVisible(visible);
}

// The grid is detached from the model before the dialog's children, which include both, are
// destroyed.
Tbunrui_sitei::~Tbunrui_sitei() { cxGrid_kanren->setModel(nullptr); }

void Tbunrui_sitei::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Only a show made by the program reloads the list, not one sent by the window system. An
    // error from the reload is reported and the dialog stays open.
    if (!e->spontaneous())
        MeisiApplication::guarded([this] { FormShow(); });
}

void Tbunrui_sitei::done(int r)
{
    // Cleanup runs on accept and on reject alike. It is guarded so that a failing cleanup still
    // lets the dialog close.
    MeisiApplication::guarded([this] { FormClose(); });
    QDialog::done(r);
}

void Tbunrui_sitei::FormShow()
{
    // FormShow reads sitei_sei, sitei_mei and sitei_m_no, so the caller must set them before
    // showing the dialog.
    Label_simei->setText(sitei_sei + QLatin1Char(' ') + sitei_mei);
    Common_kanren_edit();
}

void Tbunrui_sitei::Common_kanren_edit()
{
    // Painting is suspended while the table is rebuilt. Repaint turns it back on on every exit,
    // including a throw.
    cxGrid_kanren->setUpdatesEnabled(false);
    struct Repaint {
        QWidget *w;
        ~Repaint() { w->setUpdatesEnabled(true); }
    } repaint{cxGrid_kanren};

    // The model is emptied before its rows are deleted, so it never refers to rowids that no
    // longer exist.
    m_model->clear();
    QSqlDatabase ldb = localDb();
    // The delete and all inserts form one local transaction. On failure they are rolled back and
    // the table keeps its former rows.
    if (!ldb.transaction())
        throw AppError(QStringLiteral("ローカルテーブル kanren_1: %1").arg(ldb.lastError().text()));
    try {
        QSqlQuery del(ldb);
        run(del, QStringLiteral("delete from kanren_1"));

        // The Firebird transaction is rolled back before the query runs and again after it. The
        // query only reads.
        IBTransaction_kanren->rollback();
        fb::Query &q = *IBQuery_kanren;
        q.setSql(kKanrenSql);
        q.setParam(QStringLiteral("prm_m_no"), sitei_m_no);
        q.exec();
        QSqlQuery ins(ldb);
        ins.prepare(QStringLiteral("insert into kanren_1 (CAT_NO_MAST, CAT_NAME, CAT_NO_SENTAKU) values (?, ?, ?)"));
        const int cNo = q.columnIndex(QStringLiteral("CAT_NO_MAST"));
        const int cName = q.columnIndex(QStringLiteral("CAT_NAME"));
        const int cTick = q.columnIndex(QStringLiteral("CAT_NO_SENTAKU"));
        while (q.next()) {
            ins.bindValue(0, q.value(cNo).toInt());
            ins.bindValue(1, q.text(cName));
            // A null or zero CAT_NO_SENTAKU is stored as 0 and anything else as 1, so the model
            // sees a plain flag.
            ins.bindValue(2, (!q.isNull(cTick) && q.value(cTick).toInt() != 0) ? 1 : 0);
            run(ins);
        }
        q.close();
        IBTransaction_kanren->rollback();
    } catch (...) {
        ldb.rollback();
        IBQuery_kanren->close();
        IBTransaction_kanren->rollback();
        throw;
    }
    if (!ldb.commit())
        throw AppError(QStringLiteral("ローカルテーブル kanren_1: %1").arg(ldb.lastError().text()));

    // The model is reloaded only after the commit. The current cell becomes the first item's tick
    // cell, and the grid starts at the top with the focus.
    m_model->reload();
    if (m_model->itemCount() > 0)
        cxGrid_kanren->setCurrentIndex(m_model->tickIndexOf(0));
    cxGrid_kanren->scrollToTop();
    cxGrid_kanren->setFocus();
}

void Tbunrui_sitei::Button_cat_clrClick()
{
    cxGrid_kanren->setUpdatesEnabled(false);
    struct Repaint {
        QWidget *w;
        ~Repaint() { w->setUpdatesEnabled(true); }
    } repaint{cxGrid_kanren};
    QSqlQuery q(localDb());
    // All ticks are cleared in one statement, then the model is reloaded from the table rather
    // than changed item by item.
    run(q, QStringLiteral("update kanren_1 set CAT_NO_SENTAKU = 0"));
    m_model->reload();
}

void Tbunrui_sitei::Button_setteiClick()
{
    if (!Prompter::instance().ask(QStringLiteral("分類を登録しますか")))
        return;
    cxGrid_kanren->post();
    // The ticks are read before the first pass deletes anything.
    QList<int> ticked;
    QSqlQuery q(localDb());
    // The ticked category numbers are read in rowid order, the same order the grid shows.
    run(q, QStringLiteral("select CAT_NO_MAST from kanren_1 where CAT_NO_SENTAKU <> 0 order by rowid"));
    while (q.next())
        ticked << q.value(0).toInt();
    // The card's number and its ticked categories go to rewriteLinks. If it throws, the dialog
    // neither reports success nor closes.
    rewriteLinks(DataModule1()->IBDatabase1, sitei_m_no, ticked);
    Prompter::instance().info(QStringLiteral("分類を登録しました"));
    accept();
}

// Runs from done() on every close, so the next show starts from an empty grid and a rolled-back
// transaction.
void Tbunrui_sitei::FormClose()
{
    m_model->clear();
    IBQuery_kanren->close();
    IBTransaction_kanren->rollback();
}

// Registers a factory under the name Tbunrui_sitei that builds the dialog with the given parent.
static const DialogRegistrar reg(QStringLiteral("Tbunrui_sitei"), [](QWidget *p) { return new Tbunrui_sitei(p); });
