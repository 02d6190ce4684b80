#pragma once
// The installation screen: the drive picker and the installation.
#include <QWidget>

class QLabel;
class QPushButton;
class DriveComboBox;
class Tsetup_munu;

class Tpgm_inst : public QWidget {
    Q_OBJECT

public:
    explicit Tpgm_inst(Tsetup_munu *menu);

    QLabel *Label_setumei = nullptr;
    QLabel *Label_drive = nullptr;
    DriveComboBox *DriveComboBox_drive = nullptr;
    QPushButton *cxButton_settei = nullptr;
    QPushButton *cxButton_end = nullptr;

    // The folder holding the tree "tamsel" to install: the setup program's own.
    QString medium;

public slots:
    void cxButton_setteiClick();
    void cxButton_endClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    Tsetup_munu *m_menu;
};
