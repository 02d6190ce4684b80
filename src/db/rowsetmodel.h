#pragma once
// A table model over a cached row set: shows and edits its rows. A column
// with an empty field name is a column of the view only (a button, say).
#include "db/rowset.h"

#include <QAbstractTableModel>
#include <QList>

namespace fb {

class RowSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString field;    // column of the row set; empty: no data
        QString caption;  // header
        bool editable = true;
    };

    RowSetModel(RowSet &rows, const QList<Column> &columns, QObject *parent = nullptr);

    RowSet &rowSet() const { return m_rows; }

    // Reads the rows again (open) or forgets them (close / rollback).
    void open();
    void close();
    void rollback();
    // Pending edits back to the values as read.
    void cancelUpdates();

    int appendRow();
    int insertRowBefore(int row);
    void deleteRow(int row);

    // The row set's value of a model cell's field.
    QVariant fieldValue(int row, const QString &field) const { return m_rows.value(row, field); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    int field(int column) const;

    RowSet &m_rows;
    QList<Column> m_columns;
};

}  // namespace fb
