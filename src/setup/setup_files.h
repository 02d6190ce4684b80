#pragma once
// File operations of the setup program: the tree copy, the desktop shortcut
// and the read-only attribute (here: the write permission bits).
#include <QString>

class QWidget;

namespace setup {

// The all-users desktop, through the drive map.
inline const QString kDesktopFolder = QStringLiteral("C:\\Documents and Settings\\All Users\\デスクトップ");

// The file name of the main program in the installed bin folder.
#ifdef Q_OS_WIN
inline const QString kMainProgram = QStringLiteral("meisi.exe");
#else
inline const QString kMainProgram = QStringLiteral("meisi");
#endif

bool isReadOnly(const QString &path);
// Adds the owner's write permission, keeping the other bits.
bool clearReadOnly(const QString &path);
// Leaves the read permissions alone: no write, no execute.
bool setReadOnlyAlone(const QString &path);

// What the file system holding path (native) has run out of, for a message:
// room for data, or room for new files (inodes). Empty when neither.
QString shortageOn(const QString &path);

}  // namespace setup

// Copies the folder source (native or Windows-style) into the folder
// destination, as destination/<name of source>. The copy is made under a
// temporary name beside its final place and renamed when whole, so a failure
// part way leaves nothing behind; *error then names what failed. An existing
// destination/<name> is refused rather than merged into. With an owner window
// a progress box is shown while copying.
bool CopyDirectoryTree(QWidget *owner, const QString &source, const QString &destination, QString *error = nullptr);

// Writes a freedesktop desktop entry folder/linkName.desktop that starts target
// (with arguments and in workingFolder when given; the icon is iconFile when
// given, else none). Paths may be Windows-style. False when the folder does not
// exist or the file cannot be written; *error then says why.
bool CreateShortcut(const QString &folder, const QString &linkName, const QString &target, const QString &arguments,
                    const QString &workingFolder, const QString &iconFile, int iconIndex, QString *error = nullptr);
