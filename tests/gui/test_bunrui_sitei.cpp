// The category assignment dialog: ticks loaded into kanren_1 from the
// roster, ticked first; 全ｸﾘｱ; 登録 rewriting the card's links; closing
// without 登録; and the link rewrite shared with the card save.
#include "app/application.h"
#include "app/bunrui_sitei.h"
#include "app/datamodule.h"
#include "app/picklist_grid.h"
#include "app/screens.h"
#include "db/links.h"
#include "support/station.h"
#include "support/app_env.h"
#include "support/roster_fixture.h"

#include <QDir>
#include <QFile>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

namespace {

// The dialog writes its links to this roster.
fb::Database &rosterDb() { return DataModule1()->IBDatabase1; }

void exec(const QString &sql, const QVariantMap &params = {}) { execIn(rosterDb(), sql, params); }

// Categories 1..n named "分類n" (some longer), replacing what was there.
void seedCategories(int n)
{
    // Links are removed together with the categories, so no earlier test's links remain.
    exec(QStringLiteral("delete from T_CATG_SIMP"));
    exec(QStringLiteral("delete from T_KANREN"));
    for (int i = 1; i <= n; ++i) {
        // Every seventh category gets the longer name; for example 7 and 14 become 取引先・協力会社グループ7
        // and 取引先・協力会社グループ14.
        const QString name = i % 7 == 0 ? QStringLiteral("取引先・協力会社グループ%1").arg(i) : QStringLiteral("分類%1").arg(i);
        exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (:n, :name)"),
             {{QStringLiteral("n"), i}, {QStringLiteral("name"), name}});
    }
}

void link(int mNo, int cat)
{
    exec(QStringLiteral("insert into T_KANREN (M_NO, CAT_NO) values (:m, :c)"),
         {{QStringLiteral("m"), mNo}, {QStringLiteral("c"), cat}});
}

// kanren_1 in table order: "no:ticked".
QStringList localTicks()
{
    // Reads the dialog's local kanren_1 table in rowid order, which is the order its rows were
    // loaded. Any nonzero CAT_NO_SENTAKU counts as ticked, giving "3:1" or "3:0".
    QSqlQuery q(DataModule1()->DBISAMDatabase1.database());
    q.exec(QStringLiteral("select CAT_NO_MAST, CAT_NO_SENTAKU from kanren_1 order by rowid"));
    QStringList out;
    while (q.next())
        out << QStringLiteral("%1:%2").arg(q.value(0).toInt()).arg(q.value(1).toInt() != 0 ? 1 : 0);
    return out;
}

// Builds the order the dialog is expected to load: ticked categories ascending, then the rest
// ascending. For example, ({12, 3}, 20) gives "3:1", "12:1", "1:0", "2:0", "4:0" and so on up to
// "20:0".
QStringList expectedTicks(const QList<int> &ticked, int n)
{
    QStringList out;
    QList<int> sorted = ticked;
    std::sort(sorted.begin(), sorted.end());
    for (int c : sorted)
        out << QStringLiteral("%1:1").arg(c);
    for (int i = 1; i <= n; ++i)
        if (!ticked.contains(i))
            out << QStringLiteral("%1:0").arg(i);
    return out;
}

void clickTick(Tbunrui_sitei *d, int item)
{
    // The grid is scrolled so the tick cell is inside the viewport; otherwise the centre of its
    // visualRect could fall outside it and the click would miss.
    const QModelIndex idx = d->Table_kanren_1()->tickIndexOf(item);
    d->cxGrid_kanren->scrollTo(idx);
    QTest::mouseClick(d->cxGrid_kanren->viewport(), Qt::LeftButton, {}, d->cxGrid_kanren->visualRect(idx).center());
}

int itemOfCategory(Tbunrui_sitei *d, int cat)
{
    // Linear search by category number; -1 when the category is not among the items.
    for (int i = 0; i < d->Table_kanren_1()->itemCount(); ++i)
        if (d->Table_kanren_1()->item(i).catNo == cat)
            return i;
    return -1;
}

Tbunrui_sitei *showFor(int mNo, const QString &sei = QStringLiteral("山田"), const QString &mei = QStringLiteral("太郎"))
{
    // The card number and name are set before show, because what the dialog shows is loaded at
    // show: a later show reloads from the roster.
    auto *d = dialog<Tbunrui_sitei>();
    d->sitei_m_no = mNo;
    d->sitei_sei = sei;
    d->sitei_mei = mei;
    d->show();
    return d;
}

}  // namespace

class TestBunruiSitei : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void cardWithoutLinks();
    void linkedCategoriesComeFirst();
    void nameLabel_data();
    void nameLabel();
    void gridLayout_data();
    void gridLayout();
    void wholeOnScreen();
    void clearAllThenStoreRemovesEveryLink();
    void storeTickJustClicked_data();
    void storeTickJustClicked();
    void spaceTicksTheFocusedBox();
    void decliningKeepsDialogAndLinks();
    void closeBoxChangesNothing();
    void rewriteLinks_data();
    void rewriteLinks();

private:
    std::unique_ptr<AppEnv> m_env;
};

void TestBunruiSitei::initTestCase()
{
    setupEmbeddedFirebird();
    m_env = std::make_unique<AppEnv>();
    // The tests check both databases right after start: the roster and DBISAMDatabase1, which
    // holds kanren_1.
    m_env->start(false);
    QVERIFY(rosterDb().isOpen());
    QVERIFY(DataModule1()->DBISAMDatabase1.isOpen());
    QVERIFY(dialog<Tbunrui_sitei>());
}

void TestBunruiSitei::cleanupTestCase() { m_env.reset(); }

void TestBunruiSitei::init()
{
    // Each test seeds its own categories and links; only the recorded prompts and queued answers
    // are reset here.
    m_env->prompter.clear();
    m_env->prompter.answers.clear();
}

void TestBunruiSitei::cardWithoutLinks()
{
    seedCategories(12);
    // Card 8's link must not show up as a tick for card 7.
    link(8, 5);  // another card's link
    auto *d = showFor(7);
    QCOMPARE(localTicks(), expectedTicks({}, 12));
    QCOMPARE(d->Table_kanren_1()->itemCount(), 12);
    QCOMPARE(d->Table_kanren_1()->item(0).name, QStringLiteral("分類1"));
    // Item 6 is category 7, the first with the long name.
    QCOMPARE(d->Table_kanren_1()->item(6).name, QStringLiteral("取引先・協力会社グループ7"));
    d->close();
}

void TestBunruiSitei::linkedCategoriesComeFirst()
{
    seedCategories(20);
    link(7, 12);
    link(7, 3);
    link(9, 1);
    auto *d = showFor(7);
    // Links were added as 12 then 3 but load as 3 then 12. Card 9's link to category 1 stays
    // unticked.
    QCOMPARE(localTicks(), expectedTicks({3, 12}, 20));
    // The grid shows them so: first cell ticked 3, second ticked 12.
    auto *m = d->Table_kanren_1();
    // Rows of the first column pair follow kanren_1 order: ticked 3, ticked 12, then unticked 1.
    QCOMPARE(m->data(m->index(0, KanrenGridModel::ColTick1), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(m->data(m->index(0, KanrenGridModel::ColCat1), KanrenGridModel::NumberRole).toInt(), 3);
    QCOMPARE(m->data(m->index(1, KanrenGridModel::ColCat1), KanrenGridModel::NumberRole).toInt(), 12);
    QCOMPARE(m->data(m->index(2, KanrenGridModel::ColTick1), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(m->data(m->index(2, KanrenGridModel::ColCat1), KanrenGridModel::NumberRole).toInt(), 1);
    d->close();
}

void TestBunruiSitei::nameLabel_data()
{
    QTest::addColumn<QString>("sei");
    QTest::addColumn<QString>("mei");
    QTest::addColumn<QString>("shown");
    QTest::newRow("both") << QStringLiteral("山田") << QStringLiteral("太郎") << QStringLiteral("山田 太郎");
    QTest::newRow("family name only") << QStringLiteral("髙橋") << QString() << QStringLiteral("髙橋 ");
}

void TestBunruiSitei::nameLabel()
{
    QFETCH(QString, sei);
    QFETCH(QString, mei);
    QFETCH(QString, shown);
    seedCategories(3);
    auto *d = showFor(7, sei, mei);
    QCOMPARE(d->Label_simei->text(), shown);
    QVERIFY(d->Label_simei->font().bold());
    QCOMPARE(d->Label_simei->palette().color(QPalette::WindowText), QColor(Qt::magenta));
    QCOMPARE(d->windowTitle(), QStringLiteral("カテゴリ指定"));
    QVERIFY(d->windowFlags() & Qt::Tool);
    QVERIFY(d->minimumSize() != d->maximumSize());  // sizeable
    d->close();
}

void TestBunruiSitei::gridLayout_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("rows");
    // Counts up to 30 give one row each; the larger counts check the row totals the model reports.
    QTest::newRow("5") << 5 << 5;
    QTest::newRow("30") << 30 << 30;
    QTest::newRow("40") << 40 << 30;
    QTest::newRow("60") << 60 << 30;
    QTest::newRow("61") << 61 << 31;
    QTest::newRow("130") << 130 << 70;
}

void TestBunruiSitei::gridLayout()
{
    QFETCH(int, count);
    QFETCH(int, rows);
    seedCategories(count);
    auto *d = showFor(7);
    auto *m = d->Table_kanren_1();
    QCOMPARE(m->rowCount(), rows);
    QCOMPARE(m->columnCount(), 4);
    QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("ﾁｪｯｸ"));
    QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("分類"));
    QCOMPARE(m->headerData(2, Qt::Horizontal).toString(), QStringLiteral("ﾁｪｯｸ"));
    QCOMPARE(m->headerData(3, Qt::Horizontal).toString(), QStringLiteral("分類"));
    // Every category in exactly one cell; down the first column, then the second.
    QList<int> seen(count, 0);
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < 4; ++c) {
            // itemAt returns -1 for an empty cell, which happens when the count does not fill the
            // last column.
            const int i = m->itemAt(m->index(r, c));
            if (i < 0)
                continue;
            // The tick cell and the name cell beside it must refer to the same item.
            QCOMPARE(m->itemAt(m->index(r, c % 2 == 0 ? c + 1 : c - 1)), i);  // tick and name together
            if (c % 2 == 0) {
                ++seen[i];
                QCOMPARE(m->tickIndexOf(i), m->index(r, c));
            }
        }
    QCOMPARE(seen, QList<int>(count, 1));
    // Items run down the first column: item 1 is on row 1.
    QCOMPARE(m->itemAt(m->index(1, 0)), 1);
    if (count > 30) {
        // Past 30 items, item 29 ends the first column and item 30 starts at the top of the second
        // pair.
        QCOMPARE(m->itemAt(m->index(29, 0)), 29);
        QCOMPARE(m->itemAt(m->index(0, 2)), 30);
    } else {
        QCOMPARE(m->itemAt(m->index(0, 2)), -1);
    }
    d->close();
}

void TestBunruiSitei::wholeOnScreen()
{
    // A 1366x768 screen at 125 % (set in main): 30 rows per column would
    // be taller than it; the dialog stays on it, title bar included, and the
    // grid scrolls instead.
    QScreen *screen = QGuiApplication::primaryScreen();
    // 1366 / 1.25 = 1092.8, which rounds to 1093. This confirms main's scale of 120 / 96 dpi is in
    // effect.
    QCOMPARE(screen->geometry().width(), qRound(1366 / 1.25));
    seedCategories(100);
    auto *d = showFor(7);
    // Closes the dialog even if a check below fails, so later tests start with it hidden.
    auto closed = qScopeGuard([d] { d->close(); });
    QVERIFY(QTest::qWaitForWindowExposed(d));
    const QRect avail = d->screen()->availableGeometry();
    // frameGeometry includes the title bar, so the whole window must fit in the available area.
    QVERIFY2(avail.contains(d->frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(d->frameGeometry().x()).arg(d->frameGeometry().y())
                            .arg(d->frameGeometry().width()).arg(d->frameGeometry().height())));
    // 100 categories give 60 rows, which do not fit, so the grid must be able to scroll.
    QCOMPARE(d->Table_kanren_1()->rowCount(), 60);
    QVERIFY(d->cxGrid_kanren->verticalScrollBar()->maximum() > 0);
}

void TestBunruiSitei::clearAllThenStoreRemovesEveryLink()
{
    seedCategories(15);
    link(7, 2);
    link(7, 9);
    link(7, 14);
    link(8, 9);
    auto *d = showFor(7);
    QTest::mouseClick(d->Button_cat_clr, Qt::LeftButton);
    // 全ｸﾘｱ untick everything but keeps the order: 2, 9 and 14 stay first.
    QCOMPARE(localTicks(), (QStringList{QStringLiteral("2:0"), QStringLiteral("9:0"), QStringLiteral("14:0"),
                                        QStringLiteral("1:0"), QStringLiteral("3:0"), QStringLiteral("4:0"),
                                        QStringLiteral("5:0"), QStringLiteral("6:0"), QStringLiteral("7:0"),
                                        QStringLiteral("8:0"), QStringLiteral("10:0"), QStringLiteral("11:0"),
                                        QStringLiteral("12:0"), QStringLiteral("13:0"), QStringLiteral("15:0")}));
    QCOMPARE(linksOf(rosterDb(), 7), (QList<int>{2, 9, 14}));  // nothing before 登録
    m_env->prompter.answers = {true};
    QTest::mouseClick(d->Button_settei, Qt::LeftButton);
    QCOMPARE(m_env->prompter.asked, QStringList{QStringLiteral("分類を登録しますか")});
    QCOMPARE(m_env->prompter.infos, QStringList{QStringLiteral("分類を登録しました")});
    QVERIFY(m_env->prompter.errors.isEmpty());
    // Yes stores the links and hides the dialog. Card 8's link to 9 is left alone.
    QVERIFY(!d->isVisible());
    QCOMPARE(linksOf(rosterDb(), 7), QList<int>{});
    QCOMPARE(linksOf(rosterDb(), 8), QList<int>{9});
}

void TestBunruiSitei::storeTickJustClicked_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("category");
    // Category 35 is in the second column pair; 95 is below the first 60 rows and is reached only
    // by clickTick's scroll.
    QTest::newRow("first column") << 40 << 4;
    QTest::newRow("second column") << 40 << 35;
    QTest::newRow("below the first 60") << 100 << 95;
}

void TestBunruiSitei::storeTickJustClicked()
{
    QFETCH(int, count);
    QFETCH(int, category);
    seedCategories(count);
    link(7, 1);
    auto *d = showFor(7);
    const int item = itemOfCategory(d, category);
    QVERIFY(item >= 0);
    clickTick(d, item);  // ticked, and 登録 pressed at once
    // The tick must hold at once, before any other event, since 登録 follows straight away.
    QVERIFY(d->Table_kanren_1()->item(item).ticked);
    m_env->prompter.answers = {true};
    QTest::mouseClick(d->Button_settei, Qt::LeftButton);
    QVERIFY(m_env->prompter.errors.isEmpty());
    // The expected links are ascending, and every category in the data rows is above 1.
    QCOMPARE(linksOf(rosterDb(), 7), (QList<int>{1, category}));
}

void TestBunruiSitei::spaceTicksTheFocusedBox()
{
    seedCategories(5);
    link(7, 2);
    auto *d = showFor(7);
    auto *m = d->Table_kanren_1();
    // The cursor starts on the first box (category 2, ticked).
    QCOMPARE(d->cxGrid_kanren->currentIndex(), m->tickIndexOf(0));
    QTest::keyClick(d->cxGrid_kanren, Qt::Key_Space);
    QVERIFY(!m->item(0).ticked);
    QTest::keyClick(d->cxGrid_kanren, Qt::Key_Down);
    QTest::keyClick(d->cxGrid_kanren, Qt::Key_Space);
    QVERIFY(m->item(1).ticked);
    // Space toggles the current box and the change reaches kanren_1 at once, without reordering
    // the rows.
    QCOMPARE(localTicks(), (QStringList{QStringLiteral("2:0"), QStringLiteral("1:1"), QStringLiteral("3:0"),
                                        QStringLiteral("4:0"), QStringLiteral("5:0")}));
    d->close();
}

void TestBunruiSitei::decliningKeepsDialogAndLinks()
{
    seedCategories(10);
    link(7, 3);
    auto *d = showFor(7);
    clickTick(d, itemOfCategory(d, 6));
    clickTick(d, itemOfCategory(d, 3));  // unticked
    const QStringList ticks = localTicks();
    // Answering No keeps the dialog open, keeps its ticks and leaves the roster unchanged.
    m_env->prompter.answers = {false};
    QTest::mouseClick(d->Button_settei, Qt::LeftButton);
    QCOMPARE(m_env->prompter.asked.size(), 1);
    QVERIFY(m_env->prompter.infos.isEmpty());
    QVERIFY(d->isVisible());
    QCOMPARE(localTicks(), ticks);
    QCOMPARE(linksOf(rosterDb(), 7), QList<int>{3});
    // Asked again and answered Yes, the same ticks go in.
    m_env->prompter.answers = {true};
    QTest::mouseClick(d->Button_settei, Qt::LeftButton);
    // Answered yes, the ticks already in the dialog are stored: 6 on, 3 off.
    QCOMPARE(linksOf(rosterDb(), 7), QList<int>{6});
}

void TestBunruiSitei::closeBoxChangesNothing()
{
    seedCategories(10);
    link(7, 3);
    link(7, 4);
    auto *d = showFor(7);
    clickTick(d, itemOfCategory(d, 9));
    QTest::mouseClick(d->Button_cat_clr, Qt::LeftButton);
    clickTick(d, itemOfCategory(d, 10));
    d->close();
    // Closing without 登録 asks nothing and leaves links 3 and 4 in the roster.
    QVERIFY(m_env->prompter.asked.isEmpty());
    QCOMPARE(linksOf(rosterDb(), 7), (QList<int>{3, 4}));
    // The next show starts again from the roster.
    d = showFor(7);
    // The clicks on 9 and 10 and the clear are gone after a reload.
    QCOMPARE(localTicks(), expectedTicks({3, 4}, 10));
    d->close();
}

void TestBunruiSitei::rewriteLinks_data()
{
    QTest::addColumn<QList<int>>("before");
    QTest::addColumn<QList<int>>("ticked");
    QTest::addColumn<QList<int>>("after");
    // Ticks in any order or repeated are stored once each, and linksOf returns them ascending: {5,
    // 2} gives {2, 5} and {4, 4} gives {4}.
    QTest::newRow("none to some") << QList<int>{} << QList<int>{5, 2} << QList<int>{2, 5};
    QTest::newRow("some to none") << QList<int>{1, 2, 3} << QList<int>{} << QList<int>{};
    QTest::newRow("kept and changed") << QList<int>{1, 2} << QList<int>{2, 7} << QList<int>{2, 7};
    QTest::newRow("a number twice") << QList<int>{} << QList<int>{4, 4} << QList<int>{4};
}

void TestBunruiSitei::rewriteLinks()
{
    QFETCH(QList<int>, before);
    QFETCH(QList<int>, ticked);
    QFETCH(QList<int>, after);
    exec(QStringLiteral("delete from T_KANREN"));
    const int card = 40000;  // above 16 bits: valid in the roster
    for (int c : before)
        link(card, c);
    // The neighbouring card 40001 must keep its link, so the rewrite touches only the given card.
    link(card + 1, 2);
    ::rewriteLinks(rosterDb(), card, ticked);
    QCOMPARE(linksOf(rosterDb(), card), after);
    QCOMPARE(linksOf(rosterDb(), card + 1), QList<int>{2});
}

int main(int argc, char **argv)
{
    // The test's screen: 1366x768 at 125 %, the smallest the program is
    // used on.
    QTemporaryDir screens;
    // Only on the offscreen platform: a one-screen config is written and the platform variable is
    // pointed at it. This is done before the application is constructed, because the platform is
    // set up then.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        const QString conf = screens.filePath(QStringLiteral("screens.json"));
        QFile f(conf);
        if (f.open(QIODevice::WriteOnly))
            f.write(R"({"screens":[{"name":"s1366","x":0,"y":0,"width":1366,"height":768,)"
                    R"("logicalDpi":120,"logicalBaseDpi":96,"dpr":1}]})");
        f.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + conf.toLocal8Bit());
    }
    MeisiApplication app(argc, argv);
    TestBunruiSitei t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_bunrui_sitei.moc"
