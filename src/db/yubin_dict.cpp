/*
 * Looks up postal codes in an SQLite dictionary file, by code or by address, and replace() writes
 * a new dictionary. A Dictionary opens the file read-only under a connection name of its own,
 * prepares the code-range queries, and keeps the municipalities in memory. Each lookup first calls
 * refresh(), which compares SQLite's data_version and reloads the municipalities and drops the
 * district cache when another connection has changed the file. Addresses are compared through
 * key(), which drops blanks and folds digit, dash and ヶ forms, so typed and stored forms meet.
 * shared() keeps one instance for the default path, which a Qt post routine destroys.
 */
#include "yubin_dict.h"

#include "core/error.h"
#include "core/paths.h"
#include "core/text.h"

#include <QFile>
#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <atomic>

#include <sqlite3.h>

namespace yubin {

namespace {

// Qt connections are keyed by name, so each Dictionary and each replace() needs its own name; the
// counter is atomic, so concurrent callers get distinct numbers.
std::atomic<int> g_connections{0};
QString g_defaultPath;

QString newConnectionName() { return QStringLiteral("yubin_dict_%1").arg(++g_connections); }

// Pads to seven digits, restoring leading zeros lost by toLongLong: 600001 gives "0600001".
QString codeText(qint64 n) { return QStringLiteral("%1").arg(n, 7, 10, QLatin1Char('0')); }

// Blanks typed between the parts of an address do not count.
QString typed(const QString &text)
{
    // After cp932Forms, both ASCII spaces and ideographic spaces (U+3000) are removed.
    QString t = cp932Forms(text);
    t.remove(QLatin1Char(' '));
    t.remove(QChar(0x3000));
    return t;
}

// The CJK unified ideograph block plus 々, so 佐々木 is kanji throughout.
bool isKanji(QChar c) { return (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) || c.unicode() == 0x3005; }

// An address as compared: as typed(), with the digits and dashes in one
// width, and ヶ ケ が ヵ ガ between two kanji as one (霞が関, 霞ヶ関, 霞ケ関).
QString key(const QString &text)
{
    QString t = typed(text);
    for (qsizetype i = 0; i < t.size(); ++i) {
        const char16_t u = t.at(i).unicode();
        // Full-width digits become ASCII (０ to 0); the full-width hyphen, minus sign, hyphen,
        // horizontal bar and ー all become '-'.
        if (u >= 0xFF10 && u <= 0xFF19)
            t[i] = QLatin1Char(char('0' + (u - 0xFF10)));
        else if (u == 0xFF0D || u == 0x2212 || u == 0x2010 || u == 0x2015 || u == 0x30FC)
            t[i] = QLatin1Char('-');
        else if ((u == 0x30F6 || u == 0x30B1 || u == 0x304C || u == 0x30F5 || u == 0x30AC) && i > 0 && i + 1 < t.size() &&
                 isKanji(t.at(i - 1)) && isKanji(t.at(i + 1)))
            t[i] = QChar(0x30F6);
    }
    return t;
}

void check(bool ok, const QSqlQuery &q, const QString &path)
{
    if (!ok)
        throw AppError(QStringLiteral("郵便番号辞書「%1」を読み書きできません: %2").arg(path, q.lastError().text()));
}

// Rows are keyed by code * 1000 + the district's place in its code, and
// texts are kept as code page 932 bytes, without an index by municipality
// (the address searches build theirs in memory): the file stays small.
constexpr qint64 kPerCode = 1000;

// The ids in district and office are code * kPerCode + sequence; info holds the import's source
// text.
const char *const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS info(key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS muni(id INTEGER PRIMARY KEY, ken TEXT NOT NULL, si TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS district(id INTEGER PRIMARY KEY, muni INTEGER NOT NULL, tyo BLOB NOT NULL)",
    "CREATE TABLE IF NOT EXISTS office(id INTEGER PRIMARY KEY, muni INTEGER NOT NULL, tyo BLOB NOT NULL,"
    " banti BLOB NOT NULL, name BLOB NOT NULL)",
};

// BLOB columns hold code page 932 bytes; this decodes them back to text.
QString text(const QVariant &v) { return cp932::decode(v.toByteArray()); }
// An empty text is an empty value, never null.
QByteArray bytes(const QString &t)
{
    const QByteArray b = cp932::encode(t);
    // An empty text is bound as a non-null empty array, so the NOT NULL columns get an empty
    // value.
    return b.isEmpty() ? QByteArray("") : b;
}

}  // namespace

Dictionary::Dictionary(const QString &path) : m_path(path), m_conn(newConnectionName())
{
    // Checked first, so a wrong path fails here instead of producing a new empty file.
    if (!QFileInfo(path).isFile())
        throw AppError(QStringLiteral("郵便番号辞書「%1」がありません。").arg(path));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_conn);
        db.setDatabaseName(path);
        // Read-only: this connection cannot change the file; replace() writes through a connection
        // of its own.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            throw AppError(QStringLiteral("郵便番号辞書「%1」を開けません: %2").arg(path, db.lastError().text()));
    }
    try {
        const QSqlDatabase db = QSqlDatabase::database(m_conn, false);
        // Read through a mapping of the file rather than copied page by page:
        // the postcards look up thousands of codes at a time.
        QSqlQuery(db).exec(QStringLiteral("PRAGMA mmap_size=67108864"));
        m_version_q = std::make_unique<QSqlQuery>(db);
        m_district_q = std::make_unique<QSqlQuery>(db);
        m_office_q = std::make_unique<QSqlQuery>(db);
        m_district_q->setForwardOnly(true);
        m_office_q->setForwardOnly(true);
        // A failed prepare means the tables are missing, so the file is refused as a dictionary.
        if (!m_version_q->prepare(QStringLiteral("PRAGMA data_version"))
            || !m_district_q->prepare(QStringLiteral("SELECT id, muni, tyo FROM district WHERE id BETWEEN ? AND ? ORDER BY id"))
            || !m_office_q->prepare(
                QStringLiteral("SELECT muni, tyo, banti, name FROM office WHERE id BETWEEN ? AND ? ORDER BY id")))
            throw AppError(QStringLiteral("「%1」は郵便番号辞書ではありません。").arg(m_path));
        // Loads the municipalities when data_version differs from m_version.
        refresh();
    } catch (...) {
        // The queries are destroyed before the connection is closed and removed, because Qt cannot
        // remove a connection while queries still use it.
        m_version_q.reset();
        m_district_q.reset();
        m_office_q.reset();
        QSqlDatabase::database(m_conn, false).close();
        QSqlDatabase::removeDatabase(m_conn);
        throw;
    }
}

Dictionary::~Dictionary()
{
    // The same order as the failure path: queries first, then close, then removeDatabase once no
    // handle is left in scope.
    m_version_q.reset();
    m_district_q.reset();
    m_office_q.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(m_conn, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_conn);
}

// Another program (meisi-cli yubin --import) may have replaced the
// dictionary since it was read: then the municipalities are read again.
void Dictionary::refresh() const
{
    QSqlQuery &q = *m_version_q;
    if (!q.exec() || !q.next())
        throw AppError(QStringLiteral("郵便番号辞書「%1」を読めません。").arg(m_path));
    const qint64 v = q.value(0).toLongLong();
    // finish() ends the read, so the statement can be run again on the next call.
    q.finish();
    if (v != m_version) {
        loadMunicipalities();
        // The district cache belongs to the old data; districtsOf reloads it on its next use.
        m_byMuni.clear();
        m_version = v;
    }
}

void Dictionary::loadMunicipalities() const
{
    QSqlQuery q(QSqlDatabase::database(m_conn, false));
    if (!q.exec(QStringLiteral("SELECT id, ken, si FROM muni ORDER BY id")))
        throw AppError(QStringLiteral("「%1」は郵便番号辞書ではありません。").arg(m_path));
    m_munis.clear();
    m_muniIndex.clear();
    while (q.next()) {
        // m_muniIndex maps a municipality id to its position in m_munis. Each entry keeps keys of
        // ken+si and of si alone, for address searches with and without a prefecture.
        m_muniIndex.insert(q.value(0).toInt(), int(m_munis.size()));
        const QString ken = q.value(1).toString(), si = q.value(2).toString();
        m_munis.append({q.value(0).toInt(), ken, si, ken + si, key(ken + si), key(si)});
    }
}

QList<Entry> Dictionary::districtsOf(const QList<int> &munis) const
{
    // All districts are read once per data version, grouped by municipality; an empty list of
    // munis just fills this cache.
    if (m_byMuni.isEmpty()) {
        QSqlQuery q(QSqlDatabase::database(m_conn, false));
        q.setForwardOnly(true);
        check(q.exec(QStringLiteral("SELECT id, muni, tyo FROM district ORDER BY id")), q, m_path);
        while (q.next())
        {
            const QString tyo = text(q.value(2));
            m_byMuni[q.value(1).toInt()].append({q.value(0).toLongLong(), tyo, key(tyo)});
        }
    }
    QList<Entry> out;
    for (int id : munis) {
        const Muni &m = m_munis[m_muniIndex.value(id)];
        // The code is id / kPerCode: district id 1000001005 gives code 1000001, which codeText
        // prints as "1000001".
        for (const District &d : m_byMuni.value(id))
            out.append({codeText(d.id / kPerCode), m.ken, m.si, d.tyo, {}, {}});
    }
    return out;
}

QList<Entry> Dictionary::byCode(const QString &code) const
{
    // An empty normalized code returns nothing without touching the file.
    const QString c = normalizeCode(code);
    if (c.isEmpty())
        return {};
    refresh();
    // Code 1000001 covers ids 1000001000 through 1000001999.
    const qint64 first = c.toLongLong() * kPerCode;
    QList<Entry> out;
    QSqlQuery &d = *m_district_q;
    d.bindValue(0, first);
    d.bindValue(1, first + kPerCode - 1);
    check(d.exec(), d, m_path);
    // Districts come first, then offices, each in id order.
    while (d.next()) {
        const Muni &m = m_munis[m_muniIndex.value(d.value(1).toInt())];
        out.append({c, m.ken, m.si, text(d.value(2)), {}, {}});
    }
    d.finish();
    QSqlQuery &q = *m_office_q;
    q.bindValue(0, first);
    q.bindValue(1, first + kPerCode - 1);
    check(q.exec(), q, m_path);
    while (q.next()) {
        const Muni &m = m_munis[m_muniIndex.value(q.value(0).toInt())];
        out.append({c, m.ken, m.si, text(q.value(1)), text(q.value(2)), text(q.value(3))});
    }
    q.finish();
    return out;
}

QList<Entry> Dictionary::byAddress(const QString &text, int limit) const
{
    // Empty text or a limit of zero or less gives no entries.
    const QString t = key(text);
    if (t.isEmpty() || limit <= 0)
        return {};
    refresh();
    // Fills m_byMuni if it is empty.
    districtsOf({});  // the districts read
    // A text that names a prefecture is matched against ken+si, and any other text against si
    // alone.
    const bool withKen = !prefectureOf(t).isEmpty();
    QList<int> whole;  // municipalities whose name begins with t
    QList<Entry> out;
    const auto entry = [](const Muni &m, const District &d) { return Entry{codeText(d.id / kPerCode), m.ken, m.si, d.tyo, {}, {}}; };
    for (const Muni &m : m_munis) {
        const QString &name = withKen ? m.fullKey : m.siKey;
        // A name that begins with t takes all of its districts; a t that begins with the name
        // matches the rest of t against district names; otherwise the municipality is skipped.
        if (name.startsWith(t)) {
            whole << m.id;
        } else if (t.startsWith(name)) {
            const QString rest = t.mid(name.size());
            const QVector<District> &ds = m_byMuni.value(m.id);
            qsizetype found = 0;
            for (const District &d : ds)
                if (d.tyoKey.startsWith(rest)) {
                    out << entry(m, d);
                    ++found;
                }
            if (found > 0)
                continue;
            // A whole address with its 番地: the longest district it begins
            // with, else the municipality's own code.
            qsizetype longest = 0;
            for (const District &d : ds)
                if (d.tyoKey.size() > longest && rest.startsWith(d.tyoKey))
                    longest = d.tyoKey.size();
            for (const District &d : ds)
                if (d.tyoKey.size() == longest && rest.startsWith(d.tyoKey))
                    out << entry(m, d);
        }
    }
    out += districtsOf(whole);
    // When no prefix matches, any address containing t is accepted.
    if (out.isEmpty()) {
        // The text anywhere in the address.
        for (const Muni &m : m_munis)
            for (const District &d : m_byMuni.value(m.id))
                if ((m.fullKey + d.tyoKey).contains(t))
                    out << entry(m, d);
    }
    // Exact matches come first, then the rest by code; the stable sort keeps the found order
    // within one code. Only the sorted list is cut to limit.
    auto exact = [&](const Entry &e) { return key(withKen ? e.ken + e.si + e.tyo : e.si + e.tyo) == t; };
    std::stable_sort(out.begin(), out.end(), [&](const Entry &a, const Entry &b) {
        const bool ea = exact(a), eb = exact(b);
        return ea != eb ? ea : a.code < b.code;
    });
    if (out.size() > limit)
        out.erase(out.begin() + limit, out.end());
    return out;
}

QList<Entry> Dictionary::fromAddress(const QString &ken, const QString &si, const QString &tyo, int limit) const
{
    const QString t = key(ken + si + tyo);
    if (t.isEmpty())
        return {};
    refresh();
    const bool withKen = !prefectureOf(t).isEmpty();
    // The municipalities that the typed address begins with (the longest
    // name; without a prefecture one name may be in several: 府中市).
    qsizetype bestLen = 0;
    for (const Muni &m : m_munis) {
        const QString &name = withKen ? m.fullKey : m.siKey;
        if (name.size() > bestLen && t.startsWith(name))
            bestLen = name.size();
    }
    // With no municipality at the start of t, the search falls back to byAddress.
    if (bestLen == 0)
        return byAddress(t, limit);
    QList<int> best;
    for (const Muni &m : m_munis) {
        const QString &name = withKen ? m.fullKey : m.siKey;
        if (name.size() == bestLen && t.startsWith(name))
            best << m.id;
    }
    const QString rest = t.mid(bestLen);
    const QList<Entry> all = districtsOf(best);
    // The longest district that the rest begins with.
    qsizetype longest = 0;
    for (const Entry &e : all)
        if (key(e.tyo).size() > longest && rest.startsWith(key(e.tyo)))
            longest = key(e.tyo).size();
    QList<Entry> out;
    // First the longest district the rest begins with. Failing that, districts that begin with the
    // rest, then the municipality's own entries with an empty district. All entries are returned
    // only when the rest is empty.
    if (longest > 0) {
        for (const Entry &e : all)
            if (key(e.tyo).size() == longest && rest.startsWith(key(e.tyo)))
                out << e;
    } else {
        if (!rest.isEmpty())
            for (const Entry &e : all)
                if (key(e.tyo).startsWith(rest))
                    out << e;
        if (out.isEmpty())
            for (const Entry &e : all)
                if (e.tyo.isEmpty())
                    out << e;
        if (out.isEmpty() && rest.isEmpty())
            out = all;
    }
    if (out.size() > limit)
        out.erase(out.begin() + limit, out.end());
    return out;
}

bool Dictionary::agrees(const QString &code, const QString &ken) const
{
    // An empty prefecture, or a code the dictionary lacks, counts as agreeing; a prefix is enough,
    // so 東京 agrees with 東京都.
    const QString k = typed(ken);
    if (k.isEmpty())
        return true;
    const QList<Entry> found = byCode(code);
    if (found.isEmpty())
        return true;
    for (const Entry &e : found)
        if (e.ken.startsWith(k))
            return true;
    return false;
}

int Dictionary::disagreeing(const QList<std::pair<QString, QString>> &codesAndKen) const
{
    return int(disagreeingAt(codesAndKen).size());
}

QList<qsizetype> Dictionary::disagreeingAt(const QList<std::pair<QString, QString>> &codesAndKen) const
{
    QList<qsizetype> out;
    if (codesAndKen.isEmpty())
        return out;
    // Skipped for an empty list, so the file is not read.
    refresh();
    // The municipalities of a code, through SQLite itself: a query through
    // Qt per card costs more than reading the card.
    const QVariant h = QSqlDatabase::database(m_conn, false).driver()->handle();
    // Qt's SQLite driver hands out its connection as a variant typed "sqlite3*"; any other type
    // gives no handle.
    sqlite3 *db = qstrcmp(h.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3 *const *>(h.data()) : nullptr;
    if (!db)
        throw AppError(QStringLiteral("郵便番号辞書「%1」を読めません。").arg(m_path));
    // One statement covers both tables, with ?1 and ?2 bound once and used in both halves.
    static const char sql[] = "SELECT muni FROM district WHERE id BETWEEN ?1 AND ?2"
                              " UNION ALL SELECT muni FROM office WHERE id BETWEEN ?1 AND ?2";
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql, int(sizeof sql - 1), &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        throw AppError(QStringLiteral("郵便番号辞書「%1」を読めません: %2").arg(m_path, QString::fromUtf8(sqlite3_errmsg(db))));
    }
    // One read transaction for all: else each lookup locks and checks the file.
    const bool inTransaction = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    // Runs on every exit, including the throw inside the loop: the statement is finalized and the
    // transaction committed.
    auto done = qScopeGuard([st, db, inTransaction] {
        sqlite3_finalize(st);
        if (inTransaction)
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    });
    // Each code is queried once. An unknown code is cached as an empty list and then skipped.
    QHash<qint64, QList<int>> munisOf;  // code -> positions in m_munis
    QHash<QString, QString> typedKen;    // a few dozen prefectures
    for (qsizetype at = 0; at < codesAndKen.size(); ++at) {
        const auto &[code, ken] = codesAndKen.at(at);
        auto t = typedKen.constFind(ken);
        if (t == typedKen.constEnd())
            t = typedKen.insert(ken, typed(ken));
        const QString &k = *t;
        if (k.isEmpty())
            continue;
        const QString c = normalizeCode(code);
        if (c.isEmpty())
            continue;
        const qint64 n = c.toLongLong();
        auto it = munisOf.find(n);
        if (it == munisOf.end()) {
            QList<int> found;
            sqlite3_bind_int64(st, 1, n * kPerCode);
            sqlite3_bind_int64(st, 2, n * kPerCode + kPerCode - 1);
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW)
                found << m_muniIndex.value(sqlite3_column_int(st, 0));
            // The statement is reset before rc is checked, so it can be bound again for the next
            // code.
            sqlite3_reset(st);
            if (rc != SQLITE_DONE)
                throw AppError(QStringLiteral("郵便番号辞書「%1」を読めません: %2").arg(m_path, QString::fromUtf8(sqlite3_errmsg(db))));
            it = munisOf.insert(n, found);
        }
        if (it->isEmpty())
            continue;  // a code the dictionary does not know
        // A card disagrees when none of its code's municipalities has a prefecture beginning with
        // the typed one; its position is recorded.
        if (std::none_of(it->cbegin(), it->cend(), [&](int m) { return m_munis[m].ken.startsWith(k); }))
            out.append(at);
    }
    return out;
}

QList<Entry> Dictionary::offices() const
{
    refresh();
    QSqlQuery q(QSqlDatabase::database(m_conn, false));
    q.setForwardOnly(true);
    check(q.exec(QStringLiteral("SELECT id, muni, tyo, banti, name FROM office ORDER BY id")), q, m_path);
    QList<Entry> out;
    while (q.next()) {
        const Muni &m = m_munis[m_muniIndex.value(q.value(1).toInt())];
        out.append({codeText(q.value(0).toLongLong() / kPerCode), m.ken, m.si, text(q.value(2)), text(q.value(3)),
                    text(q.value(4))});
    }
    return out;
}

int Dictionary::districtCount() const
{
    QSqlQuery q(QSqlDatabase::database(m_conn, false));
    check(q.exec(QStringLiteral("SELECT count(*) FROM district")) && q.next(), q, m_path);
    return q.value(0).toInt();
}

int Dictionary::officeCount() const
{
    QSqlQuery q(QSqlDatabase::database(m_conn, false));
    check(q.exec(QStringLiteral("SELECT count(*) FROM office")) && q.next(), q, m_path);
    return q.value(0).toInt();
}

void Dictionary::replace(const QString &path, const QList<Entry> &entries, const QString &source)
{
    // Every text is checked and the districts counted before the file is touched, so bad input
    // leaves the dictionary as it was.
    int districtRows = 0;
    for (const Entry &e : entries) {
        QString bad;
        for (const QString &s : {e.ken, e.si, e.tyo, e.banti, e.office}) {
            if (!cp932::canEncode(s, &bad))
                throw AppError(QStringLiteral("〒%1 の「%2」の文字「%3」はShift-JISにありません。").arg(e.code, s, bad));
        }
        if (!e.isOffice())
            ++districtRows;
    }
    if (districtRows == 0)
        throw AppError(QStringLiteral("郵便番号データに住所が一件もありません。辞書は変更しません。"));

    const QString conn = newConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        db.setDatabaseName(path);
        // Waits up to 10000 ms on a locked file instead of failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        auto fail = [&](const QString &why) {
            db.rollback();
            db.close();
            throw AppError(QStringLiteral("郵便番号辞書「%1」を書けません: %2").arg(path, why));
        };
        if (!db.open())
            throw AppError(QStringLiteral("郵便番号辞書「%1」を開けません: %2").arg(path, db.lastError().text()));
        QSqlQuery q(db);
        // IMMEDIATE takes the write lock at the start; readers keep the old content until the
        // commit.
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
            fail(q.lastError().text());
        // Tables are created when missing, so a new path becomes a dictionary.
        for (const char *s : kSchema)
            if (!q.exec(QString::fromLatin1(s)))
                fail(q.lastError().text());
        // Old rows are removed inside the same transaction, so a failure keeps them.
        for (const char *s : {"DELETE FROM district", "DELETE FROM office", "DELETE FROM muni", "DELETE FROM info"})
            if (!q.exec(QString::fromLatin1(s)))
                fail(q.lastError().text());

        QSqlQuery muni(db), district(db), office(db), info(db);
        if (!muni.prepare(QStringLiteral("INSERT INTO muni(id, ken, si) VALUES(?, ?, ?)"))
            || !district.prepare(QStringLiteral("INSERT INTO district(id, muni, tyo) VALUES(?, ?, ?)"))
            || !office.prepare(QStringLiteral("INSERT INTO office(id, muni, tyo, banti, name) VALUES(?, ?, ?, ?, ?)"))
            || !info.prepare(QStringLiteral("INSERT INTO info(key, value) VALUES(?, ?)")))
            fail(db.lastError().text());
        QHash<QString, int> muniIds;
        // District and office ids have separate sequences because they live in separate tables, so
        // both may start at code * kPerCode.
        QHash<QString, int> seqs;  // "d"/"o" + code -> next seq
        for (const Entry &e : entries) {
            const QString key = e.ken + QLatin1Char('\t') + e.si;
            // Municipality ids are numbered from 1 in order of first appearance, keyed by ken and
            // si joined with a tab.
            int id = muniIds.value(key, 0);
            if (id == 0) {
                id = int(muniIds.size()) + 1;
                muniIds.insert(key, id);
                muni.bindValue(0, id);
                muni.bindValue(1, e.ken);
                muni.bindValue(2, e.si);
                if (!muni.exec())
                    fail(muni.lastError().text());
            }
            const QString seqKey = (e.isOffice() ? QStringLiteral("o") : QStringLiteral("d")) + e.code;
            const int seq = seqs.value(seqKey, 0);
            // At most kPerCode rows of one kind per code; a 1001st district of one code fails the
            // whole replace.
            if (seq >= kPerCode)
                fail(QStringLiteral("〒%1 の住所が多すぎます。").arg(e.code));
            seqs.insert(seqKey, seq + 1);
            QSqlQuery &ins = e.isOffice() ? office : district;
            // Code "1000001" with seq 2 gives id 1000001002.
            ins.bindValue(0, e.code.toLongLong() * kPerCode + seq);
            ins.bindValue(1, id);
            ins.bindValue(2, bytes(e.tyo));
            if (e.isOffice()) {
                ins.bindValue(3, bytes(e.banti));
                ins.bindValue(4, bytes(e.office));
            }
            if (!ins.exec())
                fail(ins.lastError().text());
        }
        info.bindValue(0, QStringLiteral("source"));
        info.bindValue(1, source);
        if (!info.exec())
            fail(info.lastError().text());
        if (!db.commit() && !q.exec(QStringLiteral("COMMIT")))
            fail(db.lastError().text());
        // Queries are finished and the database closed before the connection is removed.
        q.finish();
        muni.finish();
        district.finish();
        office.finish();
        info.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(conn);
}

QString Dictionary::defaultPath()
{
    // yubin.db in the program folder, unless setDefaultPath named another file.
    return g_defaultPath.isEmpty() ? paths::programFolder() + QStringLiteral("yubin.db") : g_defaultPath;
}

void Dictionary::setDefaultPath(const QString &path) { g_defaultPath = path; }

namespace {
std::unique_ptr<Dictionary> &sharedDictionary()
{
    static std::unique_ptr<Dictionary> d;
    return d;
}
void closeSharedDictionary() { sharedDictionary().reset(); }
}  // namespace

Dictionary &Dictionary::shared()
{
    std::unique_ptr<Dictionary> &d = sharedDictionary();
    // A changed default path replaces the instance with one opened on the new file.
    if (!d || d->path() != defaultPath()) {
        d = std::make_unique<Dictionary>(defaultPath());
        // Its SQLite connection closes with the application, while Qt's SQL
        // driver is still loaded: a static destroyed after main() would
        // close it through an unloaded driver.
        if (QCoreApplication::instance()) {
            // Removed first, so repeated creation registers the routine only once.
            qRemovePostRoutine(closeSharedDictionary);
            qAddPostRoutine(closeSharedDictionary);
        }
    }
    return *d;
}

}  // namespace yubin
