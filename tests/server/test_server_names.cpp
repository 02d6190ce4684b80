// Roster file names in Japanese, on the embedded engine and through a
// Firebird server started here, whatever the locale of the process: the
// names go to the engine as UTF-8, and it is told so.
#include "core/error.h"
#include "db/firebird.h"
#include "db/roster_create.h"
#include "support/drive_map.h"
#include "support/fb_server.h"
#include "support/roster_fixture.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kName = QStringLiteral("取引先2026.fdb");

// Makes a roster under name, stores a card in it and reads the card back.
void roundTripOrThrow(const QString &name, const QString &user, const QString &password)
{
    roster::createRosterFromScripts(name, rosterScriptFolder(), user, password);
    fb::Database db;
    db.setDatabaseName(name);
    db.setCredentials(user, password);
    db.open();
    {
        fb::Transaction tx(db);
        fb::Query q(db, tx);
        q.setSql(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE) values (1, :s)"));
        q.setParam(QStringLiteral("s"), QStringLiteral("取引"));
        q.exec();
        tx.commit();
    }
    db.close();
    db.open();
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("select SIMEI_MAE from T_MEISI where M_NO = 1"));
    q.exec();
    QVERIFY(q.next());
    QCOMPARE(q.text(0), QStringLiteral("取引"));
    q.close();
    tx.rollback();
    db.close();
}

void roundTrip(const QString &name, const QString &user, const QString &password)
{
    try {
        roundTripOrThrow(name, user, password);
    } catch (const AppError &e) {
        QFAIL(qPrintable(name + QStringLiteral(": ") + e.message()));
    }
}

}  // namespace

class TestServerNames : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setupEmbeddedFirebird(); }
    void japaneseNames();
    void japaneseNamesUnderLocale_data();
    void japaneseNamesUnderLocale();
};

// In this process's locale (CTest gives C.UTF-8).
void TestServerNames::japaneseNames()
{
    // Embedded: a native path and a Windows-style one through the drive map,
    // as 名簿の新規作成 gives it.
    QTemporaryDir dir;
    roundTrip(dir.filePath(kName), QStringLiteral("SYSDBA"), QStringLiteral("quartzine"));
    QVERIFY(QFileInfo::exists(dir.filePath(kName)));
    TempDriveMap drives;
    QDir().mkpath(drives.drive(QStringLiteral("d")) + QStringLiteral("/tamsel/db"));
    roundTrip(QStringLiteral("d:\\tamsel\\db\\") + kName, QStringLiteral("SYSDBA"), QStringLiteral("quartzine"));
    QVERIFY(QFileInfo::exists(drives.drive(QStringLiteral("d")) + QStringLiteral("/tamsel/db/") + kName));

    // Remote: the server makes the file under the same name.
    FbServer server;
    if (!server.isRunning())
        QSKIP(qPrintable(server.error()));
    roundTrip(server.name(kName), FbServer::user(), FbServer::password());
    QVERIFY(QFileInfo::exists(server.dbFolder() + QLatin1Char('/') + kName));
}

void TestServerNames::japaneseNamesUnderLocale_data()
{
    QTest::addColumn<QStringList>("environment");  // set for the child, LC_ALL and LANG removed first
    QTest::newRow("C") << QStringList{"LC_ALL=C"};
    // Named but not generated, as on a fresh machine: the C library falls back to C.
    QTest::newRow("ja_JP.UTF-8 not generated") << QStringList{"LANG=ja_JP.UTF-8"};
}

// The same in a process of its own under another locale (the client library
// and the server it starts take the locale at start).
void TestServerNames::japaneseNamesUnderLocale()
{
    QFETCH(QStringList, environment);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *v : {"LC_ALL", "LANG", "LANGUAGE", "LC_CTYPE", "FIREBIRD_LOCK"})
        env.remove(QString::fromLatin1(v));
    for (const QString &kv : environment)
        env.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("japaneseNames")});
    QVERIFY(child.waitForFinished(300000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(out));
    if (out.contains(QStringLiteral("SKIP   : TestServerNames::japaneseNames()")))
        QSKIP(qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("PASS   : TestServerNames::japaneseNames()")), qPrintable(out));
}

QTEST_GUILESS_MAIN(TestServerNames)
#include "test_server_names.moc"
