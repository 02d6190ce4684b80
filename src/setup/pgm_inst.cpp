/*
 * Shows the installation screen as its own window beside the setup menu: a drive picker and two
 * buttons. The install button hands the picked drive and the setup medium folder to
 * setup::installProgram, which does its asking and telling through SetupPrompter. Only an
 * Installed outcome closes the screen. Every close, by button or by window frame, goes through
 * closeEvent, which hands control back to the menu through subScreenClosed.
 */
#include "pgm_inst.h"

#include "drivecombobox.h"
#include "install.h"
#include "setup_munu.h"
#include "setup_prompter.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

// Qt::Window makes this a top-level window while the menu stays its parent and owner; the medium
// folder is fixed once, here.
Tpgm_inst::Tpgm_inst(Tsetup_munu *menu)
    : QWidget(menu, Qt::Window)
    , medium(setup::mediumFolder())
    , m_menu(menu)
{
    setObjectName(QStringLiteral("pgm_inst"));
    setWindowTitle(QStringLiteral("プログラムインストール"));

    QFont big = font();
    // Labels, picker and buttons share a font three points above the default.
    big.setPointSize(big.pointSize() + 3);

    Label_setumei = new QLabel(QStringLiteral("※インストール先のドライブを指定し､｢ｲﾝｽﾄｰﾙ実行｣をクリックして下さい。"), this);
    Label_setumei->setObjectName(QStringLiteral("Label_setumei"));
    Label_setumei->setFont(big);
    Label_setumei->setStyleSheet(QStringLiteral("color: green;"));

    Label_drive = new QLabel(QStringLiteral("インストール先ドライブ："), this);
    Label_drive->setObjectName(QStringLiteral("Label_drive"));
    Label_drive->setFont(big);
    DriveComboBox_drive = new DriveComboBox(this);
    DriveComboBox_drive->setObjectName(QStringLiteral("DriveComboBox_drive"));
    DriveComboBox_drive->setFont(big);
    DriveComboBox_drive->setMinimumWidth(220);
    Label_drive->setBuddy(DriveComboBox_drive);

    cxButton_settei = new QPushButton(QStringLiteral("インストール実行"), this);
    cxButton_settei->setObjectName(QStringLiteral("cxButton_settei"));
    cxButton_end = new QPushButton(QStringLiteral("メニューへ"), this);
    cxButton_end->setObjectName(QStringLiteral("cxButton_end"));
    for (QPushButton *b : {cxButton_settei, cxButton_end}) {
        b->setFont(big);
        b->setMinimumSize(200, 48);
    }

    auto *panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(40, 32, 40, 32);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(28);
    grid->addWidget(Label_setumei, 0, 0, 1, 3);
    grid->addWidget(Label_drive, 1, 0, Qt::AlignRight);
    grid->addWidget(DriveComboBox_drive, 1, 1, Qt::AlignLeft);
    grid->setColumnStretch(2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cxButton_settei);
    buttons->addSpacing(24);
    buttons->addWidget(cxButton_end);
    buttons->addStretch(1);
    grid->addLayout(buttons, 2, 0, 1, 3);

    auto *outer = new QGridLayout(this);
    // The panel sits in the middle cell: row stretches 1 and 2 put it a third of the free height
    // from the top, and equal column stretches centre it.
    outer->addWidget(panel, 1, 1);
    outer->setRowStretch(0, 1);
    outer->setRowStretch(2, 2);
    outer->setColumnStretch(0, 1);
    outer->setColumnStretch(2, 1);

    connect(cxButton_settei, &QPushButton::clicked, this, &Tpgm_inst::cxButton_setteiClick);
    connect(cxButton_end, &QPushButton::clicked, this, &Tpgm_inst::cxButton_endClick);
}

void Tpgm_inst::showEvent(QShowEvent *event)
{
    // Drives may have come or gone since the screen was made.
    DriveComboBox_drive->refresh();
    QWidget::showEvent(event);
}

void Tpgm_inst::cxButton_setteiClick()
{
    const QChar d = DriveComboBox_drive->drive();
    if (d.isNull()) {  // the drive map is empty
        SetupPrompter::instance().info(QStringLiteral("指定のドライブにはインストールできません"));
        return;
    }
    // Any other outcome leaves the screen open with the same drive picked, so another try needs no
    // new choice.
    if (setup::installProgram(d, medium, this) == setup::InstallOutcome::Installed)
        close();
}

void Tpgm_inst::cxButton_endClick() { close(); }

void Tpgm_inst::closeEvent(QCloseEvent *event)
{
    // The base handling runs first; then the menu is shown again if it was hidden and brought to
    // the front.
    QWidget::closeEvent(event);
    m_menu->subScreenClosed();
}
