// Errors of the client library as DbError, and the test seam that fails a
// commit or a statement on purpose.
#include "db/firebird_internal.h"

#include "core/text.h"

#include <QStringDecoder>

#include <atomic>
#include <functional>
#include <cstring>

#include <cstdio>

#include <sys/stat.h>

using namespace Firebird;

namespace fb {

using namespace detail;

namespace {

// Decodes the whole buffer as UTF-8 first; if any byte sequence is invalid UTF-8, the result is
// thrown away and the same bytes are decoded again, in full, as code page 932.
QString decodeMessage(const QByteArray &bytes)
{
    // Server texts are ASCII or UTF-8; user data quoted in them arrives as the
    // code page 932 bytes we sent.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(bytes);
    if (!utf8.hasError())
        return s;
    return cp932::decode(bytes);
}

}  // namespace

namespace detail {

// Builds a DbError from a status. The text is formatted into a 4096-byte buffer. The code is the
// first GDS code only when the vector starts with isc_arg_gds, otherwise 0. The SQLSTATE is at
// most five characters long.
DbError toError(IStatus *st)
{
    char buf[4096];
    client().util->formatStatus(buf, sizeof buf, st);
    QString msg = decodeMessage(QByteArray(buf)).trimmed();
    long code = 0;
    const ISC_STATUS *v = st->getErrors();
    if (v && v[0] == isc_arg_gds)
        code = v[1];
    // The buffer is zero-filled, so the SQLSTATE stays empty when there is no error vector;
    // strnlen caps it at five characters.
    char state[6] = {0};
    if (v)
        fb_sqlstate(state, v);
    return DbError(msg, code, QString::fromLatin1(state, int(strnlen(state, 5))));
}

bool isLostCode(long code)
{
    return code == isc_network_error || code == isc_net_read_err || code == isc_net_write_err ||
           code == isc_lost_db_connection || code == isc_conn_lost || code == isc_att_shutdown || code == isc_shutdown ||
           code == isc_bad_db_handle;
}

// The database learns of the error before anything is thrown. A lost connection is reworded but
// keeps its code and SQLSTATE, so callers can still test it with isLostCode.
void raise(const FbException &e, Database *db)
{
    DbError err = toError(e.getStatus());
    if (db)
        db->noteError(err);
    if (isLostCode(err.code()))
        throw DbError(QStringLiteral("データベースとの接続が切れました。この操作は行われず、書き込み中の内容は保存されていません。"
                                     "次の操作で自動的に接続し直します。\n（%1）")
                          .arg(err.message()),
                      err.code(), err.sqlState());
    throw err;
}

void raiseLayer(const QString &msg) { throw DbError(msg, 0, QString()); }

// The builder is disposed on both the success path and the error path. Its buffer is copied into
// the QByteArray before disposal. raise never returns, so the catch needs no return.
QByteArray buildXpb(unsigned kind, const std::function<void(IXpbBuilder *, ThrowStatusWrapper *)> &fill)
{
    Status st;
    IXpbBuilder *b = nullptr;
    try {
        b = client().util->getXpbBuilder(&st, kind, nullptr, 0);
        fill(b, &st);
        QByteArray out(reinterpret_cast<const char *>(b->getBuffer(&st)), int(b->getBufferLength(&st)));
        b->dispose();
        return out;
    } catch (const FbException &e) {
        if (b)
            b->dispose();
        raise(e);
    }
}

}  // namespace detail

// ---------------------------------------------------------------- test seam

namespace {
// The fail counts are 1-based; 0 means no statement or commit fails at that count.
std::atomic<int> g_failStatement{0}, g_failCommit{0}, g_statements{0}, g_commits{0};
std::atomic<bool> g_armed{false}, g_staysLost{false}, g_lost{false};

// Does nothing until armed. Otherwise it counts the call and throws when the connection is already
// marked lost, or when this is exactly the asked-for call. For example, arm(3, 0, false) fails
// only the third statement. With staysLost set, the third statement fails, every later statement
// and commit fails too, and this lasts until arm or disarm. The error carries isc_network_error,
// so isLostCode takes it as a lost connection.
void countAndMaybeFail(std::atomic<int> &seen, const std::atomic<int> &failAt, const char *what)
{
    if (!g_armed.load(std::memory_order_relaxed))
        return;
    const int n = ++seen;
    const bool fail = g_lost.load() || (failAt.load() > 0 && n == failAt.load());
    if (fail && g_staysLost.load())
        g_lost = true;
    if (fail)
        throw DbError(QStringLiteral("試験用に %1 番目の%2を失敗させました。").arg(n).arg(QString::fromUtf8(what)),
                      335544721L /* isc_network_error */, QStringLiteral("08006"));
}
}  // namespace

namespace detail {
void commitSeen() { countAndMaybeFail(g_commits, g_failCommit, "確定"); }
void statementSeen() { countAndMaybeFail(g_statements, g_failStatement, "文"); }
}  // namespace detail

namespace faults {
// Counters are reset so the counts start from the next call; g_armed is set last.
void arm(int failStatement, int failCommit, bool staysLost)
{
    g_statements = 0;
    g_commits = 0;
    g_failStatement = failStatement;
    g_failCommit = failCommit;
    g_staysLost = staysLost;
    g_lost = false;
    g_armed = true;
}
// The counters are kept, so statements() and commits() can still be read after a test.
void disarm()
{
    g_armed = false;
    g_staysLost = false;
    g_lost = false;
    g_failStatement = 0;
    g_failCommit = 0;
}
int statements() { return g_statements.load(); }
int commits() { return g_commits.load(); }
}  // namespace faults

}  // namespace fb
