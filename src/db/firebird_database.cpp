// fb::Database: attaching and detaching, the mark on a local roster file,
// creating rosters.
#include "db/firebird_internal.h"

#include "core/paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>

#include <cerrno>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

using namespace Firebird;

namespace fb {

using namespace detail;

namespace {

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

}  // namespace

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

// ---------------------------------------------------------------- Database

namespace {

// Before the engine opens a local roster: its folders must be fit, and no
// program of another lock folder may hold the file. Returns the mark's
// descriptor (-1 for a server roster).
int prepareLocal(const QString &resolved)
{
    client();
    if (resolved.isEmpty() || isRemoteName(resolved))
        return -1;
    if (const QString refusal = localRefusal(); !refusal.isEmpty())
        raiseLayer(refusal);
    return markRoster(resolved);
}

}  // namespace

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

namespace {

// Creates or attaches to a database with the block given and lets go at once
// (what the block asks is done on the way).
void touchDatabase(const QString &name, const QByteArray &dpb, bool create)
{
    const QString resolved = Database::resolveName(name);
    const QByteArray fname = clientName(resolved);
    RosterMark mark;
    mark.reset(prepareLocal(resolved));
    Status st;
    IAttachment *att = nullptr;
    const auto *block = reinterpret_cast<const unsigned char *>(dpb.constData());
    try {
        att = create ? client().provider->createDatabase(&st, fname.constData(), unsigned(dpb.size()), block)
                     : client().provider->attachDatabase(&st, fname.constData(), unsigned(dpb.size()), block);
        att->detach(&st);
    } catch (const FbException &e) {
        if (att)
            att->release();
        raise(e);
    }
}

}  // namespace

void Database::create(const QString &name, const QString &user, const QString &password, int pageSize,
                      const QString &charset)
{
    touchDatabase(name, connectDpb(user, password, pageSize, charset, g_forcedWritesOnCreate ? -1 : 0), true);
}

void Database::setForcedWrites(const QString &name, const QString &user, const QString &password, bool on)
{
    touchDatabase(name, connectDpb(user, password, 0, QString(), on ? 1 : 0), false);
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

}  // namespace fb
