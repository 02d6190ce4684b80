#pragma once
// The postcard dialogs, created at start and alive for the whole run:
// the progress box of the address extraction, 差出人設定 and はがき印刷オプション.
#include "core/address_row.h"
#include "core/postcard_params.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QList>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// 処理中: borderless, on top of the other windows, centred on the main window.
class Tsyorityu_msg : public QDialog {
    Q_OBJECT
public:
    explicit Tsyorityu_msg(QWidget *parent = nullptr);

    QProgressBar *ProgressBar1;
    QLabel *cxLabel_msg;
    QPushButton *cxButton_bunrui_sitei;  // 中止

    // The stop request: 1 once 中止 was pressed; the extraction sets it to 0.
    unsigned char tyusi = 0;
    int step = 2;

    void cxButton_bunrui_siteiClick() { tyusi = 1; }
    void StepIt();
    // Shows the box (not modal) centred on the main window, in front.
    void showCentred();
};

// 差出人設定: the sender kept in SASIDASININ.
class Tsasidasinin_settei : public QDialog {
    Q_OBJECT
public:
    explicit Tsasidasinin_settei(QWidget *parent = nullptr);

    // The sender values: empty at start, replaced only by 設定.
    postcard::SenderValues sender;

    QLineEdit *cxDBTextEdit_sasidasinin, *cxDBTextEdit_yubin, *cxDBTextEdit_jyusyo1, *cxDBTextEdit_jyusyo2,
        *cxDBTextEdit_tel, *cxDBTextEdit_fax, *cxDBTextEdit_mail;
    QPushButton *cxButton_settei, *cxButton_modoru;

    void FormShow();
    void cxButton_setteiClick();
    void cxButton_modoruClick();
    void FormClose();

    // The seven fields in column order, with their columns and widths.
    QList<QLineEdit *> fields() const;

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openSenderTable();
    qint64 m_rowid = 0;  // the row being edited; 0 for a new one
};

// はがき印刷オプション.

class Tinsatu_opt : public QDialog {
    Q_OBJECT
public:
    explicit Tinsatu_opt(QWidget *parent = nullptr);

    // The confirmed options: changed only by 設定. The layout, honorific,
    // business addressing and offset are also kept in the environment file.
    int ken_insatu = 0;
    int insatu_jyusyo = 0;
    // What 印刷 prints on: kBaitaiHagaki, kBaitaiLabel or kBaitaiFuto.
    int baitai = 0;
    static constexpr int kBaitaiHagaki = 0, kBaitaiLabel = 1, kBaitaiFuto = 2;
    postcard::PrintSettings settings;
    postcard::PrintOptions options() const
    {
        return {ken_insatu, insatu_jyusyo, settings.keisyo, settings.withCompany};
    }

    QGroupBox *cxRadioGroup_layout;
    QButtonGroup *layoutItems;
    QComboBox *cxComboBox_keisyo;
    QCheckBox *cxCheckBox_kaisya;
    QDoubleSpinBox *cxSpinEdit_offset_x, *cxSpinEdit_offset_y;
    QPushButton *cxButton_kousei;  // prints the calibration page
    void cxButton_kouseiClick();

    QGroupBox *cxRadioGroup_ken_insatu, *cxRadioGroup_insatu_jyusyo, *cxRadioGroup_baitai;
    QButtonGroup *kenItems, *jyusyoItems, *baitaiItems;  // ids are the item indexes
    QPushButton *cxButton1, *cxButton2;

    // Item indexes as the groups stand now.
    int kenItemIndex() const;
    int jyusyoItemIndex() const;
    void setKenItemIndex(int i);
    void setJyusyoItemIndex(int i);

    void cxButton1Click();  // 設定
    void cxButton2Click();  // cancel
};
