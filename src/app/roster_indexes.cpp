/*
 * Offers to add the search indexes a roster lacks. If roster::missingIndexes fails or finds none,
 * it stays silent; otherwise it asks with the count of missing indexes and creates them under a
 * wait cursor. Success and failure are both reported.
 */
#include "roster_indexes.h"

#include "core/error.h"
#include "db/firebird.h"
#include "db/roster_create.h"
#include "prompter.h"

#include <QApplication>
#include <QCursor>

void offerRosterIndexes(fb::Database &db)
{
    Prompter &p = Prompter::instance();
    QList<roster::IndexDef> missing;
    try {
        missing = roster::missingIndexes(db);
    } catch (const AppError &) {
        return;  // not a roster we can look into: nothing to offer
    }
    if (missing.isEmpty())
        return;
    if (!p.ask(QStringLiteral("この名簿には検索用の索引が%1個ありません。\n"
                              "作成すると検索と登録が速くなります（以前のプログラムもそのまま使えます）。\n"
                              "カードの多い名簿では数分かかることがあります。作成しますか？")
                   .arg(missing.size())))
        return;
    // Each branch restores the cursor before its message box appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        roster::addIndexes(db, missing);
        QApplication::restoreOverrideCursor();
        p.info(QStringLiteral("索引を作成しました。"));
    } catch (const AppError &e) {
        QApplication::restoreOverrideCursor();
        p.error(QStringLiteral("索引を作成できませんでした。\n") + e.message());
    }
}
