/*
 * Helpers that run one statement at a time on a direct Firebird connection, each in a transaction
 * of its own. Writes are committed. Reads are copied out row by row and then rolled back, so no
 * helper leaves a transaction open between calls. Station binds the free functions to its own db,
 * which the constructor opens at once.
 */
#include "station.h"

#include <QStringList>

Station::Station(const QString &name, const QString &user, const QString &password)
{
    db.setDatabaseName(name);
    db.setCredentials(user, password);
    db.open();
}

void execIn(fb::Database &db, const QString &sql, const QVariantMap &params)
{
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(sql);
    // Parameters are bound by name, so each map key must match a :name mark in the statement.
    for (auto it = params.begin(); it != params.end(); ++it)
        q.setParam(it.key(), it.value());
    q.exec();
    tx.commit();
}

QList<QVariantList> rowsIn(fb::Database &db, const QString &sql, const QVariantMap &params)
{
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.setParam(it.key(), it.value());
    q.exec();
    QList<QVariantList> out;
    while (q.next()) {
        QVariantList r;
        for (int c = 0; c < q.columnCount(); ++c)
            r << q.value(c);
        out << r;
    }
    q.close();
    // Rolled back because a read has nothing to keep.
    tx.rollback();
    return out;
}

void Station::exec(const QString &sql, const QVariantMap &params) { execIn(db, sql, params); }

QString cardRowText(fb::Database &db, int mNo)
{
    QStringList cells;
    // value(0) gives an empty row when the card is missing, so the join returns an empty string.
    for (const QVariant &x : rowsIn(db, QStringLiteral("select * from T_MEISI where M_NO = :n"), {{"n", mNo}}).value(0))
        cells << (x.isNull() ? QStringLiteral("<null>") : QLatin1Char('\'') + x.toString() + QLatin1Char('\''));
    return cells.join(QLatin1Char(','));
}

QList<QVariantList> Station::rows(const QString &sql, const QVariantMap &params) { return rowsIn(db, sql, params); }

QVariant Station::scalar(const QString &sql, const QVariantMap &params)
{
    const auto r = rows(sql, params);
    return r.isEmpty() ? QVariant() : r.first().value(0);
}

void Station::insertCard(const QVariantMap &values)
{
    QStringList names, marks;
    for (auto it = values.begin(); it != values.end(); ++it) {
        names << it.key();
        // Each column is bound under its own name: {M_NO: 5} becomes insert into T_MEISI (M_NO)
        // values (:M_NO), with columns in the map's key order.
        marks << QLatin1Char(':') + it.key();
    }
    exec(QStringLiteral("insert into T_MEISI (%1) values (%2)").arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
         values);
}
