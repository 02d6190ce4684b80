// bench_import <roster.fdb> <cards.fdb> <work folder> [cards]
// bench_import --memory <roster.fdb> <cards.fdb> <work folder>
//
// Importing cards into a large roster against adding the same cards with the
// save of `meisi-cli cards add`, each on its own copy of the roster:
//
//   cards add    CardStore::save for every card (nothing else)
//   import       the file read and checked, the duplicate index of the roster
//                built once, every card looked up, then the same saves
//                (--duplicates add, so that both save the same cards)
//   and the duplicate check of 登録: the whole roster's index against the
//   candidate cards of one new card (mean of the first 50 cards)
//
// The cards come from cards.fdb (a roster from gen_roster with another seed),
// exported as CSV first. Goal: import ≤ 3 × cards add.
//
// --memory: the peak memory of the whole import (read, check, duplicates,
// save; --duplicates add, so that every card is saved) of every card of
// cards.fdb into a copy of the roster, each import in a process of its own,
// beside the same import of a file without cards (the header line alone)
// and of a header and one line of 20 MB of commas. Goal: peak ≤ 3 × the
// file's size + the peak with the file without cards.
#include "bench_common.h"
#include "core/csv.h"
#include "core/error.h"
#include "db/card_transfer.h"
#include "db/cardstore.h"
#include "db/firebird.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

fb::Database &open(fb::Database &db, const QString &path)
{
    db.setDatabaseName(path);
    db.setCredentials(QStringLiteral("SYSDBA"), QStringLiteral("quartzine"));
    db.open();
    return db;
}

int count(fb::Database &db)
{
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("select count(*) from T_MEISI"));
    q.exec();
    q.next();
    const int n = q.value(0).toInt();
    q.close();
    tx.rollback();
    return n;
}

// Every card of the roster at cardsRoster exported as CSV to file.
void exportCsv(const QString &cardsRoster, const QString &file)
{
    fb::Database db;
    open(db, cardsRoster);
    transfer::exportCards(db, file, cardio::Format::Csv);
    db.close();
}

// The peak resident memory of this process so far, in kB.
qint64 peakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith("VmHWM:"))
            return l.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// In the child: the import of file into roster as `meisi-cli import
// --duplicates add` does it; prints the cards saved and the peak memory.
int importChild(const QString &roster, const QString &file)
{
    fb::Database db;
    open(db, roster);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("cannot read %1").arg(file));
    int saved = 0;
    {
        const transfer::ImportPlan plan =
            transfer::planImport(db, f, file, std::nullopt, textfile::Encoding::Auto, transfer::DuplicateMode::Add);
        saved = int(transfer::applyImport(db, plan).size());
    }
    db.close();
    std::printf("SAVED %d PEAK %lld\n", saved, peakKb());
    return 0;
}

int runMemory(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: bench_import --memory <roster.fdb> <cards.fdb> <work folder>\n");
        return 2;
    }
    const QString roster = QString::fromLocal8Bit(argv[2]);
    QDir work(QString::fromLocal8Bit(argv[4]));
    work.mkpath(QStringLiteral("."));
    const QString full = work.filePath(QStringLiteral("all_cards.csv"));
    exportCsv(QString::fromLocal8Bit(argv[3]), full);
    QFile in(full);
    in.open(QIODevice::ReadOnly);
    const QByteArray header = in.readLine();
    in.close();
    const QString empty = work.filePath(QStringLiteral("no_cards.csv"));
    const QString commas = work.filePath(QStringLiteral("commas.csv"));
    {
        QFile e(empty);
        e.open(QIODevice::WriteOnly);
        e.write(header);
        QFile c(commas);
        c.open(QIODevice::WriteOnly);
        c.write(QByteArray("\xEF\xBB\xBF") + QStringLiteral("姓,名\r\n").toUtf8());
        c.write(QByteArray(20 * 1000 * 1000, ','));
        c.write("\r\n");
    }

    struct Run {
        int saved = -1;
        qint64 peak = -1;  // kB
        double ms = 0;
    };
    auto importIn = [&](const QString &file) {
        const QString copy = work.filePath(QStringLiteral("memory.fdb"));
        QFile::remove(copy);
        if (!QFile::copy(roster, copy))
            throw AppError(QStringLiteral("cannot copy %1").arg(roster));
        QFile(copy).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer t;
        t.start();
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), copy, file});
        p.waitForFinished(-1);
        Run r;
        r.ms = t.nsecsElapsed() / 1e6;
        const QList<QByteArray> out = p.readAllStandardOutput().trimmed().split(' ');
        if (out.size() == 4 && out[0] == "SAVED") {
            r.saved = out[1].toInt();
            r.peak = out[3].toLongLong();
        }
        QFile::remove(copy);
        return r;
    };
    const Run base = importIn(empty);
    const Run all = importIn(full);
    const Run wide = importIn(commas);
    auto mb = [](double bytes) { return QStringLiteral("%1 MB").arg(bytes / 1e6, 0, 'f', 1); };
    const qint64 before = [&] {
        fb::Database db;
        open(db, roster);
        const int n = count(db);
        db.close();
        return n;
    }();
    auto report = [&](const char *what, const QString &file, const Run &r) {
        const double size = double(QFileInfo(file).size());
        const double limit = 3 * size + base.peak * 1024.0;
        const double peak = r.peak * 1024.0;
        std::printf("%-44s peak %9s   file %9s   cards saved %6d   %6.1f s   goal ≤ %s: %s\n", what, qPrintable(mb(peak)),
                    qPrintable(mb(size)), r.saved, r.ms / 1000, qPrintable(mb(limit)), peak <= limit ? "met" : "missed");
        bench::result(QStringLiteral("memory of an import: %1 (%2)").arg(QString::fromUtf8(what), mb(size)), before, mb(peak),
                      mb(base.peak * 1024.0) + QStringLiteral(" (file without cards)"),
                      QStringLiteral("<= 3 x file + without cards (%1)").arg(mb(limit)), r.peak > 0 && peak <= limit);
    };
    std::printf("roster %s: %lld cards\n", qPrintable(roster), before);
    std::printf("%-44s peak %9s   cards saved %6d   %6.1f s\n", "import of a file without cards", qPrintable(mb(base.peak * 1024.0)),
                base.saved, base.ms / 1000);
    report("every card of the file", full, all);
    report("a line of 20 MB of commas", commas, wide);
    std::fflush(stdout);
    QFile::remove(empty);
    QFile::remove(commas);
    QFile::remove(full);
    return 0;
}

int run(int argc, char **argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--child") == 0)
        return importChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    if (argc >= 2 && qstrcmp(argv[1], "--memory") == 0)
        return runMemory(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_import <roster.fdb> <cards.fdb> <work folder> [cards]\n"
                             "       bench_import --memory <roster.fdb> <cards.fdb> <work folder>\n");
        return 2;
    }
    const QString roster = QString::fromLocal8Bit(argv[1]);
    const QString source = QString::fromLocal8Bit(argv[2]);
    QDir work(QString::fromLocal8Bit(argv[3]));
    work.mkpath(QStringLiteral("."));

    // The file to import.
    const QString csvFile = work.filePath(QStringLiteral("cards.csv"));
    exportCsv(source, csvFile);
    QFile f(csvFile);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    f.close();
    cardio::ReadResult cards = cardio::readCsv(bytes, textfile::Encoding::Auto);
    // The first n cards only (a quicker run); the file is cut to match.
    QByteArray fileBytes = bytes;
    if (argc > 4) {
        const qsizetype n = QString::fromLatin1(argv[4]).toInt();
        if (n > 0 && n < cards.entries.size()) {
            cards.entries.resize(n);
            const QList<csv::Row> rows = csv::parse(textfile::decode(bytes, textfile::Encoding::Auto));
            QString text;
            for (qsizetype i = 0; i <= n; ++i)
                text += csv::record(rows[i].cells);
            fileBytes = text.toUtf8();
        }
    }

    auto copy = [&](const QString &name) {
        const QString to = work.filePath(name);
        QFile::remove(to);
        if (!QFile::copy(roster, to))
            throw AppError(QStringLiteral("cannot copy %1").arg(roster));
        QFile(to).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return to;
    };

    double tAdd = 0, tImport = 0, tPlan = 0, tIndex = 0, tCandidates = 0;
    qsizetype loaded = 0;
    int before = 0, added = 0, imported = 0;
    qsizetype flagged = 0;
    {
        fb::Database db;
        open(db, copy(QStringLiteral("add.fdb")));
        before = count(db);
        QElapsedTimer t;
        t.start();
        CardStore store(db);
        for (const cardio::Entry &e : cards.entries)
            store.add(e.record, {});
        tAdd = t.nsecsElapsed() / 1e6;
        added = count(db) - before;
        db.close();
    }
    {
        fb::Database db;
        open(db, copy(QStringLiteral("import.fdb")));
        QElapsedTimer t;
        t.start();
        const transfer::ImportPlan plan =
            transfer::planImport(db, fileBytes, csvFile, std::nullopt, textfile::Encoding::Auto, transfer::DuplicateMode::Add);
        tPlan = t.nsecsElapsed() / 1e6;
        transfer::applyImport(db, plan);
        tImport = t.nsecsElapsed() / 1e6;
        flagged = plan.duplicatesAdded.size();
        imported = count(db) - before;
        // What 登録 of one new card on the registration screen adds: the
        // index of the whole roster, then one lookup.
        t.restart();
        nayose::Index index;
        transfer::loadRosterIndex(db, index);
        index.find(cards.entries.first().record);
        tIndex = t.nsecsElapsed() / 1e6;
        // What it does now: the candidate cards of each new card only.
        const qsizetype n = std::min<qsizetype>(cards.entries.size(), 50);
        t.restart();
        for (qsizetype i = 0; i < n; ++i) {
            nayose::Index candidates;
            transfer::loadCandidateIndex(db, cards.entries.at(i).record, candidates);
            candidates.find(cards.entries.at(i).record);
            loaded += candidates.size();
        }
        tCandidates = t.nsecsElapsed() / 1e6 / double(n);
        loaded /= n;
        db.close();
    }
    QFile::remove(work.filePath(QStringLiteral("add.fdb")));
    QFile::remove(work.filePath(QStringLiteral("import.fdb")));

    std::printf("roster %s: %d cards; %lld cards to add\n", qPrintable(roster), before, qlonglong(cards.entries.size()));
    std::printf("%-44s %10.1f ms   cards %6d\n", "cards add (the save of each card)", tAdd, added);
    std::printf("%-44s %10.1f ms   cards %6d   ratio %5.2f   goal ≤ 3 × cards add: %s\n", "import (read, check, index, save)",
                tImport, imported, tImport / tAdd, tImport <= 3 * tAdd ? "met" : "missed");
    std::printf("%-44s %10.1f ms   likely duplicates %lld\n", "  of which read, check and duplicate index", tPlan,
                qlonglong(flagged));
    std::printf("%-44s %10.1f ms   cards %6d\n", "duplicate index of the roster, one lookup", tIndex, before + imported);
    std::printf("%-44s %10.1f ms   cards loaded %6lld (mean)\n", "candidate index of one new card, one lookup", tCandidates,
                qlonglong(loaded));
    bench::result(QStringLiteral("import of %1 cards (cards add beside it)").arg(cards.entries.size()), before,
                  bench::ms(tImport), bench::ms(tAdd) + QStringLiteral(" (cards add)"),
                  QStringLiteral("<= 3 x cards add (%1)").arg(tImport / tAdd, 0, 'f', 2), tImport <= 3 * tAdd);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("FIREBIRD_LOCK")) {
        static QTemporaryDir lock(QDir::tempPath() + QStringLiteral("/fblock-XXXXXX"));
        qputenv("FIREBIRD_LOCK", QFile::encodeName(lock.path()));
    }
    QCoreApplication app(argc, argv);
    int rc = 1;
    try {
        rc = run(argc, argv);
    } catch (const AppError &e) {
        std::fprintf(stderr, "bench_import: %s\n", qPrintable(e.message()));
    }
    fb::shutdown();
    return rc;
}
