#pragma once
// A real Firebird 3 server for tests of several workstations: the packaged
// server binary started as a child of the test on 127.0.0.1 with a free port,
// its own configuration root (FIREBIRD), security database (SYSDBA's password
// = the environment file's default), lock folder and database folder. It is
// stopped by the destructor; should the test process die, the kernel kills it
// with its parent.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class FbServer {
public:
    // Starts the server; isRunning() tells whether it came up (error() says
    // why not).
    FbServer();
    ~FbServer();
    FbServer(const FbServer &) = delete;
    FbServer &operator=(const FbServer &) = delete;

    static QString user() { return QStringLiteral("SYSDBA"); }
    static QString password();  // the environment file's default password

    bool isRunning() const;
    QString error() const { return m_error; }
    int port() const { return m_port; }
    // Folder for the databases of this server.
    QString dbFolder() const;
    // "127.0.0.1/PORT:<dbFolder>/<file>"
    QString name(const QString &file) const;

    // A roster made from the delivered creation scripts through the server;
    // returns its name.
    QString createRoster(const QString &file = QStringLiteral("meisi.fdb"));

    // abrupt: SIGKILL, as a crash or a pulled cable; else an orderly stop.
    void stop(bool abrupt = false);
    // Starts again on the same port and folders (after stop()).
    bool start();

    // Runs isql-fb against the server as SYSDBA on a script; returns its
    // output (stdout and stderr).
    QString isql(const QString &dbFile, const QString &script) const;

private:
    bool setupRoot();
    QTemporaryDir m_root;
    std::unique_ptr<QProcess> m_proc;
    int m_port = 0;
    QString m_error;
};
