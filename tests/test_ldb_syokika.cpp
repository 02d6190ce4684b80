// 実行環境初期化 on a real local database with its own environment file and
// script folder.
#include "app/application.h"
#include "app/datamodule.h"
#include "app/ldb_syokika.h"
#include "core/error.h"
#include "core/profile.h"
#include "db/localstore.h"
#include "support/scripted_prompter.h"

#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The closing success message and the one confirmation question the screen shows.
const QString kOk = QStringLiteral("正常に初期化しました。");
const QString kQuestion = QStringLiteral("実行環境を初期化します。よろしいですか？");

// Creates NO and NAME columns. fillTable makes only NO, so a NAME column shows that a table was
// made by a script.
QString tableScript(const QString &table)
{
    return QStringLiteral("CREATE TABLE \"%1\" (\n  \"NO\" INTEGER,\n  \"NAME\" VARCHAR(20)\n);\n").arg(table);
}

}  // namespace

class TestLdbSyokika : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TDataModule1> m_dm;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    // A QPointer, so a test can see that the screen deleted itself after a run or a close.
    QPointer<Tldb_syokika> m_screen;

    // The script folder sits inside the local database folder; init() writes both folders to the
    // environment file.
    QString sqlDir() const { return m_dir->filePath(QStringLiteral("LocalDb/SQL")); }
    LocalStore &local() { return m_dm->DBISAMDatabase1; }
    ProfileFile env() const { return ProfileFile(m_dir->filePath(QStringLiteral("kankyo_meisi.ini"))); }

    // The bytes are written exactly as given, so tests control line endings, encoding and empty
    // files.
    void writeScript(const QString &table, const QByteArray &text)
    {
        QFile f(sqlDir() + QLatin1Char('/') + table + QStringLiteral(".sql"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // Each table goes under its numeric key in the local-tables section; keys need not run on
    // without gaps.
    void listTables(const QMap<int, QString> &byKey)
    {
        ProfileFile e = env();
        for (auto it = byKey.begin(); it != byKey.end(); ++it)
            e.write(env::kLocalTables, QString::number(it.key()), it.value());
    }
    // A table of the local database with rows in it, made behind the screen's back.
    void fillTable(const QString &table, int rows)
    {
        // Dropped and remade with only a NO column, so it differs from what tableScript builds.
        local().exec(QStringLiteral("DROP TABLE IF EXISTS \"%1\"; CREATE TABLE \"%1\" (\"NO\" INTEGER)").arg(table));
        LocalTable t(local(), table);
        for (int i = 0; i < rows; ++i)
            t.append({{"NO", i}});
    }
    qint64 rowCount(const QString &table)
    {
        LocalTable t(local(), table);
        return t.count();
    }
    // Calls the handler directly, so an exception thrown inside it reaches the test. Deferred
    // deletes are then delivered, so a screen that closed itself is already gone when the checks
    // run.
    void run(bool answer = true)
    {
        m_prompter->answers = {answer};
        m_screen->cxButton_syokikaClick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Clicked on the screen: errors go through the general error report.
    void click()
    {
        m_prompter->answers = {true};
        QTest::mouseClick(m_screen->cxButton_syokika, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    // Each test starts from a fresh temporary folder with an empty LocalDb/SQL tree and an
    // environment file that names both folders.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QDir(m_dir->path()).mkpath(QStringLiteral("LocalDb/SQL"));
        TDataModule1::setEnvironmentFilePath(env().path());
        ProfileFile e = env();
        e.write(env::kLocalDbPath, env::kPath, m_dir->filePath(QStringLiteral("LocalDb")));
        e.write(env::kLocalDbSqlPath, env::kPath, sqlDir());
        m_dm = std::make_unique<TDataModule1>();
        // The local database is opened here straight on its folder;
        // closedLocalDatabaseIsOpenedFirst undoes this.
        local().setFolder(m_dir->filePath(QStringLiteral("LocalDb")));
        local().open();
        m_prompter = std::make_unique<ScriptedPrompter>();
        m_screen = new Tldb_syokika;
        m_screen->show();
    }
    void cleanup()
    {
        // Deleting through a QPointer whose screen already closed itself deletes null and does
        // nothing. The environment path is cleared before the folder holding that file is removed.
        delete m_screen.data();
        m_prompter.reset();
        m_dm.reset();
        TDataModule1::setEnvironmentFilePath(QString());
        m_dir.reset();
    }

    void controls()
    {
        QCOMPARE(m_screen->cxButton_syokika->text(), QStringLiteral("初期化実行"));
        QCOMPARE(m_screen->cxButton_close->text(), QStringLiteral("閉じる"));
        QTest::mouseClick(m_screen->cxButton_close, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The close button alone is enough for the screen to be deleted once deferred deletes run.
        QVERIFY(m_screen.isNull());
    }

    void threeTablesAreCreated()
    {
        listTables({{1, "t_one"}, {2, "t_two"}, {3, "t_three"}});
        for (const QString t : {"t_one", "t_two", "t_three"})
            writeScript(t, tableScript(t).toUtf8());
        run();
        // Exactly one confirmation, followed only by the success message.
        QCOMPARE(m_prompter->asked, QStringList{kQuestion});
        QCOMPARE(m_prompter->all, (QStringList{kQuestion, kOk}));
        for (const QString t : {"t_one", "t_two", "t_three"})
            QVERIFY2(local().tableExists(t), qPrintable(t));
        QVERIFY(local().isOpen());  // closed and opened again
        // A successful run closes the screen.
        QVERIFY(m_screen.isNull());
    }

    void answeringNoChangesNothing()
    {
        fillTable(QStringLiteral("t_one"), 3);
        listTables({{1, "t_one"}});
        writeScript(QStringLiteral("t_one"), tableScript(QStringLiteral("t_one")).toUtf8());
        // Answering No stops before any table is touched, so the three rows put in by fillTable
        // survive.
        run(false);
        QCOMPARE(m_prompter->all, QStringList{kQuestion});
        QCOMPARE(rowCount(QStringLiteral("t_one")), 3);
        QVERIFY(!m_screen.isNull());
        QVERIFY(m_screen->isVisible());
    }

    void emptyListTouchesNoTable()
    {
        fillTable(QStringLiteral("t_one"), 2);
        // No tables are listed, yet the run still asks and reports success; t_one, made outside
        // the list, keeps its rows.
        run();
        QCOMPARE(m_prompter->all, (QStringList{kQuestion, kOk}));
        QCOMPARE(rowCount(QStringLiteral("t_one")), 2);
        QVERIFY(local().isOpen());
        QVERIFY(m_screen.isNull());
    }

    void listEndsAtAMissingKey()
    {
        // Keys 1, 2 and 4: reading stops at the gap at key 3, so t_four is never made although its
        // script exists, and the run still counts as a success.
        listTables({{1, "t_one"}, {2, "t_two"}, {4, "t_four"}});
        for (const QString t : {"t_one", "t_two", "t_four"})
            writeScript(t, tableScript(t).toUtf8());
        run();
        QVERIFY(local().tableExists(QStringLiteral("t_one")));
        QVERIFY(local().tableExists(QStringLiteral("t_two")));
        QVERIFY(!local().tableExists(QStringLiteral("t_four")));
        QCOMPARE(m_prompter->infos, QStringList{kOk});
    }

    void aHundredthKeyIsNeverRead()
    {
        QMap<int, QString> keys;
        // Keys 1 to 100 are all present and scripted, yet only tables up to t99 are made, so
        // reading ends after key 99.
        for (int n = 1; n <= 100; ++n) {
            const QString t = QStringLiteral("t%1").arg(n);
            keys.insert(n, t);
            writeScript(t, tableScript(t).toUtf8());
        }
        listTables(keys);
        run();
        QVERIFY(local().tableExists(QStringLiteral("t99")));
        QVERIFY(!local().tableExists(QStringLiteral("t100")));
        QCOMPARE(m_prompter->infos, QStringList{kOk});
    }

    void missingScriptEndsTheRun()
    {
        listTables({{1, "t_one"}, {2, "t_two"}, {3, "t_three"}});
        writeScript(QStringLiteral("t_one"), tableScript(QStringLiteral("t_one")).toUtf8());
        writeScript(QStringLiteral("t_three"), tableScript(QStringLiteral("t_three")).toUtf8());
        run();
        // The missing script for t_two gives one information box naming the file, built from the
        // folder, a backslash and the table name. Success follows, the screen closes, and t_three
        // after it is never made.
        QCOMPARE(m_prompter->infos, (QStringList{sqlDir() + QStringLiteral("\\t_two.sqlのエラー。"), kOk}));
        QVERIFY(local().tableExists(QStringLiteral("t_one")));
        QVERIFY(!local().tableExists(QStringLiteral("t_three")));
        QVERIFY(m_screen.isNull());
    }

    void emptyScriptEndsTheRunBeforeTheDrop()
    {
        // Both tables are filled first. Their row counts afterwards show that the empty script for
        // t_two ended the run before t_two was dropped and before t_three was reached, with only
        // the success message shown.
        fillTable(QStringLiteral("t_two"), 4);
        fillTable(QStringLiteral("t_three"), 5);
        listTables({{1, "t_one"}, {2, "t_two"}, {3, "t_three"}});
        writeScript(QStringLiteral("t_one"), tableScript(QStringLiteral("t_one")).toUtf8());
        writeScript(QStringLiteral("t_two"), QByteArray());
        writeScript(QStringLiteral("t_three"), tableScript(QStringLiteral("t_three")).toUtf8());
        run();
        QCOMPARE(m_prompter->infos, QStringList{kOk});
        QVERIFY(local().tableExists(QStringLiteral("t_one")));
        QCOMPARE(rowCount(QStringLiteral("t_two")), 4);
        QCOMPARE(rowCount(QStringLiteral("t_three")), 5);
    }

    // The reader turns every line ending into CR LF, adds one after an unterminated last line and
    // keeps blank lines. An empty file gives an empty string.
    void scriptLines_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("text");
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringLiteral("a\r\nb\r\n");
        QTest::newRow("LF") << QByteArray("a\nb\n") << QStringLiteral("a\r\nb\r\n");
        QTest::newRow("last line without end") << QByteArray("a\r\nb") << QStringLiteral("a\r\nb\r\n");
        QTest::newRow("one line without end") << QByteArray("CREATE") << QStringLiteral("CREATE\r\n");
        QTest::newRow("blank line kept") << QByteArray("a\r\n\r\nb") << QStringLiteral("a\r\n\r\nb\r\n");
        QTest::newRow("Shift-JIS") << QByteArray("-- \x96\xBC\x8E\x68\r\n") << QStringLiteral("-- 名刺\r\n");
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void scriptLines()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, text);
        writeScript(QStringLiteral("t_x"), file);
        QCOMPARE(m_screen->fnc_SqlYomikomi(sqlDir(), QStringLiteral("t_x")), text);
        // Reading a script on its own shows no message in any of these cases.
        QCOMPARE(m_prompter->infos, QStringList());
    }

    void lastLineWithoutLineEndStillCounts()
    {
        listTables({{1, "t_one"}});
        // The closing of the statement is on the last line, with no line end.
        writeScript(QStringLiteral("t_one"), QByteArray("CREATE TABLE \"t_one\" (\r\n  \"NO\" INTEGER)"));
        run();
        QVERIFY(local().tableExists(QStringLiteral("t_one")));
        QCOMPARE(m_prompter->infos, QStringList{kOk});
    }

    void existingTableIsDroppedAndItsRowsAreGone()
    {
        // Ten rows in a table without NAME: after the run the table is empty and has NAME, so it
        // was dropped and remade from the script rather than just emptied.
        fillTable(QStringLiteral("t_one"), 10);
        listTables({{1, "t_one"}});
        writeScript(QStringLiteral("t_one"), tableScript(QStringLiteral("t_one")).toUtf8());
        run();
        QCOMPARE(rowCount(QStringLiteral("t_one")), 0);
        LocalTable t(local(), QStringLiteral("t_one"));
        QVERIFY(t.info().indexOf(QStringLiteral("NAME")) >= 0);  // made by the script
    }

    // A script the engine refuses reaches the error report; later tables are
    // not processed and the screen stays open without a closing message.
    void syntaxErrorAbandonsTheRun()
    {
        // t_three is filled so that its two rows afterwards show the run never reached its drop.
        fillTable(QStringLiteral("t_three"), 2);
        listTables({{1, "t_one"}, {2, "t_two"}, {3, "t_three"}});
        writeScript(QStringLiteral("t_one"), tableScript(QStringLiteral("t_one")).toUtf8());
        writeScript(QStringLiteral("t_two"), QByteArray("CREAT TABLE \"t_two\" (\"NO\" INTEGER);"));
        writeScript(QStringLiteral("t_three"), tableScript(QStringLiteral("t_three")).toUtf8());
        click();
        QCOMPARE(m_prompter->errors.size(), 1);
        // Only the engine's "syntax error" phrase is checked, not the rest of its message.
        QVERIFY2(m_prompter->errors.first().contains(QStringLiteral("syntax error")), qPrintable(m_prompter->errors.first()));
        QCOMPARE(m_prompter->infos, QStringList());
        QVERIFY(local().tableExists(QStringLiteral("t_one")));
        QVERIFY(!local().tableExists(QStringLiteral("t_two")));
        QCOMPARE(rowCount(QStringLiteral("t_three")), 2);
        QVERIFY(!m_screen.isNull());
        QVERIFY(m_screen->isVisible());
    }

    void syntaxErrorEscapesTheHandler()
    {
        listTables({{1, "t_one"}});
        writeScript(QStringLiteral("t_one"), QByteArray("CREATE TABLE \"t_one\" (\"NO\" INTEGER,,);"));
        m_prompter->answers = {true};
        // Called directly, the same kind of script failure leaves cxButton_syokikaClick as an
        // AppError; through the button it ends up as the single error report above.
        QVERIFY_THROWS_EXCEPTION(AppError, m_screen->cxButton_syokikaClick());
    }

    void tableThatDoesNotOpenAfterItsScript()
    {
        listTables({{1, "t_one"}, {2, "t_two"}});
        // The script makes a table of another name.
        writeScript(QStringLiteral("t_one"), tableScript(QStringLiteral("t_other")).toUtf8());
        writeScript(QStringLiteral("t_two"), tableScript(QStringLiteral("t_two")).toUtf8());
        click();
        QCOMPARE(m_prompter->errors, QStringList{QStringLiteral("初期化(ｽﾃｯﾌﾟ2)に失敗しました。(t_one)")});
        QCOMPARE(m_prompter->infos, QStringList());
        QVERIFY(!local().tableExists(QStringLiteral("t_two")));
        QVERIFY(!m_screen.isNull());
    }

    // A table in use cannot be dropped: its step 1 message, then 初期化エラー;
    // the table stays as it was, no success message, the screen closes.
    void dropThatFailsStopsWithInitialisationError()
    {
        fillTable(QStringLiteral("t_one"), 3);
        listTables({{1, "t_one"}, {2, "t_two"}});
        writeScript(QStringLiteral("t_one"), tableScript(QStringLiteral("t_one")).toUtf8());
        writeScript(QStringLiteral("t_two"), tableScript(QStringLiteral("t_two")).toUtf8());
        {
            // A read still going on the table holds it.
            QSqlQuery reading(local().database());
            // Forward only, with one row already fetched, so the read is still going while run()
            // tries to drop t_one; the block ends the read before the checks open t_one.
            reading.setForwardOnly(true);
            QVERIFY(reading.exec(QStringLiteral("SELECT * FROM t_one")));
            QVERIFY(reading.next());
            run();
        }
        // The step-1 failure and 初期化エラー both arrive as information boxes, not through the error
        // report.
        QCOMPARE(m_prompter->infos, (QStringList{QStringLiteral("t_one初期化(ｽﾃｯﾌﾟ1)に失敗しました。(t_one)"),
                                                 QStringLiteral("初期化エラー")}));
        QCOMPARE(rowCount(QStringLiteral("t_one")), 3);
        QVERIFY(!local().tableExists(QStringLiteral("t_two")));
        QVERIFY(local().isOpen());
        QVERIFY(m_screen.isNull());
    }

    // A start that could not open the local database leaves it closed; the
    // initialisation opens it from the environment file.
    void closedLocalDatabaseIsOpenedFirst()
    {
        local().close();
        // With the database closed and no folder set, the run can find the folder only through the
        // environment file.
        local().setFolder(QString());
        listTables({{1, "t_one"}});
        writeScript(QStringLiteral("t_one"), tableScript(QStringLiteral("t_one")).toUtf8());
        run();
        QCOMPARE(m_prompter->infos, QStringList{kOk});
        QVERIFY(local().isOpen());
        QVERIFY(local().tableExists(QStringLiteral("t_one")));
    }

    void scriptFolderDefaultsToSqlInTheLocalDatabaseFolder()
    {
        // The environment file is remade with only the database folder. With no script-folder
        // entry, scripts are found in SQL beneath that folder, where writeScript puts them.
        QFile::remove(env().path());
        env().write(env::kLocalDbPath, env::kPath, m_dir->filePath(QStringLiteral("LocalDb")));
        listTables({{1, "t_one"}});
        writeScript(QStringLiteral("t_one"), tableScript(QStringLiteral("t_one")).toUtf8());
        run();
        QVERIFY(local().tableExists(QStringLiteral("t_one")));
    }

    // The delivered list and scripts make the eight tables the screens use.
    void deliveredScriptsAndList()
    {
        // Reads the list and scripts shipped under dist/tamsel in SOURCE_DIR, not test copies.
        const ProfileFile delivered(QStringLiteral(SOURCE_DIR "/dist/tamsel/bin/kankyo_meisi.ini"));
        const QStringList tables = env::localTables(delivered);
        QCOMPARE(tables.size(), 8);
        QMap<int, QString> keys;
        for (int i = 0; i < tables.size(); ++i)
            keys.insert(i + 1, tables[i]);
        listTables(keys);
        env().write(env::kLocalDbSqlPath, env::kPath, QStringLiteral(SOURCE_DIR "/dist/tamsel/LocalDb/SQL"));
        // kanren_1 is filled first, so its count of zero afterwards shows the shipped script
        // replaced it.
        fillTable(QStringLiteral("kanren_1"), 7);
        run();
        QCOMPARE(m_prompter->infos, QStringList{kOk});
        for (const char *t : {"Msyosai_kensaku", "catg_kensaku", "kanren_1", "catg_itiran", "catgchk_no", "catgchk_name",
                                 "JYUSYO_ATESAKI", "SASIDASININ"})
            QVERIFY2(local().tableExists(QString::fromLatin1(t)), t);
        QCOMPARE(rowCount(QStringLiteral("kanren_1")), 0);
    }
};

int main(int argc, char **argv)
{
    // The screens run under the program's own application class, built before the tests start
    // rather than through a QTEST_MAIN macro.
    MeisiApplication app(argc, argv);
    TestLdbSyokika t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_ldb_syokika.moc"
