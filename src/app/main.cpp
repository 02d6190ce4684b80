#include "application.h"
#include "datamodule.h"
#include "mainform.h"
#include "screens.h"

#include "db/firebird.h"

#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include <unistd.h>

int main(int argc, char **argv)
{
    // A logout (HUP), a TERM or Ctrl+C: the windows close, every open
    // transaction is rolled back and the program ends normally. Should the
    // window thread be stuck in a database call, the process ends after a
    // few seconds anyway; what it had not committed is then rolled back by
    // the server (or by the next program on a local roster).
    fb::handleSignals({SIGTERM, SIGHUP, SIGINT}, [](int) {
        if (QCoreApplication *a = QCoreApplication::instance())
            QMetaObject::invokeMethod(a, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        std::fflush(nullptr);
        ::_exit(0);
    });
    MeisiApplication app(argc, argv);
    TMainForm mainForm;
    TDataModule1 dataModule;
    dataModule.DataModuleCreate();
    createLongLivedDialogs(&mainForm);
    // Without a window manager (a bare X server) maximizing does nothing; start
    // at the size of the screen anyway.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        mainForm.setGeometry(screen->availableGeometry());
    mainForm.showMaximized();
    // MEISI_SHOT=file.png: a picture of the main window a few seconds after
    // start, then the program ends (for documentation and checks under xvfb).
    if (const QString shot = qEnvironmentVariable("MEISI_SHOT"); !shot.isEmpty()) {
        QTimer::singleShot(qEnvironmentVariableIntValue("MEISI_SHOT_DELAY") > 0 ? qEnvironmentVariableIntValue("MEISI_SHOT_DELAY") : 3000,
                           &mainForm, [&mainForm, shot] {
                               mainForm.grab().save(shot);
                               // The screens open, for a script that checks the start.
                               for (const QMdiSubWindow *sub : mainForm.findChildren<QMdiSubWindow *>())
                                   std::printf("画面: %s\n", sub->windowTitle().toUtf8().constData());
                               QCoreApplication::quit();
                           });
    }
    const int rc = app.exec();
    destroyLongLivedDialogs();
    return rc;
}
