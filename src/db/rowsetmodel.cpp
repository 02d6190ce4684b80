/*
 * Shows a RowSet to Qt views as a flat table, with a list of Column entries that map each view
 * column to a row set field by name. Open, close, rollback and cancelUpdates replace every row, so
 * each is wrapped in a model reset. Single-row inserts and deletes are announced with begin/end
 * row calls. field() maps a view column to a row set index on every call, so a field missing from
 * the select shows empty and cannot be edited.
 */
#include "rowsetmodel.h"

namespace fb {

RowSetModel::RowSetModel(RowSet &rows, const QList<Column> &columns, QObject *parent)
    : QAbstractTableModel(parent), m_rows(rows), m_columns(columns)
{
}

void RowSetModel::open()
{
    // The reset is also ended when open throws, so the view is never left inside an unfinished
    // reset.
    beginResetModel();
    try {
        m_rows.open();
    } catch (...) {
        endResetModel();
        throw;
    }
    endResetModel();
}

void RowSetModel::close()
{
    beginResetModel();
    m_rows.close();
    endResetModel();
}

void RowSetModel::rollback()
{
    beginResetModel();
    try {
        m_rows.rollback();
    } catch (...) {
        endResetModel();
        throw;
    }
    endResetModel();
}

void RowSetModel::cancelUpdates()
{
    beginResetModel();
    m_rows.cancelUpdates();
    endResetModel();
}

int RowSetModel::appendRow() { return insertRowBefore(m_rows.rowCount()); }

int RowSetModel::insertRowBefore(int row)
{
    // Clamped the same way as RowSet::insertRow, so the row announced is the row inserted.
    row = qBound(0, row, m_rows.rowCount());
    beginInsertRows({}, row, row);
    m_rows.insertRow(row);
    endInsertRows();
    return row;
}

void RowSetModel::deleteRow(int row)
{
    // Out-of-range rows are ignored here, where RowSet::deleteRow would throw.
    if (row < 0 || row >= m_rows.rowCount())
        return;
    beginRemoveRows({}, row, row);
    m_rows.deleteRow(row);
    endRemoveRows();
}

int RowSetModel::field(int column) const
{
    // -1 for a view-only column, or for a field the row set lacks.
    if (column < 0 || column >= m_columns.size() || m_columns[column].field.isEmpty())
        return -1;
    return m_rows.columnIndex(m_columns[column].field);
}

int RowSetModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows.rowCount(); }

int RowSetModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

QVariant RowSetModel::data(const QModelIndex &index, int role) const
{
    const int f = field(index.column());
    if (!index.isValid() || f < 0)
        return {};
    const QVariant v = m_rows.value(index.row(), f);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // Null is shown as an empty string, and setValue turns an empty edit back into null.
        return v.isNull() ? QVariant(QString()) : v;
    case Qt::TextAlignmentRole:
        // Integers are right-aligned and all other values left-aligned, judged by the value's type
        // per cell.
        if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

bool RowSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int f = field(index.column());
    if (!index.isValid() || f < 0 || role != Qt::EditRole)
        return false;
    // If setValue throws, dataChanged is never emitted.
    m_rows.setValue(index.row(), f, value);
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

QVariant RowSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns[section].caption;
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return m_rows.isAppended(section) ? QStringLiteral("*") : QString();
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags RowSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A column is editable only if it is flagged so and its field exists in the row set.
    if (index.column() < m_columns.size() && m_columns[index.column()].editable && field(index.column()) >= 0)
        fl |= Qt::ItemIsEditable;
    return fl;
}

}  // namespace fb
