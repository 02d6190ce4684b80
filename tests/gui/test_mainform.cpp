// The main window: one screen at a time, the close contract, the blank text
// windows, and start-up failures.
#include "app/application.h"
#include "app/datamodule.h"
#include "app/mainform.h"
#include "app/meisi_syokai.h"
#include "app/screens.h"
#include "app/syokai_widgets.h"
#include "core/error.h"
#include "core/program_icon.h"
#include "db/firebird.h"
#include "core/paths.h"
#include "core/profile.h"
#include "db/backup.h"
#include "db/daily_backup.h"
#include "db/localstore.h"
#include "support/app_env.h"
#include "support/station.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTimer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QMessageBox>

#include <ibase.h>

#include <algorithm>
#include <functional>

namespace {

// Collects the object names of the MDI sub-windows whose widget is a Screen, in sub-window list
// order. Blank text windows fail the cast and are left out, so the result lists only the screens,
// and it is empty when none are open.
QStringList openScreens(TMainForm *m)
{
    QStringList names;
    for (QMdiSubWindow *sub : m->mdiArea()->subWindowList())
        if (auto *s = qobject_cast<Screen *>(sub->widget()))
            names << s->objectName();
    return names;
}

// Searches every descendant of the main window by object name and returns null when none matches.
// Callers call trigger() on the result directly, so each name passed in must exist.
QAction *menuAction(TMainForm *m, const QString &name) { return m->findChild<QAction *>(name); }

// Runs five rounds of event processing. Each round also sends DeferredDelete events, because
// processEvents() alone does not delete objects given to deleteLater() outside a running event
// loop. Without this, QPointers to closed screens would stay non-null. Repeating the round lets
// work posted by one step finish in the next.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// 名簿の選択 of a roster file, confirmed.
bool chooseRoster(AppEnv &env, const QString &path)
{
    // Opens the selection screen through the menu. After settle() it is taken to be the current
    // screen, and false is returned if none appeared.
    menuAction(env.mainForm(), QStringLiteral("sentaku_kido"))->trigger();
    settle();
    auto *sentaku = env.mainForm()->currentScreen();
    if (!sentaku)
        return false;
    // The stub chooser must hold the path before 参照 is clicked, and the single yes answer must be
    // queued before 設定 asks for confirmation; the order of these steps matters.
    env.chooser.results = {path};
    QTest::mouseClick(sentaku->findChild<QPushButton *>(QStringLiteral("Button_sansyo")), Qt::LeftButton);
    env.prompter.answers = {true};
    QTest::mouseClick(sentaku->findChild<QPushButton *>(QStringLiteral("Button_settei")), Qt::LeftButton);
    settle();
    return true;
}

// A screen whose button throws, to see the error report at work.
class ThrowingScreen : public Screen {
public:
    // The default action throws an AppError with a fixed text, which errorInHandlerIsReported
    // expects word for word. Other tests pass their own throwing action to see how different
    // errors are reported.
    explicit ThrowingScreen(std::function<void()> fail = [] { throw AppError(QStringLiteral("テストのエラー")); })
    {
        button = new QPushButton(QStringLiteral("x"), this);
        // The screen is the connection context, so the action runs inside the clicked signal. The
        // exception leaves the slot from there, and the tests then look for it in prompter.errors.
        connect(button, &QPushButton::clicked, this, fail);
    }
    QPushButton *button;
};

bool hasJapanese(const QString &s)
{
    // True when any UTF-16 unit is U+3000 or above. That covers kana, kanji, full-width
    // punctuation and surrogate halves; plain ASCII such as "Look in:" gives false.
    return std::any_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() >= 0x3000; });
}

}  // namespace

// Each test slot builds its own AppEnv, so no state carries from one test to the next. Each _data
// slot supplies the rows for the test slot of the same name.
class TestMainForm : public QObject {
    Q_OBJECT
private slots:
    void startOpensInquiry();
    void menuBarOrder();
    void sameScreenAgainGivesFreshInstance();
    void switchingClosesFirst();
    void closeBoxThenAnother();
    void blankTextWindows();
    void exitWithoutQuestions();
    void startFailures_data();
    void startFailures();
    void missingRosterThenChosen();
    void errorInHandlerIsReported();
    void importFromMenu_data();
    void importFromMenu();
    void engineErrorsInJapanese_data();
    void engineErrorsInJapanese();
    void realEngineErrorsInJapanese_data();
    void realEngineErrorsInJapanese();
    void qtTextsInJapanese();
    void dailyBackupAtStart();
    void backupFromMenu();
    void backupStoppedFromMenu();
    void titleAndIcon();
    void titleNamesRoster();
    void rosterInTitle_data();
    void rosterInTitle();
};

void TestMainForm::startOpensInquiry()
{
    // A default start() leaves the inquiry screen open; the test checks its name, the report
    // project path, the maximized frame and that both databases are open.
    AppEnv env;
    env.start();
    settle();
    QCOMPARE(env.mainForm()->current_form_name, QStringLiteral("meisi_syokai"));
    QCOMPARE(openScreens(env.mainForm()), QStringList{QStringLiteral("meisi_syokai")});
    QVERIFY(env.mainForm()->report_project_path.endsWith(QStringLiteral("rave/Project_meisi.rav")));
    QVERIFY(env.mainForm()->isMaximized());
    // A maximized child adds its caption to the frame's title.
    QVERIFY(env.mainForm()->windowTitle().startsWith(QStringLiteral("MDI アプリケーション")));
    QVERIFY(env.prompter.errors.isEmpty());
    QVERIFY(env.dataModule()->IBDatabase1.isOpen());
    QVERIFY(env.dataModule()->DBISAMDatabase1.isOpen());
}

// The first start of a day on a local roster backs it up on a worker thread
// and says so in the status bar; a second start that day makes none.
void TestMainForm::dailyBackupAtStart()
{
    AppEnv env;
    const QString folder = env.dir() + QStringLiteral("/daily");
    {
        ProfileFile f(env.envPath());
        f.write(dailybackup::kSection, dailybackup::kFolder, folder);
        f.write(dailybackup::kSection, dailybackup::kKeep, QStringLiteral("7"));
    }
    env.start();
    settle();
    // Waits at most 60 000 ms for the worker thread. The status message is then polled with
    // QTRY_VERIFY, since it may arrive only after the wait returns.
    QVERIFY(env.mainForm()->waitDailyBackup(60000));
    QTRY_VERIFY(env.mainForm()->statusBar()->currentMessage().startsWith(QStringLiteral("今日のバックアップを作りました")));
    const dailybackup::Settings s = dailybackup::settings(ProfileFile(env.envPath()));
    // The expected file name comes from the same settings, roster path and today's date that the
    // backup itself uses, so the test does not depend on the naming scheme.
    const QString made = dailybackup::fileOf(s, env.rosterPath(), QDate::currentDate());
    QVERIFY(QFileInfo(made).size() > 0);
    const QDateTime at = QFileInfo(made).lastModified();
    // A second run on the same date must leave the file's modification time unchanged and keep
    // exactly one .fbk in the folder.
    env.mainForm()->startDailyBackup();  // as a second start the same day
    QVERIFY(env.mainForm()->waitDailyBackup(60000));
    QCOMPARE(QFileInfo(made).lastModified(), at);
    QCOMPARE(QDir(QFileInfo(made).path()).entryList({QStringLiteral("*.fbk")}, QDir::Files).size(), 1);

    // A backup that cannot be made is told in the status bar; the program goes on.
    ProfileFile(env.envPath()).write(dailybackup::kSection, dailybackup::kFolder, QStringLiteral("/proc/meisi-backup"));
    env.mainForm()->startDailyBackup();
    QVERIFY(env.mainForm()->waitDailyBackup(60000));
    QTRY_VERIFY(env.mainForm()->statusBar()->currentMessage().startsWith(QStringLiteral("今日のバックアップを作れませんでした")));
    QVERIFY(env.prompter.errors.isEmpty());
}

void TestMainForm::backupFromMenu()
{
    AppEnv env;
    env.start();
    settle();
    const QString file = env.dir() + QStringLiteral("/手動.fbk");
    // Queues the save-as target that the stub chooser hands back when the backup command asks
    // where to write.
    env.chooser.results << file;
    menuAction(env.mainForm(), QStringLiteral("backup_kido"))->trigger();
    settle();
    QVERIFY2(env.prompter.errors.isEmpty(), qPrintable(env.prompter.errors.join(QLatin1Char('\n'))));
    QCOMPARE(env.prompter.infos.size(), 1);
    QVERIFY(env.prompter.infos[0].startsWith(QStringLiteral("バックアップしました。\n") + file));
    // The chooser was offered a *.fbk filter and a suggested path that already ends in .fbk.
    QVERIFY(env.chooser.filters[0].contains(QStringLiteral("*.fbk")));
    QVERIFY(env.chooser.startPaths[0].endsWith(QStringLiteral(".fbk")));
    const QString restored = env.dir() + QStringLiteral("/restored.fdb");
    // Restoring the new file into a fresh database checks that a usable backup was written, not
    // just some file.
    backup::restoreRoster(file, restored, TDataModule1::login());
    // Cancelled in the file dialog: nothing happens.
    env.prompter.clear();
    menuAction(env.mainForm(), QStringLiteral("backup_kido"))->trigger();
    settle();
    QVERIFY(env.prompter.all.isEmpty());
}

// 中止 in the progress box: no file is left, and the message says so.
void TestMainForm::backupStoppedFromMenu()
{
    AppEnv env;
    env.start();
    settle();
    {
        fb::Database &db = env.dataModule()->IBDatabase1;
        fb::Transaction tx(db);
        fb::Query q(db, tx);
        // The recursive CTE yields 0..99. Crossing it with itself where a.i < 40 gives 40 × 100 =
        // 4000 rows with M_NO running from 1 (0·100+0+1) to 4000 (39·100+99+1), each carrying a
        // 500-character note. This makes the backup long enough for the progress box to appear and
        // be stopped.
        q.setSql(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE, BIKO) with recursive n (i) as (select 0 from rdb$database union all "
                              "select i + 1 from n where i < 99) select a.i * 100 + b.i + 1, '佐藤', rpad('', 500, '備考') "
                              "from n a cross join n b where a.i < 40"));
        q.exec();
        tx.commit();
    }
    const QString file = env.dir() + QStringLiteral("/stopped.fbk");
    env.chooser.results << file;
    // 中止 as soon as the progress box is up.
    QTimer press;
    bool pressed = false;
    // Polls every millisecond for the dialog named backupProgress and clicks its first QPushButton
    // once; the pressed flag keeps later ticks from clicking again. The timer fires only while
    // events are processed, so the click happens during the backup.
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (auto *p = env.mainForm()->findChild<QProgressDialog *>(QStringLiteral("backupProgress")); p && !pressed) {
            if (auto *b = p->findChild<QPushButton *>()) {
                pressed = true;
                b->click();
            }
        }
    });
    press.start(1);
    menuAction(env.mainForm(), QStringLiteral("backup_kido"))->trigger();
    settle();
    QVERIFY(pressed);
    QCOMPARE(env.prompter.infos, QStringList{QStringLiteral("バックアップを中止しました。ファイルは作っていません。")});
    QVERIFY(!QFile::exists(file));
    // Neither the target nor its .part working file may remain after a stop.
    QVERIFY(!QFile::exists(file + QStringLiteral(".part")));
}

void TestMainForm::menuBarOrder()
{
    AppEnv env;
    // Only the menu bar is inspected here, and its texts and order must match exactly, including
    // accelerator marks.
    env.start(false);
    QStringList top;
    for (QAction *a : env.mainForm()->menuBar()->actions())
        top << a->text();
    QCOMPARE(top, (QStringList{QStringLiteral("ファイル(&F)"), QStringLiteral("名簿照会"), QStringLiteral("名簿登録"),
                               QStringLiteral("分類登録"), QStringLiteral("ヘルプ(&H)"), QStringLiteral("環境設定")}));
    QStringList file;
    // The first top-level action is the ファイル menu, whose entries are compared in order.
    for (QAction *a : env.mainForm()->menuBar()->actions().first()->menu()->actions())
        file << a->text();
    QCOMPARE(file, (QStringList{QStringLiteral("新しい名簿作成"), QStringLiteral("名簿選択"), QStringLiteral("インポート…"),
                                QStringLiteral("名刺の読み取り…"), QStringLiteral("バックアップ…"), QStringLiteral("削除したカード…"),
                                QStringLiteral("終了(&X)")}));
    QCOMPARE(env.mainForm()->FileNew1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
}

void TestMainForm::sameScreenAgainGivesFreshInstance()
{
    AppEnv env;
    env.start();
    settle();
    // A QPointer becomes null when its object is destroyed. Choosing the same screen again must
    // destroy the open instance and build a new one, not reuse it.
    QPointer<Screen> first = env.mainForm()->currentScreen();
    QVERIFY(first);
    menuAction(env.mainForm(), QStringLiteral("syokai"))->trigger();
    settle();
    QVERIFY(!first);  // destroyed, not hidden
    QVERIFY(env.mainForm()->currentScreen());
    QCOMPARE(env.mainForm()->current_form_name, QStringLiteral("meisi_syokai"));
    QCOMPARE(openScreens(env.mainForm()).size(), 1);
}

// The menu command closes the open screen (its close handler runs) before it
// creates the next one.
class CloseWatcher : public QObject {
public:
    // Watches the screen through an event filter. Because eventFilter returns false, the close
    // still reaches the screen and its handler.
    CloseWatcher(QObject *screen, TMainForm *main) : m_main(main) { screen->installEventFilter(this); }
    bool closeSeen = false;
    QString nameAtClose;           // current_form_name when the close began
    QStringList screensAtClose;    // screens other than the closing one alive then

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // Only the first Close event is recorded, so later events cannot overwrite what was seen
        // when the switch began.
        if (e->type() == QEvent::Close && !closeSeen) {
            closeSeen = true;
            nameAtClose = m_main->current_form_name;
            // allWidgets() also finds a screen that exists but is not yet in the MDI area, so an
            // early construction of the next screen would show up here.
            for (QWidget *w : QApplication::allWidgets())
                if (w != watched && qobject_cast<Screen *>(w))
                    screensAtClose << w->metaObject()->className();
        }
        return false;
    }

private:
    TMainForm *m_main;
};

void TestMainForm::switchingClosesFirst()
{
    AppEnv env;
    env.start();
    settle();
    QPointer<Screen> inquiry = env.mainForm()->currentScreen();
    QVERIFY(inquiry);
    QCOMPARE(env.mainForm()->current_form_name, QStringLiteral("meisi_syokai"));
    CloseWatcher watcher(inquiry, env.mainForm());
    // No settle() is run before the checks: the old screen's close must happen synchronously
    // inside trigger().
    menuAction(env.mainForm(), QStringLiteral("toroku"))->trigger();
    // The old screen was asked to close while it was the only screen.
    QVERIFY(watcher.closeSeen);
    QCOMPARE(watcher.nameAtClose, QStringLiteral("meisi_syokai"));
    // An empty list means the next screen had not been created yet when the old one began closing.
    QCOMPARE(watcher.screensAtClose, QStringList());
    // Its close handler ran before the new name was set: had it run later, it
    // would have cleared the new screen's name.
    QCOMPARE(env.mainForm()->current_form_name, QStringLiteral("meisi_toroku"));
    // After queued events and deletions run, the name must still be the new screen's; a late close
    // handler would have cleared it.
    settle();
    QCOMPARE(env.mainForm()->current_form_name, QStringLiteral("meisi_toroku"));
    QCOMPARE(openScreens(env.mainForm()), QStringList{QStringLiteral("meisi_toroku")});
    QVERIFY(!inquiry);
}

void TestMainForm::closeBoxThenAnother()
{
    AppEnv env;
    env.start();
    settle();
    // Closes the inquiry screen through its sub-window, as the close box would. This clears
    // current_form_name and leaves the area with no screen.
    env.mainForm()->mdiArea()->subWindowList().first()->close();
    settle();
    QVERIFY(env.mainForm()->current_form_name.isEmpty());
    QVERIFY(openScreens(env.mainForm()).isEmpty());
    menuAction(env.mainForm(), QStringLiteral("catg"))->trigger();
    settle();
    QCOMPARE(env.mainForm()->current_form_name, QStringLiteral("catg_settei"));
    QCOMPARE(openScreens(env.mainForm()), QStringList{QStringLiteral("catg_settei")});
}

void TestMainForm::blankTextWindows()
{
    AppEnv env;
    env.start();
    settle();
    // Two triggers of FileNew1 make two blank text windows; their titles, in creation order, must
    // be NONAME2 and NONAME3.
    env.mainForm()->FileNew1->trigger();
    env.mainForm()->FileNew1->trigger();
    settle();
    QStringList titles;
    for (QMdiSubWindow *sub : env.mainForm()->mdiArea()->subWindowList())
        if (qobject_cast<TMDIChild *>(sub->widget()))
            titles << sub->widget()->windowTitle();
    QCOMPARE(titles, (QStringList{QStringLiteral("NONAME2"), QStringLiteral("NONAME3")}));
    // Opening a screen replaces only screens: both text windows must survive it.
    menuAction(env.mainForm(), QStringLiteral("toroku"))->trigger();
    settle();
    int children = 0;
    for (QMdiSubWindow *sub : env.mainForm()->mdiArea()->subWindowList())
        children += qobject_cast<TMDIChild *>(sub->widget()) ? 1 : 0;
    QCOMPARE(children, 2);
    QCOMPARE(env.mainForm()->current_form_name, QStringLiteral("meisi_toroku"));
}

void TestMainForm::exitWithoutQuestions()
{
    AppEnv env;
    env.start();
    settle();
    // The exit command must hide the main window without asking anything, so prompter.all stays
    // empty.
    menuAction(env.mainForm(), QStringLiteral("Exit1"))->trigger();
    settle();
    QVERIFY(!env.mainForm()->isVisible());
    QVERIFY(env.prompter.all.isEmpty());
}

void TestMainForm::startFailures_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("rosterOpen");
    QTest::addColumn<bool>("localOpen");  // opens whatever the roster's state
    QTest::addColumn<QString>("said");    // part of the first error
    QTest::addColumn<QString>("notSaid");
    // Each row names a failure to stage, which databases should end up open, a phrase the first
    // error must contain, and an optional phrase it must not contain.
    QTest::newRow("no environment file") << "noenv" << false << false << QStringLiteral("データベース名が指定されていません") << QString();
    QTest::newRow("roster missing") << "noroster" << false << true << QStringLiteral("名簿ファイルがありません") << QString();
    QTest::newRow("local folder missing") << "nolocal" << true << false << QStringLiteral("ローカルデータベースのフォルダがありません")
                                          << QString();
    // A file overwritten with garbage is damaged, not read-only.
    QTest::newRow("local database damaged") << "damaged" << true << false << QStringLiteral("が壊れています")
                                            << QStringLiteral("読み取り専用");
}

void TestMainForm::startFailures()
{
    QFETCH(QString, what);
    QFETCH(bool, rosterOpen);
    QFETCH(bool, localOpen);
    QFETCH(QString, said);
    QFETCH(QString, notSaid);
    AppEnv env;
    // The profile is opened first so the branches can change entries; in the noenv case the file
    // is deleted instead.
    ProfileFile ini(env.envPath());
    if (what == QLatin1String("noenv")) {
        QFile::remove(env.envPath());
    } else if (what == QLatin1String("noroster")) {
        ini.write(env::kCurrentDb, env::kPath, env.dir() + QStringLiteral("/nothing/here.fdb"));
    } else if (what == QLatin1String("nolocal")) {
        ini.write(env::kLocalDbPath, env::kPath, env.dir() + QStringLiteral("/no_such_folder"));
    } else {
        QFile f(env.localDbPath() + QLatin1Char('/') + LocalStore::kFileName);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(8192, '\x5a'));
    }
    env.start();
    settle();
    // At least one error must be shown, and the first must carry the expected phrase.
    QVERIFY(!env.prompter.errors.isEmpty());
    const QString first = env.prompter.errors.first();
    QVERIFY2(first.contains(said), qPrintable(first));
    if (!notSaid.isEmpty())
        QVERIFY2(!first.contains(notSaid), qPrintable(first));
    // Each failure is told once.
    QStringList unique = env.prompter.errors;
    // If removing duplicates leaves the list unchanged, no message was shown twice.
    unique.removeDuplicates();
    QCOMPARE(unique, env.prompter.errors);
    QCOMPARE(env.dataModule()->IBDatabase1.isOpen(), rosterOpen);
    QCOMPARE(env.dataModule()->DBISAMDatabase1.isOpen(), localOpen);
    // Both the data module and the main form must hold the report project path even after a failed
    // start.
    QVERIFY(env.dataModule()->report_project_path.endsWith(QStringLiteral("rave/Project_meisi.rav")));
    QVERIFY(env.mainForm()->report_project_path.endsWith(QStringLiteral("rave/Project_meisi.rav")));
    if (!rosterOpen) {
        // No screen stands on a roster that is not there; the menu still works.
        QVERIFY(env.mainForm()->current_form_name.isEmpty());
    }
    // Whatever failed, the 名簿登録 command must still open its screen.
    menuAction(env.mainForm(), QStringLiteral("toroku"))->trigger();
    settle();
    QCOMPARE(env.mainForm()->current_form_name, QStringLiteral("meisi_toroku"));
}

void TestMainForm::missingRosterThenChosen()
{
    // The environment file names a roster that is not there: one message at
    // start; 名簿照会 says why it cannot list (in Japanese); after 名簿の選択
    // the program is as after a normal start: categories listed, the detail
    // on a click, 印刷 making the postcards.
    AppEnv env;
    {
        // Station opens the real roster directly and adds category 5 and card 1 before start. The
        // block closes it before the program starts on the wrong path.
        Station other(env.rosterPath());
        other.exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (5, '取引先')"));
        other.exec(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE, SIMEI_ATO, C_YUBIN, C_JYUSYO_KEN, C_JYUSYO_SI) "
                                  "values (1, '山田', '太郎', '100-0001', '東京都', '千代田区')"));
    }
    ProfileFile(env.envPath()).write(env::kCurrentDb, env::kPath, env.dir() + QStringLiteral("/nothing/here.fdb"));
    env.start();
    settle();
    QCOMPARE(env.prompter.errors.size(), 1);
    QVERIFY2(env.prompter.errors.first().contains(QStringLiteral("名簿ファイルがありません")), qPrintable(env.prompter.errors.first()));

    env.prompter.clear();
    menuAction(env.mainForm(), QStringLiteral("syokai"))->trigger();
    settle();
    QVERIFY(!env.prompter.errors.isEmpty());
    // Every error from the inquiry screen must name the missing roster and none may use the
    // generic unexpected-error wording. The details are added to the failure text to aid
    // diagnosis.
    for (const QString &e : std::as_const(env.prompter.errors))
        QVERIFY2(e.contains(QStringLiteral("名簿ファイルがありません")) && !e.contains(QStringLiteral("予期しない")), qPrintable(e + env.prompter.details.join(QLatin1Char('\n'))));

    // 名簿の選択 of the real roster.
    env.prompter.clear();
    QVERIFY(chooseRoster(env, env.rosterPath()));
    QCOMPARE(env.prompter.errors, QStringList());

    menuAction(env.mainForm(), QStringLiteral("syokai"))->trigger();
    settle();
    auto *s = qobject_cast<Tmeisi_syokai *>(env.mainForm()->currentScreen());
    QVERIFY(s);
    // Polls until the list shows the single card added above.
    QTRY_COMPARE(s->listModel()->rowCount(), 1);
    QCOMPARE(s->catgModel()->items().size(), 1);
    QCOMPARE(s->catgModel()->items().first().no, 5);
    QTableView *v = s->cxGrid1DBTableView1;
    // Clicks the centre of row 0, column 1 in the grid so the detail pane fills from that card.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(0, 1)).center());
    settle();
    QCOMPARE(s->detailText(QStringLiteral("cxDBTextEdit_sei")), QStringLiteral("山田"));
    // The report project as a normal start names it (beside the program);
    // the test's program folder has none, so the staged one is used.
    QCOMPARE(env.dataModule()->report_project_path, paths::programFolder() + QStringLiteral("/rave/Project_meisi.rav"));
    env.dataModule()->report_project_path = QStringLiteral(STAGE_DIR "/bin/rave/Project_meisi.rav");
    const QString pdf = env.dir() + QStringLiteral("/hagaki.pdf");
    // MEISI_REPORT_PDF gives the output path for the printed postcards; the scope guard removes
    // the variable when the test ends so later tests do not inherit it.
    qputenv("MEISI_REPORT_PDF", pdf.toUtf8());
    auto unset = qScopeGuard([] { qunsetenv("MEISI_REPORT_PDF"); });
    v->selectRow(0);
    // Three yes answers are queued for the questions the print action asks. The test requires
    // guarded() to return true, with no error shown and the PDF written.
    env.prompter.answers = {true, true, true};
    QVERIFY(MeisiApplication::guarded([s] { s->cxButton_hagaki_insatuClick(); }));
    settle();
    QCOMPARE(env.prompter.errors, QStringList());
    QVERIFY(QFile::exists(pdf));
}

void TestMainForm::errorInHandlerIsReported()
{
    AppEnv env;
    env.start(false);
    // The screen stands alone, outside the MDI area, so only the error reporting is being tested.
    ThrowingScreen s;
    s.show();
    QTest::mouseClick(s.button, Qt::LeftButton);
    QCOMPARE(env.prompter.errors, QStringList{QStringLiteral("テストのエラー")});
    // The window keeps working.
    QTest::mouseClick(s.button, Qt::LeftButton);
    QCOMPARE(env.prompter.errors.size(), 2);
}


void TestMainForm::importFromMenu_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("cards");  // in the roster afterwards
    QTest::addColumn<QStringList>("infos");
    // The button index picks the answer in the duplicate box: 0 leaves the duplicate out, 1
    // imports it too, 2 cancels, and -1 closes the box. Starting from one card and a file of two,
    // importing one gives 2 cards, importing both gives 3, and either cancel case leaves 1.
    QTest::newRow("leave the duplicate out") << 0 << 2 << QStringList{QStringLiteral("取込：1 件　重複：1 件")};
    QTest::newRow("import the duplicate too") << 1 << 3 << QStringList{QStringLiteral("取込：2 件　重複：1 件")};
    QTest::newRow("cancel") << 2 << 1 << QStringList{};
    QTest::newRow("box closed") << -1 << 1 << QStringList{};
}

void TestMainForm::importFromMenu()
{
    QFETCH(int, button);
    QFETCH(int, cards);
    QFETCH(QStringList, infos);
    AppEnv env;
    env.start(false);
    fb::Database &db = env.dataModule()->IBDatabase1;
    // Counts cards in its own transaction and rolls it back after reading, so counting never
    // changes or holds the roster.
    auto count = [&db] {
        fb::Transaction tx(db);
        fb::Query q(db, tx);
        q.setSql(QStringLiteral("select count(*) from T_MEISI"));
        q.exec();
        q.next();
        const int n = q.value(0).toInt();
        q.close();
        tx.rollback();
        return n;
    };
    {
        fb::Transaction tx(db);
        fb::Query q(db, tx);
        // Seeds card 1 with a lower-case mail address. The second card in the file carries the
        // same address in upper case and must still be found as its duplicate.
        q.setSql(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE, C_E_MAIL) values (1, :S, :E)"));
        q.setParam(QStringLiteral("S"), QStringLiteral("山田"));
        q.setParam(QStringLiteral("E"), QStringLiteral("yamada@example.jp"));
        q.exec();
        tx.commit();
    }
    env.mainForm()->showMaximized();
    settle();
    const QString file = env.dir() + QStringLiteral("/cards.vcf");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:新井;一郎;;;\r\nFN:新井 一郎\r\nEND:VCARD\r\n"
                           "BEGIN:VCARD\r\nVERSION:3.0\r\nN:山田;;;;\r\nEMAIL:YAMADA@example.jp\r\nEND:VCARD\r\n")
                .toUtf8());
    f.close();
    env.chooser.results << file;
    // Queues a single answer for the duplicate box, built from the row's button.
    env.prompter.choices = {{button, 0}};
    menuAction(env.mainForm(), QStringLiteral("import_kido"))->trigger();
    settle();
    QVERIFY2(env.prompter.errors.isEmpty(), qPrintable(env.prompter.errors.join('\n')));
    QCOMPARE(env.prompter.chosenTexts.size(), 1);
    // Only the non-duplicate card is counted in the opening sentence: 1 of the 2 cards.
    QVERIFY2(env.prompter.chosenTexts[0].startsWith(QStringLiteral("「cards.vcf」から 1 件を取り込みます。")), qPrintable(env.prompter.chosenTexts[0]));
    QCOMPARE(env.prompter.chosenRows[0],
             (QList<QStringList>{{QStringLiteral("2件目のカード（6行目）"), QStringLiteral("山田"), QStringLiteral("No 1 山田［メール］")}}));
    QCOMPARE(env.prompter.infos, infos);
    QCOMPARE(count(), cards);
    auto *s = qobject_cast<Tmeisi_syokai *>(env.mainForm()->currentScreen());
    QVERIFY(s);
    // The inquiry screen must list the same number of cards as the roster holds.
    QCOMPARE(s->listModel()->rowCount(), cards);

    // A card that cannot be stored stops the import with nothing saved.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:別人;;;;\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nN:𠮷田;;;;\r\nEND:VCARD\r\n").toUtf8());
    f.close();
    env.chooser.results << file;
    // guarded() wraps the trigger so the thrown error is reported like any other. The count must
    // stay unchanged, which shows the first card of this file was not saved either.
    MeisiApplication::guarded([&env] { menuAction(env.mainForm(), QStringLiteral("import_kido"))->trigger(); });
    settle();
    QCOMPARE(env.prompter.errors.size(), 1);
    QVERIFY2(env.prompter.errors[0].startsWith(QStringLiteral("2件目のカード（5行目）: 姓 の文字「𠮷」")), qPrintable(env.prompter.errors[0]));
    QCOMPARE(count(), cards);
}

// The engine's errors as the user meets them: a Japanese sentence that says
// what happened and what to do, the engine's own text in the details only.
void TestMainForm::engineErrorsInJapanese_data()
{
    QTest::addColumn<long>("code");
    QTest::addColumn<QString>("engineText");
    QTest::addColumn<QString>("sentence");  // part of the first line
    // Codes come from the engine's ibase.h constants; the last row uses a code outside the listed
    // cases and must get the general sentence.
    QTest::newRow("deadlock") << long(isc_deadlock)
                              << "deadlock\n-update conflicts with concurrent update\n-concurrent transaction number is 71"
                              << "他の端末が同じデータを更新中";
    QTest::newRow("unique key") << long(isc_unique_key_violation)
                                << "violation of PRIMARY or UNIQUE KEY constraint \"PK_T_MEISI\" on table \"T_MEISI\""
                                << "既に登録されている";
    QTest::newRow("lock I/O") << long(isc_io_error)
                              << "I/O error during \"lock\" operation for file \"/x/meisi.fdb\"\n-Database already opened with engine instance"
                              << "他のプログラムが名簿ファイルを使用中";
    QTest::newRow("network") << long(isc_network_error)
                             << "Unable to complete network request to host \"dbserver\".\n-Failed to establish a connection."
                             << "名簿のサーバー「dbserver」に接続できません";
    QTest::newRow("login") << long(isc_login)
                           << "Your user name and password are not defined. Ask your database administrator to set up a Firebird login."
                           << "USER と PASSWORD";
    QTest::newRow("connection shutdown") << long(isc_att_shutdown) << "connection shutdown" << "接続が切れました";
    QTest::newRow("unknown code") << 335544999L << "something else entirely" << "データベースの処理中にエラー";
}

void TestMainForm::engineErrorsInJapanese()
{
    QFETCH(long, code);
    QFETCH(QString, engineText);
    QFETCH(QString, sentence);
    AppEnv env;
    env.start(false);
    // The screen throws a DbError built from the row's engine text and code, with an empty third
    // argument.
    ThrowingScreen s([=] { throw fb::DbError(engineText, code, QString()); });
    s.show();
    QTest::mouseClick(s.button, Qt::LeftButton);
    QCOMPARE(env.prompter.errors.size(), 1);
    const QString shown = env.prompter.errors.first();
    QVERIFY2(shown.contains(sentence), qPrintable(shown));
    // The first line of the engine text must not appear in the message, and the whole engine text
    // must be the only detail.
    QVERIFY2(!shown.contains(engineText.section(QLatin1Char('\n'), 0, 0)), qPrintable(shown));
    QCOMPARE(env.prompter.details, QStringList{engineText});
}

// The same from the engine itself: a server that does not answer, a file
// that is not a roster.
void TestMainForm::realEngineErrorsInJapanese_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sentence");
    // Port 1 on the loopback address has no server, so the connection fails. The second row opens
    // a text file that exists but is no database.
    QTest::newRow("no server on the port") << "127.0.0.1/1:/srv/meisi.fdb" << "名簿のサーバー「127.0.0.1」に接続できません";
    QTest::newRow("not a roster") << QStringLiteral(SOURCE_DIR "/README.md") << "名簿ファイルではありません";
}

void TestMainForm::realEngineErrorsInJapanese()
{
    QFETCH(QString, name);
    QFETCH(QString, sentence);
    AppEnv env;
    env.start(false);
    ThrowingScreen s([=] {
        fb::Database db;
        db.setDatabaseName(name);
        // The credentials are never checked, because both cases fail before login.
        db.setCredentials(QStringLiteral("sysdba"), QStringLiteral("x"));
        db.open();
    });
    s.show();
    QTest::mouseClick(s.button, Qt::LeftButton);
    QCOMPARE(env.prompter.errors.size(), 1);
    QVERIFY2(env.prompter.errors.first().contains(sentence),
             qPrintable(env.prompter.errors.first() + QLatin1Char('\n') + env.prompter.details.value(0)));
    QVERIFY(!env.prompter.details.value(0).isEmpty());
    // The details carry the engine's own text, non-empty and without Japanese.
    QVERIFY(!hasJapanese(env.prompter.details.value(0)));
}

void TestMainForm::qtTextsInJapanese()
{
    // Qt's own buttons and dialogs, although the suite runs with LANG=C.
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), QStringLiteral("x"), QMessageBox::Yes | QMessageBox::No);
    QVERIFY2(box.button(QMessageBox::Yes)->text().contains(QStringLiteral("はい")), qPrintable(box.button(QMessageBox::Yes)->text()));
    QVERIFY(box.button(QMessageBox::No)->text().contains(QStringLiteral("いいえ")));
    QVERIFY(hasJapanese(QCoreApplication::translate("QFileDialog", "Look in:")));
    QVERIFY(hasJapanese(QCoreApplication::translate("QFileDialog", "Save As")));
}

void TestMainForm::titleAndIcon()
{
    AppEnv env;
    env.start();
    settle();
    // The maximised screen's caption and nothing after it.
    QVERIFY2(env.mainForm()->windowTitle().endsWith(QStringLiteral("[名簿照会]")), qPrintable(env.mainForm()->windowTitle()));
    QMdiSubWindow *sub = env.mainForm()->mdiArea()->activeSubWindow();
    QVERIFY(sub);
    // The sub-window icon and the program icon are compared as 32-pixel images, since QIcon
    // objects cannot be compared directly.
    QCOMPARE(sub->windowIcon().pixmap(32).toImage(), programIcon().pixmap(32).toImage());
}

void TestMainForm::titleNamesRoster()
{
    // No roster open: the caption alone; after 名簿の選択 the roster's file
    // name follows it, also under the screen that is open.
    AppEnv env;
    ProfileFile(env.envPath()).write(env::kCurrentDb, env::kPath, env.dir() + QStringLiteral("/nothing/here.fdb"));
    env.start();
    settle();
    // With no roster open, the title is the caption alone.
    QCOMPARE(env.mainForm()->windowTitle(), QStringLiteral("MDI アプリケーション"));

    env.prompter.clear();
    QVERIFY(chooseRoster(env, env.rosterPath()));
    QCOMPARE(env.prompter.errors, QStringList());
    // startsWith is used here because a screen caption may follow the roster name; after 名簿照会
    // opens, the full title is compared exactly.
    QVERIFY2(env.mainForm()->windowTitle().startsWith(QStringLiteral("MDI アプリケーション - meisi.fdb")),
             qPrintable(env.mainForm()->windowTitle()));
    menuAction(env.mainForm(), QStringLiteral("syokai"))->trigger();
    settle();
    QCOMPARE(env.mainForm()->windowTitle(), QStringLiteral("MDI アプリケーション - meisi.fdb - [名簿照会]"));
}

void TestMainForm::rosterInTitle_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    // A local path shows only its file name. A server name, with or without a port, is shown
    // whole, backslashes included. An empty name gives the caption alone.
    QTest::newRow("local") << QStringLiteral("/home/jimu/名簿/meisi.fdb") << QStringLiteral("MDI アプリケーション - meisi.fdb");
    QTest::newRow("server") << QStringLiteral("jimu-sv:/data/meisi.fdb") << QStringLiteral("MDI アプリケーション - jimu-sv:/data/meisi.fdb");
    QTest::newRow("server and port") << QStringLiteral("10.0.0.5/3051:C:\\meibo\\MEISI.FDB")
                                     << QStringLiteral("MDI アプリケーション - 10.0.0.5/3051:C:\\meibo\\MEISI.FDB");
    QTest::newRow("none") << QString() << QStringLiteral("MDI アプリケーション");
}

void TestMainForm::rosterInTitle()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    // titleFor is static, so this test needs no AppEnv and no running window.
    QCOMPARE(TMainForm::titleFor(name), title);
}

int main(int argc, char **argv)
{
    // Every test runs under the single MeisiApplication built here, not a plain QApplication.
    MeisiApplication app(argc, argv);
    TestMainForm t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_mainform.moc"
