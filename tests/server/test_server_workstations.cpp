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
#include "core/cardform.h"
#include "support/save_faults.h"
#include "support/station.h"
#include "support/app_env.h"
#include "support/fb_server.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace {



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
    QHash<QString, int> live;           // card marker -> number it was saved under
    QHash<QString, QList<int>> ticks;   // card marker -> its categories
    int refused = 0;                    // adds refused and reported
    int retriedOk = 0;                  // adds that succeeded after a refusal
    QStringList refusalTexts;
    QStringList failures;               // anything that should not happen
};

// The save of 登録 in add mode, repeated after a refusal as the user would.
bool addWithRetry(CardStore &store, const QString &marker, const QList<int> &ticks, Outcome &out)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        try {
            const CardStore::Saved s = store.add(cardNamed(marker), ticks);
            out.live.insert(marker, s.number);
            out.ticks.insert(marker, ticks);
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

void runStation(const QString &rosterName, int ws, int adds, Outcome &out)
{
    try {
        Station st(rosterName);
        CardStore store(st.db);
        QStringList order;
        for (int i = 0; i < adds; ++i) {
            const QString marker = QStringLiteral("端末%1の%2").arg(ws).arg(i);
            const QList<int> ticks = {1 + i % 5, 1 + (i + ws) % 5};
            if (addWithRetry(store, marker, ticks, out))
                order << marker;
            // Now and then a card of this workstation goes and comes back.
            if (i % 10 == 9 && order.size() > 5) {
                const QString gone = order.takeAt(order.size() - 5);
                try {
                    store.deleteCard(out.live.value(gone));
                    out.live.remove(gone);
                } catch (const AppError &e) {
                    out.failures << QStringLiteral("delete of %1: %2").arg(gone, e.message());
                    continue;
                }
                if (addWithRetry(store, gone, {5}, out))
                    order << gone;
            }
        }
        st.db.close();
    } catch (const std::exception &e) {
        out.failures << QString::fromUtf8(e.what());
    }
}

QString joined(const QList<int> &l)
{
    QStringList out;
    for (int v : l)
        out << QString::number(v);
    return out.join(QLatin1Char(','));
}

}  // namespace

class TestServerWorkstations : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void concurrentAdds();
    void refusedAddIsReportedAndRetried();
    void inquirySave_data();
    void inquirySave();
    void writeFailsWholeOrNothing_data();
    void writeFailsWholeOrNothing();
    void categoriesFromTwoWorkstations();
    void searchWhileLinksAreRewritten();

private:
    std::unique_ptr<FbServer> m_server;
    QString m_roster;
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
    Station st(m_roster);
    for (int c = 1; c <= 5; ++c)
        st.exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (:n, :m)"),
                {{"n", c}, {"m", QStringLiteral("分類%1").arg(c)}});
}

void TestServerWorkstations::cleanup() {}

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
            QList<int> want = o.ticks.value(it.key());
            std::sort(want.begin(), want.end());
            want.erase(std::unique(want.begin(), want.end()), want.end());
            QCOMPARE(links.value(it.value()), want);
        }
    }
    qInfo("%d cards saved, %d adds refused and retried", told, refused);
    for (int ws = 0; ws < kStations; ++ws)
        for (const QString &t : outcomes[ws].refusalTexts)
            qInfo("refused: %s", qPrintable(t.left(200)));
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
    // An older program takes the highest number plus 1 itself and holds it
    // while this workstation saves: the save waits, finds the number taken
    // once the other commits, and takes the next one by itself.
    Station a(m_roster), b(m_roster);
    CardStore storeB(b.db);
    QCOMPARE(storeB.add(cardNamed(QStringLiteral("最初")), {1}).number, 1);
    fb::Transaction older(a.db);
    fb::Query q(a.db, older);
    q.setSql(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE) values (2, '先')"));
    q.exec();
    CardStore::Saved sb;
    std::thread saving([&] { sb = storeB.add(cardNamed(QStringLiteral("後")), {2}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    older.commit();
    saving.join();
    QCOMPARE(sb.number, 3);
    QCOMPARE(a.scalar(QStringLiteral("select SIMEI_MAE from T_MEISI where M_NO = 2")).toString(), QStringLiteral("先"));
    QCOMPARE(a.scalar(QStringLiteral("select count(*) from T_MEISI")).toInt(), 3);
    QCOMPARE(linksOf(a.db, 3), QList<int>{2});
}

void TestServerWorkstations::inquirySave_data()
{
    QTest::addColumn<QString>("story");
    QTest::newRow("changed elsewhere, saved again and again") << "conflict";
    QTest::newRow("changed elsewhere after a save") << "afterSave";
    QTest::newRow("untouched empty texts and nulls") << "untouched";
    QTest::newRow("deleted elsewhere") << "deleted";
}

void TestServerWorkstations::inquirySave()
{
    QFETCH(QString, story);
    {
        Station st(m_roster);
        CardStore store(st.db);
        // Card 1 and 2 as registration saves them (every text ''), card 3
        // with nulls only, as an import or an old program may leave it.
        for (const QString &n : {QStringLiteral("山田"), QStringLiteral("佐藤")}) {
            QStringList texts(card::kColumnCount, QString());
            for (int i = 0; i < card::kColumnCount; ++i)
                if (QByteArrayView(card::columns()[i].name) == "KAISYA_ZENGO")
                    texts[i] = QStringLiteral("0");
            card::Record r = cardform::toRecord(texts, 0);
            r.set("SIMEI_MAE", n);
            store.add(r, {});
        }
        st.exec(QStringLiteral("insert into T_MEISI (M_NO) values (3)"));
    }
    // Workstation 1: the program with its inquiry screen on the server's roster.
    AppEnv env;
    ProfileFile(env.envPath()).write(env::kCurrentDb, env::kPath, m_roster);
    env.start(true);
    auto *s = qobject_cast<Tmeisi_syokai *>(env.mainForm()->currentScreen());
    QVERIFY(s);
    QCOMPARE(s->Label_kensu->text(), QStringLiteral("3"));
    QTableView *v = s->cxGrid1DBTableView1;
    auto load = [&](int mNo) {
        const int row = s->listFilter()->proxyRow(s->listModel()->rowOf(mNo));
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(row, 1)).center());
    };
    auto edit = [&](const char *control, const QString &text) {
        auto *e = qobject_cast<QLineEdit *>(s->detailControl(QString::fromLatin1(control)));
        QVERIFY(e);
        e->setText(text);
    };
    // 修正内容登録 with the answers to "登録しますか" and, when asked, to the reload.
    auto save = [&](QList<bool> answers) {
        env.prompter.clear();
        env.prompter.answers = answers;
        QTest::mouseClick(s->SpeedButton_toroku, Qt::LeftButton);
    };
    const QString saved = QStringLiteral("登録しました。再検索により一覧表が最新になります。");
    auto refused = [&] {
        return env.prompter.asked.size() == 2 && env.prompter.asked[1].contains(QStringLiteral("読み込み直しますか")) &&
               !env.prompter.infos.contains(saved) && env.prompter.errors.isEmpty();
    };
    Station other(m_roster);
    CardStore otherStore(other.db);
    auto column = [&](const QString &sql) { return other.scalar(sql).toString(); };
    auto fullRow = [&](int mNo) { return cardRowText(other.db, mNo); };
    QTest::mouseClick(s->SpeedButton_syusei, Qt::LeftButton);

    if (story == QLatin1String("conflict")) {
        load(1);
        QCOMPARE(s->detailText(QStringLiteral("cxDBTextEdit_sei")), QStringLiteral("山田"));
        // Workstation 2 changes the same card through the registration screen's store.
        const card::Record before = *otherStore.readCard(1);
        card::Record changed = before;
        changed.set("YAKUSYOKU", QStringLiteral("課長"));
        otherStore.update(changed, before, nullptr);
        // Refused, however often it is pressed; the typing stays while the
        // user declines to reload.
        edit("cxDBTextEdit_yakusyoku", QStringLiteral("部長"));
        for (int click = 0; click < 3; ++click) {
            save({true, false});
            QVERIFY2(refused(), qPrintable(env.prompter.all.join('\n')));
            QCOMPARE(column(QStringLiteral("select YAKUSYOKU from T_MEISI where M_NO = 1")), QStringLiteral("課長"));
            QCOMPARE(s->detailText(QStringLiteral("cxDBTextEdit_yakusyoku")), QStringLiteral("部長"));
        }
        // Reloading shows the other workstation's change; a save now goes through.
        save({true, true});
        QVERIFY(refused());
        QCOMPARE(s->detailText(QStringLiteral("cxDBTextEdit_yakusyoku")), QStringLiteral("課長"));
        edit("cxDBTextEdit_biko", QStringLiteral("確認済"));
        save({true});
        QCOMPARE(env.prompter.infos, QStringList{saved});
        QCOMPARE(column(QStringLiteral("select YAKUSYOKU || '/' || BIKO from T_MEISI where M_NO = 1")),
                 QStringLiteral("課長/確認済"));
        // Loaded again by a click, the card shows what the roster holds.
        load(2);
        load(1);
        QCOMPARE(s->detailText(QStringLiteral("cxDBTextEdit_biko")), QStringLiteral("確認済"));
    } else if (story == QLatin1String("afterSave")) {
        load(1);
        edit("cxDBTextEdit_biko", QStringLiteral("一回目"));
        save({true});
        QCOMPARE(env.prompter.infos, QStringList{saved});
        QTest::mouseClick(s->SpeedButton_syusei, Qt::LeftButton);
        const card::Record before = *otherStore.readCard(1);
        card::Record changed = before;
        changed.set("YAKUSYOKU", QStringLiteral("課長"));
        otherStore.update(changed, before, nullptr);
        edit("cxDBTextEdit_biko", QStringLiteral("二回目"));
        save({true, false});
        QVERIFY2(refused(), qPrintable(env.prompter.all.join('\n')));
        QCOMPARE(column(QStringLiteral("select YAKUSYOKU || '/' || BIKO from T_MEISI where M_NO = 1")),
                 QStringLiteral("課長/一回目"));
        // A save right after its own save (nothing changed elsewhere) goes through.
        save({true, true});
        edit("cxDBTextEdit_biko", QStringLiteral("三回目"));
        save({true});
        QTest::mouseClick(s->SpeedButton_syusei, Qt::LeftButton);
        edit("cxDBTextEdit_biko", QStringLiteral("四回目"));
        save({true});
        QCOMPARE(env.prompter.infos, QStringList{saved});
        QCOMPARE(column(QStringLiteral("select YAKUSYOKU || '/' || BIKO from T_MEISI where M_NO = 1")),
                 QStringLiteral("課長/四回目"));
    } else if (story == QLatin1String("untouched")) {
        for (int mNo : {1, 3}) {
            const QString before = fullRow(mNo);
            load(mNo);
            save({true});
            QCOMPARE(env.prompter.infos, QStringList{saved});
            QCOMPARE(fullRow(mNo), before);
            QTest::mouseClick(s->SpeedButton_syusei, Qt::LeftButton);
        }
        // A blank-only condition (which skips nulls) still finds card 1.
        QCOMPARE(other.scalar(QStringLiteral("select count(*) from T_MEISI where YAKUSYOKU like '%' and M_NO = 1")).toInt(), 1);
        // An edit changes that field only.
        load(1);
        edit("cxDBTextEdit_biko", QStringLiteral("メモ"));
        save({true});
        QCOMPARE(column(QStringLiteral("select count(*) from T_MEISI where M_NO = 1 and (YAKUSYOKU is null or C_TEL is null)")),
                 QStringLiteral("0"));
    } else if (story == QLatin1String("deleted")) {
        load(2);
        otherStore.deleteCard(2);
        edit("cxDBTextEdit_biko", QStringLiteral("戻す"));
        save({true});
        QCOMPARE(env.prompter.infos, QStringList{saved});
        QCOMPARE(column(QStringLiteral("select BIKO from T_MEISI where M_NO = 2")), QStringLiteral("戻す"));
        // Written back, its number is no longer free: the next add takes 4.
        QCOMPARE(other.scalar(QStringLiteral("select count(*) from T_SAKUJYO_NO")).toInt(), 0);
        QCOMPARE(otherStore.add(cardNamed(QStringLiteral("次")), {}).number, 4);
    }
}

void TestServerWorkstations::writeFailsWholeOrNothing_data()
{
    QTest::addColumn<QString>("operation");
    for (const QString &op : savefaults::operations())
        QTest::newRow(qPrintable(op)) << op;
}

void TestServerWorkstations::writeFailsWholeOrNothing()
{
    QFETCH(QString, operation);
    Station st(m_roster);
    int steps = 0;
    const QStringList problems = savefaults::run(st.db, operation, &steps);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    QVERIFY(steps >= 2);
}

void TestServerWorkstations::categoriesFromTwoWorkstations()
{
    Station st(m_roster);
    CardStore store(st.db);
    const int n = store.add(cardNamed(QStringLiteral("共有")), {3}).number;

    // Workstation 1 opens the category dialog for the card (ticks loaded: 3).
    AppEnv env;
    ProfileFile(env.envPath()).write(env::kCurrentDb, env::kPath, m_roster);
    env.start(false);
    auto *dlg = dialog<Tbunrui_sitei>();
    QVERIFY(dlg);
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
    dlg->Table_kanren_1()->setTicked(item4, true);
    env.prompter.answers = {true};
    dlg->Button_setteiClick();
    QCOMPARE(env.prompter.errors, QStringList());
    QCOMPARE(linksOf(st.db, n), (QList<int>{3, 4}));

    // Both store at the same moment, many times: each link at most once, and
    // the card ends under one workstation's choice or under both (when the
    // two deletions ran before the two insertions); a refused store is reported.
    std::atomic<int> refusedStores{0};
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
    const QList<int> setX = {1, 2, 3}, setY = {4, 5};
    Station writer(m_roster);
    {
        CardStore store(writer.db);
        for (int i = 0; i < kCards; ++i)
            store.add(cardNamed(QStringLiteral("検索%1").arg(i)), setX);
    }
    std::atomic<bool> done{false};
    std::atomic<int> rewrites{0};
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
    while (!done || searches < 5) {
        fb::Transaction tx(reader.db);
        fb::Query list(reader.db, tx), count(reader.db, tx), lk(reader.db, tx);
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
        if (listedAnd != wantAnd || counted != wantAnd.size() || listedOr != wantOr)
            problems << QStringLiteral("search %1 differs from its snapshot").arg(searches);
        if (!problems.isEmpty())
            break;
    }
    rewriter.join();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    QCOMPARE(rewrites.load(), 6 * kCards);
    qInfo("%d searches during %d rewrites", searches, rewrites.load());
}

int main(int argc, char **argv)
{
    MeisiApplication app(argc, argv);
    TestServerWorkstations t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_server_workstations.moc"
