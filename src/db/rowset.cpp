/*
 * Keeps the rows a select statement reads in memory, lets them be edited, and sends the
 * differences back through the table's row statements. open() reads every row into m_rows with
 * three value copies: cur (edited), old (as read) and key (as read, texts as raw bytes). setValue,
 * insertRow and deleteRow change cur and the row's state, and deleteRow moves a read row into
 * m_deleted. applyUpdates() checks byte limits, then runs deletes, updates and inserts under one
 * savepoint, with parameters bound by name in bind(). cancelUpdates() returns every row to its old
 * values. The select text must be set before open(), and the statements before applyUpdates().
 */
#include "rowset.h"

#include "core/text.h"

namespace fb {

namespace {
// SAVEPOINT, ROLLBACK TO and RELEASE must all name this same savepoint.
const QString kSavepoint = QStringLiteral("ROWSET_SEND");

bool blankValue(const QVariant &v)
{
    // Only null or an empty string counts as blank; a string of spaces does not.
    return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}
}  // namespace

RowSet::RowSet(Database &db, Transaction &tx) : m_db(db), m_tx(tx) {}

RowSet::~RowSet() = default;

void RowSet::setSelectSql(const QString &sql) { m_selectSql = sql; }

void RowSet::setStatements(const roster::RowStatements &s) { m_stmts = s; }

void RowSet::setParam(const QString &name, const QVariant &value) { m_params.insert(name, value); }

void RowSet::setColumnLimit(const QString &column, int bytes, const QString &caption)
{
    // Upper-cased because checkLimits upper-cases the column names too, so a limit set as "m_no"
    // matches a column M_NO.
    m_limits.insert(column.toUpper(), Limit{bytes, caption});
}

void RowSet::open()
{
    // Rows and pending edits are dropped first, so they are gone even when the select fails.
    close();
    if (!m_select)
        m_select = std::make_unique<Query>(m_db, m_tx);
    Query &q = *m_select;
    q.setSql(m_selectSql);
    q.clearParams();
    // The parameters are kept in m_params, so every open binds them again.
    for (auto it = m_params.cbegin(); it != m_params.cend(); ++it)
        q.setParam(it.key(), it.value());
    q.exec();
    QStringList cols;
    for (int c = 0; c < q.columnCount(); ++c)
        cols << q.columnName(c);
    QList<Row> rows;
    while (q.next()) {
        Row r;
        r.cur.resize(cols.size());
        r.key.resize(cols.size());
        for (int c = 0; c < cols.size(); ++c) {
            r.cur[c] = q.value(c);
            // The stored bytes find the row even where two code points share
            // one character (NEC and JIS forms).
            r.key[c] = r.cur[c].typeId() == QMetaType::QString ? QVariant(q.rawText(c)) : r.cur[c];
        }
        // old is an exact copy of cur, while key holds the raw text, so an update finds the row by
        // the bytes read even if the decoded text differs.
        r.old = r.cur;
        rows.append(std::move(r));
    }
    // The cursor is closed once every row is read; from here on the row set works only in memory.
    q.close();
    m_columns = cols;
    m_rows = std::move(rows);
    m_open = true;
}

void RowSet::close()
{
    if (m_select)
        m_select->close();
    m_rows.clear();
    m_deleted.clear();
    m_open = false;
}

int RowSet::columnIndex(const QString &name) const
{
    // A linear search; with duplicate names the first match wins.
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns[c].compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

void RowSet::checkRow(int row) const
{
    if (row < 0 || row >= m_rows.size())
        throw AppError(QStringLiteral("行 %1 はありません。").arg(row + 1));
}

QVariant RowSet::value(int row, int col) const
{
    // Out of range gives an invalid QVariant instead of throwing, unlike setValue.
    if (row < 0 || row >= m_rows.size() || col < 0 || col >= m_columns.size())
        return {};
    return m_rows[row].cur[col];
}

QVariant RowSet::value(int row, const QString &col) const { return value(row, columnIndex(col)); }

QVariant RowSet::oldValue(int row, int col) const
{
    if (row < 0 || row >= m_rows.size() || col < 0 || col >= m_columns.size())
        return {};
    return m_rows[row].old[col];
}

void RowSet::setValue(int row, int col, const QVariant &v)
{
    checkRow(row);
    if (col < 0 || col >= m_columns.size())
        throw AppError(QStringLiteral("列 %1 はありません。").arg(col));
    // Blank input is stored as null, so writing "" into a null cell is no change.
    const QVariant nv = blankValue(v) ? QVariant() : v;
    Row &r = m_rows[row];
    // A change counts only if the values differ or their nullness differs, so going from null to a
    // value that compares equal still marks the row.
    if (r.cur[col] == nv && r.cur[col].isNull() == nv.isNull())
        return;
    r.cur[col] = nv;
    // An Appended row stays Appended, so it is inserted and never updated.
    if (r.state == State::Unchanged)
        r.state = State::Modified;
}

void RowSet::setValue(int row, const QString &col, const QVariant &v)
{
    const int c = columnIndex(col);
    if (c < 0)
        throw AppError(QStringLiteral("列 %1 はありません。").arg(col));
    setValue(row, c, v);
}

int RowSet::appendRow() { return insertRow(int(m_rows.size())); }

int RowSet::insertRow(int before)
{
    // Clamped: -5 inserts at 0, and an index past the end appends.
    before = qBound(0, before, int(m_rows.size()));
    Row r;
    // Every copy starts as nulls; an appended row is only inserted, so its key and old are never
    // used to find it.
    r.cur.resize(m_columns.size());
    r.old.resize(m_columns.size());
    r.key.resize(m_columns.size());
    r.state = State::Appended;
    m_rows.insert(before, std::move(r));
    return before;
}

void RowSet::deleteRow(int row)
{
    checkRow(row);
    // An appended row never reached the server, so it is just dropped; a read row is kept so its
    // delete can bind its key.
    Row r = m_rows.takeAt(row);
    if (r.state != State::Appended)
        m_deleted.append(std::move(r));
}

bool RowSet::isAppended(int row) const { return row >= 0 && row < m_rows.size() && m_rows[row].state == State::Appended; }

bool RowSet::isModified(int row) const { return row >= 0 && row < m_rows.size() && m_rows[row].state == State::Modified; }

bool RowSet::isBlank(const Row &r) const
{
    for (const QVariant &v : r.cur)
        if (!blankValue(v))
            return false;
    return true;
}

bool RowSet::hasPendingChanges() const
{
    if (!m_deleted.isEmpty())
        return true;
    for (const Row &r : m_rows)
        if (r.state == State::Modified || (r.state == State::Appended && !isBlank(r)))
            return true;
    return false;
}

void RowSet::checkLimits(const Row &r) const
{
    for (int c = 0; c < m_columns.size(); ++c) {
        const auto it = m_limits.constFind(m_columns[c].toUpper());
        // Only text values are checked; nulls and other types are skipped.
        if (it == m_limits.cend() || r.cur[c].typeId() != QMetaType::QString)
            continue;
        const QString text = r.cur[c].toString();
        QString bad;
        // Unencodable characters are refused before length: with a 10-byte limit, six two-byte
        // characters (12 bytes) are refused.
        if (!cp932::canEncode(text, &bad))
            throw EncodeError(QStringLiteral("「%1」に使えない文字「%2」があります。").arg(it->caption, bad));
        const qsizetype len = cp932::byteLength(text);
        if (len > it->bytes)
            throw AppError(cp932::tooLongMessage(it->caption, it->bytes, len) + QLatin1Char('\n') + text);
    }
}

void RowSet::bind(Query &q, const Row &r) const
{
    q.clearParams();
    // Names come from the statement text; OLD_M_NO binds M_NO's key value, and M_NO binds its
    // current one. Every parameter must match a column of the select, or this throws.
    for (const QString &name : q.paramNames()) {
        const bool old = name.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive);
        const QString column = old ? name.mid(4) : name;
        const int c = columnIndex(column);
        if (c < 0)
            throw AppError(QStringLiteral("行の文のパラメータ %1 に当たる列がありません。").arg(name));
        q.setParam(name, old ? r.key[c] : r.cur[c]);
    }
}

void RowSet::applyUpdates()
{
    // With nothing to send, no savepoint is taken at all.
    if (!hasPendingChanges())
        return;
    // Refuse bad values before anything goes out.
    for (const Row &r : m_rows)
        if (r.state != State::Unchanged)
            checkLimits(r);

    // Each statement kind gets one query, made on first use and reused. An empty text means the
    // set cannot be written; the throw happens inside the try, so the savepoint is rolled back.
    auto prepare = [this](std::unique_ptr<Query> &q, const QString &sql) -> Query & {
        if (sql.isEmpty())
            throw AppError(QStringLiteral("この一覧は書き込めません。"));
        if (!q)
            q = std::make_unique<Query>(m_db, m_tx);
        q->setSql(sql);
        return *q;
    };
    if (!m_savepoint)
        m_savepoint = std::make_unique<Query>(m_db, m_tx);

    m_tx.start();
    // The savepoint limits a failure to this send's statements; earlier work in the same
    // transaction stays.
    m_savepoint->setSql(QStringLiteral("SAVEPOINT ") + kSavepoint);
    m_savepoint->exec();
    try {
        // Deletions go first, so an appended row may reuse the key of a deleted one.
        for (const Row &r : m_deleted) {
            Query &q = prepare(m_delete, m_stmts.remove);
            bind(q, r);
            q.exec();
        }
        for (const Row &r : m_rows) {
            if (r.state == State::Modified) {
                Query &q = prepare(m_update, m_stmts.update);
                bind(q, r);
                q.exec();
                // The row went away or changed its key under us (another
                // workstation): say so instead of dropping the edit silently.
                if (q.rowsAffected() == 0)
                    throw AppError(QStringLiteral("他の端末で変更または削除された行があるため、登録できません。一覧を開き直してください。"));
            } else if (r.state == State::Appended && !isBlank(r)) {
                Query &q = prepare(m_insert, m_stmts.insert);
                bind(q, r);
                q.exec();
            }
        }
    } catch (...) {
        // A failing rollback is swallowed so that the original error is the one rethrown.
        try {
            m_savepoint->setSql(QStringLiteral("ROLLBACK TO SAVEPOINT ") + kSavepoint);
            m_savepoint->exec();
        } catch (...) {
            // The server error below is the one the user needs to see.
        }
        // Row states, m_deleted and the values are untouched, so the same send can be retried.
        throw;
    }
    m_savepoint->setSql(QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint);
    m_savepoint->exec();

    // Sent rows now match the server: old and key take cur, so the next update finds a row by the
    // values just written. Blank appended rows stay Appended.
    m_deleted.clear();
    for (Row &r : m_rows) {
        if (r.state == State::Appended && isBlank(r))
            continue;
        r.old = r.cur;
        r.key = r.cur;
        r.state = State::Unchanged;
    }
}

void RowSet::cancelUpdates()
{
    // The list is rebuilt: appended rows are dropped, read rows are restored, and deleted rows
    // come back at the end in deletion order.
    QList<Row> rows;
    for (Row &r : m_rows) {
        if (r.state == State::Appended)
            continue;
        r.cur = r.old;
        r.state = State::Unchanged;
        rows.append(std::move(r));
    }
    for (Row &r : m_deleted) {
        r.cur = r.old;
        r.state = State::Unchanged;
        rows.append(std::move(r));
    }
    m_rows = std::move(rows);
    m_deleted.clear();
}

void RowSet::commitRetaining() { m_tx.commitRetaining(); }

void RowSet::commit() { m_tx.commit(); }

void RowSet::rollback()
{
    // Rows are forgotten before the rollback, so they are gone even when it throws.
    close();
    m_tx.rollback();
}

}  // namespace fb
