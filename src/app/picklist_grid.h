#pragma once
// Grid pieces shared by the pick-list dialogs and the category tick grid.
#include "imemode.h"

#include <QHash>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

class QKeyEvent;

// A table view whose open cell editor can be posted from outside (what the
// old grids did before sending), and whose key presses on the list itself
// (not in a cell editor) can be taken by the dialog.
class PickGrid : public QTableView {
    Q_OBJECT
public:
    explicit PickGrid(QWidget *parent = nullptr);

    // Closes an open cell editor keeping what was typed.
    void post();
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }

    // Called for a key pressed on the list; true when the dialog took it.
    std::function<bool(QKeyEvent *)> onKeyPress;

protected:
    void keyPressEvent(QKeyEvent *e) override;
};

// A key that types a character (Enter included): the old grids' KeyPress.
bool isCharacterKey(const QKeyEvent *e);

// Cell editors with the input method each column asks for.
class ImeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ImeDelegate(QObject *parent = nullptr) : QStyledItemDelegate(parent) {}
    void setColumnMode(int column, ImeMode mode) { m_modes.insert(column, mode); }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QHash<int, ImeMode> m_modes;
};

// A cell drawn as a push button; a click on it emits clicked().
class ButtonDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ButtonDelegate(const QString &text, QObject *parent = nullptr) : QStyledItemDelegate(parent), m_text(text) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

signals:
    void clicked(const QModelIndex &index);

private:
    QString m_text;
    QModelIndex m_pressed;
};
