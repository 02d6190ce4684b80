/*
 * Builds the shared pieces of the list dialogs: a table set up for picking one whole row, and a
 * bottom-right button row whose close button accepts the dialog while the action button is left
 * for the caller to connect.
 */
#include "list_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

namespace listdialog {

QTableWidget *grid(const QString &name, const QStringList &headers, QWidget *parent)
{
    // The table starts with no rows, and its column count comes from the headers.
    auto *t = new QTableWidget(0, int(headers.size()), parent);
    t->setObjectName(name);
    t->setHorizontalHeaderLabels(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->setVisible(false);
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

Buttons buttons(QBoxLayout *outer, QDialog *dialog, const QString &actionCaption)
{
    auto make = [dialog](const QString &name, const QString &caption) {
        auto *b = new QPushButton(caption, dialog);
        b->setObjectName(name);
        // Not auto-default, so neither button becomes the default when it takes focus.
        b->setAutoDefault(false);
        return b;
    };
    const Buttons b{make(QStringLiteral("Button_modosu"), actionCaption), make(QStringLiteral("Button_tojiru"), QStringLiteral("閉じる"))};
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(b.action);
    row->addWidget(b.close);
    outer->addLayout(row);
    QObject::connect(b.close, &QPushButton::clicked, dialog, &QDialog::accept);
    return b;
}

}  // namespace listdialog
