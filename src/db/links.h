#pragma once
// A card's category links in T_KANREN.
#include "db/firebird.h"

#include <QList>

// Replaces the links of card mNo by one link per ticked category, in two
// passes, each in a transaction of its own and committed on its own: every
// link of the card is deleted, then the ticked ones are inserted. A category
// number given twice gets one link.
void rewriteLinks(fb::Database &db, int mNo, const QList<int> &ticked);

// The category numbers the card is filed under, ascending.
QList<int> linksOf(fb::Database &db, int mNo);
