// The setup program: the setup menu, or with --install LETTER the program
// installation without windows (every question answered Yes, messages printed).
#include "install.h"
#include "setup_munu.h"
#include "setup_prompter.h"

#include "core/program_icon.h"
#include "core/qt_japanese.h"

#include <QApplication>
#include <QCoreApplication>
#include <QRegularExpression>

#include <cstdio>
#include <cstring>

namespace {

// Runs with a QCoreApplication only, so no display is needed. The third argument is the drive
// letter, with or without a colon, so "--install d:" gives d. Exits 2 on bad usage, 0 when
// installed and 1 for every other outcome.
int installFromCommandLine(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QRegularExpression letter(QStringLiteral("^([A-Za-z]):?$"));
    const QRegularExpressionMatch m = args.size() == 3 ? letter.match(args.at(2)) : QRegularExpressionMatch();
    if (!m.hasMatch()) {
        std::fputs("usage: tamsel_setup --install LETTER\n", stderr);
        return 2;
    }
    ConsolePrompter console;
    // The console prompter answers and prints for the installation, and is taken out again before
    // it goes out of scope.
    SetupPrompter::install(&console);
    const setup::InstallOutcome outcome = setup::installProgram(m.captured(1).at(0), setup::mediumFolder());
    SetupPrompter::install(nullptr);
    return outcome == setup::InstallOutcome::Installed ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    // Checked on the raw argv before any application object exists, so the install path never
    // builds the GUI.
    if (argc >= 2 && std::strcmp(argv[1], "--install") == 0)
        return installFromCommandLine(argc, argv);

    QApplication app(argc, argv);
    installQtJapanese();
    QApplication::setWindowIcon(programIcon());
    Tsetup_munu menu;
    menu.showMaximized();
    return app.exec();
}
