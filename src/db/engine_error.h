#pragma once
// Failures of the database engine, the network and the file system, told to
// the user as Japanese sentences: what happened and what to do. The
// component's own text goes to the details. Every screen, dialog and
// meisi-cli goes through here.
#include "core/error.h"

#include <QString>

#include <exception>

namespace fb {
class DbError;
}

struct UserMessage {
    QString text;     // the first lines of the message box
    QString details;  // the engine's or system's own text (may be empty)
};

// A Japanese sentence for an engine error, or empty when its code is not one
// that the user can do something about.
QString engineSentence(const fb::DbError &e);

// True for the errors of two workstations writing the same rows (deadlock,
// update conflict, lock conflict or time-out).
bool isUpdateConflict(const fb::DbError &e);
// True for a primary or unique key violation.
bool isDuplicateKeyError(const fb::DbError &e);
// True when the connection to the server is gone (network, shutdown).
bool isConnectionLost(const fb::DbError &e);

// What the error report shows for an exception.
UserMessage describeError(std::exception_ptr e);

// An AppError with a sentence of the caller's own first, then the engine's
// sentence; the engine's text in the details.
AppError withEngineDetails(const QString &sentence, const AppError &cause);

