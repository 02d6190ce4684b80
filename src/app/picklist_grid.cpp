/*
 * Supplies the table view and delegates that the pick-list grids build on. PickGrid lets a dialog
 * post an open cell editor and intercept keys pressed on the list while no editor is open.
 * isCharacterKey tells such handlers whether a key types a character. ImeDelegate sets each
 * registered column's input mode on the editors it creates. ButtonDelegate paints a cell as a push
 * button and emits clicked when a press and its release land on the same cell.
 */
#include "picklist_grid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

PickGrid::PickGrid(QWidget *parent) : QTableView(parent)
{
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    verticalHeader()->setMinimumWidth(18);
    horizontalHeader()->setHighlightSections(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
}

void PickGrid::post()
{
    if (!isEditing())
        return;
    if (QWidget *editor = indexWidget(currentIndex())) {
        // The editor's value is written to the model before the editor closes; NoHint moves to no
        // other cell.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void PickGrid::keyPressEvent(QKeyEvent *e)
{
    if (onKeyPress && !isEditing() && onKeyPress(e)) {
        e->accept();
        return;
    }
    QTableView::keyPressEvent(e);
}

bool isCharacterKey(const QKeyEvent *e)
{
    // Enter counts as a character key even with modifiers held.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return true;
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString t = e->text();
    // Example: Shift+A gives "A" and is true; Ctrl+C returns false above; F1 carries no text and
    // is false.
    return !t.isEmpty() && t.at(0).isPrint();
}

QWidget *ImeDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
    if (w && m_modes.contains(index.column()))
        setImeMode(w, m_modes.value(index.column()));
    return w;
}

void ButtonDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionButton b;
    b.rect = option.rect.adjusted(2, 1, -2, -1);
    b.text = m_text;
    b.state = QStyle::State_Enabled | QStyle::State_Raised;
    if (m_pressed == index)
        b.state |= QStyle::State_Sunken;
    const QWidget *w = option.widget;
    QStyle *style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &b, painter, w);
}

QSize ButtonDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.fontMetrics.horizontalAdvance(m_text) + 16, option.fontMetrics.height() + 6);
}

bool ButtonDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                 const QModelIndex &index)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_pressed = index;
            return false;  // the view still moves its current row here
        }
        break;
    case QEvent::MouseButtonRelease: {
        // Counts only when the press was on this cell and the release is still inside it; any
        // release clears the press.
        const bool hit = m_pressed == index && option.rect.contains(static_cast<QMouseEvent *>(event)->position().toPoint());
        m_pressed = QModelIndex();
        if (hit) {
            emit clicked(index);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonDblClick:
        // Swallowed, so a double-click does not start editing the button cell.
        return true;
    default:
        break;
    }
    return false;
}
