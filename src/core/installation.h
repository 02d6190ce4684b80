#pragma once
// Where the program's settings live. A program tree installed on a drive
// (tamsel_setup) keeps its environment file beside the programs, as offices
// moving from the old system expect. The tree a package installs for every
// user is read-only: each user gets an environment file of their own in
// ~/.config/meisi and a local database in ~/.local/share/meisi.
#include <QString>

namespace installation {

// The package's program tree (/usr/lib/meisi/tamsel); MEISI_SYSTEM_TREE
// names another one (tests run the build's tree as if installed).
QString systemTree();

// The running program is the package's (its folder is systemTree()/bin).
bool isSystemInstallation();

// The tree the running program belongs to, without a trailing separator.
QString programTree();

// $XDG_CONFIG_HOME/meisi (when absolute), else ~/.config/meisi.
QString userConfigFolder();

// The environment file: the program folder's kankyo_meisi.ini; for the
// package's program this user's own, made at its first start (see
// makeUserEnvironment). Throws AppError when that cannot be made.
QString environmentFile();

// Makes `path` (owner-only, in an owner-only folder) from the tree's
// environment file: no roster chosen yet, the local database in this user's
// data folder, the local tables' scripts from the tree. A file that is
// there is left as it is. Throws AppError naming the file on failure.
void makeUserEnvironment(const QString &path);

// The template roster a new roster is copied from: the tree's db/meisi.org.
QString templateRoster();
void setTemplateRoster(const QString &path);  // tests: the staged one

// Where the first start offers to make the roster: a 名簿 folder in the
// user's documents folder (as the XDG user folders name it).
QString defaultRosterFolder();

// Copies the template roster to `path` (made owner-only, with its folder
// when missing, under another name and renamed when whole). Throws AppError
// naming the file and the reason; an existing file is never overwritten.
void copyTemplateRoster(const QString &path);

}  // namespace installation
