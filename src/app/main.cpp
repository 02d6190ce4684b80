#include "application.h"
#include "datamodule.h"
#include "mainform.h"
#include "screens.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

int main(int argc, char **argv)
{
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
                               QCoreApplication::quit();
                           });
    }
    const int rc = app.exec();
    destroyLongLivedDialogs();
    return rc;
}
