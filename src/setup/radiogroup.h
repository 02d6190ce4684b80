#pragma once
// A captioned group of radio buttons in columns whose choice can also be none.
#include <QGroupBox>

class QButtonGroup;
class QRadioButton;

class RadioGroup : public QGroupBox {
    Q_OBJECT

public:
    RadioGroup(const QString &caption, const QStringList &items, int columns, QWidget *parent = nullptr);

    // The chosen item, -1 for none.
    int itemIndex() const;
    void setItemIndex(int index);
    QRadioButton *button(int index) const;
    // Focus to the chosen item, else the first.
    void focusItem();

private:
    QButtonGroup *m_group;
};
