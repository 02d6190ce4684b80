#pragma once
// A thin layer over the Firebird OO API (firebird/Interface.h).
//
// The connection names character set NONE: text crosses as code page 932
// bytes, converted by cp932 (src/core/text.h). Values always go in as bound
// parameters. Every Firebird error is thrown as AppError carrying the
// server's message decoded to Unicode.
#include "core/error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

namespace Firebird {
class IMaster;
class FbException;
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
class IMessageMetadata;
}  // namespace Firebird

namespace fb {

class Database;
class Transaction;
class Query;

// A Firebird error: the server's message (decoded to Unicode) plus its
// primary error code and SQLSTATE, for callers that tell conflicts apart.
class DbError : public AppError {
public:
    DbError(const QString &message, long code, const QString &sqlState)
        : AppError(message), m_code(code), m_sqlState(sqlState) {}
    long code() const { return m_code; }  // isc_... (0 when raised by the layer)
    const QString &sqlState() const { return m_sqlState; }

private:
    long m_code;
    QString m_sqlState;
};

// A statement text with its :name parameters replaced by '?' markers.
struct ParsedSql {
    QString sql;
    QStringList names;      // distinct names in order of first use, as first written
    std::vector<int> markers; // per marker: index into names
};
// :name outside '...' and q'x...x' literals, "..." identifiers, -- and /* */
// comments; names are letters, digits, '_' and '$'.
ParsedSql parseParams(const QString &sql);

// True for a name with a host part ("host:path", "host/port:path",
// "inet://..."); a one-letter drive ("D:\...") is local.
bool isRemoteName(const QString &name);

// Whether create() makes databases with forced (synchronous) writes; on by
// default. Tests and the build turn it off for speed (each page write would
// wait for the disk); a roster for use keeps it on.
void setForcedWritesOnCreate(bool on);

// For the services (backup and restore): the client's master interface (the
// embedded engine's root prepared), and a client error as a DbError thrown.
Firebird::IMaster *master();
[[noreturn]] void raiseClientError(const Firebird::FbException &e);

// One statement in a transaction of its own. readScalar: the first column of
// the first row (an invalid QVariant when there is no row), nothing kept;
// runCommitted: committed, and the rows it changed. Parameters by name.
QVariant readScalar(Database &db, const QString &sql, const QVariantMap &params = {});
qint64 runCommitted(Database &db, const QString &sql, const QVariantMap &params = {});

// Ends the engine's work before the process exits (embedded engine threads,
// open files). Safe to call when nothing was opened.
void shutdown();

// Ending on a signal. The client library installs handlers of its own for
// SIGINT and SIGTERM that keep the process alive with its connections shut.
// This call (first thing in main, before any thread starts) blocks the given
// signals in every thread and hands each arrival to onSignal(signal) on a
// thread of its own. endNow() then rolls back every transaction of the
// process, detaches, and ends it with the given status.
void handleSignals(const std::vector<int> &signalNumbers, std::function<void(int)> onSignal);
[[noreturn]] void endNow(int status);

// Test seam: counts the statements executed (Query::exec) and the commits
// asked for (Transaction::commit) from the moment it is armed, and makes the
// Nth of either fail with a DbError before it reaches the server, as a lost
// connection would. 0 leaves that kind alone. Process-wide. staysLost: from
// the first failure on, every later statement and commit fails too (a server
// that does not come back while the work runs).
namespace faults {
void arm(int failStatement, int failCommit, bool staysLost = false);
void disarm();
int statements();  // executed since arm()
int commits();
}  // namespace faults

class Database {
public:
    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // "host:path", "host/port:path": to the server unchanged; a local path
    // (native or Windows-style through the drive map): the embedded engine.
    void setDatabaseName(const QString &name);
    QString databaseName() const;
    void setCredentials(const QString &user, const QString &password);
    // The name and credentials of another connection, for a second
    // attachment to the same roster (one attachment serves one thread).
    void setConnectionFrom(const Database &other);
    // Same name and credentials.
    bool sameConnectionAs(const Database &other) const;
    // Asks the engine to end the statement running on this attachment in
    // another thread (that call fails with the engine's "cancelled" error).
    // The only call that may come from another thread; no-op when closed.
    void cancelRunning();

    // Attaches (throws AppError; no-op when open). From then on the
    // connection is wanted until close(): when it is lost (the server
    // restarted, the network gone) or an attach fails, every later
    // transaction or statement attaches again by itself, with the same name
    // and credentials, until one succeeds. An attach to a server waits at
    // most connectTimeout() seconds.
    void open();
    void close();  // rolls back every transaction still active on it; no attach again after it
    bool isOpen() const;
    // Attaches when the connection is wanted and not there (or lost);
    // throws the attach's error, or "not connected" when it is not wanted.
    void ensureOpen();
    // Tells the connection about an error of one of its calls: after a lost
    // connection the next use attaches again.
    void noteError(const DbError &e);

    // The longest wait of an attach to a server for its answer (seconds).
    static void setConnectTimeout(int seconds);
    static int connectTimeout();
    // Called while an attach to a server is under way in another thread,
    // when the attach was asked on the thread that set it (the windows'):
    // it returns once finished() is true, keeping the windows drawn and
    // showing that the program is connecting. Otherwise the attaching
    // thread simply waits.
    using AttachWait = std::function<void(const QString &name, const std::function<bool()> &finished)>;
    static void setAttachWait(AttachWait wait);

    // Creates a database file (SQL dialect 3) with the given page size and
    // default character set, and leaves it detached.
    static void create(const QString &name, const QString &user, const QString &password,
                       int pageSize = 4096, const QString &charset = QStringLiteral("SJIS_0208"));

    // Turns the forced (synchronous) writes of an existing database on or off.
    static void setForcedWrites(const QString &name, const QString &user, const QString &password, bool on);

    // Runs one statement in a transaction of its own and commits it.
    void executeImmediate(const QString &sql);

    // The name as handed to the Firebird client (drive map applied).
    static QString resolveName(const QString &name);

    Firebird::IAttachment *attachment() const;

private:
    friend class Transaction;
    friend class Query;
    void registerTx(Transaction *t);
    void unregisterTx(Transaction *t);
    void forgetTx(Transaction *t);
    void registerQuery(Query *q);
    void unregisterQuery(Query *q);
    void drop();  // detaches, keeping the connection wanted
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Snapshot (concurrency) isolation, wait on lock conflicts is off: a
// conflicting update is refused at once with the server's message. Writers
// that should queue behind each other instead set a lock wait, and those
// that must see what others committed meanwhile read committed.
class Transaction {
public:
    explicit Transaction(Database &db);
    ~Transaction();  // rolls back when active
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    enum class Isolation { Snapshot, ReadCommitted };
    // For the next start: the isolation, and how long a statement waits for
    // a row that another transaction holds before it fails with the lock
    // time-out (0: fails at once).
    void setMode(Isolation isolation, int lockWaitSeconds);

    void start();  // no-op when active
    bool isActive() const;
    void commit();
    void commitRetaining();  // commits and keeps the transaction (and its snapshot) going
    // First phase of a two-phase commit: after it the commit can no longer be
    // refused for the work done; rollback() is still possible.
    void prepare();
    void rollback();         // no-op when not active

    Database &database() const;
    Firebird::ITransaction *handle();  // starts the transaction when needed

private:
    friend class Database;
    friend class Query;
    void detachFromDatabase();  // the database closes under it
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A statement with :name parameters (parsed outside quotes and comments; a
// name may repeat). Prepared once; re-executed without preparing when only
// parameters change. Executing starts the transaction when it is not active.
class Query {
public:
    Query(Database &db, Transaction &tx);
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    void setSql(const QString &sql);  // same text again keeps the prepared statement
    QString sql() const;
    QStringList paramNames() const;   // distinct names in order of first use
    bool hasParam(const QString &name) const;

    // Off: the text goes to the server as it stands, colons and markers
    // unread (scripts, procedure bodies). On by default.
    void setParamCheck(bool on);
    bool paramCheck() const;

    // Null QVariant -> NULL. QString (encoded for the roster), QByteArray
    // (code page 932 bytes as they stand), int/qlonglong, QDate, QTime,
    // QDateTime, double, bool. Names are matched without regard to case; a
    // parameter never set is NULL. Unknown names throw AppError.
    void setParam(const QString &name, const QVariant &value);
    void clearParams();

    // Runs the statement; a select opens its cursor. A statement with outputs
    // that is not a select (EXECUTE PROCEDURE, ... RETURNING) makes its one
    // row current at once and next() returns false.
    void exec();
    bool next();      // fetches the next row of a select
    void close();     // closes the cursor (the transaction stays as it is)
    bool isSelect() const;

    int columnCount() const;
    QString columnName(int col) const;  // alias, upper case
    int columnIndex(const QString &name) const;  // -1 when missing
    bool isNull(int col) const;
    QVariant value(int col) const;  // int / qlonglong / QDate / QString (decoded) / double; null -> QVariant()
    QVariant value(const QString &name) const;
    QString text(int col) const;    // value as QString (dates ISO); null -> empty
    // The column's bytes as stored (text: code page 932, trailing blanks of
    // CHAR kept off); for compact lists that decode only when shown.
    QByteArray rawText(int col) const;
    // The same bytes without a copy; valid until the next fetch.
    QByteArrayView rawTextView(int col) const;
    // True for a CHAR or VARCHAR column in code page 932 (not UTF8): its
    // rawTextView() decodes with cp932::decode().
    bool isCodePageText(int col) const;

    qint64 rowsAffected() const;

    // The engine's plan of the statement (prepared when needed), e.g.
    // "PLAN (T_MEISI INDEX (PK_T_MEISI))"; for benchmarks and tests.
    QString plan();

private:
    friend class Database;
    void detachFromDatabase();  // frees the statement: the attachment goes away
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace fb
