#pragma once
// Drive letters and Windows-style paths on this platform: a drive map folder
// (TAMSEL_DRIVES, default ~/.local/share/tamsel/drives) in which an entry
// named by a lower-case letter is the root of that drive.
#include <QString>
#include <QStringList>

class ProfileFile;

namespace paths {

QString drivesRoot();

// True for "X:..." (a drive letter and a colon).
bool isWindowsPath(const QString &path);

// D:\tamsel\db\meisi.fdb -> <drives>/d/tamsel/db/meisi.fdb, each component
// matched without regard to case when the exact name does not exist. Native
// absolute or relative paths pass unchanged.
QString resolve(const QString &path);

// The inverse for display and for writing settings: a native path under a
// mapped drive becomes "X:\...", anything else stays native.
QString toWindows(const QString &nativePath);

// The drive letters present in the map, upper case, sorted.
QStringList driveLetters();

// The folder of the running program with its trailing separator.
QString programFolder();

// Drive letter + the old value from its second character on, at most 100
// characters of it; a missing or empty value becomes the bare letter.
QString movePathToDrive(QChar drive, const QString &oldValue);

// Moves PATH of カレントデータベース, ローカルＤＢパス and ローカルＤＢ＿ＳＱＬパス,
// in this order, to the drive.
void moveEnvironmentToDrive(ProfileFile &env, QChar drive);

}  // namespace paths
