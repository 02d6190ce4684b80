// Faults around a shared roster: the server going away under an open screen
// and coming back, a roster name that points nowhere, a local database folder
// that is missing or read-only, and a full disk under the postcard rows.
#include "app/application.h"
#include "app/database_sentaku.h"
#include "app/datamodule.h"
#include "app/mainform.h"
#include "app/meisi_syokai.h"
#include "app/meisi_toroku.h"
#include "app/screens.h"
#include "core/card.h"
#include "core/profile.h"
#include "db/cardlist.h"
#include "db/cardstore.h"
#include "db/postcard_extract.h"
#include "support/app_env.h"
#include "support/fb_server.h"
#include "support/small_disk.h"
#include "support/station.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace {

// Runs queued events and then pending deferred deletions, so that screens closed with deleteLater
// are gone before the next check; every helper that clicks calls it so the state a test inspects
// has caught up with the click.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A digest of everything a roster holds that the commands could change.
QByteArray rosterDigest(const QString &name)
{
    // Opens a separate connection with the test server's credentials, apart from the program's
    // own, so the roster can be read while the program's connection is broken or closed.
    fb::Database db;
    db.setDatabaseName(name);
    db.setCredentials(FbServer::user(), FbServer::password());
    db.open();
    // Each cell's text is hashed with a 0x1f byte after it, so the cells "ab","c" and "a","bc"
    // give different digests; each query sorts its rows, so the digest depends on contents only.
    QCryptographicHash h(QCryptographicHash::Sha256);
    fb::Transaction tx(db);
    for (const QString &sql : {QStringLiteral("select * from T_MEISI order by M_NO"),
                               QStringLiteral("select * from T_KANREN order by M_NO, CAT_NO"),
                               QStringLiteral("select * from T_SAKUJYO_NO order by M_NO"),
                               QStringLiteral("select * from T_CATG_SIMP order by CAT_NO")}) {
        fb::Query q(db, tx);
        q.setSql(sql);
        q.exec();
        while (q.next())
            for (int c = 0; c < q.columnCount(); ++c)
                h.addData(q.text(c).toUtf8() + '\x1f');
        q.close();
    }
    // The transaction only reads, so it is rolled back; nothing in the roster changes by taking a
    // digest.
    tx.rollback();
    db.close();
    return h.result();
}

// Inserts cards 1..n in one transaction that is committed only after the loop, so the roster holds
// all n or none; for n = 3 the inquiry screen is later expected to count 3.
void addCards(const QString &name, int n)
{
    fb::Database db;
    db.setDatabaseName(name);
    db.setCredentials(FbServer::user(), FbServer::password());
    db.open();
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(card::insertSql());
    for (int i = 1; i <= n; ++i) {
        // Each record gets i as its first value, and i also appears in the surname, block number
        // and building name, so every row differs.
        card::Record r;
        r.values[0] = i;
        r.set("SIMEI_MAE", QStringLiteral("宛先%1").arg(i));
        r.set("SIMEI_ATO", QStringLiteral("花子"));
        r.set("KAISYA_ZENGO", 0);
        r.set("C_YUBIN", QStringLiteral("100-0001"));
        r.set("C_JYUSYO_KEN", QStringLiteral("東京都"));
        r.set("C_JYUSYO_SI", QStringLiteral("千代田区"));
        r.set("C_JYUSYO_TYO", QStringLiteral("千代田"));
        r.set("C_BANTI", QStringLiteral("1-1-%1").arg(i));
        r.set("C_BILU", QStringLiteral("皇居外苑ビルディング第%1号館").arg(i));
        // Parameters are cleared before each bind so no value from the previous card carries over
        // into the next insert.
        q.clearParams();
        bindCardRecord(q, r);
        q.exec();
    }
    tx.commit();
    db.close();
}

// Yields null when the current screen is not the inquiry screen, since the qobject_cast fails;
// callers check it with QVERIFY.
Tmeisi_syokai *inquiry(AppEnv &env) { return qobject_cast<Tmeisi_syokai *>(env.mainForm()->currentScreen()); }

// Runs a menu command as the program does: what it throws reaches the error report.
void menu(AppEnv &env, void (TMainForm::*cmd)())
{
    MeisiApplication::guarded([&] { (env.mainForm()->*cmd)(); });
    // Settling after the command lets the screen it opens or closes become the current one before
    // the caller looks.
    settle();
}

// Drives the roster-choice screen without a person: the chooser is given the name before the
// browse click, and the prompter a yes before the set click, since each click consumes the answer
// queued for it.
void chooseRoster(AppEnv &env, const QString &name)
{
    menu(env, &TMainForm::sentaku_kidoClick);
    auto *s = qobject_cast<Tdatabase_sentaku *>(env.mainForm()->currentScreen());
    // A failing QVERIFY here returns from this helper only; the calling test goes on and fails at
    // its own checks.
    QVERIFY(s);
    env.chooser.results = {name};
    QTest::mouseClick(s->Button_sansyo, Qt::LeftButton);
    env.prompter.answers = {true};
    QTest::mouseClick(s->Button_settei, Qt::LeftButton);
    settle();
}

void clickRow(QTableView *v, int row)
{
    // Column 1 is clicked, scrolled into view first so that the cell's visual rect lies inside the
    // viewport and the click lands on it.
    const QModelIndex idx = v->model()->index(row, 1);
    v->scrollTo(idx);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(idx).center());
    settle();
}

QString bikoOf(const QString &roster, int mNo)
{
    // Reads the note of a card straight from the roster, so a test checks what was stored rather
    // than what a screen shows.
    return Station(roster).scalar(QStringLiteral("select BIKO from T_MEISI where M_NO = :m"), {{QStringLiteral("m"), mNo}}).toString();
}

// A host that takes the connection and never answers, as a server host that
// hangs does (a listening socket nobody accepts on).
class SilentHost {
public:
    // Binds to loopback on port 0 so the system picks a free port, then reads it back with
    // getsockname; connections are queued in the listen backlog, but nothing accepts or reads
    // them, so a client waits for an answer that never comes.
    SilentHost()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), len) == 0 && ::listen(m_fd, 8) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            m_port = ntohs(a.sin_port);
    }
    ~SilentHost()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Zero means the socket could not be set up, which the test checks before using the host.
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

void copyLocalDb(const QString &from, const QString &to)
{
    // mkpath makes the target and any missing parents; only the files directly in the source
    // folder are copied, not subfolders.
    QDir().mkpath(to);
    for (const QString &f : QDir(from).entryList(QDir::Files))
        QFile::copy(from + QLatin1Char('/') + f, to + QLatin1Char('/') + f);
}

}  // namespace

// Each test makes its own roster whose name carries m_seq, so no two rows of a data-driven test
// share a roster.
class TestServerFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void serverStoppedUnderAnOpenScreen_data();
    void serverStoppedUnderAnOpenScreen();
    void serverRestartedBetweenTwoSaves_data();
    void serverRestartedBetweenTwoSaves();
    void hostThatDoesNotAnswer();
    void rosterNameThatPointsNowhere_data();
    void rosterNameThatPointsNowhere();
    void localFolderMissingOrReadOnly_data();
    void localFolderMissingOrReadOnly();
    void diskFullUnderThePostcardRows_data();
    void diskFullUnderThePostcardRows();

private:
    // One server serves all tests; several tests stop and restart it.
    std::unique_ptr<FbServer> m_server;
    // Increased before each roster is made, so every roster name is new.
    int m_seq = 0;
};

void TestServerFaults::initTestCase()
{
    m_server = std::make_unique<FbServer>();
    // If the server does not start, initTestCase fails and QtTest runs none of the other tests.
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->error()));
}

void TestServerFaults::serverStoppedUnderAnOpenScreen_data()
{
    // False stops the server in an orderly way, true kills it, as the row names say.
    QTest::addColumn<bool>("abrupt");
    QTest::newRow("server shut down") << false;
    QTest::newRow("server killed") << true;
}

void TestServerFaults::serverStoppedUnderAnOpenScreen()
{
    QFETCH(bool, abrupt);
    const QString roster = m_server->createRoster(QStringLiteral("stop%1.fdb").arg(++m_seq));
    addCards(roster, 3);
    AppEnv env;
    // The roster is written into the profile before start, so the program opens on it at start.
    ProfileFile(env.envPath()).write(env::kCurrentDb, env::kPath, roster);
    env.start(true);
    Tmeisi_syokai *s = inquiry(env);
    QVERIFY(s);
    // Three cards were added, so the inquiry screen counts 3 before anything fails.
    QCOMPARE(s->Label_kensu->text(), QStringLiteral("3"));

    m_server->stop(abrupt);
    // The next command reports the error; the program goes on.
    QTest::mouseClick(s->SpeedButton_kensaku_subete, Qt::LeftButton);
    // The error count grows by one per click, 1 then 2: each failing command is reported once and
    // the program keeps taking commands.
    QCOMPARE(env.prompter.errors.size(), 1);
    QVERIFY(!env.prompter.errors.first().isEmpty());
    QTest::mouseClick(s->SpeedButton_kensaku_subete, Qt::LeftButton);
    QCOMPARE(env.prompter.errors.size(), 2);
    QVERIFY(env.mainForm()->isVisible());

    // The server comes back; choosing the roster again (名簿の選択) works.
    QVERIFY2(m_server->start(), qPrintable(m_server->error()));
    // Earlier errors are cleared so the checks below see only what the new choice reports.
    env.prompter.clear();
    chooseRoster(env, roster);
    QCOMPARE(env.prompter.errors, QStringList());
    QCOMPARE(env.prompter.infos, QStringList{QStringLiteral("設定しました。")});
    // An open database after the choice shows the program attached again to the restarted server.
    QVERIFY(env.dataModule()->IBDatabase1.isOpen());
    menu(env, &TMainForm::syokaiClick);
    s = inquiry(env);
    QVERIFY(s);
    QCOMPARE(env.prompter.errors, QStringList());
    QCOMPARE(s->Label_kensu->text(), QStringLiteral("3"));
    // Both the count label and the list model must show 3, so the screen is filled as well as
    // counted.
    QCOMPARE(s->listModel()->rowCount(), 3);
}

void TestServerFaults::serverRestartedBetweenTwoSaves_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<bool>("abrupt");
    QTest::newRow("inquiry, server killed") << "syokai" << true;
    QTest::newRow("inquiry, server shut down") << "syokai" << false;
    QTest::newRow("registration, server killed") << "toroku" << true;
}

void TestServerFaults::serverRestartedBetweenTwoSaves()
{
    // A save, the server gone (the saves meanwhile fail, each with the
    // server's sentence, each trying to attach again), the server back: the
    // next save works, with no roster chosen again.
    QFETCH(QString, screen);
    QFETCH(bool, abrupt);
    const QString roster = m_server->createRoster(QStringLiteral("restart%1.fdb").arg(++m_seq));
    addCards(roster, 3);
    AppEnv env;
    ProfileFile(env.envPath()).write(env::kCurrentDb, env::kPath, roster);
    env.start(true);
    // These two functions hide the difference between the screens, so one sequence of saves runs
    // on either.
    std::function<void(const QString &)> save;
    std::function<QString()> saidDone;
    if (screen == QLatin1String("syokai")) {
        Tmeisi_syokai *s = inquiry(env);
        QVERIFY(s);
        QTRY_COMPARE(s->listModel()->rowCount(), 3);
        clickRow(s->cxGrid1DBTableView1, 0);
        QTest::mouseClick(s->SpeedButton_syusei, Qt::LeftButton);
        auto *biko = qobject_cast<QLineEdit *>(s->detailControl(QStringLiteral("cxDBTextEdit_biko")));
        QVERIFY(biko);
        // Each save sets the note text, queues a yes for the confirmation, clicks the register
        // button and settles.
        save = [&env, s, biko](const QString &text) {
            biko->setText(text);
            env.prompter.answers = {true};
            QTest::mouseClick(s->SpeedButton_toroku, Qt::LeftButton);
            settle();
        };
        // value() gives an empty string when no info has been shown yet, instead of failing on an
        // empty list.
        saidDone = [&env] { return env.prompter.infos.value(env.prompter.infos.size() - 1); };
    } else {
        menu(env, &TMainForm::torokuClick);
        auto *t = qobject_cast<Tmeisi_toroku *>(env.mainForm()->currentScreen());
        QVERIFY(t);
        clickRow(t->cxGrid1DBTableView1, 0);
        auto *biko = qobject_cast<QLineEdit *>(t->control(QStringLiteral("Edit_biko")));
        QVERIFY(biko);
        // A save clears the form's number: the card is clicked again for each.
        save = [&env, t, biko](const QString &text) {
            clickRow(t->cxGrid1DBTableView1, 0);
            biko->setText(text);
            env.prompter.answers = {true};
            QTest::mouseClick(t->Button_toroku, Qt::LeftButton);
            settle();
        };
        // The registration screen reports success on its message label rather than through the
        // prompter.
        saidDone = [t] { return t->Label_msg->text(); };
    }
    const QString done = screen == QLatin1String("syokai") ? QStringLiteral("登録しました。再検索により一覧表が最新になります。")
                                                          : QStringLiteral("更新しました");
    // The first save runs with the server up: no error, the done sentence, and card 1's note is
    // stored.
    save(QStringLiteral("一回目"));
    QCOMPARE(env.prompter.errors, QStringList());
    QCOMPARE(saidDone(), done);
    QCOMPARE(bikoOf(roster, 1), QStringLiteral("一回目"));

    m_server->stop(abrupt);
    // Two failing saves in a row check that a failed attach leaves no state that makes the next
    // failure read differently.
    for (int i = 0; i < 2; ++i) {
        env.prompter.clear();
        save(QStringLiteral("二回目"));
        QVERIFY(!env.prompter.errors.isEmpty());
        // The server's sentence: what happened and what to do, never "not connected".
        for (const QString &msg : std::as_const(env.prompter.errors))
            QVERIFY2(msg.contains(QStringLiteral("サーバー")) && !msg.contains(QStringLiteral("接続されていません")), qPrintable(msg));
    }
    QVERIFY2(m_server->start(), qPrintable(m_server->error()));
    env.prompter.clear();
    // No roster is chosen before this save, so it succeeds only if the save attaches again by
    // itself.
    save(QStringLiteral("三回目"));
    QCOMPARE(env.prompter.errors, QStringList());
    QCOMPARE(saidDone(), done);
    QCOMPARE(bikoOf(roster, 1), QStringLiteral("三回目"));
}

void TestServerFaults::hostThatDoesNotAnswer()
{
    // 名簿の選択 of a roster on a host that takes the connection and never
    // answers: the wait is bounded, the window keeps being drawn (timers
    // run) and a note says that the program is connecting.
    SilentHost host;
    QVERIFY(host.port() > 0);
    AppEnv env;
    env.start(true);
    // The timeout is global, so the old value is kept and restored by the scope guard even when a
    // QVERIFY returns early.
    const int before = fb::Database::connectTimeout();
    fb::Database::setConnectTimeout(3);
    auto restore = qScopeGuard([before] { fb::Database::setConnectTimeout(before); });
    int ticks = 0;
    QString noteSeen;
    QTimer timer;
    timer.setInterval(100);
    // Ticks are counted only while the event loop runs during the attach; the note text is
    // recorded whenever it is visible.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("connectingNote") && w->isVisible())
                noteSeen = qobject_cast<QLabel *>(w)->text();
    });
    QElapsedTimer t;
    t.start();
    timer.start();
    // The name uses the host/port:path form, pointing at the silent loopback port.
    chooseRoster(env, QStringLiteral("127.0.0.1/%1:/srv/tamsel/db/meisi.fdb").arg(host.port()));
    timer.stop();
    const qint64 took = t.elapsed();
    // With a 3 s timeout, a floor of 2500 ms leaves slack for timing, and 30000 ms catches a wait
    // that never ends.
    QVERIFY2(took >= 2500 && took < 30000, qPrintable(QString::number(took)));  // bounded, not timed: without the bound it waits forever
    // Ten ticks at 100 ms is about one second of event processing over a wait of at least 2.5 s.
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    QVERIFY2(noteSeen.contains(QStringLiteral("名簿のサーバー「127.0.0.1」に接続しています")), qPrintable(noteSeen));
    QCOMPARE(env.prompter.errors.size(), 1);
    QVERIFY(!env.dataModule()->IBDatabase1.isOpen());
    // The note is gone once the attach has ended.
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(w->objectName() != QLatin1String("connectingNote") || !w->isVisible());
}

void TestServerFaults::rosterNameThatPointsNowhere_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("no such file on the server") << QStringLiteral("SERVER:/nowhere/meisi.fdb");
    QTest::newRow("no server at that port") << QStringLiteral("127.0.0.1/1:/nowhere/meisi.fdb");
    QTest::newRow("no such host") << QStringLiteral("no-such-host.invalid:/db/meisi.fdb");
    QTest::newRow("no such local file") << QStringLiteral("LOCAL:/nowhere/meisi.fdb");
}

void TestServerFaults::rosterNameThatPointsNowhere()
{
    QFETCH(QString, name);
    const QString good = m_server->createRoster(QStringLiteral("nowhere%1.fdb").arg(++m_seq));
    addCards(good, 2);
    AppEnv env;
    // SERVER: becomes the loopback address and the server's port; LOCAL: becomes the test folder,
    // so "LOCAL:/nowhere/meisi.fdb" names a file under it that does not exist.
    name.replace(QStringLiteral("SERVER:"), QStringLiteral("127.0.0.1/%1:").arg(m_server->port()));
    name.replace(QStringLiteral("LOCAL:"), env.dir());
    ProfileFile(env.envPath()).write(env::kCurrentDb, env::kPath, name);
    env.start(true);
    settle();
    // Reported at start, once; no screen stands on the missing roster.
    QCOMPARE(env.prompter.errors.size(), 1);
    QVERIFY(!env.dataModule()->IBDatabase1.isOpen());
    QVERIFY(env.mainForm()->isVisible());
    // 名簿の選択 still works and brings the program onto a real roster.
    env.prompter.clear();
    chooseRoster(env, good);
    QCOMPARE(env.prompter.errors, QStringList());
    QVERIFY(env.dataModule()->IBDatabase1.isOpen());
    menu(env, &TMainForm::syokaiClick);
    QVERIFY(inquiry(env));
    QCOMPARE(inquiry(env)->Label_kensu->text(), QStringLiteral("2"));
    // The profile holds the good roster afterwards, so the choice is saved, not just used.
    QCOMPARE(ProfileFile(env.envPath()).read(env::kCurrentDb, env::kPath), good);
}

void TestServerFaults::localFolderMissingOrReadOnly_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("no write permission") << "bits";
    QTest::newRow("read-only file system") << "mount";
}

void TestServerFaults::localFolderMissingOrReadOnly()
{
    QFETCH(QString, kind);
    const QString roster = m_server->createRoster(QStringLiteral("local%1.fdb").arg(++m_seq));
    addCards(roster, 2);
    AppEnv env;
    std::unique_ptr<SmallDisk> disk;
    // The folder starts as the usual local database path; the missing case points at a folder that
    // is never created.
    QString folder = env.localDbPath();
    if (kind == QLatin1String("missing")) {
        folder = env.dir() + QStringLiteral("/LocalDb_gone");
    } else if (kind == QLatin1String("bits")) {
        // Files become read-only, then the folder loses write permission for everyone while owner
        // and group can still list and enter it.
        for (const QString &f : QDir(folder).entryList(QDir::Files))
            QFile(folder + QLatin1Char('/') + f).setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        QFile(folder).setPermissions(QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    } else {
        if (!SmallDisk::canMount())
            QSKIP("no tmpfs can be mounted here");
        // A 4 MB tmpfs receives a copy of the local database and is then remounted read-only.
        disk = std::make_unique<SmallDisk>(QStringLiteral("size=4m"));
        QVERIFY(disk->ok());
        folder = disk->path() + QStringLiteral("/LocalDb");
        copyLocalDb(env.localDbPath(), folder);
        QVERIFY(disk->remountReadOnly());
    }
    ProfileFile ini(env.envPath());
    ini.write(env::kCurrentDb, env::kPath, roster);
    ini.write(env::kLocalDbPath, env::kPath, folder);
    // The digest is taken before start so the check after start shows the failure changed nothing
    // in the roster.
    const QByteArray before = rosterDigest(roster);
    env.start(true);
    settle();
    // Reported, clearly, with the folder named; the program keeps running.
    QVERIFY(!env.prompter.errors.isEmpty());
    const QString msg = env.prompter.errors.first();
    QVERIFY2(msg.contains(QStringLiteral("ローカルデータベース")) && msg.contains(folder), qPrintable(msg));
    QVERIFY(env.mainForm()->isVisible());
    // The local database stays closed when its folder cannot be used.
    QVERIFY(!env.dataModule()->DBISAMDatabase1.isOpen());
    QCOMPARE(rosterDigest(roster), before);
    if (kind == QLatin1String("bits"))
        QFile(folder).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestServerFaults::diskFullUnderThePostcardRows_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("said");  // the engine's words for it
    QTest::newRow("small file system") << "tmpfs" << "full";
    QTest::newRow("file size limit") << "rlimit" << "I/O";
}

void TestServerFaults::diskFullUnderThePostcardRows()
{
    QFETCH(QString, how);
    QFETCH(QString, said);
    // Enough cards that their postcard rows do not fit in the room left below.
    constexpr int kCards = 1500;
    const QString roster = m_server->createRoster(QStringLiteral("full%1.fdb").arg(++m_seq));
    addCards(roster, kCards);
    AppEnv env;
    std::unique_ptr<SmallDisk> disk;
    QString folder = env.localDbPath();
    if (how == QLatin1String("tmpfs")) {
        if (!SmallDisk::canMount())
            QSKIP("no tmpfs can be mounted here");
        disk = std::make_unique<SmallDisk>(QStringLiteral("size=1m"));
        QVERIFY(disk->ok());
        folder = disk->path() + QStringLiteral("/LocalDb");
        copyLocalDb(env.localDbPath(), folder);
    }
    ProfileFile ini(env.envPath());
    ini.write(env::kCurrentDb, env::kPath, roster);
    ini.write(env::kLocalDbPath, env::kPath, folder);
    env.start(true);
    Tmeisi_syokai *s = inquiry(env);
    QVERIFY(s);
    // The list comes in blocks in the background; the postcards take the whole of it.
    QTRY_COMPARE_WITH_TIMEOUT(s->listModel()->rowCount(), kCards, 60000);
    const QByteArray before = rosterDigest(roster);

    // Fill the disk (or cap the file size) so that the rows cannot all be written.
    rlimit oldLimit{};
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    bool limited = false;
    // The limit is restored only if this test lowered it; the guard covers early returns from
    // failed checks.
    auto restoreLimit = qScopeGuard([&] {
        if (limited)
            setrlimit(RLIMIT_FSIZE, &oldLimit);
    });
    // Writing past RLIMIT_FSIZE sends SIGXFSZ, which would end the process by default; ignored,
    // the write fails with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    auto restoreHandler = qScopeGuard([&] { std::signal(SIGXFSZ, oldHandler); });
    if (disk) {
        QFile filler(disk->path() + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // 4 KiB blocks are written until one falls short, i.e. the tmpfs is full; shrinking the
        // filler by 48 KiB then frees that much room.
        while (filler.write(block) == block.size()) {
        }
        filler.close();
        filler.resize(filler.size() - 48 * 1024);  // a little room: some rows fit, not all
    } else {
        // The cap is the biggest local file's size plus 48 KiB, so no file can grow more than 48
        // KiB past the biggest; a 200 KiB file gives a 248 KiB cap.
        qint64 biggest = 0;
        for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::Files))
            biggest = std::max(biggest, fi.size());
        rlimit lim = oldLimit;
        lim.rlim_cur = rlim_t(biggest + 48 * 1024);
        QVERIFY(setrlimit(RLIMIT_FSIZE, &lim) == 0);
        limited = true;
    }

    // Every card is selected so the postcard extraction has to write all 1500 rows.
    s->cxGrid1DBTableView1->selectAll();
    QCOMPARE(s->selectedCardNumbers().size(), kCards);
    env.prompter.answers = {true};
    QTest::mouseClick(s->cxButton_hagaki_insatu, Qt::LeftButton);
    settle();
    // The cap is lifted right after the click so the test's own later writes are not limited; the
    // scope guard then has nothing left to do.
    if (limited) {
        setrlimit(RLIMIT_FSIZE, &oldLimit);
        limited = false;
    }
    // Reported; the screen takes input again; the roster is as it was.
    QCOMPARE(env.prompter.errors.size(), 1);
    // A Japanese sentence; the engine's words in the details.
    QVERIFY2(env.prompter.errors.first().contains(QStringLiteral("ローカルデータベース")), qPrintable(env.prompter.errors.first()));
    // The engine's words appear in the details, not in the main sentence.
    QVERIFY2(env.prompter.details.first().contains(said), qPrintable(env.prompter.details.first()));
    QVERIFY(s->isEnabled());
    // The screen must not be left in its extracting state after the failure.
    QVERIFY(!s->isExtracting());
    QCOMPARE(rosterDigest(roster), before);

    // With room again, the extraction writes every row.
    if (disk)
        QFile::remove(disk->path() + QStringLiteral("/filler"));
    // The extraction is run directly on the same two databases and selection; with the room back
    // it must write all 1500 rows.
    const postcard::ExtractResult r =
        postcard::extractAddressRows(env.dataModule()->IBDatabase1, env.dataModule()->DBISAMDatabase1,
                                     s->selectedCardNumbers(), postcard::PrintOptions{});
    QCOMPARE(r.rows, kCards);
    LocalTable t(env.dataModule()->DBISAMDatabase1, postcard::kAtesakiTable);
    QCOMPARE(t.count(), qint64(kCards));
}

int main(int argc, char **argv)
{
    // The application object exists before any test runs, since the screens, timers and event
    // processing need it; qExec then runs the test slots in order.
    MeisiApplication app(argc, argv);
    TestServerFaults t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_server_faults.moc"
