/*
 * Prepares the embedded Firebird engine once per process and builds TempRoster files in a
 * temporary folder, either by running the creation scripts or by copying the staged template,
 * optionally dropping the indexes afterwards.
 */
#include "support/roster_fixture.h"

#include "db/roster_create.h"

#include <QDir>
#include <QFile>
#include <QtTest>

void setupEmbeddedFirebird()
{
    // Throw-away rosters need not wait for the disk on every page.
    fb::setForcedWritesOnCreate(false);
    // The static pointer makes the setup run only once. A FIREBIRD_LOCK already set in the
    // environment is left as it is, and no folder is made.
    static QTemporaryDir *lockDir = nullptr;
    if (lockDir || qEnvironmentVariableIsSet("FIREBIRD_LOCK"))
        return;
    // The folder is allocated on the heap so that it outlives every test object; only the exit
    // handler removes it.
    lockDir = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/fblock-XXXXXX"));
    qputenv("FIREBIRD_LOCK", QFile::encodeName(lockDir->path()));
    // Stop the engine before the lock folder goes.
    std::atexit([] {
        fb::shutdown();
        delete lockDir;
    });
}

QString rosterScriptFolder() { return QStringLiteral(SOURCE_DIR "/dist/tamsel/db/sql"); }

TempRoster::TempRoster(Source source, Indexes indexes) : m_db(std::make_unique<fb::Database>())
{
    setupEmbeddedFirebird();
    if (source == FromScripts) {
        roster::createFromScripts(*m_db, path(), rosterScriptFolder(), QStringLiteral("SYSDBA"),
                                  QStringLiteral("quartzine"));
    } else {
        const QString staged = QStringLiteral(STAGE_DIR "/db/meisi.org");
        if (!QFile::copy(staged, path()))
            qFatal("cannot copy %s (build the stage target)", qPrintable(staged));
        // The copy is made readable and writable by its owner, so the engine can write to it
        // whatever permissions the staged file had.
        QFile(path()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        m_db->setDatabaseName(path());
        m_db->open();
    }
    // The drops run on the open roster, each one committed on its own through exec().
    if (indexes == WithoutIndexes)
        for (const roster::IndexDef &ix : roster::rosterIndexes())
            exec(QStringLiteral("drop index %1").arg(QLatin1String(ix.name)));
}

TempRoster::~TempRoster() { m_db->close(); }

QString TempRoster::path() const { return m_dir.path() + QStringLiteral("/roster.fdb"); }

void TempRoster::exec(const QString &sql, const QVariantMap &params) { fb::runCommitted(*m_db, sql, params); }

QVariant TempRoster::scalar(const QString &sql, const QVariantMap &params) { return fb::readScalar(*m_db, sql, params); }
