#pragma once
// Opening the roster the environment file names, for every program that
// works on a roster (the screens and meisi-cli alike).
#include "db/backup.h"

#include <QString>

namespace fb {
class Database;
}

namespace workstation {

// The roster connection's user and password from the environment file.
backup::Login login();

// Closes db, names it databaseName and opens it with the user and password of
// the environment file (read each time); throws, leaving it closed.
void openRoster(fb::Database &db, const QString &databaseName);

}  // namespace workstation
