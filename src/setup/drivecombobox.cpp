/*
 * Lists the letters of paths::driveLetters with the lower-case letter as item data, so drive and
 * setDrive work through that data and setDrive takes either case.
 */
#include "drivecombobox.h"

#include "core/paths.h"

#include <QDir>
#include <QFileInfo>

DriveComboBox::DriveComboBox(QWidget *parent)
    : QComboBox(parent)
{
    setMinimumContentsLength(12);
    refresh();
}

void DriveComboBox::refresh()
{
    clear();
    for (const QString &letter : paths::driveLetters()) {
        const QString lower = letter.toLower();
        // A drive that is a link shows the folder it names, as a volume name would.
        const QFileInfo root(paths::drivesRoot() + QLatin1Char('/') + lower);
        // A root linked to /mnt/data shows as "d: [data]".
        const QString volume = root.isSymLink() ? QFileInfo(root.symLinkTarget()).fileName() : QString();
        addItem(volume.isEmpty() ? lower + QLatin1Char(':') : QStringLiteral("%1: [%2]").arg(lower, volume), lower);
    }
    const QString here = paths::toWindows(QDir::currentPath());
    // Without a Windows path or a listed drive, the first item is chosen, or none when the list is
    // empty.
    if (!paths::isWindowsPath(here) || !setDrive(here.at(0)))
        setCurrentIndex(count() > 0 ? 0 : -1);
}

QChar DriveComboBox::drive() const
{
    const QString d = currentData().toString();
    return d.isEmpty() ? QChar() : d.at(0);
}

bool DriveComboBox::setDrive(QChar letter)
{
    const int i = findData(QString(letter.toLower()));
    if (i < 0)
        return false;
    setCurrentIndex(i);
    return true;
}
