// duplicates: groups of cards that look like one person or company.
#include "cli.h"
#include "commands.h"
#include "session.h"

#include "core/duplicates.h"
#include "db/card_transfer.h"

namespace cli {

namespace {

void runDuplicates(Session &s)
{
    nayose::Index index;
    // Fills the index from every card in the roster; groups() then returns the sets of cards that
    // look alike.
    transfer::loadRosterIndex(s.db(), index);
    const QList<nayose::Index::Group> groups = index.groups();
    QByteArray out;
    int cards = 0;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const nayose::Index::Group &grp = groups[g];
        // Groups are numbered from 1 in output. The header gives the card count and the reasons
        // the cards matched.
        out += QStringLiteral("グループ %1（%2 件）一致：%3\n").arg(g + 1).arg(grp.ids.size()).arg(nayose::reasonText(grp.reasons)).toUtf8();
        for (const int id : grp.ids) {
            const nayose::Index::Display d = index.display(id);
            // The name and company go through cell, so a tab or line break in a value cannot split
            // the output line.
            out += QStringLiteral("%1\t%2\t%3\n").arg(id).arg(cell(d.name), cell(d.company)).toUtf8();
        }
        out += '\n';
        // The running total of cards over all groups goes into the summary line at the end.
        cards += int(grp.ids.size());
        // Output is flushed every 64 KiB or so, as in printCards.
        if (out.size() > (1 << 16)) {
            writeOut(out);
            out.clear();
        }
    }
    // The summary line is always printed, even with no groups, as 0 groups and 0 cards.
    out += QStringLiteral("重複の可能性：%1 グループ　%2 件\n").arg(groups.size()).arg(cards).toUtf8();
    writeOut(out);
}

}  // namespace

Command duplicatesCommand()
{
    return {{QStringLiteral("duplicates")},
            "  duplicates             重複していそうなカードの組を出力します\n",
            [](const QString &, const QStringList &args, const Globals &) {
                if (!args.isEmpty())
                    throw UsageError{QStringLiteral("duplicates には引数を指定できません。")};
                return onSession([](Session &s) {
                    runDuplicates(s);
                    return 0;
                });
            }};
}

}  // namespace cli
