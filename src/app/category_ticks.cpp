/*
 * Wraps a CheckGridModel and CheckGridView in one widget that copies every tick into a row of a
 * local table when the store is open. setItems rebuilds that table and stores each item's row id,
 * which writeTick and clearTicks then use to update the tick column; without a table only the
 * model changes. NameFirstDelegate paints the NameThenNumber layout, and both setItems and
 * clearTicks suspend the view's repainting while they work.
 */
#include "category_ticks.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {

// Check box, the category name, its number right aligned.
class NameFirstDelegate : public CheckGridDelegate {
public:
    using CheckGridDelegate::CheckGridDelegate;
    // Paints the whole cell by hand: background, check box, elided name, right-aligned number and
    // the grid lines.
    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const override
    {
        const auto *model = qobject_cast<const CheckGridModel *>(index.model());
        // Cells that hold no item, or belong to another model, get the default painting.
        if (!model || model->itemAt(index) < 0) {
            QStyledItemDelegate::paint(p, opt, index);
            return;
        }
        p->save();
        const QPalette &pal = opt.palette;
        const bool selected = opt.state & QStyle::State_Selected;
        p->fillRect(opt.rect, selected ? pal.color(QPalette::Highlight).lighter(170) : pal.color(QPalette::Base));
        QStyleOptionButton box;
        const int s = QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth);
        // The box sits 3 px in from the left edge and is centred vertically on the cell.
        box.rect = QRect(opt.rect.left() + 3, opt.rect.center().y() - s / 2, s, s);
        box.state = QStyle::State_Enabled |
                    (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        box.palette = pal;
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p);
        p->setPen(pal.color(QPalette::Text));
        // The number column is as wide as five digits, so names start and end at the same place in
        // every cell.
        const int numW = opt.fontMetrics.horizontalAdvance(QStringLiteral("00000"));
        const QRect numRect(opt.rect.right() - numW - 4, opt.rect.top(), numW, opt.rect.height());
        // The name fills the space between the box and the number column, with 5 px and 3 px gaps,
        // and is cut with an ellipsis when too long.
        const QRect nameRect(box.rect.right() + 5, opt.rect.top(), numRect.left() - box.rect.right() - 8, opt.rect.height());
        p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                    opt.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, nameRect.width()));
        p->drawText(numRect, Qt::AlignRight | Qt::AlignVCenter, QString::number(index.data(Qt::UserRole).toInt()));
        p->setPen(pal.color(QPalette::Midlight));
        // Bottom and right edges drawn in Midlight give the grid its lines.
        p->drawLine(opt.rect.bottomLeft(), opt.rect.bottomRight());
        p->drawLine(opt.rect.topRight(), opt.rect.bottomRight());
        p->restore();
    }
};

}  // namespace

CategoryTicks::CategoryTicks(LocalStore *store, const Table &table, int cellsPerColumn, Cell cell, QWidget *parent)
    : QWidget(parent), m_tickColumn(table.tick)
{
    // With no store, or a closed one, m_table stays empty and every table step below is skipped.
    if (store && store->isOpen())
        m_table = std::make_unique<LocalTable>(*store, table.name);
    m_model = new CheckGridModel(cellsPerColumn, 2, true, this);
    m_view = new CheckGridView(m_model, this);
    if (cell == Cell::NameThenNumber)
        m_view->setItemDelegate(new NameFirstDelegate(m_view));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(3);
    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(3);
    v->addLayout(m_buttons);
    v->addWidget(m_view, 1);
    // Each tick the model changes reaches writeTick, which keeps the table row in step.
    connect(m_model, &CheckGridModel::tickChanged, this, &CategoryTicks::writeTick);
}

CategoryTicks::~CategoryTicks() = default;

void CategoryTicks::setItems(QVector<CheckGridItem> items, const std::function<LocalValues(const CheckGridItem &)> &rowValues)
{
    m_view->setUpdatesEnabled(false);
    // The guard turns updates back on at every exit, including an exception from the table.
    const auto repaint = qScopeGuard([this] { m_view->setUpdatesEnabled(true); });
    if (m_table) {
        m_table->open();
        // Emptying and refilling happen inside one exclusive transaction, committed once after the
        // last row.
        m_table->beginExclusive();
        m_table->empty();
        for (CheckGridItem &it : items)
            it.rowId = m_table->append(rowValues(it));
        m_table->commit();
    }
    // Set after the table is filled, so the row ids are already in the items.
    m_model->setItems(items);
}

QList<int> CategoryTicks::ticked() const
{
    QList<int> out;
    for (const CheckGridItem &it : m_model->items())
        if (it.checked)
            out << it.no;
    return out;
}

void CategoryTicks::writeTick(int item, bool on)
{
    // item indexes the model's items; its rowId comes from the last setItems.
    if (m_table)
        m_table->update(m_model->items().at(item).rowId, {{m_tickColumn, on}});
}

void CategoryTicks::clearTicks()
{
    m_view->setUpdatesEnabled(false);
    const auto repaint = qScopeGuard([this] { m_view->setUpdatesEnabled(true); });
    // Kept before the model is refilled and put back afterwards, so the cursor stays on the same
    // cell.
    const QModelIndex at = m_view->currentIndex();
    if (m_table)
        m_table->beginExclusive();
    QVector<CheckGridItem> items = m_model->items();
    for (CheckGridItem &it : items) {
        // Only rows that were ticked are written; the rest already hold false.
        if (it.checked && m_table)
            m_table->update(it.rowId, {{m_tickColumn, false}});
        it.checked = false;
    }
    if (m_table)
        m_table->commit();
    m_model->setItems(items);
    m_view->setCurrentIndex(at);
}

void CategoryTicks::showFirstTicked(int otherwise)
{
    const auto &items = m_model->items();
    // Without a ticked item the cursor goes to otherwise; with the first tick at item 2 it goes to
    // 2 whatever otherwise is.
    int at = otherwise;
    for (int i = 0; i < items.size(); ++i)
        if (items[i].checked) {
            at = i;
            break;
        }
    // Covers otherwise being -1 or past the end, and an empty grid: the cursor is not moved.
    if (at < 0 || at >= items.size())
        return;
    m_view->setCurrentIndex(m_model->indexOf(at));
    m_view->scrollTo(m_model->indexOf(at));
}

void CategoryTicks::closeTable()
{
    if (m_table)
        m_table->close();
}
