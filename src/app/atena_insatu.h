#pragma once
// 宛名ラベル・封筒: the paper of a label or envelope print of the extracted
// addresses (the sheet and start position, or the envelope, its writing,
// front or back and marking) and the printer's offset kept for that paper.
#include "report/mailing_print.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

class Tatena_insatu : public QDialog {
    Q_OBJECT
public:
    explicit Tatena_insatu(QWidget *parent = nullptr);

    // The job chosen; AppError for a custom sheet that cannot be.
    mailing::Job job() const;
    QPointF offset() const;
    // 印刷: checks the choice (a bad custom sheet: its message, the dialog
    // stays), keeps the custom sheet and the offset, accepts.
    void Button_insatuClick();
    // 調整用印刷: the calibration page of the paper kind chosen, moved by the
    // offset shown.
    void Button_kouseiClick();

    QRadioButton *Radio_label, *Radio_futo;
    QComboBox *Combo_sheet, *Combo_label_layout, *Combo_futo, *Combo_layout, *Combo_marking;
    QLineEdit *Edit_custom;
    QSpinBox *Spin_start;
    QCheckBox *Check_ura;
    QDoubleSpinBox *Spin_x, *Spin_y;
    class QPushButton *Button_kousei;

private:
    void paperChanged();
};
