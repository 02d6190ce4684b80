#pragma once
// The offer to bring a roster of an older program up to date with what
// newer versions add (roster::additions(): the search indexes, the history
// of the cards, ...): none of it changes anything for the older programs.
namespace fb {
class Database;
}

// Asks once (確認, Yes/No), listing everything db lacks, and on Yes makes it
// with a wait cursor, then says so. A failure is reported and leaves the
// roster usable as it was.
void offerRosterUpgrade(fb::Database &db);
