#include "support/fb_server.h"

#include "core/profile.h"
#include "db/firebird.h"
#include "db/roster_create.h"
#include "support/roster_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString kLibRoot = QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0");
const QString kSystemSecurityDb = QStringLiteral("/var/lib/firebird/3.0/system/security3.fdb");
const QString kServerBinary = QStringLiteral("/usr/sbin/firebird");

bool canBind(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = ::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// A port for a test server: below the kernel's range for outgoing
// connections, so that while the server is stopped no client of another
// suite running beside this one is given it, and reserved for this process
// by a lock that ends with it (suites run in parallel pick their own).
int freePort()
{
    int low = 32768;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) {
        const int l = QString::fromLatin1(range.readAll()).simplified().section(QLatin1Char(' '), 0, 0).toInt();
        if (l > 12000)
            low = l;
    }
    QDir().mkpath(QStringLiteral("/tmp/meisi-test-ports"));
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = 10000 + int(QRandomGenerator::global()->bounded(low - 10000));
        const QByteArray lock = QStringLiteral("/tmp/meisi-test-ports/%1.lock").arg(port).toLocal8Bit();
        const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        if (canBind(port))
            return port;  // fd stays open: the reservation lasts as long as this process
        ::close(fd);
    }
    return 0;
}

bool portAnswers(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// The server dies with the test process, even when that one crashes.
void dieWithParent() { ::prctl(PR_SET_PDEATHSIG, SIGKILL); }

}  // namespace

QString FbServer::password() { return env::kDefaultPassword; }

FbServer::FbServer()
{
    setupEmbeddedFirebird();  // this process's own engine keeps its lock folder
    if (!m_root.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    m_port = freePort();
    if (m_port == 0) {
        m_error = QStringLiteral("no free port");
        return;
    }
    if (!setupRoot())
        return;
    start();
}

FbServer::~FbServer() { stop(); }

QString FbServer::dbFolder() const { return m_root.path() + QStringLiteral("/db"); }

QString FbServer::name(const QString &file) const
{
    return QStringLiteral("127.0.0.1/%1:%2/%3").arg(m_port).arg(dbFolder(), file);
}

bool FbServer::isRunning() const { return m_proc && m_proc->state() == QProcess::Running; }

bool FbServer::setupRoot()
{
    const QString root = m_root.path();
    QDir().mkpath(root + QStringLiteral("/lock"));
    QDir().mkpath(dbFolder());
    // The packaged parts are shared; the configuration and security database are ours.
    for (const char *part : {"plugins", "lib", "UDF", "firebird.msg"})
        QFile::link(kLibRoot + QLatin1Char('/') + QLatin1String(part), root + QLatin1Char('/') + QLatin1String(part));
    // The character set module is a copy: the engine finds a module it loaded
    // by its real path, which a link would move out of our root, and then
    // reports every character set of it as not installed.
    QDir().mkpath(root + QStringLiteral("/intl"));
    for (const char *part : {"libfbintl.so", "fbintl.conf"})
        QFile::copy(kLibRoot + QStringLiteral("/intl/") + QLatin1String(part), root + QStringLiteral("/intl/") + QLatin1String(part));
    QFile::copy(kLibRoot + QStringLiteral("/plugins.conf"), root + QStringLiteral("/plugins.conf"));
    const QString secDb = root + QStringLiteral("/security3.fdb");
    if (!QFile::copy(kSystemSecurityDb, secDb)) {
        m_error = QStringLiteral("cannot copy %1").arg(kSystemSecurityDb);
        return false;
    }
    QFile(secDb).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    auto write = [&](const QString &file, const QString &text) {
        QFile f(root + QLatin1Char('/') + file);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text.toUtf8());
    };
    write(QStringLiteral("firebird.conf"), QStringLiteral("RemoteServicePort = %1\n"
                                                          "RemoteBindAddress = 127.0.0.1\n"
                                                          "SecurityDatabase = %2\n"
                                                          "UdfAccess = None\n"
                                                          "DefaultDbCachePages = 256\n")
                                               .arg(m_port)
                                               .arg(secDb));
    write(QStringLiteral("databases.conf"), QStringLiteral("security.db = %1\n{\n\tRemoteAccess = false\n}\n").arg(secDb));

    // SYSDBA's password, set on the security database by the engine itself.
    QProcess isql;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("FIREBIRD"), root);
    e.insert(QStringLiteral("FIREBIRD_LOCK"), root + QStringLiteral("/lock"));
    isql.setProcessEnvironment(e);
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), user(), secDb});
    if (!isql.waitForStarted()) {
        m_error = QStringLiteral("isql-fb does not start");
        return false;
    }
    isql.write(QStringLiteral("create or alter user SYSDBA password '%1';\ncommit;\n").arg(password()).toUtf8());
    isql.closeWriteChannel();
    isql.waitForFinished(60000);
    if (isql.exitCode() != 0) {
        m_error = QStringLiteral("setting the password failed: %1").arg(QString::fromLocal8Bit(isql.readAll()));
        return false;
    }
    return true;
}

bool FbServer::start()
{
    if (isRunning())
        return true;
    m_proc = std::make_unique<QProcess>();
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("FIREBIRD"), m_root.path());
    e.insert(QStringLiteral("FIREBIRD_LOCK"), m_root.path() + QStringLiteral("/lock"));
    // A server set up as the README says: file names in UTF-8, whatever the
    // locale of the test.
    e.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    m_proc->setProcessEnvironment(e);
    m_proc->setWorkingDirectory(m_root.path());
    m_proc->setProcessChannelMode(QProcess::MergedChannels);
    m_proc->setStandardOutputFile(m_root.path() + QStringLiteral("/server.log"), QIODevice::Append);
    m_proc->setChildProcessModifier(dieWithParent);
    m_proc->start(kServerBinary, {});
    if (!m_proc->waitForStarted()) {
        m_error = QStringLiteral("%1 does not start: %2").arg(kServerBinary, m_proc->errorString());
        m_proc.reset();
        return false;
    }
    // Up when the port answers (bounded: a server that never listens fails the fixture).
    QElapsedTimer t;
    t.start();
    while (!portAnswers(m_port)) {
        if (m_proc->state() != QProcess::Running || t.elapsed() > 60000) {
            QFile log(m_root.path() + QStringLiteral("/server.log"));
            log.open(QIODevice::ReadOnly);
            m_error = QStringLiteral("the server did not listen on %1: %2").arg(m_port).arg(QString::fromLocal8Bit(log.readAll()));
            stop(true);
            return false;
        }
        QThread::msleep(50);
    }
    m_error.clear();
    return true;
}

void FbServer::stop(bool abrupt)
{
    if (!m_proc)
        return;
    if (m_proc->state() != QProcess::NotRunning) {
        if (abrupt) {
            m_proc->kill();
        } else {
            m_proc->terminate();
            if (!m_proc->waitForFinished(30000))
                m_proc->kill();
        }
        m_proc->waitForFinished(30000);
    }
    m_proc.reset();
    // A new start may only begin when the port is free again.
    QElapsedTimer t;
    t.start();
    while (portAnswers(m_port) && t.elapsed() < 30000)
        QThread::msleep(50);
}

QString FbServer::createRoster(const QString &file)
{
    const QString n = name(file);
    roster::createRosterFromScripts(n, rosterScriptFolder(), user(), password());
    return n;
}

QString FbServer::isql(const QString &dbFile, const QString &script) const
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), user(), QStringLiteral("-password"),
                                        password(), name(dbFile)});
    p.waitForStarted();
    p.write(script.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return QString::fromLocal8Bit(p.readAll());
}
