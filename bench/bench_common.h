#pragma once
// Shared by the benchmarks: timed runs that alternate the program and the
// bare engine (so that neither always runs on the other's warm cache), the
// first (cold) run of each beside the median, and the result lines that
// bench/run gathers into its closing table and its TSV file:
//
//   RESULT <tab> work <tab> roster <tab> program <tab> bare <tab> goal <tab> met|missed
#include <QElapsedTimer>
#include <QList>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace bench {

struct Timing {
    double cold = 0;    // the first run, ms
    double median = 0;  // ms
};

inline Timing summarize(QList<double> t)
{
    Timing r;
    if (t.isEmpty())
        return r;
    r.cold = t.first();
    std::sort(t.begin(), t.end());
    r.median = t[t.size() / 2];
    return r;
}

inline double elapsedMs(const std::function<void()> &fn)
{
    QElapsedTimer e;
    e.start();
    fn();
    return e.nsecsElapsed() / 1e6;
}

inline Timing time(int runs, const std::function<void()> &fn)
{
    QList<double> t;
    for (int i = 0; i < runs; ++i)
        t << elapsedMs(fn);
    return summarize(t);
}

struct PairTiming {
    Timing program, bare;
};

// Program and bare alternately; the one that goes first changes every run
// (the program leads the first). settle, untimed, follows each program run:
// what a screen leaves for the event loop to do once the command is over
// (drawing it again) belongs to no run.
inline PairTiming timePair(int runs, const std::function<void()> &program, const std::function<void()> &bare,
                           const std::function<void()> &settle = {})
{
    QList<double> p, b;
    auto programRun = [&] {
        p << elapsedMs(program);
        if (settle)
            settle();
    };
    for (int i = 0; i < runs; ++i) {
        if (i % 2 == 0) {
            programRun();
            b << elapsedMs(bare);
        } else {
            b << elapsedMs(bare);
            programRun();
        }
    }
    return {summarize(p), summarize(b)};
}

inline QString ms(double v)
{
    if (v >= 1000)
        return QStringLiteral("%1 s").arg(v / 1000, 0, 'f', 2);
    if (v >= 100)
        return QStringLiteral("%1 ms").arg(v, 0, 'f', 0);
    return QStringLiteral("%1 ms").arg(v, 0, 'f', 1);
}

inline QString figure(const Timing &t) { return QStringLiteral("%1 (cold %2)").arg(ms(t.median), ms(t.cold)); }

// One line of the closing table.
inline void result(const QString &work, qint64 roster, const QString &program, const QString &bare, const QString &goal,
                   bool met)
{
    std::printf("RESULT\t%s\t%s\t%s\t%s\t%s\t%s\n", qPrintable(work), qPrintable(QLocale::c().toString(roster)),
                qPrintable(program), qPrintable(bare), qPrintable(goal), met ? "met" : "missed");
    std::fflush(stdout);
}

// A ratio goal: program median <= limit x bare median.
inline void ratioResult(const QString &work, qint64 roster, const Timing &program, const Timing &bare, double limit)
{
    const double ratio = bare.median > 0 ? program.median / bare.median : 0;
    result(work, roster, figure(program), figure(bare),
           QStringLiteral("<= %1 x bare (%2)").arg(limit).arg(ratio, 0, 'f', 2), ratio <= limit);
}

}  // namespace bench
