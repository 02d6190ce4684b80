#pragma once
// The failure table of the roster writes: every step of a card save, update,
// delete, category assignment and category maintenance update made to fail
// in turn (the Nth statement or the Nth commit, or the server gone from the
// Nth statement on, through the Firebird layer's
// test seam); after each, the roster must hold the whole write or nothing of
// it, with no link to a missing card and no freed number that a card holds.
// Shared by the embedded-engine suite and the server suite.
#include "db/firebird.h"

#include <QStringList>

namespace savefaults {

// The writes of the table, by name (the rows of a _data() table).
QStringList operations();

// Runs one write with each of its statements and each of its commits made
// to fail in turn, on db (the roster is reset before every run). Returns what
// went wrong, empty when nothing did; *steps gets the number of failure
// points tried.
QStringList run(fb::Database &db, const QString &operation, int *steps = nullptr);

}  // namespace savefaults
