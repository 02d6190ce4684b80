#pragma once
// Rosters for database tests: real Firebird files made by the embedded engine
// in a temporary folder, from the delivered creation scripts or as a copy of
// the staged template roster.
#include "db/firebird.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

// Gives this test process a lock folder of its own for the embedded engine
// (FIREBIRD_LOCK), unless one is set already. Call before the first database
// use; TempRoster calls it.
void setupEmbeddedFirebird();

// The delivered creation scripts (dist/tamsel/db/sql).
QString rosterScriptFolder();

class TempRoster {
public:
    enum Source { FromScripts, FromTemplate };
    // WithoutIndexes: as an older program's roster, without the indexes of
    // roster::rosterIndexes() (the creation scripts' tables alone).
    enum Indexes { WithIndexes, WithoutIndexes };
    explicit TempRoster(Source source = FromScripts, Indexes indexes = WithIndexes);
    ~TempRoster();
    TempRoster(const TempRoster &) = delete;
    TempRoster &operator=(const TempRoster &) = delete;

    QString dir() const { return m_dir.path(); }
    QString path() const;  // the .fdb file
    fb::Database &db() { return *m_db; }  // open on path()

    // Runs one statement in a transaction of its own (params by name).
    void exec(const QString &sql, const QVariantMap &params = {});
    // The first column of the first row (null QVariant when there is none).
    QVariant scalar(const QString &sql, const QVariantMap &params = {});

private:
    QTemporaryDir m_dir;
    std::unique_ptr<fb::Database> m_db;
};
