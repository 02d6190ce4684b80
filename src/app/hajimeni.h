#pragma once
// はじめに: shown at a start whose environment file names no roster yet. It
// offers to make a roster (in the user's documents folder, or where the user
// picks) or to open one that exists (名簿の選択: a file or a server roster).
#include "screens.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class Thajimeni : public Screen {
    Q_OBJECT
public:
    Thajimeni();

    void FormShow() override;
    void Button_sansyoClick();
    void Button_sakuseiClick();
    void Button_hirakuClick();

    QLabel *Label_setumei;
    QLineEdit *Edit_path;
    QPushButton *Button_sansyo;
    QCheckBox *CheckBox_mihon;
    QPushButton *Button_sakusei;
    QPushButton *Button_hiraku;

    static inline const QString kFilter = QStringLiteral("名簿ﾌｧｲﾙ(*.fdb)|*.fdb");
};
