#pragma once
// The card list of the inquiry and registration screens.
//
// Holds every card of a select; each row is kept as its code page 932 bytes
// (card number plus the eight texts) and decoded only when a cell is shown,
// so a million cards cost little more than their bytes.
#include "core/search.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStringList>

#include <memory>
#include <vector>

namespace fb {
class Query;
}

namespace cardlist {
// Sets the statement text and binds its parameters.
void bind(fb::Query &q, const search::Statement &s);
}  // namespace cardlist

class CardListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The nine list columns in order.
    enum Column { ColNo, ColSei, ColMei, ColSi, ColTyo, ColKaisya, ColGyosyu, ColTel, ColYomi, ColumnCount };

    explicit CardListModel(QObject *parent = nullptr);
    ~CardListModel() override;

    // Headings: "No", "姓", "名", "市郡(会社)", "町域(会社)", "会社名", "業種",
    // "TEL", "名前読み" (the inquiry screen's); the registration screen sets
    // ColTel to "会社TEL".
    void setHeading(int column, const QString &text);
    // Column of T_MEISI shown in a list column (M_NO, SIMEI_MAE, ...).
    static const char *columnName(int column);
    // 姓, 名, 市郡(会社), 町域(会社), 会社名 and 業種 offer the value filter.
    static bool hasValueFilter(int column);

    // Replaces the list with every row of an executed select (reads until
    // the end; the columns are found by name, others are ignored). Throws
    // what the query throws; the list is then empty.
    void fill(fb::Query &q);
    void clear();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;  // never editable

    int mNo(int row) const;
    // Text columns (ColSei..ColYomi): the stored bytes (empty view for null),
    // and whether the roster holds null there.
    QByteArrayView rawCell(int row, int column) const;
    bool isNull(int row, int column) const;
    QString text(int row, int column) const;  // decoded; ColNo as decimal

    // The first row whose M_NO is at least n; the last row when there is
    // none; -1 for an empty list.
    int rowAtLeast(int n) const;
    // The row holding card n, or -1.
    int rowOf(int n) const;

    // Bytes held (for the memory check).
    qint64 storageBytes() const;

private:
    struct RowRef {
        qint32 mNo;
        quint32 chunk;
        quint32 offset;
    };
    const char *rowData(int row) const;
    // Points at a field's length prefix.
    static const char *field(const char *p, int textIndex, qsizetype *len, bool *null);
    char *reserve(qsizetype bytes);

    std::vector<RowRef> m_rows;
    std::vector<std::unique_ptr<char[]>> m_chunks;
    qsizetype m_chunkUsed = 0;
    QString m_headings[ColumnCount];
};

// The value filter of the list (a drop-down on a column heading listing the
// column's distinct values to tick, as spreadsheet filters do). Null and
// empty count as the same value "".
class CardListFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit CardListFilter(QObject *parent = nullptr);
    void setSourceModel(QAbstractItemModel *m) override;  // must be a CardListModel
    CardListModel *cards() const;

    // Distinct values of a column over the rows that pass the filters of the
    // other columns, sorted.
    QStringList distinctValues(int column) const;
    // Shows only rows whose value in column is one of values.
    void setValueFilter(int column, const QStringList &values);
    void clearValueFilter(int column);
    void clearValueFilters();
    bool isFiltered(int column) const;
    QStringList valueFilter(int column) const;

    // Source row of a proxy row and back (-1 when hidden).
    int sourceRow(int proxyRow) const;
    int proxyRow(int sourceRow) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    bool accepts(int sourceRow, int skipColumn) const;
    QHash<int, QSet<QByteArray>> m_filters;  // column -> accepted bytes
    QHash<int, QStringList> m_filterTexts;
};
