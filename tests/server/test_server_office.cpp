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

#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

namespace {

const QString kCli = QStringLiteral(STAGE_DIR "/bin/meisi-cli");

// One card line of `cards add`: the date, then 45 columns, SIMEI_MAE first.
QByteArray cardLine(const QString &sei)
{
    QStringList f(46);
    f[0] = QStringLiteral("2024-05-01");
    f[1] = sei;
    return (f.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8();
}

// An environment file with a local database of the delivered tables.
class Workstation {
public:
    explicit Workstation(const QString &roster)
    {
        const QString local = dir.filePath(QStringLiteral("LocalDb"));
        QDir().mkpath(local);
        const QDir staged(QStringLiteral(STAGE_DIR "/LocalDb"));
        for (const QString &f : staged.entryList(QDir::Files))
            QFile::copy(staged.filePath(f), local + QLatin1Char('/') + f);
        ProfileFile env(ini());
        env.write(env::kCurrentDb, env::kPath, roster);
        env.write(env::kLocalDbPath, env::kPath, local);
    }
    QString ini() const { return dir.filePath(QStringLiteral("kankyo_meisi.ini")); }
    std::unique_ptr<QProcess> start(const QStringList &args)
    {
        auto p = std::make_unique<QProcess>();
        p->start(kCli, QStringList{QStringLiteral("--ini"), ini()} + args);
        return p;
    }
    QTemporaryDir dir;
};

QList<int> numbersIn(const QByteArray &out)
{
    QList<int> n;
    for (const QByteArray &l : out.split('\n'))
        if (!l.isEmpty())
            n << l.toInt();
    return n;
}

}  // namespace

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
    std::unique_ptr<FbServer> m_server;
};

void TestServerOffice::initTestCase()
{
    setupEmbeddedFirebird();
    QVERIFY2(QFileInfo(kCli).isExecutable(), qPrintable(kCli));
    m_server = std::make_unique<FbServer>();
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->error()));
}

// The older program's own save, as it was written: the freed minimum taken
// and committed at once, else the highest number plus 1; the card inserted
// in a transaction of its own that does not wait. Tried again when refused,
// as its user would. Returns the number saved, or 0.
static int olderProgramAdd(fb::Database &db, const QString &sei, int *refusals)
{
    // Tries until it gets a number: while an import holds its numbers in an
    // open transaction the older program's max+1 collides for seconds on end.
    QElapsedTimer tried;
    tried.start();
    while (tried.elapsed() < 300000) {
        try {
            int number = 0;
            {
                fb::Transaction tx(db);
                fb::Query q(db, tx);
                q.setSql(QStringLiteral("select min(M_NO) from T_SAKUJYO_NO"));
                q.exec();
                const int freed = q.next() && !q.isNull(0) ? q.value(0).toInt() : 0;
                q.close();
                if (freed > 0) {
                    q.setSql(QStringLiteral("delete from T_SAKUJYO_NO where M_NO =") + QString::number(freed) + QStringLiteral(" ;"));
                    q.exec();
                    tx.commit();
                    number = freed;
                } else {
                    q.setSql(QStringLiteral("select M_NO from T_MEISI order by M_NO desc"));
                    q.exec();
                    number = q.next() ? q.value(0).toInt() + 1 : 1;
                    q.close();
                    tx.rollback();
                }
            }
            fb::Transaction tx(db);
            fb::Query q(db, tx);
            q.setSql(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE, KAISYA_ZENGO) values (:n, :s, 0)"));
            q.setParam(QStringLiteral("n"), number);
            q.setParam(QStringLiteral("s"), sei);
            q.exec();
            tx.commit();
            return number;
        } catch (const AppError &) {
            ++*refusals;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return 0;
}

void TestServerOffice::cliAddsAtOnce()
{
    // An office at its busiest: 8 `cards add` runs of 250 cards and 2
    // imports of 1,000 started together on a roster of 60 cards with 40
    // freed numbers, while an older program adds cards its own way.
    constexpr int kAddRuns = 8, kAdds = 250, kImports = 2, kImported = 1000, kOlder = 100;
    const QString roster = m_server->createRoster(QStringLiteral("office.fdb"));
    QList<int> freedBefore;
    {
        Station st(roster);
        CardStore store(st.db);
        for (int i = 1; i <= 100; ++i)
            st.exec(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE, KAISYA_ZENGO) values (:n, '', 0)"), {{"n", i}});
        for (int i = 2; i <= 80; i += 2) {
            store.deleteCard(i);
            freedBefore << i;
        }
    }
    Workstation w(roster);
    QStringList importFiles;
    for (int p = 0; p < kImports; ++p) {
        QString csv = QStringLiteral("SIMEI_MAE,SIMEI_ATO,C_TEL\n");
        for (int i = 0; i < kImported; ++i)
            csv += QStringLiteral("取込%1の%2,名%3,03-%4-%5\n").arg(p).arg(i).arg(i).arg(1000 + p).arg(1000 + i, 4, 10, QLatin1Char('0'));
        importFiles << w.dir.filePath(QStringLiteral("import%1.csv").arg(p));
        QFile f(importFiles.last());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(csv.toUtf8());
    }
    std::vector<std::unique_ptr<QProcess>> procs;
    QElapsedTimer t;
    t.start();
    for (int p = 0; p < kAddRuns; ++p) {
        QByteArray input;
        for (int i = 0; i < kAdds; ++i)
            input += cardLine(QStringLiteral("端末%1の%2").arg(p).arg(i));
        procs.push_back(w.start({QStringLiteral("cards"), QStringLiteral("add")}));
        QVERIFY(procs.back()->waitForStarted());
        procs.back()->write(input);
        // Handed over now, so that the runs start together.
        while (procs.back()->bytesToWrite() > 0)
            QVERIFY(procs.back()->waitForBytesWritten(60000));
        procs.back()->closeWriteChannel();
    }
    for (const QString &file : importFiles) {
        procs.push_back(w.start({QStringLiteral("import"), QStringLiteral("--duplicates"), QStringLiteral("add"), file}));
        QVERIFY(procs.back()->waitForStarted());
    }
    int olderRefusals = 0;
    QList<int> olderNumbers;
    std::thread older([&] {
        Station me(roster);
        for (int i = 0; i < kOlder; ++i)
            olderNumbers << olderProgramAdd(me.db, QStringLiteral("旧版の%1").arg(i), &olderRefusals);
    });
    QList<int> printed;
    QStringList errors;
    QList<qint64> ends;
    for (size_t p = 0; p < procs.size(); ++p) {
        QProcess &proc = *procs[p];
        QVERIFY(proc.waitForFinished(600000));
        ends << t.elapsed();
        const QByteArray out = proc.readAllStandardOutput();
        if (int(p) < kAddRuns)
            printed += numbersIn(out);
        else if (!out.contains(QStringLiteral("取込：%1 件").arg(kImported).toUtf8()))
            errors << QString::fromUtf8(out);
        if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0)
            errors << QString::fromUtf8(proc.readAllStandardError());
    }
    older.join();
    const qint64 ms = t.elapsed();

    Station check(roster);
    QHash<QString, QList<int>> stored;  // marker -> numbers holding it
    for (const auto &r : check.rows(QStringLiteral("select M_NO, SIMEI_MAE from T_MEISI")))
        stored[r[1].toString()] << r[0].toInt();
    QStringList markers;
    for (int p = 0; p < kAddRuns; ++p)
        for (int i = 0; i < kAdds; ++i)
            markers << QStringLiteral("端末%1の%2").arg(p).arg(i);
    for (int p = 0; p < kImports; ++p)
        for (int i = 0; i < kImported; ++i)
            markers << QStringLiteral("取込%1の%2").arg(p).arg(i);
    for (int i = 0; i < kOlder; ++i)
        markers << QStringLiteral("旧版の%1").arg(i);
    int lost = 0, doubled = 0;
    QStringList odd;  // a card too many names itself
    for (const QString &m : markers) {
        lost += stored.value(m).isEmpty();
        if (stored.value(m).size() > 1) {
            ++doubled;
            QStringList at;
            for (int n : stored.value(m))
                at << QString::number(n);
            odd << QStringLiteral("%1 at %2").arg(m, at.join(u','));
        }
    }
    const QSet<QString> known(markers.cbegin(), markers.cend());
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (!it.key().isEmpty() && !known.contains(it.key()))
            odd << QStringLiteral("unexpected %1 at %2").arg(it.key()).arg(it.value().value(0));
    const int cards = check.scalar(QStringLiteral("select count(*) from T_MEISI")).toInt();
    const int total = kAddRuns * kAdds + kImports * kImported;
    qInfo("%d cards add runs x %d + %d imports x %d + %d older adds: %d of %d saved, %d lost, %d doubled, "
          "%d runs stopped, %lld ms (runs ended at %s ms); older program refused %d times",
          kAddRuns, kAdds, kImports, kImported, kOlder, int(markers.size()) - lost, int(markers.size()), lost, doubled, int(errors.size()), ms,
          qPrintable([&] {
              QStringList l;
              for (qint64 e : ends)
                  l << QString::number(e);
              return l.join(QLatin1Char(','));
          }()),
          olderRefusals);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n').left(2000)));
    QCOMPARE(lost, 0);
    QVERIFY2(doubled == 0 && odd.isEmpty(), qPrintable(odd.join(QStringLiteral("; "))));
    QCOMPARE(printed.size(), kAddRuns * kAdds);
    QCOMPARE(QSet<int>(printed.begin(), printed.end()).size(), printed.size());
    QVERIFY(!olderNumbers.contains(0));
    QCOMPARE(stored.value(QString()).size(), 60);
    QCOMPARE(cards, 60 + total + kOlder);
    // Every freed number used once, by one of the programs; the numbers
    // stay dense (nothing handed out twice or skipped).
    QCOMPARE(check.scalar(QStringLiteral("select count(*) from T_SAKUJYO_NO")).toInt(), 0);
    for (int n : freedBefore)
        QCOMPARE(check.scalar(QStringLiteral("select count(*) from T_MEISI where M_NO = :n"), {{"n", n}}).toInt(), 1);
    QCOMPARE(check.scalar(QStringLiteral("select max(M_NO) from T_MEISI")).toInt(), cards);
}

void TestServerOffice::cliStopsWhenTriesRunOut()
{
    // Cards 1, 3 and 5, numbers 2 and 4 freed; the roster refuses the card
    // of the third line (a check of the database's own). The first line
    // takes 2; the third would take 4 and stops the run, naming its line and
    // the count saved before it; 4 stays free.
    const QString roster = m_server->createRoster(QStringLiteral("runout.fdb"));
    Station st(roster);
    for (int i : {1, 2, 3, 4, 5})
        st.exec(QStringLiteral("insert into T_MEISI (M_NO, KAISYA_ZENGO) values (:n, 0)"), {{"n", i}});
    CardStore(st.db).deleteCard(2);
    CardStore(st.db).deleteCard(4);
    st.db.executeImmediate(QStringLiteral("create exception E_REFUSED 'refused by the roster'"));
    st.db.executeImmediate(QStringLiteral("create trigger T_MEISI_REFUSE for T_MEISI before insert as begin "
                                          "if (new.SIMEI_MAE = 'NG') then exception E_REFUSED; end"));

    Workstation w(roster);
    auto p = w.start({QStringLiteral("cards"), QStringLiteral("add")});
    QVERIFY(p->waitForStarted());
    p->write(cardLine(QStringLiteral("一枚目")) + "\n" + cardLine(QStringLiteral("NG")) + cardLine(QStringLiteral("三枚目")));
    p->closeWriteChannel();
    QVERIFY(p->waitForFinished(60000));
    const QString err = QString::fromUtf8(p->readAllStandardError());
    QCOMPARE(p->exitCode(), 1);
    QCOMPARE(QString::fromUtf8(p->readAllStandardOutput()), QStringLiteral("2\n"));
    QVERIFY2(err.contains(QStringLiteral("3行目")) && err.contains(QStringLiteral("1件は登録済み")), qPrintable(err));
    QCOMPARE(st.scalar(QStringLiteral("select count(*) from T_MEISI")).toInt(), 4);
    QCOMPARE(st.rows(QStringLiteral("select M_NO from T_SAKUJYO_NO")), QList<QVariantList>{{4}});
}

void TestServerOffice::signalEndsCli_data()
{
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
    std::unique_ptr<TempRoster> local;
    QString roster;
    if (onServer) {
        roster = m_server->createRoster(QStringLiteral("signal%1.fdb").arg(sig));
    } else {
        local = std::make_unique<TempRoster>();
        local->db().close();
        roster = local->path();
    }
    Workstation w(roster);
    // The run has its roster open and waits for its input.
    auto p = w.start({QStringLiteral("cards"), QStringLiteral("add")});
    QVERIFY(p->waitForStarted());
    p->write(cardLine(QStringLiteral("途中")));
    QTest::qWait(1500);
    QElapsedTimer t;
    t.start();
    ::kill(pid_t(p->processId()), sig);
    QVERIFY2(p->waitForFinished(5000), "the run did not end on the signal");
    qInfo("ended %lld ms after the signal", t.elapsed());
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), status);
    // Nothing was saved, and the roster opens as before.
    Station check(roster);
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
    QTemporaryDir drives;
    QVERIFY(QFile::link(QStringLiteral(MEDIUM_DIR), drives.filePath(QStringLiteral("c"))));
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("TAMSEL_DRIVES"), drives.path());
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(e);
    p.start(QStringLiteral(STAGE_DIR "/bin/meisi"), {});
    QVERIFY(p.waitForStarted());
    QTest::qWait(3000);
    QCOMPARE(p.state(), QProcess::Running);
    ::kill(pid_t(p.processId()), sig);
    QVERIFY2(p.waitForFinished(8000), "meisi did not end on the signal");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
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
    fb::Transaction reading(roster.db());
    fb::Query q(roster.db(), reading);
    q.setSql(QStringLiteral("select count(*) from T_MEISI"));
    q.exec();
    QVERIFY(q.next());
    q.close();

    Workstation w(roster.path());
    std::vector<std::unique_ptr<QProcess>> procs;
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
        QVERIFY2(p->exitCode() == 0, qPrintable(QString::fromUtf8(p->readAllStandardError())));
        for (int n : numbersIn(p->readAllStandardOutput()))
            printed.insert(n);
    }
    QCOMPARE(printed.size(), 100);
    // And a search run beside it sees them (and this process still works).
    const std::unique_ptr<QProcess> search = w.start({QStringLiteral("search")});
    QVERIFY(search->waitForFinished(60000));
    QCOMPARE(search->exitCode(), 0);
    QVERIFY(QString::fromUtf8(search->readAllStandardOutput()).contains(QStringLiteral("件数：100")));
    reading.rollback();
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
    const QString roster = m_server->createRoster(QStringLiteral("restart%1.fdb").arg(abrupt));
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
        q.exec();
        m_server->stop(abrupt);
        QVERIFY(m_server->start());
        QString message;
        try {
            tx.commit();
        } catch (const AppError &e) {
            message = e.message();
        }
        QVERIFY2(message.contains(QStringLiteral("保存されていません")), qPrintable(message));
    }
    // The next command attaches again by itself: nothing half-written, and
    // a save goes through.
    QCOMPARE(rowsIn(db, QStringLiteral("select count(*) from T_MEISI")).value(0).value(0).toInt(), 0);
    CardStore store(db);
    card::Record r;
    r.set("SIMEI_MAE", QStringLiteral("再接続"));
    r.set("KAISYA_ZENGO", 0);
    QCOMPARE(store.add(r, {}).number, 1);
    QVERIFY(db.isOpen());
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestServerOffice t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_server_office.moc"
