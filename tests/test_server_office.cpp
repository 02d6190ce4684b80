// An office on one roster, with real processes: several meisi-cli runs adding
// cards at once on a server roster, signals sent to a running meisi-cli, and
// two programs on one workstation's local roster.
#include "core/card.h"
#include "core/profile.h"
#include "db/cardstore.h"
#include "support/fb_server.h"
#include "support/roster_fixture.h"
#include "support/station.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

// Path of the staged command-line program, fixed at build time; every Workstation::start runs it,
// and initTestCase checks that it is executable before any case runs.
const QString kCli = QStringLiteral(STAGE_DIR "/bin/meisi-cli");

// One card line of `cards add`: the date, then 45 columns, SIMEI_MAE first.
QByteArray cardLine(const QString &sei)
{
    // Forty-six empty fields, so the tab join below gives the date, the name field and 44 empty
    // columns; for example cardLine("x") is "2024-05-01\tx" followed by 44 tabs and a newline.
    // Each line ends in a newline, so calls can be concatenated into one input.
    QStringList f(46);
    f[0] = QStringLiteral("2024-05-01");
    f[1] = sei;
    return (f.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8();
}

// An environment file with a local database of the delivered tables.
class Workstation {
public:
    // Copies every file of the staged LocalDb folder into this object's own temporary folder, then
    // writes an ini that points the current database at the given roster and the local database at
    // that copy.
    explicit Workstation(const QString &roster)
    {
        const QString local = dir.filePath(QStringLiteral("LocalDb"));
        QDir().mkpath(local);
        const QDir staged(QStringLiteral(STAGE_DIR "/LocalDb"));
        for (const QString &f : staged.entryList(QDir::Files))
            QFile::copy(staged.filePath(f), local + QLatin1Char('/') + f);
        // The ini lives in the same temporary folder, so every process started through this
        // Workstation reads the same two settings.
        ProfileFile env(ini());
        env.write(env::kCurrentDb, env::kPath, roster);
        env.write(env::kLocalDbPath, env::kPath, local);
    }
    QString ini() const { return dir.filePath(QStringLiteral("kankyo_meisi.ini")); }
    // Starts the program asynchronously with "--ini <this ini>" before the given arguments; the
    // caller must wait for it to start, and it owns the returned process.
    std::unique_ptr<QProcess> start(const QStringList &args)
    {
        auto p = std::make_unique<QProcess>();
        p->start(kCli, QStringList{QStringLiteral("--ini"), ini()} + args);
        return p;
    }
    // Holds the ini and the LocalDb copy; the whole folder goes away when the Workstation does.
    QTemporaryDir dir;
};

// Turns the program's standard output into one number per line. Empty lines, such as the one after
// the final newline, are skipped; for example "2\n5\n" splits into "2", "5" and "" and gives [2,
// 5]. A line that is not a number becomes 0.
QList<int> numbersIn(const QByteArray &out)
{
    QList<int> n;
    for (const QByteArray &l : out.split('\n'))
        if (!l.isEmpty())
            n << l.toInt();
    return n;
}

}  // namespace

// QTest runs the private slots in declaration order, and each *_data slot supplies the rows for
// the slot of the same name. One server is shared by every case, and each case creates its own
// roster file on it.
class TestServerOffice : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cliAddsAtOnce();
    void cliStopsWhenTriesRunOut();
    void signalEndsCli_data();
    void signalEndsCli();
    void signalEndsMeisi_data();
    void signalEndsMeisi();
    void programsShareLocalRoster();
    void serverGoesAwayAndComesBack_data();
    void serverGoesAwayAndComesBack();

private:
    // Started once in initTestCase; serverGoesAwayAndComesBack stops and restarts it.
    std::unique_ptr<FbServer> m_server;
};

void TestServerOffice::initTestCase()
{
    // Runs before anything touches Firebird. A failed check in initTestCase skips every other
    // case, so a missing binary or a server that did not start stops the run early.
    setupEmbeddedFirebird();
    QVERIFY2(QFileInfo(kCli).isExecutable(), qPrintable(kCli));
    m_server = std::make_unique<FbServer>();
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->error()));
}

// Four processes add 250 cards each over standard input to one server roster. The case checks that
// each card is stored exactly once, that every printed number is distinct, and that all 20 freed
// numbers are handed out again.
void TestServerOffice::cliAddsAtOnce()
{
    constexpr int kProcesses = 4;
    // 4 x 250 = 1000 adds in all.
    constexpr int kAdds = 250;
    const QString roster = m_server->createRoster(QStringLiteral("office.fdb"));
    // 40 cards, every other one deleted: 20 freed numbers to hand out.
    QList<int> freedBefore;
    {
        // The Station goes out of scope at the closing brace, so this connection is closed before
        // the processes start.
        Station st(roster);
        CardStore store(st.db);
        // Cards are inserted directly with SQL. The even ones are then deleted through CardStore,
        // which leaves the 20 numbers 2, 4, ..., 40 free. The final checks expect T_SAKUJYO_NO to
        // be empty, so every one of those numbers must be reused.
        for (int i = 1; i <= 40; ++i)
            st.exec(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE, KAISYA_ZENGO) values (:n, '', 0)"), {{"n", i}});
        for (int i = 2; i <= 40; i += 2) {
            store.deleteCard(i);
            freedBefore << i;
        }
    }
    // All four processes share this Workstation, so they use the same ini and the same copy of the
    // local database.
    Workstation w(roster);
    std::vector<std::unique_ptr<QProcess>> procs;
    QElapsedTimer t;
    t.start();
    // Each process is started and given its whole input before any process is waited on, so the
    // four runs overlap.
    for (int p = 0; p < kProcesses; ++p) {
        QByteArray input;
        for (int i = 0; i < kAdds; ++i)
            input += cardLine(QStringLiteral("端末%1の%2").arg(p).arg(i));
        procs.push_back(w.start({QStringLiteral("cards"), QStringLiteral("add")}));
        QVERIFY(procs.back()->waitForStarted());
        procs.back()->write(input);
        // Closing the write channel gives the program end of input, so it ends after its last
        // line.
        procs.back()->closeWriteChannel();
    }
    QList<int> printed;
    int refusedRuns = 0;
    QStringList errors;
    for (int p = 0; p < kProcesses; ++p) {
        QProcess &proc = *procs[p];
        // Up to five minutes per process.
        QVERIFY(proc.waitForFinished(300000));
        const QList<int> mine = numbersIn(proc.readAllStandardOutput());
        printed += mine;
        // A crash or a non-zero exit counts as a refused run, and its standard error is kept for
        // the failure message.
        if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
            ++refusedRuns;
            errors << QString::fromUtf8(proc.readAllStandardError());
        }
    }
    // Covers the time from the first start until the last process finishes; it is used only in the
    // report line.
    const qint64 ms = t.elapsed();

    Station check(roster);
    QHash<QString, QList<int>> stored;  // marker -> numbers holding it
    // Groups card numbers by marker, so a marker that was stored twice shows up as a list with two
    // numbers.
    for (const auto &r : check.rows(QStringLiteral("select M_NO, SIMEI_MAE from T_MEISI where M_NO > 0")))
        stored[r[1].toString()] << r[0].toInt();
    const int cards = check.scalar(QStringLiteral("select count(*) from T_MEISI")).toInt();
    // The count includes the 20 odd cards that survived; 20 + 1000 rows gives 1000 added.
    const int added = cards - 20;
    const QSet<int> printedSet(printed.begin(), printed.end());
    int lost = 0;
    // A card is lost when its marker is missing or is held by more than one number.
    for (int p = 0; p < kProcesses; ++p)
        for (int i = 0; i < kAdds; ++i)
            if (stored.value(QStringLiteral("端末%1の%2").arg(p).arg(i)).size() != 1)
                ++lost;
    // The "refused" figure in this report is the number of adds without a printed number, 1000
    // minus the printed count.
    qInfo("%d processes x %d adds: %d saved, %d refused, %d lost, %lld ms", kProcesses, kAdds, added,
          kProcesses * kAdds - int(printed.size()), lost, ms);
    // Checked first, so a failing run shows the program's own messages.
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    QCOMPARE(refusedRuns, 0);
    QCOMPARE(printed.size(), kProcesses * kAdds);
    // A set with the same size as the list means no number was printed twice.
    QCOMPARE(printedSet.size(), printed.size());  // every number printed once
    QCOMPARE(added, kProcesses * kAdds);          // and stored once
    QCOMPARE(lost, 0);
    // Each freed number from 2 to 40 must appear among the printed numbers.
    for (int n : freedBefore)
        QVERIFY2(printedSet.contains(n), qPrintable(QStringLiteral("freed %1 not used").arg(n)));
    QCOMPARE(check.scalar(QStringLiteral("select count(*) from T_SAKUJYO_NO")).toInt(), 0);
    // The 1000 adds take the 20 freed numbers plus 980 new ones, 41 to 1020, so the highest number
    // is 40 + 1000 - 20 = 1020 and there are no gaps.
    QCOMPARE(check.scalar(QStringLiteral("select max(M_NO) from T_MEISI")).toInt(), 40 + kProcesses * kAdds - 20);
}

void TestServerOffice::cliStopsWhenTriesRunOut()
{
    // Cards 1 and 3, number 2 freed; another workstation holds number 4 in a
    // transaction that does not end. The first line takes 2; the second finds
    // 4 taken at every try and stops the run, naming its line and the count
    // saved before it.
    const QString roster = m_server->createRoster(QStringLiteral("runout.fdb"));
    Station st(roster);
    for (int i : {1, 2, 3})
        st.exec(QStringLiteral("insert into T_MEISI (M_NO, KAISYA_ZENGO) values (:n, 0)"), {{"n", i}});
    // Deleting card 2 leaves number 2 free, so it is the first number handed out.
    CardStore(st.db).deleteCard(2);
    // This transaction stays open through the whole run and is rolled back only after the checks
    // on the program's output. Until then its uncommitted row holds number 4.
    fb::Transaction holding(st.db);
    fb::Query q(st.db, holding);
    q.setSql(QStringLiteral("insert into T_MEISI (M_NO) values (4)"));
    q.exec();

    Workstation w(roster);
    auto p = w.start({QStringLiteral("cards"), QStringLiteral("add")});
    QVERIFY(p->waitForStarted());
    p->write(cardLine(QStringLiteral("一枚目")) + "\n" + cardLine(QStringLiteral("二枚目")) + cardLine(QStringLiteral("三枚目")));
    p->closeWriteChannel();
    QVERIFY(p->waitForFinished(60000));
    const QString err = QString::fromUtf8(p->readAllStandardError());
    // The stopped run exits with 1 and prints only the number of the first card, 2.
    QCOMPARE(p->exitCode(), 1);
    QCOMPARE(QString::fromUtf8(p->readAllStandardOutput()), QStringLiteral("2\n"));
    QVERIFY2(err.contains(QStringLiteral("3行目")) && err.contains(QStringLiteral("1件は登録済み")), qPrintable(err));
    holding.rollback();
    // Once the rollback has removed row 4, three rows remain: 1, 3, and the new card under 2. No
    // freed number is left.
    QCOMPARE(st.scalar(QStringLiteral("select count(*) from T_MEISI")).toInt(), 3);
    QCOMPARE(st.scalar(QStringLiteral("select count(*) from T_SAKUJYO_NO")).toInt(), 0);
}

void TestServerOffice::signalEndsCli_data()
{
    // The expected status is 128 plus the signal number: SIGINT (2) gives 130 and SIGTERM (15)
    // gives 143.
    QTest::addColumn<int>("sig");
    QTest::addColumn<bool>("onServer");
    QTest::addColumn<int>("status");
    QTest::newRow("SIGINT, server roster") << int(SIGINT) << true << 130;
    QTest::newRow("SIGTERM, server roster") << int(SIGTERM) << true << 143;
    QTest::newRow("SIGTERM, local roster") << int(SIGTERM) << false << 143;
}

void TestServerOffice::signalEndsCli()
{
    QFETCH(int, sig);
    QFETCH(bool, onServer);
    QFETCH(int, status);
    // Declared outside the branch so the temporary roster lives until the end of the case.
    std::unique_ptr<TempRoster> local;
    QString roster;
    if (onServer) {
        // The file name carries the signal number, so each server row gets its own roster.
        roster = m_server->createRoster(QStringLiteral("signal%1.fdb").arg(sig));
    } else {
        local = std::make_unique<TempRoster>();
        // The fixture's own connection is closed, so only the program has the local roster open.
        local->db().close();
        roster = local->path();
    }
    Workstation w(roster);
    // The run has its roster open and waits for its input.
    auto p = w.start({QStringLiteral("cards"), QStringLiteral("add")});
    QVERIFY(p->waitForStarted());
    // One line is written but the channel is left open, so the run is still waiting for input when
    // the signal arrives.
    p->write(cardLine(QStringLiteral("途中")));
    // Gives the run time to attach to its roster before the signal.
    QTest::qWait(1500);
    QElapsedTimer t;
    t.start();
    ::kill(pid_t(p->processId()), sig);
    // The run has five seconds to end after the signal.
    QVERIFY2(p->waitForFinished(5000), "the run did not end on the signal");
    qInfo("ended %lld ms after the signal", t.elapsed());
    // QProcess reports a crash when a process dies from a signal, so a normal exit with 128 plus
    // the signal number means the program caught the signal and exited by itself.
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), status);
    // Nothing was saved, and the roster opens as before.
    Station check(roster);
    // The pending line was never saved, and the roster still opens.
    QCOMPARE(check.scalar(QStringLiteral("select count(*) from T_MEISI")).toInt(), 0);
}

void TestServerOffice::signalEndsMeisi_data()
{
    QTest::addColumn<int>("sig");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP (logout)") << int(SIGHUP);
}

void TestServerOffice::signalEndsMeisi()
{
    // The program as installed (drive C: is the staged medium), on its
    // first roster, with the inquiry screen open.
    QFETCH(int, sig);
    // The folder contains a link named "c" to the staged medium, and TAMSEL_DRIVES points the
    // program at that folder.
    QTemporaryDir drives;
    QVERIFY(QFile::link(QStringLiteral(MEDIUM_DIR), drives.filePath(QStringLiteral("c"))));
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("TAMSEL_DRIVES"), drives.path());
    // The offscreen platform lets the window program run without a display.
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(e);
    p.start(QStringLiteral(STAGE_DIR "/bin/meisi"), {});
    QVERIFY(p.waitForStarted());
    // Three seconds to reach its first screen. The Running check shows that it did not exit on its
    // own before the signal.
    QTest::qWait(3000);
    QCOMPARE(p.state(), QProcess::Running);
    ::kill(pid_t(p.processId()), sig);
    // The program has eight seconds to end after the signal.
    QVERIFY2(p.waitForFinished(8000), "meisi did not end on the signal");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    // For both signals the program is expected to exit normally with code 0.
    QCOMPARE(p.exitCode(), 0);
    // The roster opens as before.
    Station check(QStringLiteral(STAGE_DIR "/db/meisi.fdb"));
    QVERIFY(check.db.isOpen());
}

void TestServerOffice::programsShareLocalRoster()
{
    // This process keeps the roster open (as meisi would, with a read
    // transaction running) while two meisi-cli runs add cards to it at once.
    TempRoster roster;
    // The query is closed but the transaction stays open until the rollback near the end, so the
    // roster has an open read transaction throughout both runs.
    fb::Transaction reading(roster.db());
    fb::Query q(roster.db(), reading);
    q.setSql(QStringLiteral("select count(*) from T_MEISI"));
    q.exec();
    QVERIFY(q.next());
    q.close();

    Workstation w(roster.path());
    std::vector<std::unique_ptr<QProcess>> procs;
    // Two runs of 50 cards each, both started and given their input before either is waited on.
    for (int p = 0; p < 2; ++p) {
        QByteArray input;
        for (int i = 0; i < 50; ++i)
            input += cardLine(QStringLiteral("同時%1の%2").arg(p).arg(i));
        procs.push_back(w.start({QStringLiteral("cards"), QStringLiteral("add")}));
        QVERIFY(procs.back()->waitForStarted());
        procs.back()->write(input);
        procs.back()->closeWriteChannel();
    }
    QSet<int> printed;
    for (auto &p : procs) {
        QVERIFY(p->waitForFinished(120000));
        // Only the exit code is checked; on failure the run's standard error is shown.
        QVERIFY2(p->exitCode() == 0, qPrintable(QString::fromUtf8(p->readAllStandardError())));
        for (int n : numbersIn(p->readAllStandardOutput()))
            printed.insert(n);
    }
    // Both runs together must print 100 distinct numbers.
    QCOMPARE(printed.size(), 100);
    // And a search run beside it sees them (and this process still works).
    const std::unique_ptr<QProcess> search = w.start({QStringLiteral("search")});
    QVERIFY(search->waitForFinished(60000));
    QCOMPARE(search->exitCode(), 0);
    QVERIFY(QString::fromUtf8(search->readAllStandardOutput()).contains(QStringLiteral("件数：100")));
    reading.rollback();
    // After the read transaction ends, this process's own connection still counts all 100 cards.
    QCOMPARE(roster.scalar(QStringLiteral("select count(*) from T_MEISI")).toInt(), 100);
}

void TestServerOffice::serverGoesAwayAndComesBack_data()
{
    QTest::addColumn<bool>("abrupt");
    QTest::newRow("server killed") << true;
    QTest::newRow("server stopped") << false;
}

void TestServerOffice::serverGoesAwayAndComesBack()
{
    QFETCH(bool, abrupt);
    // Each row gets its own roster file on the server.
    const QString roster = m_server->createRoster(QStringLiteral("restart%1.fdb").arg(abrupt));
    // A bare database handle with the server's credentials, so the same handle is used before and
    // after the restart.
    fb::Database db;
    db.setDatabaseName(roster);
    db.setCredentials(FbServer::user(), FbServer::password());
    db.open();
    // A save in flight when the server goes.
    {
        fb::Transaction tx(db);
        fb::Query q(db, tx);
        q.setSql(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE) values (1, :s)"));
        q.setParam(QStringLiteral("s"), QStringLiteral("途中"));
        // The row is inserted but not committed when the server goes away.
        q.exec();
        // Depending on the row, the server is killed or stopped in an orderly way, and it must
        // come back before the commit is tried.
        m_server->stop(abrupt);
        QVERIFY(m_server->start());
        QString message;
        try {
            // The commit is expected to fail with an AppError whose message says the data was not
            // saved.
            tx.commit();
        } catch (const AppError &e) {
            message = e.message();
        }
        QVERIFY2(message.contains(QStringLiteral("保存されていません")), qPrintable(message));
    }
    // The next command attaches again by itself: nothing half-written, and
    // a save goes through.
    QCOMPARE(rowsIn(db, QStringLiteral("select count(*) from T_MEISI")).value(0).value(0).toInt(), 0);
    // The same handle is reused after the restart. With the in-flight row gone, a save that lets
    // the store choose the number gets 1.
    CardStore store(db);
    card::Record r;
    r.set("SIMEI_MAE", QStringLiteral("再接続"));
    r.set("KAISYA_ZENGO", 0);
    QCOMPARE(store.save(std::nullopt, r, {}).number, 1);
    QVERIFY(db.isOpen());
}

int main(int argc, char **argv)
{
    // A core application is enough here, because no case in this file creates widgets.
    QCoreApplication app(argc, argv);
    TestServerOffice t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_server_office.moc"
