// bench_scan: cards read from generated pictures. A set of cards (layouts
// horizontal with the name in the centre or at the left, vertical, Latin
// lines beside Japanese; Mincho and Gothic; real addresses from the postal
// dictionary; every tenth name with 髙 or 﨑), each rendered clean at 300 dpi
// and degraded (200 dpi, turned up to ±5°, noise, blur, JPEG quality 60, a
// third of them photographed on a desk). Prints, per kind of picture, the
// share of fields read exactly as the card says them, the time per card, and
// the peak memory of reading a 24-megapixel photo.
//   bench_scan [--cards N] [--layout centre|left|vertical|latin|horizontal] [--only clean|degraded]
//              [--no-memory] [--save DIR] [--verbose] [--card N]
#include "support/card_images.h"
#include "core/card_io.h"
#include "db/yubin_dict.h"
#include "ocr/card_fields.h"
#include "ocr/card_ocr.h"
#include "ocr/names.h"
#include "ocr/scan_image.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

QString stageBin() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../medium/tamsel/bin"); }

struct Tally {
    int fields = 0, exact = 0, cards = 0;
    QMap<QString, std::pair<int, int>> perColumn;  // exact, all
    void add(const QString &col, bool ok)
    {
        ++fields;
        exact += ok;
        auto &p = perColumn[col];
        p.first += ok;
        ++p.second;
    }
    double rate() const { return fields ? 100.0 * exact / fields : 0; }
};

// The peak of this process's own memory (VmHWM). getrusage's ru_maxrss
// also counts the process it was started from: Linux carries the parent's
// peak over the fork and exec, so the bench's own pictures and models were
// counted in the photo's figure.
long peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLong();
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

int memoryRun(const QString &file)
{
    scan::CardOcr ocr;
    QList<QImage> pages = scan::loadPages(file);
    const scan::Page page = ocr.read(std::exchange(pages.first(), QImage()));  // as the program hands it over
    std::printf("%ld %lld\n", peakRssKb(), qlonglong(page.lines.size()));
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);  // fonts for drawing the cards
    QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--memory-of"))
        return memoryRun(args[2]);
    int cards = 160;
    QString saveDir;
    bool verbose = false, memory = true;
    QString onlyLayout, onlyKind;  // a subset while working on one kind of card
    int onlyCard = -1;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--cards") && i + 1 < args.size())
            cards = args[++i].toInt();
        else if (args[i] == QLatin1String("--save") && i + 1 < args.size())
            saveDir = args[++i];
        else if (args[i] == QLatin1String("--verbose"))
            verbose = true;
        else if (args[i] == QLatin1String("--layout") && i + 1 < args.size())
            onlyLayout = args[++i];
        else if (args[i] == QLatin1String("--only") && i + 1 < args.size())
            onlyKind = args[++i];
        else if (args[i] == QLatin1String("--card") && i + 1 < args.size())
            onlyCard = args[++i].toInt();
        else if (args[i] == QLatin1String("--no-memory"))
            memory = false;
    }
    yubin::Dictionary postal(stageBin() + QStringLiteral("/yubin.db"));
    names::Dictionary nameDict(stageBin() + QStringLiteral("/jinmei.txt"));
    scan::Knowledge k{&postal, cardgen::templateCompanyTypes(), &nameDict};
    scan::CardOcr ocr;

    const cardgen::Layout layouts[] = {cardgen::Layout::CentreName, cardgen::Layout::LeftName, cardgen::Layout::Vertical,
                                       cardgen::Layout::Latin};
    const QString fonts[] = {QStringLiteral("IPAMincho"), QStringLiteral("IPAGothic")};
    QMap<QString, Tally> tallies;
    QMap<QString, int> setCounts;
    double totalMs = 0, worstMs = 0;
    qint64 keptBytes = 0;
    int pictures = 0;
    for (int i = 0; i < cards; ++i) {
        const cardgen::Layout layout = layouts[i % 4];
        static const char *const layoutKeys[] = {"centre", "left", "vertical", "latin"};
        if ((!onlyLayout.isEmpty() && onlyLayout != QLatin1String(layoutKeys[i % 4]) &&
             !(onlyLayout == QLatin1String("horizontal") && layout != cardgen::Layout::Vertical)) ||
            (onlyCard >= 0 && i != onlyCard))
            continue;
        const QString font = fonts[(i / 4) % 2];
        const bool rare = i % 10 == 9;
        const cardgen::Card card = cardgen::makeCard(i, postal, rare);
        const QMap<QString, QString> want = cardgen::printedFields(card, layout);
        for (int degraded = 0; degraded < 2; ++degraded) {
            if (!onlyKind.isEmpty() && onlyKind != QLatin1String(degraded ? "degraded" : "clean"))
                continue;
            QImage img;
            QString kind;
            if (!degraded) {
                img = cardgen::render(card, layout, font, 300);
                kind = layout == cardgen::Layout::Vertical ? QStringLiteral("clean vertical") : QStringLiteral("clean horizontal");
            } else {
                QRandomGenerator rng(quint32(i) * 31u + 7u);
                cardgen::Degradation d;
                d.angle = rng.generateDouble() * 10 - 5;
                d.noise = 10;
                d.blur = 0.5;
                d.jpegQuality = 60;
                d.desk = i % 3 == 0;
                if (verbose)
                    std::printf("card %d turned %.2f\n", i, d.angle);
                img = cardgen::degrade(cardgen::render(card, layout, font, 200), d, i);
                kind = layout == cardgen::Layout::Vertical ? QStringLiteral("degraded vertical") : QStringLiteral("degraded horizontal");
            }
            if (rare)
                kind += QStringLiteral(" (髙/﨑)");
            ++setCounts[kind + u' ' + cardgen::layoutName(layout) + u' ' + font];
            if (!saveDir.isEmpty()) {
                QDir().mkpath(saveDir);
                img.save(QStringLiteral("%1/card%2_%3.%4").arg(saveDir).arg(i, 3, 10, QLatin1Char('0')).arg(degraded ? "d" : "c",
                                                                                                       degraded ? "jpg" : "png"));
            }
            QElapsedTimer t;
            t.start();
            const scan::Page page = ocr.read(img);
            const QList<scan::Field> got = scan::fieldsOf(page, k);
            const double ms = t.nsecsElapsed() / 1e6;
            keptBytes += scan::keptJpeg(page.card).size();
            totalMs += ms;
            worstMs = std::max(worstMs, ms);
            ++pictures;
            QMap<QString, QString> have;
            for (const scan::Field &f : got)
                have[f.column] = f.value;
            Tally &tl = tallies[kind];
            ++tl.cards;
            bool anyWrong = false;
            for (auto it = want.cbegin(); it != want.cend(); ++it) {
                const bool ok = have.value(it.key()) == it.value();
                anyWrong |= !ok;
                tl.add(it.key(), ok);
                if (!ok && verbose)
                    std::printf("card %d %s %s: %s want [%s] got [%s]\n", i, degraded ? "degraded" : "clean",
                                qPrintable(cardgen::layoutName(layout)), qPrintable(it.key()), qPrintable(it.value()),
                                qPrintable(have.value(it.key())));
            }
            if (verbose && (anyWrong || onlyCard >= 0))
                for (const scan::Line &l : page.lines)
                    std::printf("   | %s (%d; %d,%d %dx%d)%s%s\n", qPrintable(l.text), l.confidence, l.box.x(), l.box.y(),
                                l.box.width(), l.box.height(), l.latin.isEmpty() ? "" : "  latin: ", qPrintable(l.latin));
        }
    }
    std::printf("\nSet: %d cards, %d pictures\n", cards, pictures);
    for (auto it = setCounts.cbegin(); it != setCounts.cend(); ++it)
        std::printf("  %4d  %s\n", it.value(), qPrintable(it.key()));
    std::printf("\nFields read exactly (per kind of picture):\n");
    for (auto it = tallies.cbegin(); it != tallies.cend(); ++it) {
        std::printf("  %-32s %6.1f %%  (%d of %d fields, %d pictures)\n", qPrintable(it.key()), it->rate(), it->exact,
                    it->fields, it->cards);
        QString cols;
        for (auto c = it->perColumn.cbegin(); c != it->perColumn.cend(); ++c)
            cols += QStringLiteral(" %1 %2/%3").arg(c.key()).arg(c->first).arg(c->second);
        std::printf("     %s\n", qPrintable(cols));
    }
    std::printf("\nTime per picture: mean %.0f ms, worst %.0f ms\n", totalMs / std::max(1, pictures), worstMs);
    std::printf("Picture kept per side: mean %.0f KB\n", keptBytes / 1024.0 / std::max(1, pictures));

    if (!memory)
        return 0;
    // Peak memory of reading a 24-megapixel photo, in a process of its own.
    QTemporaryDir tmp;
    const cardgen::Card card = cardgen::makeCard(1, postal);
    QImage photo = cardgen::degrade(cardgen::render(card, cardgen::Layout::CentreName, fonts[1], 300), {3, 4, 0, 0, true}, 1)
                       .scaled(6000, 4000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Kept with --save, for looking into the peak (heaptrack bench_scan --memory-of FILE).
    const QString photoFile = (saveDir.isEmpty() ? tmp.path() : saveDir) + QStringLiteral("/photo24mp.jpg");
    photo.save(photoFile, "JPEG", 90);
    photo = QImage();
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory-of"), photoFile});
    p.waitForFinished(300000);
    const QStringList out = QString::fromLatin1(p.readAllStandardOutput()).split(u' ');
    std::printf("Peak memory reading a 6000x4000 photo: %.0f MB (%s lines)\n", out.value(0).toDouble() / 1024.0,
                qPrintable(out.value(1).trimmed()));
    return 0;
}
