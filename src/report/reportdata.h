#pragma once
// Where reports take their rows from: a data connection, registered by name
// the way the screens own their report connections, over a row source.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

// Rows with named fields. A report reads fields by name, without regard to
// case; refresh() is called once at the start of every run so that the run
// prints the rows as they stand then.
class ReportDataSource {
public:
    virtual ~ReportDataSource() = default;
    virtual void refresh() {}
    virtual QStringList fieldNames() const = 0;
    virtual int rowCount() const = 0;
    // Null for an unknown field or a row out of range.
    virtual QVariant field(int row, const QString &name) const = 0;

    bool hasField(const QString &name) const;
};

// A table of a SQLite database, every column, rows in rowid order (the order
// in which they were added). Throws AppError when the table cannot be read.
class SqliteTableSource : public ReportDataSource {
public:
    SqliteTableSource(const QSqlDatabase &db, const QString &table);

    void refresh() override;
    QStringList fieldNames() const override { return m_fields; }
    int rowCount() const override { return int(m_rows.size()); }
    QVariant field(int row, const QString &name) const override;

    QString table() const { return m_table; }

private:
    QSqlDatabase m_db;
    QString m_table;
    QStringList m_fields;
    std::vector<std::vector<QVariant>> m_rows;
};

// A data connection: registered under its name for as long as the object
// lives (a screen keeps it as a member). A later registration of the same
// name hides an earlier one until it ends.
class ReportConnection {
public:
    ReportConnection(const QString &name, std::shared_ptr<ReportDataSource> source);
    ~ReportConnection();
    ReportConnection(const ReportConnection &) = delete;
    ReportConnection &operator=(const ReportConnection &) = delete;

    QString name() const { return m_name; }
    ReportDataSource *source() const { return m_source.get(); }

    // The source registered under name (without regard to case), or null.
    static ReportDataSource *find(const QString &name);

private:
    QString m_name;
    std::shared_ptr<ReportDataSource> m_source;
};
