// indexes: the indexes an older roster lacks, listed or added.
#include "cli.h"
#include "commands.h"
#include "session.h"

#include "db/roster_create.h"

#include <cstdio>

namespace cli {

namespace {

// The indexes every roster the system makes carries; an older roster lacks
// them. Adding an index is safe for the older clients.
int runIndexes(Session &s, bool add)
{
    const QList<roster::IndexDef> missing = roster::missingIndexes(s.db());
    QByteArray out;
    for (const roster::IndexDef &ix : missing)
        out += QStringLiteral("%1 %2 (%3%4)\n")
                   .arg(add ? QStringLiteral("作成:") : QStringLiteral("なし:"), QLatin1String(ix.table), QLatin1String(ix.columns),
                        ix.descending ? QStringLiteral(" 降順") : QString())
                   .toUtf8();
    writeOut(out);
    std::fflush(stdout);
    if (missing.isEmpty()) {
        writeOut(QStringLiteral("索引はすべてあります。\n").toUtf8());
        return 0;
    }
    if (!add)
        return 3;
    roster::addIndexes(s.db(), missing);
    writeOut(QStringLiteral("索引を%1個作成しました。\n").arg(missing.size()).toUtf8());
    return 0;
}

}  // namespace

Command indexesCommand()
{
    return {{QStringLiteral("indexes")},
            "  indexes [--add]        名簿にない検索用索引とカード番号の降順索引を出力します（足りないとき\n"
            "                         終了コード 3）。--add で作成します\n",
            [](const QString &, const QStringList &args, const Globals &) {
                if (!args.isEmpty() && args != QStringList{QStringLiteral("--add")})
                    throw UsageError{QStringLiteral("indexes: 使えるオプションは --add だけです。")};
                return onSession([add = !args.isEmpty()](Session &s) { return runIndexes(s, add); });
            }};
}

}  // namespace cli
