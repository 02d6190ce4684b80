// find: the cards that every word matches in any field, forgivingly.
#include "cli.h"
#include "commands.h"

#include "core/anysearch.h"
#include "core/search.h"
#include "db/anysearch_data.h"
#include "db/cardlist.h"
#include "db/firebird.h"

namespace cli {

namespace {

struct FindArgs {
    QList<anysearch::Word> words;
    bool byReading = false;
    bool variants = true;
};

FindArgs parseFind(const QStringList &args)
{
    // variants defaults to true: variant characters count as the same unless --no-itaiji is given.
    FindArgs a;
    QStringList words;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (arg == QLatin1String("--order")) {
            // If --order is the last argument, how is empty, and that fails the yomi/no check
            // below with a usage error.
            const QString how = i + 1 < args.size() ? args.at(++i) : QString();
            if (how != QLatin1String("yomi") && how != QLatin1String("no"))
                throw UsageError{QStringLiteral("find --order には yomi か no を指定して下さい。")};
            a.byReading = how == QLatin1String("yomi");
        } else if (arg == QLatin1String("--no-itaiji")) {
            a.variants = false;
        } else if (arg.startsWith(QLatin1String("--")) && words.isEmpty()) {
            throw UsageError{QStringLiteral("find: %1 というオプションはありません。").arg(arg)};
        } else {
            words << arg;
        }
    }
    // All words are joined into one string with spaces. parseWords then gets the same input
    // whether the words came as separate arguments or as one quoted argument.
    a.words = anysearch::parseWords(words.join(QLatin1Char(' ')));
    if (a.words.isEmpty())
        throw UsageError{QStringLiteral("find には探す言葉を指定して下さい。")};
    return a;
}

int runFind(fb::Database &db, const FindArgs &a)
{
    // The search data is looked up by the roster's database name.
    anysearch::Data &data = anysearch::dataFor(db.databaseName());
    std::vector<anysearch::Hit> hits = data.find(db, a.words, a.variants);
    if (a.byReading)
        data.orderByReading(hits);
    CardListModel cards;
    // Every hit becomes a row, from 0 to hits.size(), so nothing is cut off. The rows print in the
    // order of hits, by reading only if --order yomi was given.
    cards.append(data.rows(hits, 0, hits.size()));
    printCards(cards);
    // The count line comes after the list and uses the same count formatting as search.
    writeOut((QStringLiteral("件数：") + search::formatCount(cards.rowCount()) + QLatin1Char('\n')).toUtf8());
    return 0;
}

}  // namespace

Command findWordsCommand()
{
    return {{QStringLiteral("find")},
            "  find [--order yomi|no] [--no-itaiji] 言葉...\n"
            "                         どれかの項目に言葉をすべて含むカードの一覧と件数（全角半角・かなカナ・\n"
            "                         大文字小文字・長音・空白の違い、電話番号の区切り、異体字を問わない。\n"
            "                         --no-itaiji: 異体字を区別。--order yomi: 名前読み順）\n",
            [](const QString &, const QStringList &args, const Globals &) {
                return onRoster([a = parseFind(args)](fb::Database &db) { return runFind(db, a); });
            }};
}

}  // namespace cli
