// fb::Transaction: isolation and lock wait, commit and rollback, attaching
// again when the connection was lost.
#include "db/firebird_internal.h"

#include <QHash>

#include <algorithm>
#include <mutex>


using namespace Firebird;

namespace fb {

using namespace detail;

namespace {

// Builds the transaction parameter block for one isolation and lock wait, and keeps it in a
// process-wide map so each pair is built only once. The mutex guards the map for every lookup and
// insert, so threads may share it.
QByteArray transactionTpb(Transaction::Isolation isolation, int lockWaitSeconds)
{
    static std::mutex lock;
    static QHash<int, QByteArray> built;
    // The wait goes in the upper bits and the isolation in the low bit. For example, 10 seconds
    // with ReadCommitted gives (10 << 1) | 1 = 21, and 10 seconds with concurrency gives 20.
    // setMode clamps the wait to zero or more, so the shift never sees a negative wait.
    const int key = (lockWaitSeconds << 1) | int(isolation == Transaction::Isolation::ReadCommitted);
    std::lock_guard<std::mutex> g(lock);
    if (const auto it = built.constFind(key); it != built.constEnd())
        return it.value();
    const QByteArray tpb = buildXpb(IXpbBuilder::TPB, [&](IXpbBuilder *b, ThrowStatusWrapper *st) {
        // ReadCommitted adds rec_version; any other isolation asks for concurrency (snapshot)
        // mode.
        if (isolation == Transaction::Isolation::ReadCommitted) {
            b->insertTag(st, isc_tpb_read_committed);
            b->insertTag(st, isc_tpb_rec_version);
        } else {
            b->insertTag(st, isc_tpb_concurrency);
        }
        // A positive wait makes a lock conflict wait up to that many seconds. Zero gives nowait,
        // so a conflict fails at once.
        if (lockWaitSeconds > 0) {
            b->insertTag(st, isc_tpb_wait);
            b->insertInt(st, isc_tpb_lock_timeout, lockWaitSeconds);
        } else {
            b->insertTag(st, isc_tpb_nowait);
        }
        // Every transaction built here is read-write, whatever its isolation.
        b->insertTag(st, isc_tpb_write);
    });
    built.insert(key, tpb);
    return tpb;
}

}  // namespace

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Database &db) : d(std::make_unique<Impl>())
{
    d->db = &db;
    db.registerTx(this);
}

// Rolls back anything still open before leaving the database's registry. An AppError from the
// rollback is swallowed so the destructor itself does not throw.
Transaction::~Transaction()
{
    try {
        rollback();
    } catch (const AppError &) {
    }
    if (d->db) {
        d->db->forgetTx(this);
        d->db->unregisterTx(this);
    }
}

// Starts lazily and does nothing while a handle exists. On a lost-connection error it drops and
// reopens the Database once, then tries to begin again. Any other error, or a second failure, is
// raised. Only a started transaction increments generation.
void Transaction::start()
{
    if (d->tra)
        return;
    if (!d->db)
        raiseLayer(QStringLiteral("名簿に接続されていません。名簿の選択で名簿を選んで下さい。"));
    // Every command begins with a transaction: while the connection is
    // gone (or was never made), each one attaches again.
    d->db->ensureOpen();
    const QByteArray tpb = transactionTpb(d->isolation, d->lockWait);
    auto begin = [&] {
        d->tra = d->db->attachment()->startTransaction(&d->st, unsigned(tpb.size()),
                                                        reinterpret_cast<const unsigned char *>(tpb.constData()));
    };
    try {
        begin();
    } catch (const FbException &e) {
        // Clearing the handle keeps isActive false after a failed begin, so a later call starts
        // afresh.
        d->tra = nullptr;
        if (!isLostCode(toError(e.getStatus()).code()))
            raise(e);
        // Lost since the last call: attach again now, with the same name
        // and credentials. What was in flight stays rolled back.
        Database *db = d->db;
        // The dead attachment is dropped before open, so open attaches anew rather than finding
        // the old one.
        db->drop();
        db->open();
        try {
            begin();
        } catch (const FbException &e2) {
            d->tra = nullptr;
            raise(e2, db);
        }
    }
    ++d->generation;
}

bool Transaction::isActive() const { return d->tra != nullptr; }

// The new mode takes effect at the next start; a running transaction keeps its mode. A negative
// wait becomes 0, for example -5 gives nowait.
void Transaction::setMode(Isolation isolation, int lockWaitSeconds)
{
    d->isolation = isolation;
    d->lockWait = std::max(0, lockWaitSeconds);
}

// commitSeen runs before the server commit, so it runs even when that commit then fails.
void Transaction::commit()
{
    if (!d->tra)
        return;
    commitSeen();
    try {
        // The handle is cleared only on success. After a failed commit the transaction stays
        // active, for rollback or for the destructor to end.
        d->tra->commit(&d->st);  // releases the handle on success
        d->tra = nullptr;
    } catch (const FbException &e) {
        raise(e, d->db);
    }
}

// The same handle stays active after commitRetaining, and generation is not incremented.
void Transaction::commitRetaining()
{
    if (!d->tra)
        return;
    try {
        d->tra->commitRetaining(&d->st);
    } catch (const FbException &e) {
        raise(e, d->db);
    }
}

// The first phase of a two-phase commit, sent with no message (length 0).
void Transaction::prepare()
{
    if (!d->tra)
        return;
    try {
        d->tra->prepare(&d->st, 0, nullptr);
    } catch (const FbException &e) {
        raise(e, d->db);
    }
}

// The handle is cleared before the server call, so the Transaction is inactive even if this
// throws. On failure the handle is released here, the error goes to the database, and only errors
// other than lost-connection ones are raised.
void Transaction::rollback()
{
    if (!d->tra)
        return;
    ITransaction *t = d->tra;
    d->tra = nullptr;
    try {
        t->rollback(&d->st);  // releases the handle on success
    } catch (const FbException &e) {
        t->release();
        // With the connection gone, the server has rolled it back.
        const DbError err = toError(e.getStatus());
        if (d->db)
            d->db->noteError(err);
        if (!isLostCode(err.code()))
            raise(e);
    }
}

// Dereferences d->db without a check.
Database &Transaction::database() const { return *d->db; }

// Calling handle starts the transaction if none is running.
ITransaction *Transaction::handle()
{
    start();
    return d->tra;
}

// Rolls back quietly and ignores any server error. Unlike the destructor, it leaves the database
// registration alone.
void Transaction::detachFromDatabase()
{
    if (d->tra) {
        ITransaction *t = d->tra;
        d->tra = nullptr;
        try {
            t->rollback(&d->st);
        } catch (const FbException &) {
            t->release();
        }
    }
}

}  // namespace fb
