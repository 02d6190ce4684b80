// mkyubin: the postal dictionary of the program tree (bin/yubin.db), made
// from the SKK postal dictionaries (EUC-JIS-2004) at build time.
#include "core/error.h"
#include "core/yubin.h"
#include "db/yubin_dict.h"
#include "skk_text.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 4) {
        std::fprintf(stderr, "usage: mkyubin SKK-JISYO.zipcode SKK-JISYO.office.zipcode OUT.db\n");
        return 2;
    }
    try {
        int skipped = 0;
        // Entries that parseSkk could not split are only counted and reported, and they do not
        // fail the build.
        const QList<yubin::Entry> entries = yubin::parseSkk(readEucJis2004(a[1]), readEucJis2004(a[2]), &skipped);
        if (skipped > 0)
            std::fprintf(stderr, "mkyubin: %d entries could not be split and were left out\n", skipped);
        // The dictionary is built and compacted in a side file so that OUT.db is replaced only
        // once it is complete, and a leftover side file from an earlier run is removed first.
        const QString tmp = a[3] + QStringLiteral(".tmp");
        QFile::remove(tmp);
        yubin::Dictionary::replace(tmp, entries, QStringLiteral("skkdic-extra"));
        {
            // A named connection keeps it apart from any default one, and if the file will not
            // open, VACUUM is skipped and the file stays uncompacted.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("vacuum"));
            db.setDatabaseName(tmp);
            if (db.open())
                QSqlQuery(db).exec(QStringLiteral("VACUUM"));
            db.close();
        }
        // The connection is removed only after the block ends, so no QSqlDatabase still holds it.
        QSqlDatabase::removeDatabase(QStringLiteral("vacuum"));
        // QFile::rename does not overwrite an existing file, so the old output has to go first.
        QFile::remove(a[3]);
        if (!QFile::rename(tmp, a[3]))
            throw AppError(QStringLiteral("%1 を書けません。").arg(a[3]));
    } catch (const AppError &e) {
        std::fprintf(stderr, "mkyubin: %s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
