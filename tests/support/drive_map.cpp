/*
 * Gives one test its own drive map: each letter becomes a folder under a temporary root,
 * TAMSEL_DRIVES names that root while the object lives, and the destructor restores or unsets the
 * variable.
 */
#include "support/drive_map.h"

#include <QDir>
#include <QFile>

TempDriveMap::TempDriveMap(const QStringList &letters)
{
    m_hadOld = qEnvironmentVariableIsSet("TAMSEL_DRIVES");
    m_old = qgetenv("TAMSEL_DRIVES");
    for (const QString &l : letters)
        addDrive(l);
    qputenv("TAMSEL_DRIVES", QFile::encodeName(m_dir.path()));
}

TempDriveMap::~TempDriveMap()
{
    if (m_hadOld)
        qputenv("TAMSEL_DRIVES", m_old);
    else
        qunsetenv("TAMSEL_DRIVES");
}

QString TempDriveMap::drive(const QString &letter) const
{
    // Letters are lower-cased, so "E" and "e" both give <root>/e.
    return m_dir.path() + QLatin1Char('/') + letter.toLower();
}

QString TempDriveMap::addDrive(const QString &letter, const QString &target)
{
    const QString path = drive(letter);
    if (target.isEmpty())
        QDir().mkpath(path);
    else
        QFile::link(target, path);
    return path;
}
