/*
 * Mounts a tmpfs on the object's own temporary folder with the caller's options and detaches it
 * lazily on destruction. canMount() tries a 64k mount once per process and keeps the answer. The
 * remount calls change options on the same mount, but only when the first mount succeeded.
 */
#include "small_disk.h"

#include <QFile>

#include <sys/mount.h>

namespace {
bool mountTmpfs(const QString &path, const QString &options, unsigned long flags = 0)
{
    // Empty options pass null to mount(), so tmpfs keeps its default limits.
    return ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", flags,
                   options.isEmpty() ? nullptr : options.toLatin1().constData()) == 0;
}
}  // namespace

SmallDisk::SmallDisk(const QString &options) : m_path(m_dir.path()) { m_ok = m_dir.isValid() && mountTmpfs(m_path, options); }

SmallDisk::~SmallDisk()
{
    if (m_ok)
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
}

bool SmallDisk::canMount()
{
    static const bool ok = [] {
        QTemporaryDir d;
        if (!mountTmpfs(d.path(), QStringLiteral("size=64k")))
            return false;
        ::umount(QFile::encodeName(d.path()).constData());
        return true;
    }();
    return ok;
}

bool SmallDisk::remount(const QString &options) { return m_ok && mountTmpfs(m_path, options, MS_REMOUNT); }

bool SmallDisk::remountReadOnly() { return m_ok && mountTmpfs(m_path, QString(), MS_REMOUNT | MS_RDONLY); }
