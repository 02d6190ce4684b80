/*
 * Keeps a search's card list in memory as packed CP932 bytes, shows it as a table, loads it on a
 * worker thread and filters it by ticked values. CardListModel stores each row's text columns
 * behind length prefixes in large byte chunks, with the card number and the row's place in a
 * RowRef. fill() reads an executed query at once, while append() takes blocks built by a Packer on
 * the worker. CardListLoader's thread runs the statement, packs rows into blocks and queues them
 * back to the loader's own thread, where a generation number drops every block of a search that
 * was stopped or replaced. CardListFilter keeps rows whose raw bytes are in each filtered column's
 * accepted set, and rebuilds those sets whenever the model is reset.
 */
#include "cardlist.h"

#include "core/error.h"
#include "core/text.h"
#include "core/textfold.h"
#include "db/engine_error.h"
#include "db/firebird.h"

#include <QCollator>
#include <unicode/ucol.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QScopeGuard>

#include <algorithm>
#include <cstring>
#include <limits>

namespace cardlist {
// Old parameters are cleared first, so a reused query carries none of the previous search's
// values.
void bind(fb::Query &q, const search::Statement &s)
{
    q.setSql(s.sql);
    q.clearParams();
    for (const auto &p : s.params)
        q.setParam(p.first, p.second);
}
}  // namespace cardlist

namespace {
// Size of an ordinary storage chunk (1 MiB); reserve() gives a larger row a chunk of its own.
constexpr qsizetype kChunkSize = 1 << 20;
constexpr int kTextCount = CardListModel::ColumnCount - 1;
// Field length prefix: 0..253 the length itself, 254 two more bytes follow,
// 255 null.
constexpr unsigned char kLong = 254, kNull = 255;

// The query column read into each model column. Column 0, the card number, lives in RowRef and not
// in the packed bytes.
const char *const kColumnNames[CardListModel::ColumnCount] = {"M_NO",         "SIMEI_MAE",   "SIMEI_ATO",
                                                              "C_JYUSYO_SI",  "C_JYUSYO_TYO", "KAISYA_NAME",
                                                              "GYOSYU_NAME",  "C_TEL",       "YOMI"};
}  // namespace

CardListModel::CardListModel(QObject *parent) : QAbstractTableModel(parent)
{
    const char *const headings[ColumnCount] = {"No", "姓", "名", "市郡(会社)", "町域(会社)", "会社名", "業種", "TEL", "名前読み"};
    for (int i = 0; i < ColumnCount; ++i)
        m_headings[i] = QString::fromUtf8(headings[i]);
}

CardListModel::~CardListModel() = default;

void CardListModel::setHeading(int column, const QString &text)
{
    if (column < 0 || column >= ColumnCount)
        return;
    m_headings[column] = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

const char *CardListModel::columnName(int column) { return column >= 0 && column < ColumnCount ? kColumnNames[column] : ""; }

// The range ColSei..ColGyosyu inclusive, so this depends on those columns staying adjacent in the
// enum.
bool CardListModel::hasValueFilter(int column) { return column >= ColSei && column <= ColGyosyu; }

// Starts a new chunk when there is none or the request would pass kChunkSize. Chunks are separate
// heap arrays, so pointers already handed out stay valid as m_chunks grows. Example: with 1 048
// 000 bytes used, a 600-byte row starts a new 1 MiB chunk and the last 576 bytes stay unused.
char *CardListModel::reserve(qsizetype bytes)
{
    if (m_chunks.empty() || m_chunkUsed + bytes > kChunkSize) {
        m_chunks.push_back(std::make_unique<char[]>(size_t(std::max(kChunkSize, bytes))));
        // Counts bytes allocated, not used, for storageBytes().
        m_chunkBytes += std::max(kChunkSize, bytes);
        m_chunkUsed = 0;
    }
    char *p = m_chunks.back().get() + m_chunkUsed;
    m_chunkUsed += bytes;
    return p;
}

void CardListModel::clear()
{
    beginResetModel();
    m_matchText = {};
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_chunks.clear();
    m_chunkUsed = 0;
    m_chunkBytes = 0;
    m_inOrder = true;
    endResetModel();
}

// Stable, so rows with equal numbers keep their arrival order.
void CardListModel::sortByNumber()
{
    if (m_inOrder)
        return;
    beginResetModel();
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const RowRef &a, const RowRef &b) { return a.mNo < b.mNo; });
    m_inOrder = true;
    endResetModel();
}

// A column the statement lacks gets index -1 and is packed as null. An exact check whose column is
// missing throws, since no row could be tested against it.
CardListModel::Packer::Packer(const fb::Query &q, const QList<search::ExactCheck> &checks)
{
    for (int c = 0; c < ColumnCount; ++c)
        m_idx[c] = q.columnIndex(QString::fromLatin1(kColumnNames[c]));
    for (const search::ExactCheck &c : checks) {
        const int idx = q.columnIndex(c.column);
        if (idx < 0)
            throw AppError(QStringLiteral("一覧の列 %1 がないため、検索条件を確かめられません。").arg(c.column));
        m_checks.emplace_back(idx, c.pattern);
    }
}

bool CardListModel::Packer::passes(const fb::Query &q) const
{
    // A null never matches; a non-null value is tested on its raw bytes.
    for (const auto &[idx, pattern] : m_checks)
        if (q.isNull(idx) || !search::likeMatch(q.rawTextView(idx), pattern))
            return false;
    return true;
}

// Returns false and adds nothing when the checks reject the row. Text columns 1..ColumnCount-1 are
// written in order, each as a length prefix and its bytes, cut to 65535 bytes so two length bytes
// suffice. Example: a 300-byte value is written as 254, 0x2C, 0x01 and its 300 bytes; a 12-byte
// one as 12 and its bytes.
bool CardListModel::Packer::add(const fb::Query &q)
{
    if (!m_checks.empty() && !passes(q))
        return false;
    std::vector<char> &out = m_block.bytes;
    m_block.offsets.push_back(quint32(out.size()));
    for (int c = 1; c < ColumnCount; ++c) {
        if (m_idx[c] < 0 || q.isNull(m_idx[c])) {
            out.push_back(char(kNull));
            continue;
        }
        const QByteArrayView v = q.rawTextView(m_idx[c]);
        const qsizetype len = std::min<qsizetype>(v.size(), 0xFFFF);
        if (len < kLong) {
            out.push_back(char(len));
        } else {
            out.push_back(char(kLong));
            out.push_back(char(len & 0xFF));
            out.push_back(char(len >> 8));
        }
        out.insert(out.end(), v.data(), v.data() + len);
    }
    // A missing or null M_NO is stored as 0.
    m_block.nos.push_back(m_idx[ColNo] < 0 || q.isNull(m_idx[ColNo]) ? 0 : q.value(m_idx[ColNo]).toInt());
    return true;
}

// m_block is reset explicitly, because a moved-from block's vectors are in no specified state.
CardListModel::Block CardListModel::Packer::take()
{
    Block b = std::move(m_block);
    m_block = Block{};
    return b;
}

// Each accepted row is taken as a one-row block and copied into the shared chunks through
// reserve(), so rows sit back to back. On any exception the model is left empty and the reset is
// closed before the exception goes on.
void CardListModel::fill(fb::Query &q, const QList<search::ExactCheck> &checks)
{
    beginResetModel();
    m_rows.clear();
    m_chunks.clear();
    m_chunkUsed = 0;
    m_chunkBytes = 0;
    m_inOrder = true;
    try {
        Packer packer(q, checks);
        while (q.next()) {
            if (!packer.add(q))
                continue;
            Block b = packer.take();
            char *p = reserve(qsizetype(b.bytes.size()));
            std::memcpy(p, b.bytes.data(), b.bytes.size());
            if (!m_rows.empty() && b.nos[0] < m_rows.back().mNo)
                m_inOrder = false;
            // The last chunk, since reserve() has just returned memory in it.
            m_rows.push_back({b.nos[0], quint32(m_chunks.size() - 1), quint32(p - m_chunks.back().get())});
        }
    } catch (...) {
        m_rows.clear();
        m_chunks.clear();
        m_chunkUsed = 0;
        m_chunkBytes = 0;
        endResetModel();
        throw;
    }
    m_rows.shrink_to_fit();
    endResetModel();
}

// The block's bytes go into one chunk of exactly their size, so each row's offset in the block is
// its offset in that chunk. An empty block changes nothing.
void CardListModel::append(Block &&b)
{
    if (b.nos.empty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(b.nos.size()) - 1);
    auto chunk = std::make_unique<char[]>(b.bytes.size());
    std::memcpy(chunk.get(), b.bytes.data(), b.bytes.size());
    m_chunkBytes += qint64(b.bytes.size());
    m_chunks.push_back(std::move(chunk));
    // Later rows go to a chunk of their own, not after these.
    m_chunkUsed = kChunkSize;
    const quint32 index = quint32(m_chunks.size() - 1);
    for (size_t i = 0; i < b.nos.size(); ++i) {
        if (!m_rows.empty() && b.nos[i] < m_rows.back().mNo)
            m_inOrder = false;
        m_rows.push_back({b.nos[i], index, b.offsets[i]});
    }
    endInsertRows();
}

const char *CardListModel::rowData(int row) const
{
    const RowRef &r = m_rows[size_t(row)];
    return m_chunks[r.chunk].get() + r.offset;
}

// Walks the prefixes from the row's start to text field textIndex (model column minus one);
// nothing stops the walk at the row's end, so textIndex must be a valid field. A null reports
// length 0. Example: prefixes 3, 255, 254 0x2C 0x01 give field 0 of 3 bytes, field 1 null, field 2
// of 300 bytes.
const char *CardListModel::field(const char *p, int textIndex, qsizetype *len, bool *null)
{
    for (int i = 0;; ++i) {
        const unsigned char b = static_cast<unsigned char>(*p++);
        qsizetype l = 0;
        bool isNull = false;
        if (b == kNull)
            isNull = true;
        else if (b == kLong) {
            l = qsizetype(static_cast<unsigned char>(p[0])) | (qsizetype(static_cast<unsigned char>(p[1])) << 8);
            p += 2;
        } else
            l = b;
        if (i == textIndex) {
            *len = l;
            *null = isNull;
            return p;
        }
        p += l;
    }
}

// A null cell comes back as an empty view, like an empty value; isNull() tells them apart.
QByteArrayView CardListModel::packedCell(const char *row, int column)
{
    qsizetype len;
    bool null;
    const char *p = field(row, column - 1, &len, &null);
    return QByteArrayView(p, len);
}

int CardListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }
int CardListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount + (m_matchText ? 1 : 0);
}

// The first call inserts the column; later calls only announce that all its cells changed.
void CardListModel::setMatchColumn(const QString &heading, std::function<QString(int)> text)
{
    const bool added = !m_matchText;
    if (added)
        beginInsertColumns({}, ColMatch, ColMatch);
    m_matchHeading = heading;
    m_matchText = std::move(text);
    if (added)
        endInsertColumns();
    else if (!m_rows.empty())
        emit dataChanged(index(0, ColMatch), index(int(m_rows.size()) - 1, ColMatch));
}

// Copies each row's card number and the raw bytes of the column's value, with
// offsets[i]..offsets[i+1] bounding row i, so the static sortOrder() needs no model. The number
// and match columns copy no bytes.
CardListModel::SortSource CardListModel::sortSource(int column) const
{
    SortSource s;
    s.column = column;
    // Names go by the reading.
    const int from = column == ColSei || column == ColMei ? int(ColYomi) : column;
    s.nos.reserve(m_rows.size());
    s.offsets.reserve(m_rows.size() + 1);
    for (size_t r = 0; r < m_rows.size(); ++r) {
        s.nos.push_back(m_rows[r].mNo);
        s.offsets.push_back(quint32(s.bytes.size()));
        if (from > ColNo && from < ColumnCount) {
            const QByteArrayView v = packedCell(rowData(int(r)), from);
            s.bytes.insert(s.bytes.end(), v.begin(), v.end());
        }
    }
    s.offsets.push_back(quint32(s.bytes.size()));
    return s;
}

// Returns a permutation: element i is the model row that should come i-th. Other columns compare
// one byte key per row, and equal keys fall back to ascending card number even when descending.
std::vector<int> CardListModel::sortOrder(const SortSource &s, Qt::SortOrder order)
{
    const size_t n = s.nos.size();
    std::vector<int> rows(n);
    for (size_t i = 0; i < n; ++i)
        rows[i] = int(i);
    const bool descending = order == Qt::DescendingOrder;
    if (s.column == ColNo || s.column == ColMatch) {
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            return descending ? s.nos[size_t(a)] > s.nos[size_t(b)] : s.nos[size_t(a)] < s.nos[size_t(b)];
        });
        return rows;
    }
    // One key a row: bytes that compare as the order wants.
    std::vector<std::string> keys(n);
    const bool byReading = s.column == ColSei || s.column == ColMei || s.column == ColYomi;
    UErrorCode status = U_ZERO_ERROR;
    // If no collator is opened, the remaining columns' keys stay empty and those rows end up in
    // number order.
    UCollator *coll = byReading || s.column == ColTel ? nullptr : ucol_open("ja", &status);
    textfold::Options fold;
    fold.dropBlanks = true;
    for (size_t i = 0; i < n; ++i) {
        const QString text = cp932::decode(s.bytes.data() + s.offsets[i], qsizetype(s.offsets[i + 1] - s.offsets[i]));
        if (byReading) {
            keys[i] = textfold::fold(text, fold).toUtf8().toStdString();
        } else if (s.column == ColTel) {
            // Only digits count: "03-1234-5678" and "03 1234 5678" both give "0312345678".
            for (const QChar c : text)
                if (c.isDigit())
                    keys[i] += char('0' + c.digitValue());
        } else if (coll && !text.isEmpty()) {
            uint8_t buf[512];
            const int32_t len = ucol_getSortKey(coll, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), buf,
                                                int32_t(sizeof buf));
            // Never copies more than the 512-byte buffer, even when the returned length is larger.
            keys[i].assign(reinterpret_cast<const char *>(buf), size_t(std::min<int32_t>(len, sizeof buf)));
        }
    }
    if (coll)
        ucol_close(coll);
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        const std::string &ka = keys[size_t(a)], &kb = keys[size_t(b)];
        if (ka.empty() != kb.empty())
            return kb.empty();  // empty values last either way
        if (ka == kb)
            return s.nos[size_t(a)] < s.nos[size_t(b)];
        return descending ? kb < ka : ka < kb;
    });
    return rows;
}

// New row i is old row order[i]; a permutation of another size is ignored. Persistent indexes move
// to their rows' new places through placeOf, and m_inOrder is checked afresh so sortByNumber() can
// skip its work.
void CardListModel::reorder(const std::vector<int> &order)
{
    if (order.size() != m_rows.size())
        return;
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    std::vector<int> placeOf(m_rows.size());
    std::vector<RowRef> rows;
    rows.reserve(m_rows.size());
    for (size_t i = 0; i < order.size(); ++i) {
        rows.push_back(m_rows[size_t(order[i])]);
        placeOf[size_t(order[i])] = int(i);
    }
    m_rows = std::move(rows);
    m_inOrder = std::is_sorted(m_rows.begin(), m_rows.end(), [](const RowRef &a, const RowRef &b) { return a.mNo < b.mNo; });
    QModelIndexList after;
    for (const QModelIndex &i : before)
        after << index(placeOf[size_t(i.row())], i.column());
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

int CardListModel::mNo(int row) const { return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].mNo : 0; }

QByteArrayView CardListModel::rawCell(int row, int column) const
{
    // Empty for the number column, the match column and rows out of range.
    if (row < 0 || row >= int(m_rows.size()) || column <= ColNo || column >= ColumnCount)
        return {};
    return packedCell(rowData(row), column);
}

bool CardListModel::isNull(int row, int column) const
{
    if (row < 0 || row >= int(m_rows.size()) || column <= ColNo || column >= ColumnCount)
        return false;
    qsizetype len;
    bool null;
    field(rowData(row), column - 1, &len, &null);
    return null;
}

QString CardListModel::text(int row, int column) const
{
    if (column == ColNo)
        return row >= 0 && row < int(m_rows.size()) ? QString::number(mNo(row)) : QString();
    const QByteArrayView v = rawCell(row, column);
    return cp932::decode(v.data(), v.size());
}

// The number column is an int, right-aligned; the match column asks m_matchText with the row's
// card number each time it is shown.
QVariant CardListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        if (index.column() == ColMatch)
            return m_matchText ? m_matchText(mNo(index.row())) : QString();
        if (index.column() == ColNo)
            return mNo(index.row());
        return text(index.row(), index.column());
    }
    if (role == Qt::TextAlignmentRole && index.column() == ColNo)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role == MarkedRole)
        return m_marked != 0 && m_rows[size_t(index.row())].mNo == m_marked;
    return {};
}

// Only the rows of the old and new marked cards are repainted; 0 means no mark.
void CardListModel::setMarkedCard(int n)
{
    if (n == m_marked)
        return;
    const int before = m_marked ? rowOf(m_marked) : -1;
    m_marked = n;
    for (const int row : {before, n ? rowOf(n) : -1})
        if (row >= 0)
            emit dataChanged(index(row, 0), index(row, ColumnCount - 1), {MarkedRole});
}

QVariant CardListModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return m_headings[section];
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section == ColMatch && m_matchText)
        return m_matchHeading;
    return QAbstractTableModel::headerData(section, o, role);
}

Qt::ItemFlags CardListModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

// Example: rows numbered 3, 5, 9: n = 6 gives row 2, and n = 10 also gives row 2, the last.
int CardListModel::rowAtLeast(int n) const
{
    if (m_rows.empty())
        return -1;
    // The list comes in card number order, but walk it as it stands.
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].mNo >= n)
            return int(i);
    return int(m_rows.size()) - 1;
}

int CardListModel::rowOf(int n) const
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].mNo == n)
            return int(i);
    return -1;
}

// Reserved RowRef slots plus every chunk allocated, full or not.
qint64 CardListModel::storageBytes() const
{
    return qint64(m_rows.capacity() * sizeof(RowRef)) + m_chunkBytes;
}

// ---- background loading ----

namespace {
constexpr long kCancelled = 335544794;  // isc_cancelled
}

// Its generation is compared with m_current and m_gen to drop stale work.
struct CardListLoader::Job {
    quint64 gen;
    search::Search search;
};

CardListLoader::CardListLoader(CardListModel *model, QObject *parent) : QObject(parent), m_model(model)
{
    m_thread = std::thread([this] { run(); });
}

// Under the lock the worker is told to quit, a running read is made unwanted and an executing
// statement is cancelled, so the join does not wait on a long query.
CardListLoader::~CardListLoader()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        m_current = 0;
        if (m_db)
            m_db->cancelRunning();
    }
    m_wake.notify_all();
    m_thread.join();
}

// A different connection replaces the target, and the version bump makes run() attach afresh
// before its next job. Locked because run() reads m_target under the same mutex.
void CardListLoader::setConnection(const fb::Database &db)
{
    std::lock_guard lock(m_mutex);
    if (m_target && m_target->sameConnectionAs(db))
        return;  // the thread keeps its attachment
    m_target = std::make_unique<fb::Database>();
    m_target->setConnectionFrom(db);
    ++m_targetVersion;
}

// Read atomically by the worker each time it posts a block.
void CardListLoader::setBlockRows(int rows) { m_blockRows = std::max(1, rows); }

// A job not yet picked up is replaced. Anything still queued for an older generation is dropped by
// onBlock(), onEnd() and onError(), since its gen no longer equals m_gen.
void CardListLoader::start(const search::Search &s)
{
    stop();
    m_model->clear();
    m_count.reset();
    m_error.reset();
    m_longestHandOver = 0;
    m_loading = true;
    const quint64 gen = ++m_gen;
    {
        std::lock_guard lock(m_mutex);
        m_job = std::make_unique<Job>(Job{gen, s});
        m_current = gen;
    }
    m_wake.notify_all();
}

// Clearing m_current makes the worker's wanted() false, so it breaks at the next row and posts
// nothing more.
void CardListLoader::stop()
{
    if (!m_loading)
        return;
    m_loading = false;
    std::lock_guard lock(m_mutex);
    m_current = 0;
    m_job.reset();
    // A statement still working towards its first row (a sort) ends now
    // rather than hold up the next read.
    if (m_db)
        m_db->cancelRunning();
}

// Runs the event loop so queued blocks are appended while waiting, with user input held back. An
// error arriving meanwhile is kept in m_error by onError() and thrown here.
void CardListLoader::waitForRows(int rows)
{
    m_waiting = true;
    const auto done = qScopeGuard([this] { m_waiting = false; });
    while (m_loading && !m_error && m_model->rowCount() < rows)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    if (m_error) {
        const UserMessage e = *m_error;
        m_error.reset();
        throw AppError(e.text, e.details);
    }
}

void CardListLoader::waitForEnd() { waitForRows(std::numeric_limits<int>::max()); }

// m_longestHandOver keeps the longest time, in milliseconds, that appending one block took.
void CardListLoader::onBlock(quint64 gen, CardListModel::Block &b)
{
    if (gen != m_gen || !m_loading)
        return;
    QElapsedTimer t;
    t.start();
    m_model->append(std::move(b));
    m_longestHandOver = std::max(m_longestHandOver, t.nsecsElapsed() / 1e6);
}

// Rows may not arrive in card number order, so the finished list is put in that order before the
// signals go out.
void CardListLoader::onEnd(quint64 gen, qint64 count)
{
    if (gen != m_gen || !m_loading)
        return;
    m_loading = false;
    m_model->sortByNumber();
    m_count = count;
    emit countReady(count);
    emit finished();
}

void CardListLoader::onError(quint64 gen, const UserMessage &message)
{
    if (gen != m_gen || !m_loading)
        return;
    m_loading = false;
    m_model->clear();
    // A search waiting for its rows throws it; later it is reported on its own.
    if (m_waiting)
        m_error = message;
    else
        emit failed(message.text, message.details);
}

// Takes one job at a time under the lock and re-attaches when the target version changed. The
// first 50 rows go at once, then a block every m_blockRows rows or 100 ms, whichever comes first.
void CardListLoader::run()
{
    std::unique_ptr<fb::Database> db;
    int version = -1;
    for (;;) {
        std::unique_ptr<Job> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || m_job; });
            if (m_quit)
                break;
            job = std::move(m_job);
            if (version != m_targetVersion) {
                // Cleared before the old attachment is destroyed, so no other thread can cancel on
                // a freed database.
                m_db = nullptr;
                db.reset();
                if (m_target) {
                    db = std::make_unique<fb::Database>();
                    db->setConnectionFrom(*m_target);
                }
                version = m_targetVersion;
            }
        }
        const quint64 gen = job->gen;
        auto wanted = [&] { return m_current.load() == gen; };
        auto post = [this, gen](CardListModel::Block &&b) {
            auto block = std::make_shared<CardListModel::Block>(std::move(b));
            QMetaObject::invokeMethod(this, [this, gen, block] { onBlock(gen, *block); }, Qt::QueuedConnection);
        };
        for (int attempt = 0;; ++attempt) {
            try {
                if (!db)
                    throw AppError(QStringLiteral("名簿に接続されていません。"));
                // Opens on the first job and after fail() has closed the attachment; m_db is
                // published only once open.
                if (!db->isOpen()) {
                    db->open();
                    std::lock_guard lock(m_mutex);
                    m_db = db.get();
                }
                fb::Transaction tx(*db);
                fb::Query list(*db, tx);
                cardlist::bind(list, job->search.list);
                list.exec();
                CardListModel::Packer packer(list, job->search.list.checks);
                qsizetype due = 50;  // the first screenful goes at once
                QElapsedTimer since;
                since.start();
                bool dropped = false;
                qint64 n = 0;
                while (list.next()) {
                    // Checked before every row, so stop() or a newer start() ends the read within
                    // one row.
                    if (!wanted()) {
                        dropped = true;
                        break;
                    }
                    if (!packer.add(list))
                        continue;
                    ++n;
                    // Example: with m_blockRows 500, rows 1–50 go at once, then each block holds
                    // 500 rows unless 100 ms pass first.
                    if (packer.rows() >= due || since.elapsed() >= 100) {
                        post(packer.take());
                        due = m_blockRows.load();
                        since.restart();
                    }
                }
                list.close();
                if (!dropped) {
                    // Possibly empty; append() ignores an empty block.
                    post(packer.take());
                    // The count statement would find these same cards again
                    // (one snapshot: the transaction is a concurrency one);
                    // the rows read are the count.
                    tx.rollback();
                    // n counts only rows that passed the exact checks, so the count matches the
                    // rows shown.
                    QMetaObject::invokeMethod(this, [this, gen, n] { onEnd(gen, n); }, Qt::QueuedConnection);
                }
            } catch (const fb::DbError &e) {
                // A cancel meant for the read before this one.
                if (e.code() == kCancelled && wanted() && attempt == 0)
                    continue;
                fail(gen, describeError(std::current_exception()), db);
            } catch (...) {
                fail(gen, describeError(std::current_exception()), db);
            }
            break;
        }
    }
    std::lock_guard lock(m_mutex);
    m_db = nullptr;
    db.reset();
}

// Closing here, errors ignored, makes the next job's isOpen() check open a new attachment; m_db is
// cleared first under the lock.
void CardListLoader::fail(quint64 gen, const UserMessage &message, std::unique_ptr<fb::Database> &db)
{
    if (m_current.load() != gen)
        return;  // dropped or cancelled on purpose
    QMetaObject::invokeMethod(this, [this, gen, message] { onError(gen, message); }, Qt::QueuedConnection);
    // The attachment may be gone with the server: attach afresh next time.
    std::lock_guard lock(m_mutex);
    m_db = nullptr;
    if (db) {
        try {
            db->close();
        } catch (...) {
        }
    }
}

// ---- value filter ----

CardListFilter::CardListFilter(QObject *parent) : QSortFilterProxyModel(parent) {}

// Connections to the previous model are cut first, so its resets no longer reach this filter.
void CardListFilter::setSourceModel(QAbstractItemModel *m)
{
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    QSortFilterProxyModel::setSourceModel(m);
    // A new search: the ticked values are looked up again in the new rows.
    if (m)
        connect(m, &QAbstractItemModel::modelReset, this, [this] {
            // A copy, since setValueFilter() refills m_filterTexts while the loop runs.
            const auto texts = m_filterTexts;
            m_filters.clear();
            m_filterTexts.clear();
            for (auto it = texts.begin(); it != texts.end(); ++it)
                setValueFilter(it.key(), it.value());
        });
}

CardListModel *CardListFilter::cards() const { return qobject_cast<CardListModel *>(sourceModel()); }

// Compares raw bytes, so no cell is decoded; a null cell is tested as an empty value.
bool CardListFilter::accepts(int sourceRow, int skipColumn) const
{
    const CardListModel *m = cards();
    for (auto it = m_filters.cbegin(); it != m_filters.cend(); ++it) {
        if (it.key() == skipColumn)
            continue;
        const QByteArrayView v = m->rawCell(sourceRow, it.key());
        if (!it.value().contains(QByteArray::fromRawData(v.data(), v.size())))
            return false;
    }
    return true;
}

bool CardListFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    return m_filters.isEmpty() || accepts(sourceRow, -1);
}

// Offers the values of rows passing every other column's filter, so the choices narrow with the
// other ticks. Null and empty cells both give the empty value.
QStringList CardListFilter::distinctValues(int column) const
{
    const CardListModel *m = cards();
    if (!m || !CardListModel::hasValueFilter(column))
        return {};
    // Family names sort by the reading of their cards (読み starts with it),
    // everything else by the Japanese collation (kana in 五十音 order, kanji
    // of the first level by their reading).
    const bool byYomi = column == CardListModel::ColSei;
    QHash<QByteArray, QByteArray> raw;  // value -> first reading seen
    const int rows = m->rowCount();
    for (int r = 0; r < rows; ++r) {
        if (!accepts(r, column))
            continue;
        const QByteArrayView v = m->rawCell(r, column);
        const QByteArray key = QByteArray::fromRawData(v.data(), v.size());
        if (!raw.contains(key)) {
            QByteArray yomi;
            if (byYomi) {
                const QByteArrayView y = m->rawCell(r, CardListModel::ColYomi);
                yomi = QByteArray(y.data(), y.size());
            }
            // The stored key is a deep copy; the lookup key only borrows bytes from the model's
            // chunk.
            raw.insert(QByteArray(v.data(), v.size()), yomi);
        }
    }
    QHash<QString, QString> sortKey;
    // Byte forms with the same decoded text become one entry; a later form's reading replaces the
    // sort key when it is lower by code unit.
    for (auto it = raw.cbegin(); it != raw.cend(); ++it) {
        const QString text = cp932::decode(it.key());
        const QString yomi = cp932::decode(it.value()).normalized(QString::NormalizationForm_KC);
        auto &k = sortKey[text];
        if (k.isEmpty() || (!yomi.isEmpty() && yomi < k))
            k = yomi.isEmpty() ? text : yomi;
    }
    QStringList out = sortKey.keys();
    // Numeric mode puts "2丁目" before "10丁目"; ties fall back to the text, so the hash's order does
    // not show.
    QCollator ja{QLocale(QLocale::Japanese, QLocale::Japan)};
    ja.setNumericMode(true);
    std::sort(out.begin(), out.end(), [&](const QString &a, const QString &b) {
        const int c = ja.compare(sortKey.value(a), sortKey.value(b));
        return c != 0 ? c < 0 : a < b;
    });
    return out;
}

// Each distinct byte form is decoded once, cached in seen. Encodable values are also accepted in
// their encoded form even when no row holds them. An empty values list accepts nothing, hiding
// every row until cleared.
void CardListFilter::setValueFilter(int column, const QStringList &values)
{
    const CardListModel *m = cards();
    if (!m || !CardListModel::hasValueFilter(column))
        return;
    // Every byte form in the column that reads as one of the values (the two
    // forms of an IBM extension kanji read alike).
    const QSet<QString> wanted(values.begin(), values.end());
    QSet<QByteArray> accepted;
    QHash<QByteArray, bool> seen;
    const int rows = m->rowCount();
    for (int r = 0; r < rows; ++r) {
        const QByteArrayView v = m->rawCell(r, column);
        const QByteArray key(v.data(), v.size());
        auto it = seen.constFind(key);
        if (it == seen.cend())
            it = seen.insert(key, wanted.contains(cp932::decode(key)));
        if (it.value())
            accepted.insert(key);
    }
    for (const QString &t : values)
        if (cp932::canEncode(t))
            accepted.insert(cp932::encode(t));
    m_filters.insert(column, accepted);
    m_filterTexts.insert(column, values);
    invalidateFilter();
}

void CardListFilter::clearValueFilter(int column)
{
    if (m_filters.remove(column)) {
        m_filterTexts.remove(column);
        invalidateFilter();
    }
}

void CardListFilter::clearValueFilters()
{
    // Filtering again walks every row: not for a list that has no filter.
    if (m_filters.isEmpty() && m_filterTexts.isEmpty())
        return;
    m_filters.clear();
    m_filterTexts.clear();
    invalidateFilter();
}

bool CardListFilter::isFiltered(int column) const { return m_filters.contains(column); }
QStringList CardListFilter::valueFilter(int column) const { return m_filterTexts.value(column); }

int CardListFilter::sourceRow(int proxyRow) const
{
    const QModelIndex i = mapToSource(index(proxyRow, 0));
    return i.isValid() ? i.row() : -1;
}

int CardListFilter::proxyRow(int sourceRow) const
{
    if (!sourceModel())
        return -1;
    // -1 without a source model or when the row is filtered out.
    const QModelIndex i = mapFromSource(sourceModel()->index(sourceRow, 0));
    return i.isValid() ? i.row() : -1;
}
