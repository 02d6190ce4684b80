// Several workstations on one roster served by a real Firebird server on
// loopback: concurrent adds and deletes, a conflicting update on the inquiry
// screen, categories stored from two workstations, and searches while links
// are rewritten.
#include "app/application.h"
#include "app/bunrui_sitei.h"
#include "app/datamodule.h"
#include "app/mainform.h"
#include "app/screens.h"
#include "app/meisi_syokai.h"
#include "app/syokai_widgets.h"
#include "core/card.h"
#include "core/profile.h"
#include "core/search.h"
#include "db/cardlist.h"
#include "db/cardstore.h"
#include "db/links.h"
#include "support/station.h"
#include "support/app_env.h"
#include "support/fb_server.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {



// Builds a complete card whose family name is the given marker, with a fixed company and date;
// later checks find cards by that family name.
card::Record cardNamed(const QString &sei, const QString &mei = QStringLiteral("太郎"))
{
    card::Record r;
    r.set("SIMEI_MAE", sei);
    r.set("SIMEI_ATO", mei);
    r.set("KAISYA_NAME", QStringLiteral("株式会社テスト"));
    r.set("KAISYA_ZENGO", 0);
    r.set("TOROKUBI", QDate(2024, 5, 1));
    return r;
}

// What one workstation was told.
struct Outcome {
    // Only cards that are still live are kept here; a deleted card's marker is removed.
    QHash<QString, int> live;           // card marker -> number it was saved under
    QHash<QString, QList<int>> ticks;   // card marker -> its categories
    int refused = 0;                    // adds refused and reported
    int retriedOk = 0;                  // adds that succeeded after a refusal
    // One message for each refusal, so its size equals refused. concurrentAdds checks this and
    // that no message is blank.
    QStringList refusalTexts;
    QStringList failures;               // anything that should not happen
};

// The save of 登録 in add mode, repeated after a refusal as the user would.
bool addWithRetry(CardStore &store, const QString &marker, const QList<int> &ticks, Outcome &out)
{
    // Up to 50 attempts. Each AppError counts as a refusal and keeps its message, and the next
    // attempt starts over with a number chosen afresh. Other exception types pass up to
    // runStation.
    for (int attempt = 0; attempt < 50; ++attempt) {
        try {
            const CardStore::Saved s = store.save(std::nullopt, cardNamed(marker), ticks);
            out.live.insert(marker, s.number);
            out.ticks.insert(marker, ticks);
            // Counted only when the save succeeded after at least one refusal.
            if (attempt > 0)
                ++out.retriedOk;
            return true;
        } catch (const AppError &e) {
            ++out.refused;
            out.refusalTexts << e.message();
        }
    }
    out.failures << QStringLiteral("%1: never saved").arg(marker);
    return false;
}

// One workstation's work, run on its own thread with its own connection. Exceptions derived from
// std::exception are recorded as failures rather than escaping the thread.
void runStation(const QString &rosterName, int ws, int adds, Outcome &out)
{
    try {
        Station st(rosterName);
        CardStore store(st.db);
        QStringList order;
        for (int i = 0; i < adds; ++i) {
            const QString marker = QStringLiteral("端末%1の%2").arg(ws).arg(i);
            // Two categories between 1 and 5; for example workstation 1, add 0 gives {1, 2}. For
            // workstations 1 to 4 the two are always different.
            const QList<int> ticks = {1 + i % 5, 1 + (i + ws) % 5};
            if (addWithRetry(store, marker, ticks, out))
                order << marker;
            // Now and then a card of this workstation goes and comes back.
            if (i % 10 == 9 && order.size() > 5) {
                const QString gone = order.takeAt(order.size() - 5);
                try {
                    // Deletes by the number this workstation was told when the card was saved.
                    store.deleteCard(out.live.value(gone));
                    out.live.remove(gone);
                } catch (const AppError &e) {
                    out.failures << QStringLiteral("delete of %1: %2").arg(gone, e.message());
                    // A failed delete skips the re-add.
                    continue;
                }
                // The card comes back under a new number with only category 5 and goes to the end
                // of the list.
                if (addWithRetry(store, gone, {5}, out))
                    order << gone;
            }
        }
        st.db.close();
    } catch (const std::exception &e) {
        out.failures << QString::fromUtf8(e.what());
    }
}

// Joins numbers with commas, for example [1, 2, 5] gives "1,2,5"; an empty list gives an empty
// string. Used only in a failure message.
QString joined(const QList<int> &l)
{
    QStringList out;
    for (int v : l)
        out << QString::number(v);
    return out.join(QLatin1Char(','));
}

}  // namespace

// init gives every case a fresh roster with categories 1 to 5 on the server shared by all cases.
class TestServerWorkstations : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void concurrentAdds();
    void refusedAddIsReportedAndRetried();
    void conflictingUpdateOnInquiryScreen();
    void categoriesFromTwoWorkstations();
    void searchWhileLinksAreRewritten();

private:
    std::unique_ptr<FbServer> m_server;
    QString m_roster;
    // Numbers the roster files, ws1.fdb, ws2.fdb and so on, so no case sees another case's cards.
    int m_seq = 0;
};

void TestServerWorkstations::initTestCase()
{
    m_server = std::make_unique<FbServer>();
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->error()));
}

void TestServerWorkstations::init()
{
    // A fresh roster for each case, with categories 1..5.
    m_roster = m_server->createRoster(QStringLiteral("ws%1.fdb").arg(++m_seq));
    // The connection closes when init returns, after the five categories are inserted.
    Station st(m_roster);
    for (int c = 1; c <= 5; ++c)
        st.exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (:n, :m)"),
                {{"n", c}, {"m", QStringLiteral("分類%1").arg(c)}});
}

void TestServerWorkstations::cleanup() {}

// Four threads with 250 adds each, plus their deletes and re-adds. Afterwards every told number,
// marker and link must match the roster exactly.
void TestServerWorkstations::concurrentAdds()
{
    constexpr int kStations = 4;
    constexpr int kAdds = 250;
    std::vector<Outcome> outcomes(kStations);
    std::vector<std::thread> threads;
    for (int ws = 0; ws < kStations; ++ws)
        threads.emplace_back(runStation, m_roster, ws + 1, kAdds, std::ref(outcomes[ws]));
    for (auto &t : threads)
        t.join();

    Station check(m_roster);
    QHash<QString, QList<int>> stored;  // marker -> numbers holding it
    for (const auto &r : check.rows(QStringLiteral("select M_NO, SIMEI_MAE from T_MEISI")))
        stored[r[1].toString()] << r[0].toInt();
    QHash<int, QList<int>> links;
    // Ordered by category, so each card's list is ascending, like the sorted expectation below.
    for (const auto &r : check.rows(QStringLiteral("select M_NO, CAT_NO from T_KANREN order by CAT_NO")))
        links[r[0].toInt()] << r[1].toInt();

    int told = 0, refused = 0;
    QSet<int> numbers;
    for (int ws = 0; ws < kStations; ++ws) {
        const Outcome &o = outcomes[ws];
        QVERIFY2(o.failures.isEmpty(), qPrintable(o.failures.join('\n')));
        QCOMPARE(o.refused, o.refusalTexts.size());
        for (const QString &t : o.refusalTexts)
            QVERIFY2(!t.trimmed().isEmpty(), "a refusal without a message");
        refused += o.refused;
        for (auto it = o.live.begin(); it != o.live.end(); ++it) {
            ++told;
            // Saved once, under the number the workstation was told.
            QCOMPARE(stored.value(it.key()), QList<int>{it.value()});
            QVERIFY(!numbers.contains(it.value()));
            numbers.insert(it.value());
            // The expected ticks are sorted and deduplicated to match the form of the stored
            // links.
            QList<int> want = o.ticks.value(it.key());
            std::sort(want.begin(), want.end());
            want.erase(std::unique(want.begin(), want.end()), want.end());
            QCOMPARE(links.value(it.value()), want);
        }
    }
    qInfo("%d cards saved, %d adds refused and retried", told, refused);
    // Nothing else in the roster: no card that a refused add left behind.
    QCOMPARE(check.scalar(QStringLiteral("select count(*) from T_MEISI")).toInt(), told);
    // No link without its card.
    QCOMPARE(check.scalar(QStringLiteral("select count(*) from T_KANREN k where not exists "
                                         "(select 1 from T_MEISI m where m.M_NO = k.M_NO)"))
                 .toInt(),
             0);
    // No freed number that a card holds.
    QCOMPARE(check.scalar(QStringLiteral("select count(*) from T_SAKUJYO_NO s join T_MEISI m on m.M_NO = s.M_NO")).toInt(), 0);
}

void TestServerWorkstations::refusedAddIsReportedAndRetried()
{
    Station a(m_roster), b(m_roster);
    CardStore storeA(a.db), storeB(b.db);
    // Both choose the next number at the same moment; B saves first.
    const int chosenByA = storeA.Common_m_no_saiban();
    const CardStore::Saved sb = storeB.save(std::nullopt, cardNamed(QStringLiteral("先")), {1});
    QCOMPARE(sb.number, chosenByA);
    card::Record r = cardNamed(QStringLiteral("後"));
    // The record's first value is set to the number B already holds, so A's write collides with
    // B's card.
    r.values[0] = chosenByA;
    try {
        storeA.writeCard(r, true);
        QFAIL("the second card under one number was not refused");
    } catch (const AppError &e) {
        // The refusal must name the number and say that no registration took place, and B's card
        // must stay as it was.
        QVERIFY2(e.message().contains(QString::number(chosenByA)), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("登録は行われていません")), qPrintable(e.message()));
    }
    QCOMPARE(a.scalar(QStringLiteral("select SIMEI_MAE from T_MEISI where M_NO = :n"), {{"n", chosenByA}}).toString(),
             QStringLiteral("先"));
    // The retry takes the next number.
    const CardStore::Saved sa = storeA.save(std::nullopt, cardNamed(QStringLiteral("後")), {2});
    // The retry chooses afresh and gets the following number.
    QCOMPARE(sa.number, chosenByA + 1);
    QCOMPARE(a.scalar(QStringLiteral("select count(*) from T_MEISI")).toInt(), 2);
    QCOMPARE(linksOf(a.db, sb.number), QList<int>{1});
    QCOMPARE(linksOf(a.db, sa.number), QList<int>{2});
}

void TestServerWorkstations::conflictingUpdateOnInquiryScreen()
{
    {
        Station st(m_roster);
        CardStore store(st.db);
        // Two cards on a fresh roster; the case expects the first, 山田, to be card 1.
        for (const QString &n : {QStringLiteral("山田"), QStringLiteral("佐藤")})
            store.save(std::nullopt, cardNamed(n), {});
    }
    // Workstation 1: the program with its inquiry screen on the server's roster.
    AppEnv env;
    // The program's current database is set to this case's roster before it starts.
    ProfileFile(env.envPath()).write(env::kCurrentDb, env::kPath, m_roster);
    env.start(true);
    auto *s = qobject_cast<Tmeisi_syokai *>(env.mainForm()->currentScreen());
    QVERIFY(s);
    QCOMPARE(s->Label_kensu->text(), QStringLiteral("2"));
    // The list model's row for card 1 is mapped through the filter to the row the view shows.
    const int row = s->listFilter()->proxyRow(s->listModel()->rowOf(1));
    QTableView *v = s->cxGrid1DBTableView1;
    // Clicking a cell in that row loads the card into the detail fields.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(row, 1)).center());
    QCOMPARE(s->detailText(QStringLiteral("cxDBTextEdit_sei")), QStringLiteral("山田"));

    // Workstation 2 changes the same card through the registration screen's store.
    Station other(m_roster);
    CardStore otherStore(other.db);
    // Workstation 2 reads card 1, changes the YAKUSYOKU field and writes it back, while
    // workstation 1 still shows the old values.
    card::Record changed = *otherStore.readCard(1);
    changed.set("YAKUSYOKU", QStringLiteral("課長"));
    otherStore.writeCard(changed, false);

    // Workstation 1 edits and saves: refused and reported, nothing overwritten.
    QTest::mouseClick(s->SpeedButton_syusei, Qt::LeftButton);
    auto *yakusyoku = qobject_cast<QLineEdit *>(s->detailControl(QStringLiteral("cxDBTextEdit_yakusyoku")));
    QVERIFY(yakusyoku);
    yakusyoku->setText(QStringLiteral("部長"));
    // Answers yes to the confirmation the save asks for.
    env.prompter.answers = {true};
    QTest::mouseClick(s->SpeedButton_toroku, Qt::LeftButton);
    // Exactly one error is reported, the success message does not appear, workstation 2's value is
    // kept, and the typed text stays in the field.
    QCOMPARE(env.prompter.errors.size(), 1);
    QVERIFY(!env.prompter.infos.contains(QStringLiteral("登録しました。再検索により一覧表が最新になります。")));
    QCOMPARE(other.scalar(QStringLiteral("select YAKUSYOKU from T_MEISI where M_NO = 1")).toString(), QStringLiteral("課長"));
    QCOMPARE(s->detailText(QStringLiteral("cxDBTextEdit_yakusyoku")), QStringLiteral("部長"));  // the typing stays

    // Loaded again, the card shows the other workstation's change; a save now goes through.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(row, 1)).center());
    QCOMPARE(s->detailText(QStringLiteral("cxDBTextEdit_yakusyoku")), QStringLiteral("課長"));
    qobject_cast<QLineEdit *>(s->detailControl(QStringLiteral("cxDBTextEdit_biko")))->setText(QStringLiteral("確認済"));
    env.prompter.answers = {true};
    QTest::mouseClick(s->SpeedButton_toroku, Qt::LeftButton);
    // Still only the one earlier error, so this save went through; both changes are now stored.
    QCOMPARE(env.prompter.errors.size(), 1);
    QCOMPARE(other.scalar(QStringLiteral("select YAKUSYOKU || '/' || BIKO from T_MEISI where M_NO = 1")).toString(),
             QStringLiteral("課長/確認済"));
}

void TestServerWorkstations::categoriesFromTwoWorkstations()
{
    Station st(m_roster);
    CardStore store(st.db);
    // A card with category 3 only.
    const int n = store.save(std::nullopt, cardNamed(QStringLiteral("共有")), {3}).number;

    // Workstation 1 opens the category dialog for the card (ticks loaded: 3).
    AppEnv env;
    ProfileFile(env.envPath()).write(env::kCurrentDb, env::kPath, m_roster);
    env.start(false);
    auto *dlg = dialog<Tbunrui_sitei>();
    QVERIFY(dlg);
    // The card is set before show, and processing events lets the dialog load the card's current
    // links (3).
    dlg->sitei_m_no = n;
    dlg->sitei_sei = QStringLiteral("共有");
    dlg->show();
    QCoreApplication::processEvents();
    // Workstation 2 stores 1 and 2 for the same card meanwhile.
    rewriteLinks(st.db, n, {1, 2});
    QCOMPARE(linksOf(st.db, n), (QList<int>{1, 2}));
    // Workstation 1 adds 4 to what it shows and stores: its choice replaces the links.
    const auto *model = dlg->Table_kanren_1();
    int item4 = -1;
    for (int i = 0; i < model->itemCount(); ++i)
        if (model->item(i).catNo == 4)
            item4 = i;
    QVERIFY(item4 >= 0);
    // The dialog's state is 3 plus 4. Storing it replaces workstation 2's {1, 2}, so the last
    // store wins.
    dlg->Table_kanren_1()->setTicked(item4, true);
    env.prompter.answers = {true};
    dlg->Button_setteiClick();
    QCOMPARE(env.prompter.errors, QStringList());
    QCOMPARE(linksOf(st.db, n), (QList<int>{3, 4}));

    // Both store at the same moment, many times: each link at most once, and
    // the card ends under one workstation's choice or under both (when the
    // two deletions ran before the two insertions); a refused store is reported.
    std::atomic<int> refusedStores{0};
    // Each thread has its own connection and rewrites the card's links 100 times. An AppError with
    // a message counts as a refused store; one without a message is ignored.
    auto hammer = [&](QList<int> ticks) {
        Station me(m_roster);
        for (int i = 0; i < 100; ++i) {
            try {
                rewriteLinks(me.db, n, ticks);
            } catch (const AppError &e) {
                if (!e.message().isEmpty())
                    ++refusedStores;
            }
        }
    };
    std::thread t1(hammer, QList<int>{1, 2});
    std::thread t2(hammer, QList<int>{2, 5});
    t1.join();
    t2.join();
    const QList<int> final = linksOf(st.db, n);
    QVERIFY2(final == (QList<int>{1, 2}) || final == (QList<int>{2, 5}) || final == (QList<int>{1, 2, 5}) ||
                 final == (QList<int>{2}) || final.isEmpty(),
             qPrintable(QStringLiteral("links %1").arg(joined(final))));
    // No category may be linked twice to the card.
    QCOMPARE(st.scalar(QStringLiteral("select count(*) from (select CAT_NO from T_KANREN where M_NO = :n "
                                      "group by CAT_NO having count(*) > 1)"),
                       {{"n", n}})
                 .toInt(),
             0);
    qInfo("%d stores refused while both stored", refusedStores.load());
}

void TestServerWorkstations::searchWhileLinksAreRewritten()
{
    constexpr int kCards = 40;
    // Two disjoint category sets, so any mix of them on one card is detectable.
    const QList<int> setX = {1, 2, 3}, setY = {4, 5};
    Station writer(m_roster);
    {
        CardStore store(writer.db);
        for (int i = 0; i < kCards; ++i)
            store.save(std::nullopt, cardNamed(QStringLiteral("検索%1").arg(i)), setX);
    }
    std::atomic<bool> done{false};
    std::atomic<int> rewrites{0};
    // Six rounds over all cards, alternating Y (even rounds) and X (odd rounds), so every card
    // ends on X. done is set only after the last rewrite.
    std::thread rewriter([&] {
        Station me(m_roster);
        for (int round = 0; round < 6; ++round)
            for (int m = 1; m <= kCards; ++m) {
                rewriteLinks(me.db, m, round % 2 ? setX : setY);
                ++rewrites;
            }
        done = true;
    });

    // The reader runs the category searches of the inquiry screen, reading
    // the links in the same snapshot as the list.
    Station reader(m_roster);
    int searches = 0;
    QStringList problems;
    const search::Search andX = search::categorySearch(setX, search::CategoryMode::And);
    const search::Search orXY = search::categorySearch({1, 2, 3, 4, 5}, search::CategoryMode::Or);
    // Keeps searching while the rewriter runs, and does at least five searches even if it finishes
    // first.
    while (!done || searches < 5) {
        // All three queries run in one transaction, so they read one snapshot. It only reads, so
        // it is rolled back.
        fb::Transaction tx(reader.db);
        fb::Query list(reader.db, tx), count(reader.db, tx), lk(reader.db, tx);
        // Binds a search statement, runs it and collects the first column, the card numbers.
        auto cards = [&](fb::Query &q, const search::Statement &s) {
            cardlist::bind(q, s);
            q.exec();
            QList<int> out;
            while (q.next())
                out << q.value(0).toInt();
            q.close();
            return out;
        };
        const QList<int> listedAnd = cards(list, andX.list);
        const QList<int> listedOr = cards(list, orXY.list);
        cardlist::bind(count, andX.count);
        count.exec();
        count.next();
        const int counted = count.value(0).toInt();
        count.close();
        lk.setSql(QStringLiteral("select M_NO, CAT_NO from T_KANREN order by M_NO, CAT_NO"));
        lk.exec();
        QHash<int, QList<int>> links;
        while (lk.next())
            links[lk.value(0).toInt()] << lk.value(1).toInt();
        lk.close();
        tx.rollback();
        ++searches;

        // Recomputes from the snapshot's links what each search must return: cards whose links are
        // exactly X for the AND search, and any card with links for the OR search. A card with any
        // other set was caught between the delete and the insert of a rewrite.
        QList<int> wantAnd, wantOr;
        for (int m = 1; m <= kCards; ++m) {
            const QList<int> l = links.value(m);
            if (!(l.isEmpty() || l == setX || l == setY))
                problems << QStringLiteral("card %1 half rewritten").arg(m);
            if (l == setX)
                wantAnd << m;
            if (!l.isEmpty())
                wantOr << m;
        }
        // The lists are compared in ascending card order, so the search results must come back in
        // that order too.
        if (listedAnd != wantAnd || counted != wantAnd.size() || listedOr != wantOr)
            problems << QStringLiteral("search %1 differs from its snapshot").arg(searches);
        // Stops at the first problem rather than repeating it.
        if (!problems.isEmpty())
            break;
    }
    rewriter.join();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    // 6 rounds x 40 cards = 240 rewrites.
    QCOMPARE(rewrites.load(), 6 * kCards);
    qInfo("%d searches during %d rewrites", searches, rewrites.load());
}

int main(int argc, char **argv)
{
    // The case with screens needs the program's application object.
    MeisiApplication app(argc, argv);
    TestServerWorkstations t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_server_workstations.moc"
