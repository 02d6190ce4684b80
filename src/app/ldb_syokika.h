#pragma once
// 実行環境初期化: every local work table dropped and made again from its script.
#include "screens.h"

class QPushButton;
class LocalStore;

class Tldb_syokika : public Screen {
    Q_OBJECT
public:
    Tldb_syokika();

    void cxButton_syokikaClick();
    QString fnc_SqlYomikomi(const QString &folder, const QString &table);
    bool fnc_CreateTables(const QString &table, const QString &script);

    QPushButton *cxButton_syokika;
    QPushButton *cxButton_close;

private:
    // The statement and table objects: both on the data module's local database.
    LocalStore *FQuery = nullptr;
    LocalStore *FTable = nullptr;
};
