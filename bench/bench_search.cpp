// bench_search <roster.fdb> <LocalDb/SQL folder> [runs]
//
// The inquiry screen's searches on a large roster, each figure beside the
// bare engine's time for the same statements in the same run: the bare
// figure executes the list statement and fetches every row through the
// Firebird API without decoding (the rows read are the count, as in the
// program). Program and bare runs alternate; the first (cold) run of each is
// shown with the median.
//
//   all cards        全て表示: the first screenful shown, the longest stall of
//                    the event loop while the rest comes in, every row in
//                    and the count shown
//   prefix           検索開始 with a rare family name in 姓, and with 山﨑 in
//                    姓 and 太郎 in 名 (a character outside JIS X 0208: the
//                    rows are checked again on their bytes)
//   and / or         検索開始(and) / (or) over the three most used categories,
//                    measured as 全て表示
//   memory           resident memory of the all-cards list over the screen
//                    holding an empty list
#include "app/application.h"
#include "app/datamodule.h"
#include "app/meisi_syokai.h"
#include "app/meisi_toroku.h"
#include "app/prompter.h"
#include "app/syokai_widgets.h"
#include "bench_common.h"
#include "core/error.h"
#include "core/search.h"
#include "db/anysearch_data.h"
#include "db/cardlist.h"
#include "db/firebird.h"
#include "db/localstore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>

namespace {

class QuietPrompter : public Prompter {
public:
    bool ask(const QString &) override { return true; }
    void info(const QString &t) override { std::fprintf(stderr, "info: %s\n", qPrintable(t)); }
    void error(const QString &t) override { std::fprintf(stderr, "error: %s\n", qPrintable(t)); }
};

double rssMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Median of runs, in milliseconds.
double timeMs(int runs, const std::function<void()> &fn)
{
    QList<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer e;
        e.start();
        fn();
        t << e.nsecsElapsed() / 1e6;
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// The same statements straight through the API: rows fetched, nothing
// decoded; the rows read are the count.
struct Bare {
    fb::Database &db;
    fb::Transaction tx{db};
    fb::Query list{db, tx};
    qint64 rows = 0;
    explicit Bare(fb::Database &d) : db(d) {}
    void run(const search::Search &s)
    {
        if (tx.isActive())
            tx.rollback();
        cardlist::bind(list, s.list);
        list.exec();
        rows = 0;
        while (list.next())
            ++rows;
        list.close();
    }
    void runSql(const QString &sql)
    {
        if (tx.isActive())
            tx.rollback();
        list.setSql(sql);
        list.exec();
        rows = 0;
        while (list.next())
            ++rows;
        list.close();
    }
};

// One search as the user sees it: from the click to the first screenful
// drawn, to every row in with the count, and the longest gap between the
// ticks of a 5 ms timer over the whole time (the event loop's stall).
struct FillRun {
    double first = 0, whole = 0, stall = 0, handOver = 0;
};

// The list of either card screen: its loader and its view.
struct ListUnderTest {
    CardListLoader *loader;
    QTableView *view;
};

FillRun measureFill(const ListUnderTest &s, const std::function<void()> &click)
{
    FillRun r;
    QElapsedTimer t, tick;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        r.stall = std::max(r.stall, tick.nsecsElapsed() / 1e6);
        tick.start();
    });
    timer.start();
    tick.start();
    t.start();
    click();
    s.view->viewport()->repaint();
    r.first = t.nsecsElapsed() / 1e6;
    while (s.loader->isLoading())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    r.whole = t.nsecsElapsed() / 1e6;
    r.stall = std::max(r.stall, tick.nsecsElapsed() / 1e6);
    r.handOver = s.loader->longestHandOver();
    return r;
}

// The fill's figures beside the bare full fetch, program and bare alternating.
void fillResults(const char *what, qint64 cards, int runs, const ListUnderTest &s, const std::function<void()> &click,
                 const std::function<void()> &bareRun, qint64 *rows)
{
    QList<double> first, whole, stall, bare;
    double handOver = 0;
    for (int i = 0; i < runs; ++i) {
        FillRun f;
        if (i % 2 == 0) {
            f = measureFill(s, click);
            bare << bench::elapsedMs(bareRun);
        } else {
            bare << bench::elapsedMs(bareRun);
            f = measureFill(s, click);
        }
        first << f.first;
        whole << f.whole;
        stall << f.stall;
        handOver = std::max(handOver, f.handOver);
    }
    const bench::Timing b = bench::summarize(bare), f = bench::summarize(first), w = bench::summarize(whole),
                        st = bench::summarize(stall);
    const double worstStall = *std::max_element(stall.begin(), stall.end());
    std::printf("%-34s first rows %8.1f ms   whole %8.1f ms   stall %6.1f ms (worst %6.1f; longest block hand-over %.1f)   bare %8.1f ms   rows %9lld\n",
                what, f.median, w.median, st.median, worstStall, handOver, b.median, *rows);
    std::fflush(stdout);
    const QString w0 = QString::fromUtf8(what);
    const double share = b.median > 0 ? f.median / b.median : 0;
    bench::result(w0 + QStringLiteral(": first 50 rows shown"), cards, bench::figure(f), bench::figure(b),
                  QStringLiteral("<= 5% of bare (%1%)").arg(share * 100, 0, 'f', 1), share <= 0.05);
    bench::result(w0 + QStringLiteral(": longest event-loop stall"), cards,
                  QStringLiteral("%1 (worst run %2)").arg(bench::ms(st.median), bench::ms(worstStall)), QString(),
                  QStringLiteral("<= 100 ms"), worstStall <= 100);
    bench::ratioResult(w0 + QStringLiteral(": every row and the count"), cards, w, b, 1.5);
}

void line(const char *what, double screen, double bare, qint64 rows, const char *goal)
{
    std::printf("%-34s %10.1f ms   bare %10.1f ms   ratio %5.2f   rows %9lld   goal %s\n", what, screen, bare,
                bare > 0 ? screen / bare : 0.0, rows, goal);
    std::fflush(stdout);
}

void takeShot(Tmeisi_syokai *s, const QString &file)
{
    QTableView *v = s->cxGrid1DBTableView1;
    QItemSelectionModel *sel = v->selectionModel();
    sel->clearSelection();
    for (int row : {2, 3, 5, 8, 9})
        sel->select(v->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // A card filed under several categories, so that they show too.
    int row = 6;
    {
        fb::Transaction tx(s->IBDatabase);
        fb::Query q(s->IBDatabase, tx);
        q.setSql(QStringLiteral("select first 1 M_NO from T_KANREN where M_NO between 5 and 20 group by M_NO having count(*) >= 3"));
        q.exec();
        if (q.next())
            row = s->listFilter()->proxyRow(s->listModel()->rowOf(q.value(0).toInt()));
    }
    const QModelIndex cur = v->model()->index(row, 1);
    sel->setCurrentIndex(cur, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    s->cxGrid1DBTableView1CellClick(cur);
    CheckGridModel *m = s->catgModel();
    for (int i : {0, 3, 31})
        if (i < m->items().size())
            m->setChecked(i, true);
    v->setFocus();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300)
        QApplication::processEvents();
    s->grab().save(file);
    std::printf("screenshot %s\n", qPrintable(file));
}

// The any-field search (meisi-cli find, the search box) without the screen:
// the search data's first read and its load from the kept file, the look at
// the roster's changes before each search, the first 50 cards and the whole
// result with its count; beside the engine fetching every card's list row
// (the least any search of the roster itself would cost).
void findFigures(fb::Database &db, const QString &roster, qint64 cards, int runs, Bare &bare)
{
    QTemporaryDir cache;
    const QString file = cache.filePath(QStringLiteral("bench.idx"));
    anysearch::Data::setCacheFolder(cache.path());
    double build = 0, load = 0;
    {
        anysearch::Data first(file);
        build = bench::elapsedMs([&] { first.sync(db); });
    }
    anysearch::Data data(file);
    load = bench::elapsedMs([&] { data.sync(db); });
    const double fileMb = QFileInfo(file).size() / 1048576.0, rosterMb = QFileInfo(roster).size() / 1048576.0;
    std::printf("any-field search data: first read %.0f ms, load from the kept file %.0f ms, file %.1f MB (roster %.1f MB), in memory %.1f MB\n",
                build, load, fileMb, rosterMb, data.index().memoryBytes() / 1048576.0);
    bench::result(QStringLiteral("any-field search: first read of every card / load of the kept file"), cards,
                  bench::ms(load), bench::ms(build) + QStringLiteral(" (first read)"), QStringLiteral("(none)"), true);
    bench::result(QStringLiteral("any-field search: kept file against the roster file"), cards,
                  QStringLiteral("%1 MB").arg(fileMb, 0, 'f', 1), QStringLiteral("%1 MB").arg(rosterMb, 0, 'f', 1),
                  QStringLiteral("<= 30% (%1%)").arg(100 * fileMb / rosterMb, 0, 'f', 1), fileMb <= 0.3 * rosterMb);
    const bench::Timing look = bench::time(runs, [&] { data.sync(db); });
    bench::result(QStringLiteral("any-field search: the look at the roster's changes (none)"), cards, bench::figure(look),
                  QString(), QStringLiteral("(part of each search)"), true);

    // A two-character word on at most 1 % of the cards.
    QString rare;
    for (const char *w : {"佐藤", "鈴木", "田中", "伊藤", "山本", "中村", "小林", "加藤", "吉田", "山田", "松本", "井上",
                          "木村", "清水", "池田", "橋本", "阿部", "石川", "前田", "藤田", "小川", "岡田", "後藤", "長谷"}) {
        const auto hits = data.find(db, anysearch::parseWords(QString::fromUtf8(w)), true);
        if (qint64(hits.size()) * 100 <= cards && hits.size() * 1000 >= size_t(cards)) {
            rare = QString::fromUtf8(w);
            break;
        }
    }
    if (rare.isEmpty())
        rare = QStringLiteral("佐藤");
    const QString common = QStringLiteral("東京");
    struct Case {
        QString words, goalFirst, goalWhole;
        double first, whole;
    };
    const QList<Case> cases = {
        {rare, QStringLiteral("<= 100 ms"), QStringLiteral("<= 1 s"), 100, 1000},
        {common, QStringLiteral("<= 100 ms"), QString(), 100, 0},
        {common + QLatin1Char(' ') + rare + QStringLiteral(" co"), QStringLiteral("<= 150 ms"), QString(), 150, 0},
    };
    for (const Case &c : cases) {
        const QList<anysearch::Word> words = anysearch::parseWords(c.words);
        size_t found = 0;
        // First rows: the search stops at its 50th card, whose rows the list takes.
        const bench::Timing first50 = bench::time(runs, [&] {
            size_t n = 0;
            const std::vector<anysearch::Hit> hits =
                data.find(db, words, true, [&](const anysearch::Hit &) { return ++n < 50; });
            CardListModel list;
            list.append(data.rows(hits, 0, hits.size()));
        });
        const bench::Timing whole = bench::time(runs, [&] {
            const std::vector<anysearch::Hit> hits = data.find(db, words, true);
            CardListModel list;
            list.append(data.rows(hits, 0, hits.size()));
            found = hits.size();
        });
        // The engine's own floor for any scan: every card's list row fetched.
        const bench::Timing engine = bench::time(runs, [&] {
            bare.runSql(QStringLiteral("select") + search::kItiranKoumoku + QStringLiteral("from T_MEISI"));
        });
        std::printf("find %-24s first 50 %8.1f ms   whole %8.1f ms   cards %8zu   engine full fetch %8.1f ms (rows %lld)\n",
                    qPrintable(c.words), first50.median, whole.median, found, engine.median, bare.rows);
        const QString what = QStringLiteral("any-field search 「%1」 (%2 cards)").arg(c.words).arg(found);
        bench::result(what + QStringLiteral(": first 50 rows"), cards, bench::figure(first50),
                      bench::figure(engine) + QStringLiteral(" (every row fetched)"), c.goalFirst, first50.median <= c.first);
        if (c.whole > 0)
            bench::result(what + QStringLiteral(": every row and the count"), cards, bench::figure(whole),
                          bench::figure(engine) + QStringLiteral(" (every row fetched)"), c.goalWhole, whole.median <= c.whole);
    }
    // Ordering the whole result by reading (the CLI's --order yomi).
    std::vector<anysearch::Hit> all = data.find(db, anysearch::parseWords(common), true);
    const double order = bench::elapsedMs([&] { data.orderByReading(all); });
    bench::result(QStringLiteral("any-field search: %1 cards ordered by reading").arg(all.size()), cards, bench::ms(order),
                  QString(), QStringLiteral("<= 1.5 s at 10^6"), order <= 1500);
}

int run(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_search <roster.fdb> <LocalDb/SQL folder> [runs]\n");
        return 2;
    }
    const QString roster = QString::fromLocal8Bit(argv[1]);
    const QString sqlDir = QString::fromLocal8Bit(argv[2]);
    const int runs = argc > 3 ? QString::fromLatin1(argv[3]).toInt() : 3;
    // --shot file.png: a picture of the screen with a selection and a loaded
    // detail, taken before the measurements.
    QString shot;
    for (int i = 4; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--shot")
            shot = QString::fromLocal8Bit(argv[i + 1]);
    // --lists: the two all-cards lists only (inquiry and registration).
    bool listsOnly = false;
    for (int i = 4; i < argc; ++i)
        listsOnly = listsOnly || QByteArray(argv[i]) == "--lists";

    QTemporaryDir local;
    QuietPrompter prompter;
    Prompter::install(&prompter);
    TDataModule1 dm;
    dm.IBDatabase1.setDatabaseName(roster);
    dm.IBDatabase1.setCredentials(QStringLiteral("SYSDBA"), QStringLiteral("quartzine"));
    dm.IBDatabase1.open();
    dm.DBISAMDatabase1.setFolder(local.path());
    dm.DBISAMDatabase1.open();
    for (const QString &f : QDir(sqlDir).entryList({QStringLiteral("*.sql")})) {
        QFile file(QDir(sqlDir).filePath(f));
        file.open(QIODevice::ReadOnly);
        dm.DBISAMDatabase1.exec(QString::fromUtf8(file.readAll()));
    }

    Bare bare(dm.IBDatabase1);
    qint64 cards = 0;
    {
        fb::Transaction tx(dm.IBDatabase1);
        fb::Query q(dm.IBDatabase1, tx);
        q.setSql(QStringLiteral("select count(*) from T_MEISI"));
        q.exec();
        q.next();
        cards = q.value(0).toLongLong();
    }
    std::printf("roster %s: %lld cards, runs %d (median)\n", qPrintable(roster), cards, runs);

    auto *s = new Tmeisi_syokai;
    s->resize(1400, 900);
    const double rss0 = rssMb();
    s->show();  // FormShow: all cards listed
    QApplication::processEvents();

    if (!shot.isEmpty()) {
        takeShot(s, shot);
        if (runs == 0)
            return 0;
    }

    // Memory: the screen with an empty list, then with every card.
    s->Edit_ken_sei->setText(QStringLiteral("該当者なし"));
    s->SpeedButton_kensaku_jyokenClick();
    QApplication::processEvents();
    malloc_trim(0);
    const double rssEmpty = rssMb();
    s->SpeedButton_kensaku_subeteClick();
    s->waitForWholeList();
    QApplication::processEvents();
    malloc_trim(0);
    const double rssFull = rssMb();
    std::printf("%-34s %10.1f MB over the empty screen (list storage %.1f MB; process %.1f MB, before show %.1f MB)   goal <= 250 MB at 1e6\n",
                "memory of the all-cards list", rssFull - rssEmpty, s->listModel()->storageBytes() / 1048576.0, rssFull,
                rss0);
    bench::result(QStringLiteral("memory of the all-cards list"), cards,
                  QStringLiteral("%1 MB").arg(rssFull - rssEmpty, 0, 'f', 1), QString(), QStringLiteral("<= 250 MB"),
                  rssFull - rssEmpty <= 250);

    // All cards, on the inquiry list and then on registration's (the same
    // panel: read in blocks on an attachment of its own).
    qint64 allRows = 0;
    fillResults("all cards (全て表示)", cards, runs, {s->listLoader(), s->cxGrid1DBTableView1},
                [&] { s->SpeedButton_kensaku_subeteClick(); },
                [&] {
                    bare.run(search::allCards());
                    allRows = bare.rows;
                },
                &allRows);
    {
        auto *t = new Tmeisi_toroku;
        t->resize(1366, 745);
        t->show();  // FormShow: all cards listed
        t->listLoader()->waitForEnd();
        QApplication::processEvents();
        fillResults("registration: all cards (全て表示)", cards, runs, {t->listLoader(), t->cxGrid1DBTableView1},
                    [&] { t->SpeedButton_kensaku_subeteClick(); },
                    [&] {
                        bare.run({search::torokuAllCards(), {}});
                        allRows = bare.rows;
                    },
                    &allRows);
        t->close();
        delete t;
        QApplication::processEvents();
    }
    if (listsOnly)
        return 0;

    // A rare family name.
    const QString rare = QStringLiteral("勅使河原");
    QStringList texts(8);
    texts[0] = rare;
    s->SpeedButton_jyoken_clrClick();
    s->Edit_ken_sei->setText(rare);
    const bench::PairTiming pt = bench::timePair(
        runs,
        [&] {
            s->SpeedButton_kensaku_jyokenClick();
            s->waitForWholeList();
            QApplication::processEvents();
        },
        [&] { bare.run(search::conditionSearch(texts)); });
    line("prefix 姓 勅使河原 (検索開始)", pt.program.median, pt.bare.median, bare.rows, "<= 50 ms");
    bench::result(QStringLiteral("prefix 姓 (%1 cards)").arg(bare.rows), cards, bench::figure(pt.program),
                  bench::figure(pt.bare), QStringLiteral("<= 50 ms"), pt.program.median <= 50);
    {
        // For comparison: the same cards when the part before the first
        // wildcard also goes through STARTING WITH, which can use the index.
        if (bare.tx.isActive())
            bare.tx.rollback();
        const double sBare = timeMs(runs, [&] {
            if (bare.tx.isActive())
                bare.tx.rollback();
            bare.list.setSql(QStringLiteral("select ") + search::kItiranKoumoku +
                             QStringLiteral(" from T_MEISI where SIMEI_MAE starting with :pre and SIMEI_MAE like :pat order by M_NO"));
            bare.list.setParam(QStringLiteral("pre"), rare);
            bare.list.setParam(QStringLiteral("pat"), rare + QLatin1Char('%'));
            bare.list.exec();
            bare.rows = 0;
            while (bare.list.next())
                ++bare.rows;
            bare.list.close();
        });
        std::printf("  (with STARTING WITH on the text before the first wildcard: bare list %.1f ms, rows %lld)\n", sBare, bare.rows);
    }

    // A prefix holding a character outside JIS X 0208 (山﨑) with a second
    // condition: the engine cannot tell such characters apart, so the rows
    // it gives are checked again on their bytes (search::ExactCheck). The
    // bare figure fetches the engine's rows without that check.
    {
        QStringList nec(8);
        nec[0] = QStringLiteral("山﨑");
        nec[1] = QStringLiteral("太郎");
        s->SpeedButton_jyoken_clrClick();
        s->Edit_ken_sei->setText(nec[0]);
        s->Edit_ken_mei->setText(nec[1]);
        const bench::PairTiming nt = bench::timePair(
            runs,
            [&] {
                s->SpeedButton_kensaku_jyokenClick();
                s->waitForWholeList();
                QApplication::processEvents();
            },
            [&] { bare.run(search::conditionSearch(nec)); });
        std::printf("  (山﨑 and 太郎: the program lists %d cards of the engine's %lld)\n", s->listModel()->rowCount(), bare.rows);
        line("prefix 姓 山﨑 名 太郎 (checked)", nt.program.median, nt.bare.median, bare.rows, "<= 50 ms");
        bench::result(QStringLiteral("prefix 姓 山﨑 名 太郎, checked on the bytes (%1 cards)").arg(s->listModel()->rowCount()), cards,
                      bench::figure(nt.program), bench::figure(nt.bare), QStringLiteral("<= 50 ms"), nt.program.median <= 50);
        s->SpeedButton_jyoken_clrClick();
    }

    // The three most used categories.
    QList<int> top;
    {
        fb::Transaction tx(dm.IBDatabase1);
        fb::Query q(dm.IBDatabase1, tx);
        q.setSql(QStringLiteral("select first 3 CAT_NO from T_KANREN group by CAT_NO order by count(*) desc"));
        q.exec();
        while (q.next())
            top << q.value(0).toInt();
    }
    CheckGridModel *m = s->catgModel();
    for (int i = 0; i < m->items().size(); ++i)
        m->setChecked(i, top.contains(m->items()[i].no));
    std::printf("categories ticked: %d %d %d\n", top.value(0), top.value(1), top.value(2));
    for (const auto &[mode, name, button] :
         {std::tuple{search::CategoryMode::And, "and over 3 categories", &Tmeisi_syokai::SpeedButton_and_kensakuClick},
          std::tuple{search::CategoryMode::Or, "or over 3 categories", &Tmeisi_syokai::SpeedButton_or_kensakuClick}}) {
        QList<int> sorted = top;
        std::sort(sorted.begin(), sorted.end());
        const search::Search st = search::categorySearch(sorted, mode);
        qint64 rows = 0;
        fillResults(name, cards, runs, {s->listLoader(), s->cxGrid1DBTableView1}, [&] { (s->*button)(); },
                    [&] {
                        bare.run(st);
                        rows = bare.rows;
                    },
                    &rows);
        // Against the statement that grouped every link of the ticked
        // categories (the earlier one), both bare and alternating: same
        // cards, a fraction of the time.
        const search::Search grouped = search::categorySearchGrouped(sorted, mode);
        qint64 groupedRows = 0;
        const bench::PairTiming g = bench::timePair(
            runs, [&] { bare.run(st); },
            [&] {
                bare.run(grouped);
                groupedRows = bare.rows;
            });
        const double share = g.bare.median > 0 ? g.program.median / g.bare.median : 0;
        std::printf("  (bare %.1f ms against %.1f ms for the grouping statement, rows %lld and %lld: %.0f %%)\n", g.program.median,
                    g.bare.median, rows, groupedRows, 100.0 * share);
        bench::result(QString::fromUtf8(name) + QStringLiteral(": statement against the grouping one (bare)"), cards,
                      bench::figure(g.program), bench::figure(g.bare),
                      QStringLiteral("<= 25% of the grouping (%1%)%2")
                          .arg(share * 100, 0, 'f', 0)
                          .arg(groupedRows == rows ? QString() : QStringLiteral(", ROWS DIFFER")),
                      share <= 0.25 && groupedRows == rows);
        // The same cards by a join on the grouped links, for comparison.
        QStringList nos;
        for (int c : sorted)
            nos << QString::number(c);
        const QString join = QStringLiteral(
            "select m.M_NO, m.SIMEI_MAE, m.SIMEI_ATO, m.C_JYUSYO_SI, m.C_JYUSYO_TYO, m.KAISYA_NAME, m.GYOSYU_NAME, m.C_TEL, m.YOMI "
            "from (select M_NO from T_KANREN where CAT_NO in (%1) group by M_NO%2) k join T_MEISI m on m.M_NO = k.M_NO "
            "order by m.M_NO")
                                 .arg(nos.join(QLatin1Char(',')),
                                      mode == search::CategoryMode::And ? QStringLiteral(" having count(*) = %1").arg(sorted.size())
                                                                        : QString());
        const double jBare = timeMs(runs, [&] { bare.runSql(join); });
        std::printf("  (the same cards by a join of grouped links: bare list %.1f ms, rows %lld)\n", jBare, bare.rows);
        // What no statement avoids: the card numbers from the links, and
        // reading as many cards in card order without looking for them.
        const QString sub = mode == search::CategoryMode::And ? search::categoryAndLeadSubquery(sorted) : search::categoryOrSubquery(sorted);
        const double subBare = timeMs(runs, [&] { bare.runSql(sub); });
        const double readBare = timeMs(runs, [&] {
            bare.runSql(QStringLiteral("select first %1 ").arg(rows) + search::kItiranKoumoku + QStringLiteral(" from T_MEISI order by M_NO"));
        });
        std::printf("  (the floor: the card numbers alone %.1f ms; the first %lld cards read in card order %.1f ms; together %.0f %% of the grouping statement)\n",
                    subBare, rows, readBare, g.bare.median > 0 ? 100.0 * (subBare + readBare) / g.bare.median : 0.0);
    }
    std::printf("statement of the and-search:\n%s\n", qPrintable(search::categorySearch(top, search::CategoryMode::And).list.sql));
    findFigures(dm.IBDatabase1, roster, cards, runs, bare);
    s->close();  // deletes itself
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Prompter::install(nullptr);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("FIREBIRD_LOCK")) {
        static QTemporaryDir lock(QDir::tempPath() + QStringLiteral("/fblock-XXXXXX"));
        qputenv("FIREBIRD_LOCK", QFile::encodeName(lock.path()));
    }
    MeisiApplication app(argc, argv);
    int rc = 1;
    try {
        rc = run(argc, argv);
    } catch (const AppError &e) {
        std::fprintf(stderr, "bench_search: %s\n", qPrintable(e.message()));
    }
    fb::shutdown();
    return rc;
}
