#pragma once
// The workstation settings screen: which computer is the database server and
// on which drives the companion system's programs lie, written to its
// settings file.
#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class DriveComboBox;
class RadioGroup;
class Tsetup_munu;

class Tserver : public QWidget {
    Q_OBJECT

public:
    explicit Tserver(Tsetup_munu *menu);

    RadioGroup *cxRadioGroup_set_kbn = nullptr;  // 0 サーバ設定, 1 クライアント設定
    QGroupBox *cxGroupBox_client = nullptr;
    QLineEdit *cxTextEdit_client = nullptr;
    DriveComboBox *DriveComboBox_drive = nullptr;
    QGroupBox *cxGroupBox_server = nullptr;
    QLineEdit *cxTextEdit_server = nullptr;
    QComboBox *cxComboBox_S_drive = nullptr;
    QLabel *Label_ini = nullptr;
    QPushButton *cxButton_settei = nullptr;
    QPushButton *cxButton_end = nullptr;

    // The settings file, set when the screen is shown.
    QString ini_path;

public slots:
    void cxButton_setteiClick();
    void cxButton_endClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormShow();
    bool validate();
    Tsetup_munu *m_menu;
};
