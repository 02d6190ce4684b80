#pragma once
// A small tmpfs mounted on a temporary folder for the life of the object, to
// make "disk full" and "out of inodes" real. Mounting needs the right to
// mount (root, or CAP_SYS_ADMIN); tests skip when canMount() says no.
#include <QString>
#include <QTemporaryDir>

class SmallDisk {
public:
    // options as mount(8) takes them for tmpfs, e.g. "size=64k" or "nr_inodes=20".
    explicit SmallDisk(const QString &options);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    static bool canMount();
    bool ok() const { return m_ok; }
    QString path() const { return m_path; }
    // New options on the same mount (its files stay).
    bool remount(const QString &options);
    bool remountReadOnly();

private:
    QTemporaryDir m_dir;
    QString m_path;
    bool m_ok = false;
};
