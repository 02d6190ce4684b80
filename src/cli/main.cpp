// meisi-cli: the roster from the command line, for administrators and
// scripts. Every rule comes from the code the screens use: the statement
// builders, the card list, the card store, the export, the address
// extraction and the report engine. Each command reads its arguments and
// writes its results in a file of its own (commands.h); this one reads the
// options before the command and runs it.
#include "cli.h"
#include "commands.h"
#include "session.h"
#include "stopping.h"

#include "db/engine_error.h"
#include "db/firebird.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

using namespace cli;

struct CommandLine {
    Globals globals;
    QString name;
    QStringList rest;
    bool help = false;
};

CommandLine parseCommandLine(const QStringList &args)
{
    CommandLine c;
    qsizetype i = 0;
    for (; i < args.size() && args[i].startsWith(QLatin1Char('-')); ++i) {
        QString a = args[i];
        std::optional<QString> inlineValue;
        if (const qsizetype eq = a.indexOf(QLatin1Char('=')); a.startsWith(QLatin1String("--")) && eq > 0) {
            inlineValue = a.mid(eq + 1);
            a.truncate(eq);
        }
        auto value = [&]() -> QString {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= args.size())
                throw UsageError{QStringLiteral("%1 には値を指定して下さい。").arg(a)};
            return args[++i];
        };
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            c.help = true;
            return c;
        }
        if (a == QLatin1String("--ini")) {
            c.globals.iniPath = value();
            if (c.globals.iniPath.isEmpty())
                throw UsageError{QStringLiteral("--ini には環境ファイルの名前を指定して下さい。")};
        } else if (a == QLatin1String("--roster")) {
            c.globals.roster = value();
            if (c.globals.roster->isEmpty())
                throw UsageError{QStringLiteral("--roster には名簿（データベース名）を指定して下さい。")};
        } else {
            throw UsageError{QStringLiteral("%1 というオプションはありません。").arg(a)};
        }
    }
    if (i >= args.size())
        throw UsageError{QStringLiteral("コマンドが指定されていません。")};
    c.name = args[i++];
    c.rest = args.mid(i);
    return c;
}

// Standard error carries the program's own messages only: Qt's notes about
// the platform (no runtime folder, fonts) would read as errors to a script.
void qtMessages(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        writeErr(msg + QLatin1Char('\n'));
}

bool hasDisplay() { return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY"); }

int run(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));

    CommandLine cmd;
    Run work;
    try {
        cmd = parseCommandLine(args);
        if (cmd.help) {
            writeOut(usage());
            return 0;
        }
        const Command *command = findCommand(cmd.name);
        if (!command)
            throw UsageError{QStringLiteral("%1 というコマンドはありません。").arg(cmd.name)};
        work = command->parse(cmd.name, cmd.rest, cmd.globals);
    } catch (const UsageError &e) {
        writeErr(QStringLiteral("meisi-cli: ") + e.message + QStringLiteral("\n\n") + QString::fromUtf8(usage()));
        return 2;
    }

    qInstallMessageHandler(qtMessages);
    // Ctrl+C or a TERM: what is not committed is rolled back, and the run
    // ends at once with the shell's status for the signal.
    fb::handleSignals({SIGINT, SIGTERM}, stopping::onSignal);
    // Only the printing commands draw (fonts, PDF); nothing here ever shows a window.
    std::unique_ptr<QCoreApplication> app;
    if (work.draws) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !hasDisplay())
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }

    int rc = 0;
    try {
        if (work.alone) {
            rc = work.alone();
            std::fflush(stdout);
            if (work.engine)
                fb::shutdown();
            return rc;
        }
        Session s(cmd.globals.iniPath, cmd.globals.roster);
        rc = work.onRoster(s);
    } catch (...) {
        std::fflush(stdout);
        const UserMessage m = describeError(std::current_exception());
        writeErr(m.text + QLatin1Char('\n') + (m.details.isEmpty() ? QString() : QStringLiteral("詳細: ") + m.details + QLatin1Char('\n')));
        rc = 1;
    }
    std::fflush(stdout);
    fb::shutdown();
    return rc;
}

}  // namespace

int main(int argc, char **argv) { return run(argc, argv); }
