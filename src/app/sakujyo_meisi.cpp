#include "sakujyo_meisi.h"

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
    Grid_sakujyo = new QTableWidget(0, int(headers.size()), this);
    Grid_sakujyo->setObjectName(QStringLiteral("Grid_sakujyo"));
    Grid_sakujyo->setHorizontalHeaderLabels(headers);
    Grid_sakujyo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid_sakujyo->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid_sakujyo->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid_sakujyo->verticalHeader()->setVisible(false);
    Grid_sakujyo->horizontalHeader()->setStretchLastSection(true);
    outer->addWidget(Grid_sakujyo, 1);
    auto *buttons = new QHBoxLayout;
    Button_modosu = new QPushButton(QStringLiteral("元に戻す"), this);
    Button_modosu->setObjectName(QStringLiteral("Button_modosu"));
    Button_modosu->setAutoDefault(false);
    Button_tojiru = new QPushButton(QStringLiteral("閉じる"), this);
    Button_tojiru->setObjectName(QStringLiteral("Button_tojiru"));
    Button_tojiru->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(Button_modosu);
    buttons->addWidget(Button_tojiru);
    outer->addLayout(buttons);
    connect(Button_modosu, &QPushButton::clicked, this, &Tsakujyo_meisi::Button_modosuClick);
    connect(Button_tojiru, &QPushButton::clicked, this, &QDialog::accept);
    resize(800, 480);
    reload();
}

void Tsakujyo_meisi::reload()
{
    m_cards = history::deletedCards(m_db);
    Grid_sakujyo->setRowCount(int(m_cards.size()));
    for (int row = 0; row < m_cards.size(); ++row) {
        const history::Deleted &d = m_cards[row];
        const QStringList cells{QString::number(d.card.value("M_NO").toInt()), history::shownTime(d.when), d.user, d.host,
                                d.card.text("SIMEI_MAE"), d.card.text("SIMEI_ATO"), d.card.text("KAISYA_NAME")};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            if (c == 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            Grid_sakujyo->setItem(row, c, item);
        }
    }
    Grid_sakujyo->resizeColumnsToContents();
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
        const history::Undeleted u = history::undeleteEntry(m_db, d.id);
        m_broughtBack << u.number;
        reload();
        Prompter::instance().info(u.message());
    } catch (const AppError &) {
        reload();  // brought back or erased elsewhere: the list shows what is left
        throw;
    }
}
