/*
 * An event filter that, on each paint of a line edit without the focus, moves the cursor back to 0
 * so the text shows from its start. On tooltip events it shows the whole text of a line edit or
 * item-view cell too narrow for it. cutTextAt decides whether text is cut by comparing its font
 * width with the room available. eventFilter puts that text before the widget's own tooltip and
 * consumes the event.
 */
#include "show_whole.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QToolTip>

namespace {

bool lineEditCut(const QLineEdit *e)
{
    // Empty texts and edits with any echo mode but Normal never count as cut.
    if (e->text().isEmpty() || e->echoMode() != QLineEdit::Normal)
        return false;
    const QMargins m = e->textMargins();
    // The room is the contents width less the text margins and 6 pixels. A contents width of 120
    // with margins 2 and 2 gives 110, so text 111 pixels wide is cut.
    const int room = e->contentsRect().width() - m.left() - m.right() - 6;
    return e->fontMetrics().horizontalAdvance(e->text()) > room;
}

}  // namespace

QString ShowWhole::cutTextAt(QWidget *w, const QPoint &pos)
{
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return lineEditCut(e) ? e->text() : QString();
    // A view's tooltip event arrives at its viewport, whose parent is the view; pos is already in
    // viewport coordinates, as indexAt expects.
    if (auto *view = qobject_cast<QAbstractItemView *>(w ? w->parentWidget() : nullptr); view && view->viewport() == w) {
        const QModelIndex idx = view->indexAt(pos);
        // Cells with their own tooltip text or an index widget are left to them.
        if (!idx.isValid() || idx.data(Qt::ToolTipRole).isValid() || view->indexWidget(idx))
            return {};
        const QString t = idx.data(Qt::DisplayRole).toString();
        const QRect r = view->visualRect(idx);
        // Room for the check box or icon of a cell comes off its width.
        const int decoration = idx.data(Qt::CheckStateRole).isValid() ? 24 : 0;
        // Cut means text width plus 8 and the decoration exceeds the cell width. Text 80 pixels
        // wide in a checkable cell 110 wide gives 80 + 8 + 24 = 112 > 110, so it is cut.
        if (!t.isEmpty() && view->fontMetrics().horizontalAdvance(t) + 8 + decoration > r.width())
            return t;
    }
    return {};
}

bool ShowWhole::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint) {
        auto *e = qobject_cast<QLineEdit *>(watched);
        // Edits inside a combo box and edits with a selection are left alone. The position check
        // means setCursorPosition is called only when the cursor is not already at 0.
        if (e && !e->hasFocus() && e->cursorPosition() != 0 && !e->hasSelectedText() &&
            !qobject_cast<QComboBox *>(e->parentWidget()))
            e->setCursorPosition(0);
    } else if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        const auto *help = static_cast<QHelpEvent *>(event);
        const QString whole = cutTextAt(w, help->pos());
        if (!whole.isEmpty()) {
            const QString own = w->toolTip();
            // The widget's own tooltip follows the whole text on a new line. Returning true stops
            // the default handling from showing only the widget's own tooltip.
            QToolTip::showText(help->globalPos(), own.isEmpty() ? whole : whole + QLatin1Char('\n') + own, w);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
