/*
 * Builds the local database's tables from one SQL script per table. openLocal opens the store in
 * the folder the environment file names. Only when the store has made a new file in the user's own
 * data folder does it run createTables, using the folder from scriptFolder and the table list.
 * createTables reads each script with readScript and hands it to createTable, which drops the
 * table, runs the script and test-opens the result.
 */
#include "db/localinit.h"

#include "core/error.h"
#include "core/paths.h"
#include "core/profile.h"
#include "core/text.h"
#include "db/localstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace localdb {

// The backslash name is used only in the error message; the file actually opened is the resolved
// folder plus '/'. Lines split on LF lose a trailing CR, are decoded from cp932 and get CR LF. For
// example, bytes "a\r\nb" become "a\r\nb\r\n".
QString readScript(const QString &folder, const QString &table, const Inform &inform)
{
    const QString name = folder + QLatin1Char('\\') + table + QStringLiteral(".sql");
    QString text;
    // The file system reads the separator (doubled when the folder ends in
    // one) as one.
    QString native = paths::resolve(folder);
    if (!native.endsWith(QLatin1Char('/')))
        native += QLatin1Char('/');
    QFile f(native + table + QStringLiteral(".sql"));
    bool ok = f.open(QIODevice::ReadOnly);
    if (ok) {
        const QByteArray bytes = f.readAll();
        ok = f.error() == QFileDevice::NoError;
        // Whole lines only: a line cut by a read error is not kept.
        qsizetype start = 0;
        while (start < bytes.size()) {
            const qsizetype nl = bytes.indexOf('\n', start);
            // After a read error, a final piece with no LF is dropped; after a clean read it is
            // kept as a line.
            if (nl < 0 && !ok)
                break;
            const qsizetype end = nl < 0 ? bytes.size() : nl;
            qsizetype lineEnd = end;
            // The lineEnd > start test stops an empty line from looking at the byte before it.
            if (lineEnd > start && bytes.at(lineEnd - 1) == '\r')
                --lineEnd;
            text += cp932::decode(bytes.constData() + start, lineEnd - start);
            text += QLatin1String("\r\n");
            start = end + 1;
        }
        f.close();
    }
    // Reached when the file did not open or read cleanly. The text is empty if the file never
    // opened, and holds the lines read so far after a read error.
    if (!ok && inform)
        inform(name + QStringLiteral("のエラー。"));
    return text;
}

// A failed drop is reported and makes the result false, but the steps go on. Errors the script
// raises in exec propagate unchanged.
bool createTable(LocalStore &store, const QString &table, const QString &script, const Inform &inform)
{
    bool result = true;
    try {
        store.exec(QStringLiteral("drop TABLE if exists ") + quoteLocalName(table) + QStringLiteral(";"));
    } catch (const AppError &) {
        if (inform)
            inform(table + QStringLiteral("初期化(ｽﾃｯﾌﾟ1)に失敗しました。(") + table + QLatin1Char(')'));
        result = false;
    }
    // If the drop failed and the table still exists, the script is skipped and the old table is
    // test-opened as it is.
    if (!store.tableExists(table))
        store.exec(script);
    try {
        store.testOpen(table);
    } catch (const AppError &) {
        throw AppError(QStringLiteral("初期化(ｽﾃｯﾌﾟ2)に失敗しました。(") + table + QLatin1Char(')'));
    }
    return result;
}

bool createTables(LocalStore &store, const QString &sqlFolder, const QStringList &tables, const Inform &inform)
{
    // An empty name or an empty script, such as a missing file, ends the loop with true; the
    // tables after it are not made.
    for (const QString &table : tables) {
        if (table.isEmpty())
            break;
        const QString script = readScript(sqlFolder, table, inform);
        if (script.isEmpty())
            break;
        if (!createTable(store, table, script, inform)) {
            if (inform)
                inform(QStringLiteral("初期化エラー"));
            return false;
        }
    }
    return true;
}

// The default uses a backslash for a Windows-style local folder and a slash otherwise. An empty
// local folder gives an empty default.
QString scriptFolder(const ProfileFile &env)
{
    const QString localFolder = env.read(env::kLocalDbPath, env::kPath);
    return env.read(env::kLocalDbSqlPath, env::kPath,
                    localFolder.isEmpty() ? QString()
                                          : localFolder + (paths::isWindowsPath(localFolder) ? QStringLiteral("\\SQL")
                                                                                             : QStringLiteral("/SQL")));
}

// Closes first, so reopening is always a full open. Tables are made only when the private folder
// was chosen and the file in it was just created, which means only the first time.
void openLocal(LocalStore &store, const ProfileFile &env, const Inform &inform)
{
    store.close();
    store.setFolder(env.read(env::kLocalDbPath, env::kPath));
    store.open();
    if (!store.inOwnFolder() || !store.madeNew())
        return;
    if (inform)
        inform(QStringLiteral("ローカルデータベースのフォルダ %1 は他の利用者のものなので、この利用者のローカルデータベースは %2 に置きます。")
                   .arg(QDir::toNativeSeparators(paths::resolve(store.folder())),
                        QDir::toNativeSeparators(QFileInfo(store.filePath()).path())));
    createTables(store, scriptFolder(env), env::localTables(env), inform);
}

}  // namespace localdb
