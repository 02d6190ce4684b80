// The local store: the delivered scripts, byte widths, numbers, row order,
// keys and exclusive filling, on real SQLite files in a temporary folder.
#include "core/card.h"
#include "core/error.h"
#include "core/text.h"
#include "db/localinit.h"
#include "db/localstore.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folder of the delivered SQL scripts; SOURCE_DIR must expand to a string literal for this
// concatenation to compile, and both init and the detail-table data function run scripts from
// here.
const QString kScripts = QStringLiteral(SOURCE_DIR "/dist/tamsel/LocalDb/SQL");
// The tables that init creates from the scripts; deliveredScriptsMakeTheEightTables sorts these
// names and the store's without regard to case, but each name must still match exactly.
const QStringList kTables = {QStringLiteral("Msyosai_kensaku"), QStringLiteral("catg_kensaku"), QStringLiteral("kanren_1"),
                             QStringLiteral("catg_itiran"),     QStringLiteral("catgchk_no"),   QStringLiteral("catgchk_name"),
                             QStringLiteral("JYUSYO_ATESAKI"),  QStringLiteral("SASIDASININ")};

// The permission bits of a file or folder (-1 when it is missing).
int modeOf(const QString &path)
{
    // lstat describes a symbolic link itself rather than its target.
    struct stat st;
    // Masking with 07777 drops the file-type bits and keeps permission, setuid, setgid and sticky
    // bits, so a plain file made with 0600 compares equal to 0600.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// A database another program made: a table with one row, in WAL mode; the
// connection stays open (with its -wal and -shm files) until it is closed.
sqlite3 *foreignDatabase(const QString &file)
{
    // Plain sqlite3 is used so that the file is made without LocalStore, as another program would
    // make it.
    sqlite3 *db = nullptr;
    // WAL mode plus an open connection is what leaves the -wal and -shm files on disk; any failure
    // stops the whole run through qFatal, since every later check would rest on this file.
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE theirs (x TEXT); INSERT INTO theirs VALUES ('theirs');", nullptr,
                     nullptr, nullptr) != SQLITE_OK)
        qFatal("cannot make %s", qPrintable(file));
    // The caller owns the handle and must pass it to sqlite3_close.
    return db;
}

// Every entry below a folder with its owner, mode and bytes.
QStringList snapshot(const QString &folder)
{
    QStringList out;
    // Hidden and System bring in dot-files and special files, NoDotAndDotDot skips . and .., and
    // Subdirectories walks the whole tree.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        struct stat st;
        ::lstat(QFile::encodeName(p).constData(), &st);
        QByteArray bytes;
        // Only regular files have their bytes read; folders and other entries get an empty hex
        // field.
        if (S_ISREG(st.st_mode)) {
            QFile f(p);
            if (f.open(QIODevice::ReadOnly))
                bytes = f.readAll();
        }
        // One line per entry: path, owner uid, full mode in octal including type bits, then the
        // content in hex, so any change of owner, mode or bytes changes the line.
        out << QStringLiteral("%1 %2 %3 %4").arg(p).arg(st.st_uid).arg(st.st_mode, 0, 8).arg(QString::fromLatin1(bytes.toHex()));
    }
    // QDirIterator gives no fixed order; sorting lets two snapshots of the same tree compare
    // equal.
    out.sort();
    return out;
}

// Hands the entry, not a link target, to user and group 65534, an id other than 0, the root that
// anotherUsersFolder requires; a failed QVERIFY here only returns from this helper.
void giveToNobody(const QString &path)
{
    QVERIFY(::lchown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
}

// Field names in declared order, for comparing a table's layout with a list.
QStringList fieldNames(const LocalTableInfo &info)
{
    QStringList names;
    for (const LocalField &f : info.fields)
        names << f.name;
    return names;
}

}  // namespace

// Each test slot runs on a store that init has just rebuilt: the database file removed, reopened
// and every table made again from the scripts.
class TestLocalStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Made anew by init and released by cleanup, so each test starts with its own store object.
    std::unique_ptr<LocalStore> m_store;

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // m_dir lives for the whole run, so the file is removed here to give every test an empty
        // database.
        QFile::remove(m_dir.filePath(LocalStore::kFileName));
        m_store = std::make_unique<LocalStore>(QStringLiteral("test_local"));
        m_store->setFolder(m_dir.path());
        m_store->open();
        QStringList told;
        // The callback collects what createTables reports; the next line requires the scripts to
        // run without a single message.
        QVERIFY(localdb::createTables(*m_store, kScripts, kTables, [&told](const QString &m) { told << m; }));
        QCOMPARE(told, QStringList());
    }
    void cleanup() { m_store.reset(); }

    void deliveredScriptsMakeTheEightTables()
    {
        // tableNames order is not assumed, so both lists are sorted before comparing.
        QStringList names = m_store->tableNames();
        QStringList expected = kTables;
        names.sort(Qt::CaseInsensitive);
        expected.sort(Qt::CaseInsensitive);
        QCOMPARE(names, expected);

        LocalTable detail(*m_store, QStringLiteral("Msyosai_kensaku"));
        // Checking the count, the first eight fields and the last one pins both ends of the
        // 50-field layout.
        QCOMPARE(detail.info().fields.size(), 50);
        QCOMPARE(fieldNames(detail.info()).mid(0, 8),
                 (QStringList{"M_NO", "HIZUKE", "SEI", "MEI", "KAISYA_NAME", "YOMI", "SEX", "BIKO"}));
        QCOMPARE(fieldNames(detail.info()).last(), QStringLiteral("C_R_BILU"));

        LocalTable kanren(*m_store, QStringLiteral("kanren_1"));
        QCOMPARE(fieldNames(kanren.info()),
                 (QStringList{"CAT_NO_MAST", "CAT_NAME", "M_NO", "CAT_NO_SENTAKU", "CAT_NO_SENTAKU_MAE"}));
        LocalTable itiran(*m_store, QStringLiteral("catg_itiran"));
        QCOMPARE(fieldNames(itiran.info()),
                 (QStringList{"CAT_NO", "CAT_NAME", "CAT_RYAKUSYO", "USER_BUNRUI", "SIYO_KENSU", "SAKUJYO", "CAT_NO_MAE"}));
        LocalTable atesaki(*m_store, QStringLiteral("JYUSYO_ATESAKI"));
        QCOMPARE(atesaki.info().fields.size(), 25);  // 14 of the horizontal card, 7 for 縦書き and business addressing, 4 joint names
        // A width of 1 with fixed set is what a CHAR(1) declaration gives, as the declaredTypes
        // rows show.
        QCOMPARE(atesaki.info().fields[0].width, 1);
        QVERIFY(atesaki.info().fields[0].fixed);
        LocalTable sender(*m_store, QStringLiteral("SASIDASININ"));
        QCOMPARE(fieldNames(sender.info()), (QStringList{"SASIDASININ", "YUBIN", "JYUSYO1", "JYUSYO2", "TEL", "FAX", "MAIL"}));

        LocalTable chkNo(*m_store, QStringLiteral("catgchk_no"));
        // key holds field indexes; {0} means the first field alone is the primary key.
        QCOMPARE(chkNo.info().key, QList<int>{0});
        LocalTable chkName(*m_store, QStringLiteral("catgchk_name"));
        QCOMPARE(chkName.info().key, QList<int>{0});
        // The key of catgchk_name is a text field, so findByKey on it takes a string.
        QCOMPARE(chkName.info().fields[0].name, QStringLiteral("CAT_NAME"));
    }

    // Every card column fits its field of the detail table whole.
    void detailTableHoldsEveryCardColumn_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("column");
        // Detail fields whose card column has another name; every field not listed is looked up
        // under its own name.
        const QHash<QString, QString> renamed = {
            {"HIZUKE", "TOROKUBI"},       {"SEI", "SIMEI_MAE"},        {"MEI", "SIMEI_ATO"},
            {"SYOZOKU", "SYOZOKU_BUSYO"}, {"C_KEN", "C_JYUSYO_KEN"},   {"C_SI", "C_JYUSYO_SI"},
            {"C_TYO", "C_JYUSYO_TYO"},    {"P_KEN", "P_JYUSYO_KEN"},   {"P_SI", "P_JYUSYO_SI"},
            {"P_TYO", "P_JYUSYO_TYO"},    {"C_R_KEN", "C_R_JYUSYO_KEN"}, {"C_R_SI", "C_R_JYUSYO_SI"},
            {"C_R_TYO", "C_R_JYUSYO_TYO"},
        };
        QTemporaryDir dir;
        // The rows are built from the table's own fields, so this function opens a store of its
        // own in a separate folder instead of using m_store.
        LocalStore store(QStringLiteral("test_local_data"));
        store.setFolder(dir.path());
        store.open();
        localdb::createTables(store, kScripts, {QStringLiteral("Msyosai_kensaku")}, {});
        for (const LocalField &f : store.tableInfo(QStringLiteral("Msyosai_kensaku"))->fields) {
            if (f.name.endsWith(QLatin1String("_JYUSYO")))
                continue;  // kept in the table, no card column behind it
            // value() with a default maps HIZUKE to TOROKUBI and leaves BIKO as BIKO.
            const QString column = renamed.value(f.name, f.name);
            // Each row is named after its field, so a failure names the field.
            QTest::newRow(qPrintable(f.name)) << f.name << column;
        }
    }
    void detailTableHoldsEveryCardColumn()
    {
        QFETCH(QString, field);
        QFETCH(QString, column);
        // A negative index means no card column has this name; the message prints it.
        const int c = card::columnIndex(column);
        QVERIFY2(c >= 0, qPrintable(column));
        const card::Column &col = card::columns().at(c);
        LocalTable t(*m_store, QStringLiteral("Msyosai_kensaku"));
        const LocalField &f = t.info().fields.at(t.info().indexOf(field));
        // Integer and Date columns need a field of the same kind; a Text column needs a Text field
        // at least as wide in bytes as the card column.
        switch (col.type) {
        case card::ColumnType::Integer:
            QCOMPARE(int(f.kind), int(LocalField::Kind::Integer));
            break;
        case card::ColumnType::Date:
            QCOMPARE(int(f.kind), int(LocalField::Kind::Date));
            break;
        case card::ColumnType::Text:
            QCOMPARE(int(f.kind), int(LocalField::Kind::Text));
            // On failure prints field, field width and card bytes, such as "X 20 < 40".
            QVERIFY2(f.width >= col.bytes, qPrintable(QStringLiteral("%1 %2 < %3").arg(field).arg(f.width).arg(col.bytes)));
            break;
        }
    }

    void textIsCutToItsByteWidth_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("stored");
        // Each of these kanji counts two bytes, so 50 of them fill exactly the 100 bytes of
        // CAT_NAME.
        const QString k50 = QString(50, QChar(0x5C71));  // 山 x 50 = 100 bytes
        QTest::newRow("fits exactly") << "catg_kensaku" << "CAT_NAME" << k50 << k50;
        // A 51st kanji would make 102 bytes, so it is dropped whole.
        QTest::newRow("one kanji over") << "catg_kensaku" << "CAT_NAME" << k50 + QChar(0x7530) << k50;
        // 99 ASCII bytes leave one byte, too few for 田; the cut stops there, so the x after it is
        // lost too.
        QTest::newRow("kanji would split") << "catg_kensaku" << "CAT_NAME" << QString(99, 'a') + QStringLiteral("田x")
                                           << QString(99, 'a');
        // U+FF71 is half-width katakana, one byte each, so 101 of them are cut to 100.
        QTest::newRow("half-width kana 1 byte") << "catg_kensaku" << "CAT_NAME" << QString(101, QChar(0xFF71))
                                                << QString(100, QChar(0xFF71));
        // A one-byte fixed field keeps only the first character of "1234567".
        QTest::newRow("fixed 1 byte") << "JYUSYO_ATESAKI" << "YUBIN_NO1" << "1234567" << "1";
        // 〒 needs two bytes and cannot enter a one-byte field, so nothing is kept, not even the 1
        // after it.
        QTest::newRow("fixed 1 byte, double-byte char") << "JYUSYO_ATESAKI" << "YUBIN_NO1" << QStringLiteral("〒1") << "";
        // 株式会社 is 8 bytes, ﾃｽﾄ 3 and the next four kanji 8, 19 in all; 様 would make 21 of the 20,
        // so the text stops before it.
        QTest::newRow("mixed 20") << "SASIDASININ" << "SASIDASININ" << QStringLiteral("株式会社ﾃｽﾄ山田太郎様です")
                                  << QStringLiteral("株式会社ﾃｽﾄ山田太郎");
        // 512 two-byte characters fill BIKO's 1024 bytes; 600 would need 1200.
        QTest::newRow("remarks 1024") << "Msyosai_kensaku" << "BIKO" << QString(600, QChar(0x5099)) << QString(512, QChar(0x5099));
        // Four kanji make 8 bytes, exactly the width, so nothing is cut.
        QTest::newRow("sex 8 bytes whole") << "Msyosai_kensaku" << "SEX" << QStringLiteral("男性です") << QStringLiteral("男性です");
        QTest::newRow("e-mail 100") << "Msyosai_kensaku" << "C_E_MAIL" << QString(100, 'm') << QString(100, 'm');
    }
    void textIsCutToItsByteWidth()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, stored);
        LocalTable t(*m_store, table);
        // append returns the rowid that update takes below; init emptied every table, so this is
        // the only row.
        const qint64 id = t.append({{field, value}});
        QCOMPARE(t.rows().first().value(field).toString(), stored);
        // Editing cuts the same way.
        t.update(id, {{field, value + value}});
        const QString after = t.rows().first().value(field).toString();
        QVERIFY(cp932::byteLength(after) <= t.info().fields[t.info().indexOf(field)].width);
        // The stored text must be a prefix of what was written; for the 〒1 row the empty result is
        // a prefix of both.
        QVERIFY(value.startsWith(after) || (value + value).startsWith(after));
    }

    void cardNumbersAboveSixteenBitsAreKept_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("number");
        // 32768 is one past the largest signed 16-bit value, and 2^31-1 is the largest int.
        QTest::newRow("kanren_1 32768") << "kanren_1" << 32768;
        QTest::newRow("kanren_1 40000") << "kanren_1" << 40000;
        QTest::newRow("Msyosai_kensaku 2^31-1") << "Msyosai_kensaku" << 2147483647;
    }
    void cardNumbersAboveSixteenBitsAreKept()
    {
        QFETCH(QString, table);
        QFETCH(int, number);
        LocalTable t(*m_store, table);
        t.append({{"M_NO", number}});
        QCOMPARE(t.rows().first().value("M_NO").toInt(), number);
    }

    void smallIntegerRefusesWhatItCannotHold()
    {
        LocalTable t(*m_store, QStringLiteral("catgchk_no"));
        // 32767 is the largest signed 16-bit value and is taken; the two appends after it throw
        // and leave no row, so the count stays 1.
        t.append({{"CAT_NO", 32767}});
        QVERIFY_THROWS_EXCEPTION(AppError, t.append({{"CAT_NO", 32768}}));
        QVERIFY_THROWS_EXCEPTION(AppError, t.append({{"CAT_NO", QStringLiteral("abc")}}));
        QCOMPARE(t.count(), 1);
        LocalTable itiran(*m_store, QStringLiteral("catg_itiran"));
        // SIYO_KENSU must hold wider numbers than the SMALLINT key.
        itiran.append({{"CAT_NO", 1}, {"SIYO_KENSU", 50000}});  // a use count may pass 32767
        QCOMPARE(itiran.rows().first().value("SIYO_KENSU").toInt(), 50000);
    }

    void rowsKeepTheOrderTheyWereAdded()
    {
        LocalTable t(*m_store, QStringLiteral("catgchk_no"));
        // The order is neither ascending nor descending, so rows() sorted by value or key would
        // fail the comparison.
        const QList<int> order = {5, 3, 900, 1, -2};
        for (int n : order)
            t.append({{"cat_no", n}});  // names without regard to case
        QList<int> read;
        for (const LocalRow &r : t.rows())
            read << r.value("CAT_NO").toInt();
        QCOMPARE(read, order);
    }

    void lookupByPrimaryKey()
    {
        LocalTable no(*m_store, QStringLiteral("catgchk_no"));
        for (int n : {7, 2, 11})
            no.append({{"CAT_NO", n}});
        // Lookup goes by the key's value, not by position: 2 was appended second.
        QVERIFY(no.findByKey(2).has_value());
        QCOMPARE(no.findByKey(11)->value("CAT_NO").toInt(), 11);
        // 3 was never added, so an empty optional comes back rather than an exception.
        QVERIFY(!no.findByKey(3).has_value());
        // A duplicate key is refused by the table.
        QVERIFY_THROWS_EXCEPTION(AppError, no.append({{"CAT_NO", 7}}));

        LocalTable name(*m_store, QStringLiteral("catgchk_name"));
        const QString longName = QString(60, QChar(0x6771));  // 120 bytes, stored as 100
        name.append({{"CAT_NAME", QStringLiteral("営業")}, {"CAT_NO", 1}});
        name.append({{"CAT_NAME", longName}, {"CAT_NO", 2}});
        QCOMPARE(name.findByKey(QStringLiteral("営業"))->value("CAT_NO").toInt(), 1);
        QCOMPARE(name.findByKey(longName)->value("CAT_NO").toInt(), 2);  // looked up as it was written
        // A name that merely begins with a stored key is not a match.
        QVERIFY(!name.findByKey(QStringLiteral("営業部")).has_value());
        LocalTable plain(*m_store, QStringLiteral("kanren_1"));
        // findByKey is expected to throw AppError on kanren_1 rather than return an empty result.
        QVERIFY_THROWS_EXCEPTION(AppError, plain.findByKey(1));
    }

    void editPostAndRemove()
    {
        LocalTable t(*m_store, QStringLiteral("kanren_1"));
        // Booleans go in as C++ bool and are read back with toBool.
        const qint64 a = t.append({{"CAT_NO_MAST", 1}, {"CAT_NAME", QStringLiteral("取引先")}, {"M_NO", 12},
                                   {"CAT_NO_SENTAKU", true}, {"CAT_NO_SENTAKU_MAE", true}});
        const qint64 b = t.append({{"CAT_NO_MAST", 2}, {"CAT_NAME", QStringLiteral("友人")}, {"M_NO", 12},
                                   {"CAT_NO_SENTAKU", false}, {"CAT_NO_SENTAKU_MAE", false}});
        // Updates run in the opposite order to the appends, yet rows() still lists a first.
        t.update(b, {{"CAT_NO_SENTAKU", true}});
        t.update(a, {{"CAT_NO_SENTAKU", false}});
        QList<LocalRow> rows = t.rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].value("CAT_NO_SENTAKU").toBool(), false);
        QCOMPARE(rows[0].value("CAT_NO_SENTAKU_MAE").toBool(), true);
        QCOMPARE(rows[1].value("CAT_NO_SENTAKU").toBool(), true);
        QCOMPARE(rows[1].value("CAT_NAME").toString(), QStringLiteral("友人"));
        t.remove(a);
        rows = t.rows();
        QCOMPARE(rows.size(), 1);
        // The row left has the rowid that append returned for b, so append's result is the row's
        // rowid.
        QCOMPARE(rows[0].rowid, b);

        LocalTable detail(*m_store, QStringLiteral("Msyosai_kensaku"));
        // 29 February 2024 checks that a leap day survives the round trip as a QDate.
        const qint64 d = detail.append({{"M_NO", 1}, {"HIZUKE", QDate(2024, 2, 29)}});
        QCOMPARE(detail.rows().first().value("HIZUKE").toDate(), QDate(2024, 2, 29));
        // An invalid QVariant writes NULL, clearing the date.
        detail.update(d, {{"HIZUKE", QVariant()}});
        QVERIFY(detail.rows().first().value("HIZUKE").isNull());
        // A field the table does not have is refused rather than ignored.
        QVERIFY_THROWS_EXCEPTION(AppError, detail.append({{"NO_SUCH_FIELD", 1}}));
    }

    void emptyingATable()
    {
        LocalTable t(*m_store, QStringLiteral("catg_kensaku"));
        for (int i = 1; i <= 5; ++i)
            t.append({{"CAT_NO", i}, {"SENTAKU", false}});
        // empty removes all rows but keeps the table usable, as the append after it shows.
        t.empty();
        QCOMPARE(t.count(), 0);
        t.append({{"CAT_NO", 9}});
        // SENTAKU was left out of this append; the only row read back is the new one, so nothing
        // of the five remained.
        QCOMPARE(t.rows().first().value("CAT_NO").toInt(), 9);
    }

    // Another program on the same file sees the old rows while a table is
    // filled and cannot write until the fill is committed.
    void exclusiveFilling()
    {
        LocalTable t(*m_store, QStringLiteral("JYUSYO_ATESAKI"));
        // One committed row that the other connection must keep seeing during the fill.
        t.append({{"SEIMEI", QStringLiteral("前の行")}});

        // A second named Qt connection on the same file acts as the other program; the name must
        // be removed at the end.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other_program"));
        other.setDatabaseName(m_store->filePath());
        // A busy timeout of 0 makes a locked write fail at once instead of waiting.
        other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        QVERIFY(other.open());
        auto otherCount = [&] {
            QSqlQuery q(other);
            // -1 stands for a failed query, so a blocked read is told apart from a count.
            return q.exec(QStringLiteral("SELECT COUNT(*) FROM JYUSYO_ATESAKI")) && q.next() ? q.value(0).toInt() : -1;
        };

        t.beginExclusive();
        t.empty();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 10000; ++i)
            t.append({{"YUBIN_NO1", QStringLiteral("1")}, {"SEIMEI", QStringLiteral("山田 太郎 様 %1").arg(i)},
                      {"JYUSYO1", QStringLiteral("東京都千代田区丸の内1-1-%1").arg(i)}});
        const qint64 ms = timer.elapsed();
        // While the fill is open the other connection still reads the one committed row, not the
        // 10000 new ones.
        QCOMPARE(otherCount(), 1);
        {
            QSqlQuery q(other);
            // The insert is refused at once because the fill holds the write lock.
            QVERIFY(!q.exec(QStringLiteral("INSERT INTO JYUSYO_ATESAKI (SEIMEI) VALUES ('x')")));
        }
        t.commit();
        // The time is only printed; no limit is checked.
        qInfo("10000 appends in one exclusive fill: %lld ms", ms);
        QCOMPARE(otherCount(), 10000);
        // at(9999) is the last appended row, so the fill kept its order.
        QCOMPARE(t.rows().at(9999).value("SEIMEI").toString(), QStringLiteral("山田 太郎 様 9999"));
        other.close();
        // removeDatabase needs every copy of the connection released first, so the handle is
        // emptied before it.
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other_program"));
    }

    void uncommittedFillIsUndone()
    {
        {
            LocalTable t(*m_store, QStringLiteral("SASIDASININ"));
            // This row is written outside any fill and so is kept.
            t.append({{"SASIDASININ", QStringLiteral("元の差出人")}});
        }
        {
            LocalTable t(*m_store, QStringLiteral("SASIDASININ"));
            // This table object goes out of scope without commit, which must undo the empty and
            // the append.
            t.beginExclusive();
            t.empty();
            t.append({{"SASIDASININ", QStringLiteral("途中")}});
            // no commit: an error left the fill
        }
        LocalTable t(*m_store, QStringLiteral("SASIDASININ"));
        QCOMPARE(t.rows().size(), 1);
        QCOMPARE(t.rows().first().value("SASIDASININ").toString(), QStringLiteral("元の差出人"));
        // Nothing may remain open on the store after the undone fill.
        QCOMPARE(m_store->transactionDepth(), 0);
    }

    // A fill ended by closing the database is over: the table that began it
    // must not undo a later fill when it goes.
    void staleFillDoesNotUndoALaterOne()
    {
        // Held by a unique_ptr so it can be destroyed at a chosen moment, after fresh has begun
        // its own fill.
        auto stale = std::make_unique<LocalTable>(*m_store, QStringLiteral("catgchk_no"));
        stale->beginExclusive();
        stale->append({{"CAT_NO", 1}});
        // Closing the store ends stale's fill; row 1 was never committed.
        m_store->close();
        m_store->open();
        LocalTable fresh(*m_store, QStringLiteral("catgchk_no"));
        fresh.beginExclusive();
        fresh.append({{"CAT_NO", 2}});
        // After the reopen the stale table must no longer count itself as filling.
        QVERIFY(!stale->inExclusive());
        // Destroying stale here must not roll back fresh's open fill.
        stale.reset();
        fresh.commit();
        // Only row 2 remains: row 1 went with the closed fill and row 2 survived stale's
        // destruction.
        QCOMPARE(fresh.rows().size(), 1);
        QCOMPARE(fresh.rows().first().value("CAT_NO").toInt(), 2);
    }

    void tableSurvivesReopenAndRecreate()
    {
        // The same LocalTable object is used across close, open and recreation of its table.
        LocalTable t(*m_store, QStringLiteral("catg_kensaku"));
        t.append({{"CAT_NO", 1}});
        m_store->close();
        m_store->open();
        t.append({{"CAT_NO", 2}});
        QCOMPARE(t.count(), 2);
        QVERIFY(localdb::createTables(*m_store, kScripts, {QStringLiteral("catg_kensaku")}, {}));
        // Running the script again drops and remakes the table, so the rows are gone while t still
        // works.
        QCOMPARE(t.count(), 0);
        t.append({{"CAT_NO", 3}});
        QCOMPARE(t.rows().size(), 1);
    }

    void missingTableIsAClearError()
    {
        // Constructing a table on a missing name does not fail; open is where the error comes.
        LocalTable t(*m_store, QStringLiteral("no_such_table"));
        try {
            t.open();
            QFAIL("opened a missing table");
        } catch (const AppError &e) {
            // The message has to name the table.
            QVERIFY(e.message().contains(QStringLiteral("no_such_table")));
        }
    }

    void closedStoreRefuses()
    {
        m_store->close();
        LocalTable t(*m_store, QStringLiteral("kanren_1"));
        // Reading through a closed store throws instead of returning no rows.
        QVERIFY_THROWS_EXCEPTION(AppError, t.rows());
        LocalStore nowhere(QStringLiteral("test_nowhere"));
        nowhere.setFolder(m_dir.filePath(QStringLiteral("missing")));
        // open throws for a folder that does not exist.
        QVERIFY_THROWS_EXCEPTION(AppError, nowhere.open());
    }

    // The postcards last extracted hold names and addresses: the file, its
    // journals and the folders made for it are the owner's alone, whatever
    // the umask.
    void ownerOnlyModes_data()
    {
        QTest::addColumn<bool>("earlier");
        QTest::newRow("made by the open") << false;
        QTest::newRow("left readable by all, with its -wal and -shm, by an earlier version") << true;
    }
    void ownerOnlyModes()
    {
        QFETCH(bool, earlier);
        // With umask 022 new files would get 0644, so the 0600 checks below show the store sets
        // modes itself; the old umask is put back at the end.
        const mode_t umaskBefore = ::umask(022);
        QTemporaryDir dir;
        const QString file = dir.filePath(LocalStore::kFileName);
        // In the earlier case the file, its -wal and its -shm exist with 0644 and are held open by
        // another connection while the store opens it.
        sqlite3 *before = earlier ? foreignDatabase(file) : nullptr;
        if (earlier)
            for (const char *suffix : {"", "-wal", "-shm"})
                QCOMPARE(modeOf(file + QLatin1String(suffix)), 0644);

        LocalStore store(QStringLiteral("test_modes"));
        store.setFolder(dir.path());
        store.open();
        // A write makes sure the -wal and -shm files exist for the mode checks.
        store.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS t (x INTEGER); INSERT INTO t VALUES (1)"));
        for (const char *suffix : {"", "-wal", "-shm"})
            QCOMPARE(modeOf(file + QLatin1String(suffix)), 0600);
        // sqlite3_close accepts a null handle, so the case without a foreign database needs no
        // test here.
        sqlite3_close(before);

        // A rollback journal takes the mode of its database file.
        store.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        store.beginExclusive();
        store.exec(QStringLiteral("INSERT INTO t VALUES (2)"));
        // The journal exists only while the transaction is open, so its mode is read before the
        // rollback.
        QCOMPARE(modeOf(file + QStringLiteral("-journal")), 0600);
        store.rollback();
        store.close();
        ::umask(umaskBefore);
    }

    // Users who share one program tree: the local database folder that the
    // environment file names is another user's. This user's local database
    // lives in the user's own data folder instead, and nothing of theirs is
    // opened or changed.
    void anotherUsersFolder_data()
    {
        QTest::addColumn<QString>("kase");
        QTest::newRow("their folder") << "folder";
        QTest::newRow("their file in a folder of this user") << "file";
        QTest::newRow("their folder where this user's own would be") << "dataFolder";
    }
    void anotherUsersFolder()
    {
        QFETCH(QString, kase);
        // Only root can hand entries to another owner.
        if (::geteuid() != 0)
            QSKIP("giving a folder to another user needs root (as on CI)");
        const mode_t umaskBefore = ::umask(022);
        QTemporaryDir t;
        // theirs stands for the local database folder named in the environment file; data becomes
        // XDG_DATA_HOME, under which this user's own meisi folder is expected.
        const QString theirs = t.filePath(QStringLiteral("LocalDb")), data = t.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkdir(theirs));
        // The foreign connection is closed at once, leaving only the database file in their
        // folder.
        sqlite3_close(foreignDatabase(theirs + QLatin1Char('/') + LocalStore::kFileName));
        giveToNobody(theirs + QLatin1Char('/') + LocalStore::kFileName);
        // In the file case only the database file is another's; the folder stays this user's.
        if (kase != QLatin1String("file"))
            giveToNobody(theirs);
        if (kase == QLatin1String("dataFolder")) {
            // In the dataFolder case the folder this user would fall back to is another's as well,
            // so open must fail.
            QVERIFY(QDir().mkpath(data + QStringLiteral("/meisi")));
            giveToNobody(data + QStringLiteral("/meisi"));
        }
        // Taken before the open, to show afterwards that nothing of theirs changed.
        const QStringList before = snapshot(t.path());
        const QByteArray dataHomeBefore = qgetenv("XDG_DATA_HOME");
        // Points the user data folder into the temporary tree; the old value is restored right
        // after the open.
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));

        LocalStore store(QStringLiteral("test_theirs"));
        store.setFolder(theirs);
        QString error;
        try {
            store.open();
        } catch (const AppError &e) {
            error = e.message();
        }
        qputenv("XDG_DATA_HOME", dataHomeBefore);
        ::umask(umaskBefore);
        if (kase == QLatin1String("dataFolder")) {
            // The error must name the folder it could not use and contain the text 他の利用者.
            QVERIFY2(error.contains(data + QStringLiteral("/meisi")) && error.contains(QStringLiteral("他の利用者")), qPrintable(error));
            // Even a failed open leaves every entry as it was.
            QCOMPARE(snapshot(t.path()), before);
            return;
        }
        QCOMPARE(error, QString());
        const QString own = data + QStringLiteral("/meisi");
        // The store moved to the user's own folder instead of the configured one.
        QCOMPARE(store.filePath(), own + QLatin1Char('/') + LocalStore::kFileName);
        // Their table is absent, so their file was not the one opened.
        QVERIFY(!store.tableExists(QStringLiteral("theirs")));
        store.exec(QStringLiteral("CREATE TABLE mine (x INTEGER); INSERT INTO mine VALUES (1)"));
        // Folders made for the store get 0700 and the file 0600 under umask 022.
        QCOMPARE(modeOf(data), 0700);
        QCOMPARE(modeOf(own), 0700);
        QCOMPARE(modeOf(store.filePath()), 0600);
        store.close();
        // Theirs as it was; the only new entries are this user's own.
        QStringList after = snapshot(t.path());
        // Entries under data are this user's own; with them dropped the rest must match the first
        // snapshot.
        after.removeIf([&](const QString &line) { return line.startsWith(data); });
        QCOMPARE(after, before);
    }

    void declaredTypes_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("fixed");
        using K = LocalField::Kind;
        QTest::newRow("varchar") << "VARCHAR(100)" << int(K::Text) << 100 << false;
        QTest::newRow("char") << "CHAR(1)" << int(K::Text) << 1 << true;
        // Lower case and spaces inside the parentheses are accepted.
        QTest::newRow("char spaced") << "char ( 20 )" << int(K::Text) << 20 << true;
        QTest::newRow("text") << "TEXT" << int(K::Text) << 0 << false;
        QTest::newRow("smallint") << "SMALLINT" << int(K::SmallInt) << 0 << false;
        QTest::newRow("integer") << "INTEGER" << int(K::Integer) << 0 << false;
        QTest::newRow("boolean") << "BOOLEAN" << int(K::Boolean) << 0 << false;
        QTest::newRow("date") << "DATE" << int(K::Date) << 0 << false;
        // NUMERIC counts as Other; its width is not checked, as only Text fields have width and
        // fixed compared.
        QTest::newRow("numeric") << "NUMERIC(10,2)" << int(K::Other) << 10 << false;
    }
    void declaredTypes()
    {
        QFETCH(QString, type);
        QFETCH(int, kind);
        QFETCH(int, width);
        QFETCH(bool, fixed);
        const LocalField f = parseLocalFieldType(type);
        QCOMPARE(int(f.kind), kind);
        if (f.kind == LocalField::Kind::Text) {
            QCOMPARE(f.width, width);
            QCOMPARE(f.fixed, fixed);
        }
    }

    void scriptStatements_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("statements");
        // Line ends, surrounding whitespace and the closing semicolon are removed from each
        // statement.
        QTest::newRow("one") << "CREATE TABLE a (x INTEGER);\r\n" << QStringList{"CREATE TABLE a (x INTEGER)"};
        QTest::newRow("no semicolon") << "CREATE TABLE a (x INTEGER)\r\n" << QStringList{"CREATE TABLE a (x INTEGER)"};
        QTest::newRow("two") << "CREATE TABLE a (x);\r\nCREATE INDEX i ON a (x);"
                             << QStringList{"CREATE TABLE a (x)", "CREATE INDEX i ON a (x)"};
        // A semicolon inside single quotes, even next to a doubled quote, does not split the
        // statement.
        QTest::newRow("quoted ;") << "INSERT INTO a VALUES ('x;''y');" << QStringList{"INSERT INTO a VALUES ('x;''y')"};
        // A semicolon inside a double-quoted identifier does not split either.
        QTest::newRow("identifier ;") << "CREATE TABLE \"a;b\" (x);" << QStringList{"CREATE TABLE \"a;b\" (x)"};
        // A script of nothing but comments yields no statements.
        QTest::newRow("comments only") << "-- nothing; here\r\n/* nor ; here */\r\n" << QStringList{};
        // A comment before a statement stays attached to it instead of being dropped.
        QTest::newRow("comment before") << "-- note; with semicolon\r\nCREATE TABLE a (x);\r\n"
                                        << QStringList{"-- note; with semicolon\r\nCREATE TABLE a (x)"};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void scriptStatements()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, statements);
        QCOMPARE(splitSqlStatements(script), statements);
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestLocalStore)
#include "test_localstore.moc"
