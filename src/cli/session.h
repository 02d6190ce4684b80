#pragma once
// The roster a command works on, opened as the data module opens it, and
// the workstation's local database beside it.
#include "db/firebird.h"
#include "db/localstore.h"

#include <QString>

#include <optional>

namespace cli {

// --ini: the environment file of this run (empty: the default one).
void useIni(const QString &iniPath);

class Session {
public:
    // roster: the --roster given; else the one the environment file names.
    Session(const QString &iniPath, const std::optional<QString> &roster);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    fb::Database &db() { return m_db; }
    // The workstation's local database, as the data module opens it.
    LocalStore &local();

private:
    fb::Database m_db;
    LocalStore m_local;
};

}  // namespace cli
