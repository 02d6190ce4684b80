#pragma once
// 名簿の選択: an existing roster file made current.
#include "screens.h"

class QLabel;
class QLineEdit;
class QPushButton;

class Tdatabase_sentaku : public Screen {
    Q_OBJECT
public:
    Tdatabase_sentaku();

    void FormShow() override;
    void Button_sansyoClick();
    void Button_setteiClick();

    QLabel *Label1;
    QLineEdit *Edit_database_name;
    QPushButton *Button_sansyo;
    QPushButton *Button_settei;

    static inline const QString kStartFolder = QStringLiteral("d:\\tamsel\\db");
    static inline const QString kStartName = QStringLiteral("meisi.fdb");
    static inline const QString kFilter = QStringLiteral("名簿ﾌｧｲﾙ(*.fdb)|*.fdb");
};
