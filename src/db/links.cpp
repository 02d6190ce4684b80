/*
 * Keeps the category links of one card in T_KANREN. rewriteLinks wraps rewriteLinksIn in its own
 * transaction and commits it. rewriteLinksIn loads the card's link rows into a RowSet, deletes the
 * rows not wanted, appends the missing ones and applies the changes inside the caller's
 * transaction. linksOf reads the links in a transaction that it then rolls back.
 */
#include "links.h"

#include "db/row_statements.h"
#include "db/rowset.h"

namespace {
const QString kLinkSql = QStringLiteral("select * from T_KANREN where M_NO =:prm_m_no");
}

// If rewriteLinksIn throws, commit is skipped and tx's destructor rolls everything back.
void rewriteLinks(fb::Database &db, int mNo, const QList<int> &ticked)
{
    fb::Transaction tx(db);
    rewriteLinksIn(db, tx, mNo, ticked);
    tx.commit();
}

void rewriteLinksIn(fb::Database &db, fb::Transaction &tx, int mNo, const QList<int> &ticked)
{
    fb::RowSet links(db, tx);
    links.setSelectSql(kLinkSql);
    links.setStatements(roster::rowStatements(QStringLiteral("T_KANREN")));
    links.setParam(QStringLiteral("prm_m_no"), mNo);

    // Only the links that differ are written: a save that keeps the card's
    // categories writes no link (nor history of one).
    QList<int> wanted;
    // Duplicates are dropped in first-seen order; for example, ticked {3, 5, 3} gives wanted {3,
    // 5}.
    for (int cat : ticked)
        if (!wanted.contains(cat))
            wanted << cat;
    links.open();
    // Each kept row uses up one wanted entry, so a second row for the same category is deleted.
    // For example, rows {3, 3, 7} with wanted {3, 5}: 7 is deleted, the last 3 is kept, the first
    // 3 is deleted, and 5 is appended. The walk runs from the last row down.
    for (int r = links.rowCount() - 1; r >= 0; --r) {
        const int cat = links.value(r, QStringLiteral("CAT_NO")).toInt();
        if (wanted.removeOne(cat))
            continue;
        links.deleteRow(r);
    }
    // Only the categories no existing row claimed remain here.
    for (int cat : std::as_const(wanted)) {
        const int r = links.appendRow();
        links.setValue(r, QStringLiteral("M_NO"), mNo);
        links.setValue(r, QStringLiteral("CAT_NO"), cat);
    }
    links.applyUpdates();
    links.close();
}

// Read-only: the transaction is rolled back because it has nothing to commit.
QList<int> linksOf(fb::Database &db, int mNo)
{
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("select CAT_NO from T_KANREN where M_NO = :prm_m_no order by CAT_NO"));
    q.setParam(QStringLiteral("prm_m_no"), mNo);
    q.exec();
    QList<int> out;
    while (q.next())
        out << q.value(0).toInt();
    q.close();
    tx.rollback();
    return out;
}
