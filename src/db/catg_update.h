#pragma once
// Runs a category write plan (core/catg_plan.h) on the roster: the
// statements on T_CATG_SIMP and on T_KANREN all in one transaction,
// committed once after the last statement. A failing statement or commit
// rolls everything back and rethrows, leaving the roster as it was.
#include "core/catg_plan.h"
#include "db/firebird.h"

namespace catg {

void runPlan(fb::Database &db, fb::Transaction &tx, const Plan &plan);

// Loaded categories with their use counts, by number (Catg_Itiran_QUERY).
QList<WorkRow> loadCategories(fb::Database &db, fb::Transaction &tx);

}  // namespace catg
