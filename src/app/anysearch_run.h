#pragma once
// The any-field search as the screens run it: the first search of a roster
// in this process reads every card (seconds on a large roster), so that read
// runs on a thread of its own with its own attachment, the window keeps
// answering, and a progress box with 中止 shows when it lasts.
#include "db/anysearch_data.h"

#include <optional>

class QWidget;

namespace anysearch {

// The cards every word matches, in number order; nothing when the user
// stopped the first read. Errors of the roster are thrown as by Data::find.
std::optional<std::vector<Hit>> findOnScreen(QWidget *parent, fb::Database &db, const QList<Word> &words,
                                             bool variants);

// How long the read may take before the progress box shows (tests set 0).
void setProgressDelay(int ms);

}  // namespace anysearch
