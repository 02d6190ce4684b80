#include "localstore.h"

#include "core/error.h"
#include "core/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

LocalStore::~LocalStore() { close(); }

void LocalStore::setFolder(const QString &folder) { m_folder = folder; }

void LocalStore::open()
{
    close();
    const QString dir = paths::resolve(m_folder);
    if (m_folder.isEmpty() || !QFileInfo(dir).isDir())
        throw AppError(QStringLiteral("ローカルデータベースのフォルダがありません: %1").arg(m_folder));
    QSqlDatabase db = QSqlDatabase::contains(kName) ? QSqlDatabase::database(kName, false)
                                                    : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
    db.setDatabaseName(QDir(dir).filePath(kFileName));
    if (!db.open())
        throw AppError(QStringLiteral("ローカルデータベースを開けません: %1").arg(db.lastError().text()));
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    m_open = true;
}

void LocalStore::close()
{
    if (QSqlDatabase::contains(kName)) {
        {
            QSqlDatabase db = QSqlDatabase::database(kName, false);
            db.close();
        }
    }
    m_open = false;
}

bool LocalStore::isOpen() const { return m_open && QSqlDatabase::database(kName, false).isOpen(); }

QSqlDatabase LocalStore::database() const { return QSqlDatabase::database(kName, false); }
