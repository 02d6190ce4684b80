// The Firebird layer on real rosters made from the delivered scripts by the
// embedded engine in temporary folders.
#include "core/error.h"
#include "core/text.h"
#include "db/firebird.h"
#include "db/roster_create.h"
#include "db/row_statements.h"
#include "support/drive_map.h"
#include "support/roster_fixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <ibase.h>

using fb::Query;
using fb::Transaction;

namespace {

// Columns of a table from the system tables: NAME:TYPE(chars/bytes)! per
// column in declared order, '!' for NOT NULL.
QString describeTable(fb::Database &db, const QString &table)
{
    // The helper opens its own transaction and query, so it reads the catalog apart from any
    // transaction the caller holds; both are released when the function returns.
    Transaction tx(db);
    Query q(db, tx);
    // The coalesce takes the column's own NOT NULL flag first and its domain's flag next, so
    // either way of declaring NOT NULL gives the '!'. The left join keeps columns that have no
    // character set.
    q.setSql(QStringLiteral(
        "select rf.RDB$FIELD_NAME, f.RDB$FIELD_TYPE, f.RDB$CHARACTER_LENGTH, f.RDB$FIELD_LENGTH,"
        " coalesce(rf.RDB$NULL_FLAG, f.RDB$NULL_FLAG, 0), cs.RDB$CHARACTER_SET_NAME"
        " from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE"
        " left join RDB$CHARACTER_SETS cs on cs.RDB$CHARACTER_SET_ID = f.RDB$CHARACTER_SET_ID"
        " where rf.RDB$RELATION_NAME = :tab order by rf.RDB$FIELD_POSITION"));
    q.setParam(QStringLiteral("tab"), table);
    q.exec();
    QStringList cols;
    while (q.next()) {
        QString type;
        // Only the four field type codes used by the roster tables get names. Any other type shows
        // as "type" plus its code, so an unexpected type makes the compared string differ instead
        // of passing unnoticed.
        switch (q.value(1).toInt()) {
        case 7: type = QStringLiteral("SMALLINT"); break;
        case 8: type = QStringLiteral("INTEGER"); break;
        case 12: type = QStringLiteral("DATE"); break;
        case 37:
            // Text columns show characters, then bytes. A 100-character column stored two bytes
            // per character reads VARCHAR(100/200).
            type = QStringLiteral("VARCHAR(%1/%2)").arg(q.value(2).toInt()).arg(q.value(3).toInt());
            // Columns in SJIS_0208, the roster's default set, get no suffix. Any other set is
            // appended after a blank, which is how T_KENSAKU_TEL reads VARCHAR(15/15) NONE.
            if (q.text(5) != QLatin1String("SJIS_0208"))
                type += QLatin1Char(' ') + q.text(5);
            break;
        default: type = QStringLiteral("type%1").arg(q.value(1).toInt());
        }
        // Each entry is NAME:TYPE, with '!' only when the coalesced null flag is nonzero. For
        // example, "M_NO:INTEGER!" or "TOROKUBI:DATE".
        cols << q.text(0) + QLatin1Char(':') + type + (q.value(4).toInt() ? QStringLiteral("!") : QString());
    }
    // Entries are joined by bare commas in RDB$FIELD_POSITION order, the same form as the strings
    // in tableColumns_data.
    return cols.join(QLatin1Char(','));
}

// Returns the primary-key column names of table in index-segment order, or an empty list when the
// table has no primary key.
QStringList primaryKey(fb::Database &db, const QString &table)
{
    Transaction tx(db);
    Query q(db, tx);
    // The constraint is joined to the segments of its index, and sorting by segment position keeps
    // composite keys in declared order. For T_KANREN that gives M_NO, then CAT_NO.
    q.setSql(QStringLiteral(
        "select s.RDB$FIELD_NAME from RDB$RELATION_CONSTRAINTS c"
        " join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = c.RDB$INDEX_NAME"
        " where c.RDB$RELATION_NAME = :t and c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'"
        " order by s.RDB$FIELD_POSITION"));
    q.setParam(QStringLiteral("t"), table);
    q.exec();
    QStringList out;
    while (q.next())
        out << q.text(0);
    return out;
}

// Builds n copies of c for any n, not only 100. For example, text100(QChar(0x5C71), 101) gives 101
// characters.
QString text100(QChar c, int n) { return QString(n, c); }

}  // namespace

// Qt data-driven test class. Each foo_data slot supplies rows to the slot foo, which runs once per
// row, and QtTest runs the slots in declared order after initTestCase.
class TestFirebird : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void parseParams_data();
    void parseParams();
    void remoteNames_data();
    void remoteNames();

    void tableColumns_data();
    void tableColumns();
    void meisiColumnsMatchRowStatements();
    void primaryKeys_data();
    void primaryKeys();
    void duplicateKeyRefused_data();
    void duplicateKeyRefused();
    void proceduresOnEmptyRoster();
    void proceduresWithLinks();

    void lengthLimit_data();
    void lengthLimit();
    void japaneseRoundTrip_data();
    void japaneseRoundTrip();
    void unencodableRefused();
    void prefixParameter_data();
    void prefixParameter();
    void typedFetch();
    void nullsAndUnsetParameters();
    void reexecuteWithLongerText();
    void parametersThroughServer();
    void unknownParameterRefused();
    void returningRowAndBlobText();
    void rowStatements();

    void snapshotIsolation();
    void conflictingUpdateRefusedAtOnce();
    void closeEndsTransactionsAndQueries();
    void commitEndsCursor();
    void queryOutlivesItsTransaction();
    void oneStatementInItsOwnTransaction();

    void openFailures_data();
    void openFailures();
    void windowsPathThroughDriveMap();
    void createOverExistingFileRefused();
    void missingScriptStopsCreation();
    void isqlAcceptsEachScriptWhole();
    void templateRoster();
    void rosterIndexes();
};

// Runs once before any other slot. Every TempRoster and fb::Database below relies on the embedded
// engine being set up here.
void TestFirebird::initTestCase() { setupEmbeddedFirebird(); }

// ---------------------------------------------------------------- parsing

void TestFirebird::parseParams_data()
{
    // The parsed column holds the SQL with each parameter replaced by '?'. Names lists the
    // distinct parameters, and markers gives, for each '?' in order, its index into names.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("parsed");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("markers");

    QTest::newRow("plain") << "select * from T where A = :a and B = :prm_b"
                           << "select * from T where A = ? and B = ?" << QStringList{"a", "prm_b"} << QList<int>{0, 1};
    // Names match without regard to case and keep their first spelling. :x and :X share index 0,
    // so three markers read {0, 0, 1} against two names.
    QTest::newRow("repeated, any case") << "where A = :x or B = :X or C = :y"
                                        << "where A = ? or B = ? or C = ?" << QStringList{"x", "y"} << QList<int>{0, 0, 1};
    // A colon inside a string literal is copied as it stands and yields no parameter.
    QTest::newRow("in literal") << "select ':no' from T where A = :yes"
                                << "select ':no' from T where A = ?" << QStringList{"yes"} << QList<int>{0};
    QTest::newRow("doubled quote in literal") << "where A = 'it''s :no' and B = :b"
                                              << "where A = 'it''s :no' and B = ?" << QStringList{"b"} << QList<int>{0};
    // Quoted identifiers, line comments, block comments and q'{...}' literals are skipped the same
    // way as plain literals.
    QTest::newRow("quoted identifier") << "select \":no\" from T where A=:a"
                                       << "select \":no\" from T where A=?" << QStringList{"a"} << QList<int>{0};
    QTest::newRow("line comment") << "select 1 -- :no here\nfrom T where A = :a"
                                  << "select 1 -- :no here\nfrom T where A = ?" << QStringList{"a"} << QList<int>{0};
    QTest::newRow("block comment") << "select /* :no\n :no2 */ A from T where B = :b"
                                   << "select /* :no\n :no2 */ A from T where B = ?" << QStringList{"b"} << QList<int>{0};
    QTest::newRow("q literal") << "select q'{it's :no}' from T where A = :a"
                               << "select q'{it's :no}' from T where A = ?" << QStringList{"a"} << QList<int>{0};
    // An OLD_ prefix is just part of the name, so OLD_M_NO is a second parameter next to M_NO.
    QTest::newRow("OLD_ names") << "update T set M_NO = :M_NO where M_NO = :OLD_M_NO"
                                << "update T set M_NO = ? where M_NO = ?" << QStringList{"M_NO", "OLD_M_NO"} << QList<int>{0, 1};
    // The name ends at the first character that cannot belong to it, here '|'. Japanese text
    // around it is kept byte for byte in the parsed SQL.
    QTest::newRow("no space, Japanese around") << "where 氏名=:p1||'：'"
                                               << "where 氏名=?||'：'" << QStringList{"p1"} << QList<int>{0};
    // A colon not followed by a name character is left alone. An unterminated literal swallows the
    // rest of the text, so its ':a' is not a parameter.
    QTest::newRow("lone colon") << "select a : b" << "select a : b" << QStringList{} << QList<int>{};
    QTest::newRow("unterminated literal") << "select ':a" << "select ':a" << QStringList{} << QList<int>{};
    // A single '-' is not a comment; only "--" starts one, so :a after "1-" is still found.
    QTest::newRow("minus not comment") << "select 1-:a from T" << "select 1-? from T" << QStringList{"a"} << QList<int>{0};
}

void TestFirebird::parseParams()
{
    QFETCH(QString, sql);
    QFETCH(QString, parsed);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, markers);
    const fb::ParsedSql p = fb::parseParams(sql);
    QCOMPARE(p.sql, parsed);
    QCOMPARE(p.names, names);
    // The markers are copied into a QList<int> so they compare against the fetched row whatever
    // container ParsedSql uses.
    QCOMPARE(QList<int>(p.markers.begin(), p.markers.end()), markers);
}

void TestFirebird::remoteNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("remote");
    QTest::newRow("host:path") << "server:/data/meisi.fdb" << true;
    QTest::newRow("host:windows path") << "server:D:\\tamsel\\db\\meisi.fdb" << true;
    QTest::newRow("host/port") << "127.0.0.1/3051:/data/meisi.fdb" << true;
    QTest::newRow("host/service") << "srv/gds_db:meisi" << true;
    QTest::newRow("inet url") << "inet://srv:3050//data/meisi.fdb" << true;
    // One letter before the colon is a drive in either case. Colons later in a native or relative
    // path do not make a name remote.
    QTest::newRow("drive letter") << "D:\\tamsel\\db\\meisi.fdb" << false;
    QTest::newRow("lower drive") << "d:/tamsel/db/meisi.fdb" << false;
    QTest::newRow("native") << "/tmp/meisi.fdb" << false;
    QTest::newRow("native with colon") << "/tmp/a:b.fdb" << false;
    QTest::newRow("relative") << "meisi.fdb" << false;
    QTest::newRow("relative with colon") << "./x:y.fdb" << false;
}

void TestFirebird::remoteNames()
{
    QFETCH(QString, name);
    QFETCH(bool, remote);
    QCOMPARE(fb::isRemoteName(name), remote);
    // Only remote names are checked against resolveName; they must reach the server unchanged,
    // while local names may be rewritten.
    if (remote)
        QCOMPARE(fb::Database::resolveName(name), name);  // unchanged to the server
}

// ---------------------------------------------------------------- schema

void TestFirebird::tableColumns_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("columns");

    // Builds the eleven address columns shared by three groups under prefix p; only E_MAIL's
    // length varies. block("C_", 50) gives C_E_MAIL:VARCHAR(50/100), and block("P_", 40) gives
    // P_E_MAIL:VARCHAR(40/80).
    auto block = [](const QString &p, int mail) {
        return QStringLiteral("%1YUBIN:VARCHAR(8/16),%1JYUSYO_KEN:VARCHAR(20/40),%1JYUSYO_SI:VARCHAR(100/200),"
                              "%1JYUSYO_TYO:VARCHAR(100/200),%1BANTI:VARCHAR(100/200),%1BILU:VARCHAR(100/200),"
                              "%1TEL:VARCHAR(15/30),%1FAX:VARCHAR(15/30),%1KEITAI:VARCHAR(15/30),"
                              "%1E_MAIL:VARCHAR(%2/%3),%1BIKO:VARCHAR(512/1024)")
            .arg(p)
            .arg(mail)
            .arg(mail * 2);
    };
    // T_MEISI has 13 leading columns, then the C_ block (11), C_R_MEISYO (1), the C_R_ block (11)
    // and the P_ block (11): 47 in all.
    QTest::newRow("T_MEISI")
        << "T_MEISI"
        << "M_NO:INTEGER!,TOROKUBI:DATE,SIMEI_MAE:VARCHAR(100/200),SIMEI_ATO:VARCHAR(100/200),YOMI:VARCHAR(100/200),"
           "SEX:VARCHAR(4/8),BIKO:VARCHAR(512/1024),KAISYA_NAME:VARCHAR(100/200),KAISYA_ZENGO:INTEGER,"
           "KAISYA_SYURUI:VARCHAR(40/80),GYOSYU_NAME:VARCHAR(40/80),SYOZOKU_BUSYO:VARCHAR(100/200),"
           "YAKUSYOKU:VARCHAR(100/200)," +
               block("C_", 50) + ",C_R_MEISYO:VARCHAR(50/100)," + block("C_R_", 40) + "," + block("P_", 40);
    QTest::newRow("T_CATG_SIMP") << "T_CATG_SIMP"
                                 << "CAT_NO:SMALLINT!,CAT_NAME:VARCHAR(25/50),CAT_RYAKUSYO:VARCHAR(10/20),USER_BUNRUI:VARCHAR(25/50)";
    QTest::newRow("T_KANREN") << "T_KANREN" << "M_NO:INTEGER!,CAT_NO:SMALLINT!";
    QTest::newRow("T_GYOSYU") << "T_GYOSYU" << "GYOSYU_NAME:VARCHAR(25/50)!,GYOSYU_YOMI:VARCHAR(25/50)";
    QTest::newRow("T_KENSAKU_TEL") << "T_KENSAKU_TEL" << "KENSAKU_TEL:VARCHAR(15/15) NONE!";
    QTest::newRow("T_KAISYA_SYURUI") << "T_KAISYA_SYURUI" << "KAISYA_SYURUI:VARCHAR(10/20)!,ZENGO_KBN:SMALLINT!";
    QTest::newRow("T_BUNRUI_MEMO") << "T_BUNRUI_MEMO" << "BANGO:SMALLINT!,BUNRUI_MEMO:VARCHAR(512/1024)";
    QTest::newRow("T_SAKUJYO_NO") << "T_SAKUJYO_NO" << "M_NO:INTEGER!";
}

void TestFirebird::tableColumns()
{
    QFETCH(QString, table);
    QFETCH(QString, columns);
    // Static, so all rows share one roster built on the first row. The rows only read the catalog,
    // so sharing cannot change their results.
    static TempRoster r;
    const QString got = describeTable(r.db(), table);
    QCOMPARE(got, columns);
    if (table == QLatin1String("T_MEISI"))
        QCOMPARE(got.count(QLatin1Char(',')) + 1, 47);
}

void TestFirebird::meisiColumnsMatchRowStatements()
{
    TempRoster r;
    QStringList declared;
    // section(':', 0, 0) keeps the name before the first colon. roster::meisiColumns must then
    // give the same names in the same order.
    for (const QString &c : describeTable(r.db(), QStringLiteral("T_MEISI")).split(QLatin1Char(',')))
        declared << c.section(QLatin1Char(':'), 0, 0);
    QCOMPARE(roster::meisiColumns(), declared);
}

void TestFirebird::primaryKeys_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("key");
    QTest::newRow("T_MEISI") << "T_MEISI" << QStringList{"M_NO"};
    QTest::newRow("T_CATG_SIMP") << "T_CATG_SIMP" << QStringList{"CAT_NO"};
    QTest::newRow("T_KANREN") << "T_KANREN" << QStringList{"M_NO", "CAT_NO"};
    QTest::newRow("T_GYOSYU") << "T_GYOSYU" << QStringList{"GYOSYU_NAME"};
    QTest::newRow("T_KENSAKU_TEL") << "T_KENSAKU_TEL" << QStringList{"KENSAKU_TEL"};
    QTest::newRow("T_KAISYA_SYURUI") << "T_KAISYA_SYURUI" << QStringList{"KAISYA_SYURUI", "ZENGO_KBN"};
    QTest::newRow("T_BUNRUI_MEMO") << "T_BUNRUI_MEMO" << QStringList{"BANGO"};
    QTest::newRow("T_SAKUJYO_NO") << "T_SAKUJYO_NO" << QStringList{"M_NO"};
}

void TestFirebird::primaryKeys()
{
    QFETCH(QString, table);
    QFETCH(QStringList, key);
    // Shared across rows for the same reason as in tableColumns: rows only read the catalog.
    static TempRoster r;
    QCOMPARE(primaryKey(r.db(), table), key);
}

void TestFirebird::duplicateKeyRefused_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantMap>("first");
    QTest::addColumn<QVariantMap>("second");
    QTest::addColumn<bool>("secondRefused");
    const QString link = QStringLiteral("insert into T_KANREN (CAT_NO, M_NO) values (:c, :m)");
    // T_KANREN's key is (M_NO, CAT_NO), so only a link repeating both is refused. "other category"
    // differs in CAT_NO and goes in.
    QTest::newRow("same link") << link << QVariantMap{{"c", 1}, {"m", 10}} << QVariantMap{{"c", 1}, {"m", 10}} << true;
    QTest::newRow("other category") << link << QVariantMap{{"c", 1}, {"m", 10}} << QVariantMap{{"c", 2}, {"m", 10}} << false;
    // 40000 is above 32767, the largest SMALLINT, so the row can only be stored because M_NO is an
    // INTEGER; the repeat is still refused.
    QTest::newRow("card above 32767") << link << QVariantMap{{"c", 1}, {"m", 40000}} << QVariantMap{{"c", 1}, {"m", 40000}} << true;
    const QString type = QStringLiteral("insert into T_KAISYA_SYURUI (KAISYA_SYURUI, ZENGO_KBN) values (:w, :k)");
    // T_KAISYA_SYURUI's key is (KAISYA_SYURUI, ZENGO_KBN), so one word can be stored with
    // ZENGO_KBN 1 and again with 2.
    QTest::newRow("type before and after") << type << QVariantMap{{"w", "株式会社"}, {"k", 1}}
                                           << QVariantMap{{"w", "株式会社"}, {"k", 2}} << false;
    QTest::newRow("same type twice") << type << QVariantMap{{"w", "株式会社"}, {"k", 1}}
                                     << QVariantMap{{"w", "株式会社"}, {"k", 1}} << true;
    const QString card = QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE) values (:m, :s)");
    QTest::newRow("same card number") << card << QVariantMap{{"m", 5}, {"s", "山田"}} << QVariantMap{{"m", 5}, {"s", "田中"}} << true;
}

void TestFirebird::duplicateKeyRefused()
{
    QFETCH(QString, sql);
    QFETCH(QVariantMap, first);
    QFETCH(QVariantMap, second);
    QFETCH(bool, secondRefused);
    // A fresh roster per row, since several rows insert the same keys; a shared one would make a
    // later row's first insert collide.
    TempRoster r;
    r.exec(sql, first);
    // For accepted cases the second insert simply runs; an exception from it fails the row.
    if (!secondRefused) {
        r.exec(sql, second);
        return;
    }
    try {
        r.exec(sql, second);
        QFAIL("the duplicate key was accepted");
    } catch (const fb::DbError &e) {
        // The DbError carries the engine's status code and message, and both are checked.
        QCOMPARE(e.code(), long(isc_unique_key_violation));
        QVERIFY2(e.message().contains(QLatin1String("violation of PRIMARY or UNIQUE KEY constraint")), qPrintable(e.message()));
    }
}

void TestFirebird::proceduresOnEmptyRoster()
{
    TempRoster r;
    // A new roster has all four tables empty.
    for (const char *t : {"T_MEISI", "T_KANREN", "T_SAKUJYO_NO", "T_CATG_SIMP"})
        QCOMPARE(r.scalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(t))).toLongLong(), 0LL);
    // count(*) over the selectable procedure gives a non-null 0 even when it yields no rows.
    QVERIFY(!r.scalar(QStringLiteral("select count(*) from Catg_Itiran_QUERY")).isNull());
    QCOMPARE(r.scalar(QStringLiteral("select count(*) from Catg_Itiran_QUERY")).toLongLong(), 0LL);
    // Kanren_Itiran_QUERY takes a card number as its input; with no categories it yields nothing.
    QCOMPARE(r.scalar(QStringLiteral("select count(*) from Kanren_Itiran_QUERY(1)")).toLongLong(), 0LL);

    // Categories without links: use count 0, nothing ticked.
    for (int c : {3, 1, 2})
        r.exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (:c, :n)"),
               {{"c", c}, {"n", QStringLiteral("分類%1").arg(c)}});
    // Categories were inserted in the order 3, 1, 2, so the checks below also show how each
    // procedure orders its rows.
    Transaction tx(r.db());
    Query q(r.db(), tx);
    q.setSql(QStringLiteral("select CAT_NO, CAT_NAME, SIYO_KENSU from Catg_Itiran_QUERY"));
    q.exec();
    int rows = 0;
    while (q.next()) {
        ++rows;
        QCOMPARE(q.value(2).toInt(), 0);
        // Each row's name must match its own number; CAT_NO 3 must come with 分類3.
        QCOMPARE(q.text(1), QStringLiteral("分類%1").arg(q.value(0).toInt()));
    }
    QCOMPARE(rows, 3);
    // The same query object takes new SQL. Rows come back as 1, 2, 3, one per category, each
    // carrying the requested card 77 and a zero tick.
    q.setSql(QStringLiteral("select CAT_NO_MAST, M_NO, CAT_NO_SENTAKU from Kanren_Itiran_QUERY(:m)"));
    q.setParam(QStringLiteral("m"), 77);
    q.exec();
    QList<int> cats;
    while (q.next()) {
        cats << q.value(0).toInt();
        QCOMPARE(q.value(1).toInt(), 77);
        QCOMPARE(q.value(2).toInt(), 0);
    }
    QCOMPARE(cats, (QList<int>{1, 2, 3}));
}

void TestFirebird::proceduresWithLinks()
{
    TempRoster r;
    // The name fills CAT_NAME's full 25 characters (VARCHAR(25/50)), so the procedure's output
    // column must carry the whole width.
    const QString longName = QStringLiteral("あいうえおかきくけこさしすせそたちつてとなにぬねの");  // 25 characters
    QCOMPARE(longName.size(), 25);
    r.exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME, CAT_RYAKUSYO, USER_BUNRUI) values (1, :n, :r, :u)"),
           {{"n", longName}, {"r", QStringLiteral("略")}, {"u", QStringLiteral("グループ")}});
    r.exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (2, :n)"), {{"n", QStringLiteral("取引先")}});
    r.exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (3, :n)"), {{"n", QStringLiteral("友人")}});
    // Category 1 gets cards 10, 11 and 40000, category 3 gets card 10, and category 2 gets none,
    // so the use counts are 3, 0 and 1.
    const QList<QPair<int, int>> links = {{10, 1}, {11, 1}, {40000, 1}, {10, 3}};
    for (const auto &l : links)
        r.exec(QStringLiteral("insert into T_KANREN (M_NO, CAT_NO) values (:m, :c)"), {{"m", l.first}, {"c", l.second}});

    Transaction tx(r.db());
    Query q(r.db(), tx);
    q.setSql(QStringLiteral("select * from Catg_Itiran_QUERY order by CAT_NO"));
    q.exec();
    QMap<int, int> counts;
    while (q.next()) {
        // With select *, columns are looked up by name through value(QString) and columnIndex
        // rather than by position.
        counts[q.value(QStringLiteral("CAT_NO")).toInt()] = q.value(QStringLiteral("SIYO_KENSU")).toInt();
        if (q.value(QStringLiteral("CAT_NO")).toInt() == 1) {
            QCOMPARE(q.text(q.columnIndex(QStringLiteral("CAT_NAME"))), longName);
            QCOMPARE(q.text(q.columnIndex(QStringLiteral("CAT_RYAKUSYO"))), QStringLiteral("略"));
            QCOMPARE(q.text(q.columnIndex(QStringLiteral("USER_BUNRUI"))), QStringLiteral("グループ"));
        }
    }
    QCOMPARE(counts, (QMap<int, int>{{1, 3}, {2, 0}, {3, 1}}));

    q.setSql(QStringLiteral("select CAT_NO_MAST, CAT_NAME, M_NO, CAT_NO_SENTAKU from Kanren_Itiran_QUERY(:m)"));
    // Expected ticks in category order 1, 2, 3. Card 10 is linked to 1 and 3, cards 11 and 40000
    // only to 1, and card 12 to none, yet card 12 still gets three rows.
    const QList<QPair<int, QList<bool>>> cases = {{10, {true, false, true}}, {11, {true, false, false}},
                                                  {40000, {true, false, false}}, {12, {false, false, false}}};
    for (const auto &c : cases) {
        q.setParam(QStringLiteral("m"), c.first);
        q.exec();
        QList<bool> ticks;
        while (q.next()) {
            ticks << (q.value(3).toInt() != 0);
            QCOMPARE(q.value(2).toInt(), c.first);
            if (q.value(0).toInt() == 1)
                QCOMPARE(q.text(1), longName);  // the full 25 characters, no failure
        }
        QCOMPARE(ticks, c.second);
    }
}

// ---------------------------------------------------------------- text

void TestFirebird::lengthLimit_data()
{
    // Each row names a T_MEISI column, the text to store, and whether it should fit.
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("fits");
    // SIMEI_MAE is VARCHAR(100/200). 100 double-byte characters fill exactly 200 bytes; 101 need
    // 202.
    QTest::newRow("100 double-byte") << "SIMEI_MAE" << text100(QChar(0x5C71), 100) << true;  // 山
    QTest::newRow("101 double-byte") << "SIMEI_MAE" << text100(QChar(0x5C71), 101) << false;
    // The bytes bound the column: single-byte text fills all 200.
    QTest::newRow("200 single-byte") << "SIMEI_MAE" << text100(QLatin1Char('a'), 200) << true;
    QTest::newRow("201 single-byte") << "SIMEI_MAE" << text100(QLatin1Char('a'), 201) << false;
    // 99×2 + 2 = 200 bytes fits, and 99×2 + 3 = 201 is refused. Both texts have more than 100
    // characters, so the byte count decides, not the character count.
    QTest::newRow("99 double-byte + 2 single") << "SIMEI_MAE" << text100(QChar(0x5C71), 99) + "ab" << true;
    QTest::newRow("99 double-byte + 3 single") << "SIMEI_MAE" << text100(QChar(0x5C71), 99) + "abc" << false;
    // Half-width kana take one byte each, so 200 of them fit like 200 ASCII letters.
    QTest::newRow("200 half-width kana") << "SIMEI_MAE" << text100(QChar(0xFF71), 200) << true;
    // BIKO is VARCHAR(512/1024): 512 hiragana use 1024 bytes and fit, while 513 need 1026.
    QTest::newRow("512 double-byte memo") << "BIKO" << text100(QChar(0x3042), 512) << true;
    QTest::newRow("513 double-byte memo") << "BIKO" << text100(QChar(0x3042), 513) << false;
    // SEX is VARCHAR(4/8): four double-byte characters use 8 bytes, and five use 10.
    QTest::newRow("4 double-byte sex") << "SEX" << QStringLiteral("おとこ男") << true;
    QTest::newRow("5 double-byte sex") << "SEX" << QStringLiteral("おとこの男") << false;
}

void TestFirebird::lengthLimit()
{
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(bool, fits);
    static TempRoster r;
    // The roster and counter are shared across rows, so each row uses a new M_NO. A refused row
    // also takes a number, which the next row simply skips.
    static int no = 0;
    ++no;
    const QString sql = QStringLiteral("insert into T_MEISI (M_NO, %1) values (:m, :v)").arg(column);
    if (fits) {
        r.exec(sql, {{"m", no}, {"v", value}});
        // A stored value must read back equal to what was sent.
        QCOMPARE(r.scalar(QStringLiteral("select %1 from T_MEISI where M_NO = :m").arg(column), {{"m", no}}).toString(), value);
        return;
    }
    try {
        r.exec(sql, {{"m", no}, {"v", value}});
        QFAIL("an over-long text was stored");
    } catch (const fb::DbError &e) {
        // The message is logged so the engine's wording can be seen in the test output.
        qInfo("%s", qPrintable(e.message()));
        QVERIFY2(e.message().contains(QLatin1String("string right truncation")), qPrintable(e.message()));
        // Besides the wording, the SQLSTATE must be 22001.
        QCOMPARE(e.sqlState(), QStringLiteral("22001"));
    }
    // Reached only for refused texts: the failed insert must have left no row under this number.
    QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_MEISI where M_NO = :m"), {{"m", no}}).toLongLong(), 0LL);
}

void TestFirebird::japaneseRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("髙橋") << QStringLiteral("髙橋");
    QTest::newRow("山﨑") << QStringLiteral("山﨑");
    QTest::newRow("circled digit") << QStringLiteral("①②⑳");
    QTest::newRow("wave dash U+FF5E") << QStringLiteral("１～３");
    QTest::newRow("minus U+FF0D") << QStringLiteral("１－３");
    QTest::newRow("half-width kana") << QStringLiteral("ｶﾞｯｺｳ ﾊﾟﾝ");
    QTest::newRow("backslash") << QStringLiteral("C:\\tamsel");
    QTest::newRow("quote") << QStringLiteral("O'Brien");
    QTest::newRow("parallel, dash, cent") << QStringLiteral("∥―￠￡￢");
    QTest::newRow("roman numerals") << QStringLiteral("ⅰⅱⅢ");
    QTest::newRow("mixed") << QStringLiteral("東京都千代田区丸の内１－２－３　ﾋﾞﾙ①");
}

void TestFirebird::japaneseRoundTrip()
{
    QFETCH(QString, text);
    // Shared roster and counter, as in lengthLimit, so each text gets its own card number.
    static TempRoster r;
    static int no = 0;
    ++no;
    // :t appears twice but is bound once, and fills both SIMEI_MAE and BIKO.
    r.exec(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE, BIKO) values (:m, :t, :t)"), {{"m", no}, {"t", text}});
    Transaction tx(r.db());
    Query q(r.db(), tx);
    // The row is looked up by the text itself. The bound parameter must therefore encode to the
    // same bytes that were stored, or no row is found and the first QVERIFY fails.
    q.setSql(QStringLiteral("select SIMEI_MAE, BIKO, M_NO from T_MEISI where SIMEI_MAE = :t"));
    q.setParam(QStringLiteral("t"), text);
    q.exec();
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), text);
    QCOMPARE(q.text(1), text);
    // The raw bytes of the column must equal cp932::encodeForRoster of the text, both as a copy
    // and through the view.
    QCOMPARE(q.rawText(0), cp932::encodeForRoster(text));
    QCOMPARE(q.rawTextView(0), QByteArrayView(cp932::encodeForRoster(text)));
    QCOMPARE(q.value(2).toInt(), no);
    // Exactly one row per text, since each row's text differs from the others.
    QVERIFY(!q.next());
}

void TestFirebird::unencodableRefused()
{
    TempRoster r;
    // An emoji cannot be written in the roster's character set. The insert must throw EncodeError
    // naming it, and the count below confirms the table stays empty.
    try {
        r.exec(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE) values (1, :t)"), {{"t", QStringLiteral("山田😀")}});
        QFAIL("an emoji was accepted");
    } catch (const EncodeError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("😀")), qPrintable(e.message()));
    }
    QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_MEISI")).toLongLong(), 0LL);
}

void TestFirebird::prefixParameter_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("expected");
    // '%' matches any run and '_' exactly one character. Patterns are bound like values, so the
    // quote and half-width kana patterns match their own rows; results come in M_NO order.
    QTest::newRow("山%") << "山%" << QStringList{"山田", "山本"};
    QTest::newRow("小%") << "小山%" << QStringList{"小山"};
    QTest::newRow("%山") << "%山" << QStringList{"小山"};
    QTest::newRow("_田") << "_田" << QStringList{"山田"};
    QTest::newRow("quote") << "O'%" << QStringList{"O'Brien"};
    QTest::newRow("half-width kana") << "ﾔﾏ%" << QStringList{"ﾔﾏﾀﾞ"};
    QTest::newRow("no match") << "川%" << QStringList{};
}

void TestFirebird::prefixParameter()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, expected);
    static TempRoster r;
    // The static flag fills the shared roster on the first row only, with the six names as cards 1
    // to 6.
    static bool filled = false;
    if (!filled) {
        filled = true;
        const QStringList names = {"山田", "山本", "小山", "O'Brien", "ﾔﾏﾀﾞ", "髙橋"};
        for (int i = 0; i < names.size(); ++i)
            r.exec(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE) values (:m, :s)"), {{"m", i + 1}, {"s", names[i]}});
    }
    Transaction tx(r.db());
    Query q(r.db(), tx);
    q.setSql(QStringLiteral("select SIMEI_MAE from T_MEISI where SIMEI_MAE like :p order by M_NO"));
    q.setParam(QStringLiteral("p"), pattern);
    q.exec();
    QStringList got;
    while (q.next())
        got << q.text(0);
    QCOMPARE(got, expected);
}

void TestFirebird::typedFetch()
{
    TempRoster r;
    // 2147483647 is the largest INTEGER and 2024-02-29 a leap day. The name ends in a blank, to
    // check that VARCHAR keeps trailing blanks.
    r.exec(QStringLiteral("insert into T_MEISI (M_NO, TOROKUBI, KAISYA_ZENGO, SIMEI_MAE) values (:m, :d, :z, :s)"),
           {{"m", 2147483647}, {"d", QDate(2024, 2, 29)}, {"z", 2}, {"s", QStringLiteral("末尾 ")}});
    r.exec(QStringLiteral("insert into T_MEISI (M_NO, TOROKUBI) values (:m, :d)"), {{"m", 2}, {"d", QDate(1858, 11, 17)}});
    // The date is bound as text here, so the conversion from "1999-12-31" happens on the way in.
    r.exec(QStringLiteral("insert into T_MEISI (M_NO, TOROKUBI) values (:m, :d)"), {{"m", 3}, {"d", QStringLiteral("1999-12-31")}});
    Transaction tx(r.db());
    Query q(r.db(), tx);
    q.setSql(QStringLiteral(
        "select M_NO, TOROKUBI, KAISYA_ZENGO, SIMEI_MAE, cast(SIMEI_MAE as char(6)), cast(7 as smallint),"
        " cast(12345678901 as bigint), cast(TOROKUBI as varchar(10)) as ISO from T_MEISI order by M_NO"));
    q.exec();
    QCOMPARE(q.columnCount(), 8);
    QCOMPARE(q.columnName(0), QStringLiteral("M_NO"));
    // columnIndex finds aliases without regard to case and gives -1 for an unknown name.
    QCOMPARE(q.columnIndex(QStringLiteral("iso")), 7);
    QCOMPARE(q.columnIndex(QStringLiteral("nothing")), -1);
    QVERIFY(q.next());
    // Ordered by M_NO, card 2 comes first. Its KAISYA_ZENGO was never set, so the value is null:
    // isNull is true, value is an invalid QVariant and text is an empty QString.
    QCOMPARE(q.value(0).toInt(), 2);
    QCOMPARE(q.value(1), QVariant(QDate(1858, 11, 17)));
    QCOMPARE(q.text(7), QStringLiteral("1858-11-17"));
    QVERIFY(q.isNull(2));
    QCOMPARE(q.value(2), QVariant());
    QCOMPARE(q.text(2), QString());
    QVERIFY(q.next());
    QCOMPARE(q.value(1), QVariant(QDate(1999, 12, 31)));
    QVERIFY(q.next());
    // On the last row, INTEGER comes back as Int, DATE as QDate, SMALLINT widened to Int, and
    // BIGINT as LongLong.
    QCOMPARE(q.value(0).typeId(), QMetaType::Int);
    QCOMPARE(q.value(0).toInt(), 2147483647);
    QCOMPARE(q.value(1).typeId(), QMetaType::QDate);
    QCOMPARE(q.value(1).toDate(), QDate(2024, 2, 29));
    QCOMPARE(q.text(7), QStringLiteral("2024-02-29"));
    QCOMPARE(q.value(2).toInt(), 2);
    QCOMPARE(q.value(3).toString(), QStringLiteral("末尾 "));  // VARCHAR keeps its blank
    QCOMPARE(q.value(4).toString(), QStringLiteral("末尾"));   // CHAR padding trimmed
    // The raw bytes of the CHAR column also lack the padding blanks.
    QCOMPARE(q.rawText(4), cp932::encode(QStringLiteral("末尾")));
    QCOMPARE(q.value(5).typeId(), QMetaType::Int);
    QCOMPARE(q.value(5).toInt(), 7);
    QCOMPARE(q.value(6).typeId(), QMetaType::LongLong);
    QCOMPARE(q.value(6).toLongLong(), 12345678901LL);
    // rawText of an integer column gives its decimal digits.
    QCOMPARE(q.rawText(0), QByteArray("2147483647"));
    QVERIFY(!q.next());
}

void TestFirebird::nullsAndUnsetParameters()
{
    TempRoster r;
    Transaction tx(r.db());
    Query q(r.db(), tx);
    // The inserts stay uncommitted in tx until tx.commit below, and the counts are read after
    // that.
    q.setSql(QStringLiteral("insert into T_MEISI (M_NO, TOROKUBI, SIMEI_MAE, KAISYA_ZENGO) values (:m, :d, :s, :z)"));
    q.setParam(QStringLiteral("m"), 1);
    q.setParam(QStringLiteral("d"), QVariant());
    // An empty QString binds as '' but QVariant() binds null, which is why one row matches = ''
    // and one matches is null.
    q.setParam(QStringLiteral("s"), QString());  // an empty text, not null
    q.exec();                                    // :z never set: null
    // The second run sets all four parameters. A value set for the first run stays bound until it
    // is set again.
    q.setParam(QStringLiteral("m"), 2);
    q.setParam(QStringLiteral("d"), QDate());   // an invalid date is null
    q.setParam(QStringLiteral("s"), QVariant());
    q.setParam(QStringLiteral("z"), 0);
    q.exec();
    // rowsAffected reports the latest exec only.
    QCOMPARE(q.rowsAffected(), 1);
    tx.commit();
    // TOROKUBI is null in both rows, once from QVariant() and once from the invalid date.
    QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_MEISI where TOROKUBI is null")).toLongLong(), 2LL);
    QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_MEISI where SIMEI_MAE = ''")).toLongLong(), 1LL);
    QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_MEISI where SIMEI_MAE is null")).toLongLong(), 1LL);
    QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_MEISI where KAISYA_ZENGO is null")).toLongLong(), 1LL);
}

void TestFirebird::reexecuteWithLongerText()
{
    TempRoster r;
    Transaction tx(r.db());
    Query ins(r.db(), tx);
    ins.setSql(QStringLiteral("insert into T_MEISI (M_NO, YOMI, SEX) values (:m, :y, :s)"));
    // Short and long texts alternate: "a", 100 katakana filling YOMI's 200 bytes, "b", then 60
    // letters. Each exec must bind the current text's length, not a size kept from an earlier run.
    const QStringList texts = {QStringLiteral("a"), QString(100, QChar(0x30A2)), QStringLiteral("b"), QString(60, QLatin1Char('x'))};
    for (int i = 0; i < texts.size(); ++i) {
        ins.setParam(QStringLiteral("m"), i + 1);
        ins.setParam(QStringLiteral("y"), texts[i]);
        // SEX switches between null and a value on the same parameter from one run to the next.
        ins.setParam(QStringLiteral("s"), i % 2 ? QVariant(QStringLiteral("男")) : QVariant());
        ins.exec();
    }
    // The same text again keeps the prepared statement and the cursor opens anew.
    Query sel(r.db(), tx);
    for (int i = 0; i < texts.size(); ++i) {
        // The reads use the same uncommitted tx as the inserts, so they see those rows.
        sel.setSql(QStringLiteral("select YOMI from T_MEISI where M_NO = :m"));
        sel.setParam(QStringLiteral("m"), i + 1);
        sel.exec();
        QVERIFY(sel.next());
        QCOMPARE(sel.text(0), texts[i]);
    }
    tx.commit();
}

void TestFirebird::parametersThroughServer()
{
    // Repeated names, quotes and comments reach the server as intended.
    TempRoster r;
    // :name occurs twice and is bound once. The map key "NAME" still binds it, so parameter names
    // match without regard to case; "1" is text for an integer column.
    r.exec(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE, SIMEI_ATO) values (:no, :name, :name)"),
           {{"no", QStringLiteral("1")}, {"NAME", QStringLiteral("田中")}});  // the server converts "1"
    // The parameters inside the comments and inside the ':n' literal are not parameters. :n and :N
    // are one parameter, so only n and no are bound.
    const QVariant v = r.scalar(QStringLiteral(
                                    "select count(*) from T_MEISI /* :ignored */ where SIMEI_MAE = :n -- :also\n"
                                    " and SIMEI_ATO = :N and ':n' = ':n' and M_NO = :no"),
                                {{"n", QStringLiteral("田中")}, {"no", 1}});
    QCOMPARE(v.toLongLong(), 1LL);
}

void TestFirebird::unknownParameterRefused()
{
    TempRoster r;
    Transaction tx(r.db());
    Query q(r.db(), tx);
    q.setSql(QStringLiteral("select 1 from T_MEISI where M_NO = :m"));
    // hasParam ignores case, so :m answers to "M".
    QVERIFY(q.hasParam(QStringLiteral("M")));
    QVERIFY(!q.hasParam(QStringLiteral("x")));
    // Setting a name the SQL does not use throws AppError rather than being ignored.
    QVERIFY_THROWS_EXCEPTION(AppError, q.setParam(QStringLiteral("x"), 1));
}

void TestFirebird::returningRowAndBlobText()
{
    TempRoster r;
    Transaction tx(r.db());
    Query q(r.db(), tx);
    // With RETURNING, the insert gives back one row, yet isSelect is false.
    q.setSql(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (:n, :s) returning CAT_NO, CAT_NAME"));
    q.setParam(QStringLiteral("n"), 4);
    q.setParam(QStringLiteral("s"), QStringLiteral("顧客"));
    q.exec();
    QVERIFY(!q.isSelect());
    QCOMPARE(q.value(0).toInt(), 4);  // the one row is current at once
    QCOMPARE(q.text(1), QStringLiteral("顧客"));
    QVERIFY(!q.next());
    // Text blobs of the system tables read whole.
    q.setSql(QStringLiteral("select RDB$PROCEDURE_SOURCE from RDB$PROCEDURES where RDB$PROCEDURE_NAME = :p"));
    q.setParam(QStringLiteral("p"), QStringLiteral("KANREN_ITIRAN_QUERY"));
    q.exec();
    QVERIFY(q.next());
    QVERIFY2(q.text(0).contains(QLatin1String("SUSPEND")), qPrintable(q.text(0)));
}

void TestFirebird::rowStatements()
{
    TempRoster r;
    // The statements come back by reference, and each of insert, update, remove and refresh is
    // used in turn below.
    const roster::RowStatements &s = roster::rowStatements(QStringLiteral("T_MEISI"));
    Transaction tx(r.db());
    Query q(r.db(), tx);
    q.setSql(s.insert);
    // The insert's parameter names must equal meisiColumns, in the same order.
    QCOMPARE(q.paramNames(), roster::meisiColumns());
    for (const QString &c : roster::meisiColumns())
        q.setParam(c, c == QLatin1String("M_NO") ? QVariant(5) : c == QLatin1String("TOROKUBI") ? QVariant(QDate(2020, 1, 2))
                                            : c == QLatin1String("KAISYA_ZENGO") ? QVariant(1) : QVariant(c.left(4)));
    q.exec();
    // Update moves the card to number 6 and changes one column.
    q.setSql(s.update);
    // The update finds the row by OLD_M_NO and writes the new M_NO, so a card can change number.
    QVERIFY(q.hasParam(QStringLiteral("OLD_M_NO")));
    for (const QString &c : roster::meisiColumns())
        q.setParam(c, c == QLatin1String("M_NO") ? QVariant(6) : c == QLatin1String("TOROKUBI") ? QVariant(QDate(2020, 1, 2))
                                            : c == QLatin1String("KAISYA_ZENGO") ? QVariant(1) : QVariant(c.left(4)));
    // After all columns are bound, SIMEI_MAE is overridden to give one visible change.
    q.setParam(QStringLiteral("SIMEI_MAE"), QStringLiteral("佐藤"));
    q.setParam(QStringLiteral("OLD_M_NO"), 5);
    q.exec();
    QCOMPARE(q.rowsAffected(), 1);
    // refresh reads the card by its new number and returns all 47 columns.
    q.setSql(s.refresh);
    q.setParam(QStringLiteral("M_NO"), 6);
    q.exec();
    QVERIFY(q.next());
    QCOMPARE(q.columnCount(), 47);
    QCOMPARE(q.text(q.columnIndex(QStringLiteral("SIMEI_MAE"))), QStringLiteral("佐藤"));
    QCOMPARE(q.text(q.columnIndex(QStringLiteral("P_BIKO"))), QStringLiteral("P_BI"));
    // The cursor is closed before q takes the remove statement.
    q.close();
    q.setSql(s.remove);
    q.setParam(QStringLiteral("OLD_M_NO"), 6);
    q.exec();
    QCOMPARE(q.rowsAffected(), 1);

    // Links: the update renumbers by the values as read.
    const roster::RowStatements &k = roster::rowStatements(QStringLiteral("t_kanren"));
    q.setSql(k.insert);
    q.setParam(QStringLiteral("CAT_NO"), 1);
    q.setParam(QStringLiteral("M_NO"), 9);
    q.exec();
    // Both key columns are set from the new values and the row is found by the OLD_ values, moving
    // link (9, 1) to (9, 2).
    q.setSql(k.update);
    q.setParam(QStringLiteral("CAT_NO"), 2);
    q.setParam(QStringLiteral("M_NO"), 9);
    q.setParam(QStringLiteral("OLD_CAT_NO"), 1);
    q.setParam(QStringLiteral("OLD_M_NO"), 9);
    q.exec();
    QCOMPARE(q.rowsAffected(), 1);
    tx.commit();
    QCOMPARE(r.scalar(QStringLiteral("select CAT_NO from T_KANREN where M_NO = 9")).toInt(), 2);
    // For the other tables, every statement is prepared and run against the real table. Names
    // ending in NO or BANGO get 1 and all others "x"; only that each statement runs is checked.
    for (const char *t : {"T_CATG_SIMP", "T_GYOSYU", "T_KENSAKU_TEL", "T_BUNRUI_MEMO", "T_SAKUJYO_NO"}) {
        const roster::RowStatements &x = roster::rowStatements(QLatin1String(t));
        for (const QString &sql : {x.insert, x.update, x.remove, x.refresh}) {
            Query p(r.db(), tx);
            p.setSql(sql);
            for (const QString &n : p.paramNames())
                p.setParam(n, n.endsWith(QLatin1String("NO")) || n.endsWith(QLatin1String("BANGO")) ? QVariant(1) : QVariant(QStringLiteral("x")));
            p.exec();  // prepares and runs against the real table
        }
    }
    // A table without row statements makes the lookup throw AppError.
    QVERIFY_THROWS_EXCEPTION(AppError, roster::rowStatements(QStringLiteral("T_YUBIN_NO")));
}

// ---------------------------------------------------------------- transactions

void TestFirebird::snapshotIsolation()
{
    TempRoster r;
    fb::Database &db = r.db();
    // Two transactions on one attachment: the reader keeps a snapshot while the writer inserts.
    Transaction reader(db), writer(db);
    Query count(db, reader), ins(db, writer);
    count.setSql(QStringLiteral("select count(*) from T_MEISI"));
    count.exec();
    QVERIFY(count.next());
    QCOMPARE(count.value(0).toLongLong(), 0LL);

    ins.setSql(QStringLiteral("insert into T_MEISI (M_NO) values (:m)"));
    ins.setParam(QStringLiteral("m"), 1);
    ins.exec();
    // Uncommitted: the writer sees its row, the reader does not.
    Query own(db, writer);
    own.setSql(QStringLiteral("select count(*) from T_MEISI"));
    own.exec();
    QVERIFY(own.next());
    QCOMPARE(own.value(0).toLongLong(), 1LL);
    own.close();
    writer.commit();
    QVERIFY(!writer.isActive());

    // Committed after the reader's snapshot: still not seen.
    count.exec();
    QVERIFY(count.next());
    QCOMPARE(count.value(0).toLongLong(), 0LL);
    // After the rollback, the next exec starts the reader again with a fresh snapshot, as the
    // isActive check after it shows.
    reader.rollback();
    // A new snapshot sees it.
    count.exec();
    QVERIFY(reader.isActive());
    QVERIFY(count.next());
    QCOMPARE(count.value(0).toLongLong(), 1LL);

    // commitRetaining keeps the transaction going and makes the work visible.
    ins.setParam(QStringLiteral("m"), 2);
    ins.exec();
    // The reader is rolled back next so that its following exec takes a snapshot after this
    // retained commit.
    writer.commitRetaining();
    QVERIFY(writer.isActive());
    reader.rollback();
    count.exec();
    QVERIFY(count.next());
    QCOMPARE(count.value(0).toLongLong(), 2LL);
    // Everything was already made permanent by commitRetaining, so the count stays 2 after the
    // rollback.
    writer.rollback();  // nothing left to undo
    QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_MEISI")).toLongLong(), 2LL);
}

void TestFirebird::conflictingUpdateRefusedAtOnce()
{
    TempRoster r;
    r.exec(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE) values (1, :s)"), {{"s", QStringLiteral("元")}});
    // Two transactions both try to update card 1.
    Transaction a(r.db()), b(r.db());
    Query qa(r.db(), a), qb(r.db(), b);
    qa.setSql(QStringLiteral("update T_MEISI set SIMEI_MAE = :s where M_NO = 1"));
    qb.setSql(qa.sql());
    qa.setParam(QStringLiteral("s"), QStringLiteral("甲"));
    qb.setParam(QStringLiteral("s"), QStringLiteral("乙"));
    qa.exec();
    try {
        // b must be refused at once with isc_deadlock while a holds its uncommitted update. If it
        // waited instead, this single thread would block here, because a can only commit
        // afterwards.
        qb.exec();
        QFAIL("the second update was not refused");
    } catch (const fb::DbError &e) {
        qInfo("%s", qPrintable(e.message()));
        QCOMPARE(e.code(), long(isc_deadlock));
        QVERIFY2(e.message().contains(QLatin1String("update conflicts with concurrent update")), qPrintable(e.message()));
    }
    a.commit();
    // b's snapshot predates a's commit: still refused.
    QVERIFY_THROWS_EXCEPTION(fb::DbError, qb.exec());
    b.rollback();
    // After the rollback, exec starts b with a snapshot that sees a's commit, so the update
    // succeeds and 乙 wins.
    qb.exec();
    b.commit();
    QCOMPARE(r.scalar(QStringLiteral("select SIMEI_MAE from T_MEISI where M_NO = 1")).toString(), QStringLiteral("乙"));
}

void TestFirebird::closeEndsTransactionsAndQueries()
{
    TempRoster r;
    fb::Database &db = r.db();
    Transaction tx(db);
    Query q(db, tx);
    q.setSql(QStringLiteral("insert into T_MEISI (M_NO) values (:m)"));
    q.setParam(QStringLiteral("m"), 1);
    q.exec();
    Query sel(db, tx);
    sel.setSql(QStringLiteral("select M_NO from T_MEISI"));
    sel.exec();
    db.close();  // rolls the insert back, frees statements
    QVERIFY(!tx.isActive());
    // After close, next simply reports no row, whereas exec throws AppError; the contrast is
    // checked on purpose.
    QVERIFY(!sel.next());
    QVERIFY_THROWS_EXCEPTION(AppError, q.exec());
    // The same Database is reopened and the existing Transaction and Query objects are reused.
    db.open();
    // The same objects work on the reopened connection.
    q.setParam(QStringLiteral("m"), 2);
    q.exec();
    tx.commit();
    // Only card 2 is found, because the insert of card 1 was lost when close rolled it back.
    sel.exec();
    QVERIFY(sel.next());
    QCOMPARE(sel.value(0).toInt(), 2);
    QVERIFY(!sel.next());
}

void TestFirebird::commitEndsCursor()
{
    TempRoster r;
    for (int i = 1; i <= 3; ++i)
        r.exec(QStringLiteral("insert into T_MEISI (M_NO) values (:m)"), {{"m", i}});
    Transaction tx(r.db());
    Query q(r.db(), tx);
    q.setSql(QStringLiteral("select M_NO from T_MEISI"));
    q.exec();
    QVERIFY(q.next());
    tx.commitRetaining();
    QVERIFY(q.next());  // a retained commit keeps the cursor
    tx.rollback();
    QVERIFY_THROWS_EXCEPTION(AppError, q.next());  // never a silent end of rows
    // Exec after the rollback restarts the transaction and reads all three cards again.
    q.exec();
    int n = 0;
    while (q.next())
        ++n;
    QCOMPARE(n, 3);
}

void TestFirebird::queryOutlivesItsTransaction()
{
    TempRoster r;
    r.exec(QStringLiteral("insert into T_MEISI (M_NO) values (1)"));
    // tx, db2 and tx2 are held by unique_ptr so the test can destroy them while the queries still
    // exist.
    auto tx = std::make_unique<Transaction>(r.db());
    auto db2 = std::make_unique<fb::Database>();
    db2->setDatabaseName(r.path());
    db2->open();
    auto tx2 = std::make_unique<Transaction>(*db2);
    // q uses the roster's own attachment; q2 uses a second attachment, db2, to the same file.
    Query q(r.db(), *tx), q2(*db2, *tx2);
    q.setSql(QStringLiteral("select M_NO from T_MEISI"));
    q.exec();
    QVERIFY(q.next());
    q2.setSql(q.sql());
    q2.exec();
    tx.reset();   // with the cursor open: the query is closed with it
    QVERIFY(!q.next());
    QVERIFY_THROWS_EXCEPTION(AppError, q.exec());
    // tx2 goes first and then db2, so q2 outlives both its transaction and its database.
    tx2.reset();
    db2.reset();  // the database goes before its query
    QVERIFY_THROWS_EXCEPTION(AppError, q2.exec());
}

// ---------------------------------------------------------------- names and failures

// readScalar and runCommitted: what one runs is committed, what fails
// leaves nothing, and neither leaves a transaction that holds rows.
void TestFirebird::oneStatementInItsOwnTransaction()
{
    TempRoster r;
    fb::Database &db = r.db();
    const QString count = QStringLiteral("select count(*) from T_MEISI");
    // runCommitted returns the number of rows affected, 1 here.
    QCOMPARE(fb::runCommitted(db, QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE) values (:m, :s)"),
                              {{QStringLiteral("m"), 1}, {QStringLiteral("s"), QStringLiteral("山田")}}),
             1);
    QCOMPARE(fb::runCommitted(db, QStringLiteral("insert into T_MEISI (M_NO) values (2)")), 1);
    QCOMPARE(fb::readScalar(db, count).toInt(), 2);
    QCOMPARE(fb::readScalar(db, QStringLiteral("select SIMEI_MAE from T_MEISI where M_NO = :m"), {{QStringLiteral("m"), 1}}).toString(),
             QStringLiteral("山田"));
    // No row: an invalid value; a null column: a null one.
    QVERIFY(!fb::readScalar(db, QStringLiteral("select SIMEI_MAE from T_MEISI where M_NO = 99")).isValid());
    // Card 2 has no SIMEI_MAE, so the value is null.
    QVERIFY(fb::readScalar(db, QStringLiteral("select SIMEI_MAE from T_MEISI where M_NO = 2")).isNull());
    // A statement that fails half way leaves none of its rows.
    QVERIFY_THROWS_EXCEPTION(fb::DbError, fb::runCommitted(db, QStringLiteral("insert into T_MEISI (M_NO) select M_NO + 1 from T_MEISI")));
    QCOMPARE(fb::readScalar(db, count).toInt(), 2);
    // Committed: another attachment sees the rows and deletes them.
    fb::Database other;
    // The second Database takes db's connection settings and opens its own attachment to the same
    // file.
    other.setConnectionFrom(db);
    other.open();
    QCOMPARE(fb::readScalar(other, count).toInt(), 2);
    QCOMPARE(fb::runCommitted(other, QStringLiteral("delete from T_MEISI")), 2);
    // db sees the delete because each readScalar runs in a new transaction started after the
    // commit.
    QCOMPARE(fb::readScalar(db, count).toInt(), 0);
    other.close();
}

void TestFirebird::openFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // Local names are relative to the test's temporary folder, where text.fdb is created for every
    // row.
    QTest::newRow("missing file") << "missing/none.fdb" << "No such file or directory";
    QTest::newRow("not a database") << "text.fdb" << "not a valid database";
    QTest::newRow("empty name") << "" << "データベース名が指定されていません";
    // Port 1 on the local host is not expected to answer, and the .invalid domain is reserved and
    // never resolves; both give the network error.
    QTest::newRow("server not reachable") << "127.0.0.1/1:/nowhere/meisi.fdb" << "Unable to complete network request to host";
    QTest::newRow("unknown host") << "no-such-host.invalid:/x.fdb" << "Unable to complete network request to host";
}

void TestFirebird::openFailures()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QFile text(dir.filePath(QStringLiteral("text.fdb")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    // 8192 bytes of 'x' form a file that exists but does not have a database's layout.
    text.write(QByteArray(8192, 'x'));
    text.close();
    fb::Database db;
    // Empty and remote names are passed as given; any other name is placed in the temporary
    // folder.
    const QString full = name.isEmpty() || fb::isRemoteName(name) ? name : dir.filePath(name);
    db.setDatabaseName(full);
    try {
        db.open();
        QFAIL("opened");
    } catch (const AppError &e) {
        QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
        qInfo("%s", qPrintable(e.message()));
    }
    // A failed open leaves the database reported as closed.
    QVERIFY(!db.isOpen());
}

void TestFirebird::windowsPathThroughDriveMap()
{
    // The folders are created as Tamsel/DB under the mapped drive d.
    TempDriveMap drives({QStringLiteral("d")});
    QDir().mkpath(drives.drive(QStringLiteral("d")) + QStringLiteral("/Tamsel/DB"));
    const QString name = QStringLiteral("D:\\tamsel\\db\\名簿1.fdb");
    // The name spells the folders tamsel\db, yet the file appears in the existing Tamsel/DB
    // folder, so the path resolves to existing folders regardless of case.
    roster::createRosterFromScripts(name, rosterScriptFolder(), QStringLiteral("SYSDBA"), QStringLiteral("quartzine"));
    QVERIFY(QFile::exists(drives.drive(QStringLiteral("d")) + QStringLiteral("/Tamsel/DB/名簿1.fdb")));
    fb::Database db;
    // After the replace the name reads d:\TAMSEL\Db\名簿1.fdb: a lower-case drive and yet another
    // mix of case, still opening the same file.
    db.setDatabaseName(QStringLiteral("d:\\TAMSEL\\Db\\名簿1.FDB").replace(QStringLiteral("FDB"), QStringLiteral("fdb")));
    db.open();
    Transaction tx(db);
    Query q(db, tx);
    q.setSql(QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME starting with 'T_'"));
    q.exec();
    QVERIFY(q.next());
    // One table per table script (those of the additions included).
    QCOMPARE(q.value(0).toLongLong(), roster::creationScripts().filter(QRegularExpression(QStringLiteral("^CreateTbl_"))).size());
    q.close();
    tx.rollback();
    db.close();
}

void TestFirebird::createOverExistingFileRefused()
{
    TempRoster r;
    const QFileInfo before(r.path());
    // Creating over an existing file throws AppError.
    QVERIFY_THROWS_EXCEPTION(AppError, fb::Database::create(r.path(), QStringLiteral("SYSDBA"), QStringLiteral("quartzine")));
    // The roster stays usable and its file size is unchanged, so the existing file was not
    // written.
    QCOMPARE(r.scalar(QStringLiteral("select count(*) from Catg_Itiran_QUERY")).toLongLong(), 0LL);
    QCOMPARE(QFileInfo(r.path()).size(), before.size());
}

void TestFirebird::missingScriptStopsCreation()
{
    QTemporaryDir dir;
    const QString sql = dir.filePath(QStringLiteral("sql"));
    QDir().mkpath(sql);
    // Everything but the fourth script.
    for (const QString &f : roster::creationScripts())
        if (f != QLatin1String("CreateTbl_T_GYOSYU.sql"))
            QVERIFY(QFile::copy(rosterScriptFolder() + QLatin1Char('/') + f, sql + QLatin1Char('/') + f));
    fb::Database db;
    const QString name = dir.filePath(QStringLiteral("new.fdb"));
    try {
        // The scripts run in order and stop at the first one that cannot be read; the folder is
        // passed with a trailing slash.
        roster::createFromScripts(db, name, sql + QLatin1Char('/'), QStringLiteral("SYSDBA"), QStringLiteral("quartzine"));
        QFAIL("created without a script");
    } catch (const AppError &e) {
        QCOMPARE(e.message(), sql + QStringLiteral("/\\CreateTbl_T_GYOSYU.sqlのエラー。"));
    }
    // The file keeps what was made before and the connection stays open on it.
    QVERIFY(db.isOpen());
    Transaction tx(db);
    Query q(db, tx);
    q.setSql(QStringLiteral("select trim(RDB$RELATION_NAME) from RDB$RELATIONS where RDB$RELATION_NAME starting with 'T_' order by 1"));
    q.exec();
    QStringList tables;
    while (q.next())
        tables << q.text(0);
    // Only the tables made by the scripts before the missing one exist.
    QCOMPARE(tables, (QStringList{"T_CATG_SIMP", "T_KANREN", "T_MEISI"}));
}

void TestFirebird::isqlAcceptsEachScriptWhole()
{
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    // The check is skipped when the isql-fb tool cannot be found on the path.
    if (isql.isEmpty())
        QSKIP("isql-fb (firebird3.0-utils) is not installed");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("isql.fdb"));
    // Each file goes whole as one statement: only the tool's own terminator around it.
    QByteArray input = "SET TERM ^ ;\nCREATE DATABASE '" + QFile::encodeName(file) +
                       "' USER 'SYSDBA' PASSWORD 'quartzine' PAGE_SIZE 4096 DEFAULT CHARACTER SET SJIS_0208^\n";
    // Scripts run in creation order, the same order the program uses.
    for (const QString &f : roster::creationScripts()) {
        QFile s(rosterScriptFolder() + QLatin1Char('/') + f);
        QVERIFY(s.open(QIODevice::ReadOnly));
        const QByteArray body = s.readAll();
        // '^' is the terminator, so a '^' inside a script would end it early. A script must not
        // switch terminators itself, and a trailing ';' would not end it here either.
        QVERIFY2(!body.contains('^') && !body.contains("SET TERM") && !body.trimmed().endsWith(';'), qPrintable(f));
        // COMMIT after each script makes its objects usable by the next.
        input += body + "^\nCOMMIT^\n";
    }
    QProcess p;
    // -q suppresses the banner and -b stops at the first error, so a failing script shows in the
    // exit code.
    p.start(isql, {QStringLiteral("-q"), QStringLiteral("-b")});
    QVERIFY(p.waitForStarted());
    p.write(input);
    p.closeWriteChannel();
    // The wait is limited to 60 seconds.
    QVERIFY(p.waitForFinished(60000));
    // A nonzero exit fails the test and shows isql's error output.
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    fb::Database db;
    db.setDatabaseName(file);
    db.open();
    // The database made by isql must have the same 47 columns in T_MEISI and both procedures.
    QCOMPARE(describeTable(db, QStringLiteral("T_MEISI")).count(QLatin1Char(',')) + 1, 47);
    Transaction tx(db);
    Query q(db, tx);
    q.setSql(QStringLiteral("select count(*) from RDB$PROCEDURES where RDB$PROCEDURE_NAME in ('CATG_ITIRAN_QUERY', 'KANREN_ITIRAN_QUERY')"));
    q.exec();
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toLongLong(), 2LL);
}

void TestFirebird::templateRoster()
{
    // A roster made from the template: no cards and no categories, but with company-type words.
    TempRoster r(TempRoster::FromTemplate);
    QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_MEISI")).toLongLong(), 0LL);
    QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_CATG_SIMP")).toLongLong(), 0LL);
    Transaction tx(r.db());
    Query q(r.db(), tx);
    q.setSql(QStringLiteral("select ZENGO_KBN from T_KAISYA_SYURUI where KAISYA_SYURUI = :w order by 1"));
    // Each word is listed with its expected ZENGO_KBN values in ascending order, matching the
    // query's order by 1.
    const QList<QPair<QString, QList<int>>> words = {{"株式会社", {1, 2}}, {"有限会社", {1, 2}}, {"合同会社", {1, 2}},
                                                     {"合資会社", {1, 2}}, {"合名会社", {1, 2}}, {"一般社団法人", {1}},
                                                     {"一般財団法人", {1}}, {"公益社団法人", {1}}, {"公益財団法人", {1}},
                                                     {"医療法人", {1}}, {"社会福祉法人", {1}}, {"学校法人", {1}},
                                                     {"特定非営利活動法人", {1, 2}}};
    for (const auto &w : words) {
        q.setParam(QStringLiteral("w"), w.first);
        q.exec();
        QList<int> got;
        while (q.next())
            got << q.value(0).toInt();
        QCOMPARE(got, w.second);
    }
    // The prefix searches have their indexes.
    q.setSql(QStringLiteral("select trim(s.RDB$FIELD_NAME) from RDB$INDICES i join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = i.RDB$INDEX_NAME"
                            " where i.RDB$RELATION_NAME = :t and i.RDB$SEGMENT_COUNT = 1 order by 1"));
    q.setParam(QStringLiteral("t"), QStringLiteral("T_MEISI"));
    q.exec();
    QStringList indexed;
    while (q.next())
        indexed << q.text(0);
    for (const char *c : {"SIMEI_MAE", "SIMEI_ATO", "YOMI", "C_JYUSYO_SI", "C_JYUSYO_TYO", "KAISYA_NAME", "GYOSYU_NAME", "C_TEL", "M_NO"})
        QVERIFY2(indexed.contains(QLatin1String(c)), c);
    // The links of a category in card order.
    q.setSql(QStringLiteral("select trim(s.RDB$FIELD_NAME) from RDB$INDICES i join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = i.RDB$INDEX_NAME"
                            " where i.RDB$RELATION_NAME = 'T_KANREN' and i.RDB$SEGMENT_COUNT = 2 and i.RDB$UNIQUE_FLAG is distinct from 1"
                            " order by s.RDB$FIELD_POSITION"));
    q.exec();
    indexed.clear();
    while (q.next())
        indexed << q.text(0);
    QCOMPARE(indexed, (QStringList{QStringLiteral("CAT_NO"), QStringLiteral("M_NO")}));
}

void TestFirebird::rosterIndexes()
{
    // Each index has its creation script holding exactly its statement.
    for (const roster::IndexDef &ix : roster::rosterIndexes()) {
        // Each index's script must be one of the creation scripts, and its statement must appear
        // in it followed by CRLF.
        QVERIFY(roster::creationScripts().contains(ix.script()));
        const QString text = roster::readScript(rosterScriptFolder(), ix.script());
        QVERIFY2(text.contains(ix.statement() + QStringLiteral("\r\n")), qPrintable(ix.script()));
    }
    // A roster from the scripts and the template lack none.
    TempRoster fromScripts;
    QVERIFY(roster::missingIndexes(fromScripts.db()).isEmpty());
    TempRoster fromTemplate(TempRoster::FromTemplate);
    QVERIFY(roster::missingIndexes(fromTemplate.db()).isEmpty());

    // A roster of the older program: none of ours, one of its own under
    // another name (it counts), one of ours switched off (it does not), an
    // index on CAT_NO alone (it does not give the links in card order), and
    // an ascending index on M_NO (the primary key) that is not the one wanted.
    TempRoster old;
    // Dropping every index of ours leaves a roster like the older program's.
    for (const roster::IndexDef &ix : roster::rosterIndexes())
        old.exec(QStringLiteral("drop index %1").arg(QLatin1String(ix.name)));
    old.exec(QStringLiteral("create index OLD_YOMI on T_MEISI (YOMI)"));
    old.exec(QStringLiteral("create index OLD_CAT on T_KANREN (CAT_NO)"));
    old.exec(QStringLiteral("create index IX_T_MEISI_C_TEL on T_MEISI (C_TEL)"));
    old.exec(QStringLiteral("alter index IX_T_MEISI_C_TEL inactive"));
    // Fifty cards give the indexes data to build over and check that adding them keeps the rows.
    for (int m = 1; m <= 50; ++m)
        old.exec(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE, C_TEL) values (:m, :s, '03')"),
                 {{"m", m}, {"s", QStringLiteral("山田%1").arg(m)}});
    QStringList missing;
    for (const roster::IndexDef &ix : roster::missingIndexes(old.db()))
        missing << QLatin1String(ix.name);
    // YOMI is absent because OLD_YOMI covers it. C_TEL is listed although an index of that name
    // exists, because it is inactive. M_NO_DESC is listed because the primary key's ascending
    // index does not count.
    QCOMPARE(missing, (QStringList{"IX_T_MEISI_SIMEI_MAE", "IX_T_MEISI_SIMEI_ATO", "IX_T_MEISI_C_JYUSYO_SI", "IX_T_MEISI_C_JYUSYO_TYO",
                                   "IX_T_MEISI_KAISYA_NAME", "IX_T_MEISI_GYOSYU_NAME", "IX_T_MEISI_C_TEL", "IX_T_KANREN_CAT_NO_M_NO",
                                   "IX_T_MEISI_M_NO_DESC"}));
    // The missing indexes are built; afterwards none are missing, the inactive C_TEL included.
    roster::addIndexes(old.db(), roster::missingIndexes(old.db()));
    QVERIFY(roster::missingIndexes(old.db()).isEmpty());
    // The cards are untouched and the statements use the new indexes.
    QCOMPARE(old.scalar(QStringLiteral("select count(*) from T_MEISI where C_TEL = '03'")).toLongLong(), 50LL);
    Transaction tx(old.db());
    Query q(old.db(), tx);
    q.setSql(QStringLiteral("select max(M_NO) from T_MEISI"));
    // plan() gives the engine's plan for the statement without running it. max(M_NO) walks the
    // descending index.
    QCOMPARE(q.plan(), QStringLiteral("PLAN (T_MEISI ORDER IX_T_MEISI_M_NO_DESC)"));
    q.setSql(QStringLiteral("select M_NO from T_MEISI where SIMEI_MAE starting with :p"));
    QCOMPARE(q.plan(), QStringLiteral("PLAN (T_MEISI INDEX (IX_T_MEISI_SIMEI_MAE))"));
    q.setSql(QStringLiteral("select M_NO from T_KANREN where CAT_NO = 3 order by CAT_NO, M_NO"));
    QCOMPARE(q.plan(), QStringLiteral("PLAN (T_KANREN ORDER IX_T_KANREN_CAT_NO_M_NO)"));
}

// QTEST_GUILESS_MAIN supplies a main without a GUI application; the moc include is needed because
// the Q_OBJECT class lives in this .cpp.
QTEST_GUILESS_MAIN(TestFirebird)
#include "test_firebird.moc"
