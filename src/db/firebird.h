#pragma once
// A thin layer over the Firebird OO API (firebird/Interface.h).
//
// The connection names character set NONE: text crosses as code page 932
// bytes, converted by cp932 (src/core/text.h). Values always go in as bound
// parameters. Every Firebird error is thrown as AppError carrying the
// server's message decoded to Unicode.
#include "core/error.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
class IMessageMetadata;
}  // namespace Firebird

namespace fb {

class Transaction;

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

    void open();   // throws AppError; no-op when open
    void close();  // rolls back every transaction still active on it
    bool isOpen() const;

    // Creates a database file (SQL dialect 3) with the given page size and
    // default character set, and leaves it detached.
    static void create(const QString &name, const QString &user, const QString &password,
                       int pageSize = 4096, const QString &charset = QStringLiteral("SJIS_0208"));

    // Runs one statement in a transaction of its own and commits it.
    void executeImmediate(const QString &sql);

    // The name as handed to the Firebird client (drive map applied).
    static QString resolveName(const QString &name);

    Firebird::IAttachment *attachment() const;

private:
    friend class Transaction;
    void registerTx(Transaction *t);
    void unregisterTx(Transaction *t);
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Snapshot (concurrency) isolation, wait on lock conflicts is off: a
// conflicting update is refused at once with the server's message.
class Transaction {
public:
    explicit Transaction(Database &db);
    ~Transaction();  // rolls back when active
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void start();  // no-op when active
    bool isActive() const;
    void commit();
    void commitRetaining();  // commits and keeps the transaction (and its snapshot) going
    void rollback();         // no-op when not active

    Database &database() const;
    Firebird::ITransaction *handle();  // starts the transaction when needed

private:
    friend class Database;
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

    // Null QVariant -> NULL. QString (encoded for the roster), int/qlonglong,
    // QDate, double. Names are matched without regard to case.
    void setParam(const QString &name, const QVariant &value);
    void clearParams();

    void exec();      // runs the statement; a select opens its cursor
    bool next();      // fetches the next row of a select
    void close();     // closes the cursor (the transaction stays as it is)
    bool isSelect() const;

    int columnCount() const;
    QString columnName(int col) const;  // alias, upper case
    int columnIndex(const QString &name) const;  // -1 when missing
    bool isNull(int col) const;
    QVariant value(int col) const;  // int / qlonglong / QDate / QString (decoded) / double; null -> QVariant()
    QVariant value(const QString &name) const;
    QString text(int col) const;    // value as QString; null -> empty
    // The column's bytes as stored (text: code page 932, trailing blanks of
    // CHAR kept off); for compact lists that decode only when shown.
    QByteArray rawText(int col) const;

    qint64 rowsAffected() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace fb
