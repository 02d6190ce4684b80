#pragma once
// The commands of meisi-cli: one file each (name_cmd.cpp) that reads its
// arguments and does its work, and the table (commands.cpp) that --help and
// the dispatch read. A new command is a new file and one line in the table.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace fb {
class Database;
}

namespace cli {

class Session;

// The options before the command.
struct Globals {
    QString iniPath;                // --ini
    std::optional<QString> roster;  // --roster
};

// A command line read and checked, ready to run; each returns the exit status.
struct Run {
    std::function<int(Session &)> onRoster;  // on the roster the session opens
    std::function<int()> alone;              // opens what it needs itself
    bool draws = false;                      // pages and PDF: fonts and painting
    bool engine = true;                      // alone: it may have used the engine
};

Run onSession(std::function<int(Session &)> work);
using RosterWork = std::function<int(fb::Database &)>;
Run onRoster(RosterWork work);

struct Command {
    QStringList names;
    const char *usage;  // its lines in --help
    // name: one of names; a mistake in args: UsageError.
    std::function<Run(const QString &name, const QStringList &args, const Globals &globals)> parse;
};

// Every command, in the order of --help.
const std::vector<Command> &commands();
const Command *findCommand(const QString &name);
QByteArray usage();

// The commands, one per file.
Command searchCommand();
Command findWordsCommand();  // find
Command transferCommand();  // export, import
Command duplicatesCommand();
Command postcardsCommand();  // postcards, labels, envelopes
Command cardsCommand();
Command indexesCommand();
Command upgradeCommand();
Command historyCommand();  // history, deleted, undelete
Command backupCommand();   // backup, restore
Command yubinCommand();
Command scanCommand();

}  // namespace cli
