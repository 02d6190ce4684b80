#pragma once
// Commands of meisi-cli that live in files of their own. Each takes its
// name and arguments: nothing when the name is not its own, else the work
// to do on the open roster (a mistake in the arguments: UsageError).
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace fb {
class Database;
}

namespace cli {

using RosterWork = std::function<int(fb::Database &)>;  // returns the exit status

// history, deleted, undelete
std::optional<RosterWork> historyCommand(const QString &name, const QStringList &args);
// upgrade
std::optional<RosterWork> upgradeCommand(const QString &name, const QStringList &args);

// Work that opens no roster first: returns the exit status.
using Work = std::function<int()>;
// backup, restore (roster: the --roster given, if any)
std::optional<Work> backupCommand(const QString &name, const QStringList &args, const std::optional<QString> &roster);

}  // namespace cli
