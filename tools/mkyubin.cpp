// mkyubin: the postal dictionary of the program tree (bin/yubin.db), made
// from the SKK postal dictionaries (EUC-JIS-2004) at build time.
#include "core/error.h"
#include "core/yubin.h"
#include "db/yubin_dict.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <iconv.h>

#include <cerrno>
#include <cstdio>

namespace {

QString readEucJis2004(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("%1 を読めません。").arg(path));
    QByteArray in = f.readAll();
    iconv_t cd = iconv_open("UTF-8", "EUC-JISX0213");
    if (cd == iconv_t(-1))
        throw AppError(QStringLiteral("EUC-JIS-2004 の変換がありません。"));
    QByteArray out(in.size() * 2 + 16, '\0');
    char *src = in.data();
    size_t srcLeft = size_t(in.size());
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == size_t(-1))
        throw AppError(QStringLiteral("%1 を EUC-JIS-2004 として読めません（%2 バイト目）。").arg(path).arg(in.size() - qsizetype(srcLeft)));
    out.truncate(out.size() - qsizetype(dstLeft));
    return QString::fromUtf8(out);
}

}  // namespace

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
        const QList<yubin::Entry> entries = yubin::parseSkk(readEucJis2004(a[1]), readEucJis2004(a[2]), &skipped);
        if (skipped > 0)
            std::fprintf(stderr, "mkyubin: %d entries could not be split and were left out\n", skipped);
        const QString tmp = a[3] + QStringLiteral(".tmp");
        QFile::remove(tmp);
        yubin::Dictionary::replace(tmp, entries, QStringLiteral("skkdic-extra"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("vacuum"));
            db.setDatabaseName(tmp);
            if (db.open())
                QSqlQuery(db).exec(QStringLiteral("VACUUM"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("vacuum"));
        QFile::remove(a[3]);
        if (!QFile::rename(tmp, a[3]))
            throw AppError(QStringLiteral("%1 を書けません。").arg(a[3]));
    } catch (const AppError &e) {
        std::fprintf(stderr, "mkyubin: %s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
