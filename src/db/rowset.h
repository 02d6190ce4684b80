#pragma once
// A cached row set over a roster table: the rows a statement reads, edited,
// appended and deleted in memory, each row remembering its values as read.
// applyUpdates() ("send") runs the table's row statements for what changed,
// in the row set's transaction: the insert takes the new values by column
// name, the update and the delete find the row by its OLD_ values.
//
// A send is all or nothing: it runs under a savepoint, and when the server
// refuses a row (an existing key, a value too long) the statements already
// run are undone, the error is thrown and every pending edit stays, so the
// user can mend it and send again.
#include "db/firebird.h"
#include "db/row_statements.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

namespace fb {

class RowSet {
public:
    RowSet(Database &db, Transaction &tx);
    ~RowSet();
    RowSet(const RowSet &) = delete;
    RowSet &operator=(const RowSet &) = delete;

    void setSelectSql(const QString &sql);
    // The table's row statements (roster::rowStatements(), or texts of the
    // caller's own with the same parameter naming).
    void setStatements(const roster::RowStatements &s);
    // A parameter of the select statement (kept across opens).
    void setParam(const QString &name, const QVariant &value);

    // The byte width of a text column and its name for the user: a longer
    // value is refused before anything is sent.
    void setColumnLimit(const QString &column, int bytes, const QString &caption);

    // Reads every row (starting the transaction when needed) and closes the
    // cursor; pending edits of an earlier open are dropped.
    void open();
    // Forgets the rows and the pending edits; the transaction stays as it is.
    void close();
    bool isOpen() const { return m_open; }

    int rowCount() const { return int(m_rows.size()); }
    int columnCount() const { return int(m_columns.size()); }
    QStringList columnNames() const { return m_columns; }
    int columnIndex(const QString &name) const;  // -1 when missing (case ignored)

    QVariant value(int row, int col) const;
    QVariant value(int row, const QString &col) const;
    QVariant oldValue(int row, int col) const;  // as read; null for an appended row
    // An empty text is stored as null, as the grids enter it.
    void setValue(int row, int col, const QVariant &v);
    void setValue(int row, const QString &col, const QVariant &v);

    int appendRow();              // an empty row at the end; returns its index
    int insertRow(int before);    // an empty row before the given index
    void deleteRow(int row);

    bool isAppended(int row) const;
    bool isModified(int row) const;
    // Something would be sent: a changed, deleted or non-blank appended row.
    bool hasPendingChanges() const;

    // Sends the pending changes (deletions first, then changes and additions
    // in row order). Appended rows left wholly blank are not sent and stay.
    void applyUpdates();
    // Back to the values as read; deleted rows come back (at the end),
    // appended ones go.
    void cancelUpdates();

    void commitRetaining();  // commits, keeping the transaction and the rows
    void commit();           // commits; the rows stay in memory
    void rollback();         // rolls back and forgets the rows (close)

    Transaction &transaction() const { return m_tx; }

private:
    enum class State { Unchanged, Modified, Appended };
    struct Row {
        QVector<QVariant> cur;
        QVector<QVariant> old;
        QVector<QVariant> key;  // as read, texts as the stored bytes (for OLD_)
        State state = State::Unchanged;
    };
    struct Limit {
        int bytes;
        QString caption;
    };

    bool isBlank(const Row &r) const;
    void checkLimits(const Row &r) const;
    void bind(Query &q, const Row &r) const;
    void checkRow(int row) const;

    Database &m_db;
    Transaction &m_tx;
    QString m_selectSql;
    roster::RowStatements m_stmts;
    QHash<QString, QVariant> m_params;
    QHash<QString, Limit> m_limits;  // by upper-case column
    QStringList m_columns;
    QList<Row> m_rows;
    QList<Row> m_deleted;  // rows read and then deleted
    bool m_open = false;
    std::unique_ptr<Query> m_select, m_insert, m_update, m_delete, m_savepoint;
};

}  // namespace fb
