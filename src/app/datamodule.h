#pragma once
// What the whole main program shares: the roster connection, the local
// database and the report project path.
#include "db/backup.h"
#include "db/firebird.h"
#include "db/localstore.h"

#include <QString>

class ProfileFile;

class TDataModule1 {
public:
    TDataModule1();
    ~TDataModule1();

    // The environment file beside the program (tests may point elsewhere).
    static QString environmentFilePath();
    static void setEnvironmentFilePath(const QString &path);
    static ProfileFile environment();
    // The roster connection's user and password from the environment file.
    static backup::Login login();

    // Opens the roster connection and the local database from the
    // environment file and sets the report project path; an error is
    // reported and the other steps go on.
    void DataModuleCreate();
    // False when DataModuleCreate could not open the roster (reported then).
    bool rosterOpenedAtStart() const { return m_rosterOpenedAtStart; }
    // The environment file names no roster yet.
    bool noRosterYet() const { return m_noRosterYet; }

    // Switching the roster: close, set the name, open (throws on failure; the
    // connection then stays closed). The user and password come from the
    // environment file each time.
    void switchRoster(const QString &databaseName);

    fb::Database IBDatabase1;
    fb::Transaction IBTransaction1{IBDatabase1};
    LocalStore DBISAMDatabase1;
    QString report_project_path;

    static TDataModule1 *instance();

private:
    bool m_rosterOpenedAtStart = true;
    bool m_noRosterYet = false;
};

// The one instance (created at start, alive until exit).
TDataModule1 *DataModule1();
