/*
 * Builds the setup menu window: a title, a fixed picture of the installed folder layout and three
 * large buttons, the second of them hidden. The installation screen and the settings screen are
 * made once in the constructor as separate windows parented to the menu, and are shown maximized
 * on request. Each calls subScreenClosed when it closes, so the menu comes back to the front.
 * Closing the menu hides both screens.
 */
#include "setup_munu.h"

#include "pgm_inst.h"
#include "server.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

void showInFront(QWidget *w)
{
    // Showing alone can leave an already open window behind others; raise and activate bring it
    // forward.
    w->showMaximized();
    w->raise();
    w->activateWindow();
}

}  // namespace

Tsetup_munu::Tsetup_munu(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("setup_munu"));
    setWindowTitle(QStringLiteral("セットアップメニュー"));

    Label_title = new QLabel(QStringLiteral("セットアップメニュー"), this);
    Label_title->setObjectName(QStringLiteral("Label_title"));
    QFont titleFont = Label_title->font();
    // Twice the default size plus four, so a 9-point default gives 22 points.
    titleFont.setPointSize(titleFont.pointSize() * 2 + 4);
    titleFont.setBold(true);
    Label_title->setFont(titleFont);
    Label_title->setAlignment(Qt::AlignCenter);

    folderPicture = new QTreeWidget(this);
    folderPicture->setObjectName(QStringLiteral("folderPicture"));
    folderPicture->setHeaderHidden(true);
    folderPicture->setRootIsDecorated(false);
    folderPicture->setItemsExpandable(false);
    folderPicture->setFocusPolicy(Qt::NoFocus);
    folderPicture->setSelectionMode(QAbstractItemView::NoSelection);
    folderPicture->setFrameShape(QFrame::NoFrame);
    // The tree is a picture only: it takes no focus, selection or mouse input.
    folderPicture->setAttribute(Qt::WA_TransparentForMouseEvents);
    folderPicture->viewport()->setAutoFillBackground(false);
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    auto *root = new QTreeWidgetItem(folderPicture, {QStringLiteral("tamsel")});
    root->setIcon(0, folderIcon);
    for (const char *name : {"bin", "db", "localdb"}) {
        auto *item = new QTreeWidgetItem(root, {QLatin1String(name)});
        item->setIcon(0, folderIcon);
    }
    folderPicture->expandAll();
    // Tall enough for the four rows, the root and its three subfolders, plus 12 pixels.
    folderPicture->setFixedSize(220, folderPicture->sizeHintForRow(0) * 4 + 12);

    auto makeButton = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setMinimumSize(320, 56);
        QFont f = b->font();
        f.setPointSize(f.pointSize() + 4);
        b->setFont(f);
        return b;
    };
    cxButton_settei = makeButton("cxButton_settei", QStringLiteral("プログラムインストール"));
    cxButton1 = makeButton("cxButton1", QStringLiteral("パソコン環境設定"));
    cxButton_end = makeButton("cxButton_end", QStringLiteral("セットアップメニュー終了"));
    // The workstation settings are not offered on the menu.
    cxButton1->setVisible(false);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(16);
    buttons->addWidget(cxButton_settei);
    buttons->addWidget(cxButton1);
    buttons->addWidget(cxButton_end);

    auto *middle = new QHBoxLayout;
    middle->addStretch(1);
    middle->addWidget(folderPicture, 0, Qt::AlignVCenter);
    middle->addSpacing(48);
    middle->addLayout(buttons);
    middle->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->addStretch(1);
    layout->addWidget(Label_title);
    layout->addSpacing(40);
    layout->addLayout(middle);
    layout->addStretch(2);

    connect(cxButton_settei, &QPushButton::clicked, this, &Tsetup_munu::cxButton_setteiClick);
    connect(cxButton1, &QPushButton::clicked, this, &Tsetup_munu::cxButton1Click);
    connect(cxButton_end, &QPushButton::clicked, this, &Tsetup_munu::cxButton_endClick);

    // Both sub-screens live as long as the menu and are reused on every showing; parented to the
    // menu, they are destroyed with it.
    server = new Tserver(this);
    pgm_inst = new Tpgm_inst(this);
}

Tsetup_munu::~Tsetup_munu() = default;

void Tsetup_munu::subScreenClosed()
{
    // A menu that is already visible is only raised, so its size and state are left as they are.
    if (isHidden())
        showMaximized();
    raise();
    activateWindow();
}

void Tsetup_munu::closeEvent(QCloseEvent *event)
{
    // Closing the menu ends the program, sub-screens included.
    server->hide();
    pgm_inst->hide();
    QWidget::closeEvent(event);
}

void Tsetup_munu::cxButton_setteiClick() { showInFront(pgm_inst); }
void Tsetup_munu::cxButton1Click() { showInFront(server); }
void Tsetup_munu::cxButton_endClick() { close(); }
