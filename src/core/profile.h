#pragma once
// Settings files in the Windows profile format ([section], key=value), text in
// code page 932. Every call opens the file, does its one read or write and
// releases it. Section and key names compare without regard to case.
#include <QString>
#include <QStringList>

class ProfileFile {
public:
    // path: a native or a Windows-style path (drive map). An ownerOnly file
    // (one that holds a password) is written readable by its owner alone
    // (0600), whatever it was before.
    explicit ProfileFile(const QString &path, bool ownerOnly = false);
    QString path() const { return m_path; }
    bool isOwnerOnly() const { return m_ownerOnly; }

    // The value as it stands after "key=" (the key side is trimmed, as the
    // Windows functions do); def when the file, section or key is missing.
    QString read(const QString &section, const QString &key, const QString &def = QString()) const;

    // Writes one key, leaving every other line as it was; creates a missing
    // file or section. Throws AppError when the file cannot be written.
    void write(const QString &section, const QString &key, const QString &value);

private:
    QString m_path;
    bool m_ownerOnly = false;
};

// The section names of the environment file (full-width ＤＢ, ＿, ＳＱＬ).
namespace env {
inline const QString kFileName = QStringLiteral("kankyo_meisi.ini");
inline const QString kCurrentDb = QStringLiteral("カレントデータベース");
inline const QString kLocalDbPath = QStringLiteral("ローカルＤＢパス");
inline const QString kLocalDbSqlPath = QStringLiteral("ローカルＤＢ＿ＳＱＬパス");
inline const QString kLocalTables = QStringLiteral("ローカルテーブル");
inline const QString kPath = QStringLiteral("PATH");
// The roster connection's user and password (a setting, with the built-in
// values as defaults).
inline const QString kConnection = QStringLiteral("データベース接続");
inline const QString kUser = QStringLiteral("USER");
inline const QString kPassword = QStringLiteral("PASSWORD");
inline const QString kDefaultUser = QStringLiteral("sysdba");
inline const QString kDefaultPassword = QStringLiteral("quartzine");

// The local table names under ローカルテーブル, read key by key from "1"; the
// list ends at the first missing or empty key, or after "99".
QStringList localTables(const ProfileFile &file);
}  // namespace env
