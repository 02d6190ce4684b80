// search: the cards of a condition or of categories, as the inquiry screen
// lists them, with their count.
#include "cli.h"
#include "commands.h"
#include "session.h"

#include "core/error.h"
#include "core/search.h"
#include "db/cardlist.h"
#include "db/firebird.h"

#include <QSet>

#include <algorithm>

namespace cli {

namespace {

// Holds one text slot per search condition, in the order of the names table in parseSearch. A slot
// left empty means that condition was not given.
struct SearchArgs {
    QStringList texts = QStringList(search::kConditionCount);
    bool conditions = false;
    std::optional<search::CategoryMode> mode;
    QList<int> categories;
};

// Each condition option writes the text slot at its index in the names table. --and and --or both
// set the category mode; because they are different names, the repeat check misses them and the
// mode check refuses the pair instead.
SearchArgs parseSearch(Options &o)
{
    static const char *const names[search::kConditionCount] = {"--sei", "--mei",    "--si",  "--tyo",
                                                               "--kaisya", "--gyosyu", "--tel", "--yomi"};
    SearchArgs a;
    QSet<QString> seen;
    while (!o.atEnd()) {
        const QString name = o.next();
        if (seen.contains(name))
            throw UsageError{QStringLiteral("%1 が2回指定されています。").arg(name)};
        seen.insert(name);
        int index = -1;
        for (int i = 0; i < search::kConditionCount; ++i)
            if (name == QLatin1String(names[i]))
                index = i;
        if (index >= 0) {
            a.texts[index] = o.value(name);
            a.conditions = true;
        } else if (name == QLatin1String("--and") || name == QLatin1String("--or")) {
            if (a.mode)
                throw UsageError{QStringLiteral("--and と --or は同時に指定できません。")};
            a.mode = name == QLatin1String("--and") ? search::CategoryMode::And : search::CategoryMode::Or;
            a.categories = parseCategoryList(name, o.value(name));
        } else {
            throw UsageError{QStringLiteral("search: %1 というオプションはありません。").arg(name)};
        }
    }
    // Conditions and categories cannot be combined. With neither, every card is listed.
    if (a.mode && a.conditions)
        throw UsageError{QStringLiteral("検索条件と --and / --or は同時に指定できません。")};
    return a;
}

// The arguments are taken by value because the category list is sorted and deduplicated in place.
void runSearch(Session &s, SearchArgs a)
{
    search::Search statements;
    if (a.mode) {
        // The checklist holds each category once, in category number order;
        // a number that is not a category could never be ticked.
        QSet<int> known;
        {
            fb::Transaction tx(s.db());
            fb::Query q(s.db(), tx);
            q.setSql(QStringLiteral("select CAT_NO from T_CATG_SIMP"));
            q.exec();
            while (q.next())
                known.insert(q.value(0).toInt());
            q.close();
            tx.rollback();
        }
        // Sorting and removing duplicates means, for example, that 5,3,5 becomes 3,5. Unknown
        // numbers are then reported in ascending order, each once.
        std::sort(a.categories.begin(), a.categories.end());
        a.categories.erase(std::unique(a.categories.begin(), a.categories.end()), a.categories.end());
        QStringList missing;
        for (const int n : a.categories)
            if (!known.contains(n))
                missing.append(QString::number(n));
        if (!missing.isEmpty())
            throw AppError(QStringLiteral("分類番号 %1 は登録されていません。").arg(missing.join(QStringLiteral(", "))));
        // The category numbers are all known at this point, so categorySearch gets each number
        // once, in order.
        statements = search::categorySearch(a.categories, *a.mode);
    } else if (a.conditions) {
        statements = search::conditionSearch(a.texts);
    } else {
        statements = search::allCards();
    }

    // As the inquiry screen reads it: the count is the number of cards the
    // list read (one snapshot), which also holds for a condition that the
    // rows are checked against after the engine (see search::ExactCheck).
    fb::Transaction txList(s.db());
    fb::Query list(s.db(), txList);
    CardListModel cards;
    cardlist::bind(list, statements.list);
    list.exec();
    cards.fill(list, statements.list.checks);
    list.close();
    txList.rollback();
    const qint64 kensu = cards.rowCount();

    printCards(cards);
    // The cards are printed first, then the count line, formatted by search::formatCount.
    writeOut((QStringLiteral("件数：") + search::formatCount(kensu) + QLatin1Char('\n')).toUtf8());
}

}  // namespace

Command searchCommand()
{
    return {{QStringLiteral("search")},
            "  search [--sei 姓] [--mei 名] [--si 市郡] [--tyo 町村] [--kaisya 会社名] [--gyosyu 業種] [--tel 会社TEL] [--yomi 名前読み]\n"
            "                         条件検索（前方一致）。カードの一覧と件数を出力します\n"
            "  search --and 番号,番号,...   指定した分類すべてに属するカード\n"
            "  search --or 番号,番号,...    指定した分類のどれかに属するカード\n",
            [](const QString &, const QStringList &args, const Globals &) {
                Options o(args);
                return onSession([a = parseSearch(o)](Session &s) {
                    runSearch(s, a);
                    return 0;
                });
            }};
}

}  // namespace cli
