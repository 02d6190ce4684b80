// mkjinmei: the person-name dictionary of the program tree (bin/jinmei.txt),
// made from SKK-JISYO.jinmei and SKK-JISYO.fullname at build time.
#include "ocr/names.h"
#include "skk_text.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    // The program name counts as an argument, so the three files make four, and a wrong count
    // exits with code 2 rather than the error code 1.
    if (a.size() != 4) {
        std::fprintf(stderr, "usage: mkjinmei SKK-JISYO.jinmei SKK-JISYO.fullname OUT.txt\n");
        return 2;
    }
    try {
        // The jinmei entries are parsed with false and the fullname entries with true, and the
        // output lists the fullname entries after all jinmei entries.
        QList<names::Entry> entries = names::parseSkk(readEucJis2004(a[1]), false);
        entries += names::parseSkk(readEucJis2004(a[2]), true);
        // QSaveFile replaces OUT.txt only on commit, so a failed run leaves any earlier dictionary
        // in place.
        QSaveFile out(a[3]);
        if (!out.open(QIODevice::WriteOnly))
            throw AppError(QStringLiteral("%1 を書けません。").arg(a[3]));
        QByteArray text;
        for (const names::Entry &e : entries)
            text += e.name.toUtf8() + '\t' + e.reading.toUtf8() + '\t' + char(e.kind) + '\n';
        out.write(text);
        if (!out.commit())
            throw AppError(QStringLiteral("%1 を書けません。").arg(a[3]));
        std::fprintf(stderr, "mkjinmei: %lld names\n", qlonglong(entries.size()));
    } catch (const AppError &e) {
        std::fprintf(stderr, "mkjinmei: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
