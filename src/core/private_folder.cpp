/*
 * Decides with POSIX calls whether a folder may be used as this user's private folder, and makes
 * such folders. Each function returns a Japanese sentence or an empty string for success. judge()
 * gives the shared verdict on a stat result; check() feeds it lstat, and make() and makeBase()
 * create folders and then check what they made. Further helpers locate the runtime, cache and data
 * base folders and change a file's mode.
 */
#include "core/private_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace privdir {

namespace {

// Converts to the file-system encoding for the C calls.
QByteArray native(const QString &path) { return QFile::encodeName(path); }

QString systemReason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

QString userName(uid_t uid)
{
    if (const passwd *p = ::getpwuid(uid))
        return QString::fromLocal8Bit(p->pw_name);
    // A user missing from the password database is shown by number.
    return QStringLiteral("uid %1").arg(uid);
}

const QString kRemove = QStringLiteral("このフォルダを削除してからもう一度実行して下さい（削除できないときはシステム管理者に依頼して下さい）。");

// The sentence for what stat found, or empty when it is fit.
QString judge(const QString &path, const QString &what, const struct stat &st)
{
    const QString shown = QDir::toNativeSeparators(path);
    // The first failing test decides the sentence, and every refusal ends with kRemove.
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("%1 %2 はシンボリックリンクなので、安全のため使いません。").arg(what, shown) + kRemove;
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 %2 はフォルダではないので使えません。").arg(what, shown) + kRemove;
    // The owner is compared with the effective user id.
    if (st.st_uid != ::geteuid())
        return QStringLiteral("%1 %2 は他の利用者（%3）のものなので、安全のため使いません。").arg(what, shown, userName(st.st_uid)) + kRemove;
    // Only write bits are refused here; group or others may still read.
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("%1 %2 は他の利用者も書き込めるので、安全のため使いません。").arg(what, shown) + kRemove;
    return QString();
}

QString home()
{
    // The password database, not only $HOME: a program started with HOME
    // unset still finds the user's own folder.
    QString h = qEnvironmentVariable("HOME");
    if (h.isEmpty())
        if (const passwd *p = ::getpwuid(::geteuid()))
            h = QString::fromLocal8Bit(p->pw_dir);
    return h;
}

QString xdg(const char *variable, const QString &fallback)
{
    const QString v = qEnvironmentVariable(variable);
    // XDG base directories: a relative path is invalid and ignored.
    return v.startsWith(QLatin1Char('/')) ? QDir::cleanPath(v) : QDir::cleanPath(home() + fallback);
}

}  // namespace

QString check(const QString &path, const QString &what)
{
    struct stat st;
    // lstat judges a symbolic link itself, not its target.
    if (::lstat(native(path).constData(), &st) != 0)
        return QStringLiteral("%1 %2 を調べられません（%3）。").arg(what, QDir::toNativeSeparators(path), systemReason(errno));
    return judge(path, what, st);
}

QString make(const QString &parent, const QString &name, const QString &what)
{
    const QString path = parent + QLatin1Char('/') + name;
    // An entry that is already there is not an error. The check below refuses it when it is a
    // link, a foreign folder or writable by others.
    if (::mkdir(native(path).constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("%1 %2 を作れません（%3）。").arg(what, QDir::toNativeSeparators(path), systemReason(errno));
    return check(path, what);
}

QString makeBase(const QString &path, const QString &what)
{
    struct stat st;
    // Unlike check(), stat follows a symbolic link here. An existing fit folder returns at once,
    // and judge() never sees a link from this call.
    if (::stat(native(path).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && !(st.st_mode & (S_IWGRP | S_IWOTH)))
            return QString();
        return judge(path, what, st);
    }
    // Made from the nearest folder that exists; what is made here is checked.
    QStringList missing;
    QString at = QDir::cleanPath(path);
    // Walks up to the nearest existing ancestor. For /home/u/.cache/a/b with .cache present,
    // missing becomes [a, b] and at becomes /home/u/.cache.
    while (!QFileInfo::exists(at) && at != QLatin1String("/")) {
        missing.prepend(QFileInfo(at).fileName());
        at = QFileInfo(at).path();
    }
    for (const QString &name : missing) {
        // The first failure stops the walk; folders made before it remain.
        if (const QString e = make(at, name, what); !e.isEmpty())
            return e;
        at += QLatin1Char('/') + name;
    }
    return QString();
}

QString runtimeFolder()
{
    const bool set = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    // An empty but set variable is not absolute and gives an empty result.
    const QString dir = set ? qEnvironmentVariable("XDG_RUNTIME_DIR") : QStringLiteral("/run/user/%1").arg(::geteuid());
    struct stat st;
    if (!dir.startsWith(QLatin1Char('/')) || ::lstat(native(dir).constData(), &st) != 0)
        return QString();
    // The whole mode, special bits included, must be exactly 0700, which is stricter than judge().
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700)
        return QString();
    return QDir::cleanPath(dir);
}

QString cacheHome() { return xdg("XDG_CACHE_HOME", QStringLiteral("/.cache")); }

QString dataHome() { return xdg("XDG_DATA_HOME", QStringLiteral("/.local/share")); }

QString setMode(const QString &path, unsigned mode)
{
    // The mode is applied as given; nothing here restricts its bits.
    if (::chmod(native(path).constData(), mode_t(mode)) == 0)
        return QString();
    return QStringLiteral("%1 の権限を変更できません（%2）。").arg(QDir::toNativeSeparators(path), systemReason(errno));
}

}  // namespace privdir
