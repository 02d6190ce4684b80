#pragma once
#include "core/anysearch.h"
// Small widgets of the inquiry screen: the check-box grids laid out column
// by column, the list heading with its value filter buttons, the date edit
// that can be empty and the text edit with an ellipsis button.
#include <QAbstractTableModel>
#include <QDate>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVector>

class QToolButton;
class QListWidget;

// One cell of a category grid: check box (optional), number right aligned, name.
struct CheckGridItem {
    int no = 0;
    QString name;
    bool checked = false;
    qint64 rowId = 0;  // row of the local table behind it
};

// A card list whose model marks the card the detail holds
// (CardListModel::MarkedRole): that row in bold, ▶ before its number, so that
// it stands apart from the highlighted rows.
class MarkedRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

// The marked row as above, and the words of the any-field search marked in
// the cells where they occur (folded as the search folds them).
class MatchDelegate : public MarkedRowDelegate {
public:
    using MarkedRowDelegate::MarkedRowDelegate;
    void setWords(const QList<anysearch::Word> &words, bool variants);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QList<anysearch::Word> m_words;
    bool m_variants = true;
};

// Items flow down a column of `cells` cells, then on to the next column.
class CheckGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    CheckGridModel(int cellsPerColumn, int minColumns, bool checkable, QObject *parent = nullptr);

    void setItems(const QVector<CheckGridItem> &items);
    const QVector<CheckGridItem> &items() const { return m_items; }
    void setChecked(int item, bool on);  // emits tickChanged
    int itemAt(const QModelIndex &index) const;  // -1 for an empty cell
    QModelIndex indexOf(int item) const;
    bool checkable() const { return m_checkable; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    void tickChanged(int item, bool on);

private:
    int m_cells;
    int m_minColumns;
    bool m_checkable;
    QVector<CheckGridItem> m_items;
};

class CheckGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &opt,
                     const QModelIndex &index) override;
    QColor checkColor;  // invalid: the style's text colour
};

// The grid view itself: cells fill the width, no headings, no editing.
class CheckGridView : public QTableView {
    Q_OBJECT
public:
    CheckGridView(CheckGridModel *model, QWidget *parent = nullptr);
    CheckGridModel *gridModel() const { return m_model; }
    void setVisibleColumns(int n) { m_visibleColumns = n; }

protected:
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void fitColumns();
    CheckGridModel *m_model;
    int m_visibleColumns = 2;
};

// The card list's heading: filterable sections carry a drop-down button.
class FilterHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit FilterHeader(QWidget *parent = nullptr);
    void setFilterable(int section, bool on);
    bool isFilterable(int section) const { return m_filterable.contains(section); }
    void setFilterActive(int section, bool on);
    QRect buttonRect(int section) const;

signals:
    void filterButtonClicked(int section, const QPoint &globalPos);

protected:
    void paintSection(QPainter *p, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    QSet<int> m_filterable;
    QSet<int> m_active;
};

// The drop-down of a filter: the column's distinct values to tick.
class ValueFilterPopup : public QFrame {
    Q_OBJECT
public:
    // values: distinct values, sorted; ticked: the values shown now (empty: all).
    ValueFilterPopup(const QStringList &values, const QSet<QString> &ticked, QWidget *parent = nullptr);
    QListWidget *list() const { return m_list; }

signals:
    // All ticked: the filter goes (an empty set).
    void applied(const QSet<QString> &ticked);

private:
    void accept();
    QListWidget *m_list;
};

// A date edit that may stay empty, read and written in the short date
// format, with a drop-down calendar.
class NullableDateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit NullableDateEdit(QWidget *parent = nullptr);
    void setDate(const QDate &d);  // invalid: empty
    // The date typed; ok false when the text is neither empty nor a date.
    QDate date(bool *ok = nullptr) const;
    static QString format(const QDate &d);
    static QDate parse(const QString &text, bool *ok);
    QToolButton *dropButton() const { return m_button; }

private:
    void popupCalendar();
    QToolButton *m_button;
};

// A text edit with an ellipsis button (company type, industry).
class ButtonEdit : public QWidget {
    Q_OBJECT
public:
    explicit ButtonEdit(QWidget *parent = nullptr);
    QLineEdit *edit() const { return m_edit; }
    QToolButton *button() const { return m_button; }
    QString text() const;
    void setText(const QString &t);

signals:
    void buttonClicked();

private:
    QLineEdit *m_edit;
    QToolButton *m_button;
};
