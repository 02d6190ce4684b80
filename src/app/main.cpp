#include "application.h"
#include "datamodule.h"
#include "mainform.h"
#include "screens.h"

int main(int argc, char **argv)
{
    MeisiApplication app(argc, argv);
    TMainForm mainForm;
    TDataModule1 dataModule;
    dataModule.DataModuleCreate();
    createLongLivedDialogs(&mainForm);
    mainForm.showMaximized();
    const int rc = app.exec();
    destroyLongLivedDialogs();
    return rc;
}
