#pragma once
// The setup menu: the main window of the setup program.
#include <QWidget>

class QLabel;
class QPushButton;
class QTreeWidget;
class Tserver;
class Tpgm_inst;

class Tsetup_munu : public QWidget {
    Q_OBJECT

public:
    explicit Tsetup_munu(QWidget *parent = nullptr);
    ~Tsetup_munu() override;

    QLabel *Label_title = nullptr;
    QTreeWidget *folderPicture = nullptr;  // the install layout: tamsel with bin, db, localdb
    QPushButton *cxButton_settei = nullptr;
    QPushButton *cxButton1 = nullptr;
    QPushButton *cxButton_end = nullptr;

    // Created with the menu, in this order; shown without being modal.
    Tserver *server = nullptr;
    Tpgm_inst *pgm_inst = nullptr;

    // A sub-screen has closed: the menu comes to the front again.
    void subScreenClosed();

protected:
    void closeEvent(QCloseEvent *event) override;

public slots:
    void cxButton_setteiClick();
    void cxButton1Click();
    void cxButton_endClick();
};
