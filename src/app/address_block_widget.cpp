/*
 * Builds one address block of a card form from the field table. For each part it creates a line
 * edit, names it for the given screen, sets its IME mode and lays it out with its caption. Rows
 * are counted from the block's first field, so every block starts at grid row 0. slotGrid and
 * place are static so that other card forms lay out their fields in the same four-slot grid.
 */
#include "address_block_widget.h"

#include "imemode.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

AddressBlockWidget::AddressBlockWidget(int block, cardfields::Screen screen, QWidget *parent)
    : QWidget(parent), m_block(block)
{
    const cardfields::AddressBlock &b = cardfields::addressBlocks().at(block);
    setObjectName(QStringLiteral("address_block_") + QString::fromLatin1(b.prefix).toLower().chopped(1));
    QGridLayout *grid = slotGrid(this);
    grid->setContentsMargins(0, 0, 0, 0);
    // Field rows are absolute in the field table. Subtracting the block's first row puts this
    // block's first field on grid row 0.
    const int firstRow = cardfields::fields().at(b.first).row;
    for (int p = 0; p < cardfields::PartCount; ++p) {
        const cardfields::Field &f = cardfields::fields().at(b.column(cardfields::Part(p)));
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(f.control(screen)));
        setImeMode(e, f.ime);
        m_edits[p] = e;
        place(grid, f, f.row - firstRow, e);
    }
}

QGridLayout *AddressBlockWidget::slotGrid(QWidget *parent)
{
    auto *grid = new QGridLayout(parent);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    // Each caption column is as wide as the caption 市郡町村 plus 6 px.
    const int captionWidth = parent->fontMetrics().horizontalAdvance(QStringLiteral("市郡町村")) + 6;
    // Even columns hold captions at that fixed width. Odd columns hold edits and share the spare
    // width equally.
    for (int s = 0; s < 4; ++s) {
        grid->setColumnMinimumWidth(s * 2, captionWidth);
        grid->setColumnStretch(s * 2 + 1, 1);
    }
    return grid;
}

void AddressBlockWidget::place(QGridLayout *grid, const cardfields::Field &f, int row, QWidget *control)
{
    auto *cap = new QLabel(f.caption, control->parentWidget());
    cap->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cap->setBuddy(control);
    grid->addWidget(cap, row, f.slot * 2);
    // An edit spans f.span * 2 - 1 columns. For slot 0 with span 2, the caption sits in column 0
    // and the edit covers columns 1 to 3, which takes in the next slot's caption column.
    grid->addWidget(control, row, f.slot * 2 + 1, 1, f.span * 2 - 1);
}
