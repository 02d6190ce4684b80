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
    // Checks the server roster named by the server fields by connecting to
    // it; on success it becomes the name that 選択実行 writes.
    void Button_serverClick();
    // "host:path", "host/port:path" (port 3050 left out).
    static QString serverRosterName(const QString &host, const QString &port, const QString &path);

    QLabel *Label1;
    QLineEdit *Edit_database_name;
    QPushButton *Button_sansyo;
    QPushButton *Button_settei;
    QLineEdit *Edit_server_host;
    QLineEdit *Edit_server_port;
    QLineEdit *Edit_server_path;
    QPushButton *Button_server;

    // Where the file dialog starts: the current roster's folder, else kStartFolder.
    QString startFolder() const;

    static inline const QString kStartFolder = QStringLiteral("d:\\tamsel\\db");
    static inline const QString kStartName = QStringLiteral("meisi.fdb");
    static inline const QString kFilter = QStringLiteral("名簿ﾌｧｲﾙ(*.fdb)|*.fdb");
};
