/*
 * Checks that each save operation is all-or-nothing under injected database failures. run() seeds
 * a fixed roster and performs the chosen write once without a failure, recording the dump before
 * and after and counting statements and commits. It then repeats the write once for each statement
 * failure, commit failure and lost connection, reseeding before every try. Every faulted try must
 * throw AppError, leave the dump equal to the before or the after state, and pass
 * brokenInvariants.
 */
#include "save_faults.h"

#include "core/card.h"
#include "core/catg_plan.h"
#include "db/cardstore.h"
#include "db/catg_update.h"
#include "db/links.h"
#include "support/station.h"

#include <functional>

namespace savefaults {
namespace {

card::Record named(const QString &sei)
{
    // A minimal record: SIMEI_MAE set to sei, BIKO empty and KAISYA_ZENGO 0. Callers add M_NO
    // where they need it.
    card::Record r;
    r.set("SIMEI_MAE", sei);
    r.set("BIKO", QString());
    r.set("KAISYA_ZENGO", 0);
    return r;
}

// The update of card mNo as a screen does it: over the card as seeded.
void updateAs(fb::Database &db, int mNo, const QString &sei, const QList<int> &ticks)
{
    // loaded is rebuilt from the name that seed() gives card mNo, with BIKO null;
    // CardStore::update receives it together with the new record r.
    card::Record loaded = named(QStringLiteral("元%1").arg(mNo));
    loaded.set("M_NO", mNo);
    loaded.set("BIKO", QVariant());
    card::Record r = named(sei);
    r.set("M_NO", mNo);
    CardStore(db).update(r, loaded, &ticks);
}

// Cards 1, 2, 4 (2 under categories 1 and 2, 4 under 3); number 3 freed.
void seed(fb::Database &db)
{
    // Clearing all four tables makes each try start from the same state, whatever the previous try
    // left behind.
    for (const char *t : {"T_KANREN", "T_MEISI", "T_SAKUJYO_NO", "T_CATG_SIMP"})
        execIn(db, QStringLiteral("delete from %1").arg(QLatin1String(t)));
    for (int c = 1; c <= 3; ++c)
        execIn(db, QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (:n, :m)"),
               {{"n", c}, {"m", QStringLiteral("分類%1").arg(c)}});
    for (int m : {1, 2, 4})
        execIn(db, QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE, KAISYA_ZENGO) values (:n, :s, 0)"),
               {{"n", m}, {"s", QStringLiteral("元%1").arg(m)}});
    // Card 2 is linked to categories 1 and 2 and card 4 to category 3; card 1 has no links.
    for (auto [m, c] : {std::pair{2, 1}, {2, 2}, {4, 3}})
        execIn(db, QStringLiteral("insert into T_KANREN (M_NO, CAT_NO) values (:m, :c)"), {{"m", m}, {"c", c}});
    execIn(db, QStringLiteral("insert into T_SAKUJYO_NO (M_NO) values (3)"));
}

QStringList dump(fb::Database &db)
{
    QStringList out;
    // Each table becomes one line; right after seed() the links line is "links:2|1 2|2 4|3". Nulls
    // print as <null>, so they differ from an empty string.
    auto add = [&](const QString &title, const QString &sql) {
        QStringList rows;
        for (const QVariantList &r : rowsIn(db, sql)) {
            QStringList cells;
            for (const QVariant &v : r)
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            rows << cells.join(QLatin1Char('|'));
        }
        out << title + QLatin1Char(':') + rows.join(QLatin1Char(' '));
    };
    add(QStringLiteral("cards"), QStringLiteral("select M_NO, SIMEI_MAE from T_MEISI order by M_NO"));
    add(QStringLiteral("links"), QStringLiteral("select M_NO, CAT_NO from T_KANREN order by M_NO, CAT_NO"));
    add(QStringLiteral("freed"), QStringLiteral("select M_NO from T_SAKUJYO_NO order by M_NO"));
    add(QStringLiteral("categories"), QStringLiteral("select CAT_NO, CAT_NAME from T_CATG_SIMP order by CAT_NO"));
    return out;
}

QStringList brokenInvariants(fb::Database &db)
{
    QStringList out;
    // Each check passes when its query returns no rows.
    if (rowsIn(db, QStringLiteral("select 1 from T_KANREN k where not exists "
                                  "(select 1 from T_MEISI m where m.M_NO = k.M_NO)"))
            .size())
        out << QStringLiteral("a link points at a missing card");
    if (rowsIn(db, QStringLiteral("select 1 from T_SAKUJYO_NO s join T_MEISI m on m.M_NO = s.M_NO")).size())
        out << QStringLiteral("a freed number is held by a card");
    if (rowsIn(db, QStringLiteral("select 1 from T_KANREN k where not exists "
                                  "(select 1 from T_CATG_SIMP c where c.CAT_NO = k.CAT_NO)"))
            .size())
        out << QStringLiteral("a link points at a missing category");
    return out;
}

struct Operation {
    // Listed by operations() and matched exactly by run().
    QString name;
    std::function<void(fb::Database &)> prepare;  // after the seed, not counted
    // The write under test; prepare runs before it on every try, both with and without an injected
    // failure.
    std::function<void(fb::Database &)> write;
};

const QList<Operation> &table()
{
    // Static, so the list and the pointer that run() takes into it stay fixed for the life of the
    // process.
    static const QList<Operation> ops = {
        {QStringLiteral("add under a freed number"), {},
         [](fb::Database &db) { CardStore(db).add(named(QStringLiteral("新")), {1, 3}); }},
        {QStringLiteral("add under the next number"),
         [](fb::Database &db) { execIn(db, QStringLiteral("delete from T_SAKUJYO_NO")); },
         [](fb::Database &db) { CardStore(db).add(named(QStringLiteral("新")), {2}); }},
        {QStringLiteral("update"), {},
         [](fb::Database &db) { updateAs(db, 2, QStringLiteral("更新"), {3}); }},
        {QStringLiteral("update of a card deleted meanwhile"),
         [](fb::Database &db) { CardStore(db).deleteCard(4); },
         [](fb::Database &db) { updateAs(db, 4, QStringLiteral("戻し"), {1}); }},
        {QStringLiteral("delete"), {}, [](fb::Database &db) { CardStore(db).deleteCard(2); }},
        {QStringLiteral("category assignment"), {}, [](fb::Database &db) { rewriteLinks(db, 2, {2, 3}); }},
        {QStringLiteral("category maintenance update"), {},
         [](fb::Database &db) {
             // Loading, planning and running the plan all share the one transaction tx.
             fb::Transaction tx(db);
             QList<catg::WorkRow> rows = catg::loadCategories(db, tx);
             rows[0].catNo = 9;        // renumbered: its links follow
             rows[2].sakujyo = true;   // deleted with its links
             rows[1].catName = QStringLiteral("改名");
             catg::runPlan(db, tx, catg::planUpdate(rows));
         }},
    };
    return ops;
}

}  // namespace

QStringList operations()
{
    // Names in table order, for callers that loop over every operation.
    QStringList names;
    for (const Operation &o : table())
        names << o.name;
    return names;
}

QStringList run(fb::Database &db, const QString &operation, int *steps)
{
    const Operation *op = nullptr;
    // A linear search; if two names were the same, the last one would win.
    for (const Operation &o : table())
        if (o.name == operation)
            op = &o;
    // An unknown name comes back as a single problem string, not as an exception.
    if (!op)
        return {QStringLiteral("no operation %1").arg(operation)};

    auto fresh = [&] {
        seed(db);
        if (op->prepare)
            op->prepare(db);
    };
    // Once without a failure: what the whole write leaves, and its steps.
    fresh();
    const QStringList before = dump(db);
    // With 0 for both positions no failure is set; the counters read next give how many statements
    // and commits the write made.
    fb::faults::arm(0, 0);
    try {
        op->write(db);
    } catch (...) {
        fb::faults::disarm();
        throw;
    }
    const int statements = fb::faults::statements();
    const int commits = fb::faults::commits();
    fb::faults::disarm();
    const QStringList after = dump(db);

    QStringList problems;
    int tried = 0;
    // A statement or commit failing on its own, or the server gone from it
    // on (the rest of the write and anything that would mend it fail too).
    for (int kind = 0; kind < 3; ++kind) {
        // Kind 0 fails statement n, kind 1 fails commit n, and kind 2 loses the connection at
        // statement n. A write with 3 statements and 1 commit gives 3 + 1 + 3 = 7 tries.
        const int count = kind == 1 ? commits : statements;
        for (int n = 1; n <= count; ++n) {
            fresh();
            static const char *const kinds[] = {"statement", "commit", "connection lost at statement"};
            const QString where = QStringLiteral("%1 %2 of %3").arg(QLatin1String(kinds[kind])).arg(n).arg(count);
            bool failed = false;
            // The third argument is true only for kind 2, which marks the lost connection.
            fb::faults::arm(kind == 1 ? 0 : n, kind == 1 ? n : 0, kind == 2);
            try {
                op->write(db);
            } catch (const AppError &) {
                failed = true;
            }
            fb::faults::disarm();
            ++tried;
            const QStringList now = dump(db);
            // Every injected failure must reach the caller; a write that swallows one is listed as
            // a problem.
            if (!failed)
                problems << where + QStringLiteral(": the failure was not reported");
            // Comparing the full dumps catches a partial write in any of the four tables.
            if (now != before && now != after)
                problems << where + QStringLiteral(": half written: ") + now.join(QStringLiteral("; "));
            for (const QString &b : brokenInvariants(db))
                problems << where + QStringLiteral(": ") + b;
        }
    }
    // steps receives the number of faulted tries, 7 in the example above; a null pointer skips it.
    if (steps)
        *steps = tried;
    return problems;
}

}  // namespace savefaults
