// bench_yubin <yubin.db> [lookups]
//
// Postal dictionary lookups as the card forms make them: by code (leaving
// 〒), by typed address (F4) and by address prefix (meisi-cli yubin
// --address), each over codes and addresses drawn from the dictionary
// itself. Goal: a lookup well under a millisecond. Also the first address
// search, which reads the municipalities' district lists once.
#include "bench_common.h"
#include "db/yubin_dict.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_yubin <yubin.db> [lookups]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int n = argc > 2 ? std::atoi(argv[2]) : 20000;

    // Codes and addresses to look up, read bare from the file.
    QStringList codes;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sample"));
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT DISTINCT id / 1000 FROM district"));
        while (q.next())
            codes << QStringLiteral("%1").arg(q.value(0).toLongLong(), 7, 10, QLatin1Char('0'));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("sample"));
    QRandomGenerator rng(22);
    QStringList pick;
    for (int i = 0; i < n; ++i)
        pick << codes[int(rng.bounded(codes.size()))];

    QElapsedTimer t;
    t.start();
    yubin::Dictionary dict(path);
    const double openMs = t.nsecsElapsed() / 1e6;

    QList<yubin::Entry> first;
    t.restart();
    for (const QString &c : pick.mid(0, 200))
        first += dict.byCode(c).mid(0, 1);
    // The first address search reads the district lists of every municipality.
    t.restart();
    dict.fromAddress(first[0].ken, first[0].si, first[0].tyo);
    const double firstAddressMs = t.nsecsElapsed() / 1e6;

    t.restart();
    int found = 0;
    for (const QString &c : pick)
        found += int(dict.byCode(c).size());
    const double codeUs = t.nsecsElapsed() / 1e3 / n;

    t.restart();
    int hits = 0;
    for (const yubin::Entry &e : first)
        hits += int(dict.fromAddress(e.ken, e.si, e.tyo + QStringLiteral("１－２－３")).size());
    const double formUs = t.nsecsElapsed() / 1e3 / first.size();

    t.restart();
    for (const yubin::Entry &e : first)
        hits += int(dict.byAddress(e.ken + e.si + e.tyo).size());
    const double prefixUs = t.nsecsElapsed() / 1e3 / first.size();

    std::printf("postal dictionary %s: %.1f MB, %d districts, %d offices, opened in %.1f ms\n", argv[1],
                QFileInfo(path).size() / 1e6, dict.districtCount(), dict.officeCount(), openMs);
    std::printf("  by code (leaving 〒):          %8.1f us a lookup (%d lookups, %d districts)  goal < 1000 us\n", codeUs, n,
                found);
    std::printf("  first address search:         %8.1f ms (reads the district lists once)\n", firstAddressMs);
    std::printf("  by typed address (F4):        %8.1f us a lookup (%lld lookups)  goal < 1000 us\n", formUs,
                static_cast<long long>(first.size()));
    std::printf("  by address prefix (--address):%8.1f us a lookup (%lld lookups, %d lines)\n", prefixUs,
                static_cast<long long>(first.size()), hits);
    const qint64 districts = dict.districtCount();
    bench::result(QStringLiteral("postal code lookup by code (leaving 〒), %1 random codes").arg(n), districts,
                  QStringLiteral("%1 us a lookup").arg(codeUs, 0, 'f', 1), QString(), QStringLiteral("<= 1000 us"),
                  codeUs <= 1000);
    bench::result(QStringLiteral("postal code from a typed address (F4), %1 addresses").arg(first.size()), districts,
                  QStringLiteral("%1 us a lookup (first search %2 ms)").arg(formUs, 0, 'f', 1).arg(firstAddressMs, 0, 'f', 1),
                  QString(), QStringLiteral("<= 1000 us"), formUs <= 1000);
    return 0;
}
