#pragma once
// 履歴: the versions of one card, newest first, with who changed it, when
// and what; 「この版に戻す」 writes a version back through the card store's
// update over the card as this dialog read it (a card changed meanwhile by
// another workstation is refused with the usual reload offer).
#include "db/card_history.h"

#include <QDialog>

class CardFormWidget;
class QLabel;
class QPushButton;
class QTableWidget;

class Trireki : public QDialog {
    Q_OBJECT
public:
    Trireki(fb::Database &db, int mNo, QWidget *parent = nullptr);

    // Reads the card and its versions again; the newest is selected.
    void reload();
    void Button_modosuClick();
    // True once a version has been written back.
    bool restored() const { return m_restored; }
    const history::Versions &versions() const { return m_versions; }

    QLabel *Label_card;
    QTableWidget *Grid_rireki;   // the versions
    // The selected version in the card form, read-only; the fields changed
    // from the version before it marked (the value before in their tooltip).
    CardFormWidget *Form_version;
    QLabel *Label_version;
    QPushButton *Button_modosu, *Button_tojiru;

private:
    void showVersion(int row);
    fb::Database &m_db;
    int m_no;
    history::Versions m_versions;
    bool m_restored = false;
};
