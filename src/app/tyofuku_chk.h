#pragma once
// The question asked before a new card is added when the roster holds cards
// that look like the same person: the likely duplicates in a box, with the
// choice to add it anyway, cancel, or open the card already registered.
// Both the registration screen and 名刺の読み取り ask it.
#include "core/card.h"

namespace fb {
class Database;
}

namespace tyofuku {

struct Answer {
    enum Kind { Add, Cancel, Open } kind = Add;
    int mNo = 0;  // Open: the registered card chosen
};

// Add at once when nothing matches. offerOpen: whether the box has the
// button that opens the registered card (a screen that can show it).
Answer ask(fb::Database &db, const card::Record &r, bool offerOpen);

}  // namespace tyofuku
