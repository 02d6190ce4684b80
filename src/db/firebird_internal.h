#pragma once
// Inside the Firebird layer only: what its files share (the client library,
// status and errors, the test seam, and the insides of its objects).
#include "core/profile.h"
#include "db/firebird.h"

#include <firebird/Interface.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <unordered_set>

#include <unistd.h>

namespace fb::detail {

using namespace Firebird;

struct Client {
    IMaster *master = nullptr;
    IProvider *provider = nullptr;
    IUtil *util = nullptr;
    bool shutDown = false;
};
// The client library, loaded once with the engine's folders prepared.
Client &client();

// Why local rosters cannot be opened (the engine's folders are not fit);
// empty when they can.
QString localRefusal();

inline QByteArray nativeName(const QString &path) { return QFile::encodeName(path); }

// Letters, digits, '_' and '$': a parameter or host name.
inline bool isNameChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '$';
}

constexpr int kDialect = 3;

// A status wrapper owned by one object; single-threaded use.
struct Status {
    IStatus *st;
    ThrowStatusWrapper w;
    Status() : st(client().master->getStatus()), w(st) {}
    ~Status() { st->dispose(); }
    ThrowStatusWrapper *operator&() { return &w; }
};

DbError toError(IStatus *st);
// The connection to the server (or the engine) is gone.
bool isLostCode(long code);
// The error of a call thrown as DbError (a lost connection said as such;
// db, when given, learns that its connection is gone).
[[noreturn]] void raise(const FbException &e, Database *db = nullptr);
[[noreturn]] void raiseLayer(const QString &msg);
// A DPB or TPB built once and kept.
QByteArray buildXpb(unsigned kind, const std::function<void(IXpbBuilder *, ThrowStatusWrapper *)> &fill);

// The test seam (faults::arm): each commit and statement counted, the one
// asked for failed as a lost connection.
void commitSeen();
void statementSeen();

// The mark on a local roster file, held while attached (see markRoster).
class RosterMark {
public:
    RosterMark() = default;
    ~RosterMark() { reset(); }
    RosterMark(const RosterMark &) = delete;
    RosterMark &operator=(const RosterMark &) = delete;
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

}  // namespace fb::detail

namespace fb {

struct Database::Impl {
    QString name;
    // Until setCredentials: the connection settings' defaults.
    QString user = env::kDefaultUser;
    QString password = env::kDefaultPassword;
    Firebird::IAttachment *att = nullptr;
    bool wanted = false;   // open() asked, close() not since
    bool lost = false;     // a call found the connection gone
    bool opening = false;  // an attach is under way (events run meanwhile)
    detail::RosterMark mark;
    std::unordered_set<Transaction *> txs;
    std::unordered_set<Query *> queries;
    detail::Status st;
};

struct Transaction::Impl {
    Database *db;
    Firebird::ITransaction *tra = nullptr;
    Transaction::Isolation isolation = Transaction::Isolation::Snapshot;
    int lockWait = 0;
    quint64 generation = 0;  // grows with every start; cursors remember theirs
    detail::Status st;
};

}  // namespace fb
