/*
 * Locates and makes the daily backups of a roster: one folder per roster under the settings'
 * folder, and one base-yyyyMMdd.fbk file per day in it. run checks whether a backup is due, makes
 * the folders, takes a lock file and checks again under it. It then backs up and removes the
 * oldest files beyond keep. Last, it opens the roster on an attachment of its own for the history
 * purge.
 */
#include "db/daily_backup.h"

#include "core/paths.h"
#include "core/private_folder.h"
#include "core/profile.h"
#include "db/card_history.h"
#include "db/firebird.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>

namespace dailybackup {

namespace {

const QString kWhat = QStringLiteral("バックアップのフォルダ");

QString baseName(const QString &dbName)
{
    const QString b = QFileInfo(QDir::fromNativeSeparators(paths::resolve(dbName))).completeBaseName();
    // A name such as /data/kaiin.fdb gives kaiin; a name with no base part falls back to meibo.
    return b.isEmpty() ? QStringLiteral("meibo") : b;
}

// The backups of a roster, oldest first (the date in the name sorts them).
QStringList backupsIn(const QString &folder, const QString &base)
{
    // The base is escaped so that its dots match only dots; the fixed-width date makes name order
    // the same as date order.
    const QRegularExpression re(QStringLiteral("^%1-\\d{8}\\.fbk$").arg(QRegularExpression::escape(base)));
    QStringList out;
    for (const QString &f : QDir(folder).entryList(QDir::Files, QDir::Name))
        if (re.match(f).hasMatch())
            out << f;
    return out;
}

}  // namespace

Settings settings(const ProfileFile &env)
{
    Settings s;
    s.folder = env.read(kSection, kFolder).trimmed();
    if (s.folder.isEmpty())
        s.folder = privdir::dataHome() + QStringLiteral("/meisi/backup");
    else
        s.folder = paths::resolve(s.folder);
    bool ok = false;
    const int keep = env.read(kSection, kKeep).trimmed().toInt(&ok);
    // A KEEP that is not a number, or is negative, gives 7; a KEEP of 0 stays and turns the backup
    // off.
    s.keep = ok && keep >= 0 ? keep : kDefaultKeep;
    return s;
}

QString rosterFolder(const Settings &s, const QString &dbName)
{
    // Two rosters of one name in different folders keep their backups apart.
    const QString full = QFileInfo(paths::resolve(dbName)).absoluteFilePath();
    // The first 8 hex digits of the SHA-1 of the absolute path end the folder name.
    const QString tag = QString::fromLatin1(QCryptographicHash::hash(full.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
    return s.folder + QLatin1Char('/') + baseName(dbName) + QLatin1Char('-') + tag;
}

QString fileOf(const Settings &s, const QString &dbName, QDate day)
{
    return rosterFolder(s, dbName) + QLatin1Char('/') + baseName(dbName) + QLatin1Char('-') +
           day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".fbk");
}

bool due(const Settings &s, const QString &dbName, QDate today)
{
    if (s.keep <= 0 || dbName.isEmpty() || fb::isRemoteName(dbName))
        return false;
    return !QFileInfo::exists(fileOf(s, dbName, today));
}

Result run(const Settings &s, const QString &dbName, const backup::Login &login, QDate today, const std::function<bool()> &stop)
{
    Result r;
    if (!due(s, dbName, today))
        return r;
    QString e = privdir::makeBase(s.folder, kWhat);
    const QString folder = rosterFolder(s, dbName);
    if (e.isEmpty())
        e = privdir::make(s.folder, QFileInfo(folder).fileName(), kWhat);
    if (!e.isEmpty())
        throw AppError(e);
    // Two programs started at once: one makes the backup.
    QLockFile lock(folder + QStringLiteral("/.lock"));
    if (!lock.tryLock(0))
        return r;
    // Asked again under the lock: the program that held the lock may have written today's file
    // meanwhile.
    if (!due(s, dbName, today))
        return r;
    const QString file = fileOf(s, dbName, today);
    // An empty stop never stops the backup.
    backup::backupRoster(dbName, login, file, [&](qint64) { return !stop || !stop(); });
    r.file = file;
    QStringList all = backupsIn(folder, baseName(dbName));
    // Today's file is already in the list, so with keep 7 and 8 files only the oldest goes. A file
    // that cannot be removed still leaves the list, so the loop ends.
    while (all.size() > s.keep) {
        const QString old = all.takeFirst();
        if (QFile::remove(folder + QLatin1Char('/') + old))
            r.removed << old;
    }
    lock.unlock();

    fb::Database db;
    db.setDatabaseName(dbName);
    db.setCredentials(login.user, login.password);
    db.open();
    if (history::kept(db))
        r.purged = history::purge(db, history::retentionDays(db));
    db.close();
    return r;
}

}  // namespace dailybackup
