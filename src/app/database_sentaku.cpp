/*
 * Lets the user make a roster current, either a local .fdb file picked with the file chooser or a
 * roster on a Firebird server given by host, port and path. FormShow copies the name of the data
 * module's open connection into the read-only name field and, when that name has the server form,
 * splits it back into the server fields. The server button checks the fields, builds a name with
 * serverRosterName and test-opens it before putting it in the name field. 選択実行 stores whatever the
 * name field holds and switches the data module to it.
 */
#include "database_sentaku.h"

#include "core/paths.h"
#include "core/profile.h"
#include "datamodule.h"
#include "db/engine_error.h"
#include "db/firebird.h"
#include "prompter.h"
#include "roster_upgrade.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

// Registers a factory for this screen under the key "database_sentaku".
static const ScreenRegistrar reg(QStringLiteral("database_sentaku"), [] { return new Tdatabase_sentaku; });

Tdatabase_sentaku::Tdatabase_sentaku()
{
    setWindowTitle(QStringLiteral("名簿の選択"));
    Label1 = new QLabel(QStringLiteral("名簿の選択："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit_database_name = new QLineEdit(this);
    Edit_database_name->setObjectName(QStringLiteral("Edit_database_name"));
    Edit_database_name->setReadOnly(true);
    Edit_database_name->setFrame(false);
    Edit_database_name->setMinimumWidth(460);
    // Read-only and borderless: it reads as text on the form.
    Edit_database_name->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    Button_sansyo = new QPushButton(QStringLiteral("...参照"), this);
    Button_sansyo->setObjectName(QStringLiteral("Button_sansyo"));
    Button_settei = new QPushButton(QStringLiteral("選択実行"), this);
    Button_settei->setObjectName(QStringLiteral("Button_settei"));
    for (QPushButton *b : {Button_sansyo, Button_settei})
        b->setMinimumSize(110, 30);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(16);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Edit_database_name, 0, 1);
    grid->addWidget(Button_sansyo, 0, 2);
    grid->addWidget(Button_settei, 1, 2);
    // Column 3 is empty and takes all spare width, so the label, name and button columns keep
    // their natural sizes.
    grid->setColumnStretch(3, 1);

    // A roster on a Firebird server: named by host, port and the file's path
    // as the server sees it; checked by connecting before it is taken.
    auto *server = new QGroupBox(QStringLiteral("サーバーの名簿"), this);
    server->setObjectName(QStringLiteral("GroupBox_server"));
    Edit_server_host = new QLineEdit(server);
    Edit_server_host->setObjectName(QStringLiteral("Edit_server_host"));
    Edit_server_host->setPlaceholderText(QStringLiteral("例) dbserver、192.168.1.10"));
    Edit_server_port = new QLineEdit(server);
    Edit_server_port->setObjectName(QStringLiteral("Edit_server_port"));
    Edit_server_port->setPlaceholderText(QStringLiteral("3050"));
    // The validator accepts only 1 to 65535 while typing, but an empty field is still allowed;
    // Button_serverClick reads empty as 3050.
    Edit_server_port->setValidator(new QIntValidator(1, 65535, Edit_server_port));
    Edit_server_port->setMaximumWidth(90);
    Edit_server_path = new QLineEdit(server);
    Edit_server_path->setObjectName(QStringLiteral("Edit_server_path"));
    Edit_server_path->setPlaceholderText(QStringLiteral("例) /srv/tamsel/db/meisi.fdb"));
    Edit_server_path->setMinimumWidth(320);
    Button_server = new QPushButton(QStringLiteral("接続を確認して選ぶ"), server);
    Button_server->setObjectName(QStringLiteral("Button_server"));
    Button_server->setMinimumHeight(30);
    auto *sg = new QGridLayout(server);
    sg->addWidget(new QLabel(QStringLiteral("サーバー名："), server), 0, 0);
    sg->addWidget(Edit_server_host, 0, 1);
    sg->addWidget(new QLabel(QStringLiteral("ポート："), server), 0, 2);
    sg->addWidget(Edit_server_port, 0, 3);
    sg->addWidget(new QLabel(QStringLiteral("パス："), server), 1, 0);
    sg->addWidget(Edit_server_path, 1, 1, 1, 3);
    sg->addWidget(Button_server, 2, 3);
    sg->setColumnStretch(1, 1);
    grid->addWidget(server, 2, 0, 1, 3);
    grid->setRowStretch(3, 1);

    connect(Button_server, &QPushButton::clicked, this, [this] { Button_serverClick(); });
    connect(Button_sansyo, &QPushButton::clicked, this, [this] { Button_sansyoClick(); });
    connect(Button_settei, &QPushButton::clicked, this, [this] { Button_setteiClick(); });
}

void Tdatabase_sentaku::FormShow()
{
    // With no data module the name field keeps whatever text it had.
    if (TDataModule1 *dm = DataModule1())
        Edit_database_name->setText(dm->IBDatabase1.databaseName());
    // A server roster fills the server fields, for changing one part of it.
    static const QRegularExpression remote(QStringLiteral("^([^/:]{2,})(?:/(\\d+))?:(.+)$"));
    // The pattern needs a host of at least two characters with no '/' or ':', an optional
    // "/digits" port, then ':' and the path. So "dbserver/3051:/srv/a.fdb" gives dbserver, 3051
    // and /srv/a.fdb, and "dbserver:/srv/a.fdb" leaves the port empty. "D:\tamsel\db\meisi.fdb"
    // does not match, because "D" is one character. When there is no match, the server fields keep
    // their earlier text.
    if (const auto m = remote.match(Edit_database_name->text()); m.hasMatch()) {
        Edit_server_host->setText(m.captured(1));
        Edit_server_port->setText(m.captured(2));
        Edit_server_path->setText(m.captured(3));
    }
}

QString Tdatabase_sentaku::serverRosterName(const QString &host, const QString &port, const QString &path)
{
    // A blank port or exactly "3050" is left out of the name; any other text is kept as typed.
    // Host " db ", port "3051" and path "/x.fdb" give "db/3051:/x.fdb", and port "3050" gives
    // "db:/x.fdb". This is the form that FormShow's pattern splits.
    const QString p = port.trimmed();
    return host.trimmed() + (p.isEmpty() || p == QLatin1String("3050") ? QString() : QLatin1Char('/') + p) + QLatin1Char(':') +
           path.trimmed();
}

void Tdatabase_sentaku::Button_serverClick()
{
    Prompter &p = Prompter::instance();
    const QString host = Edit_server_host->text().trimmed();
    const QString path = Edit_server_path->text().trimmed();
    // A host is either letters, digits, '.', '_' and '-', or a bracketed run of hex digits and
    // colons (an IPv6 address).
    static const QRegularExpression hostChars(QStringLiteral("^[A-Za-z0-9._\\-]+$|^\\[[0-9A-Fa-f:]+\\]$"));
    if (host.isEmpty() || !hostChars.match(host).hasMatch()) {
        p.info(QStringLiteral("サーバー名を入力して下さい（英数字、「.」「-」。例: dbserver、192.168.1.10）。"));
        Edit_server_host->setFocus();
        return;
    }
    bool portOk = true;
    // An empty port counts as 3050 and portOk stays true. Non-numeric text makes toInt clear
    // portOk. The range is checked again because text set by FormShow does not pass through the
    // validator.
    const int port = Edit_server_port->text().trimmed().isEmpty() ? 3050 : Edit_server_port->text().trimmed().toInt(&portOk);
    if (!portOk || port < 1 || port > 65535) {
        p.info(QStringLiteral("ポートは 1～65535 の数字で入力して下さい（省略すると 3050）。"));
        Edit_server_port->setFocus();
        return;
    }
    if (path.isEmpty()) {
        p.info(QStringLiteral("サーバーでの名簿ファイルのパスを入力して下さい（例: /srv/tamsel/db/meisi.fdb）。"));
        Edit_server_path->setFocus();
        return;
    }
    // The raw port text is passed, so serverRosterName trims it and drops 3050; the parsed port is
    // used only for the check above.
    const QString name = serverRosterName(host, Edit_server_port->text(), path);
    const ProfileFile envFile = TDataModule1::environment();
    try {
        // The probe is a separate connection that is opened and closed at once. IBDatabase1 is not
        // involved, so a failure leaves the current roster as it was. User and password come from
        // the environment file, with its defaults when the keys are absent.
        fb::Database probe;
        probe.setDatabaseName(name);
        probe.setCredentials(envFile.read(env::kConnection, env::kUser, env::kDefaultUser),
                             envFile.read(env::kConnection, env::kPassword, env::kDefaultPassword));
        probe.open();
        probe.close();
    } catch (...) {
        // Any exception is turned by describeError into the short text shown and the details.
        const UserMessage m = describeError(std::current_exception());
        p.error(QStringLiteral("サーバーの名簿「%1」に接続できませんでした。名簿は変更していません。\n%2").arg(name, m.text), m.details);
        return;
    }
    // The name field changes only after a successful open. It becomes current only when 選択実行 is
    // pressed.
    Edit_database_name->setText(name);
    p.info(QStringLiteral("サーバーの名簿「%1」に接続できました。「選択実行」で現在の名簿にします。").arg(name));
}

QString Tdatabase_sentaku::startFolder() const
{
    // The folder of the current roster when it is a local file, else the
    // usual d:\tamsel\db.
    const QString current = Edit_database_name->text();
    // Server names are skipped because they are not local paths. A local name is resolved and used
    // only if its folder exists; otherwise the dialog falls back to kStartFolder.
    if (!current.isEmpty() && !fb::isRemoteName(current)) {
        const QFileInfo fi(paths::resolve(current));
        if (fi.absoluteDir().exists())
            return fi.absolutePath();
    }
    return paths::resolve(kStartFolder);
}

void Tdatabase_sentaku::Button_sansyoClick()
{
    const QString start = startFolder() + QLatin1Char('/') + kStartName;
    // The dialog is offered the start folder with kStartName as the proposed file. An empty result
    // means the user cancelled, and the field is left unchanged.
    const QString chosen = FileChooser::instance().openFile(this, start, kFilter);
    // A file inside the drive map is written in its drive form (D:\...), as
    // every workstation of the office names it.
    if (!chosen.isEmpty())
        Edit_database_name->setText(paths::toWindows(chosen));
}

void Tdatabase_sentaku::Button_setteiClick()
{
    Prompter &p = Prompter::instance();
    // If the user declines, nothing is written or switched.
    if (!p.ask(QStringLiteral("設定してよろしいですか"))) {
        p.info(QStringLiteral("設定しませんでした。"));
        return;
    }
    const QString name = Edit_database_name->text();
    // The environment file is written before the switch. If switchRoster throws, the file already
    // names the new roster, and the message, upgrade offer and close below are skipped.
    TDataModule1::environment().write(env::kCurrentDb, env::kPath, name);
    DataModule1()->switchRoster(name);
    p.info(QStringLiteral("設定しました。"));
    // The upgrade is offered on the connection that was just opened, after the success message.
    offerRosterUpgrade(DataModule1()->IBDatabase1);
    close();
}
