// The client library and the embedded engine's folders; signals and the
// engine's end.
#include "db/firebird_internal.h"

#include "core/private_folder.h"

#include <QDir>
#include <QFileInfo>

#include <functional>
#include <cstring>
#include <mutex>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <thread>

#include <climits>
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Firebird;

namespace fb {

using namespace detail;

namespace {

// Why local rosters cannot be opened (the folders are not fit); empty when
// they can. A server roster needs neither folder.
QString g_localRefusal;

// ---------------------------------------------------------------- client

// The engine's own folders: the root named by FIREBIRD (our firebird.conf
// with the packaged engine parts) and the lock folder named by
// FIREBIRD_LOCK. Both live where only this user can write, at one place per
// user, so that every program of the user meets in one lock folder and no
// other user can plant a plugin, a library or a databases.conf alias that
// the engine would load: $XDG_RUNTIME_DIR/meisi, else <cache>/meisi, with
// lock/ and firebird-<hash of firebird.conf>/ in it. A name in the shared
// temporary folder would be anyone's to make first.
const QString kEngineFolder = QStringLiteral("Firebird の作業フォルダ");

const char kBuiltInConf[] = "ServerMode = Classic\n";

QString packagedRoot()
{
    for (const char *c : {"/usr/lib/x86_64-linux-gnu/firebird/3.0", "/usr/lib/aarch64-linux-gnu/firebird/3.0",
                          "/usr/lib/firebird/3.0", "/usr/lib64/firebird", "/opt/firebird"})
        if (QFileInfo::exists(QString::fromLatin1(c) + QStringLiteral("/plugins/libEngine12.so")))
            return QString::fromLatin1(c);
    return {};
}

QString exeFolder()
{
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

QString cannotPrepare(const QString &path, int err)
{
    return QStringLiteral("%1 %2 を用意できません（%3）。")
        .arg(kEngineFolder, QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(err)));
}

bool removeEntry(const QString &path, const struct stat &st)
{
    if (S_ISDIR(st.st_mode))
        return QDir(path).removeRecursively();
    return ::unlink(nativeName(path).constData()) == 0 || errno == ENOENT;
}

// Nothing that another user (or root) left in the root is read: such an
// entry goes, which the folder's owner can always do.
QString dropForeign(const QString &dir)
{
    const QDir d(dir);
    for (const QString &name : d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString path = d.filePath(name);
        struct stat st;
        if (::lstat(nativeName(path).constData(), &st) != 0 || st.st_uid == ::geteuid())
            continue;
        if (!removeEntry(path, st))
            return QStringLiteral("%1 %2 に他の利用者のファイル %3 があり、削除できないため、安全のため使いません。"
                                  "このフォルダを削除してからもう一度実行して下さい（削除できないときはシステム管理者に依頼して下さい）。")
                .arg(kEngineFolder, QDir::toNativeSeparators(dir), name);
    }
    return {};
}

// A link of ours to a packaged part.
QString placeLink(const QString &target, const QString &link)
{
    const QByteArray l = nativeName(link), t = nativeName(target);
    auto isOurs = [&] {
        struct stat st;
        char buf[PATH_MAX];
        if (::lstat(l.constData(), &st) != 0 || !S_ISLNK(st.st_mode) || st.st_uid != ::geteuid())
            return false;
        const ssize_t n = ::readlink(l.constData(), buf, sizeof buf);
        return n == t.size() && std::memcmp(buf, t.constData(), size_t(n)) == 0;
    };
    if (isOurs())
        return {};
    struct stat st;
    if (::lstat(l.constData(), &st) == 0 && !removeEntry(link, st))
        return cannotPrepare(link, errno);
    // Another program of the user may have made it in the meantime.
    if (::symlink(t.constData(), l.constData()) != 0 && !(errno == EEXIST && isOurs()))
        return cannotPrepare(link, errno);
    return {};
}

// A file of ours with these bytes, written anew unless it is one already.
QString placeFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray p = nativeName(path);
    struct stat st;
    if (::lstat(p.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size == bytes.size()) {
        QFile cur(path);
        if (cur.open(QIODevice::ReadOnly) && cur.readAll() == bytes)
            return {};
    }
    // Written beside it and renamed over it: a program starting meanwhile
    // reads the old file or the new one, never half of one.
    const QByteArray tmp = p + ".new-" + QByteArray::number(::getpid());
    ::unlink(tmp.constData());
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return cannotPrepare(path, errno);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    const int err = done == bytes.size() ? 0 : errno;
    if (::close(fd) != 0 || err != 0 || ::rename(tmp.constData(), p.constData()) != 0) {
        const int why = err ? err : errno;
        ::unlink(tmp.constData());
        return cannotPrepare(path, why);
    }
    return {};
}

QString placeCopy(const QString &from, const QString &to)
{
    QFile src(from);
    if (!src.open(QIODevice::ReadOnly))
        return cannotPrepare(from, errno);
    const QByteArray bytes = src.readAll();
    if (src.error() != QFileDevice::NoError)
        return cannotPrepare(from, EIO);
    return placeFile(to, bytes);
}

// The base folder of the engine's folders, made and checked.
QString engineHome(QString *home)
{
    QString parent = privdir::runtimeFolder();
    if (parent.isEmpty()) {
        parent = privdir::cacheHome();
        if (const QString e = privdir::makeBase(parent, QStringLiteral("キャッシュフォルダ")); !e.isEmpty())
            return e;
    }
    *home = parent + QStringLiteral("/meisi");
    return privdir::make(parent, QStringLiteral("meisi"), kEngineFolder);
}

// The program's own engine configuration: firebird.conf from the program
// tree (bin/firebird/firebird.conf; built in when the tree has none), which
// runs the embedded engine in Classic server mode so that several programs
// of one user share a local roster. Firebird reads its configuration from
// the root named by FIREBIRD; the root also has to hold the packaged engine
// parts: links to the plugins and messages and a copy of the character set
// module (the engine finds a loaded module by its real path, which a link
// would move out of the root). One root per configuration: programs of
// another build may carry another firebird.conf.
QString prepareEngineRoot(const QString &home)
{
    const QString lib = packagedRoot();
    if (lib.isEmpty())
        return {};  // the client library's own root
    QByteArray conf(kBuiltInConf);
    QFile own(exeFolder() + QStringLiteral("/firebird/firebird.conf"));
    if (own.open(QIODevice::ReadOnly))
        conf = own.readAll();
    const QString name = QStringLiteral("firebird-%1").arg(qChecksum(conf), 4, 16, QLatin1Char('0'));
    const QString root = home + QLatin1Char('/') + name;
    QString e = privdir::make(home, name, kEngineFolder);
    if (e.isEmpty())
        e = dropForeign(root);
    if (e.isEmpty())
        e = privdir::make(root, QStringLiteral("intl"), kEngineFolder);
    if (e.isEmpty())
        e = dropForeign(root + QStringLiteral("/intl"));
    for (const char *part : {"plugins", "lib", "UDF", "firebird.msg"}) {
        const QString target = lib + QLatin1Char('/') + QLatin1String(part);
        if (e.isEmpty() && QFileInfo::exists(target))
            e = placeLink(target, root + QLatin1Char('/') + QLatin1String(part));
    }
    if (e.isEmpty())
        e = placeFile(root + QStringLiteral("/firebird.conf"), conf);
    if (e.isEmpty())
        e = placeCopy(lib + QStringLiteral("/plugins.conf"), root + QStringLiteral("/plugins.conf"));
    for (const char *part : {"libfbintl.so", "fbintl.conf"})
        if (e.isEmpty())
            e = placeCopy(lib + QStringLiteral("/intl/") + QLatin1String(part), root + QStringLiteral("/intl/") + QLatin1String(part));
    if (e.isEmpty())
        qputenv("FIREBIRD", nativeName(root));
    return e;
}

void prepareEnvironment()
{
    // File names travel as UTF-8 (see connectDpb); the engine turns them into
    // the locale's character set for the file system, which under C (or a
    // locale named but not generated) is ASCII. Qt takes file names as UTF-8
    // in any case, so the character type follows it.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
    // Folders named in the environment are the user's own choice.
    const bool lockGiven = !qEnvironmentVariableIsEmpty("FIREBIRD_LOCK");
    const bool rootGiven = !qEnvironmentVariableIsEmpty("FIREBIRD");
    if (lockGiven && rootGiven)
        return;
    QString home;
    QString e = engineHome(&home);
    if (e.isEmpty() && !lockGiven) {
        e = privdir::make(home, QStringLiteral("lock"), kEngineFolder);
        if (e.isEmpty())
            qputenv("FIREBIRD_LOCK", nativeName(home + QStringLiteral("/lock")));
    }
    if (e.isEmpty() && !rootGiven)
        e = prepareEngineRoot(home);
    g_localRefusal = e;
}

}  // namespace

namespace detail {

Client &client()
{
    static Client c;
    static std::once_flag once;
    std::call_once(once, [] {
        prepareEnvironment();
        c.master = fb_get_master_interface();
        c.provider = c.master->getDispatcher();
        c.util = c.master->getUtilInterface();
    });
    return c;
}

QString localRefusal()
{
    client();
    return g_localRefusal;
}

}  // namespace detail

// ---------------------------------------------------------------- signals

namespace {
bool g_signalsTaken = false;
}  // namespace

void handleSignals(const std::vector<int> &signalNumbers, std::function<void(int)> onSignal)
{
    if (g_signalsTaken)
        return;
    g_signalsTaken = true;
    // Blocked in every thread, received by one thread of ours that waits for
    // them: neither the client library's handlers nor the engine's threads
    // (whose waits a handler would interrupt) ever see them. Threads made
    // later inherit the blocked set, so this runs first thing in main().
    sigset_t set;
    sigemptyset(&set);
    for (int sig : signalNumbers)
        sigaddset(&set, sig);
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set, onSignal = std::move(onSignal)] {
        for (;;) {
            int sig = 0;
            if (::sigwait(&set, &sig) == 0)
                onSignal(sig);
        }
    }).detach();
}

void endNow(int status)
{
    // The engine rolls back what is active on each attachment as it shuts
    // them; nothing half-written is committed.
    Client &c = client();
    Status st;
    try {
        c.provider->shutdown(&st, 3000, fb_shutrsn_signal);
    } catch (const FbException &) {
    }
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

void shutdown()
{
    Client &c = client();
    if (c.shutDown)
        return;
    c.shutDown = true;
    Status st;
    try {
        c.provider->shutdown(&st, 0, fb_shutrsn_app_stopped);
    } catch (const FbException &) {
    }
}

IMaster *master() { return client().master; }

void raiseClientError(const FbException &e) { raise(e); }

}  // namespace fb
