// Firebird OO API underneath fb::Database / Transaction / Query.
#include "db/firebird.h"

#include "core/paths.h"
#include "core/private_folder.h"
#include "core/text.h"

#include <firebird/Interface.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QSysInfo>
#include <QTime>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_set>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <thread>

#include <climits>
#include <fcntl.h>
#include <pwd.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Firebird;

namespace fb {

namespace {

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

// Why local rosters cannot be opened (the folders are not fit); empty when
// they can. A server roster needs neither folder.
QString g_localRefusal;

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

QByteArray nativeName(const QString &path) { return QFile::encodeName(path); }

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

// ---------------------------------------------------------------- local roster mark

// Engines that share a local roster file must share one lock folder. Two
// users' programs (or programs given different FIREBIRD_LOCK folders) would
// each keep a lock table of their own and both write the file: measured on
// Firebird 3.0.11 in Classic mode, two processes committed 3,000 inserts each
// without an error, 2,986 rows were left and validation found damaged pointer
// pages. So every program marks a local roster it opens, at a byte (far beyond
// any page) chosen by its lock folder, and refuses a file that a program of
// another lock folder has marked. The marks are shared fcntl locks on open
// file descriptions: they stay with our descriptor whatever the engine opens
// and closes on the same file, and the engine's own flock locks are apart
// from them.
constexpr off_t kMarkBase = off_t(1) << 61;
constexpr off_t kMarkSpan = off_t(1) << 40;

off_t markOf(QString lockFolder)
{
    if (lockFolder.isEmpty())
        lockFolder = QStringLiteral("/tmp/firebird");  // the engine's default
    const QString canonical = QFileInfo(lockFolder).canonicalFilePath();
    const QByteArray h = QCryptographicHash::hash(nativeName(canonical.isEmpty() ? QDir::cleanPath(lockFolder) : canonical),
                                                  QCryptographicHash::Sha1);
    quint64 v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | quint8(h.at(i));
    return off_t(v % quint64(kMarkSpan));
}

// The descriptor that holds the mark, or -1 when there is none to hold (a
// file that cannot be read, whose error the engine tells). Throws when
// another lock folder's program has the file open.
int markRoster(const QString &path)
{
    const int fd = ::open(nativeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const off_t mine = kMarkBase + markOf(qEnvironmentVariable("FIREBIRD_LOCK"));
    struct flock own {};
    own.l_type = F_RDLCK;
    own.l_whence = SEEK_SET;
    own.l_start = mine;
    own.l_len = 1;
    if (::fcntl(fd, F_OFD_SETLK, &own) != 0) {
        ::close(fd);
        return -1;  // a file system without such locks
    }
    // Marked before looking: of two programs starting together, the later
    // one to look sees the other.
    const std::pair<off_t, off_t> others[] = {{kMarkBase, mine - kMarkBase}, {mine + 1, kMarkBase + kMarkSpan - mine - 1}};
    for (const auto &[start, length] : others) {
        if (length <= 0)
            continue;
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = start;
        probe.l_len = length;
        if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) {
            ::close(fd);
            throw DbError(QStringLiteral("名簿ファイル %1 は他の利用者のプログラム（またはロックフォルダの違うプログラム）が開いているため、開けません。"
                                         "ローカルの名簿ファイルを同時に開けるのは一人の利用者のプログラムだけです。"
                                         "何人かで同時に使う名簿は Firebird サーバーに置いて下さい。")
                              .arg(QDir::toNativeSeparators(path)),
                          0, QString());
        }
    }
    return fd;
}

bool g_forcedWritesOnCreate = true;

struct Client {
    IMaster *master = nullptr;
    IProvider *provider = nullptr;
    IUtil *util = nullptr;
    bool shutDown = false;
};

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

// A status wrapper owned by one object; single-threaded use.
struct Status {
    IStatus *st;
    ThrowStatusWrapper w;
    Status() : st(client().master->getStatus()), w(st) {}
    ~Status() { st->dispose(); }
    ThrowStatusWrapper *operator&() { return &w; }
};

QString decodeMessage(const QByteArray &bytes)
{
    // Server texts are ASCII or UTF-8; user data quoted in them arrives as the
    // code page 932 bytes we sent.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(bytes);
    if (!utf8.hasError())
        return s;
    return cp932::decode(bytes);
}

DbError toError(IStatus *st)
{
    char buf[4096];
    client().util->formatStatus(buf, sizeof buf, st);
    QString msg = decodeMessage(QByteArray(buf)).trimmed();
    long code = 0;
    const ISC_STATUS *v = st->getErrors();
    if (v && v[0] == isc_arg_gds)
        code = v[1];
    char state[6] = {0};
    if (v)
        fb_sqlstate(state, v);
    return DbError(msg, code, QString::fromLatin1(state, int(strnlen(state, 5))));
}

// The connection to the server (or the engine) is gone.
bool isLostCode(long code)
{
    return code == isc_network_error || code == isc_net_read_err || code == isc_net_write_err ||
           code == isc_lost_db_connection || code == isc_conn_lost || code == isc_att_shutdown || code == isc_shutdown ||
           code == isc_bad_db_handle;
}

[[noreturn]] void raise(const FbException &e, Database *db = nullptr)
{
    DbError err = toError(e.getStatus());
    if (db)
        db->noteError(err);
    if (isLostCode(err.code()))
        throw DbError(QStringLiteral("データベースとの接続が切れました。この操作は行われず、書き込み中の内容は保存されていません。"
                                     "次の操作で自動的に接続し直します。\n（%1）")
                          .arg(err.message()),
                      err.code(), err.sqlState());
    throw err;
}

[[noreturn]] void raiseLayer(const QString &msg) { throw DbError(msg, 0, QString()); }

// A DPB or TPB built once and kept.
QByteArray buildXpb(unsigned kind, const std::function<void(IXpbBuilder *, ThrowStatusWrapper *)> &fill)
{
    Status st;
    IXpbBuilder *b = nullptr;
    try {
        b = client().util->getXpbBuilder(&st, kind, nullptr, 0);
        fill(b, &st);
        QByteArray out(reinterpret_cast<const char *>(b->getBuffer(&st)), int(b->getBufferLength(&st)));
        b->dispose();
        return out;
    } catch (const FbException &e) {
        if (b)
            b->dispose();
        raise(e);
    }
}

QByteArray transactionTpb(Transaction::Isolation isolation, int lockWaitSeconds)
{
    static std::mutex lock;
    static QHash<int, QByteArray> built;
    const int key = (lockWaitSeconds << 1) | int(isolation == Transaction::Isolation::ReadCommitted);
    std::lock_guard<std::mutex> g(lock);
    if (const auto it = built.constFind(key); it != built.constEnd())
        return it.value();
    const QByteArray tpb = buildXpb(IXpbBuilder::TPB, [&](IXpbBuilder *b, ThrowStatusWrapper *st) {
        if (isolation == Transaction::Isolation::ReadCommitted) {
            b->insertTag(st, isc_tpb_read_committed);
            b->insertTag(st, isc_tpb_rec_version);
        } else {
            b->insertTag(st, isc_tpb_concurrency);
        }
        if (lockWaitSeconds > 0) {
            b->insertTag(st, isc_tpb_wait);
            b->insertInt(st, isc_tpb_lock_timeout, lockWaitSeconds);
        } else {
            b->insertTag(st, isc_tpb_nowait);
        }
        b->insertTag(st, isc_tpb_write);
    });
    built.insert(key, tpb);
    return tpb;
}

constexpr int kDialect = 3;
// QDate julian day of 1858-11-17, day 0 of ISC_DATE.
constexpr qint64 kIscDateEpoch = 2400001;

ISC_DATE toIscDate(const QDate &d) { return ISC_DATE(d.toJulianDay() - kIscDateEpoch); }
QDate fromIscDate(ISC_DATE d) { return QDate::fromJulianDay(qint64(d) + kIscDateEpoch); }
ISC_TIME toIscTime(const QTime &t) { return ISC_TIME(t.msecsSinceStartOfDay()) * 10; }
QTime fromIscTime(ISC_TIME t) { return QTime::fromMSecsSinceStartOfDay(int(t / 10)); }

bool isUtf8Charset(unsigned cs)
{
    cs &= 0xFF;
    return cs == 3 /*UNICODE_FSS*/ || cs == 4 /*UTF8*/;
}

double scaled(qint64 v, int scale)
{
    double r = double(v);
    for (int i = 0; i < -scale; ++i)
        r /= 10;
    for (int i = 0; i < scale; ++i)
        r *= 10;
    return r;
}

}  // namespace

// ---------------------------------------------------------------- parsing

namespace {
inline bool isNameChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '$';
}
}  // namespace

ParsedSql parseParams(const QString &sql)
{
    ParsedSql out;
    QHash<QString, int> index;
    const qsizetype n = sql.size();
    out.sql.reserve(n);
    qsizetype i = 0;
    auto copyUntil = [&](qsizetype end) {
        out.sql += QStringView(sql).mid(i, end - i);
        i = end;
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            // Literal or quoted identifier; a doubled quote stays inside.
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            if (j >= n)
                j = n;
            copyUntil(j);
        } else if ((c == u'q' || c == u'Q') && i + 2 < n && sql[i + 1] == u'\'' &&
                   (i == 0 || !isNameChar(sql[i - 1]))) {
            // q'{...}' literal: ends at the closing delimiter followed by a quote.
            QChar open = sql[i + 2], close = open;
            if (open == u'(') close = u')';
            else if (open == u'[') close = u']';
            else if (open == u'{') close = u'}';
            else if (open == u'<') close = u'>';
            qsizetype j = i + 3;
            while (j + 1 < n && !(sql[j] == close && sql[j + 1] == u'\''))
                ++j;
            copyUntil(std::min(n, j + 2));
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            qsizetype j = sql.indexOf(u'\n', i);
            copyUntil(j < 0 ? n : j + 1);
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
            copyUntil(j < 0 ? n : j + 2);
        } else if (c == u':' && i + 1 < n && isNameChar(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            const QString key = name.toUpper();
            auto it = index.constFind(key);
            int slot;
            if (it == index.constEnd()) {
                slot = int(out.names.size());
                index.insert(key, slot);
                out.names.append(name);
            } else {
                slot = *it;
            }
            out.markers.push_back(slot);
            out.sql += u'?';
            i = j;
        } else {
            out.sql += c;
            ++i;
        }
    }
    return out;
}

bool isRemoteName(const QString &name)
{
    if (name.contains(QLatin1String("://")))
        return true;  // inet://, xnet://, wnet://
    if (name.startsWith(QLatin1String("\\\\")))
        return true;  // \\host\path
    const qsizetype colon = name.indexOf(u':');
    if (colon <= 1)
        return false;  // none, or a drive letter
    const QString host = name.left(colon);
    // host or host/port: no path separators before the port part
    const qsizetype slash = host.indexOf(u'/');
    const QString h = slash < 0 ? host : host.left(slash);
    if (h.isEmpty() || h.contains(u'\\') || h.startsWith(u'.'))
        return false;
    if (slash >= 0 && (slash == host.size() - 1 || host.indexOf(u'/', slash + 1) >= 0))
        return false;
    for (QChar ch : h)
        if (!(isNameChar(ch) || ch == u'.' || ch == u'-' || ch == u'[' || ch == u']' || ch == u':'))
            return false;
    return true;
}

void setForcedWritesOnCreate(bool on) { g_forcedWritesOnCreate = on; }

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

// ---------------------------------------------------------------- test seam

namespace {
std::atomic<int> g_failStatement{0}, g_failCommit{0}, g_statements{0}, g_commits{0};
std::atomic<bool> g_armed{false}, g_staysLost{false}, g_lost{false};

void countAndMaybeFail(std::atomic<int> &seen, const std::atomic<int> &failAt, const char *what)
{
    if (!g_armed.load(std::memory_order_relaxed))
        return;
    const int n = ++seen;
    const bool fail = g_lost.load() || (failAt.load() > 0 && n == failAt.load());
    if (fail && g_staysLost.load())
        g_lost = true;
    if (fail)
        throw DbError(QStringLiteral("試験用に %1 番目の%2を失敗させました。").arg(n).arg(QString::fromUtf8(what)),
                      335544721L /* isc_network_error */, QStringLiteral("08006"));
}
}  // namespace

namespace faults {
void arm(int failStatement, int failCommit, bool staysLost)
{
    g_statements = 0;
    g_commits = 0;
    g_failStatement = failStatement;
    g_failCommit = failCommit;
    g_staysLost = staysLost;
    g_lost = false;
    g_armed = true;
}
void disarm()
{
    g_armed = false;
    g_staysLost = false;
    g_lost = false;
    g_failStatement = 0;
    g_failCommit = 0;
}
int statements() { return g_statements.load(); }
int commits() { return g_commits.load(); }
}  // namespace faults

// ---------------------------------------------------------------- Database

namespace {

// The mark on a local roster file, held while attached (see markRoster).
class RosterMark {
public:
    RosterMark() = default;
    ~RosterMark() { reset(); }
    RosterMark(const RosterMark &) = delete;
    RosterMark &operator=(const RosterMark &) = delete;
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// Before the engine opens a local roster: its folders must be fit, and no
// program of another lock folder may hold the file. Returns the mark's
// descriptor (-1 for a server roster).
int prepareLocal(const QString &resolved)
{
    client();
    if (resolved.isEmpty() || isRemoteName(resolved))
        return -1;
    if (!g_localRefusal.isEmpty())
        raiseLayer(g_localRefusal);
    return markRoster(resolved);
}

}  // namespace

struct Database::Impl {
    QString name;
    QString user = QStringLiteral("sysdba");
    QString password = QStringLiteral("quartzine");
    IAttachment *att = nullptr;
    bool wanted = false;   // open() asked, close() not since
    bool lost = false;     // a call found the connection gone
    bool opening = false;  // an attach is under way (events run meanwhile)
    RosterMark mark;
    std::unordered_set<Transaction *> txs;
    std::unordered_set<Query *> queries;
    Status st;
};

Database::Database() : d(std::make_unique<Impl>()) {}


void Database::setDatabaseName(const QString &name) { d->name = name; }
QString Database::databaseName() const { return d->name; }

void Database::setCredentials(const QString &user, const QString &password)
{
    d->user = user;
    d->password = password;
}

void Database::setConnectionFrom(const Database &other)
{
    d->name = other.d->name;
    d->user = other.d->user;
    d->password = other.d->password;
}

bool Database::sameConnectionAs(const Database &other) const
{
    return d->name == other.d->name && d->user == other.d->user && d->password == other.d->password;
}

void Database::cancelRunning()
{
    IAttachment *att = d->att;
    if (!att)
        return;
    Status st;
    try {
        att->cancelOperation(&st.w, fb_cancel_raise);
    } catch (const FbException &) {
        // nothing was running
    }
}

IMaster *master() { return client().master; }

void raiseClientError(const FbException &e) { raise(e); }

QString Database::resolveName(const QString &name)
{
    if (name.isEmpty() || isRemoteName(name))
        return name;
    return paths::resolve(name);
}

namespace {
std::atomic<int> g_connectTimeout{10};

QByteArray connectDpb(const QString &user, const QString &password, int pageSize = 0, const QString &charset = {},
                      int forcedWrites = -1)
{
    // The file name and every text of the block go as UTF-8, and the engine is
    // told so: otherwise it reads them in the process's locale, which may be C.
    const QByteArray u = user.toUtf8(), p = password.toUtf8(), cs = charset.toLatin1();
    return buildXpb(IXpbBuilder::DPB, [&](IXpbBuilder *b, ThrowStatusWrapper *st) {
        b->insertTag(st, isc_dpb_utf8_filename);
        b->insertString(st, isc_dpb_user_name, u.constData());
        b->insertString(st, isc_dpb_password, p.constData());
        b->insertString(st, isc_dpb_lc_ctype, "NONE");
        b->insertInt(st, isc_dpb_sql_dialect, kDialect);
        // A server host that is down holds an attach for minutes otherwise.
        b->insertInt(st, isc_dpb_connect_timeout, g_connectTimeout.load());
        if (pageSize > 0)
            b->insertInt(st, isc_dpb_page_size, pageSize);
        if (!cs.isEmpty())
            b->insertString(st, isc_dpb_set_db_charset, cs.constData());
        if (forcedWrites >= 0)
            b->insertInt(st, isc_dpb_force_write, forcedWrites);
    });
}

// UTF-8, as the block says (see connectDpb).
QByteArray clientName(const QString &resolved) { return resolved.toUtf8(); }
}  // namespace

namespace {

// The OS login of this process, as the history of a roster names who made a
// change (every workstation connects as the same database user).
QByteArray osLogin()
{
    if (const struct passwd *pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return QByteArray(pw->pw_name);
    return qgetenv("USER");
}

// Tells the roster who works on this attachment: the history triggers read
// MEISI_USER and MEISI_HOST (an older program sets neither; the triggers then
// take the database user and the client address). Sent past the layer's
// statement count, as part of attaching; a failure leaves the triggers'
// fallback.
void tellWho(IAttachment *att)
{
    const QByteArray values[2] = {osLogin().left(255), QSysInfo::machineHostName().toUtf8().left(255)};
    IMetadataBuilder *b = nullptr;
    IMessageMetadata *m = nullptr;
    ITransaction *t = nullptr;
    try {
        Status st;
        b = client().master->getMetadataBuilder(&st, 2);
        for (unsigned i = 0; i < 2; ++i) {
            b->setType(&st, i, SQL_VARYING);
            b->setLength(&st, i, 255);
            b->setCharSet(&st, i, 0);
        }
        m = b->getMetadata(&st);
        std::vector<unsigned char> buf(m->getMessageLength(&st));
        for (unsigned i = 0; i < 2; ++i) {
            const unsigned short len = static_cast<unsigned short>(values[i].size());
            unsigned char *p = buf.data() + m->getOffset(&st, i);
            std::memcpy(p, &len, sizeof len);
            std::memcpy(p + sizeof len, values[i].constData(), len);
            const short notNull = 0;
            std::memcpy(buf.data() + m->getNullOffset(&st, i), &notNull, sizeof notNull);
        }
        t = att->startTransaction(&st, 0, nullptr);
        att->execute(&st, t, 0,
                     "execute block (u varchar(255) character set none = ?, h varchar(255) character set none = ?) as "
                     "declare r integer; begin "
                     "r = rdb$set_context('USER_SESSION', 'MEISI_USER', :u); "
                     "r = rdb$set_context('USER_SESSION', 'MEISI_HOST', :h); end",
                     3, m, buf.data(), nullptr, nullptr);
        t->commit(&st);
        t = nullptr;
    } catch (const FbException &) {
        if (t)
            t->release();
    }
    if (m)
        m->release();
    if (b)
        b->release();
}

}  // namespace

namespace {
Database::AttachWait g_attachWait;
std::atomic<std::thread::id> g_attachWaitThread;  // the windows' thread; other threads simply wait
}  // namespace

void Database::setConnectTimeout(int seconds) { g_connectTimeout = std::max(1, seconds); }
int Database::connectTimeout() { return g_connectTimeout.load(); }
void Database::setAttachWait(AttachWait wait)
{
    g_attachWait = std::move(wait);
    g_attachWaitThread = std::this_thread::get_id();
}

void Database::open()
{
    if (d->att && !d->lost)
        return;
    if (d->opening)
        raiseLayer(QStringLiteral("名簿に接続しています。接続が終わってからもう一度実行して下さい。"));
    drop();
    if (d->name.isEmpty())
        raiseLayer(QStringLiteral("データベース名が指定されていません。"));
    d->wanted = true;
    const QByteArray dpb = connectDpb(d->user, d->password);
    const QString resolved = resolveName(d->name);
    const QByteArray name = clientName(resolved);
    d->mark.reset(prepareLocal(resolved));
    IAttachment *att = nullptr;
    std::optional<DbError> failure;
    auto attach = [&] {
        Status st;
        try {
            att = client().provider->attachDatabase(&st, name.constData(), unsigned(dpb.size()),
                                                    reinterpret_cast<const unsigned char *>(dpb.constData()));
        } catch (const FbException &e) {
            // Never attached: the engine's own error, not a lost connection.
            failure = toError(e.getStatus());
        }
    };
    if (isRemoteName(resolved) && std::this_thread::get_id() == g_attachWaitThread.load() && g_attachWait) {
        // A server that does not answer holds the attach up to the connect
        // time-out: it runs on a thread of its own while the caller's
        // windows stay drawn and say that the program is connecting.
        d->opening = true;
        std::atomic<bool> done{false};
        std::thread t([&] {
            attach();
            done = true;
        });
        try {
            g_attachWait(d->name, [&] { return done.load(); });
        } catch (...) {
        }
        t.join();
        d->opening = false;
    } else {
        attach();
    }
    if (failure) {
        d->mark.reset();
        throw *failure;
    }
    d->att = att;
    tellWho(d->att);
}

void Database::ensureOpen()
{
    if (d->att && !d->lost)
        return;
    if (!d->wanted)
        raiseLayer(QStringLiteral("名簿に接続されていません。名簿の選択で名簿を選んで下さい。"));
    open();
}

void Database::noteError(const DbError &e)
{
    if (d->att && isLostCode(e.code()))
        d->lost = true;
}

void Database::close()
{
    d->wanted = false;
    drop();
}

void Database::drop()
{
    d->lost = false;
    if (!d->att)
        return;
    for (Query *q : d->queries)
        q->detachFromDatabase();
    for (Transaction *t : d->txs)
        t->detachFromDatabase();
    try {
        d->att->detach(&d->st);
    } catch (const FbException &) {
        // The connection is gone already; let go of the handle.
        d->att->release();
    }
    d->att = nullptr;
    d->mark.reset();
}

bool Database::isOpen() const { return d->att != nullptr; }

void Database::create(const QString &name, const QString &user, const QString &password, int pageSize,
                      const QString &charset)
{
    const QByteArray dpb = connectDpb(user, password, pageSize, charset, g_forcedWritesOnCreate ? -1 : 0);
    const QString resolved = resolveName(name);
    const QByteArray fname = clientName(resolved);
    RosterMark mark;
    mark.reset(prepareLocal(resolved));
    Status st;
    IAttachment *att = nullptr;
    try {
        att = client().provider->createDatabase(&st, fname.constData(), unsigned(dpb.size()),
                                               reinterpret_cast<const unsigned char *>(dpb.constData()));
        att->detach(&st);
    } catch (const FbException &e) {
        if (att)
            att->release();
        raise(e);
    }
}

void Database::setForcedWrites(const QString &name, const QString &user, const QString &password, bool on)
{
    const QByteArray dpb = connectDpb(user, password, 0, QString(), on ? 1 : 0);
    const QString resolved = resolveName(name);
    const QByteArray fname = clientName(resolved);
    RosterMark mark;
    mark.reset(prepareLocal(resolved));
    Status st;
    IAttachment *att = nullptr;
    try {
        att = client().provider->attachDatabase(&st, fname.constData(), unsigned(dpb.size()),
                                               reinterpret_cast<const unsigned char *>(dpb.constData()));
        att->detach(&st);
    } catch (const FbException &e) {
        if (att)
            att->release();
        raise(e);
    }
}

void Database::executeImmediate(const QString &sql)
{
    Transaction tx(*this);
    Query q(*this, tx);
    q.setParamCheck(false);
    q.setSql(sql);
    q.exec();
    tx.commit();
}

IAttachment *Database::attachment() const { return d->att; }

void Database::registerTx(Transaction *t) { d->txs.insert(t); }

void Database::unregisterTx(Transaction *t) { d->txs.erase(t); }
void Database::registerQuery(Query *q) { d->queries.insert(q); }
void Database::unregisterQuery(Query *q) { d->queries.erase(q); }

// ---------------------------------------------------------------- Transaction

struct Transaction::Impl {
    Database *db;
    ITransaction *tra = nullptr;
    Transaction::Isolation isolation = Transaction::Isolation::Snapshot;
    int lockWait = 0;
    quint64 generation = 0;  // grows with every start; cursors remember theirs
    Status st;
};

Transaction::Transaction(Database &db) : d(std::make_unique<Impl>())
{
    d->db = &db;
    db.registerTx(this);
}

Transaction::~Transaction()
{
    try {
        rollback();
    } catch (const AppError &) {
    }
    if (d->db) {
        d->db->forgetTx(this);
        d->db->unregisterTx(this);
    }
}

void Transaction::start()
{
    if (d->tra)
        return;
    if (!d->db)
        raiseLayer(QStringLiteral("名簿に接続されていません。名簿の選択で名簿を選んで下さい。"));
    // Every command begins with a transaction: while the connection is
    // gone (or was never made), each one attaches again.
    d->db->ensureOpen();
    const QByteArray tpb = transactionTpb(d->isolation, d->lockWait);
    auto begin = [&] {
        d->tra = d->db->attachment()->startTransaction(&d->st, unsigned(tpb.size()),
                                                        reinterpret_cast<const unsigned char *>(tpb.constData()));
    };
    try {
        begin();
    } catch (const FbException &e) {
        d->tra = nullptr;
        if (!isLostCode(toError(e.getStatus()).code()))
            raise(e);
        // Lost since the last call: attach again now, with the same name
        // and credentials. What was in flight stays rolled back.
        Database *db = d->db;
        db->drop();
        db->open();
        try {
            begin();
        } catch (const FbException &e2) {
            d->tra = nullptr;
            raise(e2, db);
        }
    }
    ++d->generation;
}

bool Transaction::isActive() const { return d->tra != nullptr; }

void Transaction::setMode(Isolation isolation, int lockWaitSeconds)
{
    d->isolation = isolation;
    d->lockWait = std::max(0, lockWaitSeconds);
}

void Transaction::commit()
{
    if (!d->tra)
        return;
    countAndMaybeFail(g_commits, g_failCommit, "確定");
    try {
        d->tra->commit(&d->st);  // releases the handle on success
        d->tra = nullptr;
    } catch (const FbException &e) {
        raise(e, d->db);
    }
}

void Transaction::commitRetaining()
{
    if (!d->tra)
        return;
    try {
        d->tra->commitRetaining(&d->st);
    } catch (const FbException &e) {
        raise(e, d->db);
    }
}

void Transaction::prepare()
{
    if (!d->tra)
        return;
    try {
        d->tra->prepare(&d->st, 0, nullptr);
    } catch (const FbException &e) {
        raise(e, d->db);
    }
}

void Transaction::rollback()
{
    if (!d->tra)
        return;
    ITransaction *t = d->tra;
    d->tra = nullptr;
    try {
        t->rollback(&d->st);  // releases the handle on success
    } catch (const FbException &e) {
        t->release();
        // With the connection gone, the server has rolled it back.
        const DbError err = toError(e.getStatus());
        if (d->db)
            d->db->noteError(err);
        if (!isLostCode(err.code()))
            raise(e);
    }
}

Database &Transaction::database() const { return *d->db; }

ITransaction *Transaction::handle()
{
    start();
    return d->tra;
}

void Transaction::detachFromDatabase()
{
    if (d->tra) {
        ITransaction *t = d->tra;
        d->tra = nullptr;
        try {
            t->rollback(&d->st);
        } catch (const FbException &) {
            t->release();
        }
    }
}

// ---------------------------------------------------------------- Query

namespace {

enum class Kind : unsigned char { Null, Text, Int, Double, Date, Time, Timestamp, Bool };

struct InSlot {
    Kind kind = Kind::Null;
    unsigned type = 0;     // SQL_* of our message
    unsigned length = 0;   // text capacity in bytes
    unsigned charset = 0;
    int scale = 0;
    int subType = 0;
    bool operator==(const InSlot &o) const
    {
        return kind == o.kind && type == o.type && length == o.length && charset == o.charset &&
               scale == o.scale && subType == o.subType;
    }
};

struct OutCol {
    unsigned type;
    unsigned offset;
    unsigned nullOffset;
    unsigned length;
    int scale;
    int subType;
    bool utf8;
    QString name;
};

}  // namespace

struct Query::Impl {
    Database *db;
    Transaction *tx;
    QString sqlText;
    bool paramCheck = true;
    ParsedSql parsed;
    QHash<QString, int> nameIndex;  // upper-case name -> index of names
    std::vector<QVariant> values;   // per name

    IStatement *stmt = nullptr;
    unsigned stmtType = 0;
    IMessageMetadata *described = nullptr;  // input as the server describes it
    std::vector<InSlot> describedSlots;

    IMessageMetadata *inMeta = nullptr;     // input as we send it
    std::vector<InSlot> inShape;
    std::vector<unsigned> inOffsets, inNullOffsets;
    std::vector<char> inBuf;

    IMessageMetadata *outMeta = nullptr;
    std::vector<OutCol> cols;
    std::vector<char> outBuf;
    QHash<QString, int> colIndex;

    IResultSet *rs = nullptr;
    quint64 rsGeneration = 0;
    bool rowValid = false;
    qint64 affected = -1;

    // Encoded text values of the current execution.
    std::vector<QByteArray> encoded;

    Status st;

    void freeCursor()
    {
        if (rs) {
            IResultSet *r = rs;
            rs = nullptr;
            // The cursor dies with its transaction; close it only while that lives.
            if (tx && tx->d->tra && tx->d->generation == rsGeneration) {
                try {
                    r->close(&st);  // releases on success
                    r = nullptr;
                } catch (const FbException &) {
                }
            }
            if (r)
                r->release();
        }
        rowValid = false;
    }

    void freeStatement()
    {
        freeCursor();
        auto rel = [](auto *&p) {
            if (p) {
                p->release();
                p = nullptr;
            }
        };
        rel(inMeta);
        rel(described);
        rel(outMeta);
        if (stmt) {
            try {
                stmt->free(&st);  // releases on success
            } catch (const FbException &) {
                stmt->release();
            }
            stmt = nullptr;
        }
        inShape.clear();
        describedSlots.clear();
        cols.clear();
        colIndex.clear();
    }

    void prepare();
    void buildInput();
    void fillInput();
    const char *cell(int col) const;
    void checkRow(int col) const;
};

// Queries that still name a transaction being destroyed drop their cursor.
void Database::forgetTx(Transaction *t)
{
    for (Query *q : d->queries)
        if (q->d->tx == t) {
            q->d->freeCursor();
            q->d->tx = nullptr;
        }
}

Database::~Database()
{
    close();
    // Transactions and queries that outlive us must not reach back.
    for (Transaction *t : d->txs)
        t->d->db = nullptr;
    for (Query *q : d->queries)
        q->d->db = nullptr;
}

Query::Query(Database &db, Transaction &tx) : d(std::make_unique<Impl>())
{
    Q_ASSERT(&tx.database() == &db);
    d->db = &db;
    d->tx = &tx;
    db.registerQuery(this);
}

Query::~Query()
{
    d->freeStatement();
    if (d->db)
        d->db->unregisterQuery(this);
}

void Query::detachFromDatabase() { d->freeStatement(); }

void Query::setSql(const QString &sql)
{
    if (sql == d->sqlText && (d->stmt || d->sqlText.isEmpty()))
        return;
    d->freeStatement();
    d->sqlText = sql;
    if (d->paramCheck) {
        d->parsed = parseParams(sql);
    } else {
        d->parsed = ParsedSql{sql, {}, {}};
    }
    d->nameIndex.clear();
    for (int i = 0; i < d->parsed.names.size(); ++i)
        d->nameIndex.insert(d->parsed.names[i].toUpper(), i);
    d->values.assign(d->parsed.names.size(), QVariant());
}

QString Query::sql() const { return d->sqlText; }
QStringList Query::paramNames() const { return d->parsed.names; }
bool Query::hasParam(const QString &name) const { return d->nameIndex.contains(name.toUpper()); }

void Query::setParamCheck(bool on)
{
    if (on == d->paramCheck)
        return;
    d->paramCheck = on;
    const QString s = d->sqlText;
    d->sqlText.clear();
    d->freeStatement();
    setSql(s);
}

bool Query::paramCheck() const { return d->paramCheck; }

void Query::setParam(const QString &name, const QVariant &value)
{
    auto it = d->nameIndex.constFind(name.toUpper());
    if (it == d->nameIndex.constEnd())
        raiseLayer(QStringLiteral("Parameter \"%1\" not found").arg(name));
    d->values[size_t(*it)] = value;
}

void Query::clearParams() { std::fill(d->values.begin(), d->values.end(), QVariant()); }

void Query::Impl::prepare()
{
    if (!db)
        raiseLayer(QStringLiteral("名簿に接続されていません。名簿の選択で名簿を選んで下さい。"));
    db->ensureOpen();
    const QByteArray text = cp932::encodeForRoster(parsed.sql);
    if (!tx)
        raiseLayer(QStringLiteral("The transaction of this query is gone"));
    ITransaction *t = tx->handle();
    try {
        stmt = db->attachment()->prepare(&st, t, unsigned(text.size()), text.constData(), kDialect,
                                         IStatement::PREPARE_PREFETCH_METADATA);
        stmtType = stmt->getType(&st);
        described = stmt->getInputMetadata(&st);
        const unsigned nIn = described->getCount(&st);
        if (nIn != parsed.markers.size()) {
            const unsigned have = unsigned(parsed.markers.size());
            freeStatement();
            raiseLayer(QStringLiteral("The statement has %1 parameter markers, %2 named parameters").arg(nIn).arg(have));
        }
        describedSlots.resize(nIn);
        for (unsigned i = 0; i < nIn; ++i) {
            InSlot &s = describedSlots[i];
            s.type = described->getType(&st, i);
            s.length = described->getLength(&st, i);
            s.charset = described->getCharSet(&st, i);
            s.scale = described->getScale(&st, i);
            s.subType = described->getSubType(&st, i);
        }
        IMessageMetadata *om = stmt->getOutputMetadata(&st);
        const unsigned nOut = om->getCount(&st);
        if (nOut == 0) {
            om->release();
        } else {
            outMeta = om;
            cols.resize(nOut);
            for (unsigned i = 0; i < nOut; ++i) {
                OutCol &c = cols[i];
                c.type = om->getType(&st, i);
                c.offset = om->getOffset(&st, i);
                c.nullOffset = om->getNullOffset(&st, i);
                c.length = om->getLength(&st, i);
                c.scale = om->getScale(&st, i);
                c.subType = om->getSubType(&st, i);
                c.utf8 = isUtf8Charset(om->getCharSet(&st, i));
                c.name = QString::fromUtf8(om->getAlias(&st, i));
            }
            outBuf.assign(om->getMessageLength(&st), 0);
        }
    } catch (const FbException &e) {
        freeStatement();
        raise(e, db);
    }
}

// Chooses our message layout from the values: text goes as VARYING with room
// for the value (so that the server, not the client, judges its length),
// numbers as BIGINT or DOUBLE, dates as DATE. The server converts to what it
// described. The layout is rebuilt only when it changes.
void Query::Impl::buildInput()
{
    const size_t n = parsed.markers.size();
    std::vector<InSlot> shape(n);
    encoded.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const QVariant &v = values[size_t(parsed.markers[i])];
        const InSlot &desc = describedSlots[i];
        InSlot &s = shape[i];
        encoded[i].clear();
        const bool descText = desc.type == SQL_TEXT || desc.type == SQL_VARYING;
        if (v.isNull() && v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QByteArray) {
            s = desc;
            s.kind = Kind::Null;
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::QString:
        case QMetaType::QByteArray: {
            encoded[i] = v.typeId() == QMetaType::QString ? cp932::encodeForRoster(v.toString()) : v.toByteArray();
            s.kind = Kind::Text;
            s.type = SQL_VARYING;
            s.charset = descText ? desc.charset : 0;
            const unsigned need = unsigned(encoded[i].size());
            if (need > 32765u)
                raiseLayer(QStringLiteral("Parameter \"%1\" is too long").arg(parsed.names[parsed.markers[i]]));
            // Room for what the server described; a longer value gets exactly
            // its own length, so that the server refuses it naming the real size.
            const unsigned room = descText ? std::max(desc.length, 1u) : 64u;
            s.length = need > room ? need : room;
            break;
        }
        case QMetaType::QDate:
            s.kind = Kind::Date;
            s.type = SQL_TYPE_DATE;
            s.length = sizeof(ISC_DATE);
            break;
        case QMetaType::QTime:
            s.kind = Kind::Time;
            s.type = SQL_TYPE_TIME;
            s.length = sizeof(ISC_TIME);
            break;
        case QMetaType::QDateTime:
            s.kind = Kind::Timestamp;
            s.type = SQL_TIMESTAMP;
            s.length = sizeof(ISC_TIMESTAMP);
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            s.kind = Kind::Double;
            s.type = SQL_DOUBLE;
            s.length = sizeof(double);
            break;
        case QMetaType::Bool:
            if (desc.type == SQL_BOOLEAN) {
                s.kind = Kind::Bool;
                s.type = SQL_BOOLEAN;
                s.length = 1;
                break;
            }
            [[fallthrough]];
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::Char:
        case QMetaType::UChar:
            s.kind = Kind::Int;
            s.type = SQL_INT64;
            s.length = sizeof(ISC_INT64);
            break;
        default:
            raiseLayer(QStringLiteral("Parameter \"%1\": unsupported value type %2")
                           .arg(parsed.names[parsed.markers[i]], QString::fromLatin1(v.typeName())));
        }
    }
    if (inMeta && shape == inShape)
        return;
    IMetadataBuilder *b = nullptr;
    try {
        b = described->getBuilder(&st);
        for (unsigned i = 0; i < n; ++i) {
            const InSlot &s = shape[i];
            if (s.kind == Kind::Null)
                continue;  // as described
            b->setType(&st, i, s.type);
            b->setSubType(&st, i, 0);
            b->setScale(&st, i, 0);
            b->setLength(&st, i, s.length);
            b->setCharSet(&st, i, s.charset);
        }
        IMessageMetadata *m = b->getMetadata(&st);
        b->release();
        b = nullptr;
        if (inMeta)
            inMeta->release();
        inMeta = m;
        inOffsets.resize(n);
        inNullOffsets.resize(n);
        for (unsigned i = 0; i < n; ++i) {
            inOffsets[i] = m->getOffset(&st, i);
            inNullOffsets[i] = m->getNullOffset(&st, i);
        }
        inBuf.assign(m->getMessageLength(&st), 0);
        inShape = std::move(shape);
    } catch (const FbException &e) {
        if (b)
            b->release();
        raise(e);
    }
}

void Query::Impl::fillInput()
{
    char *buf = inBuf.data();
    for (size_t i = 0; i < inShape.size(); ++i) {
        const InSlot &s = inShape[i];
        const QVariant &v = values[size_t(parsed.markers[i])];
        char *p = buf + inOffsets[i];
        ISC_SHORT *nul = reinterpret_cast<ISC_SHORT *>(buf + inNullOffsets[i]);
        *nul = s.kind == Kind::Null ? -1 : 0;
        switch (s.kind) {
        case Kind::Null:
            break;
        case Kind::Text: {
            const QByteArray &e = encoded[i];
            const ISC_USHORT len = ISC_USHORT(e.size());
            std::memcpy(p, &len, sizeof len);
            std::memcpy(p + 2, e.constData(), size_t(e.size()));
            break;
        }
        case Kind::Int: {
            const ISC_INT64 x = v.toLongLong();
            std::memcpy(p, &x, sizeof x);
            break;
        }
        case Kind::Double: {
            const double x = v.toDouble();
            std::memcpy(p, &x, sizeof x);
            break;
        }
        case Kind::Date: {
            const QDate dt = v.toDate();
            if (!dt.isValid())
                *nul = -1;
            else {
                const ISC_DATE x = toIscDate(dt);
                std::memcpy(p, &x, sizeof x);
            }
            break;
        }
        case Kind::Time: {
            const ISC_TIME x = toIscTime(v.toTime());
            std::memcpy(p, &x, sizeof x);
            break;
        }
        case Kind::Timestamp: {
            const QDateTime dt = v.toDateTime();
            if (!dt.isValid())
                *nul = -1;
            else {
                ISC_TIMESTAMP x{toIscDate(dt.date()), toIscTime(dt.time())};
                std::memcpy(p, &x, sizeof x);
            }
            break;
        }
        case Kind::Bool: {
            const FB_BOOLEAN x = v.toBool() ? FB_TRUE : FB_FALSE;
            std::memcpy(p, &x, sizeof x);
            break;
        }
        }
    }
}

void Query::exec()
{
    d->freeCursor();
    d->affected = -1;
    countAndMaybeFail(g_statements, g_failStatement, "文");
    if (!d->db)
        raiseLayer(QStringLiteral("名簿に接続されていません。名簿の選択で名簿を選んで下さい。"));
    // A statement prepared on a connection since lost is prepared again.
    d->db->ensureOpen();
    if (d->sqlText.trimmed().isEmpty())
        raiseLayer(QStringLiteral("The statement is empty"));
    if (!d->stmt)
        d->prepare();
    if (!d->tx)
        raiseLayer(QStringLiteral("The transaction of this query is gone"));
    ITransaction *t = d->tx->handle();
    IMessageMetadata *in = nullptr;
    void *inData = nullptr;
    if (!d->parsed.markers.empty()) {
        d->buildInput();
        d->fillInput();
        in = d->inMeta;
        inData = d->inBuf.data();
    }
    try {
        if (isSelect()) {
            d->rs = d->stmt->openCursor(&d->st, t, in, inData, d->outMeta, 0);
            d->rsGeneration = d->tx->d->generation;
        } else {
            d->stmt->execute(&d->st, t, in, inData, d->outMeta, d->outMeta ? d->outBuf.data() : nullptr);
            d->rowValid = d->outMeta != nullptr;
            d->affected = qint64(d->stmt->getAffectedRecords(&d->st));
        }
    } catch (const FbException &e) {
        raise(e, d->db);
    }
}

bool Query::next()
{
    d->rowValid = false;
    if (!d->rs)
        return false;
    if (!d->tx || !d->tx->d->tra || d->tx->d->generation != d->rsGeneration) {
        d->freeCursor();
        raiseLayer(QStringLiteral("The transaction of this cursor has ended"));
    }
    try {
        if (d->rs->fetchNext(&d->st, d->outBuf.data()) == IStatus::RESULT_OK) {
            d->rowValid = true;
            return true;
        }
    } catch (const FbException &e) {
        d->freeCursor();
        raise(e, d->db);
    }
    d->freeCursor();
    return false;
}

void Query::close() { d->freeCursor(); }

bool Query::isSelect() const
{
    return d->stmt && (d->stmtType == isc_info_sql_stmt_select || d->stmtType == isc_info_sql_stmt_select_for_upd);
}

int Query::columnCount() const { return int(d->cols.size()); }

QString Query::columnName(int col) const
{
    if (col < 0 || col >= int(d->cols.size()))
        return QString();
    return d->cols[size_t(col)].name;
}

int Query::columnIndex(const QString &name) const
{
    if (d->colIndex.isEmpty())
        for (int i = int(d->cols.size()) - 1; i >= 0; --i)
            d->colIndex.insert(d->cols[size_t(i)].name.toUpper(), i);
    return d->colIndex.value(name.toUpper(), -1);
}

void Query::Impl::checkRow(int col) const
{
    if (!rowValid)
        raiseLayer(QStringLiteral("No current row"));
    if (col < 0 || col >= int(cols.size()))
        raiseLayer(QStringLiteral("Column %1 out of range").arg(col));
}

const char *Query::Impl::cell(int col) const
{
    const OutCol &c = cols[size_t(col)];
    const char *buf = outBuf.data();
    if (*reinterpret_cast<const ISC_SHORT *>(buf + c.nullOffset))
        return nullptr;
    return buf + c.offset;
}

bool Query::isNull(int col) const
{
    d->checkRow(col);
    return d->cell(col) == nullptr;
}

QByteArrayView Query::rawTextView(int col) const
{
    d->checkRow(col);
    const char *p = d->cell(col);
    if (!p)
        return {};
    const OutCol &c = d->cols[size_t(col)];
    if (c.type == SQL_VARYING) {
        ISC_USHORT len;
        std::memcpy(&len, p, sizeof len);
        return QByteArrayView(p + 2, len);
    }
    if (c.type == SQL_TEXT) {
        qsizetype len = c.length;
        while (len > 0 && p[len - 1] == ' ')
            --len;
        return QByteArrayView(p, len);
    }
    return {};
}

bool Query::isCodePageText(int col) const
{
    if (col < 0 || col >= int(d->cols.size()))
        return false;
    const OutCol &c = d->cols[size_t(col)];
    return (c.type == SQL_TEXT || c.type == SQL_VARYING) && !c.utf8;
}

QByteArray Query::rawText(int col) const
{
    const OutCol &c = (d->checkRow(col), d->cols[size_t(col)]);
    if (c.type == SQL_VARYING || c.type == SQL_TEXT)
        return rawTextView(col).toByteArray();
    if (isNull(col))
        return QByteArray();
    return text(col).toUtf8();  // digits and dates: ASCII either way
}

QVariant Query::value(int col) const
{
    d->checkRow(col);
    const char *p = d->cell(col);
    if (!p)
        return QVariant();
    const OutCol &c = d->cols[size_t(col)];
    switch (c.type) {
    case SQL_TEXT:
    case SQL_VARYING: {
        const QByteArrayView v = rawTextView(col);
        return c.utf8 ? QString::fromUtf8(v) : cp932::decode(v.data(), v.size());
    }
    case SQL_SHORT: {
        ISC_SHORT x;
        std::memcpy(&x, p, sizeof x);
        return c.scale ? QVariant(scaled(x, c.scale)) : QVariant(int(x));
    }
    case SQL_LONG: {
        ISC_LONG x;
        std::memcpy(&x, p, sizeof x);
        return c.scale ? QVariant(scaled(x, c.scale)) : QVariant(int(x));
    }
    case SQL_INT64: {
        ISC_INT64 x;
        std::memcpy(&x, p, sizeof x);
        return c.scale ? QVariant(scaled(x, c.scale)) : QVariant(qlonglong(x));
    }
    case SQL_FLOAT: {
        float x;
        std::memcpy(&x, p, sizeof x);
        return double(x);
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double x;
        std::memcpy(&x, p, sizeof x);
        return x;
    }
    case SQL_TYPE_DATE: {
        ISC_DATE x;
        std::memcpy(&x, p, sizeof x);
        return fromIscDate(x);
    }
    case SQL_TYPE_TIME: {
        ISC_TIME x;
        std::memcpy(&x, p, sizeof x);
        return fromIscTime(x);
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP x;
        std::memcpy(&x, p, sizeof x);
        return QDateTime(fromIscDate(x.timestamp_date), fromIscTime(x.timestamp_time));
    }
    case SQL_BOOLEAN:
        return bool(*reinterpret_cast<const FB_BOOLEAN *>(p));
    case SQL_BLOB: {
        // Read whole; text blobs decoded like text columns.
        ISC_QUAD id;
        std::memcpy(&id, p, sizeof id);
        QByteArray data;
        IBlob *blob = nullptr;
        try {
            if (!d->tx)
                raiseLayer(QStringLiteral("The transaction of this query is gone"));
            blob = d->db->attachment()->openBlob(&d->st, d->tx->handle(), &id, 0, nullptr);
            char chunk[16384];
            for (;;) {
                unsigned got = 0;
                const int r = blob->getSegment(&d->st, sizeof chunk, chunk, &got);
                if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT)
                    data.append(chunk, got);
                else
                    break;
            }
            blob->close(&d->st);
            blob = nullptr;
        } catch (const FbException &e) {
            if (blob)
                blob->release();
            raise(e, d->db);
        }
        if (c.subType == 1)
            return c.utf8 ? QString::fromUtf8(data) : cp932::decode(data);
        return data;
    }
    default:
        return QVariant();
    }
}

QVariant Query::value(const QString &name) const
{
    const int col = columnIndex(name);
    if (col < 0)
        raiseLayer(QStringLiteral("Column \"%1\" not found").arg(name));
    return value(col);
}

QString Query::text(int col) const
{
    // Text columns, the most read, decoded straight from the row buffer.
    d->checkRow(col);
    const OutCol &c = d->cols[size_t(col)];
    if (c.type == SQL_TEXT || c.type == SQL_VARYING) {
        if (!d->cell(col))
            return QString();
        const QByteArrayView v = rawTextView(col);
        return c.utf8 ? QString::fromUtf8(v) : cp932::decode(v.data(), v.size());
    }
    const QVariant v = value(col);
    if (v.isNull())
        return QString();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate);
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(Qt::ISODate);
    return v.toString();
}

qint64 Query::rowsAffected() const { return d->affected; }

QString Query::plan()
{
    if (!d->db)
        raiseLayer(QStringLiteral("名簿に接続されていません。名簿の選択で名簿を選んで下さい。"));
    d->db->ensureOpen();
    if (!d->stmt)
        d->prepare();
    try {
        const char *p = d->stmt->getPlan(&d->st, false);
        return p ? QString::fromUtf8(p).trimmed() : QString();
    } catch (const FbException &e) {
        throw toError(e.getStatus());
    }
}

}  // namespace fb
