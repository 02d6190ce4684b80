/*
 * Builds the insert, update, delete and refresh SQL texts of each roster table from its columns
 * and key columns, and caches them. meisiColumns() takes T_MEISI's column names from
 * card::columns(). make() turns a table, its columns and its keys into the four texts.
 * rowStatements() builds one map of every table on its first call and looks a table up by its
 * upper-cased name. Every text follows the parameter naming that RowSet::bind reads: a parameter
 * named after a column carries the new value, and OLD_ plus the column carries the value as read.
 */
#include "db/row_statements.h"

#include "core/card.h"
#include "core/error.h"

#include <QHash>

namespace roster {

const QStringList &meisiColumns()
{
    // Built once, on the first call, so every caller gets the same list in card::columns() order.
    static const QStringList cols = [] {
        QStringList c;
        for (const card::Column &col : card::columns())
            c << QString::fromLatin1(col.name);
        return c;
    }();
    return cols;
}

namespace {

// Statements over the columns cols with the key columns keys, the way the
// data access components generate them.
RowStatements make(const QString &table, const QStringList &cols, const QStringList &keys)
{
    RowStatements r;
    QStringList params, sets, oldWhere, newWhere;
    for (const QString &c : cols) {
        params << QLatin1Char(':') + c;
        sets << c + QStringLiteral(" = :") + c;
    }
    for (const QString &k : keys) {
        // Update and delete find the row by its values as read, and refresh finds it by the new
        // ones: key M_NO gives "M_NO = :OLD_M_NO" and "M_NO = :M_NO".
        oldWhere << k + QStringLiteral(" = :OLD_") + k;
        newWhere << k + QStringLiteral(" = :") + k;
    }
    const QString list = cols.join(QStringLiteral(", "));
    const QString andSep = QStringLiteral(" and ");
    r.insert = QStringLiteral("insert into %1 (%2) values (%3)").arg(table, list, params.join(QStringLiteral(", ")));
    // Every column is set, keys included, so a changed key is written while the where clause still
    // finds the row by its old key.
    r.update = QStringLiteral("update %1 set %2 where %3").arg(table, sets.join(QStringLiteral(", ")), oldWhere.join(andSep));
    r.remove = QStringLiteral("delete from %1 where %2").arg(table, oldWhere.join(andSep));
    r.refresh = QStringLiteral("select %1 from %2 where %3").arg(list, table, newWhere.join(andSep));
    return r;
}

}  // namespace

const RowStatements &rowStatements(const QString &table)
{
    static const QHash<QString, RowStatements> all = [] {
        QHash<QString, RowStatements> h;
        const auto s = [](const char *x) { return QString::fromLatin1(x); };
        h.insert(s("T_MEISI"), make(s("T_MEISI"), meisiColumns(), {s("M_NO")}));
        // Both columns are keys, so an update rewrites both and finds the row by the OLD_ values
        // of both.
        RowStatements kanren = make(s("T_KANREN"), {s("CAT_NO"), s("M_NO")}, {s("CAT_NO"), s("M_NO")});
        // Only the refresh text is replaced, with the columns listed M_NO first; the other three
        // texts stay as generated.
        kanren.refresh = s("select M_NO, CAT_NO from T_KANREN where CAT_NO = :CAT_NO and M_NO = :M_NO");
        h.insert(s("T_KANREN"), kanren);
        h.insert(s("T_CATG_SIMP"), make(s("T_CATG_SIMP"), {s("CAT_NAME"), s("CAT_NO"), s("CAT_RYAKUSYO"), s("USER_BUNRUI")}, {s("CAT_NO")}));
        h.insert(s("T_GYOSYU"), make(s("T_GYOSYU"), {s("GYOSYU_NAME"), s("GYOSYU_YOMI")}, {s("GYOSYU_NAME")}));
        h.insert(s("T_KENSAKU_TEL"), make(s("T_KENSAKU_TEL"), {s("KENSAKU_TEL")}, {s("KENSAKU_TEL")}));
        h.insert(s("T_BUNRUI_MEMO"), make(s("T_BUNRUI_MEMO"), {s("BANGO"), s("BUNRUI_MEMO")}, {s("BANGO")}));
        h.insert(s("T_SAKUJYO_NO"), make(s("T_SAKUJYO_NO"), {s("M_NO")}, {s("M_NO")}));
        return h;
    }();
    // Keys are stored in upper case, so "t_meisi" finds T_MEISI.
    auto it = all.constFind(table.toUpper());
    if (it == all.constEnd())
        throw AppError(QStringLiteral("No row statements for table %1").arg(table));
    return *it;
}

}  // namespace roster
