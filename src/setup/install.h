#pragma once
// The program installation: the program tree copied from the setup medium to
// the folder tamsel at the root of a drive, its environment file pointed at
// that drive, and the shortcut on the all-users desktop.
#include <QChar>
#include <QString>

class QWidget;

namespace setup {

enum class InstallOutcome {
    Installed,
    RootExists,     // the install root is already there
    ProbeFailed,    // the drive cannot take the install root
    Declined,       // No at the question
    CopyFailed,     // nothing left on the drive
    EnvironmentFailed,  // a step after the copy failed; the copied tree is taken away again
};

inline const QString kShortcutName = QStringLiteral("ベルナット");

// The folder that holds the setup program and the tree "tamsel" beside it.
QString mediumFolder();

// Runs the installation onto drive (any case; used in lower case as the
// drive picker delivers it), asking and telling through SetupPrompter.
InstallOutcome installProgram(QChar drive, const QString &medium, QWidget *owner = nullptr);

}  // namespace setup
