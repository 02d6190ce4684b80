#pragma once
// Initialising the local database: every table of the list dropped and made
// again from its script (folder\T.sql). The screen 実行環境初期化 and the
// build of the delivered local database both run this.
#include <QString>
#include <QStringList>

#include <functional>

class LocalStore;
class ProfileFile;

namespace localdb {

// Shows a message to the user (the screen) or the log (the build).
using Inform = std::function<void(const QString &)>;

// fnc_SqlYomikomi: folder + "\" + T + ".sql", each line without its line end
// followed by CR LF. When the file cannot be opened or read, inform gets
// folder + "\" + T + ".sqlのエラー。" and the text read so far comes back.
QString readScript(const QString &folder, const QString &table, const Inform &inform);

// fnc_CreateTables: drops T if it exists (a failure is told and makes the
// result false), runs the script when T no longer exists, then opens and
// closes T. A failing script throws the engine's error; a table that does not
// open throws "初期化(ｽﾃｯﾌﾟ2)に失敗しました。(T)".
bool createTable(LocalStore &store, const QString &table, const QString &script, const Inform &inform);

// Steps 4.1-4.3 over the list: ends at the first empty name or empty script;
// after a false createTable, informs "初期化エラー" and stops. Returns false
// when that happened. Throws what createTable throws.
bool createTables(LocalStore &store, const QString &sqlFolder, const QStringList &tables, const Inform &inform);

// The folder of the table scripts: ローカルＤＢ＿ＳＱＬパス, else SQL in the
// local database folder (where the install layout keeps them).
QString scriptFolder(const ProfileFile &env);

// Opens the local database named by the environment file (ローカルＤＢパス),
// as the program and meisi-cli do at start. When it is made in the user's own
// data folder (the named one being another user's), inform is told so, once,
// and the tables of ローカルテーブル are made there from their scripts.
// Throws what LocalStore::open and createTables throw.
void openLocal(LocalStore &store, const ProfileFile &env, const Inform &inform);

}  // namespace localdb
