#pragma once
// Making a roster from the creation scripts (db/sql): the hidden "create from
// scripts" command of the roster creation screen and the build's template
// roster both come through here.
#include <QString>
#include <QStringList>

namespace fb {
class Database;
}

namespace roster {

// The eleven creation scripts in the order they run: the tables, then the
// two procedures.
const QStringList &creationScripts();

// fnc_SqlYomikomi: the file folder + "\" + name (a doubled separator is read
// as one), each line without its line end followed by CR LF. A file that
// cannot be read throws AppError with folder + "\" + name + "のエラー。".
QString readScript(const QString &folder, const QString &fileName);

// tbl_create: sends one script whole (colons and markers unread) on db in a
// transaction of its own and commits it.
void runScript(fb::Database &db, const QString &folder, const QString &fileName);

// Creates the database file (page size 4096, SJIS_0208, dialect 3), attaches
// db to it and runs the eleven scripts in order. On a failure the file keeps
// what was made before and db stays open on it.
void createFromScripts(fb::Database &db, const QString &dbName, const QString &sqlFolder,
                       const QString &user, const QString &password);

// The same with a working connection of its own, closed at the end.
void createRosterFromScripts(const QString &dbName, const QString &sqlFolder, const QString &user,
                             const QString &password);

}  // namespace roster
