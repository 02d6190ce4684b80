// bench_postcards <roster.fdb> <LocalDb/SQL folder> [runs] [selected]
//
// The postcard address extraction for a selection of cards (default 10,000,
// every tenth card of the roster), each figure beside the bare engine's time
// in the same run: the bare figure reads the same cards through one prepared
// statement (execute and fetch, nothing decoded) and writes nothing.
//
//   extraction           extractAddressRows with pending events run every
//                        50 ms, as the screen runs them
//   screen               Common_Insatu_tyusyutu on the inquiry screen, with
//                        the progress box shown and the list's selection,
//                        the postal dictionary of the staged tree checking
//                        each card's prefecture as on a workstation; the
//                        screen is let settle (drawn again) between runs
// Program and bare runs alternate; the first (cold) run of each is shown
// with the median.
//   progress updates     how often the bar moved
#include "app/datamodule.h"
#include "app/meisi_syokai.h"
#include "app/postcard_dialogs.h"
#include "app/prompter.h"
#include "app/screens.h"
#include "bench_common.h"
#include "core/error.h"
#include "db/cardlist.h"
#include "db/firebird.h"
#include "db/localstore.h"
#include "db/postcard_extract.h"
#include "db/yubin_dict.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelection>
#include <QProgressBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

class QuietPrompter : public Prompter {
public:
    bool ask(const QString &) override { return true; }
    void info(const QString &t) override { std::fprintf(stderr, "info: %s\n", qPrintable(t)); }
    void error(const QString &t) override { std::fprintf(stderr, "error: %s\n", qPrintable(t)); }
};

double timeMs(int runs, const std::function<void()> &fn)
{
    QList<double> t;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer e;
        e.start();
        fn();
        t << e.nsecsElapsed() / 1e6;
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

void line(const char *what, double t, double bare, qint64 rows, const char *goal)
{
    std::printf("%-34s %10.1f ms   bare %10.1f ms   ratio %5.2f   rows %9lld   goal %s\n", what, t, bare,
                bare > 0 ? t / bare : 0.0, rows, goal);
    std::fflush(stdout);
}

int run(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_postcards <roster.fdb> <LocalDb/SQL folder> [runs] [selected]\n");
        return 2;
    }
    const QString roster = QString::fromLocal8Bit(argv[1]);
    const QString sqlDir = QString::fromLocal8Bit(argv[2]);
    const int runs = argc > 3 ? QString::fromLatin1(argv[3]).toInt() : 3;
    const int wanted = argc > 4 ? QString::fromLatin1(argv[4]).toInt() : 10000;

    QTemporaryDir local;
    QuietPrompter prompter;
    Prompter::install(&prompter);
    TDataModule1 dm;
    dm.IBDatabase1.setDatabaseName(roster);
    dm.IBDatabase1.setCredentials(QStringLiteral("SYSDBA"), QStringLiteral("quartzine"));
    dm.IBDatabase1.open();
    dm.DBISAMDatabase1.setFolder(local.path());
    dm.DBISAMDatabase1.open();
    for (const QString &f : QDir(sqlDir).entryList({QStringLiteral("*.sql")})) {
        QFile file(QDir(sqlDir).filePath(f));
        file.open(QIODevice::ReadOnly);
        dm.DBISAMDatabase1.exec(QString::fromUtf8(file.readAll()));
    }

    // Every k-th card number of the roster, k chosen for the wanted count.
    QList<int> all;
    {
        fb::Transaction tx(dm.IBDatabase1);
        fb::Query q(dm.IBDatabase1, tx);
        q.setSql(QStringLiteral("select M_NO from T_MEISI order by M_NO"));
        q.exec();
        while (q.next())
            all << q.value(0).toInt();
    }
    const int step = std::max<qsizetype>(1, all.size() / std::max(1, wanted));
    QList<int> cards;
    for (int i = step - 1; i < all.size() && cards.size() < wanted; i += step)
        cards << all[i];
    std::printf("roster %s: %lld cards, %lld selected (every %d), runs %d (median)\n", qPrintable(roster),
                qlonglong(all.size()), qlonglong(cards.size()), step, runs);

    // Bare: one prepared statement, each card executed and fetched, nothing decoded or written.
    const auto bareRead = [&] {
        fb::Transaction tx(dm.IBDatabase1);
        fb::Query q(dm.IBDatabase1, tx);
        q.setSql(postcard::kCardSql);
        for (int no : cards) {
            q.close();
            q.setParam(QStringLiteral("prm_m_no"), no);
            q.exec();
            q.next();
        }
        q.close();
        tx.rollback();
    };
    const double tBare = timeMs(runs, bareRead);

    // Where the time goes: the bare read plus the decoding of the eight
    // columns used, then plus composing the rows (nothing written).
    auto partial = [&](bool compose) {
        fb::Transaction tx(dm.IBDatabase1);
        fb::Query q(dm.IBDatabase1, tx);
        q.setSql(postcard::kCardSql);
        const QStringList cols = QStringList{QStringLiteral("SIMEI_MAE"), QStringLiteral("SIMEI_ATO")} + postcard::blockColumns(0);
        QList<int> idx;
        qsizetype chars = 0;
        for (int no : cards) {
            q.close();
            q.setParam(QStringLiteral("prm_m_no"), no);
            q.exec();
            if (!q.next())
                continue;
            if (idx.isEmpty())
                for (const QString &c : cols)
                    idx << q.columnIndex(c);
            postcard::AddressSource src;
            QString *f[8] = {&src.simeiMae, &src.simeiAto, &src.yubin, &src.ken, &src.si, &src.tyo, &src.banti, &src.bilu};
            for (int i = 0; i < 8; ++i)
                *f[i] = q.text(idx[i]);
            if (compose)
                chars += postcard::composeAddressRow(src, {}).seimei.size();
            else
                chars += src.simeiMae.size();
        }
        q.close();
        tx.rollback();
        return chars;
    };
    const double tDecode = timeMs(runs, [&] { partial(false); });
    line("  read + decode 8 columns", tDecode, tBare, cards.size(), "(part)");
    const double tCompose = timeMs(runs, [&] { partial(true); });
    line("  read + decode + compose", tCompose, tBare, cards.size(), "(part)");

    const double tNoPump = timeMs(runs, [&] { postcard::extractAddressRows(dm.IBDatabase1, dm.DBISAMDatabase1, cards, {}); });
    line("  extraction without the event pump", tNoPump, tBare, cards.size(), "(part)");

    int updates = 0;
    postcard::ExtractResult res;
    const bench::PairTiming ex = bench::timePair(
        runs,
        [&] {
            postcard::ExtractHooks hooks;
            hooks.beforeCard = postcard::pollEvents(50, {});
            res = postcard::extractAddressRows(dm.IBDatabase1, dm.DBISAMDatabase1, cards, {}, hooks);
            updates = res.updates;
        },
        bareRead);
    line("extraction (widget-free)", ex.program.median, ex.bare.median, res.rows, "<= 1.5 x bare");
    bench::ratioResult(QStringLiteral("postcard rows for %1 selected cards (widget-free)").arg(cards.size()), all.size(),
                       ex.program, ex.bare, 1.5);

    // The screen: every card listed, the same cards selected, the box shown.
    // The screen checks each card's postal code against its prefecture with
    // the installed dictionary (bin/yubin.db of the staged tree).
    const QString dict = QCoreApplication::applicationDirPath() + QStringLiteral("/../medium/tamsel/bin/yubin.db");
    if (QFile::exists(dict))
        yubin::Dictionary::setDefaultPath(dict);
    else
        std::printf("no postal dictionary at %s: the screen runs without the prefecture check\n", qPrintable(dict));
    createLongLivedDialogs(nullptr);
    auto *s = new Tmeisi_syokai;
    s->resize(1400, 900);
    s->show();
    s->waitForWholeList();
    QApplication::processEvents();
    QItemSelection sel;
    for (int no : cards) {
        const int row = s->listFilter()->proxyRow(s->listModel()->rowOf(no));
        const QModelIndex i = s->cxGrid1DBTableView1->model()->index(row, 0);
        sel.select(i, i);
    }
    s->cxGrid1DBTableView1->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    int barMoves = 0;
    auto *box = dialog<Tsyorityu_msg>();
    QObject::connect(box->ProgressBar1, &QProgressBar::valueChanged, [&barMoves] { ++barMoves; });
    int lastMoves = 0;
    const bench::PairTiming sc = bench::timePair(
        runs,
        [&] {
            barMoves = 0;
            s->Common_Insatu_tyusyutu();
            lastMoves = barMoves;
        },
        bareRead,
        [] {
            QElapsedTimer e;
            e.start();
            while (e.elapsed() < 200) {
                QApplication::processEvents();
                QThread::msleep(5);
            }
        });
    LocalTable t(dm.DBISAMDatabase1, postcard::kAtesakiTable);
    line("screen (Common_Insatu_tyusyutu)", sc.program.median, sc.bare.median, t.count(), "<= 1.8 x bare");
    bench::ratioResult(QStringLiteral("postcard rows for %1 selected cards (on the screen)").arg(cards.size()), all.size(),
                       sc.program, sc.bare, 1.8);
    std::printf("%-34s %d (extraction hook), %d (bar value changes on the screen)   goal about 50\n", "progress updates", updates,
                lastMoves);
    std::printf("%-34s %d\n", "postal codes of another prefecture", s->yubinMismatches());
    s->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    destroyLongLivedDialogs();
    Prompter::install(nullptr);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("FIREBIRD_LOCK")) {
        static QTemporaryDir lock(QDir::tempPath() + QStringLiteral("/fblock-XXXXXX"));
        qputenv("FIREBIRD_LOCK", QFile::encodeName(lock.path()));
    }
    QApplication app(argc, argv);
    int rc = 1;
    try {
        rc = run(argc, argv);
    } catch (const AppError &e) {
        std::fprintf(stderr, "bench_postcards: %s\n", qPrintable(e.message()));
    }
    fb::shutdown();
    return rc;
}
