// bench_export <template.fdb> <work folder> [cards] [runs]
//
// ｴｸｾﾙ出力 of a roster whose cards have every column filled, beside the bare
// fetch of "select * from T_MEISI" for the same cards (rows fetched through
// the Firebird API, nothing decoded), the two alternating. Goal: <= 2 x the
// bare fetch.
#include "bench_common.h"
#include "core/card.h"
#include "db/card_export.h"
#include "db/firebird.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// A text of about the column's width, different for every card.
QString filled(int card, int col, int bytes)
{
    // Characters cycled through to pad each text after its card number.
    static const QString kana = QStringLiteral("山田高橋佐藤鈴木東京都千代田区大阪府名古屋市株式会社営業部ﾀﾛｳｶｽﾞｵ");
    QString s = QString::number(card) + QLatin1Char('-');
    // The target length is half the column's bytes, capped at 30 characters. For example, a
    // 100-byte column gets 30 characters. For card 12345 in an 8-byte column the target is 4, but
    // "12345-" is already 6, so nothing is added.
    const int chars = std::min(bytes, 60) / 2;
    for (int i = 0; s.size() < chars; ++i)
        s += kana.at((card * 7 + col * 13 + i) % kana.size());
    return s;
}

void fill(fb::Database &db, int cards)
{
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(card::insertSql());
    const auto &cols = card::columns();
    for (int n = 1; n <= cards; ++n) {
        for (int c = 0; c < cols.size(); ++c) {
            const QString name = QString::fromLatin1(cols[c].name);
            switch (cols[c].type) {
            case card::ColumnType::Integer:
                // M_NO takes the loop counter 1..cards. Every other integer column cycles through
                // 0, 1, 2.
                q.setParam(name, name == QLatin1String("M_NO") ? n : n % 3);
                break;
            case card::ColumnType::Date:
                // Dates cycle through 9000 days from the start of 2000.
                q.setParam(name, QDate(2000, 1, 1).addDays(n % 9000));
                break;
            case card::ColumnType::Text:
                q.setParam(name, filled(n, c, cols[c].bytes));
                break;
            }
        }
        q.exec();
        // Commits every 10,000 cards while keeping the transaction open. With 65,535 cards that
        // happens six times, and the final commit takes the last 5,535.
        if (n % 10000 == 0)
            tx.commitRetaining();
    }
    tx.commit();
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_export <template.fdb> <work folder> [cards] [runs]\n");
        return 2;
    }
    const QString work = QString::fromLocal8Bit(argv[2]);
    // Defaults: 65,535 cards and 3 timed runs of each side.
    const int cards = argc > 3 ? atoi(argv[3]) : 65535;
    const int runs = argc > 4 ? atoi(argv[4]) : 3;
    QDir().mkpath(work);
    // The filled roster is named by its card count and reused if it already exists.
    const QString roster = work + QStringLiteral("/export_%1.fdb").arg(cards);
    try {
        if (!QFile::exists(roster)) {
            // It is filled under a .tmp name and renamed only after the fill. A fill cut short
            // therefore never leaves a file that the exists check would take as finished.
            QFile::copy(QString::fromLocal8Bit(argv[1]), roster + QStringLiteral(".tmp"));
            QFile(roster + QStringLiteral(".tmp")).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            {
                // This block closes the database before the rename below.
                fb::Database db;
                db.setDatabaseName(roster + QStringLiteral(".tmp"));
                db.setCredentials(QStringLiteral("sysdba"), QStringLiteral("quartzine"));
                db.open();
                std::printf("filling %d cards with every column\n", cards);
                fill(db, cards);
            }
            QFile::rename(roster + QStringLiteral(".tmp"), roster);
        }
        fb::Database db;
        db.setDatabaseName(roster);
        db.setCredentials(QStringLiteral("sysdba"), QStringLiteral("quartzine"));
        db.open();
        fb::Transaction tx(db);
        fb::Query q(db, tx);
        qint64 rows = 0;
        const QString out = work + QStringLiteral("/export.xls");
        // The export and the bare fetch alternate, the export leading the first run. Each side is
        // summarised by its cold run and its median.
        const bench::PairTiming t = bench::timePair(
            runs,
            [&] {
                // Rolls back whatever the previous run left in the shared transaction, so every
                // run starts the same way.
                tx.rollback();
                cardexport::exportAllCards(q, out);
            },
            [&] {
                tx.rollback();
                q.setSql(QStringLiteral("select * from T_MEISI;"));
                q.exec();
                // Reset each run, so rows holds the count from the last bare fetch. That count is
                // reported as the roster size.
                rows = 0;
                while (q.next())
                    ++rows;
                q.close();
            });
        const double exp = t.program.median, bare = t.bare.median;
        std::printf("%-34s %10.1f ms   bare %10.1f ms   ratio %5.2f   rows %9lld   goal <= 2 x bare   (%.1f MB)\n",
                    "export all cards (ｴｸｾﾙ出力)", exp, bare, exp / bare, rows, QFileInfo(out).size() / 1e6);
        bench::ratioResult(QStringLiteral("export of every card, every column filled (%1 MB)")
                               .arg(QFileInfo(out).size() / 1e6, 0, 'f', 0),
                           rows, t.program, t.bare, 2.0);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
