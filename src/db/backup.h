#pragma once
// Backup and restore of a roster through the Firebird services (the format
// of gbak): online and consistent (the backup reads one snapshot while
// others keep working), for local rosters (the embedded engine's services)
// and server rosters alike; the backup's bytes stream to this program and
// a restore's stream from it, so FILE is always on this workstation.
#include "core/error.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace backup {

struct Login {
    QString user, password;
};

// Writes a backup of roster dbName to file (owner-only; written under a
// temporary name and renamed at the end, so a failed backup never leaves a
// cut file under the name). progress(bytes) is called as the bytes arrive;
// when it returns false the backup stops: BackupStopped is thrown and no
// file is left, neither under the name nor the temporary one.
void backupRoster(const QString &dbName, const Login &login, const QString &file,
                  const std::function<bool(qint64)> &progress = {});

// A backup stopped through its progress call.
class BackupStopped : public AppError {
public:
    using AppError::AppError;
};

// Restores file into a new roster dbName (which must not exist). Returns the
// engine's account of it (gbak's verbose lines).
QStringList restoreRoster(const QString &file, const QString &dbName, const Login &login);

// The rows per table that a restore's account says it restored from the
// backup: table name -> count.
QMap<QString, qint64> restoredCounts(const QStringList &account);

// Others attached to roster dbName (this program's attachment not counted).
int otherAttachments(const QString &dbName, const Login &login);

// Validates roster dbName as gfix -v -full does; returns the engine's report
// lines (empty when nothing is wrong). Throws when it cannot run.
QStringList validateRoster(const QString &dbName, const Login &login);

}  // namespace backup
