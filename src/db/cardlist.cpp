#include "cardlist.h"

#include "core/text.h"
#include "db/firebird.h"

#include <algorithm>
#include <cstring>

namespace cardlist {
void bind(fb::Query &q, const search::Statement &s)
{
    q.setSql(s.sql);
    q.clearParams();
    for (const auto &p : s.params)
        q.setParam(p.first, p.second);
}
}  // namespace cardlist

namespace {
constexpr qsizetype kChunkSize = 1 << 20;
constexpr int kTextCount = CardListModel::ColumnCount - 1;
// Field length prefix: 0..253 the length itself, 254 two more bytes follow,
// 255 null.
constexpr unsigned char kLong = 254, kNull = 255;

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

bool CardListModel::hasValueFilter(int column) { return column >= ColSei && column <= ColGyosyu; }

char *CardListModel::reserve(qsizetype bytes)
{
    if (m_chunks.empty() || m_chunkUsed + bytes > kChunkSize) {
        m_chunks.push_back(std::make_unique<char[]>(size_t(std::max(kChunkSize, bytes))));
        m_chunkUsed = 0;
    }
    char *p = m_chunks.back().get() + m_chunkUsed;
    m_chunkUsed += bytes;
    return p;
}

void CardListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_chunks.clear();
    m_chunkUsed = 0;
    endResetModel();
}

void CardListModel::fill(fb::Query &q)
{
    beginResetModel();
    m_rows.clear();
    m_chunks.clear();
    m_chunkUsed = 0;
    try {
        int idx[ColumnCount];
        for (int c = 0; c < ColumnCount; ++c)
            idx[c] = q.columnIndex(QString::fromLatin1(kColumnNames[c]));
        std::vector<char> store(size_t(kTextCount) * (3 + 0xFFFF));
        char *const buf = store.data();
        while (q.next()) {
            qsizetype n = 0;
            for (int c = 1; c < ColumnCount; ++c) {
                if (idx[c] < 0 || q.isNull(idx[c])) {
                    buf[n++] = char(kNull);
                    continue;
                }
                const QByteArrayView v = q.rawTextView(idx[c]);
                const qsizetype len = std::min<qsizetype>(v.size(), 0xFFFF);
                if (len < kLong) {
                    buf[n++] = char(len);
                } else {
                    buf[n++] = char(kLong);
                    buf[n++] = char(len & 0xFF);
                    buf[n++] = char(len >> 8);
                }
                std::memcpy(buf + n, v.data(), size_t(len));
                n += len;
            }
            char *p = reserve(n);
            std::memcpy(p, buf, size_t(n));
            const qint32 no = idx[ColNo] < 0 || q.isNull(idx[ColNo]) ? 0 : q.value(idx[ColNo]).toInt();
            m_rows.push_back({no, quint32(m_chunks.size() - 1), quint32(p - m_chunks.back().get())});
        }
    } catch (...) {
        m_rows.clear();
        m_chunks.clear();
        m_chunkUsed = 0;
        endResetModel();
        throw;
    }
    m_rows.shrink_to_fit();
    endResetModel();
}

const char *CardListModel::rowData(int row) const
{
    const RowRef &r = m_rows[size_t(row)];
    return m_chunks[r.chunk].get() + r.offset;
}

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

int CardListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }
int CardListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

int CardListModel::mNo(int row) const { return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].mNo : 0; }

QByteArrayView CardListModel::rawCell(int row, int column) const
{
    if (row < 0 || row >= int(m_rows.size()) || column <= ColNo || column >= ColumnCount)
        return {};
    qsizetype len;
    bool null;
    const char *p = field(rowData(row), column - 1, &len, &null);
    return QByteArrayView(p, len);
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

QVariant CardListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        if (index.column() == ColNo)
            return mNo(index.row());
        return text(index.row(), index.column());
    }
    if (role == Qt::TextAlignmentRole && index.column() == ColNo)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant CardListModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return m_headings[section];
    return QAbstractTableModel::headerData(section, o, role);
}

Qt::ItemFlags CardListModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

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

qint64 CardListModel::storageBytes() const
{
    return qint64(m_rows.capacity() * sizeof(RowRef)) + qint64(m_chunks.size()) * kChunkSize;
}

// ---- value filter ----

CardListFilter::CardListFilter(QObject *parent) : QSortFilterProxyModel(parent) {}

void CardListFilter::setSourceModel(QAbstractItemModel *m)
{
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    QSortFilterProxyModel::setSourceModel(m);
    // A new search: the ticked values are looked up again in the new rows.
    if (m)
        connect(m, &QAbstractItemModel::modelReset, this, [this] {
            const auto texts = m_filterTexts;
            m_filters.clear();
            m_filterTexts.clear();
            for (auto it = texts.begin(); it != texts.end(); ++it)
                setValueFilter(it.key(), it.value());
        });
}

CardListModel *CardListFilter::cards() const { return qobject_cast<CardListModel *>(sourceModel()); }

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

QStringList CardListFilter::distinctValues(int column) const
{
    const CardListModel *m = cards();
    if (!m || !CardListModel::hasValueFilter(column))
        return {};
    QSet<QByteArray> raw;
    const int rows = m->rowCount();
    for (int r = 0; r < rows; ++r) {
        if (!accepts(r, column))
            continue;
        const QByteArrayView v = m->rawCell(r, column);
        const QByteArray key = QByteArray::fromRawData(v.data(), v.size());
        if (!raw.contains(key))
            raw.insert(QByteArray(v.data(), v.size()));
    }
    QSet<QString> texts;
    for (const QByteArray &b : raw)
        texts.insert(cp932::decode(b));
    QStringList out(texts.begin(), texts.end());
    std::sort(out.begin(), out.end());
    return out;
}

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
    const QModelIndex i = mapFromSource(sourceModel()->index(sourceRow, 0));
    return i.isValid() ? i.row() : -1;
}
