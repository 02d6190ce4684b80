#pragma once
// The daily backup of a local roster: at the first start of a day the
// program backs the roster up into a folder of the user's own, keeps the
// last few backups and applies the roster's history retention. Runs on a
// worker thread with attachments of its own.
#include "db/backup.h"

#include <QDate>
#include <QString>

#include <functional>

class ProfileFile;

namespace dailybackup {

// [バックアップ] FOLDER and KEEP of the environment file.
inline const QString kSection = QStringLiteral("バックアップ");
inline const QString kFolder = QStringLiteral("FOLDER");
inline const QString kKeep = QStringLiteral("KEEP");
inline constexpr int kDefaultKeep = 7;

struct Settings {
    QString folder;        // the backups of every roster, one folder per roster under it
    int keep = kDefaultKeep;  // 0: no daily backup
};
// The settings of env, with the defaults: $XDG_DATA_HOME/meisi/backup, 7.
Settings settings(const ProfileFile &env);

// The folder that holds the backups of roster dbName, and its backup of day.
QString rosterFolder(const Settings &s, const QString &dbName);
QString fileOf(const Settings &s, const QString &dbName, QDate day);

// True when roster dbName is local, the daily backup is on and the roster
// has no backup of today yet.
bool due(const Settings &s, const QString &dbName, QDate today);

struct Result {
    QString file;          // the backup made; empty when none was due
    QStringList removed;   // older backups removed (beyond keep)
    int purged = 0;        // history entries past the retention removed
};
// Makes today's backup when due (skipped while another program of this user
// makes it), removes the oldest beyond s.keep, then removes the history
// entries older than the roster's retention. stop() is asked as the bytes
// come; a stopped backup leaves no file. Throws AppError.
Result run(const Settings &s, const QString &dbName, const backup::Login &login, QDate today,
           const std::function<bool()> &stop = {});

}  // namespace dailybackup
