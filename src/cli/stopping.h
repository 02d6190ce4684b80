#pragma once
// cards add and import save card after card: a signal ends such a run at
// the boundary between two cards, so that it can say how many were saved.
#include "core/error.h"

#include <QString>

namespace cli::stopping {

void begin();  // a run that saves cards starts
void end();
// A card is committed; the run stops here when a signal asked for it.
void cardSaved();
// The handler of SIGINT and SIGTERM.
void onSignal(int sig);

// The message of a failure while a run saves its cards: the error report's
// Japanese sentence (the engine's own text in the details) after the
// caller's words.
AppError savingStopped(const QString &where);

}  // namespace cli::stopping
