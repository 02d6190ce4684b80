// upgrade: brings a roster of an older program up to date with what newer
// versions add, and lists what it added.
#include "cli.h"
#include "commands.h"

#include "db/firebird.h"
#include "db/roster_create.h"

#include <cstdio>

namespace cli {

namespace {

// The additions the roster lacks, made one by one.
int added(fb::Database &db)
{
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
}

}  // namespace

Command upgradeCommand()
{
    return {{QStringLiteral("upgrade")},
            "  upgrade                新しい版で加わったもの（検索用索引、変更履歴など）のうち名簿にないものを作成し、\n"
            "                         作成したものを出力します\n",
            [](const QString &, const QStringList &args, const Globals &) {
                if (!args.isEmpty())
                    throw UsageError{QStringLiteral("upgrade には引数を指定できません。")};
                return onRoster(added);
            }};
}

}  // namespace cli
