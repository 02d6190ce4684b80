/*
 * Offers to bring a roster up to date with later additions. roster::missingAdditions gives the
 * missing items; a failure or an empty result ends the call silently. Otherwise one question lists
 * every item, and on Yes roster::addMissing creates them under a wait cursor and the result is
 * reported.
 */
#include "roster_upgrade.h"

#include "core/error.h"
#include "db/firebird.h"
#include "db/roster_create.h"
#include "prompter.h"

#include <QApplication>
#include <QCursor>

void offerRosterUpgrade(fb::Database &db)
{
    Prompter &p = Prompter::instance();
    QList<roster::MissingAddition> missing;
    try {
        missing = roster::missingAdditions(db);
    } catch (const AppError &) {
        return;  // not a roster we can look into: nothing to offer
    }
    if (missing.isEmpty())
        return;
    QString list;
    // Each item becomes a bulleted line ending in a newline, so the list drops into %1 just before
    // the next sentence of the question.
    for (const roster::MissingAddition &m : missing)
        list += QStringLiteral("・") + roster::describe(m) + QLatin1Char('\n');
    if (!p.ask(QStringLiteral("この名簿には、新しい版で加わった次のものがありません。\n%1"
                              "作成しても以前のプログラムはそのまま使えます。\n"
                              "カードの多い名簿では数分かかることがあります。作成しますか？")
                   .arg(list)))
        return;
    // Both branches restore the override cursor before showing their message.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        roster::addMissing(db, missing, roster::deliveredScriptFolder());
        QApplication::restoreOverrideCursor();
        p.info(QStringLiteral("作成しました。"));
    } catch (const AppError &e) {
        QApplication::restoreOverrideCursor();
        p.error(QStringLiteral("作成できませんでした。\n") + e.message());
    }
}
