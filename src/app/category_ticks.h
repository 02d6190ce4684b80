#pragma once
// The category check boxes of both card screens, written once: a grid of
// ticks laid out column by column, each tick kept in a row of a local work
// table (kanren_1 on registration, catg_kensaku on inquiry), repainting
// suspended while the ticks are filled or cleared. The screens add their
// own buttons and headings around it.
#include "app/syokai_widgets.h"
#include "db/localstore.h"

#include <QWidget>

#include <functional>
#include <memory>

class QHBoxLayout;

class CategoryTicks : public QWidget {
    Q_OBJECT
public:
    // The local table and its tick column; the other columns of a row are
    // the caller's (rowValues).
    struct Table {
        QString name;
        QString tick;
    };
    enum class Cell {
        NameThenNumber,  // check box, name, number at the right (registration)
        NumberThenName,  // check box, number, name (inquiry)
    };
    // store: the local database, or nullptr when it is not open (the ticks
    // then live on the screen only).
    CategoryTicks(LocalStore *store, const Table &table, int cellsPerColumn, Cell cell, QWidget *parent = nullptr);
    ~CategoryTicks() override;

    CheckGridModel *model() const { return m_model; }
    CheckGridView *view() const { return m_view; }
    // The row above the grid, for the screen's buttons and captions.
    QHBoxLayout *buttonRow() const { return m_buttons; }

    // Replaces the ticks and the local table's rows (rowValues gives each
    // row's values, the tick column included).
    void setItems(QVector<CheckGridItem> items, const std::function<LocalValues(const CheckGridItem &)> &rowValues);
    // Numbers of the ticked categories, in grid order.
    QList<int> ticked() const;
    // Every tick off (the table in one transaction).
    void clearTicks();
    // The cursor on the first ticked cell, else on otherwise (-1: none).
    void showFirstTicked(int otherwise);
    void closeTable();

private:
    void writeTick(int item, bool on);

    std::unique_ptr<LocalTable> m_table;
    QString m_tickColumn;
    CheckGridModel *m_model;
    CheckGridView *m_view;
    QHBoxLayout *m_buttons;
};
