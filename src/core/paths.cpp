/*
 * On Windows, Windows-style paths pass through unchanged. Elsewhere, resolve() turns "X:\..." into
 * a path under drivesRoot()/x and toWindows() turns a native path under a mapped drive back into
 * "X:\...". driveLetters() lists the drives from the same map folder. The last two functions
 * rewrite stored settings paths onto another drive by replacing their first character.
 */
#include "paths.h"

#include "profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace paths {

// An empty TAMSEL_DRIVES counts as unset and gives the default under the home folder.
QString drivesRoot()
{
    const QString fromEnv = qEnvironmentVariable("TAMSEL_DRIVES");
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(fromEnv);
    return QDir::homePath() + QStringLiteral("/.local/share/tamsel/drives");
}

bool isWindowsPath(const QString &path)
{
    // Only an ASCII letter counts: "d:foo" is true, while "1:" and a full-width letter before the
    // colon are false.
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).unicode() < 0x80 && path.at(0).isLetter();
}

#ifdef Q_OS_WIN

QString resolve(const QString &path) { return path; }
QString toWindows(const QString &nativePath) { return QDir::toNativeSeparators(nativePath); }

QStringList driveLetters()
{
    QStringList letters;
    for (const QFileInfo &fi : QDir::drives())
        letters.append(fi.absoluteFilePath().left(1).toUpper());
    letters.sort();
    return letters;
}

#else

namespace {

// The entry of dir named name, the exact one when it exists, else the first
// that matches without regard to case; empty when there is none.
QString matchEntry(const QString &dir, const QString &name)
{
    // The exact name is tried first, so on a case-sensitive file system it wins over an entry that
    // differs only in case.
    if (QFileInfo::exists(dir + QLatin1Char('/') + name))
        return name;
    // Entries come sorted by name, so among several case variants the first in that order is
    // taken. Hidden and system entries are included.
    const QStringList entries = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &e : entries)
        if (QString::compare(e, name, Qt::CaseInsensitive) == 0)
            return e;
    return {};
}

}  // namespace

QString resolve(const QString &path)
{
    if (!isWindowsPath(path))
        return path;
    // The drive letter is lowered, so "D:\tamsel" starts from <drives>/d.
    QString current = drivesRoot() + QLatin1Char('/') + path.at(0).toLower();
    const QString rest = path.mid(2);
    // Remembered here because the split below drops empty parts and loses the trailing separator.
    const bool trailing = rest.endsWith(QLatin1Char('\\')) || rest.endsWith(QLatin1Char('/'));
    const QStringList parts = rest.split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts);
    // Lookup stays on only while every component so far exists. After the first missing one, later
    // parts have no folder to search.
    bool matching = QFileInfo(current).isDir();
    for (const QString &part : parts) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            const qsizetype slash = current.lastIndexOf(QLatin1Char('/'));
            // ".." drops the last component but never climbs above <drives>/x. At <drives>/d the
            // size equals drivesRoot().size() + 2, so "D:\..\a" gives <drives>/d/a.
            if (slash > 0 && current.size() > drivesRoot().size() + 2)
                current.truncate(slash);
            continue;
        }
        QString name = part;
        if (matching) {
            const QString found = matchEntry(current, part);
            if (found.isEmpty())
                matching = false;  // the rest does not exist yet; keep it as written
            else
                name = found;
        }
        current += QLatin1Char('/') + name;
    }
    // "D:\" has no parts and yields <drives>/d with no trailing slash.
    if (trailing && !parts.isEmpty())
        current += QLatin1Char('/');
    return current;
}

QString toWindows(const QString &nativePath)
{
    // A path that is already "X:..." or that is relative is returned as given.
    if (isWindowsPath(nativePath) || !QDir::isAbsolutePath(nativePath))
        return nativePath;
    const QString clean = QDir::cleanPath(nativePath);
    // cleanPath keeps "/" for the root, so no extra separator is recorded there.
    const bool trailing = nativePath.endsWith(QLatin1Char('/')) && clean != QLatin1String("/");
    const QDir root(drivesRoot());
    const QStringList entries = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &e : entries) {
        // Only entries named by a single lower-case character are treated as drives.
        if (e.size() != 1 || !e.at(0).isLower())
            continue;
        // A drive may be a symbolic link; a path can name it either way.
        const QStringList bases = {root.absoluteFilePath(e), QFileInfo(root.absoluteFilePath(e)).canonicalFilePath()};
        for (const QString &base : bases) {
            if (base.isEmpty())
                continue;
            if (clean == base)
                return e.toUpper() + QStringLiteral(":\\");
            // Adding '/' keeps the base from matching a longer sibling name. <drives>/d/tamsel/db
            // becomes "D:\tamsel\db".
            if (clean.startsWith(base + QLatin1Char('/'))) {
                QString rest = clean.mid(base.size());
                rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
                if (trailing)
                    rest += QLatin1Char('\\');
                return e.toUpper() + QLatin1Char(':') + rest;
            }
        }
    }
    // The path lies under no mapped drive.
    return nativePath;
}

QStringList driveLetters()
{
    QStringList letters;
    const QDir root(drivesRoot());
    const QStringList entries = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &e : entries)
        if (e.size() == 1 && e.at(0) >= QLatin1Char('a') && e.at(0) <= QLatin1Char('z'))
            letters.append(e.toUpper());
    letters.sort();
    return letters;
}

#endif

QString programFolder()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

QString movePathToDrive(QChar drive, const QString &oldValue)
{
    if (oldValue.isEmpty())
        return QString(drive);
    // For example, drive 'E' with "C:\tamsel\db" gives "E:\tamsel\db". Only the first character is
    // replaced.
    return drive + oldValue.mid(1, 100);
}

void moveEnvironmentToDrive(ProfileFile &env, QChar drive)
{
    // Each section's PATH is read and rewritten in turn through ProfileFile::write.
    for (const QString &section : {env::kCurrentDb, env::kLocalDbPath, env::kLocalDbSqlPath})
        env.write(section, env::kPath, movePathToDrive(drive, env.read(section, env::kPath)));
}

}  // namespace paths
