#include "app/anysearch_run.h"

#include "db/firebird.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <exception>
#include <memory>

namespace anysearch {

namespace {
int g_delayMs = 400;

struct CursorGuard {
    explicit CursorGuard(Qt::CursorShape shape) { QApplication::setOverrideCursor(QCursor(shape)); }
    ~CursorGuard() { QApplication::restoreOverrideCursor(); }
    CursorGuard(const CursorGuard &) = delete;
    CursorGuard &operator=(const CursorGuard &) = delete;
};
}

void setProgressDelay(int ms) { g_delayMs = ms; }

std::optional<std::vector<Hit>> findOnScreen(QWidget *parent, fb::Database &db, const QList<Word> &words,
                                             bool variants)
{
    Data &data = dataFor(db.databaseName());
    if (!data.readsEverything())
        return data.find(db, words, variants);

    Progress progress;
    std::vector<Hit> hits;
    std::exception_ptr error;
    std::atomic<bool> done{false};
    // A Firebird attachment serves one thread: the read gets its own. The
    // index is this process's; nothing else touches it until the thread ends
    // (the loop below lets no user input through except to the box).
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            fb::Database own;
            own.setConnectionFrom(db);
            own.open();
            hits = data.find(own, words, variants, {}, &progress);
            own.close();
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    }));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();

    std::unique_ptr<QProgressDialog> box;
    std::optional<CursorGuard> arrow;
    const auto showCount = [&] {
        if (box && !progress.stop)
            box->setLabelText(QStringLiteral("初めての検索のため、名刺を読んでいます… %1 件")
                                  .arg(QLocale(QLocale::Japanese).toString(progress.cards.load())));
    };
    const auto showBox = [&] {
        box = std::make_unique<QProgressDialog>(parent);
        box->setWindowTitle(QStringLiteral("検索の準備"));
        box->setCancelButtonText(QStringLiteral("中止"));
        box->setRange(0, 0);
        box->setWindowModality(Qt::ApplicationModal);
        box->setMinimumDuration(0);
        box->setAutoClose(false);
        box->setAutoReset(false);
        box->setMinimumWidth(420);
        QObject::connect(box.get(), &QProgressDialog::canceled, &loop, [&] {
            progress.stop = true;
            box->setLabelText(QStringLiteral("中止しています…"));
        });
        arrow.emplace(Qt::ArrowCursor);  // the screen shows a wait cursor; 中止 is to be clicked
        showCount();
        box->show();
    };
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (!box && clock.elapsed() >= g_delayMs)
            showBox();
        showCount();
    });
    if (g_delayMs <= 0)
        showBox();
    tick.start();
    // Until the box shows, input waits (a click would otherwise act on a
    // screen whose search is still running); the window still repaints.
    while (!done && !box)
        loop.processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    if (!done)
        loop.exec();
    thread->wait();
    tick.stop();
    box.reset();
    arrow.reset();
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const Stopped &) {
            return std::nullopt;
        }
    }
    return hits;
}

}  // namespace anysearch
