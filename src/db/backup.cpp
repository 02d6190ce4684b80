/*
 * Runs backup, restore and validation of a roster through the engine's service manager, and counts
 * other attachments over an ordinary connection. targetOf turns a roster name into the service to
 * attach to and the database path to name in the action. Service holds one attachment and its
 * status object, starts one action from a caller-built parameter block, and polls that action with
 * queries. backupRoster streams the backup's bytes from the service into a temporary file that is
 * renamed only once it is complete; restoreRoster feeds the file to the service as it asks and
 * gathers the verbose lines that restoredCounts reads. Every path except a stopped backup calls
 * waitEnd before the Service is destroyed.
 */
#include "db/backup.h"

#include "core/error.h"
#include "core/paths.h"
#include "db/firebird.h"

#include <firebird/Interface.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace Firebird;

namespace backup {

namespace {

// "host:path" -> ("host:service_mgr", "path"); a local name -> the embedded
// engine's services and the file.
struct Target {
    // service is the name given to attachServiceManager; database is the path given to the action
    // as isc_spb_dbname.
    QByteArray service, database;
};

Target targetOf(const QString &dbName)
{
    if (fb::isRemoteName(dbName)) {
        const QString name = dbName.startsWith(QLatin1String("inet://")) ? dbName.mid(7) : dbName;
        const qsizetype colon = name.indexOf(QLatin1Char(':'));
        return {(name.left(colon) + QStringLiteral(":service_mgr")).toUtf8(), name.mid(colon + 1).toUtf8()};
    }
    return {QByteArrayLiteral("service_mgr"), fb::Database::resolveName(dbName).toUtf8()};
}

// Little-endian decoding of the lengths and values in service answers: bytes 0x10 0x27 give 10000.
// le32 casts the top byte to unsigned so that shifting it into bit 31 does not overflow an int.
unsigned le16(const unsigned char *p) { return p[0] | (p[1] << 8); }
unsigned le32(const unsigned char *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (unsigned(p[3]) << 24); }

// One service attachment, released at the end.
class Service {
public:
    Service(const QString &dbName, const Login &login) : m_target(targetOf(dbName))
    {
        IMaster *m = fb::master();
        m_status = m->getStatus();
        ThrowStatusWrapper st(m_status);
        try {
            // The utf8 filename tag makes the service read paths as UTF-8, matching the toUtf8
            // conversion in targetOf.
            IXpbBuilder *spb = m->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::SPB_ATTACH, nullptr, 0);
            spb->insertString(&st, isc_spb_user_name, login.user.toUtf8().constData());
            spb->insertString(&st, isc_spb_password, login.password.toUtf8().constData());
            spb->insertTag(&st, isc_spb_utf8_filename);
            m_svc = m->getDispatcher()->attachServiceManager(&st, m_target.service.constData(), spb->getBufferLength(&st),
                                                             spb->getBuffer(&st));
            spb->dispose();
        } catch (const FbException &e) {
            fb::raiseClientError(e);
        }
    }
    ~Service()
    {
        // Detach is tried first. If it fails, the interface is only released, so the destructor
        // never throws. The status is disposed last because detach still uses it.
        if (m_svc) {
            ThrowStatusWrapper st(m_status);
            try {
                m_svc->detach(&st);
            } catch (const FbException &) {
                m_svc->release();
            }
        }
        m_status->dispose();
    }
    Service(const Service &) = delete;
    Service &operator=(const Service &) = delete;

    const Target &target() const { return m_target; }

    // Starts an action: build(spb) adds its items after the action tag.
    void start(unsigned char action, const std::function<void(IXpbBuilder *, ThrowStatusWrapper *)> &build)
    {
        ThrowStatusWrapper st(m_status);
        try {
            // The action tag must come first in an SPB_START block; build then adds that action's
            // items, such as the database and file for a backup.
            IXpbBuilder *spb = fb::master()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::SPB_START, nullptr, 0);
            spb->insertTag(&st, action);
            build(spb, &st);
            m_svc->start(&st, spb->getBufferLength(&st), spb->getBuffer(&st));
            spb->dispose();
        } catch (const FbException &e) {
            fb::raiseClientError(e);
        }
    }

    // One query; returns the answer buffer.
    std::vector<unsigned char> query(const std::vector<unsigned char> &send, const std::vector<unsigned char> &items)
    {
        // 64 KiB of data plus room for the item tag, the two length bytes and the end markers
        // around it.
        std::vector<unsigned char> buf(64 * 1024 + 64);
        ThrowStatusWrapper st(m_status);
        try {
            m_svc->query(&st, unsigned(send.size()), send.data(), unsigned(items.size()), items.data(), unsigned(buf.size()),
                         buf.data());
        } catch (const FbException &e) {
            fb::raiseClientError(e);
        }
        return buf;
    }

    // The text lines of a running action until it ends.
    QStringList lines()
    {
        QStringList out;
        for (;;) {
            // Each query asks for one line. The answer is the tag, a two-byte length and the text,
            // and an empty line or a different first tag means the action has printed everything.
            const std::vector<unsigned char> b = query({}, {isc_info_svc_line});
            if (b[0] != isc_info_svc_line)
                break;
            const unsigned len = b[1] | (b[2] << 8);
            if (len == 0)
                break;
            out << QString::fromUtf8(reinterpret_cast<const char *>(b.data() + 3), int(len));
        }
        return out;
    }

    // Waits for the action to end on the engine's side: ending the process
    // while the engine's service thread still works brings it down.
    void waitEnd()
    {
        // Polls up to 6000 times, 10 ms apart, which is about a minute, and then returns without
        // an error. The running answer is the tag followed by a four-byte flag, and zero means the
        // action has finished.
        for (int i = 0; i < 6000; ++i) {
            const std::vector<unsigned char> b = query({}, {isc_info_svc_running});
            if (b[0] != isc_info_svc_running || le32(b.data() + 1) == 0)
                return;
            QThread::msleep(10);
        }
    }

private:
    Target m_target;
    IStatus *m_status = nullptr;
    IService *m_svc = nullptr;
};


}  // namespace

void backupRoster(const QString &dbName, const Login &login, const QString &file, const std::function<bool(qint64)> &progress)
{
    // The temporary file sits beside the target, so the final rename stays within one file system.
    const QString target = paths::resolve(file);
    const QString temp = target + QStringLiteral(".part");
    // Owner-only from its first byte, whatever the umask.
    const int fd = ::open(QFile::encodeName(temp).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw AppError(QStringLiteral("バックアップファイル %1 を書き込めません（%2）。").arg(file, QString::fromLocal8Bit(std::strerror(errno))));
    ::fchmod(fd, 0600);
    // Closes and removes the partial file before throwing, so no temporary file is left after a
    // failure.
    auto fail = [&](const QString &why) {
        ::close(fd);
        ::unlink(QFile::encodeName(temp).constData());
        throw AppError(why);
    };
    qint64 total = 0;
    bool stopped = false;
    try {
        Service svc(dbName, login);
        svc.start(isc_action_svc_backup, [&](IXpbBuilder *spb, ThrowStatusWrapper *st) {
            spb->insertString(st, isc_spb_dbname, svc.target().database.constData());
            // A backup file of "stdout" makes the service send the backup through query answers
            // instead of writing a file on the server.
            spb->insertString(st, isc_spb_bkp_file, "stdout");
        });
        for (;;) {
            // Each answer is the to_eof tag, a two-byte length, that many bytes, then
            // isc_info_truncated when more is pending. Any other first byte ends the stream.
            const std::vector<unsigned char> b = svc.query({}, {isc_info_svc_to_eof});
            const unsigned char *p = b.data();
            if (*p != isc_info_svc_to_eof)
                break;
            const unsigned len = le16(p + 1);
            p += 3;
            // Loops over short writes and retries after EINTR, so every byte of the chunk reaches
            // the file.
            for (unsigned done = 0; done < len;) {
                const ssize_t w = ::write(fd, p + done, len - done);
                if (w < 0) {
                    if (errno == EINTR)
                        continue;
                    fail(QStringLiteral("バックアップファイル %1 を書き込めません（%2）。").arg(file, QString::fromLocal8Bit(std::strerror(errno))));
                }
                done += unsigned(w);
            }
            total += len;
            // progress sees the running total only for non-empty chunks: after chunks of 65000 and
            // 12000 bytes it receives 77000.
            if (progress && len && !progress(total)) {
                // Detaching ends the engine's side of it; what it still
                // writes goes nowhere.
                stopped = true;
                break;
            }
            p += len;
            // An empty chunk ends the loop unless the service marks the answer truncated (data
            // still coming). A non-empty chunk always asks again.
            if (len == 0 && *p != isc_info_truncated)
                break;
        }
        if (!stopped)
            svc.waitEnd();
    } catch (const AppError &e) {
        fail(e.message());
    }
    // A stop removes the partial file and throws BackupStopped rather than AppError, so callers
    // can tell a stop from a failure.
    if (stopped) {
        ::close(fd);
        ::unlink(QFile::encodeName(temp).constData());
        throw BackupStopped(QStringLiteral("バックアップを中止しました。ファイルは作っていません。"));
    }
    // fsync comes before the rename, so the name never points to a file whose bytes are not yet on
    // disk.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(QFile::encodeName(temp).constData());
        throw AppError(QStringLiteral("バックアップファイル %1 を書き込めません。").arg(file));
    }
    // Zero bytes means the service sent nothing, and no empty file is put under the name.
    if (total == 0) {
        ::unlink(QFile::encodeName(temp).constData());
        throw AppError(QStringLiteral("バックアップが作られませんでした（名簿 %1）。").arg(dbName));
    }
    // rename replaces any earlier file at the target in one step, so an old backup stays whole
    // until the new one is complete.
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
        ::unlink(QFile::encodeName(temp).constData());
        throw AppError(QStringLiteral("バックアップファイル %1 を書き込めません。").arg(file));
    }
}

QStringList restoreRoster(const QString &file, const QString &dbName, const Login &login)
{
    QFile in(paths::resolve(file));
    if (!in.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("バックアップファイル %1 を読めません。").arg(file));
    Service svc(dbName, login);
    svc.start(isc_action_svc_restore, [&](IXpbBuilder *spb, ThrowStatusWrapper *st) {
        // A backup file of "stdin" makes the service ask this program for the bytes of the backup.
        spb->insertString(st, isc_spb_bkp_file, "stdin");
        spb->insertString(st, isc_spb_dbname, svc.target().database.constData());
        spb->insertInt(st, isc_spb_options, isc_spb_res_create);
        spb->insertTag(st, isc_spb_verbose);
    });
    // The engine asks for the bytes it wants (isc_info_svc_stdin) and says
    // what it does (verbose lines, which carry its errors).
    QStringList said;
    // wanted is the byte count the engine asked for in its last answer. sentAll marks the file as
    // exhausted, after which each further request gets an empty block.
    unsigned wanted = 0;
    bool sentAll = false;
    for (;;) {
        std::vector<unsigned char> send;
        if (wanted > 0) {
            // At most 32 KiB per query, so the size fits the two length bytes written below.
            const unsigned chunk = std::min<unsigned>(wanted, 32 * 1024);
            const QByteArray data = sentAll ? QByteArray() : in.read(chunk);
            if (data.isEmpty())
                sentAll = true;
            // The block sent is the line tag, a two-byte little-endian length, the data and
            // isc_info_end. An empty block tells the engine the input has ended.
            send.push_back(isc_info_svc_line);
            send.push_back(static_cast<unsigned char>(data.size() & 0xff));
            send.push_back(static_cast<unsigned char>(data.size() >> 8));
            send.insert(send.end(), data.begin(), data.end());
            send.push_back(isc_info_end);
        }
        // One round trip both asks how many bytes the engine wants next and fetches its next
        // verbose line.
        const std::vector<unsigned char> b = svc.query(send, {isc_info_svc_stdin, isc_info_svc_line});
        const unsigned char *p = b.data();
        wanted = 0;
        bool gotLine = false, more = false;
        // stdin carries a four-byte count and a line carries a two-byte length. truncated or
        // not-ready means more will come, and any other item ends the parse.
        while (*p != isc_info_end) {
            const unsigned char item = *p++;
            if (item == isc_info_svc_stdin) {
                wanted = le32(p);
                p += 4;
            } else if (item == isc_info_svc_line) {
                const unsigned len = le16(p);
                p += 2;
                if (len) {
                    said << QString::fromUtf8(reinterpret_cast<const char *>(p), int(len));
                    gotLine = true;
                }
                p += len;
            } else if (item == isc_info_truncated || item == isc_info_data_not_ready) {
                more = true;
            } else {
                break;
            }
        }
        // Stops only when the engine asks for no bytes, prints no line and signals nothing
        // pending.
        if (!wanted && !gotLine && !more)
            break;
    }
    svc.waitEnd();
    // The verbose lines of gbak end with its error when it failed.
    for (const QString &l : said)
        if (l.contains(QLatin1String("ERROR:")) || l.startsWith(QLatin1String("gbak: ERROR")))
            throw AppError(QStringLiteral("復元できませんでした。\n") + said.mid(said.indexOf(l)).join(QLatin1Char('\n')));
    // The restored roster opens (and the engine's restore has let go of it:
    // ending the process before that brings the engine down).
    fb::Database db;
    db.setDatabaseName(dbName);
    db.setCredentials(login.user, login.password);
    // Tries to open up to 101 times, 50 ms apart (about five seconds), and then rethrows the last
    // error.
    for (int i = 0;; ++i) {
        try {
            db.open();
            break;
        } catch (const AppError &) {
            if (i >= 100)
                throw;
            QThread::msleep(50);
        }
    }
    db.close();
    return said;
}

// "restoring data for table T_MEISI" followed by "50 records restored" gives T_MEISI -> 50. A
// table with no count line stays at 0, and clearing current stops a stray count line from
// overwriting the previous table.
QMap<QString, qint64> restoredCounts(const QStringList &account)
{
    // "gbak:restoring data for table T_MEISI" then "gbak:   50 records restored".
    static const QRegularExpression table(QStringLiteral("restoring data for table (\\S+)"));
    static const QRegularExpression count(QStringLiteral("(\\d+) records? restored"));
    QMap<QString, qint64> out;
    QString current;
    for (const QString &l : account) {
        if (const auto m = table.match(l); m.hasMatch()) {
            current = m.captured(1);
            out.insert(current, 0);
        } else if (const auto c = count.match(l); c.hasMatch() && !current.isEmpty()) {
            out[current] = c.captured(1).toLongLong();
            current.clear();
        }
    }
    return out;
}

int otherAttachments(const QString &dbName, const Login &login)
{
    fb::Database db;
    db.setDatabaseName(dbName);
    db.setCredentials(login.user, login.password);
    db.open();
    // Counts attachments other than this connection. coalesce treats a null system flag as a user
    // attachment, so only flagged system attachments are left out.
    const int n = fb::readScalar(db, QStringLiteral("select count(*) from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> current_connection "
                                                    "and coalesce(MON$SYSTEM_FLAG, 0) = 0"))
                      .toInt();
    db.close();
    return n;
}

QStringList validateRoster(const QString &dbName, const Login &login)
{
    Service svc(dbName, login);
    // The repair action with the validate and full options asks for a full validation.
    svc.start(isc_action_svc_repair, [&](IXpbBuilder *spb, ThrowStatusWrapper *st) {
        spb->insertString(st, isc_spb_dbname, svc.target().database.constData());
        spb->insertInt(st, isc_spb_options, isc_spb_rpr_validate_db | isc_spb_rpr_full);
    });
    const QStringList l = svc.lines();
    svc.waitEnd();
    return l;
}

}  // namespace backup
