#pragma once
// 新しい名簿の作成: a new, empty roster file made current, as a copy of the
// template roster or (the hidden command) from the creation scripts.
#include "db/firebird.h"
#include "screens.h"

class QLabel;
class QLineEdit;
class QPushButton;

class Tnew_meibo : public Screen {
    Q_OBJECT
public:
    Tnew_meibo();
    ~Tnew_meibo() override;

    void FormShow() override;
    void cxButton1Click();
    void cxButton_doClick();
    void cxButton_jikkoClick();
    // A new empty file made by the server or the embedded engine and filled
    // by the delivered creation scripts; then made current.
    void createFromScripts(const QString &path);

    QLabel *cxLabel1;
    QLineEdit *cxTextEdit_path;
    QPushButton *cxButton1;
    QPushButton *cxButton_do;
    QPushButton *cxButton_jikko;

    // The working connection to the new file (left open on it when a script fails).
    fb::Database IBDatabase_tbl;

    static inline const QString kInitialPath = QStringLiteral("d:\\tamsel\\db\\???.fdb");
    static inline const QString kFilter = QStringLiteral("名簿ﾌｧｲﾙ(*.fdb)|*.fdb");

private:
    // The checks of the new path and the question; false stops the command.
    bool checkNewPath();
};
