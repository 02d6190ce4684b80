/*
 * Gives the setup program its file operations. Read-only is modelled by the write bits of owner,
 * group and other, with the calling user's bits masked off first. CopyDirectoryTree copies a
 * folder into a hidden staging folder beside its final place through copyInto and copyFile,
 * counting entries first for a progress box, and renames the staging folder into place only when
 * every entry has copied. Copy failures ask shortageOn whether a full drive or exhausted inodes
 * explain them. CreateShortcut writes a desktop entry file, quoting and escaping through execArg
 * and entryValue.
 */
#include "setup_files.h"

#include "core/paths.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/statvfs.h>
#endif

namespace {

// A file counts as read-only when none of these three write bits is set.
constexpr QFileDevice::Permissions kWriteBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
constexpr QFileDevice::Permissions kReadBits = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// The permission bits as stored (the "User" bits follow the calling user and
// mean nothing to the file).
QFileDevice::Permissions storedBits(const QString &path)
{
    return QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

// Counts every file and folder below dir at any depth with the same filters as copyInto, so the
// progress maximum equals the number of steps copyInto makes.
int countEntries(const QString &dir)
{
    int n = 0;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

// One file, written straight into its place: the error is the one the
// failing read or write met (QFile::copy would retry through the temporary
// folder and report the rename across file systems instead).
bool copyFile(const QString &from, const QString &to, QString *why)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        *why = in.errorString();
        return false;
    }
    // NewOnly refuses an existing target instead of overwriting it; a partly written file stays
    // behind and goes when the staging folder is removed.
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *why = out.errorString();
        return false;
    }
    // One 256 KiB buffer is reused for every chunk; a short write counts as a failure.
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            *why = in.errorString();
            return false;
        }
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n) {
            *why = out.errorString();
            return false;
        }
    }
    // Flush and close can each report a late write error, such as a full drive, so both are
    // checked before success.
    if (!out.flush()) {
        *why = out.errorString();
        return false;
    }
    out.close();
    if (out.error() != QFileDevice::NoError) {
        *why = out.errorString();
        return false;
    }
    return true;
}

bool copyInto(const QString &from, const QString &to, QProgressDialog *progress, int *done, QString *error)
{
    // Entries come in name order, hidden and system ones included; the done counter is shared
    // through the recursion.
    const QFileInfoList entries = QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &fi : entries) {
        const QString target = to + QLatin1Char('/') + fi.fileName();
        if (fi.isDir()) {
            // A folder that cannot be made is reported with the drive's shortage appended when
            // shortageOn finds one.
            if (!QDir().mkdir(target)) {
                *error = QStringLiteral("フォルダ %1 を作れません").arg(QDir::toNativeSeparators(target));
                const QString shortage = setup::shortageOn(to);
                if (!shortage.isEmpty())
                    *error += QLatin1Char('\n') + shortage;
                return false;
            }
            if (!copyInto(fi.filePath(), target, progress, done, error))
                return false;
        } else {
            // A link is copied as the file it names, as the Windows copy does.
            QString why;
            // QFileInfo follows a link, so exists() is false for a link whose target is gone, and
            // that is reported as a missing file rather than with a copy error.
            if (!fi.exists() || !copyFile(fi.filePath(), target, &why)) {
                *error = QStringLiteral("%1 をコピーできません（%2）").arg(QDir::toNativeSeparators(fi.filePath()),
                                                                          fi.exists() ? why : QStringLiteral("ファイルがありません"));
                const QString shortage = setup::shortageOn(to);
                if (!shortage.isEmpty())
                    *error += QLatin1Char('\n') + shortage;
                return false;
            }
            // Read-only stays read-only, as with the Windows copy.
            QFile::setPermissions(target, storedBits(fi.filePath()));
        }
        if (progress) {
            // Each finished entry moves the bar one step, a folder counted after its contents;
            // events are processed without user input so the window-modal box repaints while the
            // copy holds the event loop.
            progress->setValue(++*done);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    return true;
}

// Quotes one argument of an Exec line as the desktop entry format asks.
QString execArg(const QString &arg)
{
    // Characters that oblige an Exec argument to be quoted.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = arg.isEmpty();
    for (QChar c : arg)
        if (reserved.contains(c))
            quote = true;
    // Inside the double quotes only the double quote, backquote, dollar and backslash take a
    // backslash: /opt/my app/run becomes "/opt/my app/run", and an empty argument becomes "".
    if (!quote)
        return arg;
    QString out = QStringLiteral("\"");
    for (QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

// Escapes a value of type string (backslash, line breaks).
QString entryValue(const QString &v)
{
    // This escaping is applied on top of the Exec quoting, so a backslash in an argument is
    // doubled twice: a\b becomes "a\\b" from execArg and "a\\\\b" in the file.
    QString out;
    for (QChar c : v) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}

}  // namespace

namespace setup {

bool isReadOnly(const QString &path)
{
    // A missing path is never read-only.
    return QFileInfo::exists(path) && !(storedBits(path) & kWriteBits);
}

bool clearReadOnly(const QString &path)
{
    // Only the owner's write bit is added; group and other stay as they were.
    return QFile::setPermissions(path, storedBits(path) | QFileDevice::WriteOwner);
}

bool setReadOnlyAlone(const QString &path)
{
    // Keeps only the read bits, so 0755 becomes 0444 and 0600 becomes 0400.
    return QFile::setPermissions(path, storedBits(path) & kReadBits);
}

QString shortageOn(const QString &path)
{
    // The nearest folder that exists: the one asked about may be gone.
    QString dir = path;
    // Climbs to parent folders until one exists; the test against the parent stops at the root,
    // whose parent path is itself.
    while (!dir.isEmpty() && !QFileInfo(dir).isDir() && QFileInfo(dir).dir().path() != dir)
        dir = QFileInfo(dir).dir().path();
#ifdef Q_OS_UNIX
    struct statvfs st;
    if (::statvfs(QFile::encodeName(dir).constData(), &st) == 0) {
        // An f_files of 0 means the file system gives no inode count, so only a real count with
        // none left is taken as out of files; this check comes before the one for blocks.
        if (st.f_files > 0 && st.f_favail == 0)
            return QStringLiteral("インストール先のドライブに新しいファイルを作る余地がありません（ファイル数の上限）。");
        if (st.f_bavail == 0)
            return QStringLiteral("インストール先のドライブに空きがありません。");
    }
    return QString();
#else
    const QStorageInfo info(dir);
    // Without statvfs only a lack of bytes can be told.
    return info.isValid() && info.bytesAvailable() == 0 ? QStringLiteral("インストール先のドライブに空きがありません。")
                                                         : QString();
#endif
}

}  // namespace setup

bool CopyDirectoryTree(QWidget *owner, const QString &source, const QString &destination, QString *error)
{
    QString err;
    // Both paths are resolved and cleaned first, so the name taken from the source carries no
    // trailing separator.
    const QString from = QDir::cleanPath(paths::resolve(source));
    const QString into = QDir::cleanPath(paths::resolve(destination));
    const QString name = QFileInfo(from).fileName();
    const QString target = into + QLatin1Char('/') + name;
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!QFileInfo(from).isDir())
        return fail(QStringLiteral("コピー元のフォルダ %1 がありません").arg(QDir::toNativeSeparators(from)));
    if (!QFileInfo(into).isDir())
        return fail(QStringLiteral("コピー先のフォルダ %1 がありません").arg(QDir::toNativeSeparators(into)));
    if (QFileInfo::exists(target))
        return fail(QStringLiteral("%1 はすでにあります").arg(QDir::toNativeSeparators(target)));

    // The hidden staging folder sits in the destination folder itself, so the final rename stays
    // within one file system; it is removed with the object on every early return.
    QTemporaryDir staging(into + QStringLiteral("/.") + name + QStringLiteral("-copy-XXXXXX"));
    if (!staging.isValid()) {
        const QString shortage = setup::shortageOn(into);
        return fail(QStringLiteral("%1 に書き込めません").arg(QDir::toNativeSeparators(into))
                    + (shortage.isEmpty() ? QString() : QLatin1Char('\n') + shortage));
    }

    std::unique_ptr<QProgressDialog> progress;
    if (owner) {
        // No cancel button, so the copy cannot be broken off from the box; the maximum is the full
        // entry count, and minimum duration 0 shows the box at once.
        progress = std::make_unique<QProgressDialog>(QStringLiteral("コピーしています…"), QString(), 0, countEntries(from), owner);
        progress->setWindowTitle(QStringLiteral("コピー"));
        progress->setCancelButton(nullptr);
        progress->setMinimumDuration(0);
        progress->setWindowModality(Qt::WindowModal);
    }
    int done = 0;
    if (!copyInto(from, staging.path(), progress.get(), &done, &err))
        return fail(err);  // the staging folder goes with `staging`
    // The temporary folder is private (0700); the tree gets the usual folder bits.
    QFile::setPermissions(staging.path(), storedBits(from));
    // The rename is the only step that puts the tree under its final name, so a failure up to here
    // leaves nothing at target.
    if (!QDir().rename(staging.path(), target))
        return fail(QStringLiteral("%1 を作れません").arg(QDir::toNativeSeparators(target)));
    // After the rename the temporary path no longer exists; auto-remove is turned off so the
    // object does not act on it.
    staging.setAutoRemove(false);
    return true;
}

bool CreateShortcut(const QString &folder, const QString &linkName, const QString &target, const QString &arguments,
                    const QString &workingFolder, const QString &iconFile, int iconIndex, QString *error)
{
    const QString dir = paths::resolve(folder);
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!QFileInfo(dir).isDir())
        return fail(QStringLiteral("フォルダ %1 がありません").arg(folder));

    QString exec;
    // A drive map other than the default must reach the started program too.
    if (qEnvironmentVariableIsSet("TAMSEL_DRIVES"))
        exec = QStringLiteral("env ") + execArg(QStringLiteral("TAMSEL_DRIVES=") + paths::drivesRoot()) + QLatin1Char(' ');
    exec += execArg(paths::resolve(target));
    // The arguments are appended as given, without execArg quoting, so they must come already
    // quoted.
    if (!arguments.isEmpty())
        exec += QLatin1Char(' ') + arguments;
    // A literal percent sign is doubled because % starts field codes in an Exec line.
    exec.replace(QLatin1Char('%'), QStringLiteral("%%"));

    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    text += QStringLiteral("Name=") + entryValue(linkName) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + entryValue(exec) + QLatin1Char('\n');
    if (!workingFolder.isEmpty())
        text += QStringLiteral("Path=") + entryValue(paths::resolve(workingFolder)) + QLatin1Char('\n');
    if (!iconFile.isEmpty())
        text += QStringLiteral("Icon=") + entryValue(paths::resolve(iconFile)) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    Q_UNUSED(iconIndex);  // an icon file holds one icon here

    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves no half-written entry; an existing entry of the same name is replaced.
    QSaveFile f(dir + QLatin1Char('/') + linkName + QStringLiteral(".desktop"));
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit())
        return fail(f.errorString());
    // Desktops start only entries marked executable.
    QFile::setPermissions(f.fileName(), QFile::permissions(f.fileName()) | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                            QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    return true;
}
