#include "application.h"

#include "core/error.h"
#include "prompter.h"

#include <QFont>
#include <QFontDatabase>
#include <QLocale>

MeisiApplication::MeisiApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("meisi"));
    setApplicationDisplayName(QStringLiteral("名簿"));
    // Dates are shown and read in the short date format of a Japanese
    // desktop (yyyy/MM/dd) also where the machine runs another locale.
    if (QLocale::system().language() != QLocale::Japanese)
        QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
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
    QString text;
    try {
        std::rethrow_exception(e);
    } catch (const AppError &err) {
        text = err.message();
    } catch (const std::exception &err) {
        text = QString::fromLocal8Bit(err.what());
    } catch (...) {
        text = QStringLiteral("予期しないエラーが発生しました。");
    }
    qWarning("error report: %s", qPrintable(text));
    Prompter::instance().error(text);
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
