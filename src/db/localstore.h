#pragma once
// The workstation's local database: one SQLite file in the local database
// folder, reached by every local table by the name dbisam_meisi.
//
// SQLite keeps no byte widths, so the widths are read from each table's
// declared column types (VARCHAR(n) / CHAR(n): n bytes of code page 932) and
// every text is cut to its width on writing, never splitting a character.
// SMALLINT holds 16 bits, INTEGER 32; BOOLEAN and DATE come back as bool and
// QDate.
//
//   LocalTable t(DataModule1()->DBISAMDatabase1, QStringLiteral("kanren_1"));
//   t.beginExclusive();
//   t.empty();
//   t.append({{"CAT_NO_MAST", 3}, {"CAT_NAME", name}, {"CAT_NO_SENTAKU", true}});
//   t.commit();
//   for (const LocalRow &r : t.rows()) ... r.value("CAT_NAME") ...
#include "core/error.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>

// The local database file is not a database, or is damaged inside: it cannot
// be used until 実行環境初期化 makes it again.
class LocalDamagedError : public AppError {
public:
    using AppError::AppError;
};

// One field of a local table as its script declares it.
struct LocalField {
    enum class Kind { Integer, SmallInt, Boolean, Date, Text, Other };
    QString name;          // as declared
    QString declaredType;  // e.g. "VARCHAR(100)"
    Kind kind = Kind::Other;
    int width = 0;         // bytes of a text field (0: no limit)
    bool fixed = false;    // CHAR(n)
    int keyPosition = 0;   // 1, 2, ... within the primary key; 0 outside it
};

// A declared type read into a field description (name left empty).
LocalField parseLocalFieldType(const QString &declaredType);

struct LocalTableInfo {
    QString name;  // as stored in the database
    QList<LocalField> fields;
    QList<int> key;  // field indexes of the primary key, in key order
    int indexOf(const QString &field) const;  // without regard to case; -1 when missing
};

// Field values by name (any case), e.g. {{"CAT_NO", 3}, {"CAT_NAME", name}}.
using LocalValues = QList<std::pair<QString, QVariant>>;

struct LocalRow {
    qint64 rowid = 0;  // insertion order; the handle for update and remove
    QVariantList values;  // in field order; null fields are invalid QVariants
    std::shared_ptr<const LocalTableInfo> info;
    QVariant value(const QString &field) const;  // throws AppError for an unknown field
};

class LocalStore {
public:
    static inline const QString kName = QStringLiteral("dbisam_meisi");
    static inline const QString kFileName = QStringLiteral("dbisam_meisi.sqlite");

    // Tools and tests may use a connection name of their own.
    explicit LocalStore(const QString &connectionName = kName);
    ~LocalStore();
    LocalStore(const LocalStore &) = delete;
    LocalStore &operator=(const LocalStore &) = delete;

    // The folder as given (a native or Windows-style path).
    void setFolder(const QString &folder);
    QString folder() const { return m_folder; }
    QString connectionName() const { return m_connection; }
    // The database file (drive map applied): in the folder, or in this
    // user's own data folder once open() has chosen that.
    QString filePath() const;

    // Opens the database file in the folder (created on first open); throws
    // AppError when the folder is missing or the file cannot be opened, and
    // LocalDamagedError when the file is not a sound database. When the
    // folder or its file belongs to another user (a program tree shared by
    // several users), this user's database is the one in the user's own
    // data folder (~/.local/share/meisi). The file and its journals are
    // made, or set, owner-only (0600).
    void open();
    // The last open() went to the user's own data folder.
    bool inOwnFolder() const { return m_inOwnFolder; }
    // The last open() made the file.
    bool madeNew() const { return m_madeNew; }
    // Closes the file; a write transaction still open is rolled back.
    void close();
    bool isOpen() const;

    // The open database fails the engine's own consistency check.
    bool isDamaged() const;
    // Closes the database and renames its file (with the engine's journal
    // files) to a dated name in the same folder, so that the next open makes a
    // new one. Returns the new name of the file; throws AppError when it
    // cannot be moved.
    QString setAsideDamaged();

    QSqlDatabase database() const;

    // Runs a statement text: one or more statements separated by ';' (outside
    // quotes and comments). Throws AppError with the engine's own text.
    void exec(const QString &sql);

    // A table of that name (without regard to case) exists.
    bool tableExists(const QString &table) const;
    // Opens the table for reading and closes it again; throws AppError with
    // the engine's text when it cannot be opened.
    void testOpen(const QString &table);
    QStringList tableNames() const;

    // The table's fields (cached until the schema or the connection changes).
    // Throws AppError when the table does not exist.
    std::shared_ptr<const LocalTableInfo> tableInfo(const QString &table);

    // Exclusive filling: one write transaction for the whole database, taken
    // at once (other programs wait or are refused). Nested calls are counted;
    // the outermost commit writes. rollback() undoes everything since the
    // outermost begin.
    void beginExclusive();
    void commit();
    void rollback();
    int transactionDepth() const { return m_depth; }
    // Grows with every outermost begin, so that a table can tell whether the
    // transaction it began is still the one going on.
    quint64 transactionSerial() const { return m_txSerial; }

    // Changes whenever prepared statements must be made again (open, close,
    // a schema change).
    quint64 generation() const { return m_generation; }

private:
    void choosePlace();
    void makePrivate();
    void ensureOpen() const;
    void run(QSqlQuery &q, const QString &sql);
    LocalDamagedError damaged() const;
    QString m_connection;
    QString m_folder;
    QString m_place;  // the folder open() chose
    bool m_inOwnFolder = false;
    bool m_madeNew = false;
    bool m_open = false;
    int m_depth = 0;
    quint64 m_txSerial = 0;
    quint64 m_generation = 1;
    QHash<QString, std::shared_ptr<const LocalTableInfo>> m_infos;  // by lower-case name
};

// A table or field name between double quotes, inner quotes doubled.
QString quoteLocalName(const QString &identifier);

// The statements of a script, split at ';' outside quotes and comments;
// pieces holding nothing but blanks and comments are left out.
QStringList splitSqlStatements(const QString &script);

// A table of the local database by name.
class LocalTable {
public:
    LocalTable(LocalStore &store, const QString &name);
    // An exclusive fill that was not committed is rolled back.
    ~LocalTable();
    LocalTable(const LocalTable &) = delete;
    LocalTable &operator=(const LocalTable &) = delete;

    QString name() const { return m_name; }
    LocalStore &store() const { return m_store; }

    // Opening checks that the table exists and reads its fields; the other
    // calls open it when needed. Throws AppError naming the table.
    void open();
    void close();
    bool isOpen() const { return m_info != nullptr; }
    const LocalTableInfo &info();

    void beginExclusive();
    void commit();
    void rollback();
    bool inExclusive() const;

    void empty();                           // removes every row
    qint64 append(const LocalValues &values);  // returns the new row's rowid
    void update(qint64 rowid, const LocalValues &values);  // edit and post
    void remove(qint64 rowid);

    QList<LocalRow> rows();  // in the order they were added
    qint64 count();
    // The row whose primary key equals key (one value per key field; text
    // cut to its width as on writing).
    std::optional<LocalRow> findByKey(const QVariantList &key);
    std::optional<LocalRow> findByKey(const QVariant &key) { return findByKey(QVariantList{key}); }

    // A value as it would be written into the field (cut, converted); throws
    // AppError for a value the field cannot hold.
    QVariant toStored(int field, const QVariant &value);

private:
    void sync();
    QSqlQuery &prepared(const QString &cacheKey, const QString &sql);
    std::pair<QList<int>, QVariantList> bind(const LocalValues &values);
    LocalRow readRow(QSqlQuery &q);
    QString selectList() const;

    LocalStore &m_store;
    QString m_name;
    std::shared_ptr<const LocalTableInfo> m_info;
    quint64 m_generation = 0;
    bool m_exclusive = false;
    quint64 m_txSerial = 0;
    QHash<QString, std::shared_ptr<QSqlQuery>> m_queries;  // prepared once, reused
};
