/*
 * Shows the workstation settings screen and writes its choices to a settings file at a fixed path.
 * Each showing resets the form through FormShow, which also sets ini_path, so validate and the
 * settings button rely on the screen having been shown first. The settings button runs validate
 * and asks once. It then rewrites path entries in the file with its read-only bit lifted and put
 * back, and finally offers a desktop shortcut. Closing hands control back to the menu.
 */
#include "server.h"

#include "core/error.h"
#include "core/paths.h"
#include "core/profile.h"
#include "drivecombobox.h"
#include "radiogroup.h"
#include "setup_files.h"
#include "setup_munu.h"
#include "setup_prompter.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

namespace {

// Windows-style: the file checks pass it through paths::resolve, while ProfileFile is given it as
// it stands.
const QString kIniPath = QStringLiteral("c:\\p_vantor_p.INI");
// Section names of the settings file whose path entries are rewritten for the chosen drive.
const QString kLogo = QStringLiteral("ロゴ");
const QString kForms = QStringLiteral("帳票");

}  // namespace

Tserver::Tserver(Tsetup_munu *menu)
    : QWidget(menu, Qt::Window)
    , m_menu(menu)
{
    setObjectName(QStringLiteral("server"));
    setWindowTitle(QStringLiteral("パソコン環境設定"));

    QFont big = font();
    big.setPointSize(big.pointSize() + 2);
    setFont(big);

    cxRadioGroup_set_kbn = new RadioGroup(QStringLiteral("設定区分"), {QStringLiteral("サーバ設定"), QStringLiteral("クライアント設定")}, 2, this);
    cxRadioGroup_set_kbn->setObjectName(QStringLiteral("cxRadioGroup_set_kbn"));

    cxGroupBox_client = new QGroupBox(QStringLiteral("当パソコンの情報設定"), this);
    cxGroupBox_client->setObjectName(QStringLiteral("cxGroupBox_client"));
    cxTextEdit_client = new QLineEdit(cxGroupBox_client);
    cxTextEdit_client->setObjectName(QStringLiteral("cxTextEdit_client"));
    cxTextEdit_client->setReadOnly(true);
    cxTextEdit_client->setMinimumWidth(260);
    DriveComboBox_drive = new DriveComboBox(cxGroupBox_client);
    DriveComboBox_drive->setObjectName(QStringLiteral("DriveComboBox_drive"));
    DriveComboBox_drive->setMinimumContentsLength(8);
    DriveComboBox_drive->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    DriveComboBox_drive->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *clientForm = new QFormLayout(cxGroupBox_client);
    clientForm->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    clientForm->addRow(QStringLiteral("コンピュータ名："), cxTextEdit_client);
    clientForm->addRow(QStringLiteral("プログラムインストールドライブ："), DriveComboBox_drive);

    cxGroupBox_server = new QGroupBox(QStringLiteral("サーバの情報設定"), this);
    cxGroupBox_server->setObjectName(QStringLiteral("cxGroupBox_server"));
    cxTextEdit_server = new QLineEdit(cxGroupBox_server);
    cxTextEdit_server->setObjectName(QStringLiteral("cxTextEdit_server"));
    cxTextEdit_server->setMinimumWidth(260);
    cxComboBox_S_drive = new QComboBox(cxGroupBox_server);
    cxComboBox_S_drive->setObjectName(QStringLiteral("cxComboBox_S_drive"));
    // Editable with no insertion and, below, one character at most, so a letter can be picked from
    // A to Z or typed in either case; index -1 leaves the box empty until then.
    cxComboBox_S_drive->setEditable(true);
    cxComboBox_S_drive->setInsertPolicy(QComboBox::NoInsert);
    for (char c = 'A'; c <= 'Z'; ++c)
        cxComboBox_S_drive->addItem(QString(QLatin1Char(c)));
    cxComboBox_S_drive->lineEdit()->setMaxLength(1);
    cxComboBox_S_drive->setCurrentIndex(-1);
    cxComboBox_S_drive->setFixedWidth(90);
    auto *serverForm = new QFormLayout(cxGroupBox_server);
    serverForm->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    serverForm->addRow(QStringLiteral("コンピュータ名："), cxTextEdit_server);
    serverForm->addRow(QStringLiteral("プログラムインストールドライブ："), cxComboBox_S_drive);

    Label_ini = new QLabel(this);
    Label_ini->setObjectName(QStringLiteral("Label_ini"));
    Label_ini->setStyleSheet(QStringLiteral("color: grey;"));

    cxButton_settei = new QPushButton(QStringLiteral("設定"), this);
    cxButton_settei->setObjectName(QStringLiteral("cxButton_settei"));
    cxButton_end = new QPushButton(QStringLiteral("メニューへ"), this);
    cxButton_end->setObjectName(QStringLiteral("cxButton_end"));
    for (QPushButton *b : {cxButton_settei, cxButton_end})
        b->setMinimumSize(160, 44);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cxButton_settei);
    buttons->addSpacing(24);
    buttons->addWidget(cxButton_end);

    auto *column = new QVBoxLayout;
    column->setSpacing(18);
    column->addStretch(1);
    column->addWidget(cxRadioGroup_set_kbn);
    column->addWidget(cxGroupBox_client);
    column->addWidget(cxGroupBox_server);
    column->addWidget(Label_ini);
    column->addLayout(buttons);
    column->addStretch(2);

    auto *outer = new QHBoxLayout(this);
    outer->addStretch(1);
    outer->addLayout(column, 2);
    outer->addStretch(1);

    connect(cxButton_settei, &QPushButton::clicked, this, &Tserver::cxButton_setteiClick);
    connect(cxButton_end, &QPushButton::clicked, this, &Tserver::cxButton_endClick);
}

void Tserver::showEvent(QShowEvent *event)
{
    FormShow();
    QWidget::showEvent(event);
}

void Tserver::FormShow()
{
    ini_path = kIniPath;
    Label_ini->setText(ini_path);
    cxTextEdit_client->setText(QSysInfo::machineHostName());
    // -1 clears the kind, so it has to be chosen again on each showing.
    cxRadioGroup_set_kbn->setItemIndex(-1);
    // Refreshed on each showing, as drives may have changed.
    DriveComboBox_drive->refresh();
}

bool Tserver::validate()
{
    SetupPrompter &prompter = SetupPrompter::instance();
    // Each failed check shows its message, moves focus to the field to correct when there is one,
    // and yields false, so the checks stop at the first failure in the order below.
    auto refuse = [&](const QString &message, QWidget *focus) {
        prompter.info(message);
        if (focus)
            focus->setFocus(Qt::OtherFocusReason);
        return false;
    };
    // The settings file must already exist; this screen only edits it.
    if (!QFileInfo(paths::resolve(ini_path)).isFile())
        return refuse(QStringLiteral("環境ファイルがみつかりません。インストール手順を見直して下さい"), nullptr);
    const int kind = cxRadioGroup_set_kbn->itemIndex();
    if (kind < 0) {
        prompter.info(QStringLiteral("設定区分が指定されていません"));
        cxRadioGroup_set_kbn->focusItem();
        return false;
    }
    const QChar d = DriveComboBox_drive->drive();
    // The chosen drive must already hold the installed system, tested by the existence of that one
    // file; a null drive means the picker had nothing to offer.
    if (d.isNull() || !QFileInfo::exists(paths::resolve(QString(d) + QStringLiteral(":\\p_vantor_p\\bin\\vantor.lck"))))
        return refuse(QStringLiteral("指定のドライブにはシステム環境が存在しません。インストール手順を見直して下さい"), DriveComboBox_drive);
    const QString server = cxTextEdit_server->text();
    if (server.isEmpty())
        return refuse(QStringLiteral("サーバのコンピュータ名を入力して下さい"), cxTextEdit_server);
    const QString serverDrive = cxComboBox_S_drive->currentText().toUpper();
    // Upper-cased, the text must sort from A to Z; with at most one character this leaves only a
    // single letter, so an empty box ("" sorts before "A") or a digit ("0" sorts before "A") is
    // refused.
    if (serverDrive < QLatin1String("A") || serverDrive > QLatin1String("Z"))
        return refuse(QStringLiteral("サーバのインストールドライブを見直して下さい"), cxTextEdit_server);
    // The names compare without regard to case, so "pc01" and "PC01" count as the same computer.
    const bool sameName = cxTextEdit_client->text().toUpper() == server.toUpper();
    // Kind 0, the server, must name this very computer and the same drive; kind 1, a client, must
    // name another computer.
    if (kind == 0) {
        if (!sameName)
            return refuse(QStringLiteral("サーバ設定の場合は、当パソコンとサーバのコンピュータ名を一致させて下さい"), cxTextEdit_server);
        if (QString(d).toUpper() != serverDrive)
            return refuse(QStringLiteral("サーバ設定の場合は、当パソコンとサーバのドライブを一致させて下さい"), cxComboBox_S_drive);
    } else if (sameName) {
        return refuse(QStringLiteral("サーバのコンピュータ名を確認して下さい"), cxTextEdit_server);
    }
    return true;
}

void Tserver::cxButton_setteiClick()
{
    if (!validate())
        return;
    SetupPrompter &prompter = SetupPrompter::instance();
    if (!prompter.ask(QStringLiteral("当パソコンの環境設定を行います。よろしいですか？")))
        return;

    const QChar d = DriveComboBox_drive->drive();
    const QString server = cxTextEdit_server->text();
    const QString serverDrive = cxComboBox_S_drive->currentText();  // written as typed
    const QString file = paths::resolve(ini_path);
    // Made writable for the edits if it is read-only; it is set read-only again on both the
    // success and the AppError path, whatever it was before.
    if (setup::isReadOnly(file))
        setup::clearReadOnly(file);
    try {
        ProfileFile ini(ini_path);
        // host:X:\path -> server:Y:\path, a path on the server.
        const QString old = ini.read(env::kCurrentDb, env::kPath);
        const qsizetype colon = old.indexOf(QLatin1Char(':'));
        // From the first colon on, cut to 100 characters, then the colon and old drive letter are
        // dropped: "db1:D:\data" has its colon at 3, giving ":D:\data" and then ":\data", so with
        // server "srv" and drive "E" the next line writes "srv:E:\data". Without a colon the whole
        // value loses its first two characters.
        const QString rest = (colon < 0 ? old : old.mid(colon)).left(100).mid(2);
        ini.write(env::kCurrentDb, env::kPath, server + QLatin1Char(':') + serverDrive + rest);
        // Each of these four sections has its path entry passed through paths::movePathToDrive
        // with the chosen drive d and written back.
        for (const QString &section : {kLogo, kForms, env::kLocalDbPath, env::kLocalDbSqlPath})
            ini.write(section, env::kPath, paths::movePathToDrive(d, ini.read(section, env::kPath)));
    } catch (const AppError &e) {
        setup::setReadOnlyAlone(file);
        prompter.info(e.message());
        return;
    }
    setup::setReadOnlyAlone(file);

    if (!prompter.ask(QStringLiteral("環境設定が終了しました。ショートカットをディスクトップに作成しますか？")))
        return;
    QString why;
    // The shortcut on the all-users desktop starts the main program on the chosen drive, with no
    // arguments, working folder or icon; why carries the reason into the failure message.
    if (CreateShortcut(setup::kDesktopFolder, QStringLiteral("Ｑｏｒｖａ"), QString(d) + QStringLiteral(":\\p_vantor_p\\bin\\p_vantor.exe"),
                       QString(), QString(), QString(), 0, &why))
        prompter.info(QStringLiteral("ディスクトップにショートカット｢Ｑｏｒｖａ｣を作成しました。"));
    else
        prompter.info(QStringLiteral("ディスクトップにショートカット｢Ｑｏｒｖａ｣を作成できませんでした。\n%1").arg(why));
}

void Tserver::cxButton_endClick() { close(); }

void Tserver::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // After the base handling the menu is shown again and brought forward.
    m_menu->subScreenClosed();
}
