// 新しい名簿の作成 and 名簿の選択 on real rosters (embedded Firebird) in a
// temporary drive map, with a temporary environment file.
#include "app/application.h"
#include "app/database_sentaku.h"
#include "app/datamodule.h"
#include "app/imemode.h"
#include "app/new_meibo.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/profile.h"
#include "db/roster_create.h"
#include "support/drive_map.h"
#include "support/fb_server.h"
#include "support/roster_fixture.h"
#include "support/scripted_prompter.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

namespace {

// kCurrent is the drive-form path that init writes as the current roster and opens. kLocalDb is on
// E:, the drive that holds the template and the scripts.
const QString kCurrent = QStringLiteral("D:\\tamsel\\db\\meisi.fdb");
const QString kLocalDb = QStringLiteral("E:\\tamsel\\LocalDb");
const QString kAsk = QStringLiteral("作成してよろしいですか？");
const QString kNameMsg = QStringLiteral("新しい名簿の名前は｢*.fdb｣で指定して下さい");

// A file's permission bits as stored (the "User" bits follow the caller).
QFileDevice::Permissions storedBits(const QString &path)
{
    // The User bits report the calling user's access, so they are masked out. The comparison with
    // kOwnerOnly then checks only the owner, group and other bits.
    return QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}
const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Copies only the files directly inside the folder, not subfolders. A failed copy fails the test
// through QVERIFY.
void copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QString &f : QDir(from).entryList(QDir::Files))
        QVERIFY(QFile::copy(from + QLatin1Char('/') + f, to + QLatin1Char('/') + f));
}

// Tables with their columns and types, and procedures with their parameters.
QStringList schemaOf(fb::Database &db)
{
    // Returns one line per user-table column: table, position, name, type, length and not-null
    // flag, joined by '|'. It then adds one line per procedure parameter. The left join keeps a
    // procedure that has no parameters as a single line with empty parameter fields. Because both
    // queries are ordered, two rosters with the same structure produce equal lists. The
    // transaction only reads, so it is rolled back.
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    QStringList out;
    q.setSql(QStringLiteral(
        "select trim(rf.rdb$relation_name), rf.rdb$field_position, trim(rf.rdb$field_name), f.rdb$field_type, "
        "f.rdb$field_length, coalesce(rf.rdb$null_flag, 0) "
        "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
        "join rdb$relations r on r.rdb$relation_name = rf.rdb$relation_name "
        "where coalesce(r.rdb$system_flag, 0) = 0 order by 1, 2"));
    q.exec();
    while (q.next()) {
        QStringList row;
        for (int c = 0; c < q.columnCount(); ++c)
            row << q.text(c);
        out << row.join(QLatin1Char('|'));
    }
    q.setSql(QStringLiteral(
        "select trim(p.rdb$procedure_name), pp.rdb$parameter_type, pp.rdb$parameter_number, trim(pp.rdb$parameter_name) "
        "from rdb$procedures p left join rdb$procedure_parameters pp on pp.rdb$procedure_name = p.rdb$procedure_name "
        "where coalesce(p.rdb$system_flag, 0) = 0 order by 1, 2, 3"));
    q.exec();
    while (q.next())
        out << QStringLiteral("proc|") + q.text(0) + QLatin1Char('|') + q.text(1) + QLatin1Char('|') + q.text(2) +
                   QLatin1Char('|') + q.text(3);
    tx.rollback();
    return out;
}

// The roster's procedures answer on the connection.
bool proceduresAnswer(fb::Database &db)
{
    // count(*) returns one row even on an empty result, so a row here proves only that each
    // procedure can be called. That covers the parameterless one and the one that takes m_no, here
    // called with m_no = 1.
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("select count(*) from Catg_Itiran_QUERY"));
    q.exec();
    if (!q.next())
        return false;
    q.setSql(QStringLiteral("select count(*) from Kanren_Itiran_QUERY(:m_no)"));
    q.setParam(QStringLiteral("m_no"), 1);
    q.exec();
    const bool ok = q.next();
    tx.rollback();
    return ok;
}

}  // namespace

class TestRosterScreens : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDriveMap> m_map;
    // Holds the environment file; it is reset after the data module in cleanup.
    std::unique_ptr<QTemporaryDir> m_envDir;
    std::unique_ptr<TDataModule1> m_dm;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<ScriptedChooser> m_chooser;

    QString envPath() const { return m_envDir->filePath(QStringLiteral("kankyo_meisi.ini")); }
    // Reads the file fresh on each call, so it shows what a screen has just written.
    QString currentInFile() const { return ProfileFile(envPath()).read(env::kCurrentDb, env::kPath); }
    // Maps a path under drive D: to its real folder in the drive map; rest uses '/'.
    QString d(const QString &rest) const { return m_map->drive(QStringLiteral("d")) + rest; }

    // The screen has no parent. The QPointer becomes null once the screen deletes itself, which is
    // how the tests tell that a screen closed after success.
    template <typename S> QPointer<S> openScreen()
    {
        QPointer<S> s = new S;
        s->resize(900, 400);
        s->show();
        QCoreApplication::processEvents();
        return s;
    }
    // Delivers pending deleteLater requests, so a screen that closed itself is destroyed now and
    // its QPointer reads null.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

private slots:
    void initTestCase()
    {
        setupEmbeddedFirebird();
        // Set once for the run; init copies the same scripts onto E: for the screens.
        roster::setDeliveredScriptFolder(rosterScriptFolder());
    }

    void init()
    {
        // A fresh drive map for each test. C: is left empty, which missingTemplate relies on.
        m_map = std::make_unique<TempDriveMap>(QStringList{"c", "d", "e"});
        const QString e = m_map->drive(QStringLiteral("e"));
        QDir().mkpath(e + QStringLiteral("/tamsel/LocalDb"));
        QDir().mkpath(d(QStringLiteral("/tamsel/db")));
        // The template and the scripts lie on the drive of the local database (E:).
        QDir().mkpath(e + QStringLiteral("/tamsel/db"));
        // The template meisi.org and the scripts go to E:\tamsel\db, beside the local database's
        // drive.
        QVERIFY(QFile::copy(QStringLiteral(STAGE_DIR "/db/meisi.org"), e + QStringLiteral("/tamsel/db/meisi.org")));
        copyFolder(rosterScriptFolder(), e + QStringLiteral("/tamsel/db/sql"));
        QVERIFY(QFile::copy(QStringLiteral(STAGE_DIR "/db/meisi.fdb"), d(QStringLiteral("/tamsel/db/meisi.fdb"))));
        // The current roster starts out readable and writable only by its owner.
        QFile(d(QStringLiteral("/tamsel/db/meisi.fdb"))).setPermissions(QFile::ReadOwner | QFile::WriteOwner);

        m_envDir = std::make_unique<QTemporaryDir>();
        // Points TDataModule1 at the temporary file before the module is made; cleanup clears it
        // again after the module is gone.
        TDataModule1::setEnvironmentFilePath(envPath());
        ProfileFile env(envPath());
        env.write(env::kCurrentDb, env::kPath, kCurrent);
        env.write(env::kLocalDbPath, env::kPath, kLocalDb);
        // The SQL path keeps its trailing backslash.
        env.write(env::kLocalDbSqlPath, env::kPath, kLocalDb + QStringLiteral("\\SQL\\"));
        m_dm = std::make_unique<TDataModule1>();
        // Every test starts with kCurrent open. Many tests check that it is still open after a
        // refusal.
        m_dm->switchRoster(kCurrent);
        m_prompter = std::make_unique<ScriptedPrompter>();
        m_chooser = std::make_unique<ScriptedChooser>();
    }
    void cleanup()
    {
        // Deletes any screen that did not close itself, before the data module it may use is
        // reset; the rest is torn down in reverse order of creation.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<Screen *>(w))
                delete w;
        m_chooser.reset();
        m_prompter.reset();
        m_dm.reset();
        TDataModule1::setEnvironmentFilePath(QString());
        m_envDir.reset();
        m_map.reset();
    }

    // ------------------------------------------------------------ creation

    void newMeiboControls()
    {
        auto s = openScreen<Tnew_meibo>();
        QCOMPARE(s->cxLabel1->text(), QStringLiteral("新しい名簿："));
        QCOMPARE(s->cxTextEdit_path->text(), QStringLiteral("d:\\tamsel\\db\\???.fdb"));
        QCOMPARE(int(imeMode(s->cxTextEdit_path)), int(ImeMode::Off));
        QCOMPARE(s->cxButton1->text(), QStringLiteral("...参照"));
        QCOMPARE(s->cxButton_do->text(), QStringLiteral("名簿作成実行"));
        QCOMPARE(s->cxButton_jikko->text(), QStringLiteral("名簿作成ﾃｽﾄ"));
        // The script route's button is hidden and disabled; tests reach it by calling
        // cxButton_jikkoClick directly.
        QVERIFY(!s->cxButton_jikko->isVisible());
        QVERIFY(!s->cxButton_jikko->isEnabled());
    }

    void newMeiboBrowse()
    {
        auto s = openScreen<Tnew_meibo>();
        // An empty result stands for a cancelled dialog, so the path field keeps its default.
        m_chooser->results = {QString()};  // cancelled
        QTest::mouseClick(s->cxButton1, Qt::LeftButton);
        QCOMPARE(s->cxTextEdit_path->text(), QStringLiteral("d:\\tamsel\\db\\???.fdb"));
        const QString chosen = d(QStringLiteral("/tamsel/db/kaisha.fdb"));
        m_chooser->results = {chosen};
        QTest::mouseClick(s->cxButton1, Qt::LeftButton);
        // Inside the drive map: written in its drive form.
        QCOMPARE(s->cxTextEdit_path->text(), QStringLiteral("D:\\tamsel\\db\\kaisha.fdb"));
        QCOMPARE(m_chooser->startPaths, (QStringList{d(QStringLiteral("/tamsel/db/???.fdb")), d(QStringLiteral("/tamsel/db/???.fdb"))}));
        QCOMPARE(m_chooser->filters.first(), QStringLiteral("名簿ﾌｧｲﾙ(*.fdb)|*.fdb"));
    }

    // The checks in their order, for both ways to create; No stops silently.
    void pathChecks_data()
    {
        QTest::addColumn<bool>("fromScripts");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("shown");
        // Every case runs twice, once per creation route. The row name is prefixed with the route,
        // and the lambda returns the row so the path and messages can be appended to it.
        for (const bool scripts : {false, true}) {
            const char *way = scripts ? "scripts" : "template";
            auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s: %s", way, name) << scripts; };
            row("empty") << QString() << QStringList{QStringLiteral("新しい名簿を指定して下さい")};
            row("exists") << QStringLiteral("d:\\tamsel\\db\\meisi.fdb") << QStringList{QStringLiteral("既に存在します")};
            // The existence check ignores case.
            row("exists, other case") << QStringLiteral("D:\\TAMSEL\\DB\\MEISI.FDB") << QStringList{QStringLiteral("既に存在します")};
            // memo.txt exists and has the wrong extension, yet the existence message is the one
            // shown, so existence is checked before the extension.
            row("exists before extension") << QStringLiteral("d:\\tamsel\\db\\memo.txt")
                                           << QStringList{QStringLiteral("既に存在します")};
            // The extension must be all lower or all upper case: .Fdb is refused while .FDB and
            // .fdb reach the question.
            row(".Fdb refused") << QStringLiteral("d:\\tamsel\\db\\new.Fdb") << QStringList{kNameMsg};
            row("no extension") << QStringLiteral("d:\\tamsel\\db\\new") << QStringList{kNameMsg};
            row("question marks left") << QStringLiteral("d:\\tamsel\\db\\???.fdb") << QStringList{kNameMsg};
            // Accepted paths reach the confirmation, which the test answers No.
            row(".FDB accepted, No") << QStringLiteral("d:\\tamsel\\db\\NEW.FDB") << QStringList{kAsk};
            row(".fdb accepted, No") << QStringLiteral("d:\\tamsel\\db\\new.fdb") << QStringList{kAsk};
        }
    }
    void pathChecks()
    {
        QFETCH(bool, fromScripts);
        QFETCH(QString, path);
        QFETCH(QStringList, shown);
        // memo.txt makes the "exists before extension" row possible and is expected in the final
        // folder listing.
        QFile memo(d(QStringLiteral("/tamsel/db/memo.txt")));
        QVERIFY(memo.open(QIODevice::WriteOnly));
        memo.close();
        auto s = openScreen<Tnew_meibo>();
        s->cxTextEdit_path->setText(path);
        m_prompter->answers = {false};
        // Both routes are called directly; the script route's button is hidden.
        if (fromScripts)
            s->cxButton_jikkoClick();
        else
            s->cxButton_doClick();
        settle();
        // The list equals shown exactly, so nothing follows the refusal or the No.
        QCOMPARE(m_prompter->all, shown);
        // Nothing changed: the screen stays open with the path as typed, the file still names
        // kCurrent, that roster is still open, and no file was added.
        QVERIFY(!s.isNull());
        QCOMPARE(s->cxTextEdit_path->text(), path);
        QCOMPARE(currentInFile(), kCurrent);
        QVERIFY(m_dm->IBDatabase1.isOpen());
        QCOMPARE(m_dm->IBDatabase1.databaseName(), kCurrent);
        QCOMPARE(QDir(d(QStringLiteral("/tamsel/db"))).entryList(QDir::Files),
                 (QStringList{QStringLiteral("meisi.fdb"), QStringLiteral("memo.txt")}));
    }

    void createFromTemplate()
    {
        auto s = openScreen<Tnew_meibo>();
        const QString p = QStringLiteral("d:\\tamsel\\db\\eigyo.FDB");
        s->cxTextEdit_path->setText(p);
        m_prompter->answers = {true};
        QTest::mouseClick(s->cxButton_do, Qt::LeftButton);
        settle();
        QCOMPARE(m_prompter->all, (QStringList{kAsk, QStringLiteral("作成しました")}));
        // The file is created with the case as typed, and the path is written exactly as entered,
        // including the lowercase drive letter.
        QVERIFY(QFileInfo::exists(d(QStringLiteral("/tamsel/db/eigyo.FDB"))));
        QCOMPARE(currentInFile(), p);
        QVERIFY(m_dm->IBDatabase1.isOpen());
        QCOMPARE(m_dm->IBDatabase1.databaseName(), p);
        QVERIFY(proceduresAnswer(m_dm->IBDatabase1));
        // After a successful creation the screen deletes itself.
        QVERIFY(s.isNull());
        // The other settings stay as they were.
        QCOMPARE(ProfileFile(envPath()).read(env::kLocalDbPath, env::kPath), kLocalDb);
        // The environment file is saved with owner-only permissions.
        QCOMPARE(storedBits(envPath()), kOwnerOnly);
    }

    // The template is looked for on the drive of the local database: with
    // ローカルＤＢパス on C:, where there is none, the copy fails; that is
    // said plainly and nothing changes (no name written, the roster open).
    void missingTemplate()
    {
        // The template is looked for on the drive of the local database path. With
        // C:\tamsel\LocalDb, the template is looked for at C:\tamsel\db\meisi.org, which does not
        // exist in the map.
        ProfileFile(envPath()).write(env::kLocalDbPath, env::kPath, QStringLiteral("C:\\tamsel\\LocalDb"));
        auto s = openScreen<Tnew_meibo>();
        const QString p = QStringLiteral("d:\\tamsel\\db\\eigyo.fdb");
        s->cxTextEdit_path->setText(p);
        m_prompter->answers = {true};
        QTest::mouseClick(s->cxButton_do, Qt::LeftButton);
        settle();
        // The failure is reported as information, not as an error, and it names the missing
        // template.
        QCOMPARE(m_prompter->asked, QStringList{kAsk});
        QCOMPARE(m_prompter->errors, QStringList());
        QCOMPARE(m_prompter->infos.size(), 1);
        QVERIFY2(m_prompter->infos.first().contains(QStringLiteral("作成できませんでした"))
                     && m_prompter->infos.first().contains(QStringLiteral("C:\\tamsel\\db\\meisi.org」がありません")),
                 qPrintable(m_prompter->infos.first()));
        QCOMPARE(currentInFile(), kCurrent);
        QVERIFY(m_dm->IBDatabase1.isOpen());
        QCOMPARE(m_dm->IBDatabase1.databaseName(), kCurrent);
        // No roster file was made, and the screen stays visible with the old roster still open.
        QVERIFY(!QFile::exists(d(QStringLiteral("/tamsel/db/eigyo.fdb"))));
        QVERIFY(!s.isNull());
        QVERIFY(s->isVisible());
    }

    void createFromScripts()
    {
        auto s = openScreen<Tnew_meibo>();
        const QString p = QStringLiteral("d:\\tamsel\\db\\script.fdb");
        s->cxTextEdit_path->setText(p);
        m_prompter->answers = {true};
        s->cxButton_jikkoClick();  // hidden on the screen
        settle();
        // The script route reports its success in different words from the template route.
        QCOMPARE(m_prompter->all, (QStringList{kAsk, QStringLiteral("新しい名簿を作成しました")}));
        QCOMPARE(currentInFile(), p);
        QVERIFY(m_dm->IBDatabase1.isOpen());
        QCOMPARE(m_dm->IBDatabase1.databaseName(), p);
        QVERIFY(proceduresAnswer(m_dm->IBDatabase1));
        QVERIFY(s.isNull());

        // The new roster and the template are opened side by side. Their schemas must match line
        // by line, and the size check keeps two near-empty lists from passing as equal.
        fb::Database made, tmpl;
        made.setDatabaseName(p);
        made.setCredentials(env::kDefaultUser, env::kDefaultPassword);
        made.open();
        tmpl.setDatabaseName(QStringLiteral("E:\\tamsel\\db\\meisi.org"));
        tmpl.setCredentials(env::kDefaultUser, env::kDefaultPassword);
        tmpl.open();
        const QStringList a = schemaOf(made), b = schemaOf(tmpl);
        QVERIFY(a.size() > 50);
        QCOMPARE(a, b);
        made.close();
        tmpl.close();
    }

    // The creation and the working connection use the environment file's
    // connection setting (the embedded engine takes the user as given).
    void createFromScriptsUsesTheConnectionSetting()
    {
        // The user is taken from the connection setting. The owner of T_MEISI in the new roster
        // shows that the creation used it.
        ProfileFile(envPath()).write(env::kConnection, env::kUser, QStringLiteral("MEIBO_ADMIN"));
        auto s = openScreen<Tnew_meibo>();
        s->cxTextEdit_path->setText(QStringLiteral("d:\\tamsel\\db\\pw.fdb"));
        m_prompter->answers = {true};
        s->cxButton_jikkoClick();
        QCOMPARE(m_prompter->infos, QStringList{QStringLiteral("新しい名簿を作成しました")});
        fb::Transaction tx(m_dm->IBDatabase1);
        fb::Query q(m_dm->IBDatabase1, tx);
        q.setSql(QStringLiteral("select trim(rdb$owner_name) from rdb$relations where rdb$relation_name = 'T_MEISI'"));
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(q.text(0), QStringLiteral("MEIBO_ADMIN"));
    }

    void missingScriptsStopTheCreation()
    {
        // Without the scripts folder on E:, the first table script cannot be read.
        QDir(m_map->drive(QStringLiteral("e")) + QStringLiteral("/tamsel/db/sql")).removeRecursively();
        auto s = openScreen<Tnew_meibo>();
        const QString p = QStringLiteral("d:\\tamsel\\db\\script.fdb");
        s->cxTextEdit_path->setText(p);
        m_prompter->answers = {true};
        // The error leaves the slot as an AppError. The escaped literal holds two backslashes
        // between the folder and the file name.
        try {
            s->cxButton_jikkoClick();
            QFAIL("the creation went on without scripts");
        } catch (const AppError &e) {
            QCOMPARE(e.message(), QStringLiteral("E:\\tamsel\\db\\sql\\\\CreateTbl_T_MEISI.sqlのエラー。"));
        }
        // By then the file exists and the screen's own connection is still open to it. The working
        // connection is closed, but the environment file still names kCurrent.
        QVERIFY(QFileInfo::exists(d(QStringLiteral("/tamsel/db/script.fdb"))));
        QVERIFY(s->IBDatabase_tbl.isOpen());
        QVERIFY(!m_dm->IBDatabase1.isOpen());
        QCOMPARE(currentInFile(), kCurrent);
        QVERIFY(!s.isNull());
    }

    void creatingTheFileFails()
    {
        auto s = openScreen<Tnew_meibo>();
        // The folder does not exist, so the file itself cannot be made.
        s->cxTextEdit_path->setText(QStringLiteral("d:\\no_such_folder\\x.fdb"));
        m_prompter->answers = {true};
        QVERIFY_THROWS_EXCEPTION(AppError, s->cxButton_jikkoClick());
        QCOMPARE(currentInFile(), kCurrent);
        // Unlike the missing-scripts case, the failure comes before the working connection is
        // closed.
        QVERIFY(m_dm->IBDatabase1.isOpen());  // the old roster stays open
        QCOMPARE(m_dm->IBDatabase1.databaseName(), kCurrent);
    }

    // ------------------------------------------------------------ selection

    void sentakuControls()
    {
        auto s = openScreen<Tdatabase_sentaku>();
        QCOMPARE(s->Label1->text(), QStringLiteral("名簿の選択："));
        // Shows the current roster, read-only and without a frame.
        QCOMPARE(s->Edit_database_name->text(), kCurrent);
        QVERIFY(s->Edit_database_name->isReadOnly());
        QVERIFY(!s->Edit_database_name->hasFrame());
        QCOMPARE(s->Button_sansyo->text(), QStringLiteral("...参照"));
        QCOMPARE(s->Button_settei->text(), QStringLiteral("選択実行"));
    }

    void chooseAnotherRoster()
    {
        // A roster made from the template; its fixture connection is closed before the switch.
        TempRoster other(TempRoster::FromTemplate);
        other.db().close();
        auto s = openScreen<Tdatabase_sentaku>();
        m_chooser->results = {other.path()};
        QTest::mouseClick(s->Button_sansyo, Qt::LeftButton);
        // The dialog starts at the current roster's file, mapped into the drive map.
        QCOMPARE(m_chooser->startPaths, QStringList{d(QStringLiteral("/tamsel/db/meisi.fdb"))});
        QCOMPARE(m_chooser->filters, QStringList{QStringLiteral("名簿ﾌｧｲﾙ(*.fdb)|*.fdb")});
        QCOMPARE(s->Edit_database_name->text(), other.path());

        // Captures the file's bytes so the test can show that the save changes only the PATH line.
        const QByteArray before = [&] {
            QFile f(envPath());
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        m_prompter->answers = {true};
        QTest::mouseClick(s->Button_settei, Qt::LeftButton);
        settle();
        QCOMPARE(m_prompter->all, (QStringList{QStringLiteral("設定してよろしいですか"), QStringLiteral("設定しました。")}));
        // The chosen path lies outside the drive map, so it is written as the native path.
        QCOMPARE(currentInFile(), other.path());  // the native path as chosen
        QCOMPARE(m_dm->IBDatabase1.databaseName(), other.path());
        QVERIFY(m_dm->IBDatabase1.isOpen());
        QVERIFY(proceduresAnswer(m_dm->IBDatabase1));
        QVERIFY(s.isNull());
        // Only カレントデータベース / PATH changed.
        QFile f(envPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray after = f.readAll();
        QByteArray expected = before;
        // The expected bytes are the old ones with only kCurrent's PATH value replaced; encodeName
        // gives the path in the local 8-bit file encoding.
        expected.replace(QByteArray("PATH=") + kCurrent.toLatin1(), QByteArray("PATH=") + QFile::encodeName(other.path()));
        QCOMPARE(after, expected);
        // It holds the connection password: after a save its owner's alone.
        QCOMPARE(storedBits(envPath()), kOwnerOnly);
        // Closed before other goes out of scope.
        m_dm->IBDatabase1.close();
    }

    void olderRosterIsOfferedTheAdditions_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes: made") << true;
        QTest::newRow("no: left as it is") << false;
    }
    void olderRosterIsOfferedTheAdditions()
    {
        // A roster of the older program lacks the search indexes, the
        // descending card-number index and the history: after the switch,
        // 名簿の選択 offers them all in one question.
        QFETCH(bool, yes);
        TempRoster other;
        // Dropping every roster index and the history trigger makes the roster look like one from
        // the older program.
        for (const roster::IndexDef &ix : roster::rosterIndexes())
            other.exec(QStringLiteral("drop index %1").arg(QLatin1String(ix.name)));
        other.exec(QStringLiteral("drop trigger T_MEISI_RIREKI"));
        other.db().close();
        auto s = openScreen<Tdatabase_sentaku>();
        m_chooser->results = {other.path()};
        QTest::mouseClick(s->Button_sansyo, Qt::LeftButton);
        // The first answer confirms the switch; the second accepts or declines the additions.
        m_prompter->answers = {true, yes};
        QTest::mouseClick(s->Button_settei, Qt::LeftButton);
        settle();
        QCOMPARE(m_prompter->asked.size(), 2);
        QVERIFY2(m_prompter->asked[1].startsWith(QStringLiteral("この名簿には、新しい版で加わった次のものがありません。\n"
                                                                "・検索用の索引\n・変更履歴（足りない1個）\n")),
                 qPrintable(m_prompter->asked[1]));
        QCOMPARE(m_prompter->infos, yes ? (QStringList{QStringLiteral("設定しました。"), QStringLiteral("作成しました。")})
                                        : QStringList{QStringLiteral("設定しました。")});
        // When declined, missingAdditions still reports two items, the search indexes and the
        // history; when accepted, it reports none.
        QCOMPARE(roster::missingAdditions(m_dm->IBDatabase1).size(), yes ? 0 : 2);
        QVERIFY(s.isNull());
        // A roster that has them is not asked about.
        m_prompter->clear();
        // Confirming again without browsing reopens the same roster. It asks about the additions
        // again only if they were declined, so one question is expected after yes and two after
        // no.
        auto again = openScreen<Tdatabase_sentaku>();
        m_prompter->answers = {true};
        QTest::mouseClick(again->Button_settei, Qt::LeftButton);
        settle();
        QCOMPARE(m_prompter->asked.size(), yes ? 1 : 2);
        m_dm->IBDatabase1.close();
    }

    // A roster inside the drive map is written in its drive form; the
    // dialog starts in the current roster's folder.
    void chooseInsideTheDriveMap()
    {
        TempRoster other(TempRoster::FromTemplate);
        other.db().close();
        // A copy inside the drive map, so that it is shown and written in drive form.
        QVERIFY(QFile::copy(other.path(), d(QStringLiteral("/tamsel/db/eigyo.fdb"))));
        auto s = openScreen<Tdatabase_sentaku>();
        m_chooser->results = {d(QStringLiteral("/tamsel/db/eigyo.fdb"))};
        QTest::mouseClick(s->Button_sansyo, Qt::LeftButton);
        QCOMPARE(m_chooser->startPaths, QStringList{d(QStringLiteral("/tamsel/db/meisi.fdb"))});
        QCOMPARE(s->Edit_database_name->text(), QStringLiteral("D:\\tamsel\\db\\eigyo.fdb"));
        m_prompter->answers = {true};
        QTest::mouseClick(s->Button_settei, Qt::LeftButton);
        settle();
        QCOMPARE(m_prompter->errors, QStringList());
        QCOMPARE(currentInFile(), QStringLiteral("D:\\tamsel\\db\\eigyo.fdb"));
        QVERIFY(m_dm->IBDatabase1.isOpen());
        m_dm->IBDatabase1.close();
    }

    // The server fields: checked before anything is connected, then by
    // connecting; a server that does not answer changes nothing.
    void serverRosterRefusals_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        // A missing host or one containing ':' fails the host check, and an empty path fails the
        // path check, before any connection is tried. Port 1 has no listener, so only the
        // connection attempt fails.
        QTest::newRow("no host") << "" << "" << "/srv/meisi.fdb" << "サーバー名を入力して下さい";
        QTest::newRow("host with a colon") << "a:b" << "" << "/srv/meisi.fdb" << "サーバー名を入力して下さい";
        QTest::newRow("no path") << "127.0.0.1" << "" << "" << "パスを入力して下さい";
        QTest::newRow("nobody on the port") << "127.0.0.1" << "1" << "/srv/meisi.fdb" << "接続できませんでした";
    }

    void serverRosterRefusals()
    {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, path);
        QFETCH(QString, message);
        auto s = openScreen<Tdatabase_sentaku>();
        s->Edit_server_host->setText(host);
        s->Edit_server_port->setText(port);
        s->Edit_server_path->setText(path);
        QTest::mouseClick(s->Button_server, Qt::LeftButton);
        // A refusal may come as information or as an error; exactly one message is shown either
        // way.
        const QStringList shown = m_prompter->infos + m_prompter->errors;
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().contains(message), qPrintable(shown.first()));
        QCOMPARE(s->Edit_database_name->text(), kCurrent);
        QCOMPARE(currentInFile(), kCurrent);
        QVERIFY(m_dm->IBDatabase1.isOpen());
    }

    // On a real server on loopback: the server fields name a roster that
    // 選択実行 makes current; 名簿の新規作成 with a server name has the server
    // make the file and fills it from the scripts.
    void serverRosterChosenAndCreated()
    {
        // Skipped when no server can be started.
        FbServer server;
        if (!server.isRunning())
            QSKIP(qPrintable(server.error()));
        const QString shared = server.createRoster(QStringLiteral("shared.fdb"));
        {
            auto s = openScreen<Tdatabase_sentaku>();
            s->Edit_server_host->setText(QStringLiteral("127.0.0.1"));
            s->Edit_server_port->setText(QString::number(server.port()));
            s->Edit_server_path->setText(server.dbFolder() + QStringLiteral("/shared.fdb"));
            // The server button only fills in the name; nothing is written until 選択実行.
            QTest::mouseClick(s->Button_server, Qt::LeftButton);
            QCOMPARE(m_prompter->errors, QStringList());
            QCOMPARE(s->Edit_database_name->text(), shared);
            QCOMPARE(currentInFile(), kCurrent);  // not yet written
            m_prompter->clear();
            m_prompter->answers = {true};
            QTest::mouseClick(s->Button_settei, Qt::LeftButton);
            settle();
            QCOMPARE(m_prompter->errors, QStringList());
            QCOMPARE(currentInFile(), shared);
            QVERIFY(m_dm->IBDatabase1.isOpen());
            QCOMPARE(m_dm->IBDatabase1.databaseName(), shared);
        }
        {
            m_prompter->clear();
            auto s = openScreen<Tnew_meibo>();
            // A server-form name for a file that does not exist yet. Its success message is the
            // script route's wording, not the template route's.
            const QString made = server.name(QStringLiteral("eigyo.fdb"));
            s->cxTextEdit_path->setText(made);
            m_prompter->answers = {true};
            QTest::mouseClick(s->cxButton_do, Qt::LeftButton);
            settle();
            QCOMPARE(m_prompter->errors, QStringList());
            QCOMPARE(m_prompter->all, (QStringList{kAsk, QStringLiteral("新しい名簿を作成しました")}));
            QCOMPARE(currentInFile(), made);
            QVERIFY(m_dm->IBDatabase1.isOpen());
            QVERIFY(proceduresAnswer(m_dm->IBDatabase1));
            m_dm->IBDatabase1.close();
        }
    }

    void serverRosterName()
    {
        // A port that is empty or 3050, the Firebird default, is left out. Any other port goes
        // after the host as host/port, and the host is trimmed.
        QCOMPARE(Tdatabase_sentaku::serverRosterName(QStringLiteral("dbserver"), QString(), QStringLiteral("/srv/m.fdb")),
                 QStringLiteral("dbserver:/srv/m.fdb"));
        QCOMPARE(Tdatabase_sentaku::serverRosterName(QStringLiteral("dbserver"), QStringLiteral("3050"), QStringLiteral("/srv/m.fdb")),
                 QStringLiteral("dbserver:/srv/m.fdb"));
        QCOMPARE(Tdatabase_sentaku::serverRosterName(QStringLiteral(" 10.0.0.5 "), QStringLiteral("3051"), QStringLiteral("/srv/m.fdb")),
                 QStringLiteral("10.0.0.5/3051:/srv/m.fdb"));
    }

    void answeringNoChangesNothing()
    {
        auto s = openScreen<Tdatabase_sentaku>();
        m_chooser->results = {QStringLiteral("/somewhere/else.fdb")};
        QTest::mouseClick(s->Button_sansyo, Qt::LeftButton);
        // The open transaction is a probe: closing or reopening the connection would end it.
        fb::Transaction tx(m_dm->IBDatabase1);
        tx.start();
        m_prompter->answers = {false};
        QTest::mouseClick(s->Button_settei, Qt::LeftButton);
        settle();
        // A No is answered with a message of its own, and the screen stays open.
        QCOMPARE(m_prompter->all, (QStringList{QStringLiteral("設定してよろしいですか"), QStringLiteral("設定しませんでした。")}));
        QCOMPARE(currentInFile(), kCurrent);
        QVERIFY(tx.isActive());  // the connection was not touched
        QCOMPARE(m_dm->IBDatabase1.databaseName(), kCurrent);
        QVERIFY(!s.isNull());
    }

    void choosingWithoutBrowsingReopensTheCurrentRoster()
    {
        auto s = openScreen<Tdatabase_sentaku>();
        // The same probe ends here, because even the same roster is closed and reopened.
        fb::Transaction tx(m_dm->IBDatabase1);
        tx.start();
        m_prompter->answers = {true};
        QTest::mouseClick(s->Button_settei, Qt::LeftButton);
        settle();
        QCOMPARE(m_prompter->infos, QStringList{QStringLiteral("設定しました。")});
        QVERIFY(!tx.isActive());  // closed with the connection
        QVERIFY(m_dm->IBDatabase1.isOpen());
        QCOMPARE(m_dm->IBDatabase1.databaseName(), kCurrent);
        QCOMPARE(currentInFile(), kCurrent);
        QVERIFY(s.isNull());
    }

    void aFileThatIsNotARoster()
    {
        const QString bogus = d(QStringLiteral("/tamsel/db/memo.fdb"));
        QFile f(bogus);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A file with the right extension whose content is not a database.
        f.write("not a database\n");
        f.close();
        auto s = openScreen<Tdatabase_sentaku>();
        m_chooser->results = {bogus};
        QTest::mouseClick(s->Button_sansyo, Qt::LeftButton);
        m_prompter->answers = {true};
        QTest::mouseClick(s->Button_settei, Qt::LeftButton);
        settle();
        QCOMPARE(m_prompter->asked, QStringList{QStringLiteral("設定してよろしいですか")});
        QCOMPARE(m_prompter->infos, QStringList());
        QCOMPARE(m_prompter->errors.size(), 1);
        // The path was written in drive form before the open failed, so the file already names
        // memo.fdb while the working connection is left closed and the screen stays visible.
        QCOMPARE(currentInFile(), QStringLiteral("D:\\tamsel\\db\\memo.fdb"));  // already written, in its drive form
        QVERIFY(!m_dm->IBDatabase1.isOpen());
        QVERIFY(!s.isNull());
        QVERIFY(s->isVisible());
    }
};

int main(int argc, char **argv)
{
    // Uses MeisiApplication instead of QTEST_MAIN, so the screens run under the program's own
    // application class.
    MeisiApplication app(argc, argv);
    TestRosterScreens t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_roster_screens.moc"
