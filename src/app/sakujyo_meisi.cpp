/*
 * Lists the deleted cards read by history::deletedCards and brings the selected one back through
 * history::undeleteEntry. reload() rebuilds the grid from m_cards; it selects the first row and
 * enables the button only when a card is listed. Button_modosuClick asks first, then records the
 * number the card took in m_broughtBack, reloads and shows the message the undelete returns.
 */
#include "sakujyo_meisi.h"

#include "list_dialog.h"
#include "prompter.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

Tsakujyo_meisi::Tsakujyo_meisi(fb::Database &db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("sakujyo_meisi"));
    setWindowTitle(QStringLiteral("削除したカード"));
    auto *outer = new QVBoxLayout(this);
    const QStringList headers{QStringLiteral("No"),   QStringLiteral("削除日時"), QStringLiteral("利用者"), QStringLiteral("端末"),
                              QStringLiteral("姓"),   QStringLiteral("名"),       QStringLiteral("会社名")};
    Grid_sakujyo = listdialog::grid(QStringLiteral("Grid_sakujyo"), headers, this);
    outer->addWidget(Grid_sakujyo, 1);
    const listdialog::Buttons b = listdialog::buttons(outer, this, QStringLiteral("元に戻す"));
    Button_modosu = b.action;
    Button_tojiru = b.close;
    connect(Button_modosu, &QPushButton::clicked, this, &Tsakujyo_meisi::Button_modosuClick);
    resize(800, 480);
    reload();
}

void Tsakujyo_meisi::reload()
{
    m_cards = history::deletedCards(m_db);
    Grid_sakujyo->setRowCount(int(m_cards.size()));
    for (int row = 0; row < m_cards.size(); ++row) {
        const history::Deleted &d = m_cards[row];
        // The seven cells follow the headers: number, deletion time, user, host, surname, given
        // name, company.
        const QStringList cells{QString::number(d.card.value("M_NO").toInt()), history::shownTime(d.when), d.user, d.host,
                                d.card.text("SIMEI_MAE"), d.card.text("SIMEI_ATO"), d.card.text("KAISYA_NAME")};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            // Only the number column is right-aligned.
            if (c == 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            Grid_sakujyo->setItem(row, c, item);
        }
    }
    Grid_sakujyo->resizeColumnsToContents();
    // An empty list sets the current cell to -1, leaving no selection, and the button is disabled.
    Grid_sakujyo->setCurrentCell(m_cards.isEmpty() ? -1 : 0, 0);
    Button_modosu->setEnabled(!m_cards.isEmpty());
}

void Tsakujyo_meisi::Button_modosuClick()
{
    const int row = Grid_sakujyo->currentRow();
    if (row < 0 || row >= m_cards.size()) {
        Prompter::instance().info(QStringLiteral("元に戻すカードを選択して下さい。"));
        return;
    }
    const history::Deleted &d = m_cards[row];
    if (!Prompter::instance().ask(QStringLiteral("No %1（%2 %3）のカードを元に戻しますか？")
                                      .arg(d.card.value("M_NO").toInt())
                                      .arg(d.card.text("SIMEI_MAE"), d.card.text("SIMEI_ATO"))))
        return;
    try {
        // The undelete is keyed by the history entry id rather than the card number, since the
        // card may come back under another number; u.number holds the number it took.
        const history::Undeleted u = history::undeleteEntry(m_db, d.id);
        m_broughtBack << u.number;
        reload();
        Prompter::instance().info(u.message());
    } catch (const AppError &) {
        reload();  // brought back or erased elsewhere: the list shows what is left
        throw;
    }
}
