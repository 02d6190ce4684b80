/*
 * Reads the roster login from the environment file, with a default user and password as fallback,
 * and opens a database with it; openRoster reads the file anew on every call.
 */
#include "db/workstation.h"

#include "core/envfile.h"
#include "db/firebird.h"

namespace workstation {

backup::Login login()
{
    const ProfileFile envFile = env::file();
    return {envFile.read(env::kConnection, env::kUser, env::kDefaultUser),
            envFile.read(env::kConnection, env::kPassword, env::kDefaultPassword)};
}

void openRoster(fb::Database &db, const QString &databaseName)
{
    db.close();
    db.setDatabaseName(databaseName);
    const backup::Login l = login();
    db.setCredentials(l.user, l.password);
    db.open();
}

}  // namespace workstation
