// bench_cards <roster.fdb> [<roster.fdb> ...] [--cards N] [--history-cost RUNS] [--search-cost RUNS]
//
// 登録 and 削除 on rosters of different sizes, beside each other: N cards
// (default 1,000) added through the registration path (CardStore::add: number
// choice, card record, the two passes over the links), N existing cards
// updated the same way, and N existing cards deleted (record, links, freed
// number). Each roster is copied first, so the cached rosters stay as they
// were. Goal: the same work on the largest roster takes at most 1.5 x the
// time on the smallest. Then the plan of every statement that a save,
// update, delete, category assignment or postcard extraction runs once per
// card, on the largest roster. --history-cost: the same work on the largest
// roster with the history triggers on and off (goal: at most 1.15 x), on
// copies alternating and on one copy switching them between batches;
// --search-cost: the same with the trigger of the any-field search's change
// table on and off (goal: at most 1.10 x).
// Then the duplicate check of 登録 (every rule, through the key table) for
// N new cards on each roster, beside the bare lookup of their keys (goal:
// at most 200 ms a check).
#include "bench_common.h"
#include "core/card.h"
#include "core/cardform.h"
#include "core/search.h"
#include "core/duplicates.h"
#include "db/card_keys.h"
#include "db/card_transfer.h"
#include "db/cardstore.h"
#include "db/firebird.h"
#include "db/postcard_extract.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <random>
#include <tuple>

namespace {

card::Record cardFor(int i)
{
    QStringList t(card::kColumnCount);
    auto set = [&](const char *col, const QString &v) { t[card::columnIndex(QLatin1String(col))] = v; };
    set("SIMEI_MAE", QStringLiteral("登録"));
    set("SIMEI_ATO", QStringLiteral("太郎%1").arg(i));
    set("YOMI", QStringLiteral("ﾄｳﾛｸ ﾀﾛｳ"));
    set("KAISYA_NAME", QStringLiteral("ベンチ商事"));
    set("C_YUBIN", QStringLiteral("100-0001"));
    set("C_JYUSYO_KEN", QStringLiteral("東京都"));
    set("C_JYUSYO_SI", QStringLiteral("千代田区"));
    set("C_JYUSYO_TYO", QStringLiteral("千代田1丁目"));
    set("C_TEL", QStringLiteral("03-1234-%1").arg(i % 10000, 4, 10, QLatin1Char('0')));
    return cardform::toRecord(t, 0);
}

struct Times {
    qint64 cards = 0;
    double add = 0, update = 0, del = 0;
};

qint64 scalar(fb::Database &db, const QString &sql)
{
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(sql);
    q.exec();
    const qint64 v = q.next() ? q.value(0).toLongLong() : 0;
    q.close();
    tx.rollback();
    return v;
}

// Which side of a comparison a batch of the work counts for, set up before
// it (interleaved runs switch triggers there); plain runs have one side.
using Side = std::function<int(fb::Database &, int batch)>;

// The work on a fresh copy of roster, in batches (each op kind split into
// that many); off: triggers switched off on the copy before the work.
std::array<Times, 2> runBatches(const QString &roster, int n, const QString &work, const QStringList &off, int batches,
                                const Side &side)
{
    const QString copy = QDir(work).filePath(QStringLiteral("copy.fdb"));
    QFile::remove(copy);
    if (!QFile::copy(roster, copy))
        throw AppError(QStringLiteral("cannot copy %1").arg(roster));
    // The copy on disk before the timing starts, so that the kernel writing
    // out a fresh copy of a large roster is not timed with the work.
    {
        QFile f(copy);
        if (!f.open(QIODevice::ReadWrite) || ::fsync(f.handle()) != 0)
            throw AppError(QStringLiteral("cannot write out %1").arg(copy));
    }
    std::array<Times, 2> t;
    {
        fb::Database db;
        db.setDatabaseName(copy);
        db.setCredentials(QStringLiteral("SYSDBA"), QStringLiteral("quartzine"));
        db.open();
        for (const QString &trigger : off)
            db.executeImmediate(QStringLiteral("alter trigger %1 inactive").arg(trigger));
        t[0].cards = t[1].cards = scalar(db, QStringLiteral("select count(*) from T_MEISI"));
        const int highest = int(scalar(db, QStringLiteral("select max(M_NO) from T_MEISI")));
        // Warm the engine's cache as a working program would have it.
        scalar(db, QStringLiteral("select count(*) from T_SAKUJYO_NO"));
        CardStore store(db);
        const QList<int> ticks{1, 5};
        const auto timed = [&](int count, double Times::*field, const std::function<void(int)> &op) {
            const int per = (count + batches - 1) / std::max(batches, 1);
            for (int b = 0; b * per < count; ++b) {
                const int s = side ? side(db, b) : 0;
                QElapsedTimer e;
                e.start();
                for (int i = b * per; i < std::min(count, (b + 1) * per); ++i)
                    op(i);
                t[s].*field += e.nsecsElapsed() / 1e6;
            }
        };

        timed(n, &Times::add, [&](int i) { store.add(cardFor(i), ticks); });

        // Existing cards spread over the roster.
        std::mt19937 rng(7);
        QList<int> picks;
        QSet<int> seen;
        while (picks.size() < n && seen.size() < highest) {
            const int m = 1 + int(rng() % uint(highest));
            if (!seen.contains(m)) {
                seen.insert(m);
                picks << m;
            }
        }
        timed(int(picks.size()), &Times::update, [&](int i) {
            std::optional<card::Record> r = store.readCard(picks[i]);
            if (!r)
                return;
            // A change of one field, as an office's correction is.
            const card::Record loaded = *r;
            r->set("C_TEL", QStringLiteral("03-9999-%1").arg(picks[i] % 10000, 4, 10, QLatin1Char('0')));
            store.update(*r, loaded, &ticks);
        });
        timed(int(picks.size()), &Times::del, [&](int i) { store.deleteCard(picks[i]); });
        db.close();
    }
    QFile::remove(copy);
    return t;
}

Times run(const QString &roster, int n, const QString &work, const QStringList &off = {})
{
    return runBatches(roster, n, work, off, 1, {})[0];
}

void plans(const QString &roster)
{
    fb::Database db;
    db.setDatabaseName(roster);
    db.setCredentials(QStringLiteral("SYSDBA"), QStringLiteral("quartzine"));
    db.open();
    fb::Transaction tx(db);
    const QStringList statements = {
        // Number choice, card record, links, freed number (CardStore).
        QStringLiteral("select min(M_NO) as M_NO from T_SAKUJYO_NO;"),
        QStringLiteral("delete from T_SAKUJYO_NO where M_NO =7 ;"),
        QStringLiteral("select max(M_NO) as M_NO from T_MEISI;"),
        QStringLiteral("select * from T_MEISI where M_NO =:prm_m_no;"),
        QStringLiteral("select M_NO from T_MEISI where M_NO =:prm_m_no;"),
        card::insertSql(),
        card::updateSql(),
        card::deleteSql(),
        QStringLiteral("select * from T_KANREN where M_NO =:prm_m_no"),
        QStringLiteral("delete from T_KANREN where CAT_NO = :OLD_CAT_NO and M_NO = :OLD_M_NO"),
        QStringLiteral("delete from T_KANREN where M_NO = :OLD_M_NO"),
        QStringLiteral("insert into T_KANREN (CAT_NO, M_NO) values (:CAT_NO, :M_NO)"),
        QStringLiteral("select * from T_SAKUJYO_NO where M_NO =:prm_m_no;"),
        QStringLiteral("insert into T_SAKUJYO_NO (M_NO) values (:M_NO)"),
        // The duplicate check of 登録: the cards that share a key, their keys made.
        QStringLiteral("select distinct M_NO from T_MEISI_KEY where KEY_HASH in (:K0, :K1, :K2)"),
        QStringLiteral("select first 5000 W.M_NO as MATI_NO, M.* from T_MEISI_KEY_MATI W left join T_MEISI M on M.M_NO = W.M_NO"),
        QStringLiteral("delete from T_MEISI_KEY where M_NO = :M_NO"),
        QStringLiteral("delete from T_MEISI_KEY_MATI where M_NO = :M_NO"),
        // Category assignment and the card's categories.
        QStringLiteral("select * from Kanren_Itiran_QUERY(:prm_m_no) order by cat_no_sentaku desc,cat_no_mast asc;"),
        QStringLiteral("select C.CAT_NO, C.CAT_NAME, CASE WHEN K.CAT_NO IS NULL THEN 0 ELSE 1 END FROM T_CATG_SIMP C "
                       "LEFT JOIN T_KANREN K ON K.CAT_NO = C.CAT_NO AND K.M_NO = :IN_M_NO ORDER BY C.CAT_NO"),
        QStringLiteral("select CAT_NO from T_KANREN where M_NO = :prm_m_no order by CAT_NO"),
        // Postcard extraction, once per selected card.
        postcard::kCardSql,
    };
    std::printf("plans on %s:\n", qPrintable(QFileInfo(roster).fileName()));
    for (const QString &s : statements) {
        fb::Query q(db, tx);
        q.setSql(s);
        QString one = s.simplified();
        if (one.size() > 90)
            one = one.left(87) + QStringLiteral("...");
        std::printf("  %-90s %s\n", qPrintable(one), qPrintable(q.plan().simplified()));
    }
    tx.rollback();
    db.close();
}

// The cost of some triggers (the history's, the search's change table): the
// same work on copies of one roster with them on and off, alternating; the
// best run of each. goal: the most the work may take with them, x without.
struct TriggerCost {
    const char *what;       // "history", "search data"
    QStringList triggers;
    double goal;
};

void triggerCost(const TriggerCost &cost, const QString &roster, int n, const QString &work, int runs)
{
    Times on, off;
    auto best = [](Times &b, const Times &t, bool first) {
        b.cards = t.cards;
        b.add = first ? t.add : std::min(b.add, t.add);
        b.update = first ? t.update : std::min(b.update, t.update);
        b.del = first ? t.del : std::min(b.del, t.del);
    };
    for (int i = 0; i < runs; ++i) {
        // Off first, then on first: the second copy of a run may find the
        // disk and the cache otherwise than the first.
        const bool offFirst = i % 2 == 0;
        Times a, b;
        if (offFirst) {
            a = run(roster, n, work, cost.triggers);
            b = run(roster, n, work);
        } else {
            b = run(roster, n, work);
            a = run(roster, n, work, cost.triggers);
        }
        best(off, a, i == 0);
        best(on, b, i == 0);
        std::printf("%s cost run %d: add %.0f / %.0f ms, update %.0f / %.0f ms, delete %.0f / %.0f ms (on / off, %s first)\n",
                    cost.what, i + 1, b.add, a.add, b.update, a.update, b.del, a.del, offFirst ? "off" : "on");
        std::fflush(stdout);
    }
    // The figures of each kind of work, with the triggers against without.
    const auto report = [&](const Times &with, const Times &without, const QString &how) {
        for (const auto &[what, a, b] : {std::tuple{"add", with.add, without.add}, std::tuple{"update", with.update, without.update},
                                         std::tuple{"delete", with.del, without.del}}) {
            const double ratio = b > 0 ? a / b : 0;
            bench::result(QStringLiteral("%1 %2 cards with the %3%4").arg(QLatin1String(what)).arg(n).arg(QLatin1String(cost.what), how),
                          with.cards, bench::ms(a), QStringLiteral("%1 without").arg(bench::ms(b)),
                          QStringLiteral("<= %1 x without (%2)").arg(cost.goal, 0, 'f', 2).arg(ratio, 0, 'f', 2),
                          ratio <= cost.goal);
        }
    };
    report(on, off, QString());
    // The same work on one copy, the triggers switched between batches of 50
    // (on, off, off, on, ...), each side half the cards: the drift of the
    // disk and the cache between the copies of the runs above falls on both
    // sides alike here.
    Times sum[2];
    for (int i = 0; i < runs; ++i) {
        bool active = true;
        const std::array<Times, 2> t =
            runBatches(roster, n, work, {}, std::max(1, n / 50), [&](fb::Database &db, int batch) {
                const bool want = batch % 4 == 0 || batch % 4 == 3;
                if (want != active) {
                    for (const QString &trigger : cost.triggers)
                        db.executeImmediate(QStringLiteral("alter trigger %1 %2").arg(trigger, want ? QStringLiteral("active")
                                                                                                    : QStringLiteral("inactive")));
                    active = want;
                    // A card added and deleted, untimed: the triggers are
                    // compiled again after a switch, which a program pays
                    // once an attachment.
                    CardStore warm(db);
                    warm.deleteCard(warm.add(cardFor(0), {1, 5}).number);
                }
                return want ? 0 : 1;
            });
        std::printf("%s cost, interleaved (half the cards each side), run %d: add %.0f / %.0f ms, update %.0f / %.0f ms, delete %.0f / %.0f ms (on / off)\n",
                    cost.what, i + 1, t[0].add, t[1].add, t[0].update, t[1].update, t[0].del, t[1].del);
        std::fflush(stdout);
        for (int s : {0, 1}) {
            sum[s].cards = t[s].cards;
            sum[s].add += t[s].add;
            sum[s].update += t[s].update;
            sum[s].del += t[s].del;
        }
    }
    for (Times &t : sum) {
        t.add /= runs;
        t.update /= runs;
        t.del /= runs;
    }
    report(sum[0], sum[1], QStringLiteral(", interleaved"));
}

}  // namespace

// The duplicate check of 登録 for n new cards, each sharing a mail address
// (in other case) with a card of the roster or a home phone; the bare
// figure is the key lookup alone for the same keys.
void duplicateCheck(const QString &roster, int n)
{
    fb::Database db;
    db.setDatabaseName(roster);
    db.setCredentials(QStringLiteral("SYSDBA"), QStringLiteral("quartzine"));
    db.open();
    const qint64 cards = scalar(db, QStringLiteral("select count(*) from T_MEISI"));
    if (!cardkeys::present(db)) {
        std::printf("roster of %9lld cards: no key table\n", cards);
        return;
    }
    const int highest = int(scalar(db, QStringLiteral("select max(M_NO) from T_MEISI")));
    CardStore store(db);
    std::mt19937 rng(11);
    QList<card::Record> probes;
    for (int i = 0; i < n; ++i) {
        card::Record r = cardFor(i);
        if (std::optional<card::Record> other = store.readCard(1 + int(rng() % uint(highest)))) {
            r.set("C_E_MAIL", other->text("C_E_MAIL").toUpper());
            r.set("P_TEL", other->text("C_TEL"));
        }
        probes << r;
    }
    double program = 0, bare = 0;
    int found = 0;
    QElapsedTimer e;
    for (const card::Record &r : std::as_const(probes)) {
        e.restart();
        nayose::Index index;
        transfer::loadCandidateIndex(db, r, index);
        found += index.find(r).isEmpty() ? 0 : 1;
        program += e.nsecsElapsed() / 1e6;
        e.restart();
        cardkeys::sharing(db, index.keys(r));
        bare += e.nsecsElapsed() / 1e6;
    }
    db.close();
    std::printf("roster of %9lld cards: duplicate check %.1f ms a card (key lookup alone %.1f ms), %d of %d found a match\n", cards,
                program / n, bare / n, found, n);
    bench::result(QStringLiteral("duplicate check of 登録 (every rule)"), cards, bench::ms(program / n), bench::ms(bare / n),
                  QStringLiteral("<= 200 ms a card"), program / n <= 200);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!qEnvironmentVariableIsSet("FIREBIRD_LOCK")) {
        static QTemporaryDir lock(QDir::tempPath() + QStringLiteral("/fblock-XXXXXX"));
        qputenv("FIREBIRD_LOCK", QFile::encodeName(lock.path()));
    }
    QStringList rosters;
    int n = 1000;
    int historyRuns = 0, searchRuns = 0;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--cards") && i + 1 < args.size())
            n = args[++i].toInt();
        else if (args[i] == QLatin1String("--history-cost") && i + 1 < args.size())
            historyRuns = args[++i].toInt();
        else if (args[i] == QLatin1String("--search-cost") && i + 1 < args.size())
            searchRuns = args[++i].toInt();
        else
            rosters << args[i];
    }
    if (rosters.isEmpty()) {
        std::fprintf(stderr, "usage: bench_cards <roster.fdb> [<roster.fdb> ...] [--cards N] [--history-cost RUNS] "
                             "[--search-cost RUNS]\n");
        return 2;
    }
    int rc = 0;
    try {
        QTemporaryDir work(QFileInfo(rosters.last()).absolutePath() + QStringLiteral("/bench_cards-XXXXXX"));
        QList<Times> all;
        for (const QString &r : rosters) {
            all << run(r, n, work.path());
            const Times &t = all.last();
            std::printf("roster of %9lld cards: add %d %8.0f ms (%.2f ms a card), update %8.0f ms, delete %8.0f ms\n", t.cards, n,
                        t.add, t.add / n, t.update, t.del);
            std::fflush(stdout);
        }
        if (all.size() > 1) {
            const Times &a = all.first(), &b = all.last();
            const QString small = QLocale::c().toString(a.cards);
            for (const auto &[what, big, base] : {std::tuple{"add", b.add, a.add}, std::tuple{"update", b.update, a.update},
                                                  std::tuple{"delete", b.del, a.del}}) {
                const double ratio = base > 0 ? big / base : 0;
                bench::result(QStringLiteral("%1 %2 cards (registration path)").arg(QLatin1String(what)).arg(n), b.cards,
                              bench::ms(big), QStringLiteral("%1 on %2 cards").arg(bench::ms(base), small),
                              QStringLiteral("<= 1.5 x on %1 cards (%2)").arg(small).arg(ratio, 0, 'f', 2), ratio <= 1.5);
            }
        }
        for (const QString &r : rosters)
            duplicateCheck(r, std::min(n, 200));
        plans(rosters.last());
        if (historyRuns > 0)
            triggerCost({"history", {QStringLiteral("T_MEISI_RIREKI"), QStringLiteral("T_KANREN_RIREKI")}, 1.15},
                        rosters.last(), n, work.path(), historyRuns);
        if (searchRuns > 0)
            triggerCost({"search data", {QStringLiteral("T_MEISI_HENKO")}, 1.10}, rosters.last(), n, work.path(), searchRuns);
    } catch (const AppError &e) {
        std::fprintf(stderr, "bench_cards: %s\n", qPrintable(e.message()));
        rc = 1;
    }
    fb::shutdown();
    return rc;
}
