// upgrade: brings a roster of an older program up to date with what newer
// versions add, and lists what it added.
#include "cli.h"
#include "commands.h"

#include "db/firebird.h"
#include "db/roster_create.h"

#include <cstdio>

namespace cli {

std::optional<RosterWork> upgradeCommand(const QString &name, const QStringList &args)
{
    if (name != QLatin1String("upgrade"))
        return std::nullopt;
    if (!args.isEmpty())
        throw UsageError{QStringLiteral("upgrade には引数を指定できません。")};
    return RosterWork([](fb::Database &db) {
        const QList<roster::MissingAddition> missing = roster::missingAdditions(db);
        if (missing.isEmpty()) {
            writeOut(QStringLiteral("名簿は最新です。追加するものはありません。\n").toUtf8());
            return 0;
        }
        // Each addition is said as soon as it is made: a failure later leaves
        // the earlier ones made.
        for (const roster::MissingAddition &m : missing) {
            roster::addMissing(db, {m}, roster::deliveredScriptFolder());
            writeOut((QStringLiteral("追加: ") + roster::describe(m) + QLatin1Char('\n')).toUtf8());
            std::fflush(stdout);
        }
        return 0;
    });
}

}  // namespace cli
