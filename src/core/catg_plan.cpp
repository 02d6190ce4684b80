/*
 * Turns the edited rows of the category roster into an ordered list of SQL statements against
 * T_CATG_SIMP and T_KANREN, or into a refusal that names one row. planUpdate first refuses
 * duplicate numbers and any number still held by a category whose number was cleared. It then
 * emits deletes, moves renumbered categories to negative temporaries, writes every kept category
 * to its final number, and inserts the new rows. The statement builders put numbers straight into
 * the text and leave the three texts as named parameters, which textParams supplies. Each
 * statement carries its target table and its row.
 */
#include "catg_plan.h"

#include <QHash>
#include <QSet>

namespace catg {

namespace {

QString num(int n) { return QString::number(n); }

// Null stays NULL (a short name never given); anything else is written as it stands.
QVariant textParam(const QString &s) { return s.isNull() ? QVariant() : QVariant(s); }

// The keys match the :CAT_NAME, :CAT_RYAKUSYO and :USER_BUNRUI placeholders of updateCategorySql
// and insertCategorySql.
QVariantMap textParams(const WorkRow &r)
{
    return {{QStringLiteral("CAT_NAME"), textParam(r.catName)},
            {QStringLiteral("CAT_RYAKUSYO"), textParam(r.catRyakusyo)},
            {QStringLiteral("USER_BUNRUI"), textParam(r.userBunrui)}};
}

// An unticked row with its number cleared is skipped by every step of planUpdate, so its category
// stays on catNoMae.
bool writesNothing(const WorkRow &r) { return !r.sakujyo && r.catNo == 0; }

}  // namespace

QString deleteCategorySql(int catNoMae)
{
    return QStringLiteral("delete from T_CATG_SIMP where CAT_NO =") + num(catNoMae) + QStringLiteral(" ;");
}

QString deleteLinksSql(int catNoMae)
{
    return QStringLiteral("delete from T_KANREN  where CAT_NO =") + num(catNoMae) + QStringLiteral(" ;");
}

QString updateCategorySql(int catNo, int where)
{
    // Sets the final number and all three texts in one statement. where is the number the row is
    // found under after step 2: the loaded one or a temporary.
    return QStringLiteral("update T_CATG_SIMP set CAT_NO       = ") + num(catNo) + QStringLiteral(",") +
           QStringLiteral("CAT_NAME     = ") + QStringLiteral(":CAT_NAME") + QStringLiteral(",") +
           QStringLiteral("CAT_RYAKUSYO = ") + QStringLiteral(":CAT_RYAKUSYO") + QStringLiteral(",") +
           QStringLiteral("USER_BUNRUI  = ") + QStringLiteral(":USER_BUNRUI") + QStringLiteral(" ") +
           QStringLiteral("where CAT_NO = ") + num(where) + QStringLiteral(" ;");
}

QString moveLinksSql(int catNo, int where)
{
    return QStringLiteral("update T_KANREN set CAT_NO       = ") + num(catNo) + QStringLiteral(" ") +
           QStringLiteral("where CAT_NO = ") + num(where) + QStringLiteral(" ;");
}

// Only the number changes, because step 3 writes the texts once the category has reached its final
// number.
QString renumberCategorySql(int catNo, int where)
{
    return QStringLiteral("update T_CATG_SIMP set CAT_NO       = ") + num(catNo) + QStringLiteral(" ") +
           QStringLiteral("where CAT_NO = ") + num(where) + QStringLiteral(" ;");
}

QString insertCategorySql(int catNo)
{
    return QStringLiteral("insert into T_CATG_SIMP (CAT_NO,CAT_NAME,CAT_RYAKUSYO,USER_BUNRUI) values (") + num(catNo) +
           QStringLiteral(",") + QStringLiteral(":CAT_NAME") + QStringLiteral(",") + QStringLiteral(":CAT_RYAKUSYO") +
           QStringLiteral(",") + QStringLiteral(":USER_BUNRUI") + QStringLiteral(");");
}

int duplicateNumberRow(const QList<WorkRow> &rows)
{
    // Ticked rows count too; 0 is skipped, so any number of rows may be unnumbered. Example:
    // numbers 5, 0, 7, 5 give 3.
    QSet<int> seen;
    for (int i = 0; i < rows.size(); ++i) {
        const int n = rows[i].catNo;
        if (n == 0)
            continue;
        if (seen.contains(n))
            return i;
        seen.insert(n);
    }
    return -1;
}

Plan planUpdate(const QList<WorkRow> &rows)
{
    Plan plan;
    const int dup = duplicateNumberRow(rows);
    if (dup >= 0) {
        plan.refusedRow = dup;
        plan.refusal = QStringLiteral("カテゴリＮＯが重複しています。)");
        return plan;
    }

    // A category whose number was cleared stays in the roster on its old
    // number: no other row may take that number.
    QHash<int, int> kept;  // number -> row
    // Example: row 2, loaded as 4, cleared to 0 and not ticked gives kept {4 → 2}. Any other
    // unticked row edited to 4 is refused with row 2's name.
    for (int i = 0; i < rows.size(); ++i)
        if (writesNothing(rows[i]) && rows[i].catNoMae != 0)
            kept.insert(rows[i].catNoMae, i);
    for (int i = 0; i < rows.size(); ++i) {
        const WorkRow &r = rows[i];
        if (r.sakujyo || r.catNo == 0 || !kept.contains(r.catNo))
            continue;
        const WorkRow &k = rows[kept.value(r.catNo)];
        plan.refusedRow = i;
        plan.refusal = QStringLiteral("カテゴリＮＯ %1 は、番号を消した分類「%2」が使ったままです。\n"
                                      "その分類の番号を戻すか、別の番号にしてください。")
                           .arg(r.catNo)
                           .arg(k.catName);
        return plan;
    }

    // Every number the plan knows of; temporaries avoid them all.
    QSet<int> known;
    // Includes 0 and every loaded and edited number, so no temporary can meet any number in play.
    for (const WorkRow &r : rows) {
        known.insert(r.catNo);
        known.insert(r.catNoMae);
    }
    // Temporaries count up from -32768, skipping known numbers. Each one taken is added to known,
    // so two rows never share one: the first is -32768 and the next -32767.
    int nextTemp = -32768;
    auto temporary = [&] {
        while (known.contains(nextTemp))
            ++nextTemp;
        known.insert(nextTemp);
        return nextTemp;
    };

    auto add = [&plan](Target t, const QString &sql, int row, const QVariantMap &params = {}) {
        plan.statements.append({t, sql, params, row});
    };

    // 1. Deletes.
    for (int i = 0; i < rows.size(); ++i) {
        // Deletes go by the loaded number; a ticked row added on the screen (catNoMae 0) has
        // nothing stored to delete.
        const WorkRow &r = rows[i];
        if (!r.sakujyo || r.catNoMae == 0)
            continue;
        add(Target::Categories, deleteCategorySql(r.catNoMae), i);
        add(Target::Links, deleteLinksSql(r.catNoMae), i);
    }

    // 2. Renumbered categories and their links out of the way.
    QHash<int, int> from;  // row -> number it is found under before step 3
    for (int i = 0; i < rows.size(); ++i) {
        const WorkRow &r = rows[i];
        if (r.sakujyo || r.catNo == 0 || r.catNoMae == 0)
            continue;
        // An unchanged number is not moved, but step 3 still writes the row under its loaded
        // number.
        if (r.catNo == r.catNoMae) {
            from.insert(i, r.catNoMae);
            continue;
        }
        // Example: row A goes from 1 to 2 and row B from 2 to 1. Step 2 moves A to -32768 and B to
        // -32767, and step 3 takes them to 2 and 1. No update ever meets a number still held.
        const int t = temporary();
        add(Target::Categories, renumberCategorySql(t, r.catNoMae), i);
        add(Target::Links, moveLinksSql(t, r.catNoMae), i);
        from.insert(i, t);
    }

    // 3. Every kept category written, changed or not, with its links.
    for (int i = 0; i < rows.size(); ++i) {
        // from holds exactly the unticked rows that have both an edited and a loaded number.
        if (!from.contains(i))
            continue;
        const WorkRow &r = rows[i];
        add(Target::Categories, updateCategorySql(r.catNo, from.value(i)), i, textParams(r));
        // For an unchanged number this moves the links onto the same number, which leaves them as
        // they were.
        add(Target::Links, moveLinksSql(r.catNo, from.value(i)), i);
    }

    // 4. Rows added on the screen.
    for (int i = 0; i < rows.size(); ++i) {
        const WorkRow &r = rows[i];
        // Only rows added on the screen are inserted, and only if they were given a number and not
        // ticked.
        if (r.sakujyo || r.catNo == 0 || r.catNoMae != 0)
            continue;
        add(Target::Categories, insertCategorySql(r.catNo), i, textParams(r));
    }
    return plan;
}

}  // namespace catg
