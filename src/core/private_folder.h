#pragma once
// Folders that only this user can write, for what another user of the
// workstation must neither plant nor read: the embedded engine's root and
// lock folder, this user's own local database. A folder found where the
// program would make one is used only when lstat shows a real folder (not a
// symbolic link) of this user that group and others cannot write; otherwise
// the caller gets a Japanese sentence that names the folder and says what to do.
#include <QString>

namespace privdir {

// Empty when `path` is such a folder; else the sentence. `what` names the
// folder's use ("Firebird の作業フォルダ").
QString check(const QString &path, const QString &what);

// Makes `parent`/`name` (mode 0700) unless it is there, and checks it as
// above. Returns the sentence, or empty when the folder is fit for use.
QString make(const QString &parent, const QString &name, const QString &what);

// A base folder of the user's own (the cache or data folder): made 0700
// with the folders missing on the way, each checked; one that exists must
// belong to the user and be closed to group and others (a symbolic link is
// followed: the user may keep it on another disk).
QString makeBase(const QString &path, const QString &what);

// $XDG_RUNTIME_DIR when it is this user's own folder of mode 0700; without
// the variable, /run/user/<uid> when it is so (a program started by cron
// meets the session's programs there). Empty otherwise.
QString runtimeFolder();

// $XDG_CACHE_HOME (when absolute), else ~/.cache.
QString cacheHome();
// $XDG_DATA_HOME (when absolute), else ~/.local/share.
QString dataHome();

// Sets the mode of a file of this user; empty, or the sentence naming the
// file and the system's reason.
QString setMode(const QString &path, unsigned mode);

}  // namespace privdir
