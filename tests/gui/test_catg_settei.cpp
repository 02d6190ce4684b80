// 分類登録 and 分類メモ on a whole workstation: loading, the checks and their
// messages, the update with renumbering, a refused statement leaving the
// roster as it was, more than one page of categories, the category list
// printed to PDF, and the memo.
#include "app/application.h"
#include "app/catg_settei.h"
#include "app/datamodule.h"
#include "app/mainform.h"
#include "app/memo_toroku.h"
#include "app/screens.h"
#include "core/text.h"
#include "report/reportproject.h"
#include "support/station.h"
#include "support/app_env.h"
#include "support/roster_fixture.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// The roster connection held by the running application's data module; every helper below reads
// and writes through it.
fb::Database &rosterDb() { return DataModule1()->IBDatabase1; }

// Runs one statement with named parameters bound from params.
void exec(const QString &sql, const QVariantMap &params = {}) { execIn(rosterDb(), sql, params); }

// Returns the first column of the first row, or a null QVariant when the query returns no rows; it
// uses a transaction of its own, which ends when the function returns.
QVariant scalar(const QString &sql)
{
    fb::Transaction tx(rosterDb());
    fb::Query q(rosterDb(), tx);
    q.setSql(sql);
    q.exec();
    return q.next() ? q.value(0) : QVariant();
}

// Categories "no:name", links "card:no".
void seed(const QStringList &cats, const QStringList &links = {})
{
    // Both tables are emptied first, so the categories and links given are the only ones present.
    exec(QStringLiteral("delete from T_CATG_SIMP"));
    exec(QStringLiteral("delete from T_KANREN"));
    for (const QString &c : cats) {
        const int colon = c.indexOf(QLatin1Char(':'));
        // Only the first colon splits a category entry, so a name may itself contain colons; the
        // number comes from the text before it.
        exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (:n, :name)"),
             {{QStringLiteral("n"), c.left(colon).toInt()}, {QStringLiteral("name"), c.mid(colon + 1)}});
    }
    for (const QString &l : links) {
        const QStringList f = l.split(QLatin1Char(':'));
        exec(QStringLiteral("insert into T_KANREN (M_NO, CAT_NO) values (:m, :c)"),
             {{QStringLiteral("m"), f[0].toInt()}, {QStringLiteral("c"), f[1].toInt()}});
    }
}

QStringList categories()
{
    fb::Transaction tx(rosterDb());
    fb::Query q(rosterDb(), tx);
    q.setSql(QStringLiteral("select CAT_NO, CAT_NAME from T_CATG_SIMP order by CAT_NO"));
    q.exec();
    QStringList out;
    while (q.next())
        out << QStringLiteral("%1:%2").arg(q.value(0).toInt()).arg(q.text(1));
    return out;
}

QStringList links()
{
    fb::Transaction tx(rosterDb());
    fb::Query q(rosterDb(), tx);
    q.setSql(QStringLiteral("select M_NO, CAT_NO from T_KANREN order by M_NO, CAT_NO"));
    q.exec();
    QStringList out;
    while (q.next())
        out << QStringLiteral("%1:%2").arg(q.value(0).toInt()).arg(q.value(1).toInt());
    return out;
}

void settle()
{
    // A few rounds of event processing and deferred deletes, so work posted by handlers that
    // themselves post events is done, and closed screens are gone before screenOpen() or
    // currentScreen() is checked.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void setNumber(CatgPanel *p, const QString &text)
{
    // Selecting the whole text first makes the typed keys replace the old number, and an empty
    // text is typed as a single Backspace. Keys are sent one by one, so the edit's own key
    // handling runs.
    p->CAT_NO->setFocus();
    p->CAT_NO->selectAll();
    if (text.isEmpty())
        QTest::keyClick(p->CAT_NO, Qt::Key_Backspace);
    else
        QTest::keyClicks(p->CAT_NO, text);
}

void setName(CatgPanel *p, const QString &text)
{
    p->CAT_NAME->setFocus();
    p->CAT_NAME->selectAll();
    p->CAT_NAME->insert(text);  // as typed through the input method
}

QString pdfText(const QString &pdf)
{
    QProcess p;
    // pdftotext -layout keeps each printed row on one line of text; "-" sends that text to
    // standard output, which is returned as UTF-8, and the result is empty when the tool produced
    // nothing.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

class TestCatgSettei : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<AppEnv> m_env;

    // Opens 分類登録 through the main form's handler and returns it, or nullptr if the current screen
    // is something else.
    Tcatg_settei *open()
    {
        m_env->mainForm()->catgClick();
        settle();
        auto *s = qobject_cast<Tcatg_settei *>(m_env->mainForm()->currentScreen());
        return s;
    }
    // True while the current screen is 分類登録; after a successful update the screen is expected to
    // have closed.
    bool screenOpen() const { return qobject_cast<Tcatg_settei *>(m_env->mainForm()->currentScreen()) != nullptr; }
    void kousin(Tcatg_settei *s)
    {
        // Clicks 更新, which runs the checks, the confirmation and the write, and then lets the
        // resulting events settle before the test looks.
        QTest::mouseClick(s->Button_kousin, Qt::LeftButton);
        settle();
    }

private slots:
    void initTestCase()
    {
        // The embedded database is prepared before the application starts, since the environment
        // opens the roster while it starts.
        setupEmbeddedFirebird();
        m_env = std::make_unique<AppEnv>();
        m_env->start(true);
        settle();
        // The report project is set so that 分類印刷 can find its layout when it prints.
        m_env->mainForm()->report_project_path = QStringLiteral(STAGE_DIR "/bin/rave/Project_meisi.rav");
        QVERIFY(rosterDb().isOpen());
    }
    void cleanupTestCase() { m_env.reset(); }
    void init()
    {
        // Drops messages and queued answers from the previous test, so each comparison of
        // prompter.all covers one test only.
        m_env->prompter.clear();
        m_env->prompter.answers.clear();
    }
    void cleanup()
    {
        // A screen left open by a refused update is closed, so the next open() loads the
        // categories just seeded.
        if (auto *s = qobject_cast<Tcatg_settei *>(m_env->mainForm()->currentScreen()))
            s->close();
        settle();
    }

    void loadShowsPanels()
    {
        // Category 2 has three cards, 5 has none, and 9 has one, so the loaded use counts must be
        // 3, 0 and 1; the apostrophe in O'Neil checks that a quote survives the load.
        seed({"5:総務", "2:営業", "9:O'Neil"}, {"1:2", "2:2", "3:2", "1:9"});
        Tcatg_settei *s = open();
        QVERIFY(s);
        QCOMPARE(s->windowTitle(), QStringLiteral("分類登録"));
        QCOMPARE(m_env->mainForm()->current_form_name, QStringLiteral("catg_settei"));
        QCOMPARE(s->rowCount(), 3);
        const QStringList expected{"2|営業|3", "5|総務|0", "9|O'Neil|1"};
        // Panels are expected in number order, not in seeding order, and panelOf(i) makes row i
        // current, which is why isCurrent() holds for every panel in turn.
        for (int i = 0; i < 3; ++i) {
            CatgPanel *p = s->panelOf(i);
            QCOMPARE(QStringLiteral("%1|%2|%3").arg(p->CAT_NO->text(), p->CAT_NAME->text(), p->SIYO_KENSU->text()), expected[i]);
            QVERIFY(!p->SAKUJYO->isChecked());
            QCOMPARE(p->SIYO_KENSU->palette().color(QPalette::WindowText), QColor(Qt::magenta));
            QVERIFY(p->SIYO_KENSU->alignment() & Qt::AlignHCenter);
            QVERIFY(p->isCurrent());
        }
        // The work table holds the same rows, numbers as loaded kept beside them.
        QSqlQuery q(DataModule1()->DBISAMDatabase1.database());
        // The work table lives in the second (DBISAM) database; CAT_NO_MAE keeps the number each
        // row had when loaded, which is what lets the links follow a renumbered category.
        q.exec(QStringLiteral("select CAT_NO, CAT_NAME, SIYO_KENSU, SAKUJYO, CAT_NO_MAE from catg_itiran order by rowid"));
        QStringList work;
        while (q.next())
            work << QStringLiteral("%1|%2|%3|%4|%5").arg(q.value(0).toInt()).arg(q.value(1).toString()).arg(q.value(2).toInt())
                        .arg(q.value(3).toInt()).arg(q.value(4).toInt());
        QCOMPARE(work, (QStringList{"2|営業|3|0|2", "5|総務|0|0|5", "9|O'Neil|1|0|9"}));
        // The headings stand over each of the four panel columns.
        for (const QString &h : {QStringLiteral("削除"), QStringLiteral("Ｎｏ"), QStringLiteral("分類名"), QStringLiteral("使用数")}) {
            // Each heading has to occur four times, once over each column of panels on the page.
            int n = 0;
            for (QLabel *l : s->findChildren<QLabel *>())
                n += l->text() == h;
            QCOMPARE(n, 4);
        }
        QCOMPARE(s->Button_sounyu->text(), QStringLiteral("分類追加"));
        QCOMPARE(s->Button_insatu->text(), QStringLiteral("分類印刷"));
        QCOMPARE(s->Button_memo->text(), QStringLiteral("分類メモ"));
        QCOMPARE(s->Button_kousin->text(), QStringLiteral("更新"));
        // Only one panel is highlighted: the current one.
        s->panelOf(1);
        // After panelOf(1) exactly one panel on the page may report itself current, and it must be
        // the one for row 1.
        int current = 0;
        for (CatgPanel *p : s->findChildren<CatgPanel *>())
            current += p->isCurrent();
        QCOMPARE(current, 1);
        QCOMPARE(s->currentRow(), 1);
    }

    void addRowGoesFirstUnticked()
    {
        seed({"1:営業", "2:総務"});
        Tcatg_settei *s = open();
        // 分類追加 inserts the new row at the top and makes it current, so the earlier rows move down
        // by one, and 営業 is now at index 1.
        QTest::mouseClick(s->Button_sounyu, Qt::LeftButton);
        QCOMPARE(s->rowCount(), 3);
        QCOMPARE(s->currentRow(), 0);
        const catg::WorkRow &r = s->workRows().first();
        // Both the number and the number-as-loaded are 0 for a new row, and its number and
        // use-count fields are left blank rather than showing 0.
        QCOMPARE(r.catNo, 0);
        QCOMPARE(r.catNoMae, 0);
        QVERIFY(!r.sakujyo);
        QCOMPARE(s->workRows()[1].catName, QStringLiteral("営業"));
        CatgPanel *p = s->panelOf(0);
        QVERIFY(p->CAT_NO->text().isEmpty());
        QVERIFY(p->SIYO_KENSU->text().isEmpty());
        // Left without a number: nothing written, gone after the reload.
        m_env->prompter.answers = {true};
        // The answer queued above is used by the confirmation; only the success message is
        // recorded as an info, and the categories stay as seeded, because the row without a number
        // writes nothing.
        kousin(s);
        QCOMPARE(m_env->prompter.infos, QStringList{QStringLiteral("更新しました")});
        QVERIFY(!screenOpen());
        QCOMPARE(categories(), (QStringList{"1:営業", "2:総務"}));
    }

    void numberCheckRefuses()
    {
        seed({"3:営業", "5:総務"}, {"1:3"});
        Tcatg_settei *s = open();
        // Row 0, which holds number 3, is ticked for deletion, and row 1 is then also given 3; the
        // duplicate is reported even though the other row holding 3 is to be deleted.
        s->panelOf(0)->SAKUJYO->click();
        setNumber(s->panelOf(1), QStringLiteral("3"));
        s->panelOf(0);  // the focus elsewhere first
        kousin(s);
        // Only the duplicate message is shown, with no confirmation asked, and the screen stays
        // open with the offending number edit focused and its row current.
        QCOMPARE(m_env->prompter.all, QStringList{QStringLiteral("カテゴリＮＯが重複しています。)")});
        QVERIFY(screenOpen());
        QCOMPARE(s->currentRow(), 1);
        QCOMPARE(s->window()->focusWidget(), s->panelOf(1)->CAT_NO);
        QCOMPARE(categories(), (QStringList{"3:営業", "5:総務"}));
        QCOMPARE(links(), QStringList{"1:3"});
    }

    void nameCheck_data()
    {
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QStringList>("after");
        // The question names number 4, the category that already holds 取引先. Answering No stops at
        // once; answering Yes goes on to the usual confirmation, where No cancels and Yes writes
        // both categories under the same name.
        const QString q = QStringLiteral("カテゴリ名が重複しています。続行しますか？(NO=4)");
        QTest::newRow("No") << QList<bool>{false} << QStringList{q} << QStringList{"4:取引先", "6:総務"};
        QTest::newRow("Yes, then No") << QList<bool>{true, false}
                                      << QStringList{q, QStringLiteral("更新しますか？"), QStringLiteral("処理を取消ました。")}
                                      << QStringList{"4:取引先", "6:総務"};
        QTest::newRow("Yes, Yes") << QList<bool>{true, true}
                                  << QStringList{q, QStringLiteral("更新しますか？"), QStringLiteral("更新しました")}
                                  << QStringList{"4:取引先", "6:取引先"};
    }

    void nameCheck()
    {
        QFETCH(QList<bool>, answers);
        QFETCH(QStringList, said);
        QFETCH(QStringList, after);
        seed({"4:取引先", "6:総務"});
        Tcatg_settei *s = open();
        setName(s->panelOf(1), QStringLiteral("取引先"));
        m_env->prompter.answers = answers;
        kousin(s);
        QCOMPARE(m_env->prompter.all, said);
        // Every message is recorded in the order shown, so said also proves that nothing follows a
        // refusal.
        QCOMPARE(categories(), after);
    }

    // Renumbering (an exchange and a shift), a rename, a deletion and an
    // addition in one update; the links follow their categories.
    void updateWritesAll()
    {
        // Before: 1:A, 2:B, 3:C, 7:X, 8:Y. Then A→2, B→3, C→4, X and Y exchange 7 and 8, Y is
        // renamed, and a new row 1 is added. B, now numbered 3, is ticked for deletion, so link
        // 11:2 is dropped, 10:1→10:2, 10:3→10:4, 12:7→12:8, 12:8→12:7 and 13:8→13:7.
        seed({"1:A", "2:B", "3:C", "7:X", "8:Y"}, {"10:1", "10:3", "11:2", "12:7", "12:8", "13:8"});
        Tcatg_settei *s = open();
        setNumber(s->panelOf(0), QStringLiteral("2"));
        setNumber(s->panelOf(1), QStringLiteral("3"));
        setNumber(s->panelOf(2), QStringLiteral("4"));
        setNumber(s->panelOf(3), QStringLiteral("8"));
        setNumber(s->panelOf(4), QStringLiteral("7"));
        setName(s->panelOf(4), QStringLiteral("Y'改"));
        QTest::mouseClick(s->Button_sounyu, Qt::LeftButton);
        // After 分類追加 the new row is panel 0, and every earlier row has moved down one panel, so B
        // is now at panel 2.
        setNumber(s->panelOf(0), QStringLiteral("1"));
        setName(s->panelOf(0), QStringLiteral("新しい分類"));
        s->panelOf(2)->SAKUJYO->click();  // B, now numbered 3
        m_env->prompter.answers = {true};
        kousin(s);
        QCOMPARE(m_env->prompter.all, (QStringList{QStringLiteral("更新しますか？"), QStringLiteral("更新しました")}));
        QVERIFY(!screenOpen());
        QCOMPARE(categories(), (QStringList{"1:新しい分類", "2:A", "4:C", "7:Y'改", "8:X"}));
        QCOMPARE(links(), (QStringList{"10:2", "10:4", "12:7", "12:8", "13:7"}));
        // Besides the final list, the table must hold no category with a negative number after the
        // update.
        QVERIFY(scalar(QStringLiteral("select count(*) from T_CATG_SIMP where CAT_NO < 0")).toInt() == 0);
    }

    void confirmNoWritesNothing()
    {
        seed({"1:A"});
        Tcatg_settei *s = open();
        setName(s->panelOf(0), QStringLiteral("B"));
        // No at 更新しますか？ gives 処理を取消ました。, keeps the screen and its edits open, and writes nothing.
        m_env->prompter.answers = {false};
        kousin(s);
        QCOMPARE(m_env->prompter.all, (QStringList{QStringLiteral("更新しますか？"), QStringLiteral("処理を取消ました。")}));
        QVERIFY(screenOpen());
        QCOMPARE(categories(), QStringList{"1:A"});
    }

    void emptyRoster()
    {
        seed({});
        Tcatg_settei *s = open();
        QCOMPARE(s->rowCount(), 0);
        // With no categories every panel is hidden, yet 更新 still asks for confirmation and reports
        // success, writing nothing.
        for (CatgPanel *p : s->findChildren<CatgPanel *>())
            QVERIFY(!p->isVisible());
        m_env->prompter.answers = {true};
        kousin(s);
        QCOMPARE(m_env->prompter.all, (QStringList{QStringLiteral("更新しますか？"), QStringLiteral("更新しました")}));
        QVERIFY(categories().isEmpty());
    }

    // A statement refused by the server (number 7 taken meanwhile by another
    // workstation) after the exchange has run: both transactions are rolled
    // back, the roster is as before, the screen keeps the edits.
    void failingStatementLeavesRoster()
    {
        // Categories 3 and 5 exchange numbers, and a new category is to take 7, which this other
        // connection then inserts first, so the update fails on the primary key partway through.
        seed({"3:営業", "5:総務"}, {"1:3", "2:5", "3:3", "3:5"});
        Tcatg_settei *s = open();
        setNumber(s->panelOf(0), QStringLiteral("5"));
        setNumber(s->panelOf(1), QStringLiteral("3"));
        QTest::mouseClick(s->Button_sounyu, Qt::LeftButton);
        setNumber(s->panelOf(0), QStringLiteral("7"));
        setName(s->panelOf(0), QStringLiteral("新"));
        exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (7, :n)"), {{QStringLiteral("n"), QStringLiteral("他端末")}});
        m_env->prompter.answers = {true};
        kousin(s);
        QCOMPARE(m_env->prompter.errors.size(), 1);
        // Said in Japanese; the engine's words in the details.
        QVERIFY2(m_env->prompter.errors.first().contains(QStringLiteral("既に登録されている")),
                 qPrintable(m_env->prompter.errors.first()));
        QVERIFY2(m_env->prompter.details.first().contains(QStringLiteral("PRIMARY"), Qt::CaseInsensitive),
                 qPrintable(m_env->prompter.details.first()));
        QVERIFY(!m_env->prompter.infos.contains(QStringLiteral("更新しました")));
        QVERIFY(screenOpen());
        QCOMPARE(categories(), (QStringList{"3:営業", "5:総務", "7:他端末"}));
        QCOMPARE(links(), (QStringList{"1:3", "2:5", "3:3", "3:5"}));
        QCOMPARE(s->rowCount(), 3);
        // The screen's work rows keep the edits: row 1 is still 営業 with its new number 5 and the
        // number 3 it was loaded with, so a retry can run the same renumbering.
        QCOMPARE(s->workRows()[1].catNo, 5);
        QCOMPARE(s->workRows()[1].catNoMae, 3);
        // Mended (another number), the same update goes through.
        m_env->prompter.clear();
        // Only the new row's number changes, to 9. The exchange runs again from the original
        // roster: 3 and 5 swap names, and card 1's link moves 3→5, card 2's moves 5→3, and card
        // 3's two links trade places.
        setNumber(s->panelOf(0), QStringLiteral("9"));
        m_env->prompter.answers = {true};
        kousin(s);
        QVERIFY2(m_env->prompter.errors.isEmpty(), qPrintable(m_env->prompter.errors.join(QLatin1Char('\n'))));
        QCOMPARE(categories(), (QStringList{"3:総務", "5:営業", "7:他端末", "9:新"}));
        QCOMPARE(links(), (QStringList{"1:5", "2:3", "3:3", "3:5"}));
    }

    void badNamesRefusedBeforeWriting_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // 25 two-byte characters plus one single-byte letter come to 51 bytes, one over the
        // 50-byte limit quoted in the message.
        QTest::newRow("51 bytes") << (QString(25, QChar(0x5206)) + QLatin1Char('a'))
                                  << QStringLiteral("「分類名」が長すぎます。全角25文字／半角50文字（50バイト）まで入力できます（入力は51バイト）。");
        QTest::newRow("no Shift-JIS form") << QStringLiteral("営業😀") << QStringLiteral("分類名に使えない文字「😀」があります。");
    }

    void badNamesRefusedBeforeWriting()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        seed({"3:営業", "5:総務"});
        Tcatg_settei *s = open();
        // An exchange of 3 and 5 is pending when the bad name is refused, so the test shows that a
        // name refusal also stops the renumbering from being written.
        setNumber(s->panelOf(0), QStringLiteral("5"));
        setNumber(s->panelOf(1), QStringLiteral("3"));
        setName(s->panelOf(1), name);
        s->panelOf(0);
        m_env->prompter.answers = {true};
        kousin(s);
        // The refusal is the only message, so no confirmation was asked; the row with the bad name
        // becomes current, and its text is kept in the work rows for correction.
        QCOMPARE(m_env->prompter.all.size(), 1);
        QVERIFY2(m_env->prompter.all.first().startsWith(message), qPrintable(m_env->prompter.all.first()));
        QCOMPARE(s->currentRow(), 1);
        QCOMPARE(s->workRows()[1].catName, name);  // nothing lost
        QCOMPARE(categories(), (QStringList{"3:営業", "5:総務"}));
    }

    // The name edit takes no more than the work table's 100 bytes.
    void nameEditStopsAtWorkTableWidth()
    {
        seed({"1:A"});
        Tcatg_settei *s = open();
        CatgPanel *p = s->panelOf(0);
        p->CAT_NAME->setFocus();
        p->CAT_NAME->selectAll();
        // 101 key presses of 'x' leave exactly 100 characters in the edit, so the last press is
        // dropped.
        QTest::keyClicks(p->CAT_NAME, QString(101, QLatin1Char('x')));
        QCOMPARE(p->CAT_NAME->text().size(), 100);
    }

    void moreThanEightyRows()
    {
        QStringList cats;
        // 130 categories numbered 1 to 130 need two pages; card 1 is linked to 101, so the use
        // count and the link can be followed through a renumbering on the second page.
        for (int i = 1; i <= 130; ++i)
            cats << QStringLiteral("%1:分類%1").arg(i);
        seed(cats, {"1:101"});
        Tcatg_settei *s = open();
        QCOMPARE(s->rowCount(), 130);
        QCOMPARE(s->pageCount(), 2);
        QCOMPARE(s->page(), 0);
        // Filled down each column first.
        QCOMPARE(s->findChild<CatgPanel *>(QStringLiteral("Panel21"))->CAT_NO->text(), QStringLiteral("21"));
        // Row index 100 is the 101st row, so asking for its panel turns to page 1 (the second
        // page).
        CatgPanel *p = s->panelOf(100);
        QCOMPARE(s->page(), 1);
        QCOMPARE(p->CAT_NO->text(), QStringLiteral("101"));
        QCOMPARE(p->SIYO_KENSU->text(), QStringLiteral("1"));
        setName(p, QStringLiteral("百一"));
        setNumber(p, QStringLiteral("200"));
        // On page 1, Panel51 would show row 80 + 51 = 131, one past the last row, so it is hidden.
        QVERIFY(!s->findChild<CatgPanel *>(QStringLiteral("Panel51"))->isVisible());  // row 131 does not exist
        // Going back to page 0 keeps the edits made on page 1, because they live in the work rows
        // rather than only in the panels.
        s->setPage(0);
        QCOMPARE(s->workRows()[100].catName, QStringLiteral("百一"));
        m_env->prompter.answers = {true};
        kousin(s);
        QCOMPARE(m_env->prompter.infos, QStringList{QStringLiteral("更新しました")});
        QCOMPARE(scalar(QStringLiteral("select CAT_NAME from T_CATG_SIMP where CAT_NO = 200")).toString(), QStringLiteral("百一"));
        // Card 1's link follows category 101 to its new number 200.
        QCOMPARE(links(), QStringList{"1:200"});
    }

    // The category list prints the rows as they stand on the screen.
    void printsScreenRows()
    {
        seed({"1:営業", "2:総務", "3:取引先"}, {"5:1", "6:1"});
        Tcatg_settei *s = open();
        // Edits that are not saved: a rename, a deletion tick on 取引先, and a new row 44; the
        // printout must show all of them as they stand on the screen.
        setName(s->panelOf(1), QStringLiteral("総務・人事"));
        s->panelOf(2)->SAKUJYO->click();
        QTest::mouseClick(s->Button_sounyu, Qt::LeftButton);
        setNumber(s->panelOf(0), QStringLiteral("44"));
        setName(s->panelOf(0), QStringLiteral("未登録の分類"));
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("catg.pdf"));
        // The output PDF path is set only around the click and is then cleared, so later printing
        // is not redirected.
        ReportProject::setDefaultOutputPdf(pdf);
        QTest::mouseClick(s->Button_insatu, Qt::LeftButton);
        ReportProject::setDefaultOutputPdf(QString());
        QVERIFY2(m_env->prompter.errors.isEmpty(), qPrintable(m_env->prompter.errors.join(QLatin1Char('\n'))));
        QVERIFY(QFile::exists(pdf));
        const QStringList lines = pdfText(pdf).split(QLatin1Char('\n'));
        // Returns the first text line containing word with its spaces collapsed, or an empty
        // string when no line contains it.
        auto line = [&lines](const QString &word) {
            for (const QString &l : lines)
                if (l.contains(word))
                    return l.simplified();
            return QString();
        };
        QVERIFY(!line(QStringLiteral("分類一覧")).isEmpty());
        // The new row has no use count; 営業 has 2 from its two links, and the category ticked for
        // deletion is marked ○.
        QCOMPARE(line(QStringLiteral("未登録の分類")), QStringLiteral("44 未登録の分類"));
        QCOMPARE(line(QStringLiteral("営業")), QStringLiteral("1 営業 2"));
        QCOMPARE(line(QStringLiteral("総務")), QStringLiteral("2 総務・人事 0"));
        QCOMPARE(line(QStringLiteral("取引先")), QStringLiteral("○ 3 取引先 0"));
        // In screen order: the added row first.
        QVERIFY(lines.indexOf(QRegularExpression(QStringLiteral(".*未登録の分類.*"))) <
                lines.indexOf(QRegularExpression(QStringLiteral(".*営業.*"))));
        // Nothing reached the roster.
        QCOMPARE(categories(), (QStringList{"1:営業", "2:総務", "3:取引先"}));
    }

    void memoButtonOpensDialog()
    {
        seed({"1:A"});
        Tcatg_settei *s = open();
        bool shown = false;
        // The zero-delay timer runs once events are processed after the click has opened the memo
        // dialog; it records whether the dialog is visible and then rejects it, so the click does
        // not wait for a user.
        QTimer::singleShot(0, this, [&shown] {
            auto *d = dialog<Tmemo_toroku>();
            shown = d->isVisible();
            d->reject();
        });
        QTest::mouseClick(s->Button_memo, Qt::LeftButton);
        QVERIFY(shown);
    }

    void memoInsertThenUpdate()
    {
        // With the memo table emptied, the first 設定 has to insert a row, numbered 1.
        exec(QStringLiteral("delete from T_BUNRUI_MEMO"));
        auto *d = dialog<Tmemo_toroku>();
        QCOMPARE(d->windowTitle(), QStringLiteral("分類メモ"));
        d->show();
        QVERIFY(d->DBMemo1->toPlainText().isEmpty());
        // The two lines and the single quotes check that a line break and quote characters are
        // stored unchanged.
        d->DBMemo1->setPlainText(QStringLiteral("1行目\n2行目 'quote'"));
        m_env->prompter.answers = {true};
        QTest::mouseClick(d->Button_settei, Qt::LeftButton);
        QCOMPARE(m_env->prompter.all, (QStringList{QStringLiteral("設定しますか？"), QStringLiteral("設定しました。")}));
        QVERIFY(!d->isVisible());
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_BUNRUI_MEMO")).toInt(), 1);
        QCOMPARE(scalar(QStringLiteral("select BUNRUI_MEMO from T_BUNRUI_MEMO where BANGO = 1")).toString(),
                 QStringLiteral("1行目\n2行目 'quote'"));

        // Later: shown again and updated in place.
        m_env->prompter.clear();
        d->show();
        QCOMPARE(d->DBMemo1->toPlainText(), QStringLiteral("1行目\n2行目 'quote'"));
        d->DBMemo1->setPlainText(QStringLiteral("変更後"));
        m_env->prompter.answers = {true};
        QTest::mouseClick(d->Button_settei, Qt::LeftButton);
        // The count stays at one after the second 設定, so the row is updated in place rather than
        // added.
        QCOMPARE(scalar(QStringLiteral("select count(*) from T_BUNRUI_MEMO")).toInt(), 1);
        QCOMPARE(scalar(QStringLiteral("select BUNRUI_MEMO from T_BUNRUI_MEMO where BANGO = 1")).toString(), QStringLiteral("変更後"));

        // Declined: nothing stored, the edit stays; closing discards it.
        m_env->prompter.clear();
        d->show();
        d->DBMemo1->setPlainText(QStringLiteral("捨てる"));
        // No to 設定しますか？ leaves the dialog open with the edit intact; rejecting it and showing it
        // again reloads the stored text, which is still 変更後.
        m_env->prompter.answers = {false};
        QTest::mouseClick(d->Button_settei, Qt::LeftButton);
        QCOMPARE(m_env->prompter.all, (QStringList{QStringLiteral("設定しますか？"), QStringLiteral("設定しませんでした。")}));
        QVERIFY(d->isVisible());
        QCOMPARE(d->DBMemo1->toPlainText(), QStringLiteral("捨てる"));
        d->reject();
        QCOMPARE(scalar(QStringLiteral("select BUNRUI_MEMO from T_BUNRUI_MEMO where BANGO = 1")).toString(), QStringLiteral("変更後"));
        d->show();
        QCOMPARE(d->DBMemo1->toPlainText(), QStringLiteral("変更後"));
        d->reject();
    }

    void memoCut_data()
    {
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("cut");
        // 漢 counts as two bytes against a 1,024-byte limit. 512 of them fit exactly, and 513 are
        // cut back to 512. After one 'a', only 511 fit (1 + 1,022 = 1,023 bytes), because a 512th
        // would make 1,025. Plain letters are cut at exactly 1,024.
        const QString k(QChar(0x6F22));  // 漢
        QTest::newRow("exactly 1,024 bytes") << k.repeated(512) << k.repeated(512) << false;
        QTest::newRow("1,026 bytes") << k.repeated(513) << k.repeated(512) << true;
        QTest::newRow("not splitting a character") << (QStringLiteral("a") + k.repeated(520)) << (QStringLiteral("a") + k.repeated(511)) << true;
        QTest::newRow("single-byte") << QString(1100, QLatin1Char('x')) << QString(1024, QLatin1Char('x')) << true;
    }

    void memoCut()
    {
        QFETCH(QString, memo);
        QFETCH(QString, stored);
        QFETCH(bool, cut);
        exec(QStringLiteral("delete from T_BUNRUI_MEMO"));
        auto *d = dialog<Tmemo_toroku>();
        d->show();
        d->DBMemo1->setPlainText(memo);
        m_env->prompter.answers = {true};
        QTest::mouseClick(d->Button_settei, Qt::LeftButton);
        QVERIFY2(m_env->prompter.errors.isEmpty(), qPrintable(m_env->prompter.errors.join(QLatin1Char('\n'))));
        QCOMPARE(m_env->prompter.infos.last(), QStringLiteral("設定しました。"));
        // A cut adds a notice mentioning 切り捨て ahead of the usual 設定しました。, so there are two infos
        // when the memo was cut and one when it fitted.
        QCOMPARE(m_env->prompter.infos.size(), cut ? 2 : 1);
        if (cut)
            QVERIFY(m_env->prompter.infos.first().contains(QStringLiteral("切り捨て")));
        QCOMPARE(scalar(QStringLiteral("select BUNRUI_MEMO from T_BUNRUI_MEMO where BANGO = 1")).toString(), stored);
    }
};

int main(int argc, char **argv)
{
    MeisiApplication app(argc, argv);
    TestCatgSettei t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_catg_settei.moc"
