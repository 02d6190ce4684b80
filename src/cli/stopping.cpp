#include "stopping.h"

#include "cli.h"

#include "db/engine_error.h"
#include "db/firebird.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <unistd.h>

namespace cli::stopping {

namespace {
std::atomic<int> saved{-1};  // cards saved by the running run; -1: no such run
std::atomic<bool> wanted{false};
std::atomic<bool> parked{false};

void park()
{
    parked = true;
    for (;;)
        ::pause();  // the signal's thread ends the process
}
}  // namespace

void begin() { saved = 0; }
void end() { saved = -1; }

void cardSaved()
{
    ++saved;
    if (wanted)
        park();
}

void onSignal(int sig)
{
    if (saved.load() >= 0) {
        wanted = true;
        // The card being saved finishes first (a moment); a server that does
        // not answer is not waited for: that card is then rolled back.
        for (int i = 0; i < 100 && !parked; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int n = saved.load();
        writeErr(parked ? QStringLiteral("中断しました。それまでの %1 件は登録済みです。\n").arg(n)
                        : QStringLiteral("中断しました。それまでの %1 件は登録済みです（%2 件目は登録されていません）。\n").arg(n).arg(n + 1));
    }
    fb::endNow(128 + sig);
}

AppError savingStopped(const QString &where)
{
    const UserMessage m = describeError(std::current_exception());
    return AppError(where + m.text, m.details);
}

}  // namespace cli::stopping
