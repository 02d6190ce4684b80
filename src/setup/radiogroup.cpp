/*
 * Wraps a QButtonGroup whose button ids are the item indices, so the checked id is the chosen
 * index and -1 means none; setItemIndex also takes an invalid index to clear the choice.
 */
#include "radiogroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

RadioGroup::RadioGroup(const QString &caption, const QStringList &items, int columns, QWidget *parent)
    : QGroupBox(caption, parent)
    , m_group(new QButtonGroup(this))
{
    auto *grid = new QGridLayout(this);
    // Items fill the columns top to bottom: rows is the item count divided by columns, rounded up,
    // so 5 items in 2 columns give 3 rows, with items 0 to 2 in column 0 and 3 and 4 in column 1.
    const int rows = (int(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items.at(i), this);
        m_group->addButton(b, i);
        grid->addWidget(b, i % rows, i / rows);
    }
}

int RadioGroup::itemIndex() const { return m_group->checkedId(); }

void RadioGroup::setItemIndex(int index)
{
    if (index >= 0 && m_group->button(index)) {
        m_group->button(index)->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; unchecking needs it lifted.
    m_group->setExclusive(false);
    for (QAbstractButton *b : m_group->buttons())
        b->setChecked(false);
    m_group->setExclusive(true);
}

QRadioButton *RadioGroup::button(int index) const { return qobject_cast<QRadioButton *>(m_group->button(index)); }

void RadioGroup::focusItem()
{
    // With nothing chosen the first button takes focus; an empty group does nothing.
    QAbstractButton *b = m_group->checkedButton() ? m_group->checkedButton() : m_group->button(0);
    if (b)
        b->setFocus(Qt::OtherFocusReason);
}
