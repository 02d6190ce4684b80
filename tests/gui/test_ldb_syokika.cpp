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

// Success message that a complete run shows after the question.
const QString kOk = QStringLiteral("正常に初期化しました。");
// The confirmation question. ScriptedPrompter answers it from its queued answers.
const QString kQuestion = QStringLiteral("実行環境を初期化します。よろしいですか？");

// A name as SQL writes it: in double quotes, inner ones doubled.
QString sqlName(QString name) { return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); }

// A CREATE TABLE script with NO and NAME columns for the quoted name, so t"q becomes "t""q". The
// NAME column tells a table made by the script apart from one made by fillTable, which has NO
// only.
QString tableScript(const QString &table)
{
    return QStringLiteral("CREATE TABLE %1 (\n  \"NO\" INTEGER,\n  \"NAME\" VARCHAR(20)\n);\n").arg(sqlName(table));
}

}  // namespace

// init gives every test a fresh temporary folder with kankyo_meisi.ini, a data module, a prompter
// and a shown screen. cleanup takes them down in reverse order: the screen first, the temporary
// folder last.
class TestLdbSyokika : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TDataModule1> m_dm;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    // A QPointer becomes null once the screen deletes itself on closing, which the tests check
    // through isNull().
    QPointer<Tldb_syokika> m_screen;

    // The script folder, which init also writes into the environment file as the script path.
    QString sqlDir() const { return m_dir->filePath(QStringLiteral("LocalDb/SQL")); }
    LocalStore &local() { return m_dm->DBISAMDatabase1; }
    // Opens the environment file anew on each call, at the path init hands to TDataModule1.
    ProfileFile env() const { return ProfileFile(m_dir->filePath(QStringLiteral("kankyo_meisi.ini"))); }

    void writeScript(const QString &table, const QByteArray &text)
    {
        // Scripts are named after their table plus .sql, and a rewrite truncates the old file.
        QFile f(sqlDir() + QLatin1Char('/') + table + QStringLiteral(".sql"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // Writes each key as a decimal string under env::kLocalTables. A QMap walks its keys in
    // ascending order.
    void listTables(const QMap<int, QString> &byKey)
    {
        ProfileFile e = env();
        for (auto it = byKey.begin(); it != byKey.end(); ++it)
            e.write(env::kLocalTables, QString::number(it.key()), it.value());
    }
    // A table of the local database with rows in it, made behind the screen's back.
    void fillTable(const QString &table, int rows)
    {
        // Drops any existing table first, so a refill starts from empty. The name goes through
        // sqlName so that quotes survive.
        local().exec(QStringLiteral("DROP TABLE IF EXISTS %1; CREATE TABLE %1 (\"NO\" INTEGER)").arg(sqlName(table)));
        LocalTable t(local(), table);
        for (int i = 0; i < rows; ++i)
            t.append({{"NO", i}});
    }
    qint64 rowCount(const QString &table)
    {
        LocalTable t(local(), table);
        return t.count();
    }
    // Queues one answer for the question and calls the handler directly, so any AppError fails the
    // test with its message. Flushing deferred deletes afterwards lets a screen that closed itself
    // be gone, leaving m_screen null.
    void run(bool answer = true)
    {
        m_prompter->answers = {answer};
        try {
            m_screen->cxButton_syokikaClick();
        } catch (const AppError &e) {
            QFAIL(qPrintable(QStringLiteral("the run threw: ") + e.message()));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Clicked on the screen: errors go through the general error report.
    void click()
    {
        m_prompter->answers = {true};
        // Unlike run, a mouse click lets an exception reach the application's error report instead
        // of the test.
        QTest::mouseClick(m_screen->cxButton_syokika, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    // The environment path is set and its two paths are written before the data module is made.
    // The local store is then pointed at LocalDb and opened.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // mkpath creates LocalDb and its SQL subfolder in one call.
        QDir(m_dir->path()).mkpath(QStringLiteral("LocalDb/SQL"));
        TDataModule1::setEnvironmentFilePath(env().path());
        ProfileFile e = env();
        e.write(env::kLocalDbPath, env::kPath, m_dir->filePath(QStringLiteral("LocalDb")));
        e.write(env::kLocalDbSqlPath, env::kPath, sqlDir());
        m_dm = std::make_unique<TDataModule1>();
        local().setFolder(m_dir->filePath(QStringLiteral("LocalDb")));
        local().open();
        m_prompter = std::make_unique<ScriptedPrompter>();
        // The screen has no parent. cleanup frees it unless it has already deleted itself.
        m_screen = new Tldb_syokika;
        m_screen->show();
    }
    void cleanup()
    {
        // When the screen is already gone, data() is null and the delete does nothing.
        delete m_screen.data();
        m_prompter.reset();
        m_dm.reset();
        // Clears the static environment path so that a later test does not inherit this folder.
        TDataModule1::setEnvironmentFilePath(QString());
        m_dir.reset();
    }

    void controls()
    {
        QCOMPARE(m_screen->cxButton_syokika->text(), QStringLiteral("初期化実行"));
        QCOMPARE(m_screen->cxButton_close->text(), QStringLiteral("閉じる"));
        // Closing deletes the screen once the deferred deletes are flushed.
        QTest::mouseClick(m_screen->cxButton_close, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(m_screen.isNull());
    }

    // How far the run goes over the list: where the list ends, and what a
    // missing or empty script does. Tables are named as the environment file
    // names them, whatever characters that takes.
    void runOverTheList_data()
    {
        QTest::addColumn<QStringList>("list");     // "key=name" under ローカルテーブル
        QTest::addColumn<QStringList>("scripts");  // "name" with its script, "name=" with an empty file
        QTest::addColumn<QStringList>("filled");   // "name=rows" made before the run
        QTest::addColumn<QStringList>("infos");    // after the question; %SQL% is the script folder
        QTest::addColumn<QStringList>("made");     // exist afterwards, empty
        QTest::addColumn<QStringList>("notMade");
        QTest::addColumn<QStringList>("kept");     // "name=rows" as they were

        const QStringList none;
        const QStringList ok{kOk};
        QTest::newRow("three names, three scripts")
            << QStringList{"1=t_one", "2=t_two", "3=t_three"} << QStringList{"t_one", "t_two", "t_three"} << none << ok
            << QStringList{"t_one", "t_two", "t_three"} << none << none;
        QTest::newRow("empty list touches no table")
            << none << none << QStringList{"t_one=2"} << ok << none << none << QStringList{"t_one=2"};
        // Keys 1, 2 and 4: reading stops at the missing key 3, so t_four is not made even though
        // its script exists.
        QTest::newRow("the list ends at a missing key")
            << QStringList{"1=t_one", "2=t_two", "4=t_four"} << QStringList{"t_one", "t_two", "t_four"} << none << ok
            << QStringList{"t_one", "t_two"} << QStringList{"t_four"} << none;
        QStringList hundred, hundredScripts;
        for (int n = 1; n <= 100; ++n) {
            hundred << QStringLiteral("%1=t%1").arg(n);
            hundredScripts << QStringLiteral("t%1").arg(n);
        }
        // With keys 1 to 100, tables up to t99 are made and t100 is not, so at most 99 keys are
        // read.
        QTest::newRow("a 100th key is never read")
            << hundred << hundredScripts << none << ok << QStringList{"t1", "t50", "t99"} << QStringList{"t100"} << none;
        // t_two has no script. The expected messages are the error for its path in the script
        // folder, with a backslash separator, then the success message. Only t_one exists
        // afterwards.
        QTest::newRow("a missing script ends the run")
            << QStringList{"1=t_one", "2=t_two", "3=t_three"} << QStringList{"t_one", "t_three"} << none
            << QStringList{"%SQL%\\t_two.sqlのエラー。", kOk} << QStringList{"t_one"} << QStringList{"t_two", "t_three"}
            << none;
        // t_two's empty file stops the run: t_two and t_three keep their 4 and 5 rows, yet the
        // success message is still shown.
        QTest::newRow("an empty script ends the run before its drop")
            << QStringList{"1=t_one", "2=t_two", "3=t_three"} << QStringList{"t_one", "t_two=", "t_three"}
            << QStringList{"t_two=4", "t_three=5"} << ok << QStringList{"t_one"} << none
            << QStringList{"t_two=4", "t_three=5"};
        // A double quote inside a name must reach the engine as part of that name.
        QTest::newRow("a quote in a name")
            << QStringList{"1=t\"quote", "2=t_two"} << QStringList{"t\"quote", "t_two"} << QStringList{"t\"quote=3"} << ok
            << QStringList{"t\"quote", "t_two"} << none << none;
        // The quotes and the semicolon in this name must make one table, while t_keep keeps its 2
        // rows.
        QTest::newRow("a name that reads as two statements")
            << QStringList{"1=x\"; drop table \"t_keep"} << QStringList{"x\"; drop table \"t_keep"}
            << QStringList{"t_keep=2"} << ok << QStringList{"x\"; drop table \"t_keep"} << none << QStringList{"t_keep=2"};
    }
    void runOverTheList()
    {
        QFETCH(QStringList, list);
        QFETCH(QStringList, scripts);
        QFETCH(QStringList, filled);
        QFETCH(QStringList, infos);
        QFETCH(QStringList, made);
        QFETCH(QStringList, notMade);
        QFETCH(QStringList, kept);
        // Splits at the last '=', which "name=rows" entries need. The "key=name" loop below splits
        // at the first '=', since its key is all digits.
        const auto split = [](const QString &entry) {
            const qsizetype eq = entry.lastIndexOf(QLatin1Char('='));
            return std::pair{entry.left(eq), entry.mid(eq + 1)};
        };
        for (const QString &f : filled)
            fillTable(split(f).first, split(f).second.toInt());
        QMap<int, QString> keys;
        for (const QString &entry : list) {
            const qsizetype eq = entry.indexOf(QLatin1Char('='));
            keys.insert(entry.left(eq).toInt(), entry.mid(eq + 1));
        }
        listTables(keys);
        for (const QString &entry : scripts) {
            // An entry ending in '=' becomes an empty script named without that sign.
            if (entry.endsWith(QLatin1Char('=')))
                writeScript(entry.chopped(1), QByteArray());
            else
                writeScript(entry, tableScript(entry).toUtf8());
        }
        run();
        // The question always comes first, then the row's infos with %SQL% replaced by the script
        // folder.
        QStringList expected{kQuestion};
        for (QString i : infos)
            expected << i.replace(QStringLiteral("%SQL%"), sqlDir());
        QCOMPARE(m_prompter->all, expected);
        // The question is asked exactly once per run.
        QCOMPARE(m_prompter->asked, QStringList{kQuestion});
        for (const QString &t : made) {
            QVERIFY2(local().tableExists(t), qPrintable(t));
            QCOMPARE(rowCount(t), 0);
        }
        for (const QString &t : notMade)
            QVERIFY2(!local().tableExists(t), qPrintable(t));
        for (const QString &k : kept)
            QCOMPARE(rowCount(split(k).first), split(k).second.toLongLong());
        QVERIFY(local().isOpen());  // closed and opened again
        // In every row the screen has closed itself by the end of the run.
        QVERIFY(m_screen.isNull());
    }

    // Answering no leaves only the question, t_one keeps its 3 rows, and the screen stays open and
    // visible.
    void answeringNoChangesNothing()
    {
        fillTable(QStringLiteral("t_one"), 3);
        listTables({{1, "t_one"}});
        writeScript(QStringLiteral("t_one"), tableScript(QStringLiteral("t_one")).toUtf8());
        run(false);
        QCOMPARE(m_prompter->all, QStringList{kQuestion});
        QCOMPARE(rowCount(QStringLiteral("t_one")), 3);
        QVERIFY(!m_screen.isNull());
        QVERIFY(m_screen->isVisible());
    }

    // A local database file that is no database (overwritten, say) keeps the
    // start from opening it; the initialisation puts it aside under a dated
    // name and makes the tables in a new one.
    void damagedLocalDatabaseIsMadeAgain()
    {
        fillTable(QStringLiteral("t_one"), 3);
        // The file path is read while the store is open, before close.
        const QString file = local().filePath();
        local().close();
        // 27 characters repeated 300 times: 8100 bytes that the aside copy must keep unchanged.
        const QByteArray garbage = QByteArray("not a database, just bytes ").repeated(300);
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(garbage);
        }
        // Told as what it is, not as a folder that cannot be written.
        try {
            local().open();
            QFAIL("a damaged file opened");
        } catch (const AppError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("壊れています")), qPrintable(e.message()));
        }
        listTables({{1, "t_one"}, {2, "t_two"}});
        for (const QString t : {"t_one", "t_two"})
            writeScript(t, tableScript(t).toUtf8());
        // Taken before the click; the aside name must contain this yyyyMMdd date.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
        click();
        QCOMPARE(m_prompter->errors, QStringList());
        // Two infos: first the notice naming the aside file, then the success message.
        QCOMPARE(m_prompter->infos.size(), 2);
        QCOMPARE(m_prompter->infos.last(), kOk);
        QVERIFY(local().isOpen());
        QVERIFY(local().tableExists(QStringLiteral("t_one")));
        QVERIFY(local().tableExists(QStringLiteral("t_two")));
        QCOMPARE(rowCount(QStringLiteral("t_one")), 0);
        QVERIFY(m_screen.isNull());
        // The damaged file, whole, beside the new one under a dated name that
        // the message gives.
        const QStringList aside = QDir(QFileInfo(file).path())
                                      .entryList({QStringLiteral("dbisam_meisi.damaged-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QVERIFY2(aside.first().contains(today), qPrintable(aside.first()));
        const QString keptPath = QFileInfo(file).path() + QLatin1Char('/') + aside.first();
        // The notice gives the aside path with the platform's native separators.
        QVERIFY2(m_prompter->infos.first().contains(QDir::toNativeSeparators(keptPath)), qPrintable(m_prompter->infos.first()));
        QFile k(keptPath);
        QVERIFY(k.open(QIODevice::ReadOnly));
        QCOMPARE(k.readAll(), garbage);
    }

    // Expected text has a CR LF after every line. LF-only files are converted, a missing last line
    // end is added, blank lines stay, Shift-JIS bytes are read as Shift-JIS, and an empty file
    // gives an empty string.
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
        // Reads the script through the screen's own reader, which reports nothing on these inputs.
        QCOMPARE(m_screen->fnc_SqlYomikomi(sqlDir(), QStringLiteral("t_x")), text);
        QCOMPARE(m_prompter->infos, QStringList());
    }

    // A statement whose closing parenthesis sits on an unterminated last line must still make the
    // table.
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
        fillTable(QStringLiteral("t_one"), 10);
        listTables({{1, "t_one"}});
        writeScript(QStringLiteral("t_one"), tableScript(QStringLiteral("t_one")).toUtf8());
        run();
        QCOMPARE(rowCount(QStringLiteral("t_one")), 0);
        LocalTable t(local(), QStringLiteral("t_one"));
        // The NAME column, which fillTable never makes, shows the table came from the script, and
        // its 10 rows are gone.
        QVERIFY(t.info().indexOf(QStringLiteral("NAME")) >= 0);  // made by the script
    }

    // A script the engine refuses reaches the error report; later tables are
    // not processed and the screen stays open without a closing message.
    void syntaxErrorAbandonsTheRun()
    {
        fillTable(QStringLiteral("t_three"), 2);
        listTables({{1, "t_one"}, {2, "t_two"}, {3, "t_three"}});
        writeScript(QStringLiteral("t_one"), tableScript(QStringLiteral("t_one")).toUtf8());
        // The misspelt keyword is what the engine refuses.
        writeScript(QStringLiteral("t_two"), QByteArray("CREAT TABLE \"t_two\" (\"NO\" INTEGER);"));
        writeScript(QStringLiteral("t_three"), tableScript(QStringLiteral("t_three")).toUtf8());
        click();
        QCOMPARE(m_prompter->errors.size(), 1);
        // Said in Japanese; the engine's words in the details.
        QVERIFY2(m_prompter->errors.first().contains(QStringLiteral("ローカルデータベース")), qPrintable(m_prompter->errors.first()));
        QVERIFY2(m_prompter->details.first().contains(QStringLiteral("syntax error")), qPrintable(m_prompter->details.first()));
        QCOMPARE(m_prompter->infos, QStringList());
        QVERIFY(local().tableExists(QStringLiteral("t_one")));
        QVERIFY(!local().tableExists(QStringLiteral("t_two")));
        // t_three, listed after the failing script, keeps its 2 rows.
        QCOMPARE(rowCount(QStringLiteral("t_three")), 2);
        QVERIFY(!m_screen.isNull());
        QVERIFY(m_screen->isVisible());
    }

    void syntaxErrorEscapesTheHandler()
    {
        listTables({{1, "t_one"}});
        writeScript(QStringLiteral("t_one"), QByteArray("CREATE TABLE \"t_one\" (\"NO\" INTEGER,,);"));
        m_prompter->answers = {true};
        // Called directly rather than clicked, the refused script comes out of the handler as an
        // AppError.
        QVERIFY_THROWS_EXCEPTION(AppError, m_screen->cxButton_syokikaClick());
    }

    void tableThatDoesNotOpenAfterItsScript()
    {
        listTables({{1, "t_one"}, {2, "t_two"}});
        // The script makes a table of another name.
        writeScript(QStringLiteral("t_one"), tableScript(QStringLiteral("t_other")).toUtf8());
        writeScript(QStringLiteral("t_two"), tableScript(QStringLiteral("t_two")).toUtf8());
        click();
        // The script makes t_other, so t_one does not open afterwards. The step 2 message names
        // t_one, and t_two is never made.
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
            reading.setForwardOnly(true);
            QVERIFY(reading.exec(QStringLiteral("SELECT * FROM t_one")));
            QVERIFY(reading.next());
            run();
        }
        // The step 1 message for t_one, then the general initialisation error; t_two is never
        // made.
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
        // Closing the store and clearing its folder leaves the run to find the folder through the
        // environment file.
        local().close();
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
        // The environment file is recreated with only the local database path, so the scripts must
        // be found in LocalDb/SQL, where writeScript puts them.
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
        const ProfileFile delivered(QStringLiteral(SOURCE_DIR "/dist/tamsel/bin/kankyo_meisi.ini"));
        // The list is read from the shipped environment file and must hold eight names. They are
        // listed here as keys 1 to 8 in the order read.
        const QStringList tables = env::localTables(delivered);
        QCOMPARE(tables.size(), 8);
        QMap<int, QString> keys;
        for (int i = 0; i < tables.size(); ++i)
            keys.insert(i + 1, tables[i]);
        listTables(keys);
        // Points the run at the shipped scripts instead of the temporary folder.
        env().write(env::kLocalDbSqlPath, env::kPath, QStringLiteral(SOURCE_DIR "/dist/tamsel/LocalDb/SQL"));
        // kanren_1 is filled with 7 rows beforehand and must come out empty.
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
    // Widgets in every test need the application object, so it is built before the tests run.
    MeisiApplication app(argc, argv);
    TestLdbSyokika t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_ldb_syokika.moc"
