#pragma once
// Making a roster from the creation scripts (db/sql): the hidden "create from
// scripts" command of the roster creation screen and the build's template
// roster both come through here.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace fb {
class Database;
}

namespace roster {

// The creation scripts in the order they run: the tables, the two
// procedures, then the scripts of every addition of additions().
const QStringList &creationScripts();

// What newer versions add to a roster, beside the tables older programs
// know (which keep their columns): each addition comes with its creation
// scripts, made by roster creation and the template build, and offered to an
// older roster by `meisi-cli upgrade` and 名簿の選択. A new addition is one
// entry here and its scripts in db/sql.
struct Addition {
    QString title;        // as listed to the user
    QStringList scripts;  // creation scripts, in the order they run
    // The scripts still to run on db. Unset: those whose object db lacks,
    // named by the script (CreateTbl_<table>, CreateIdx_<index>,
    // CreateTrg_<trigger>, CreateSeq_<sequence>).
    std::function<QStringList(fb::Database &)> missing;
    // Makes what the missing scripts make. Unset: runs them from the folder,
    // each committed on its own.
    std::function<void(fb::Database &, const QStringList &scripts, const QString &sqlFolder)> make;
};
const QList<Addition> &additions();

struct MissingAddition {
    const Addition *addition;
    QStringList scripts;
};
// The additions db lacks wholly or in part, in registry order.
QList<MissingAddition> missingAdditions(fb::Database &db);
// Makes them, in order; a failure stops there (what was made stays made).
void addMissing(fb::Database &db, const QList<MissingAddition> &missing, const QString &sqlFolder);
// One line per addition for the user: "検索用の索引（3個）".
QString describe(const MissingAddition &m);

// The creation scripts delivered with this program: db/sql of its tree
// (beside bin/). Tests point it elsewhere.
QString deliveredScriptFolder();
void setDeliveredScriptFolder(const QString &folder);

// The indexes every roster the system makes carries: the eight condition
// columns of the search, T_KANREN (CAT_NO, M_NO) (the links of a category in
// card order: the category search yields its first cards at once) and a
// descending index on T_MEISI.M_NO (the highest card number). Adding them to
// a roster of the older program is safe: no client sees an index.
struct IndexDef {
    const char *name;
    const char *table;
    const char *columns;  // "COL" or "COL1, COL2"
    bool descending;
    QString script() const;     // CreateIdx_<name>.sql
    QString statement() const;  // CREATE [DESCENDING] INDEX name ON table (columns)
    QStringList columnList() const;
};
const QList<IndexDef> &rosterIndexes();

// The indexes of rosterIndexes() that db lacks: an active index of any name
// whose leading columns are the columns, in the same direction, counts.
QList<IndexDef> missingIndexes(fb::Database &db);

// Creates the given indexes, each committed on its own (on a large roster
// each takes a while).
void addIndexes(fb::Database &db, const QList<IndexDef> &indexes);

// fnc_SqlYomikomi: the file folder + "\" + name (a doubled separator is read
// as one), each line without its line end followed by CR LF. A file that
// cannot be read throws AppError with folder + "\" + name + "のエラー。".
QString readScript(const QString &folder, const QString &fileName);

// tbl_create: sends one script whole (colons and markers unread) on db in a
// transaction of its own and commits it.
void runScript(fb::Database &db, const QString &folder, const QString &fileName);

// Creates the database file (page size 4096, SJIS_0208, dialect 3), attaches
// db to it and runs the creation scripts in order. On a failure the file keeps
// what was made before and db stays open on it.
void createFromScripts(fb::Database &db, const QString &dbName, const QString &sqlFolder,
                       const QString &user, const QString &password);

// The same with a working connection of its own, closed at the end.
void createRosterFromScripts(const QString &dbName, const QString &sqlFolder, const QString &user,
                             const QString &password);

}  // namespace roster
