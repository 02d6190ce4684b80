/*
 * Supplies report rows and finds them by name. refresh() reads a whole SQLite table into memory,
 * and field() then answers from that snapshot by column name, without regard to case. Each
 * ReportConnection adds itself to one process-wide list while it lives, and find() looks a source
 * up in that list by name.
 */
#include "reportdata.h"

#include "core/error.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

bool ReportDataSource::hasField(const QString &name) const
{
    return fieldNames().contains(name, Qt::CaseInsensitive);
}

SqliteTableSource::SqliteTableSource(const QSqlDatabase &db, const QString &table)
    : m_db(db), m_table(table)
{
}

void SqliteTableSource::refresh()
{
    m_fields.clear();
    m_rows.clear();
    // Puts the name in double quotes with each quote doubled, as SQL identifiers require, so a"b
    // is sent as "a""b".
    QString quoted = m_table;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select * from \"%1\" order by rowid").arg(quoted))) {
        // A table without rowid keeps its own order.
        if (!q.exec(QStringLiteral("select * from \"%1\"").arg(quoted)))
            throw AppError(QStringLiteral("印刷データのテーブル「%1」を読めません。\n%2")
                               .arg(m_table, q.lastError().text()));
    }
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        m_fields.append(rec.fieldName(i));
    while (q.next()) {
        // Each row holds one value per column, in the order fieldNames() gives, so field() can
        // index it by column position.
        std::vector<QVariant> row(size_t(rec.count()));
        for (int i = 0; i < rec.count(); ++i)
            row[size_t(i)] = q.value(i);
        m_rows.push_back(std::move(row));
    }
}

QVariant SqliteTableSource::field(int row, const QString &name) const
{
    if (row < 0 || row >= rowCount())
        return {};
    // Searches linearly on every call, and the first column whose name matches without regard to
    // case wins.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return m_rows[size_t(row)][size_t(i)];
    return {};
}

namespace {

std::vector<ReportConnection *> &registry()
{
    // A function-local static is built on first use, so a connection constructed during static
    // initialisation still finds the list ready.
    static std::vector<ReportConnection *> r;
    return r;
}

}  // namespace

ReportConnection::ReportConnection(const QString &name, std::shared_ptr<ReportDataSource> source)
    : m_name(name), m_source(std::move(source))
{
    registry().push_back(this);
}

ReportConnection::~ReportConnection()
{
    auto &r = registry();
    // Removes every entry for this object, so find() cannot return the source of a destroyed
    // connection.
    std::erase(r, this);
}

ReportDataSource *ReportConnection::find(const QString &name)
{
    const auto &r = registry();
    // Walking from the newest end is what makes the latest registration of a name win.
    for (auto it = r.rbegin(); it != r.rend(); ++it)
        if ((*it)->m_name.compare(name, Qt::CaseInsensitive) == 0)
            return (*it)->m_source.get();
    return nullptr;
}
