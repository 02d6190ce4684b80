/*
 * Opens the roster a command works on and, on request, the workstation's local database, both
 * named through the environment file. The constructor calls useIni first, because the roster name
 * (when --roster is absent) and the local-database folder are both read from that file.
 */
#include "session.h"

#include "cli.h"

#include "core/envfile.h"
#include "core/error.h"
#include "db/localinit.h"
#include "db/workstation.h"

#include <QFileInfo>

namespace cli {

void useIni(const QString &iniPath)
{
    // An empty path keeps the default environment file. A path that does not exist is refused
    // before setFilePath is called.
    if (iniPath.isEmpty())
        return;
    if (!QFileInfo::exists(localFile(iniPath)))
        throw AppError(QStringLiteral("環境ファイル「%1」が見つかりません。").arg(iniPath));
    env::setFilePath(iniPath);
}

Session::Session(const QString &iniPath, const std::optional<QString> &roster)
{
    useIni(iniPath);
    const QString name = roster ? *roster : env::file().read(env::kCurrentDb, env::kPath);
    // The roster name comes from --roster when given, even if empty, and otherwise from the
    // current-database path in the environment file. Empty means no roster.
    if (name.isEmpty())
        throw AppError(QStringLiteral("名簿が指定されていません。--roster か環境ファイル「%1」の［%2］%3 で指定して下さい。")
                           .arg(env::filePath(), env::kCurrentDb, env::kPath));
    // The data module's way: user and password from the environment file.
    workstation::openRoster(m_db, name);
}

Session::~Session() { m_db.close(); }

LocalStore &Session::local()
{
    // The folder is only checked for being set. openLocal reads the environment file itself and
    // writes its messages to stderr, one per line.
    const QString folder = env::file().read(env::kLocalDbPath, env::kPath);
    if (folder.isEmpty())
        throw AppError(QStringLiteral("ローカルＤＢのフォルダが環境ファイル「%1」の［%2］%3 にありません。")
                           .arg(env::filePath(), env::kLocalDbPath, env::kPath));
    localdb::openLocal(m_local, env::file(), [](const QString &text) { writeErr(text + QLatin1Char('\n')); });
    return m_local;
}

}  // namespace cli
