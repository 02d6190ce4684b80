#pragma once
// A drive map of its own for one test: a temporary folder with the given
// drive letters (lower-case folders), named by TAMSEL_DRIVES while alive.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TempDriveMap {
public:
    explicit TempDriveMap(const QStringList &letters = {QStringLiteral("c"), QStringLiteral("d")});
    ~TempDriveMap();
    TempDriveMap(const TempDriveMap &) = delete;
    TempDriveMap &operator=(const TempDriveMap &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); }
    // Native folder of a drive ("e" or "E").
    QString drive(const QString &letter) const;
    // Adds a drive folder (or, with target, a symbolic link to it).
    QString addDrive(const QString &letter, const QString &target = QString());

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
    bool m_hadOld = false;
};
