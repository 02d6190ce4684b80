#pragma once
// Parts of the dialogs that list rows to act on (履歴, 削除したカード).
#include <QString>
#include <QStringList>

class QBoxLayout;
class QDialog;
class QPushButton;
class QTableWidget;
class QWidget;

namespace listdialog {

// A read-only table that selects whole rows, one at a time.
QTableWidget *grid(const QString &name, const QStringList &headers, QWidget *parent);

// The buttons at the bottom, on the right: the dialog's action
// (Button_modosu) and 閉じる (Button_tojiru, which closes the dialog).
struct Buttons {
    QPushButton *action, *close;
};
Buttons buttons(QBoxLayout *outer, QDialog *dialog, const QString &actionCaption);

}  // namespace listdialog
