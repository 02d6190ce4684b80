// mkicon: the program's icon as PNG files for the desktop's icon theme.
//   mkicon OUTFOLDER SIZE...  ->  OUTFOLDER/SIZExSIZE/apps/jp.tamsel.meisi.png
#include "core/program_icon.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    // Uses the offscreen platform only when the caller has not chosen one, so the tool runs
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList a = app.arguments();
    // Needs the output folder and at least one size; otherwise it exits with 2.
    if (a.size() < 3) {
        std::fprintf(stderr, "usage: mkicon OUTFOLDER SIZE...\n");
        return 2;
    }
    for (int i = 2; i < a.size(); ++i) {
        const int size = a[i].toInt();
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(a[1]).arg(size);
        // A size that is not a positive number is refused. For example, "mkicon out 48" writes
        // out/48x48/apps/jp.tamsel.meisi.png. The first failure ends the run with 1, and icons
        // already written stay.
        if (size <= 0 || !QDir().mkpath(dir) || !programIconImage(size).save(dir + QStringLiteral("/jp.tamsel.meisi.png"))) {
            std::fprintf(stderr, "mkicon: cannot write the %s icon into %s\n", qPrintable(a[i]), qPrintable(dir));
            return 1;
        }
    }
    return 0;
}
