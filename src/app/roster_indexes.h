#pragma once
// The offer to add the search indexes and the descending card-number index
// to a roster that lacks them (a roster made by the older program): adding
// an index changes nothing for the older clients.
namespace fb {
class Database;
}

// Asks (確認, Yes/No) when db lacks any of the indexes and, on Yes, creates
// them with a wait cursor, then says so. A failure is reported and leaves
// the roster usable as it was.
void offerRosterIndexes(fb::Database &db);
