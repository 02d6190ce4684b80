/*
 * Creates a new, empty roster file at a path the user types or picks, and makes it the current
 * roster. checkNewPath guards both commands: the path must be given, must not already exist
 * locally, must end in .fdb with no wildcard or forbidden characters in its file name, and the
 * user must confirm. cxButton_doClick copies the template meisi.org from the tamsel\db folder of
 * the local database drive, or hands remote names to createFromScripts. createFromScripts creates
 * the database and runs the creation scripts on its own connection. On success both paths write
 * the new path to the environment profile, switch the data module to it and close the screen.
 */
#include "new_meibo.h"

#include "core/error.h"
#include "core/paths.h"
#include "core/profile.h"
#include "datamodule.h"
#include "db/roster_create.h"
#include "imemode.h"
#include "prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

static const ScreenRegistrar reg(QStringLiteral("new_meibo"), [] { return new Tnew_meibo; });

Tnew_meibo::Tnew_meibo()
{
    setWindowTitle(QStringLiteral("新しい名簿の作成"));
    cxLabel1 = new QLabel(QStringLiteral("新しい名簿："), this);
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    cxTextEdit_path = new QLineEdit(this);
    cxTextEdit_path->setObjectName(QStringLiteral("cxTextEdit_path"));
    cxTextEdit_path->setMinimumWidth(460);
    setImeMode(cxTextEdit_path, ImeMode::Off);
    cxLabel1->setBuddy(cxTextEdit_path);
    cxButton1 = new QPushButton(QStringLiteral("...参照"), this);
    cxButton1->setObjectName(QStringLiteral("cxButton1"));
    cxButton_do = new QPushButton(QStringLiteral("名簿作成実行"), this);
    cxButton_do->setObjectName(QStringLiteral("cxButton_do"));
    cxButton_jikko = new QPushButton(QStringLiteral("名簿作成ﾃｽﾄ"), this);
    cxButton_jikko->setObjectName(QStringLiteral("cxButton_jikko"));
    // The test command stays hidden and disabled; its click handler is still connected below.
    cxButton_jikko->setVisible(false);
    cxButton_jikko->setEnabled(false);
    for (QPushButton *b : {cxButton1, cxButton_do, cxButton_jikko})
        b->setMinimumSize(110, 30);
    // Set after the loop, so this button's 130 overrides the shared 110.
    cxButton_do->setMinimumWidth(130);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(16);
    grid->addWidget(cxLabel1, 0, 0);
    grid->addWidget(cxTextEdit_path, 0, 1);
    grid->addWidget(cxButton1, 0, 2);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(cxButton_jikko);
    row->addWidget(cxButton_do);
    grid->addLayout(row, 1, 1, 1, 2);
    // The empty column 3 and row 2 take all spare space, keeping the controls at the top left.
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(2, 1);

    connect(cxButton1, &QPushButton::clicked, this, [this] { cxButton1Click(); });
    connect(cxButton_do, &QPushButton::clicked, this, [this] { cxButton_doClick(); });
    connect(cxButton_jikko, &QPushButton::clicked, this, [this] { cxButton_jikkoClick(); });
}

// Closes the scripts connection, which a failed script run can leave open.
Tnew_meibo::~Tnew_meibo() { IBDatabase_tbl.close(); }

void Tnew_meibo::FormShow() { cxTextEdit_path->setText(kInitialPath); }

void Tnew_meibo::cxButton1Click()
{
    const QString chosen = FileChooser::instance().saveFile(this, paths::resolve(kInitialPath), kFilter);
    // Inside the drive map: the drive form (D:\\...), as the workstations name it.
    if (!chosen.isEmpty())
        cxTextEdit_path->setText(paths::toWindows(chosen));
}

bool Tnew_meibo::checkNewPath()
{
    Prompter &p = Prompter::instance();
    const QString path = cxTextEdit_path->text();
    if (path.isEmpty()) {
        p.info(QStringLiteral("新しい名簿を指定して下さい"));
        cxTextEdit_path->setFocus();
        return false;
    }
    // Existence is checked only for local names; a remote name skips this check.
    if (!fb::isRemoteName(path) && QFileInfo::exists(paths::resolve(path))) {
        p.info(QStringLiteral("既に存在します"));
        cxTextEdit_path->setFocus();
        return false;
    }
    // Wildcards and the characters Windows refuses in a name (the "???" of the
    // initial text) would name no file the next start can open.
    const QString fileName = path.section(QRegularExpression(QStringLiteral("[\\\\/]")), -1);
    static const QRegularExpression badName(QStringLiteral("[?*\"<>|]"));
    // Case-sensitive: ".fdb" and ".FDB" pass, ".Fdb" does not. Unlike the checks above, this
    // failure leaves focus where it is.
    const QString ext = path.right(4);
    if ((ext != QLatin1String(".fdb") && ext != QLatin1String(".FDB")) || fileName.contains(badName)) {
        p.info(QStringLiteral("新しい名簿の名前は｢*.fdb｣で指定して下さい"));
        return false;
    }
    return p.ask(QStringLiteral("作成してよろしいですか？"));
}

void Tnew_meibo::cxButton_doClick()
{
    if (!checkNewPath())
        return;
    const QString path = cxTextEdit_path->text();
    // A file on a server cannot be copied there from this workstation: the
    // server makes it, and the delivered scripts fill it.
    if (fb::isRemoteName(path)) {
        createFromScripts(path);
        return;
    }
    // Drive letter taken from the first character of the local database path setting, e.g. D from
    // D:\tamsel\db.
    const QString drive = TDataModule1::environment().read(env::kLocalDbPath, env::kPath).left(1);
    const QString source = paths::resolve(drive + QStringLiteral(":\\tamsel\\db\\meisi.org"));
    const QString target = paths::resolve(path);
    // QFile::copy does not overwrite an existing target.
    if (!QFile::copy(source, target)) {
        // The reason is chosen in order: missing template, then missing target folder, otherwise
        // an unwritable folder.
        const QString why = !QFileInfo::exists(source) ? QStringLiteral("名簿のひな形「%1」がありません。").arg(paths::toWindows(source))
                          : !QFileInfo(target).absoluteDir().exists()
                              ? QStringLiteral("フォルダー「%1」がありません。").arg(paths::toWindows(QFileInfo(target).absolutePath()))
                              : QStringLiteral("フォルダー「%1」に書き込めません。").arg(paths::toWindows(QFileInfo(target).absolutePath()));
        // Nothing has been written to the environment yet, so the current roster stays as it was.
        Prompter::instance().info(QStringLiteral("新しい名簿「%1」を作成できませんでした。%2\n現在の名簿は変わっていません。").arg(path, why));
        return;
    }
    // The template may come read-only from the medium.
    QFile(target).setPermissions(QFile(target).permissions() | QFile::WriteOwner | QFile::ReadOwner);
    TDataModule1::environment().write(env::kCurrentDb, env::kPath, path);
    DataModule1()->switchRoster(path);
    Prompter::instance().info(QStringLiteral("作成しました"));
    close();
}

void Tnew_meibo::cxButton_jikkoClick()
{
    // Same checks as cxButton_doClick, but the scripts are used for local paths too.
    if (!checkNewPath())
        return;
    createFromScripts(cxTextEdit_path->text());
}

void Tnew_meibo::createFromScripts(const QString &path)
{
    const ProfileFile envFile = TDataModule1::environment();
    const QString user = envFile.read(env::kConnection, env::kUser, env::kDefaultUser);
    const QString password = envFile.read(env::kConnection, env::kPassword, env::kDefaultPassword);

    // Page size 4096, SJIS_0208, dialect 3; the creating connection is closed at once.
    fb::Database::create(path, user, password, 4096, QStringLiteral("SJIS_0208"));
    TDataModule1 *dm = DataModule1();
    // Both the data module's connection and any earlier scripts connection are closed before
    // IBDatabase_tbl is pointed at the new file.
    dm->IBDatabase1.close();
    IBDatabase_tbl.close();
    IBDatabase_tbl.setDatabaseName(path);
    IBDatabase_tbl.setCredentials(user, password);
    IBDatabase_tbl.open();

    const QString drive = TDataModule1::environment().read(env::kLocalDbPath, env::kPath).left(1);
    const QString folder = drive + QStringLiteral(":\\tamsel\\db\\sql\\");
    // Scripts run in the order creationScripts lists them, each taken from the sql folder of the
    // local database drive.
    for (const QString &script : roster::creationScripts())
        roster::runScript(IBDatabase_tbl, folder, script);
    IBDatabase_tbl.close();

    TDataModule1::environment().write(env::kCurrentDb, env::kPath, path);
    dm->switchRoster(path);
    Prompter::instance().info(QStringLiteral("新しい名簿を作成しました"));
    close();
}
