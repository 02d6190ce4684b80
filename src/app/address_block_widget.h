#pragma once
// One address block of a card (〒, 県, 市郡町村, 町域, 番地, ビル等, tel, fax,
// 携帯, mail, メモ), built from the field description. The same widget serves
// the three blocks of every card screen; the postal-code lookup works on it.
#include "core/cardfields.h"

#include <QWidget>

class QGridLayout;
class QLineEdit;

class AddressBlockWidget : public QWidget {
    Q_OBJECT
public:
    AddressBlockWidget(int block, cardfields::Screen screen, QWidget *parent = nullptr);

    int block() const { return m_block; }
    QLineEdit *edit(cardfields::Part part) const { return m_edits[part]; }
    // Where an office's name goes (社名, 名称); nullptr for the home block.
    QLineEdit *nameEdit() const { return m_name; }
    void setNameEdit(QLineEdit *e) { m_name = e; }

    // The grid of four caption/edit slots that card forms lay their fields in.
    static QGridLayout *slotGrid(QWidget *parent);
    static void place(QGridLayout *grid, const cardfields::Field &f, int row, QWidget *control);

private:
    int m_block;
    QLineEdit *m_edits[cardfields::PartCount] = {};
    QLineEdit *m_name = nullptr;
};
