#include "datamodule.h"

#include "application.h"
#include "mainform.h"
#include "screens.h"
#include "core/paths.h"
#include "core/profile.h"
#include "db/localinit.h"
#include "db/workstation.h"
#include "core/envfile.h"
#include "prompter.h"

#include <QFileInfo>
#include <QScopeGuard>

namespace {
TDataModule1 *g_instance = nullptr;
}  // namespace

TDataModule1::TDataModule1() { g_instance = this; }

TDataModule1::~TDataModule1()
{
    IBDatabase1.close();
    DBISAMDatabase1.close();
    if (g_instance == this)
        g_instance = nullptr;
}

TDataModule1 *TDataModule1::instance() { return g_instance; }
TDataModule1 *DataModule1() { return g_instance; }

QString TDataModule1::environmentFilePath() { return env::filePath(); }

void TDataModule1::setEnvironmentFilePath(const QString &path) { env::setFilePath(path); }

ProfileFile TDataModule1::environment() { return env::file(); }

backup::Login TDataModule1::login() { return workstation::login(); }

void TDataModule1::switchRoster(const QString &databaseName)
{
    // The main window names the roster in use, also after a failed switch
    // (the connection is closed then).
    auto title = qScopeGuard([] {
        if (TMainForm *m = MainForm())
            m->showRosterInTitle();
    });
    workstation::openRoster(IBDatabase1, databaseName);
}

void TDataModule1::DataModuleCreate()
{
    // The roster may be missing or its server down: that is reported once
    // here, and what does not depend on it (the local database, the report
    // project) opens all the same, so that choosing a roster afterwards
    // leaves the program as a normal start does.
    m_rosterOpenedAtStart = MeisiApplication::guarded([this] {
        const QString current = environment().read(env::kCurrentDb, env::kPath);
        // No roster chosen yet in a file that is there (a first start):
        // nothing to report, the main window offers to make or open one. A
        // missing file is a broken installation and is reported.
        m_noRosterYet = current.isEmpty() && QFileInfo::exists(environmentFilePath());
        if (!m_noRosterYet)
            switchRoster(current);
    }) && !m_noRosterYet;
    MeisiApplication::guarded([this] {
        localdb::openLocal(DBISAMDatabase1, environment(), [](const QString &text) { Prompter::instance().info(text); });
    });
    report_project_path = paths::programFolder() + QStringLiteral("/rave/Project_meisi.rav");
}
