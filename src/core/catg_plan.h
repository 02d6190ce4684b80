#pragma once
// The category update: which statement runs for which work row of
// catg_itiran, and in which order. The screen runs the plan; tests call it
// directly.
//
// Numbers stand in the statement text (they are the program's own small
// integers); texts go in as parameters.
//
// Order, so that no statement meets a number still held by another category:
//   1. deletes: the ticked categories and their links (by the number as loaded);
//   2. every renumbered category and its links moved to a free temporary
//      number (negative: the number edit admits none, 0 means "no number");
//   3. every kept category written (number, name, short name, grouping) and
//      its links moved from the loaded or temporary number to the new one;
//   4. inserts of the rows added on the screen.
// Temporary numbers live only inside the update's transactions.
#include <QList>
#include <QString>
#include <QVariantMap>

namespace catg {

// One row of catg_itiran.
struct WorkRow {
    int catNo = 0;       // CAT_NO as edited; 0: no number
    QString catName;     // CAT_NAME
    QString catRyakusyo; // CAT_RYAKUSYO
    QString userBunrui;  // USER_BUNRUI
    int siyoKensu = 0;   // SIYO_KENSU
    bool sakujyo = false;  // SAKUJYO
    int catNoMae = 0;    // CAT_NO_MAE: number as loaded; 0 for a row added on the screen
};

enum class Target { Categories, Links };

struct Statement {
    Target target;
    QString sql;
    QVariantMap params;  // by parameter name (CAT_NAME, CAT_RYAKUSYO, USER_BUNRUI)
    int row = -1;        // the work row it writes
};

struct Plan {
    QList<Statement> statements;
    // Refused: the row to point at (its number) and the message; nothing is written.
    int refusedRow = -1;
    QString refusal;
    bool refused() const { return refusedRow >= 0; }
};

// The first row whose non-zero number an earlier row has already (rows
// ticked for deletion included); -1 when the numbers are distinct.
int duplicateNumberRow(const QList<WorkRow> &rows);

// The plan for the rows in table order. Refuses duplicate numbers, and a
// number that a category cleared to 0 keeps in the roster (such a row writes
// nothing, so its category stays on its old number).
Plan planUpdate(const QList<WorkRow> &rows);

// Statement texts (numbers in decimal).
QString deleteCategorySql(int catNoMae);
QString deleteLinksSql(int catNoMae);
QString updateCategorySql(int catNo, int where);
QString moveLinksSql(int catNo, int where);
QString renumberCategorySql(int catNo, int where);  // the number only (to a temporary)
QString insertCategorySql(int catNo);

}  // namespace catg
