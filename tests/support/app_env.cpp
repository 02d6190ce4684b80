/*
 * Prepares a throwaway workstation for widget tests inside the temporary folder the AppEnv object
 * owns. The constructor copies the staged roster and local database files into that folder and
 * writes an environment file that points at them. It also registers that file with TDataModule1
 * and points the postal dictionary at the staged copy. start() then builds the main window, the
 * data module and the long-lived dialogs. The destructor tears these down in reverse and
 * unregisters the environment file.
 */
#include "app_env.h"

#include "app/datamodule.h"
#include "app/mainform.h"
#include "app/screens.h"
#include "core/profile.h"
#include "db/daily_backup.h"
#include "db/yubin_dict.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Stores the eight table names under kLocalTables with keys "1" to "8", following the list order.
void writeLocalTables(ProfileFile &env)
{
    const QStringList tables = {QStringLiteral("Msyosai_kensaku"), QStringLiteral("catg_kensaku"), QStringLiteral("kanren_1"),
                                QStringLiteral("catg_itiran"),     QStringLiteral("catgchk_no"),   QStringLiteral("catgchk_name"),
                                QStringLiteral("JYUSYO_ATESAKI"),  QStringLiteral("SASIDASININ")};
    for (int i = 0; i < tables.size(); ++i)
        env.write(env::kLocalTables, QString::number(i + 1), tables[i]);
}

AppEnv::AppEnv()
{
    // The temporary folder is fresh, so the copy has no existing file to collide with. The
    // permissions are set so the owner can write to the copy, whatever permissions the staged file
    // carries.
    QFile::copy(QStringLiteral(STAGE_DIR "/db/meisi.fdb"), rosterPath());
    QFile(rosterPath()).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    QDir().mkpath(localDbPath());
    // The staged local database already holds the eight tables.
    QDir staged(QStringLiteral(STAGE_DIR "/LocalDb"));
    for (const QString &f : staged.entryList(QDir::Files))
        QFile::copy(staged.filePath(f), localDbPath() + QLatin1Char('/') + f);
    ProfileFile env(envPath());
    env.write(env::kCurrentDb, env::kPath, rosterPath());
    env.write(env::kLocalDbPath, env::kPath, localDbPath());
    env.write(env::kLocalDbSqlPath, env::kPath, QStringLiteral(STAGE_DIR "/LocalDb/SQL"));
    writeLocalTables(env);
    // No daily backup unless a test asks for one.
    env.write(dailybackup::kSection, dailybackup::kKeep, QStringLiteral("0"));
    // This is a static setting, so it outlives this object; the destructor clears it again.
    TDataModule1::setEnvironmentFilePath(envPath());
    // The postal dictionary of the staged tree (the lookups only read it).
    yubin::Dictionary::setDefaultPath(QStringLiteral(STAGE_DIR "/bin/yubin.db"));
}

// The window is closed and the dialogs created with it are destroyed before the window itself. The
// data module is released last. m_dir is declared before both pointers, so the folder is removed
// only after them.
AppEnv::~AppEnv()
{
    if (m_main)
        m_main->close();
    destroyLongLivedDialogs();
    m_main.reset();
    m_dm.reset();
    TDataModule1::setEnvironmentFilePath(QString());
}

void AppEnv::start(bool show)
{
    // The data module is created after the main window, and DataModuleCreate runs before the
    // dialogs are attached to that window.
    m_main = std::make_unique<TMainForm>();
    m_dm = std::make_unique<TDataModule1>();
    m_dm->DataModuleCreate();
    createLongLivedDialogs(m_main.get());
    if (show) {
        m_main->showMaximized();
        // The wait and the event pass let the pending show handling run before the test goes on.
        QTest::qWait(50);
        QCoreApplication::processEvents();
    }
}
