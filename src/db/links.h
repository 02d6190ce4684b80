#pragma once
// A card's category links in T_KANREN.
#include "db/firebird.h"

#include <QList>

// Replaces the links of card mNo by one link per ticked category, in two
// passes: every link of the card is deleted, then the ticked ones are
// inserted. Both passes commit together, so no other workstation ever sees
// the card without its links. A category number given twice gets one link.
void rewriteLinks(fb::Database &db, int mNo, const QList<int> &ticked);
// The same two passes inside tx, left for the caller to commit.
void rewriteLinksIn(fb::Database &db, fb::Transaction &tx, int mNo, const QList<int> &ticked);

// The category numbers the card is filed under, ascending.
QList<int> linksOf(fb::Database &db, int mNo);
