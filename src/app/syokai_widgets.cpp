/*
 * Supplies the widgets and delegates used by the card lists and filters. A grid model lays
 * checkable numbered items column by column, and its delegate and view paint them, tick them and
 * fit the columns to the view. A header draws a drop button on filterable sections, and its signal
 * can place a popup where the user ticks which values to keep. Also here are a line edit whose
 * date may be empty and pops up a calendar, a line edit with an ellipsis button, and item
 * delegates that bold marked rows and shade search matches.
 */
#include "syokai_widgets.h"

#include "core/cardform.h"
#include "core/error.h"
#include "db/cardlist.h"

#include <QApplication>
#include <QCalendarWidget>

#include "hiduke_pop.h"
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// ---- CheckGridModel ----

CheckGridModel::CheckGridModel(int cellsPerColumn, int minColumns, bool checkable, QObject *parent)
    : QAbstractTableModel(parent), m_cells(cellsPerColumn), m_minColumns(minColumns), m_checkable(checkable)
{
}

// The reset makes every attached view re-read the whole model; CheckGridView answers it by fitting
// its columns again.
void CheckGridModel::setItems(const QVector<CheckGridItem> &items)
{
    beginResetModel();
    m_items = items;
    endResetModel();
}

void CheckGridModel::setChecked(int item, bool on)
{
    // Out-of-range items and unchanged states are ignored, so dataChanged and tickChanged fire
    // only on a real change.
    if (item < 0 || item >= m_items.size() || m_items[item].checked == on)
        return;
    m_items[item].checked = on;
    const QModelIndex i = indexOf(item);
    emit dataChanged(i, i);
    emit tickChanged(item, on);
}

int CheckGridModel::itemAt(const QModelIndex &index) const
{
    if (!index.isValid())
        return -1;
    // Items fill a column before the next: with 5 cells per column, row 2 of column 1 is item
    // 1*5+2 = 7. Cells past the last item give -1.
    const int i = index.column() * m_cells + index.row();
    return i < m_items.size() ? i : -1;
}

QModelIndex CheckGridModel::indexOf(int item) const
{
    // The inverse of itemAt: item 7 with 5 cells per column sits at row 7 % 5 = 2, column 7 / 5 =
    // 1. cellsPerColumn must be above zero, since this and columnCount divide by it.
    return item < 0 ? QModelIndex() : index(item % m_cells, item / m_cells);
}

int CheckGridModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_cells; }

int CheckGridModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // Columns needed, rounded up, but never fewer than minColumns: 11 items at 5 per column need 3
    // columns, and a minimum of 4 still gives 4.
    return std::max<int>(m_minColumns, int((m_items.size() + m_cells - 1) / m_cells));
}

QVariant CheckGridModel::data(const QModelIndex &index, int role) const
{
    const int i = itemAt(index);
    if (i < 0)
        return {};
    const CheckGridItem &it = m_items[i];
    switch (role) {
    case Qt::DisplayRole:
        return it.name;
    case Qt::UserRole:
        // UserRole carries the item's number, which the delegate draws in its own narrow field
        // before the name.
        return it.no;
    case Qt::CheckStateRole:
        return m_checkable ? QVariant(it.checked ? Qt::Checked : Qt::Unchecked) : QVariant();
    case Qt::ToolTipRole:
        return QStringLiteral("%1 %2").arg(it.no).arg(it.name);
    default:
        return {};
    }
}

Qt::ItemFlags CheckGridModel::flags(const QModelIndex &index) const
{
    // Padding cells past the last item can be neither selected nor ticked.
    if (itemAt(index) < 0)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | (m_checkable ? Qt::ItemIsUserCheckable : Qt::NoItemFlags);
}

// ---- CheckGridDelegate ----

namespace {
constexpr int kNumberWidth = 30;

QRect checkRect(const QStyleOptionViewItem &opt)
{
    const int s = 13;
    // A 13-pixel square, 3 pixels in from the cell's left edge and centred vertically.
    return QRect(opt.rect.left() + 3, opt.rect.center().y() - s / 2, s, s);
}
}  // namespace

void CheckGridDelegate::paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const CheckGridModel *>(index.model());
    // Cells of other models and empty padding cells get the standard painting.
    if (!model || model->itemAt(index) < 0) {
        QStyledItemDelegate::paint(p, opt, index);
        return;
    }
    p->save();
    const bool selected = opt.state & QStyle::State_Selected;
    const QPalette &pal = opt.palette;
    p->fillRect(opt.rect, selected ? pal.color(QPalette::Highlight).lighter(170) : pal.color(QPalette::Base));
    int x = opt.rect.left() + 3;
    if (model->checkable()) {
        QStyleOptionButton box;
        box.rect = checkRect(opt);
        box.state = QStyle::State_Enabled | (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On
                                                                                               : QStyle::State_Off);
        box.palette = pal;
        if (checkColor.isValid())
            box.palette.setColor(QPalette::Text, checkColor);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p);
        // The number field starts 3 pixels right of the box when there is one, otherwise 3 pixels
        // in from the cell edge.
        x = box.rect.right() + 3;
    }
    p->setPen(pal.color(QPalette::Text));
    const QRect numRect(x, opt.rect.top(), kNumberWidth, opt.rect.height());
    p->drawText(numRect, Qt::AlignRight | Qt::AlignVCenter, QString::number(index.data(Qt::UserRole).toInt()));
    // The name takes the rest of the cell after a 6-pixel gap and is cut with an ellipsis when it
    // is too long.
    const QRect nameRect(numRect.right() + 6, opt.rect.top(), opt.rect.right() - numRect.right() - 8, opt.rect.height());
    p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                opt.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, nameRect.width()));
    p->setPen(pal.color(QPalette::Midlight));
    // The view hides its grid, so each cell draws its own bottom and right lines.
    p->drawLine(opt.rect.bottomLeft(), opt.rect.bottomRight());
    p->drawLine(opt.rect.topRight(), opt.rect.bottomRight());
    p->restore();
}

bool CheckGridDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &opt,
                                    const QModelIndex &index)
{
    auto *grid = qobject_cast<CheckGridModel *>(model);
    // Returning false hands non-checkable grids and empty cells back to the view's usual handling.
    if (!grid || !grid->checkable() || grid->itemAt(index) < 0)
        return false;
    // A click anywhere in the cell ticks it, as users expect of a short list.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton && opt.rect.contains(me->position().toPoint())) {
            const int i = grid->itemAt(index);
            grid->setChecked(i, !grid->items()[i].checked);
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        return true;  // the second click of a double-click ticks again
    }
    return false;
}

// ---- CheckGridView ----

CheckGridView::CheckGridView(CheckGridModel *model, QWidget *parent) : QTableView(parent), m_model(model)
{
    setModel(model);
    setItemDelegate(new CheckGridDelegate(this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setShowGrid(false);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    setHorizontalScrollMode(ScrollPerPixel);
    // Rows are a little taller than a text line, and the minimum lets them shrink to a 2-pixel
    // margin.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    verticalHeader()->setMinimumSectionSize(fontMetrics().height() + 2);
    connect(model, &QAbstractItemModel::modelReset, this, &CheckGridView::fitColumns);
}

void CheckGridView::resizeEvent(QResizeEvent *e)
{
    QTableView::resizeEvent(e);
    fitColumns();
}

void CheckGridView::fitColumns()
{
    // Each column gets an equal share of the viewport for m_visibleColumns columns, at least 80
    // pixels: a 600-pixel viewport and 3 visible columns give 200 each. The inner max keeps the
    // divisor at least 1.
    const int w = std::max(80, viewport()->width() / std::max(1, m_visibleColumns));
    for (int c = 0; c < m_model->columnCount(); ++c)
        setColumnWidth(c, w);
}

void CheckGridView::keyPressEvent(QKeyEvent *e)
{
    // Space ticks or unticks the current item; on a grid that cannot be ticked it goes on to the
    // table view.
    if (e->key() == Qt::Key_Space && m_model->checkable()) {
        const int i = m_model->itemAt(currentIndex());
        if (i >= 0)
            m_model->setChecked(i, !m_model->items()[i].checked);
        return;
    }
    QTableView::keyPressEvent(e);
}

// ---- FilterHeader ----

FilterHeader::FilterHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
}

void FilterHeader::setFilterable(int section, bool on)
{
    // The viewport is repainted so the drop button appears or disappears at once.
    on ? (void)m_filterable.insert(section) : (void)m_filterable.remove(section);
    viewport()->update();
}

void FilterHeader::setFilterActive(int section, bool on)
{
    on ? (void)m_active.insert(section) : (void)m_active.remove(section);
    viewport()->update();
}

QRect FilterHeader::buttonRect(int section) const
{
    const int x = sectionViewportPosition(section);
    const int w = sectionSize(section);
    const int bw = 16;
    // A 16-pixel button against the section's right edge, 2 pixels in from each side; paintSection
    // draws it at the same place, so clicks land on what is drawn.
    return QRect(x + w - bw - 2, 2, bw, height() - 4);
}

void FilterHeader::paintSection(QPainter *p, const QRect &rect, int logicalIndex) const
{
    p->save();
    // The painter is saved around the base painting so the button below starts from a clean state.
    QHeaderView::paintSection(p, rect, logicalIndex);
    p->restore();
    if (!m_filterable.contains(logicalIndex))
        return;
    const QRect b(rect.right() - 17, rect.top() + 2, 16, rect.height() - 4);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const bool active = m_active.contains(logicalIndex);
    // An active filter shows a pale yellow fill and a blue triangle; otherwise the triangle takes
    // the palette's button text colour.
    if (active)
        p->fillRect(b.adjusted(1, 1, -1, -1), QColor(255, 236, 160));
    p->setPen(Qt::NoPen);
    p->setBrush(active ? QColor(0, 70, 180) : palette().color(QPalette::ButtonText));
    const QPointF c = QRectF(b).center();
    const QPolygonF tri({QPointF(c.x() - 4, c.y() - 2), QPointF(c.x() + 4, c.y() - 2), QPointF(c.x(), c.y() + 3)});
    p->drawPolygon(tri);
    p->restore();
}

void FilterHeader::mousePressEvent(QMouseEvent *e)
{
    const int section = logicalIndexAt(e->position().toPoint());
    if (section >= 0 && m_filterable.contains(section) && e->button() == Qt::LeftButton &&
        buttonRect(section).contains(e->position().toPoint())) {
        // The point sent is the button's bottom-left corner in screen coordinates, below which a
        // popup can open.
        emit filterButtonClicked(section, mapToGlobal(buttonRect(section).bottomLeft()));
        return;
    }
    QHeaderView::mousePressEvent(e);
}

// ---- ValueFilterPopup ----

namespace {
const QString kAll = QStringLiteral("(すべて)");
const QString kEmpty = QStringLiteral("(空白)");
}  // namespace

ValueFilterPopup::ValueFilterPopup(const QStringList &values, const QSet<QString> &ticked, QWidget *parent)
    : QFrame(parent, Qt::Popup)
{
    // Closing by OK, Cancel or a click outside the popup deletes it.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(4, 4, 4, 4);
    l->setSpacing(4);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("filter_values"));
    auto *all = new QListWidgetItem(kAll, m_list);
    all->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    // An empty ticked set means no filter, so every value starts ticked, the all row included.
    all->setCheckState(ticked.isEmpty() ? Qt::Checked : Qt::Unchecked);
    for (const QString &v : values) {
        auto *it = new QListWidgetItem(v.isEmpty() ? kEmpty : v, m_list);
        // An empty value is shown as the blank caption, but its real text is kept in UserRole for
        // accept.
        it->setData(Qt::UserRole, v);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        it->setCheckState(ticked.isEmpty() || ticked.contains(v) ? Qt::Checked : Qt::Unchecked);
    }
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem *it) {
        // Signals are blocked while this handler changes other rows, so those changes do not run
        // it again.
        const QSignalBlocker block(m_list);
        // Ticking the all row ticks or unticks every value; changing a value ticks the all row
        // only when every value is ticked.
        if (it == m_list->item(0)) {
            for (int i = 1; i < m_list->count(); ++i)
                m_list->item(i)->setCheckState(it->checkState());
        } else {
            bool every = true;
            for (int i = 1; i < m_list->count() && every; ++i)
                every = m_list->item(i)->checkState() == Qt::Checked;
            m_list->item(0)->setCheckState(every ? Qt::Checked : Qt::Unchecked);
        }
    });
    l->addWidget(m_list);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("filter_ok"));
    auto *cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    l->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &ValueFilterPopup::accept);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    // About one line per row plus room for the buttons, capped at 420 pixels: 5 values with a
    // 16-pixel font give 80 + 6 × 20 = 200.
    resize(240, std::min(420, 80 + int(values.size() + 1) * (fontMetrics().height() + 4)));
}

void ValueFilterPopup::accept()
{
    QSet<QString> ticked;
    bool every = true;
    for (int i = 1; i < m_list->count(); ++i) {
        if (m_list->item(i)->checkState() == Qt::Checked)
            ticked.insert(m_list->item(i)->data(Qt::UserRole).toString());
        else
            every = false;
    }
    // Every value ticked is sent as the empty set, which means no filter, the same as the
    // constructor's rule.
    emit applied(every ? QSet<QString>() : ticked);
    close();
}

// ---- NullableDateEdit ----

NullableDateEdit::NullableDateEdit(QWidget *parent) : QLineEdit(parent), m_button(new QToolButton(this))
{
    m_button->setObjectName(QStringLiteral("date_drop"));
    m_button->setArrowType(Qt::DownArrow);
    m_button->setCursor(Qt::ArrowCursor);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; }"));
    // The 18-pixel right margin keeps the text from running under the drop button, which the
    // layout pushes to the right edge.
    setTextMargins(0, 0, 18, 0);
    connect(m_button, &QToolButton::clicked, this, &NullableDateEdit::popupCalendar);
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 1, 1, 1);
    lay->addStretch();
    lay->addWidget(m_button);
}

QString NullableDateEdit::format(const QDate &d) { return cardform::formatDate(d); }

QDate NullableDateEdit::parse(const QString &text, bool *ok)
{
    bool good = true;
    QDate d;
    try {
        // Text that cardform::parseDate turns into no date gives an invalid QDate with ok still
        // true; only a thrown AppError makes ok false.
        d = cardform::parseDate(text).value_or(QDate());
    } catch (const AppError &) {
        good = false;
    }
    if (ok)
        *ok = good;
    return d;
}

void NullableDateEdit::setDate(const QDate &d) { setText(format(d)); }

QDate NullableDateEdit::date(bool *ok) const
{
    bool good = false;
    const QDate d = parse(text(), &good);
    if (ok)
        *ok = good;
    // Text that cannot be parsed reads as an invalid date, and ok tells the caller which case it
    // was.
    return good ? d : QDate();
}

void NullableDateEdit::popupCalendar()
{
    // No calendar opens on a field the user may not change.
    if (isReadOnly() || !isEnabled())
        return;
    auto *popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto *lay = new QVBoxLayout(popup);
    lay->setContentsMargins(1, 1, 1, 1);
    auto *cal = new QCalendarWidget(popup);
    cal->setObjectName(QStringLiteral("calendar"));
    setJapaneseCalendarLook(cal);
    bool ok = false;
    const QDate cur = date(&ok);
    // The calendar opens on the entered date, or on today when the field is empty or cannot be
    // parsed.
    cal->setSelectedDate(ok && cur.isValid() ? cur : QDate::currentDate());
    lay->addWidget(cal);
    connect(cal, &QCalendarWidget::clicked, this, [this, popup](const QDate &d) {
        setDate(d);
        popup->close();
    });
    popup->adjustSize();
    // The calendar opens just below the edit's left corner.
    popup->move(mapToGlobal(QPoint(0, height())));
    popup->show();
}

// ---- ButtonEdit ----

ButtonEdit::ButtonEdit(QWidget *parent) : QWidget(parent), m_edit(new QLineEdit(this)), m_button(new QToolButton(this))
{
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(1);
    lay->addWidget(m_edit, 1);
    m_button->setText(QStringLiteral("…"));
    // The button never takes the focus, so clicking it leaves the caret in the edit, which also
    // gets any focus given to the whole widget.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setFixedWidth(22);
    lay->addWidget(m_button);
    setFocusProxy(m_edit);
    connect(m_button, &QToolButton::clicked, this, &ButtonEdit::buttonClicked);
}

QString ButtonEdit::text() const { return m_edit->text(); }
void ButtonEdit::setText(const QString &t) { m_edit->setText(t); }

void MarkedRowDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Rows not marked keep the standard look; marked rows are bold and their number column starts
    // with an arrow.
    if (!index.data(CardListModel::MarkedRole).toBool())
        return;
    option->font.setBold(true);
    if (index.column() == CardListModel::ColNo)
        option->text = QStringLiteral("▶ ") + option->text;
}

void MatchDelegate::setWords(const QList<anysearch::Word> &words, bool variants)
{
    m_words = words;
    m_variants = variants;
}

void MatchDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    MarkedRowDelegate::paint(painter, option, index);
    const int column = index.column();
    // Nothing is shaded without search words, nor in the number column or past the list's own
    // columns.
    if (m_words.isEmpty() || column <= CardListModel::ColNo || column >= CardListModel::ColumnCount)
        return;
    QStyleOptionViewItem o = option;
    // The option is filled as the base painting fills it, so the text and font measured here are
    // those that were drawn.
    initStyleOption(&o, index);
    const QString text = o.text;
    // The last argument tells matchRanges whether this is the telephone column.
    const auto ranges = anysearch::matchRanges(text, m_words, m_variants, column == CardListModel::ColTel);
    if (ranges.isEmpty())
        return;
    // Over the text as the style drew it: its left margin, then each match.
    const QWidget *w = option.widget;
    const QStyle *style = w ? w->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &o, w);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
    const QFontMetrics fm(o.font);
    painter->save();
    painter->setClipRect(textRect);
    for (const auto &[start, length] : ranges) {
        // Each match starts after the width of the text before it: a match at 3 of length 2 starts
        // three characters in and is as wide as those two characters.
        const int x = textRect.left() + margin + fm.horizontalAdvance(text.left(start));
        const QRect r(x, textRect.top() + 2, fm.horizontalAdvance(text.mid(start, length)), textRect.height() - 4);
        // A translucent yellow, so the text painted beneath stays readable.
        painter->fillRect(r, QColor(255, 214, 0, 110));
    }
    painter->restore();
}
