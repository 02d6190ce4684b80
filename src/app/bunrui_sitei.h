#pragma once
// カテゴリ指定: ticks the categories a card is filed under and stores them
// as the card's links in T_KANREN.
#include "db/firebird.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QStyledItemDelegate>
#include <QVector>

#include <memory>

class QLabel;
class QPushButton;
class PickGrid;

// The rows of the local table kanren_1 in the order they were added, shown
// in two columns of 30 cells, column-major: items 1-30 down the first
// column, 31-60 down the second; items 61-120 likewise in the next 30 rows
// below, and so on (the grid scrolls for them). Each cell is a tick column
// and a category column (number and name).
class KanrenGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kRowsPerColumn = 30;
    enum Columns { ColTick1, ColCat1, ColTick2, ColCat2 };
    enum Roles { NumberRole = Qt::UserRole + 1, NameRole };

    struct Item {
        qint64 rowid;
        int catNo;
        QString name;
        bool ticked;
    };

    explicit KanrenGridModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}

    // Reads kanren_1 again; clear() forgets it.
    void reload();
    void clear();

    int itemCount() const { return int(m_items.size()); }
    const Item &item(int i) const { return m_items[i]; }
    // The item shown in a cell, -1 for an empty cell.
    int itemAt(const QModelIndex &index) const;
    QModelIndex tickIndexOf(int item) const;
    // Writes the tick into kanren_1.
    void setTicked(int item, bool on);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QVector<Item> m_items;
};

// Tick cells: the box with a red bold mark; a click or Space toggles it.
// Category cells: the number right aligned, then the name.
class KanrenGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};

class Tbunrui_sitei : public QDialog {
    Q_OBJECT
public:
    explicit Tbunrui_sitei(QWidget *parent = nullptr);
    ~Tbunrui_sitei() override;

    // Set by the caller before each show.
    int sitei_m_no = 0;
    QString sitei_sei;
    QString sitei_mei;

    QLabel *Label_simei;
    QPushButton *Button_cat_clr;
    QPushButton *Button_settei;
    PickGrid *cxGrid_kanren;

    void FormShow();
    void FormClose();
    void Common_kanren_edit();
    void Button_cat_clrClick();
    void Button_setteiClick();

    KanrenGridModel *Table_kanren_1() const { return m_model; }

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;

private:
    // Sized for 30 rows per column; the screen may have less room.
    QSize m_wanted;
    KanrenGridModel *m_model;
    std::unique_ptr<fb::Transaction> IBTransaction_kanren;
    std::unique_ptr<fb::Query> IBQuery_kanren;
};
