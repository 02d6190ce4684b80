#pragma once
// Another workstation's own connection to a roster, for tests that change the
// roster behind a screen's back or compare with what a screen wrote.
#include "core/profile.h"
#include "db/firebird.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// One statement in a transaction of its own, committed.
void execIn(fb::Database &db, const QString &sql, const QVariantMap &params = {});
// Every row of a select, each as its columns' values (read, then rolled back).
QList<QVariantList> rowsIn(fb::Database &db, const QString &sql, const QVariantMap &params = {});

// Every column of card mNo, quoted, null shown as <null> (so '' and null
// differ); empty when there is no such card.
QString cardRowText(fb::Database &db, int mNo);

struct Station {
    explicit Station(const QString &name, const QString &user = env::kDefaultUser,
                     const QString &password = env::kDefaultPassword);

    // Runs one statement in a transaction of its own and commits it.
    void exec(const QString &sql, const QVariantMap &params = {});
    // Every row of a select, each as its columns' values (read, then rolled back).
    QList<QVariantList> rows(const QString &sql, const QVariantMap &params = {});
    // The first column of the first row (null when there is none).
    QVariant scalar(const QString &sql, const QVariantMap &params = {});
    // Inserts a card with the given columns.
    void insertCard(const QVariantMap &values);

    fb::Database db;
};
