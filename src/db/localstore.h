#pragma once
// The workstation's local database: one SQLite file in the local database
// folder, reached by every local table by the name dbisam_meisi.
#include <QSqlDatabase>
#include <QString>

class LocalStore {
public:
    static inline const QString kName = QStringLiteral("dbisam_meisi");
    static inline const QString kFileName = QStringLiteral("dbisam_meisi.sqlite");

    LocalStore() = default;
    ~LocalStore();
    LocalStore(const LocalStore &) = delete;
    LocalStore &operator=(const LocalStore &) = delete;

    // The folder as given (a native or Windows-style path).
    void setFolder(const QString &folder);
    QString folder() const { return m_folder; }

    // Opens the database file in the folder (created on first open); throws
    // AppError when the folder is missing or the file cannot be opened.
    void open();
    void close();
    bool isOpen() const;

    QSqlDatabase database() const;

private:
    QString m_folder;
    bool m_open = false;
};
