/*
 * Locates the program tree and decides whether the running program is the package's. For the
 * package, it makes the user's environment file and local database on first use. environmentFile()
 * calls makeUserEnvironment on each call, which returns at once when the file exists. New files
 * are written as path.new, made owner-only, filled, and then renamed; the work file is removed on
 * each failure. The template roster is copied the same way, and a set path overrides it.
 */
#include "installation.h"

#include "error.h"
#include "paths.h"
#include "private_folder.h"
#include "profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef MEISI_SYSTEM_TREE
// Used when the build defines no other tree.
#define MEISI_SYSTEM_TREE "/usr/lib/meisi/tamsel"
#endif

namespace installation {

namespace {
QString g_template;
}  // namespace

QString systemTree()
{
    const QString set = qEnvironmentVariable("MEISI_SYSTEM_TREE");
    // The environment variable wins over the built-in path; cleanPath drops a trailing slash.
    return QDir::cleanPath(set.isEmpty() ? QStringLiteral(MEISI_SYSTEM_TREE) : set);
}

bool isSystemInstallation()
{
    // Canonical paths resolve links. A missing tree gives an empty path, and the result is false
    // rather than a match.
    const QString tree = QFileInfo(systemTree()).canonicalFilePath();
    return !tree.isEmpty() && QFileInfo(paths::programFolder()).canonicalFilePath() == tree + QStringLiteral("/bin");
}

// Gives the parent folder only when programFolder() ends in a separator.
QString programTree() { return QDir::cleanPath(paths::programFolder() + QStringLiteral("..")); }

QString userConfigFolder()
{
    const QString set = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An empty or relative XDG_CONFIG_HOME is ignored.
    const QString base = set.startsWith(QLatin1Char('/')) ? set : QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base) + QStringLiteral("/meisi");
}

QString environmentFile()
{
    // Outside the package, the file beside the program is used and not created here.
    if (!isSystemInstallation())
        return paths::programFolder() + env::kFileName;
    const QString path = userConfigFolder() + QLatin1Char('/') + env::kFileName;
    makeUserEnvironment(path);
    return path;
}

void makeUserEnvironment(const QString &path)
{
    // An existing file is left as it is, even if the template changed since.
    if (QFileInfo::exists(path))
        return;
    const QString what = QStringLiteral("設定のフォルダー");
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    // The privdir calls return an error text, empty on success. The chain stops at the first
    // error: config folder, then the data folder and its meisi folder.
    QString e = privdir::makeBase(QFileInfo(folder).absolutePath(), what);
    if (e.isEmpty())
        e = privdir::make(QFileInfo(folder).absolutePath(), target.dir().dirName(), what);
    const QString data = privdir::dataHome();
    const QString dataWhat = QStringLiteral("ローカルデータベースのフォルダー");
    if (e.isEmpty())
        e = privdir::makeBase(data, dataWhat);
    if (e.isEmpty())
        e = privdir::make(data, QStringLiteral("meisi"), dataWhat);
    if (!e.isEmpty())
        throw AppError(e);

    // Made under another name and renamed when whole, so that a start that
    // is cut short never leaves a file naming the tree's own paths.
    const QString work = path + QStringLiteral(".new");
    // A leftover .new from a cut-short start is removed, since QFile::copy does not overwrite.
    QFile::remove(work);
    const QString source = programTree() + QStringLiteral("/bin/") + env::kFileName;
    if (!QFile::copy(source, work))
        throw AppError(QStringLiteral("環境ファイル「%1」を作成できませんでした（ひな形「%2」を読めません）。").arg(path, source));
    // The file is made owner-only before any setting is written into it.
    if (const QString m = privdir::setMode(work, 0600); !m.isEmpty()) {
        QFile::remove(work);
        throw AppError(m);
    }
    // Any failure while writing removes the work file and passes the exception on.
    try {
        ProfileFile env(work, true);
        env.write(env::kCurrentDb, env::kPath, QString());
        env.write(env::kLocalDbPath, env::kPath, data + QStringLiteral("/meisi"));
        // The scripts path ends in a slash.
        env.write(env::kLocalDbSqlPath, env::kPath, programTree() + QStringLiteral("/LocalDb/SQL/"));
    } catch (...) {
        QFile::remove(work);
        throw;
    }
    // The delivered local database, its tables made: as on a drive.
    const QString localDb = data + QStringLiteral("/meisi/");
    const QDir delivered(programTree() + QStringLiteral("/LocalDb"));
    for (const QString &f : delivered.entryList(QDir::Files)) {
        // Files already in the user's database folder are not replaced.
        if (QFileInfo::exists(localDb + f))
            continue;
        if (!QFile::copy(delivered.filePath(f), localDb + f)) {
            QFile::remove(work);
            throw AppError(QStringLiteral("ローカルデータベース「%1」を作成できませんでした。").arg(localDb + f));
        }
        privdir::setMode(localDb + f, 0600);
    }
    // The rename comes last, so the file appears at path only once the database files are copied
    // too.
    if (!QFile::rename(work, path)) {
        QFile::remove(work);
        throw AppError(QStringLiteral("環境ファイル「%1」を作成できませんでした。").arg(path));
    }
}

// The set path, or else the tree's template.
QString templateRoster() { return g_template.isEmpty() ? programTree() + QStringLiteral("/db/meisi.org") : g_template; }

void setTemplateRoster(const QString &path) { g_template = path; }

QString defaultRosterFolder()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Without a documents location, the home folder is used.
    return QDir::cleanPath(docs.isEmpty() ? QDir::homePath() : docs) + QStringLiteral("/名簿");
}

void copyTemplateRoster(const QString &path)
{
    const QFileInfo target(path);
    if (target.exists())
        throw AppError(QStringLiteral("「%1」は既にあります。別の名前を指定して下さい。").arg(path));
    // A missing folder is made with all its parents.
    if (!target.absoluteDir().exists() && !QDir().mkpath(target.absolutePath()))
        throw AppError(QStringLiteral("フォルダー「%1」を作成できません。").arg(target.absolutePath()));
    const QString source = templateRoster();
    if (!QFileInfo::exists(source))
        throw AppError(QStringLiteral("名簿のひな形「%1」がありません。").arg(source));
    const QString work = path + QStringLiteral(".new");
    QFile::remove(work);
    if (!QFile::copy(source, work))
        throw AppError(QStringLiteral("フォルダー「%1」に書き込めません。").arg(target.absolutePath()));
    // A roster holds people's addresses: its owner's alone.
    if (const QString m = privdir::setMode(work, 0600); !m.isEmpty() || !QFile::rename(work, path)) {
        QFile::remove(work);
        throw AppError(m.isEmpty() ? QStringLiteral("「%1」を作成できませんでした。").arg(path) : m);
    }
}

}  // namespace installation
