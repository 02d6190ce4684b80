#include "application.h"

#include "core/error.h"
#include "core/program_icon.h"
#include "core/qt_japanese.h"
#include "db/engine_error.h"
#include "prompter.h"
#include "show_whole.h"

#include <QFont>
#include <QFontDatabase>
#include <QLocale>

MeisiApplication::MeisiApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("meisi"));
    // No display name: Qt would add it to every window title.
    setWindowIcon(programIcon());
    // Dates are shown and read in the short date format of a Japanese
    // desktop (yyyy/MM/dd) also where the machine runs another locale.
    if (QLocale::system().language() != QLocale::Japanese)
        QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    installQtJapanese();
    installEventFilter(new ShowWhole(this));
    // Screens are Japanese; prefer the IPA Gothic face when it is there.
    if (QFontDatabase::families().contains(QStringLiteral("IPAGothic")) ||
        QFontDatabase::families().contains(QStringLiteral("IPAPGothic"))) {
        QFont f(QStringLiteral("IPAPGothic"));
        f.setPointSize(10);
        setFont(f);
    }
}

void MeisiApplication::reportException(std::exception_ptr e)
{
    const UserMessage m = describeError(e);
    qWarning("error report: %s%s%s", qPrintable(m.text), m.details.isEmpty() ? "" : "\n", qPrintable(m.details));
    Prompter::instance().error(m.text, m.details);
}

bool MeisiApplication::guarded(const std::function<void()> &fn)
{
    try {
        fn();
        return true;
    } catch (...) {
        reportException(std::current_exception());
        return false;
    }
}

bool MeisiApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportException(std::current_exception());
        return true;
    }
}
