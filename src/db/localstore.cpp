/*
 * Keeps a SQLite database, reached through Qt's QSQLITE driver under one connection name, as the
 * local store, with access table by table. LocalStore::open chooses the folder (the named one, or
 * a private one when the named folder or file belongs to another user). It then creates the file
 * owner-only, checks that the file can be written and is a database, and switches to WAL. The
 * store caches table metadata by lowercase name and increments a generation counter on open, close
 * and schema-changing SQL. LocalTable compares that counter in sync to drop its prepared
 * statements and read the metadata again. Transactions nest as BEGIN IMMEDIATE and then
 * savepoints, counted by a depth, and a serial lets a table tell whether the open transaction is
 * its own.
 */
#include "localstore.h"

#include "core/error.h"
#include "core/paths.h"
#include "core/private_folder.h"
#include "core/text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Embedded double quotes are doubled inside the added quotes; for example, a"b becomes "a""b".
QString quoteLocalName(const QString &identifier)
{
    QString s = identifier;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

namespace {

QString quoted(const QString &identifier) { return quoteLocalName(identifier); }

QString engineText(const QSqlError &e)
{
    const QString db = e.databaseText().trimmed();
    return db.isEmpty() ? e.text().trimmed() : db;
}

// SQLite's primary result code of an error (extended codes carry it in the
// low byte).
int sqliteCode(const QSqlError &e)
{
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    return ok ? (code & 0xff) : -1;
}

constexpr int kSqlitePerm = 3, kSqliteBusy = 5, kSqliteLocked = 6, kSqliteReadOnly = 8, kSqliteCorrupt = 11, kSqliteCantOpen = 14,
              kSqliteNotADb = 26;

bool isDamage(const QSqlError &e)
{
    const int code = sqliteCode(e);
    return code == kSqliteCorrupt || code == kSqliteNotADb;
}

// The files SQLite keeps beside a database file.
const QStringList kCompanions = {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

// An error of the local database engine: a Japanese sentence with the
// engine's words in the details.
AppError localError(const QSqlError &e)
{
    // The engine text is tested case-insensitively in order: "full", then "I/O" or "readonly",
    // then "locked" or "busy". For example, "database is locked" gives the in-use message.
    const QString text = engineText(e);
    if (text.contains(QLatin1String("full"), Qt::CaseInsensitive))
        return AppError(QStringLiteral("ローカルデータベースのディスクの空きが足りません。不要なファイルを削除してからもう一度実行して下さい。"), text);
    if (text.contains(QLatin1String("I/O"), Qt::CaseInsensitive) || text.contains(QLatin1String("readonly"), Qt::CaseInsensitive))
        return AppError(QStringLiteral("ローカルデータベースのファイルを読み書きできません。フォルダーの空きと書き込みの権限を確かめて下さい。"), text);
    if (text.contains(QLatin1String("locked"), Qt::CaseInsensitive) || text.contains(QLatin1String("busy"), Qt::CaseInsensitive))
        return AppError(QStringLiteral("ローカルデータベースを他のプログラムが使用中です。しばらく待ってからもう一度実行して下さい。"), text);
    return AppError(QStringLiteral("ローカルデータベースの処理中にエラーが発生しました。処理は中断されました。"), text);
}

}  // namespace

// ---------------------------------------------------------------- fields

LocalField parseLocalFieldType(const QString &declaredType)
{
    LocalField f;
    f.declaredType = declaredType;
    // A type the pattern does not match is used whole. For example, "INT8" fails the pattern
    // because of its digit, and its whole text still contains INT, so it becomes Integer.
    static const QRegularExpression re(QStringLiteral("^\\s*([A-Za-z_ ]*?)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*\\d+\\s*)?\\))?\\s*$"));
    const auto m = re.match(declaredType);
    const QString base = (m.hasMatch() ? m.captured(1) : declaredType).trimmed().toUpper();
    const int n = m.hasMatch() && !m.captured(2).isEmpty() ? m.captured(2).toInt() : 0;
    if (base.contains(QLatin1String("CHAR")) || base.contains(QLatin1String("TEXT")) ||
        base.contains(QLatin1String("CLOB"))) {
        f.kind = LocalField::Kind::Text;
        f.width = n;
        f.fixed = base == QLatin1String("CHAR") || base == QLatin1String("CHARACTER") ||
                  base == QLatin1String("NCHAR");
    } else if (base.startsWith(QLatin1String("BOOL"))) {
        f.kind = LocalField::Kind::Boolean;
    } else if (base == QLatin1String("DATE")) {
        f.kind = LocalField::Kind::Date;
    } else if (base == QLatin1String("SMALLINT") || base == QLatin1String("INT2")) {
        f.kind = LocalField::Kind::SmallInt;
    } else if (base.contains(QLatin1String("INT"))) {
        f.kind = LocalField::Kind::Integer;
    }
    return f;
}

// Linear and case-insensitive; returns -1 when the field is absent.
int LocalTableInfo::indexOf(const QString &field) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (QString::compare(fields[i].name, field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// An unknown field throws rather than giving null. A known index past the stored values gives an
// invalid QVariant.
QVariant LocalRow::value(const QString &field) const
{
    const int i = info ? info->indexOf(field) : -1;
    if (i < 0)
        throw AppError(QStringLiteral("ローカルテーブル %1 に項目 %2 がありません。")
                           .arg(info ? info->name : QString(), field));
    return values.value(i);
}

// ---------------------------------------------------------------- statements

QStringList splitSqlStatements(const QString &script)
{
    QStringList out;
    QString current;
    bool content = false;  // the piece holds more than blanks and comments
    const qsizetype n = script.size();
    auto flush = [&] {
        if (content)
            out << current.trimmed();
        current.clear();
        content = false;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = script.at(i);
        const QChar next = i + 1 < n ? script.at(i + 1) : QChar();
        // A line comment runs up to the newline, not including it, and does not count as content.
        if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            const qsizetype end = script.indexOf(QLatin1Char('\n'), i);
            const qsizetype stop = end < 0 ? n : end;
            current += script.mid(i, stop - i);
            i = stop - 1;
            continue;
        }
        if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            // An unclosed block comment runs to the end of the script.
            const qsizetype end = script.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            current += script.mid(i, stop - i);
            i = stop - 1;
            continue;
        }
        // Strings and quoted names are copied whole and count as content. A doubled closing quote
        // stays inside; a ']' cannot be doubled. An unclosed quote runs to the end.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            qsizetype j = i + 1;
            while (j < n) {
                if (script.at(j) == close) {
                    if (close != QLatin1Char(']') && j + 1 < n && script.at(j + 1) == close) {
                        j += 2;  // doubled quote inside
                        continue;
                    }
                    break;
                }
                ++j;
            }
            const qsizetype stop = j < n ? j + 1 : n;
            current += script.mid(i, stop - i);
            content = true;
            i = stop - 1;
            continue;
        }
        if (c == QLatin1Char(';')) {
            flush();
            continue;
        }
        current += c;
        if (!c.isSpace())
            content = true;
    }
    // Keeps a last statement that has no closing semicolon.
    flush();
    return out;
}

// ---------------------------------------------------------------- store

LocalStore::LocalStore(const QString &connectionName) : m_connection(connectionName) {}

LocalStore::~LocalStore() { close(); }

// Forgets the chosen place, so filePath points at the named folder until open chooses again.
void LocalStore::setFolder(const QString &folder)
{
    m_folder = folder;
    m_place = QString();
    m_inOwnFolder = false;
}

// Uses the chosen place once choosePlace has set one, and the named folder before that.
QString LocalStore::filePath() const { return QDir(m_place.isEmpty() ? paths::resolve(m_folder) : m_place).filePath(kFileName); }

// The named folder is used only if it belongs to the effective user and the file in it either is
// absent or belongs to the user too. Otherwise dataHome/meisi is made through the privdir helpers,
// which return an error text, empty on success. A missing folder throws.
void LocalStore::choosePlace()
{
    const QString named = paths::resolve(m_folder);
    if (m_folder.isEmpty() || !QFileInfo(named).isDir())
        throw AppError(QStringLiteral("ローカルデータベースのフォルダがありません: %1").arg(m_folder));
    m_place = named;
    m_inOwnFolder = false;
    // Where users share one program tree the folder (or the file in it) is
    // one user's: the others keep theirs in their own data folder, never
    // reading or writing that user's postcards.
    const QFileInfo folder(named), file(QDir(named).filePath(kFileName));
    if (folder.ownerId() == ::geteuid() && (!file.exists() || file.ownerId() == ::geteuid()))
        return;
    const QString what = QStringLiteral("ローカルデータベースのフォルダ");
    const QString base = privdir::dataHome();
    QString e = privdir::makeBase(base, what);
    if (e.isEmpty())
        e = privdir::make(base, QStringLiteral("meisi"), what);
    if (!e.isEmpty())
        throw AppError(e);
    m_place = base + QStringLiteral("/meisi");
    m_inOwnFolder = true;
}

void LocalStore::makePrivate()
{
    // The postcards extracted last hold names and addresses: the file is the
    // owner's alone from its first byte on (SQLite would make it 0644 less
    // the umask), and SQLite gives its journals the mode of the file.
    const QString file = filePath();
    // O_EXCL creates the file only if it is absent, so m_madeNew is true only for a fresh file.
    // O_NOFOLLOW refuses a symlink at the path. An existing file (EEXIST) is accepted; any other
    // failure throws.
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    m_madeNew = fd >= 0;
    if (fd >= 0)
        ::close(fd);
    else if (errno != EEXIST)
        throw AppError(QStringLiteral("ローカルデータベース %1 を作れません: %2")
                           .arg(QDir::toNativeSeparators(file), QString::fromLocal8Bit(std::strerror(errno))));
    // Files an earlier version left readable by others.
    for (const QString &c : kCompanions) {
        struct stat st;
        const QByteArray name = QFile::encodeName(file + c);
        if (::lstat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) == 0)
            continue;
        if (const QString e = privdir::setMode(file + c, 0600); !e.isEmpty())
            throw AppError(QStringLiteral("ローカルデータベースを他の利用者から読めないようにできません。") + e);
    }
}

void LocalStore::open()
{
    close();
    choosePlace();
    const QString dir = m_place;
    // Read-only is the absence of write permission (root would write anyway);
    // every screen fills local tables, so say so now rather than later.
    const QString file = QDir(dir).filePath(kFileName);
    const auto writeBits = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;  // not WriteUser: root may always
    const auto readOnly = [&] {
        return AppError(QStringLiteral("ローカルデータベースのフォルダに書き込めません（読み取り専用）: %1").arg(m_folder));
    };
    // Throws when the folder, or an existing file, has none of the owner, group or other write
    // bits.
    if (!(QFileInfo(dir).permissions() & writeBits) || (QFileInfo::exists(file) && !(QFileInfo(file).permissions() & writeBits)))
        throw readOnly();
    // A file system mounted read-only: SQLite may still begin a write
    // transaction there (it fails only at the first write).
    if (struct statvfs vfs; ::statvfs(QFile::encodeName(dir).constData(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY))
        throw readOnly();
    makePrivate();
    // Reuses the connection if it is already registered, and otherwise registers it with the
    // QSQLITE driver.
    QSqlDatabase db = QSqlDatabase::contains(m_connection)
                          ? QSqlDatabase::database(m_connection, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(file);
    if (!db.open())
        throw AppError(QStringLiteral("ローカルデータベースを開けません: %1").arg(engineText(db.lastError())));
    QSqlQuery q(db);
    // SQLite reads the file only when asked: read its schema now, so that a
    // file that is not a database is told as such.
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) && isDamage(q.lastError())) {
        q.finish();
        db.close();
        throw damaged();
    }
    q.finish();
    // A read-only file system opens without complaint; a write shows it.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        // Another program's lock is not our concern here; a refusal to write is.
        const QSqlError e = q.lastError();
        const int code = sqliteCode(e);
        if (code != kSqliteBusy && code != kSqliteLocked) {
            db.close();
            if (isDamage(e))
                throw damaged();
            if (code == kSqliteReadOnly || code == kSqlitePerm || code == kSqliteCantOpen)
                throw readOnly();
            throw AppError(QStringLiteral("ローカルデータベース %1 を開けません: %2")
                               .arg(QDir::toNativeSeparators(filePath()), engineText(e)));
        }
    } else {
        q.exec(QStringLiteral("ROLLBACK"));
    }
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    m_open = true;
    // The new generation makes every LocalTable drop its statements and metadata at its next sync.
    ++m_generation;
    m_infos.clear();
}

// Rolls back an open transaction first, then closes but leaves the connection registered for open
// to reuse. The generation is incremented even when nothing was open.
void LocalStore::close()
{
    if (QSqlDatabase::contains(m_connection)) {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen() && m_depth > 0)
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        db.close();  // finalizes every statement still prepared on it
    }
    m_depth = 0;
    m_open = false;
    ++m_generation;
    m_infos.clear();
}

// Both the store's own flag and the driver's connection must report open.
bool LocalStore::isOpen() const { return m_open && QSqlDatabase::database(m_connection, false).isOpen(); }

LocalDamagedError LocalStore::damaged() const
{
    return LocalDamagedError(QStringLiteral("ローカルデータベース %1 が壊れています。環境設定の「実行環境初期化」で作り直してください。")
                                 .arg(QDir::toNativeSeparators(filePath())));
}

bool LocalStore::isDamaged() const
{
    if (!isOpen())
        return false;
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("PRAGMA quick_check")))
        return isDamage(q.lastError());
    return !(q.next() && q.value(0).toString() == QLatin1String("ok"));
}

// Moves the file and any companions aside to base.damaged-<stamp>.suffix, adding -2, -3 and so on
// while any of the four names is taken, and returns the new path. The first rename that fails
// throws, and the companions already moved stay moved.
QString LocalStore::setAsideDamaged()
{
    close();
    const QString file = filePath();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = QFileInfo(file).completeBaseName();
    const QString suffix = QFileInfo(file).suffix();
    // A dated name that no file has yet, with every companion file free too.
    QString kept;
    for (int n = 1;; ++n) {
        kept = QDir(QFileInfo(file).path())
                   .filePath(QStringLiteral("%1.damaged-%2%3.%4")
                                 .arg(base, stamp, n == 1 ? QString() : QStringLiteral("-%1").arg(n), suffix));
        bool free = true;
        for (const QString &c : kCompanions)
            free = free && !QFileInfo::exists(kept + c);
        if (free)
            break;
    }
    for (const QString &c : kCompanions) {
        if (!QFileInfo::exists(file + c))
            continue;
        QFile f(file + c);
        if (!f.rename(kept + c))
            throw AppError(QStringLiteral("壊れたローカルデータベース %1 を移せません: %2")
                               .arg(QDir::toNativeSeparators(file + c), f.errorString()));
    }
    return kept;
}

QSqlDatabase LocalStore::database() const { return QSqlDatabase::database(m_connection, false); }

void LocalStore::ensureOpen() const
{
    if (!isOpen())
        throw AppError(QStringLiteral("ローカルデータベースが開かれていません。"));
}

void LocalStore::run(QSqlQuery &q, const QString &sql)
{
    if (!q.exec(sql))
        throw localError(q.lastError());
}

// Runs each statement of the script on one query; exec opens no transaction of its own, so
// statements run before a failure stay applied. From the first CREATE, DROP or ALTER on, the
// metadata cache is invalidated, whether the script succeeds or not.
void LocalStore::exec(const QString &sql)
{
    ensureOpen();
    const QStringList statements = splitSqlStatements(sql);
    QSqlQuery q(database());
    bool schema = false;
    for (const QString &s : statements) {
        // The first word is uppercased; for example, "  drop TABLE t" gives "DROP".
        const QString head = s.section(QRegularExpression(QStringLiteral("\\s+")), 0, 0, QString::SectionSkipEmpty).toUpper();
        schema = schema || head == QLatin1String("CREATE") || head == QLatin1String("DROP") || head == QLatin1String("ALTER");
        try {
            run(q, s);
        } catch (...) {
            if (schema) {
                ++m_generation;
                m_infos.clear();
            }
            throw;
        }
        q.finish();
    }
    if (schema) {
        ++m_generation;
        m_infos.clear();
    }
}

// Matches case-insensitively and returns false while the store is closed.
bool LocalStore::tableExists(const QString &table) const
{
    if (!isOpen())
        return false;
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"));
    q.addBindValue(table);
    return q.exec() && q.next();
}

// LIMIT 0 runs the select without reading rows, so only a missing or unreadable table throws.
void LocalStore::testOpen(const QString &table)
{
    ensureOpen();
    QSqlQuery q(database());
    run(q, QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(quoted(table)));
    q.finish();
}

// Leaves out SQLite's own sqlite_ tables. A failing query gives an empty list.
QStringList LocalStore::tableNames() const
{
    QStringList names;
    if (!isOpen())
        return names;
    QSqlQuery q(database());
    q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    while (q.next())
        names << q.value(0).toString();
    return names;
}

std::shared_ptr<const LocalTableInfo> LocalStore::tableInfo(const QString &table)
{
    ensureOpen();
    const QString key = table.toLower();
    if (auto it = m_infos.constFind(key); it != m_infos.constEnd())
        return *it;
    QSqlQuery q(database());
    q.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"));
    q.addBindValue(table);
    if (!q.exec() || !q.next())
        throw AppError(QStringLiteral("ローカルテーブル %1 がありません。実行環境初期化を行ってください。").arg(table));
    auto info = std::make_shared<LocalTableInfo>();
    info->name = q.value(0).toString();
    q.finish();
    run(q, QStringLiteral("PRAGMA table_info(%1)").arg(quoted(info->name)));
    QList<std::pair<int, int>> keys;  // (position, field)
    while (q.next()) {
        LocalField f = parseLocalFieldType(q.value(2).toString());
        f.name = q.value(1).toString();
        f.keyPosition = q.value(5).toInt();
        if (f.keyPosition > 0)
            keys.append({f.keyPosition, int(info->fields.size())});
        info->fields.append(f);
    }
    std::sort(keys.begin(), keys.end());
    for (const auto &k : keys)
        info->key.append(k.second);
    m_infos.insert(key, info);
    return info;
}

// At depth 0 it begins with BEGIN IMMEDIATE and a new serial; deeper levels are savepoints. For
// example, depth 1 makes fill_1 and depth 2 makes fill_2. Because run throws before the increment,
// a failed begin leaves the depth unchanged.
void LocalStore::beginExclusive()
{
    ensureOpen();
    QSqlQuery q(database());
    if (m_depth == 0) {
        run(q, QStringLiteral("BEGIN IMMEDIATE"));
        ++m_txSerial;
    } else
        run(q, QStringLiteral("SAVEPOINT fill_%1").arg(m_depth));
    ++m_depth;
}

// Depth 1 commits everything. Depth 3 releases fill_2, the savepoint made when the depth was 2.
void LocalStore::commit()
{
    if (m_depth == 0)
        return;
    ensureOpen();
    QSqlQuery q(database());
    if (m_depth == 1)
        run(q, QStringLiteral("COMMIT"));
    else
        run(q, QStringLiteral("RELEASE fill_%1").arg(m_depth - 1));
    --m_depth;
}

// Rolls back the whole transaction, not just the innermost savepoint, and resets the depth to 0.
// The ROLLBACK result is not checked.
void LocalStore::rollback()
{
    if (m_depth == 0)
        return;
    if (isOpen())
        QSqlQuery(database()).exec(QStringLiteral("ROLLBACK"));
    m_depth = 0;
}

// ---------------------------------------------------------------- table

LocalTable::LocalTable(LocalStore &store, const QString &name) : m_store(store), m_name(name) {}

// Rolls back the store's whole transaction only when the open one is the transaction this table
// began. The statements are dropped first.
LocalTable::~LocalTable()
{
    if (inExclusive()) {
        m_queries.clear();
        m_store.rollback();
    }
}

// Closing sets the depth to 0, and any later begin issues a new serial, so a transaction the table
// began earlier no longer counts.
bool LocalTable::inExclusive() const
{
    // Closing the database ends the transaction under the table.
    return m_exclusive && m_store.transactionDepth() > 0 && m_store.transactionSerial() == m_txSerial;
}

// Takes the metadata, cached or read, and remembers the generation it belongs to.
void LocalTable::open()
{
    m_info = m_store.tableInfo(m_name);
    m_generation = m_store.generation();
}

void LocalTable::close()
{
    m_queries.clear();
    m_info.reset();
}

// Reloads when there is no metadata yet or the store has opened, closed or changed schema since.
// The old prepared statements are dropped.
void LocalTable::sync()
{
    if (!m_info || m_generation != m_store.generation()) {
        m_queries.clear();
        open();
    }
}

const LocalTableInfo &LocalTable::info()
{
    sync();
    return *m_info;
}

// Inside its own transaction this does nothing, with no nested savepoint. Otherwise the store
// begins a transaction, or a savepoint when another table already holds one.
void LocalTable::beginExclusive()
{
    sync();
    if (inExclusive())
        return;
    m_store.beginExclusive();
    m_exclusive = true;
    m_txSerial = m_store.transactionSerial();
}

// When the table's transaction has already ended, only the flag is cleared; otherwise one level of
// the store is committed.
void LocalTable::commit()
{
    if (!inExclusive()) {
        m_exclusive = false;
        return;
    }
    m_exclusive = false;
    m_store.commit();
}

void LocalTable::rollback()
{
    if (!inExclusive()) {
        m_exclusive = false;
        return;
    }
    m_exclusive = false;
    m_queries.clear();
    m_store.rollback();
}

// Caches prepared statements per table under a key. They are forward-only, and a prepare error
// throws. sync, rollback and close drop the cache.
QSqlQuery &LocalTable::prepared(const QString &cacheKey, const QString &sql)
{
    auto it = m_queries.find(cacheKey);
    if (it == m_queries.end()) {
        auto q = std::make_shared<QSqlQuery>(m_store.database());
        q->setForwardOnly(true);
        if (!q->prepare(sql))
            throw localError(q->lastError());
        it = m_queries.insert(cacheKey, q);
    }
    return **it;
}

// Null or invalid values are stored as NULL. Text is cut to its width with cp932::cut. Integers
// must fit the column's range, and Boolean is stored as 1 or 0. Date is stored as ISO text. Other
// kinds pass through unchanged.
QVariant LocalTable::toStored(int field, const QVariant &value)
{
    const LocalField &f = info().fields.at(field);
    if (!value.isValid() || value.isNull())
        return QVariant();
    auto refuse = [&] {
        return AppError(QStringLiteral("ローカルテーブル %1 の項目 %2 に「%3」は入りません。")
                            .arg(m_info->name, f.name, value.toString()));
    };
    switch (f.kind) {
    case LocalField::Kind::Text: {
        const QString s = value.toString();
        return f.width > 0 ? cp932::cut(s, f.width) : s;
    }
    case LocalField::Kind::Integer:
    case LocalField::Kind::SmallInt: {
        bool ok = false;
        // A string is trimmed and then parsed; for example, " 42 " gives 42. For SmallInt, "70000"
        // is past 32767 and is refused.
        const qlonglong v = value.typeId() == QMetaType::QString ? value.toString().trimmed().toLongLong(&ok)
                                                                 : value.toLongLong(&ok);
        const qlonglong lo = f.kind == LocalField::Kind::SmallInt ? -32768 : -2147483648LL;
        const qlonglong hi = f.kind == LocalField::Kind::SmallInt ? 32767 : 2147483647LL;
        if (!ok || v < lo || v > hi)
            throw refuse();
        return v;
    }
    case LocalField::Kind::Boolean:
        return value.toBool() ? 1 : 0;
    case LocalField::Kind::Date: {
        // A QDate is used as it is, a QDateTime gives its date, and any other value is parsed as
        // ISO yyyy-MM-dd; an invalid result is refused.
        QDate d = value.typeId() == QMetaType::QDate ? value.toDate()
                                                     : QDate::fromString(value.toString(), Qt::ISODate);
        if (value.typeId() == QMetaType::QDateTime)
            d = value.toDateTime().date();
        if (!d.isValid())
            throw refuse();
        return d.toString(Qt::ISODate);
    }
    case LocalField::Kind::Other:
        break;
    }
    return value;
}

// Field names match case-insensitively. A repeated field keeps its first position and its last
// value. For example, with A as field 0 and B as field 1, (A,1), (B,2), (a,3) gives fields [0, 1]
// and values [3, 2].
std::pair<QList<int>, QVariantList> LocalTable::bind(const LocalValues &values)
{
    const LocalTableInfo &inf = info();
    QList<int> fields;
    QVariantList stored;
    for (const auto &[name, v] : values) {
        const int i = inf.indexOf(name);
        if (i < 0)
            throw AppError(QStringLiteral("ローカルテーブル %1 に項目 %2 がありません。").arg(inf.name, name));
        const QVariant s = toStored(i, v);
        if (const qsizetype at = fields.indexOf(i); at >= 0) {
            stored[at] = s;  // the later value wins
            continue;
        }
        fields << i;
        stored << s;
    }
    return {fields, stored};
}

// The cache key encodes the column list; for example, fields [2, 0] give "ins,2,0", so each
// distinct column set has its own statement. No fields inserts DEFAULT VALUES. The new rowid comes
// from lastInsertId.
qint64 LocalTable::append(const LocalValues &values)
{
    const auto [fields, stored] = bind(values);
    QString key = QStringLiteral("ins");
    QStringList names, marks;
    for (int i : fields) {
        key += QLatin1Char(',') + QString::number(i);
        names << quoted(m_info->fields[i].name);
        marks << QStringLiteral("?");
    }
    const QString sql = fields.isEmpty()
                            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(m_info->name))
                            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(quoted(m_info->name), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    QSqlQuery &q = prepared(key, sql);
    for (int i = 0; i < stored.size(); ++i)
        q.bindValue(i, stored[i]);
    if (!q.exec())
        throw localError(q.lastError());
    const qint64 id = q.lastInsertId().toLongLong();
    q.finish();
    return id;
}

// No fields means no statement. The rowid is bound after the values, at index stored.size().
void LocalTable::update(qint64 rowid, const LocalValues &values)
{
    const auto [fields, stored] = bind(values);
    if (fields.isEmpty())
        return;
    QString key = QStringLiteral("upd");
    QStringList sets;
    for (int i : fields) {
        key += QLatin1Char(',') + QString::number(i);
        sets << quoted(m_info->fields[i].name) + QStringLiteral(" = ?");
    }
    QSqlQuery &q = prepared(key, QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                                         .arg(quoted(m_info->name), sets.join(QStringLiteral(", "))));
    for (int i = 0; i < stored.size(); ++i)
        q.bindValue(i, stored[i]);
    q.bindValue(int(stored.size()), rowid);
    if (!q.exec())
        throw localError(q.lastError());
    q.finish();
}

void LocalTable::remove(qint64 rowid)
{
    sync();
    QSqlQuery &q = prepared(QStringLiteral("del"), QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quoted(m_info->name)));
    q.bindValue(0, rowid);
    if (!q.exec())
        throw localError(q.lastError());
    q.finish();
}

// Deletes every row with an unprepared query.
void LocalTable::empty()
{
    sync();
    QSqlQuery q(m_store.database());
    if (!q.exec(QStringLiteral("DELETE FROM %1").arg(quoted(m_info->name))))
        throw localError(q.lastError());
}

// rowid comes first, so readRow reads it at column 0 and field i at column i + 1.
QString LocalTable::selectList() const
{
    QStringList cols{QStringLiteral("rowid")};
    for (const LocalField &f : m_info->fields)
        cols << quoted(f.name);
    return cols.join(QLatin1Char(','));
}

// Converts stored values back: NULL becomes an invalid QVariant, and Integer and SmallInt become
// int. Boolean is true for any nonzero value, and Date is parsed from ISO text.
LocalRow LocalTable::readRow(QSqlQuery &q)
{
    LocalRow r;
    r.info = m_info;
    r.rowid = q.value(0).toLongLong();
    r.values.reserve(m_info->fields.size());
    for (int i = 0; i < m_info->fields.size(); ++i) {
        const QVariant v = q.value(i + 1);
        if (v.isNull()) {
            r.values << QVariant();
            continue;
        }
        switch (m_info->fields[i].kind) {
        case LocalField::Kind::Integer:
        case LocalField::Kind::SmallInt:
            r.values << QVariant(int(v.toLongLong()));
            break;
        case LocalField::Kind::Boolean:
            r.values << QVariant(v.toLongLong() != 0);
            break;
        case LocalField::Kind::Date:
            r.values << QVariant(QDate::fromString(v.toString(), Qt::ISODate));
            break;
        case LocalField::Kind::Text:
            r.values << QVariant(v.toString());
            break;
        case LocalField::Kind::Other:
            r.values << v;
            break;
        }
    }
    return r;
}

// Rows come back in rowid order.
QList<LocalRow> LocalTable::rows()
{
    sync();
    QSqlQuery &q = prepared(QStringLiteral("all"), QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                                         .arg(selectList(), quoted(m_info->name)));
    if (!q.exec())
        throw localError(q.lastError());
    QList<LocalRow> out;
    while (q.next())
        out << readRow(q);
    q.finish();
    return out;
}

qint64 LocalTable::count()
{
    sync();
    QSqlQuery q(m_store.database());
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoted(m_info->name))) || !q.next())
        throw localError(q.lastError());
    return q.value(0).toLongLong();
}

// Key values are given in key order and converted as for storing. The result is the first matching
// row, or nullopt. A table with no key, or the wrong number of values, throws.
std::optional<LocalRow> LocalTable::findByKey(const QVariantList &key)
{
    sync();
    if (m_info->key.isEmpty())
        throw AppError(QStringLiteral("ローカルテーブル %1 には主キーがありません。").arg(m_info->name));
    if (key.size() != m_info->key.size())
        throw AppError(QStringLiteral("ローカルテーブル %1 の主キーは %2 項目です。").arg(m_info->name).arg(m_info->key.size()));
    QStringList conds;
    for (int i : m_info->key)
        conds << quoted(m_info->fields[i].name) + QStringLiteral(" = ?");
    QSqlQuery &q = prepared(QStringLiteral("key"), QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                                         .arg(selectList(), quoted(m_info->name),
                                                              conds.join(QStringLiteral(" AND "))));
    for (int i = 0; i < key.size(); ++i)
        q.bindValue(i, toStored(m_info->key[i], key[i]));
    if (!q.exec())
        throw localError(q.lastError());
    std::optional<LocalRow> found;
    if (q.next())
        found = readRow(q);
    q.finish();
    return found;
}
