#pragma once
// Runs a category write plan (core/catg_plan.h) on the roster: statements on
// T_CATG_SIMP in the categories' transaction, statements on T_KANREN in the
// links' transaction.
//
// All or nothing: both transactions are committed only after the last
// statement, categories first. Before either commit both are prepared (first
// phase of a two-phase commit), so the server has accepted all the work of
// both before anything becomes visible; a failing statement or preparation
// rolls both back and rethrows, leaving the roster as it was. Only a lost
// connection between the two final commits could still leave the links
// behind the categories; that is reported as its own error (LinksCommitError)
// and the links' transaction then waits in limbo for the server's recovery.
#include "core/catg_plan.h"
#include "db/firebird.h"

namespace catg {

class LinksCommitError : public AppError {
public:
    using AppError::AppError;
};

void runPlan(fb::Database &db, fb::Transaction &categories, fb::Transaction &links, const Plan &plan);

// Loaded categories with their use counts, by number (Catg_Itiran_QUERY).
QList<WorkRow> loadCategories(fb::Database &db, fb::Transaction &tx);

}  // namespace catg
