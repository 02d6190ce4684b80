#pragma once
// 削除したカード: the deleted cards not yet brought back, with who deleted
// them and when; 「元に戻す」 brings one back with its categories, under its
// old number when that is free, else under a new one, and says which.
#include "db/card_history.h"

#include <QDialog>

class QPushButton;
class QTableWidget;

class Tsakujyo_meisi : public QDialog {
    Q_OBJECT
public:
    explicit Tsakujyo_meisi(fb::Database &db, QWidget *parent = nullptr);

    void reload();
    void Button_modosuClick();
    // The numbers the cards brought back took, in order.
    const QList<int> &broughtBack() const { return m_broughtBack; }
    const QList<history::Deleted> &cards() const { return m_cards; }

    QTableWidget *Grid_sakujyo;
    QPushButton *Button_modosu, *Button_tojiru;

private:
    fb::Database &m_db;
    QList<history::Deleted> m_cards;
    QList<int> m_broughtBack;
};
