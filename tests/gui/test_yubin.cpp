// Postal codes: the dictionary built from the SKK postal dictionaries, Japan
// Post's KEN_ALL / JIGYOSYO import, meisi-cli yubin and the lookups of the
// card forms' address blocks.
#include "app/mainform.h"
#include "app/meisi_syokai.h"
#include "app/meisi_toroku.h"
#include "app/yubin_assist.h"
#include "core/error.h"
#include "core/text.h"
#include "core/yubin.h"
#include "db/yubin_dict.h"
#include "support/app_env.h"
#include "support/drive_map.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Path to the packaged dictionary in the staged tree. initTestCase opens it in-process, and the
// CLI tests pass it to meisi-cli with --dict, so both kinds of test read the same data.
const QString kDict = QStringLiteral(STAGE_DIR "/bin/yubin.db");
const QString kCli = QStringLiteral(STAGE_DIR "/bin/meisi-cli");

// Result of one meisi-cli run. exitCode stays -1 unless the process ended normally, so a crash can
// never look like exit 0 or 1.
struct Run {
    int exitCode = -1;
    QString out, err;
};

// Runs meisi-cli synchronously and waits with no time limit (-1), so a CLI that never ends also
// stalls this test. Standard output and standard error are read separately and decoded as UTF-8,
// so tests can compare each one exactly.
Run runCli(const QStringList &args)
{
    QProcess p;
    p.start(kCli, args);
    p.waitForFinished(-1);
    Run r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// An entry as one line: 県|市郡|町村|番地|事業所名.
QString line(const yubin::Entry &e)
{
    // The fields are always joined in this order, and empty ones still get their bar. An entry
    // holding only 県 and 市郡 therefore reads "東京都|千代田区|||", and a comparison shows which field was
    // left empty.
    return QStringList{e.ken, e.si, e.tyo, e.banti, e.office}.join(QLatin1Char('|'));
}
// Keeps the dictionary's order, so comparing these lists also checks the order of the entries and
// not only their content.
QStringList lines(const QList<yubin::Entry> &l)
{
    QStringList out;
    for (const yubin::Entry &e : l)
        out << line(e);
    return out;
}
// Like lines(), in the same order, so codes(found)[i] belongs to lines(found)[i].
QStringList codes(const QList<yubin::Entry> &l)
{
    QStringList out;
    for (const yubin::Entry &e : l)
        out << e.code;
    return out;
}

// Writes the text as code page 932 bytes, the encoding the parse tests give Japan Post's files. A
// failed open is recorded by QVERIFY and leaves only this helper; the calling test carries on.
void writeCp932(const QString &path, const QString &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(cp932::encode(text));
}

// Rows in Japan Post's KEN_ALL layout (15 columns, CRLF).
QString kenAllRow(const QString &jis, const QString &code, const QString &ken, const QString &si, const QString &tyo,
                  const QString &flags = QStringLiteral("0,0,0,0,0,0"))
{
    // The 15 columns are: JIS code, the old code (first three digits plus two spaces, e.g.
    // "1000005" gives "100  "), the 7-digit code, three kana placeholders, 県, 市郡, 町域 and the six
    // flag columns passed in flags. Each row ends with CRLF.
    return QStringLiteral("%1,\"%2\",\"%3\",\"ｶﾅ\",\"ｶﾅ\",\"ｶﾅ\",\"%4\",\"%5\",\"%6\",%7\r\n")
        .arg(jis, code.left(3) + QStringLiteral("  "), code, ken, si, tyo, flags);
}

// A file of Japan Post's, as it comes (code page 932), through parse.
QList<yubin::Entry> parsed(QList<yubin::Entry> (*parse)(QIODevice &), const QString &text)
{
    // The encoded text sits in an in-memory buffer opened read-only, so the parser sees the bytes
    // a file would give without anything written to disk.
    QBuffer b;
    b.setData(cp932::encode(text));
    b.open(QIODevice::ReadOnly);
    return parse(b);
}

QString jigyosyoRow(const QString &name, const QString &ken, const QString &si, const QString &tyo, const QString &banti,
                    const QString &code, const QString &fix = QStringLiteral("0"))
{
    // A 13-column JIGYOSYO row: JIS code, kana, office name, 県, 市郡, 町域, 番地, code, old code, post
    // office, two zeros, then the fix flag from fix. Quotes inside a field must come already
    // doubled, as CSV requires.
    return QStringLiteral("13101,\"ｶﾅ\",\"%1\",\"%2\",\"%3\",\"%4\",\"%5\",\"%6\",\"100  \",\"銀座\",0,0,%7\r\n")
        .arg(name, ken, si, tyo, banti, code, fix);
}

}  // namespace

// All slots share one AppEnv and one Dictionary, created in initTestCase and dropped in
// cleanupTestCase. The screen tests therefore reopen or clear their screen and the prompter
// instead of getting a fresh environment.
class TestYubin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void normalizeCode_data();
    void normalizeCode();
    void kenAllRows();
    void jigyosyoRows();

    void packagedCodes_data();
    void packagedCodes();
    void packagedAddress_data();
    void packagedAddress();
    void prefectureAgreement_data();
    void prefectureAgreement();
    void prefectureAgreementInOnePass();

    void cliLookup_data();
    void cliLookup();
    void cliSaysMoreMatched();
    void cliImport();
    void cliImportReadsStrictly_data();
    void cliImportReadsStrictly();
    void installedWithTheTree();

    void registrationFillsFromCode();
    void registrationSeveralDistrictsAndOffice();
    void registrationAsksBeforeReplacing();
    void registrationFindsCode();
    void wholeAddressInOneField_data();
    void wholeAddressInOneField();
    void inquiryOnlyInEditMode();

private:
    Tmeisi_toroku *openToroku();
    // Finds a line edit by object name anywhere under w. It returns null when the name is absent,
    // so a renamed widget shows up as a crash at the first use.
    QLineEdit *edit(QWidget *w, const char *name) { return w->findChild<QLineEdit *>(QString::fromLatin1(name)); }
    void typeCode(QLineEdit *e, const QString &code);

    // Created in initTestCase and held for the whole run. m_dict serves the packaged-dictionary
    // tests directly, and m_env serves the screen tests.
    std::unique_ptr<AppEnv> m_env;
    std::unique_ptr<yubin::Dictionary> m_dict;
};

void TestYubin::initTestCase()
{
    // The dictionary is opened on the same file that is made the default path before the
    // environment starts with true. The screen tests' expectations (1000005 giving 東京都 千代田区 丸の内)
    // match this packaged data.
    m_dict = std::make_unique<yubin::Dictionary>(kDict);
    m_env = std::make_unique<AppEnv>();
    yubin::Dictionary::setDefaultPath(kDict);
    m_env->start(true);
}

void TestYubin::cleanupTestCase()
{
    // Released in the reverse order of initTestCase: the environment first, then the dictionary.
    m_env.reset();
    m_dict.reset();
}

// ---------------------------------------------------------------- text

void TestYubin::normalizeCode_data()
{
    // An empty expected code means the text must be refused, not cut down into seven digits.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    QTest::newRow("digits") << "1000005" << "1000005";
    QTest::newRow("hyphen") << "100-0005" << "1000005";
    QTest::newRow("full width") << "１００－０００５" << "1000005";
    QTest::newRow("〒 and blanks") << " 〒100-0005 " << "1000005";
    // Blanks are allowed around the whole code and after 〒, but not between the digits (next row).
    QTest::newRow("blank after 〒") << "〒 100-0005" << "1000005";
    QTest::newRow("blank among the digits") << "100 0005" << "";
    // The long vowel mark ー counts as a hyphen, as － does. The hyphen must still stand after the
    // third digit, so "1000-005" and "100--0005" are refused.
    QTest::newRow("long vowel mark as hyphen") << "１００ー０００５" << "1000005";
    QTest::newRow("six digits") << "100000" << "";
    QTest::newRow("eight digits") << "10000050" << "";
    QTest::newRow("hyphen misplaced") << "1000-005" << "";
    QTest::newRow("two hyphens") << "100--0005" << "";
    QTest::newRow("letters") << "abc" << "";
    QTest::newRow("empty") << "" << "";
}

void TestYubin::normalizeCode()
{
    QFETCH(QString, text);
    QFETCH(QString, code);
    QCOMPARE(yubin::normalizeCode(text), code);
}

// Parses a KEN_ALL file of ten rows and one blank final line. It expects nine entries: the two 大通西
// rows join into one, and the blank line adds none.
void TestYubin::kenAllRows()
{
    QString csv;
    // The "以下に掲載がない場合" wording is dropped entirely, so the 町域 is empty and the line reads
    // "東京都|千代田区|||".
    csv += kenAllRow("13101", "1000000", "東京都", "千代田区", "以下に掲載がない場合");
    // The bracketed note is removed and the bare district is kept: "丸の内".
    csv += kenAllRow("13101", "1000005", "東京都", "千代田区", "丸の内（次のビルを除く）");
    // A 町域 cut over two lines, joined before its note is dropped.
    csv += kenAllRow("01101", "0600042", "北海道", "札幌市中央区", "大通西（１～１９丁目、");
    csv += kenAllRow("01101", "0600042", "北海道", "札幌市中央区", "２０～２２丁目）");
    // Floor notes on a building keep their brackets; only notes like "（次のビルを除く）" are stripped.
    csv += kenAllRow("13104", "1636001", "東京都", "新宿区", "西新宿新宿ＮＳビル（１階）");
    csv += kenAllRow("13104", "1636090", "東京都", "新宿区", "西新宿新宿ＮＳビル（地階・階層不明）");
    // "檜原村一円" and the "…の次に番地がくる場合" wording both leave the 町域 empty.
    csv += kenAllRow("13307", "1900200", "東京都", "西多摩郡檜原村", "檜原村一円");
    csv += kenAllRow("01213", "0591362", "北海道", "苫小牧市", "字植苗の次に番地がくる場合");
    // Two rows with one code stay two entries; they are not merged.
    csv += kenAllRow("23233", "4520961", "愛知県", "清須市", "春日明河原");
    csv += kenAllRow("23233", "4520961", "愛知県", "清須市", "春日一番割");
    csv += QStringLiteral("\r\n");
    const QList<yubin::Entry> e = parsed(yubin::parseKenAll, csv);
    // The codes follow file order, with 0600042 appearing once for its two joined rows.
    QCOMPARE(codes(e), QStringList({"1000000", "1000005", "0600042", "1636001", "1636090", "1900200", "0591362",
                                    "4520961", "4520961"}));
    QCOMPARE(lines(e),
             QStringList({"東京都|千代田区|||", "東京都|千代田区|丸の内||", "北海道|札幌市中央区|大通西||",
                          "東京都|新宿区|西新宿新宿ＮＳビル（１階）||", "東京都|新宿区|西新宿新宿ＮＳビル（地階・階層不明）||",
                          "東京都|西多摩郡檜原村|||", "北海道|苫小牧市|||", "愛知県|清須市|春日明河原||",
                          "愛知県|清須市|春日一番割||"}));

    // A row that is not of this layout names its line; an unfinished note too.
    for (const QString &bad : {csv + QStringLiteral("13101,\"100\",\"1000001\",\"東京都\"\r\n"),
                               kenAllRow("13101", "100000X", "東京都", "千代田区", "千代田"),
                               kenAllRow("01101", "0600042", "北海道", "札幌市中央区", "大通西（１～１９丁目、")}) {
        // Three bad inputs: the good file plus a row of only four columns, a code containing a
        // letter, and a note left open at the end of the file. Each must throw AppError naming
        // KEN_ALL.CSV and a line ("行目"), and none may return a partial list.
        try {
            parsed(yubin::parseKenAll, bad);
            QFAIL("accepted a malformed file");
        } catch (const AppError &err) {
            QVERIFY2(err.message().contains(QStringLiteral("KEN_ALL.CSV")) && err.message().contains(QStringLiteral("行目")),
                     qPrintable(err.message()));
        }
    }
}

void TestYubin::jigyosyoRows()
{
    QString csv = jigyosyoRow("宮内庁", "東京都", "千代田区", "千代田", "１－１", "1008111");
    csv += jigyosyoRow("廃止された事業所", "東京都", "千代田区", "丸の内", "１－１", "1008999", "5");
    csv += jigyosyoRow("株式会社　\"\"引用\"\"", "大阪府", "大阪市北区", "梅田", "３丁目１－１", "5308201", "1");
    const QList<yubin::Entry> e = parsed(yubin::parseJigyosyo, csv);
    QCOMPARE(codes(e), QStringList({"1008111", "5308201"}));
    QCOMPARE(lines(e), QStringList({"東京都|千代田区|千代田|１－１|宮内庁", "大阪府|大阪市北区|梅田|３丁目１－１|株式会社　\"引用\""}));
}

// ---------------------------------------------------------------- the packaged dictionary

void TestYubin::packagedCodes_data()
{
    // expected holds the lines for the code exactly as typed. Several lines appear in dictionary
    // order when one code serves several places.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("Tokyo's ward") << "1000005" << QStringList{"東京都|千代田区|丸の内||"};
    QTest::newRow("Tokyo's ward, Shibuya") << "150-0001" << QStringList{"東京都|渋谷区|神宮前||"};
    QTest::newRow("designated city + ward") << "2310001" << QStringList{"神奈川県|横浜市中区|新港||"};
    QTest::newRow("designated city, Sapporo") << "0600042" << QStringList{"北海道|札幌市中央区|大通西||"};
    QTest::newRow("municipality alone") << "2310000" << QStringList{"神奈川県|横浜市中区|||"};
    QTest::newRow("village in 郡") << "1900201" << QStringList{"東京都|西多摩郡檜原村|倉掛||"};
    QTest::newRow("town in 郡") << "9071801" << QStringList{"沖縄県|八重山郡与那国町|与那国||"};
    QTest::newRow("village, one code") << "1000301" << QStringList{"東京都|利島村|||"};
    // One code, two districts: both come back, in the order shown.
    QTest::newRow("two districts") << "0028089" << QStringList{"北海道|石狩郡当別町|ビトエ||", "北海道|石狩郡当別町|ビトエ中島||"};
    QTest::newRow("two prefectures") << "4980000" << QStringList{"愛知県|弥富市|||", "三重県|桑名郡木曽岬町|||"};
    // The office's 番地 reads with a full-width －, as the row label says.
    QTest::newRow("office, − as －") << "1008111" << QStringList{"東京都|千代田区|千代田|１－１|宮内庁"};
    QTest::newRow("office with 丁目") << "1008994" << QStringList{"東京都|千代田区|丸の内|２丁目７－２|東京中央郵便局"};
    // An unknown code and a text that is not a code both give an empty list; neither throws.
    QTest::newRow("unknown") << "1234567" << QStringList{};
    QTest::newRow("not a code") << "12345" << QStringList{};
}

void TestYubin::packagedCodes()
{
    QFETCH(QString, code);
    QFETCH(QStringList, expected);
    const QList<yubin::Entry> found = m_dict->byCode(code);
    QCOMPARE(lines(found), expected);
    for (const yubin::Entry &e : found) {
        // Each entry carries the normalized code, e.g. "150-0001" gives entries whose code is
        // "1500001". Every address and office name must also be encodable in code page 932.
        QCOMPARE(e.code, yubin::normalizeCode(code));
        QVERIFY(cp932::canEncode(e.address() + e.office));
    }
}

void TestYubin::packagedAddress_data()
{
    // firstCodes checks only the head of the result, while count checks its full size.
    QTest::addColumn<QString>("how");  // "prefix" (byAddress) or "form" (fromAddress of 県|市郡|町村)
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("firstCodes");
    QTest::addColumn<int>("count");
    // The district typed exactly comes first, then the rest in ascending code order;
    // packagedAddress checks that order for every prefix row.
    QTest::newRow("exact district first, then code order")
        << "prefix" << "東京都千代田区丸の内" << QStringList{"1000005", "1006201", "1006202"} << 50;
    QTest::newRow("without the prefecture") << "prefix" << "渋谷区神宮前" << QStringList{"1500001"} << 1;
    QTest::newRow("a whole municipality") << "prefix" << "東京都利島村" << QStringList{"1000301"} << 1;
    QTest::newRow("nothing") << "prefix" << "東京都架空区" << QStringList{} << 0;
    // ヶ and ケ both match the が form. Without its ward, 霞ケ関 finds 41 entries instead of 39.
    QTest::newRow("ヶ for が") << "prefix" << "千代田区霞ヶ関" << QStringList{"1000013"} << 39;
    QTest::newRow("ケ for が, the district alone") << "prefix" << "霞ケ関" << QStringList{"1000013"} << 41;
    // The text may start in the middle of an address and still match.
    QTest::newRow("a text in the middle of the address") << "prefix" << "区神宮前" << QStringList{"1500001"} << 1;
    QTest::newRow("a whole address with its 番地") << "prefix" << "東京都渋谷区神宮前１－２－３" << QStringList{"1500001"} << 1;
    // In form mode the 番地 typed after the district is ignored, so "丸の内１－２" still resolves to
    // 1000005.
    QTest::newRow("typed with 番地") << "form" << "東京都|千代田区|丸の内１－２" << QStringList{"1000005"} << 1;
    QTest::newRow("no prefecture typed") << "form" << "|渋谷区|神宮前５丁目" << QStringList{"1500001"} << 1;
    // When both ビトエ and ビトエ中島 could match, only the longer, more specific district is returned.
    QTest::newRow("most specific of two") << "form" << "北海道|石狩郡当別町|ビトエ中島" << QStringList{"0028089"} << 1;
    QTest::newRow("a part of a name: a list") << "form" << "愛知県|清須市|春日" << QStringList{"4520961"} << 50;
    // An unknown district falls back to the municipality's own code, 2310000.
    QTest::newRow("unknown district: the municipality") << "form" << "神奈川県|横浜市中区|架空町" << QStringList{"2310000"} << 1;
}

void TestYubin::packagedAddress()
{
    QFETCH(QString, how);
    QFETCH(QString, text);
    QFETCH(QStringList, firstCodes);
    QFETCH(int, count);
    QList<yubin::Entry> found;
    if (how == QLatin1String("prefix")) {
        found = m_dict->byAddress(text);
    } else {
        // Every form row holds exactly two bars, so the split always yields the three parts 県, 市郡
        // and 町村, and an empty 県 stays an empty string.
        const QStringList p = text.split(QLatin1Char('|'));
        found = m_dict->fromAddress(p[0], p[1], p[2]);
    }
    QCOMPARE(found.size(), count);
    QCOMPARE(codes(found).mid(0, firstCodes.size()), firstCodes);
    // The first code is left out because the exact district may precede the code order. Everything
    // after it must be in ascending order.
    if (how == QLatin1String("prefix") && found.size() > 1) {
        const QStringList c = codes(found).mid(1);
        QVERIFY(std::is_sorted(c.begin(), c.end()));
    }
}

void TestYubin::prefectureAgreement_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("ken");
    QTest::addColumn<bool>("agrees");
    QTest::newRow("same") << "100-0005" << "東京都" << true;
    // A prefecture name without its 都/府/県 still agrees.
    QTest::newRow("short name") << "1000005" << "東京" << true;
    QTest::newRow("another prefecture") << "1000005" << "大阪府" << false;
    // A code shared by two prefectures agrees with either of them.
    QTest::newRow("a code of two prefectures") << "4980000" << "三重県" << true;
    // The office code belongs to 東京都, so 北海道 disagrees.
    QTest::newRow("office") << "1008111" << "北海道" << false;
    // An unknown code, an empty prefecture and an empty code all count as agreement: there is
    // nothing to contradict.
    QTest::newRow("unknown code") << "1234567" << "大阪府" << true;
    QTest::newRow("no prefecture") << "1000005" << "" << true;
    QTest::newRow("no code") << "" << "大阪府" << true;
}

void TestYubin::prefectureAgreement()
{
    QFETCH(QString, code);
    QFETCH(QString, ken);
    QFETCH(bool, agrees);
    QCOMPARE(m_dict->agrees(code, ken), agrees);
    // For a single pair, disagreeing() must return 1 exactly when agrees() is false.
    QCOMPARE(m_dict->disagreeing({{code, ken}}), agrees ? 0 : 1);
}

// The check of many cards in one pass counts what agrees() refuses, a code
// met again included.
void TestYubin::prefectureAgreementInOnePass()
{
    // Twelve pairs. The refused ones are 1000005/大阪府 (twice), 1008111/北海道, 4980000/岐阜県 and the
    // full-width １００－８１１１/北海道, which makes 5. This shows that repeats count again and that
    // full-width codes are normalized first.
    const QList<std::pair<QString, QString>> pairs = {
        {"100-0005", "東京都"}, {"1000005", "大阪府"}, {"1000005", "東京"},   {"4980000", "三重県"},
        {"1008111", "北海道"},  {"1234567", "大阪府"}, {"1000005", ""},       {"", "大阪府"},
        {"1000005", "大阪府"},  {"4980000", "愛知県"}, {"4980000", "岐阜県"}, {"１００－８１１１", "北海道"}};
    int refused = 0;
    for (const auto &[code, ken] : pairs)
        refused += m_dict->agrees(code, ken) ? 0 : 1;
    QCOMPARE(refused, 5);
    QCOMPARE(m_dict->disagreeing(pairs), refused);
    // An empty list has nothing to refuse and gives 0.
    QCOMPARE(m_dict->disagreeing({}), 0);
}

// ---------------------------------------------------------------- meisi-cli yubin

void TestYubin::cliLookup_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // Every row starts from these arguments, so each lookup uses the packaged dictionary, not a
    // default search.
    const QStringList d{"yubin", "--dict", kDict};
    QTest::newRow("code") << d + QStringList{"1000005"} << 0 << "1000005\t東京都\t千代田区\t丸の内\n" << "";
    QTest::newRow("full width") << d + QStringList{"２３１－０００１"} << 0 << "2310001\t神奈川県\t横浜市中区\t新港\n" << "";
    // One output line per entry. An empty 町域 still ends with its tab, so every line has the same
    // columns.
    QTest::newRow("several") << d + QStringList{"4980000"} << 0 << "4980000\t愛知県\t弥富市\t\n4980000\t三重県\t桑名郡木曽岬町\t\n"
                             << "";
    // For an office, the 番地 is appended to the 町域 in the fourth column and the office name fills a
    // fifth.
    QTest::newRow("office") << d + QStringList{"100-8111"} << 0 << "1008111\t東京都\t千代田区\t千代田１－１\t宮内庁\n" << "";
    // Failure codes: 1 for an unknown code or a missing dictionary, with the message on standard
    // error and nothing on standard output.
    QTest::newRow("unknown") << d + QStringList{"1234567"} << 1 << "" << "郵便番号 1234567 は辞書にありません。\n";
    QTest::newRow("address") << d + QStringList{"--address", "東京都渋谷区神宮前"} << 0 << "1500001\t東京都\t渋谷区\t神宮前\n"
                             << "";
    // The "１丁目" after the district is ignored, as in the form lookups.
    QTest::newRow("address with 丁目") << d + QStringList{"--address", "渋谷区神宮前１丁目"} << 0 << "1500001\t東京都\t渋谷区\t神宮前\n"
                             << "";
    QTest::newRow("no dictionary") << QStringList{"yubin", "--dict", "/nonexistent/yubin.db", "1000005"} << 1 << ""
                                   << "郵便番号辞書「/nonexistent/yubin.db」がありません。\n";
    // A code and --address together exit with 2. The error text is not compared for this row.
    QTest::newRow("two modes") << d + QStringList{"1000005", "--address", "東京都"} << 2 << "" << "";
}

void TestYubin::cliLookup()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const Run r = runCli(args);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, out);
    // Only an exit of 2 skips the comparison of standard error.
    if (exitCode != 2)
        QCOMPARE(r.err, err);
}

void TestYubin::cliSaysMoreMatched()
{
    // 府中市 matches more addresses than are printed. The output stops at 50 lines, says so on
    // standard error, and still exits 0.
    const Run r = runCli({QStringLiteral("yubin"), QStringLiteral("--dict"), kDict, QStringLiteral("--address"), QStringLiteral("府中市")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out.count(QLatin1Char('\n')), 50);
    // Both 府中市 come first, the municipalities themselves.
    QVERIFY(r.out.startsWith(QStringLiteral("1830000\t東京都\t府中市\t\n7260000\t広島県\t府中市\t\n")));
    QCOMPARE(r.err, QStringLiteral("50件までを表示しました。ほかにも該当する住所があります。\n"));
}

void TestYubin::cliImport()
{
    // The import works on a copy of the dictionary in a temporary directory, so the staged file
    // that other tests read stays unchanged. The copy is made owner-writable in case the staged
    // file is read-only.
    QTemporaryDir dir;
    const QString dict = dir.filePath(QStringLiteral("yubin.db"));
    QVERIFY(QFile::copy(kDict, dict));
    QFile(dict).setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    QString ken;
    ken += kenAllRow("13101", "1000000", "東京都", "千代田区", "以下に掲載がない場合");
    ken += kenAllRow("13101", "1000005", "東京都", "千代田区", "丸の内（次のビルを除く）");
    // Two rows share the new code 9990001. The bracketed note of the first is removed, so the
    // lookup gives 新町 and then 新町二番.
    ken += kenAllRow("99999", "9990001", "東京都", "新市", "新町（１～３丁目）");
    ken += kenAllRow("99999", "9990001", "東京都", "新市", "新町二番");
    const QString kenPath = dir.filePath(QStringLiteral("KEN_ALL.CSV"));
    writeCp932(kenPath, ken);
    const QString jigPath = dir.filePath(QStringLiteral("JIGYOSYO.CSV"));
    writeCp932(jigPath, jigyosyoRow("新市役所", "東京都", "新市", "新町", "１－１", "9998501"));

    // Japan Post's files replace the whole dictionary.
    Run r = runCli({"yubin", "--dict", dict, "--import", kenPath, "--office", jigPath});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("住所 4 件、事業所 1 件")), qPrintable(r.out));
    QCOMPARE(runCli({"yubin", "--dict", dict, "999-0001"}).out,
             QStringLiteral("9990001\t東京都\t新市\t新町\n9990001\t東京都\t新市\t新町二番\n"));
    QCOMPARE(runCli({"yubin", "--dict", dict, "9998501"}).out, QStringLiteral("9998501\t東京都\t新市\t新町１－１\t新市役所\n"));
    // Exit 1 for a packaged code shows that the import replaced the dictionary instead of adding
    // to it.
    QCOMPARE(runCli({"yubin", "--dict", dict, "2310001"}).exitCode, 1);  // the packaged data is gone
    {
        // Reads the counts straight from the file: 4 districts and 1 office, matching the report
        // above. The object is destroyed at the closing brace.
        yubin::Dictionary d(dict);
        QCOMPARE(d.districtCount(), 4);
        QCOMPARE(d.officeCount(), 1);
    }

    // A malformed file is refused before anything changes.
    const QString badPath = dir.filePath(QStringLiteral("BAD.CSV"));
    // The short row is the fifth line, after the four good ones, and the error must name "5 行目".
    // The office lookup afterwards shows the earlier import is still in place.
    writeCp932(badPath, ken + QStringLiteral("13101,\"100\",\"1000001\"\r\n"));
    r = runCli({"yubin", "--dict", dict, "--import", badPath});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("5 行目")), qPrintable(r.err));
    QCOMPARE(runCli({"yubin", "--dict", dict, "9998501"}).exitCode, 0);

    // Without JIGYOSYO.CSV the offices stay.
    writeCp932(kenPath, kenAllRow("13101", "1000005", "東京都", "千代田区", "丸の内"));
    r = runCli({"yubin", "--dict", dict, "--import", kenPath});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(runCli({"yubin", "--dict", dict, "9990001"}).exitCode, 1);
    QCOMPARE(runCli({"yubin", "--dict", dict, "9998501"}).out, QStringLiteral("9998501\t東京都\t新市\t新町１－１\t新市役所\n"));

    // A file with no address at all does not empty the dictionary.
    writeCp932(kenPath, QString());
    r = runCli({"yubin", "--dict", dict, "--import", kenPath});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(runCli({"yubin", "--dict", dict, "1000005"}).exitCode, 0);
}

// Japan Post's files are read as strictly as card files: UTF-8 (as its
// utf_ken_all.csv) or Shift-JIS, a byte that is no character or a control
// character refused naming the file, line and column, the dictionary
// unchanged.
void TestYubin::cliImportReadsStrictly_data()
{
    QTest::addColumn<QByteArray>("kenAll");
    QTest::addColumn<QByteArray>("jigyosyo");
    QTest::addColumn<QStringList>("said");  // parts of the error; none: imported

    // Both rows are valid. Each broken case below corrupts 旧町 in the second row, which is why the
    // errors name "2行目の「町域名」".
    const QString ken = kenAllRow("99999", "9990001", "東京都", "新市", "新町") + kenAllRow("99999", "9990002", "東京都", "新市", "旧町");
    const QByteArray jig = cp932::encode(jigyosyoRow("新市役所", "東京都", "新市", "新町", "１－１", "9998501"));
    QTest::newRow("UTF-8") << ken.toUtf8() << jig << QStringList();
    // A UTF-8 byte-order mark is accepted. The empty office data means the command gets no
    // --office argument.
    QTest::newRow("UTF-8 with a byte-order mark") << QByteArray("\xEF\xBB\xBF") + ken.toUtf8() << QByteArray() << QStringList();
    QByteArray bad = cp932::encode(ken);
    // The error must quote the offending pair as "0x82 0xFF".
    bad.replace(cp932::encode(QStringLiteral("旧町")), QByteArray("\x8B\x8C\x82\xFF"));
    QTest::newRow("Shift-JIS, a byte that is no character") << bad << QByteArray()
                                                             << QStringList{"KEN_ALL.CSV", "2行目の「町域名」", "Shift-JIS (cp932) として読めないバイト（0x82 0xFF）"};
    QByteArray nul = cp932::encode(ken);
    // The length 3 is given explicitly so that the NUL byte is part of the data and not taken as
    // the end of the string.
    nul.replace(cp932::encode(QStringLiteral("旧町")), QByteArray("\x8B\x8C\0", 3));
    QTest::newRow("NUL") << nul << QByteArray() << QStringList{"KEN_ALL.CSV", "2行目の「町域名」", "制御文字（U+0000）"};
    QByteArray cut = ken.toUtf8();
    cut.replace(QStringLiteral("旧町").toUtf8(), QByteArray("\xE6\x97"));
    QTest::newRow("UTF-8 with a character cut short") << cut << QByteArray() << QStringList{"KEN_ALL.CSV", "2行目の「町域名」", "壊れて"};
    QByteArray badJig = jig;
    // Corrupts the office name in the only JIGYOSYO row, so the error names JIGYOSYO.CSV, row 1
    // and the column 大口事業所名.
    badJig.replace(cp932::encode(QStringLiteral("役所")), QByteArray("\x81\x7F"));
    QTest::newRow("JIGYOSYO, a byte that is no character")
        << cp932::encode(ken) << badJig << QStringList{"JIGYOSYO.CSV", "1行目の「大口事業所名」", "0x81 0x7F"};
}

void TestYubin::cliImportReadsStrictly()
{
    QFETCH(QByteArray, kenAll);
    QFETCH(QByteArray, jigyosyo);
    QFETCH(QStringList, said);
    QTemporaryDir dir;
    const QString dict = dir.filePath(QStringLiteral("yubin.db"));
    QVERIFY(QFile::copy(kDict, dict));
    QFile(dict).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // Writes the bytes under the given name in the temporary directory and returns the full path,
    // or an empty string when the file cannot be opened.
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write(bytes);
        return f.fileName();
    };
    QStringList args{"yubin", "--dict", dict, "--import", write(QStringLiteral("KEN_ALL.CSV"), kenAll)};
    // --office is passed only when the case has office bytes.
    if (!jigyosyo.isEmpty())
        args << "--office" << write(QStringLiteral("JIGYOSYO.CSV"), jigyosyo);
    const Run r = runCli(args);
    // On success, looking up 999-0002 must find 旧町, which shows that the second row, the one the
    // broken cases corrupt, was decoded correctly.
    if (said.isEmpty()) {
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(runCli({"yubin", "--dict", dict, "999-0002"}).out, QStringLiteral("9990002\t東京都\t新市\t旧町\n"));
        return;
    }
    QCOMPARE(r.exitCode, 1);
    for (const QString &part : said)
        QVERIFY2(r.err.contains(part), qPrintable(r.err));
    // On failure, the packaged data must still answer 1000005, which shows the refused import
    // changed nothing.
    QCOMPARE(runCli({"yubin", "--dict", dict, "1000005"}).out, QStringLiteral("1000005\t東京都\t千代田区\t丸の内\n"));
}

void TestYubin::installedWithTheTree()
{
    // tamsel_setup copies the staged tree; the installed meisi-cli finds the
    // dictionary beside itself.
    TempDriveMap map;
    // The desktop folder is created under the mapped drive c before setup runs.
    QVERIFY(QDir().mkpath(map.root() + QStringLiteral("/c/Documents and Settings/All Users/デスクトップ")));
    QProcess setup;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // TAMSEL_DRIVES points the setup at the mapped root. DISPLAY and QT_QPA_PLATFORM are removed
    // from its environment, so the install runs without this test's display settings.
    env.insert(QStringLiteral("TAMSEL_DRIVES"), map.root());
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    setup.setProcessEnvironment(env);
    // Installs to drive D and waits up to 300 seconds.
    setup.start(QStringLiteral(MEDIUM_DIR "/tamsel_setup"), {QStringLiteral("--install"), QStringLiteral("D")});
    QVERIFY(setup.waitForFinished(300000));
    QCOMPARE(setup.exitCode(), 0);
    const QString bin = map.drive(QStringLiteral("d")) + QStringLiteral("/tamsel/bin/");
    QVERIFY(QFileInfo(bin + QStringLiteral("yubin.db")).isFile());
    QProcess cli;
    // No --dict is given here, so the installed meisi-cli has to find yubin.db on its own for
    // 1500001 to resolve.
    cli.start(bin + QStringLiteral("meisi-cli"), {QStringLiteral("yubin"), QStringLiteral("1500001")});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()), QStringLiteral("1500001\t東京都\t渋谷区\t神宮前\n"));
}

// ---------------------------------------------------------------- screens

Tmeisi_toroku *TestYubin::openToroku()
{
    // Opens the registration screen and clears its form when the cast succeeds. It then empties
    // the prompter's records, queued answers and picks, so each screen test starts with no
    // leftover replies.
    m_env->mainForm()->openScreen(QStringLiteral("meisi_toroku"));
    auto *s = qobject_cast<Tmeisi_toroku *>(m_env->mainForm()->currentScreen());
    if (s)
        s->Button_clrClick();
    m_env->prompter.clear();
    m_env->prompter.answers.clear();
    m_env->prompter.picks.clear();
    return s;
}

void TestYubin::typeCode(QLineEdit *e, const QString &code)
{
    // As typed (keyClicks takes ASCII only; insert() is an edit as well).
    e->setFocus();
    // selectAll makes the insert replace the old text instead of adding to it. Return then
    // triggers the lookup.
    e->selectAll();
    e->insert(code);
    QTest::keyClick(e, Qt::Key_Return);
}

void TestYubin::registrationFillsFromCode()
{
    Tmeisi_toroku *s = openToroku();
    QVERIFY(s);
    // Each of the three blocks, with the code written each way.
    const struct {
        const char *prefix;
        const char *code;
    } blocks[] = {{"Edit_c_", "1000005"}, {"Edit_c_r_", "100-0005"}, {"Edit_p_", "１００－０００５"}};
    for (const auto &b : blocks) {
        const QByteArray p(b.prefix);
        // The widget names are built from the block prefix, e.g. "Edit_c_r_" plus "yubin".
        typeCode(edit(s, p + "yubin"), QString::fromUtf8(b.code));
        QCOMPARE(edit(s, p + "jyusyo_ken")->text(), QStringLiteral("東京都"));
        QCOMPARE(edit(s, p + "jyusyo_si")->text(), QStringLiteral("千代田区"));
        QCOMPARE(edit(s, p + "jyusyo_tyo")->text(), QStringLiteral("丸の内"));
    }
    // A single known code fills the block without any message, list or question.
    QCOMPARE(m_env->prompter.all, QStringList());

    // An unknown code says so and changes nothing.
    typeCode(edit(s, "Edit_c_yubin"), QStringLiteral("1234567"));
    QCOMPARE(m_env->prompter.infos, QStringList{QStringLiteral("〒1234567 は郵便番号辞書にありません。")});
    QCOMPARE(edit(s, "Edit_c_jyusyo_tyo")->text(), QStringLiteral("丸の内"));
    // A card loaded into the form keeps its address when the focus passes 〒.
    m_env->prompter.clear();
    // setText, unlike the insert in typeCode, is not an edit as typed. Although 4980000 would
    // bring up a pick list, nothing is offered and the fields keep 東京都.
    edit(s, "Edit_c_yubin")->setText(QStringLiteral("4980000"));
    QTest::keyClick(edit(s, "Edit_c_yubin"), Qt::Key_Return);
    QCOMPARE(m_env->prompter.all, QStringList());
    QCOMPARE(edit(s, "Edit_c_jyusyo_ken")->text(), QStringLiteral("東京都"));
}

void TestYubin::registrationSeveralDistrictsAndOffice()
{
    Tmeisi_toroku *s = openToroku();
    // Several districts: a pick list; the pick fills the block.
    m_env->prompter.picks = {1};
    typeCode(edit(s, "Edit_c_yubin"), QStringLiteral("4980000"));
    QCOMPARE(m_env->prompter.offered.size(), 1);
    // Each list line is the hyphenated code, two spaces, then the address.
    QCOMPARE(m_env->prompter.offered[0],
             QStringList({QStringLiteral("498-0000  愛知県弥富市"), QStringLiteral("498-0000  三重県桑名郡木曽岬町")}));
    QCOMPARE(edit(s, "Edit_c_jyusyo_ken")->text(), QStringLiteral("三重県"));
    QCOMPARE(edit(s, "Edit_c_jyusyo_si")->text(), QStringLiteral("桑名郡木曽岬町"));
    QCOMPARE(edit(s, "Edit_c_jyusyo_tyo")->text(), QString());

    // Cancelling the list changes nothing.
    s->Button_clrClick();
    m_env->prompter.clear();
    // No pick is queued this time, so the list is cancelled and the block stays empty.
    typeCode(edit(s, "Edit_c_r_yubin"), QStringLiteral("0028089"));
    QCOMPARE(m_env->prompter.offered.size(), 1);
    QCOMPARE(edit(s, "Edit_c_r_jyusyo_ken")->text(), QString());

    // An office code: its name and full address, the name into 社名.
    typeCode(edit(s, "Edit_c_yubin"), QStringLiteral("1008111"));
    QCOMPARE(edit(s, "Edit_kaisya_name")->text(), QStringLiteral("宮内庁"));
    QCOMPARE(edit(s, "Edit_c_jyusyo_ken")->text(), QStringLiteral("東京都"));
    QCOMPARE(edit(s, "Edit_c_jyusyo_si")->text(), QStringLiteral("千代田区"));
    QCOMPARE(edit(s, "Edit_c_jyusyo_tyo")->text(), QStringLiteral("千代田"));
    QCOMPARE(edit(s, "Edit_c_banti")->text(), QStringLiteral("１－１"));
    // ... and into 名称 on the contact page.
    typeCode(edit(s, "Edit_c_r_yubin"), QStringLiteral("1008994"));
    QCOMPARE(edit(s, "Edit_c_r_meisyo")->text(), QStringLiteral("東京中央郵便局"));
    QCOMPARE(edit(s, "Edit_c_r_banti")->text(), QStringLiteral("２丁目７－２"));
    // No replacement question was asked, because both blocks were empty when their codes were
    // typed.
    QCOMPARE(m_env->prompter.asked, QStringList());
}

void TestYubin::registrationAsksBeforeReplacing()
{
    Tmeisi_toroku *s = openToroku();
    QLineEdit *ken = edit(s, "Edit_c_jyusyo_ken"), *si = edit(s, "Edit_c_jyusyo_si"), *tyo = edit(s, "Edit_c_jyusyo_tyo");
    // The same case runs twice, first refusing and then accepting the replacement of 大阪府.
    for (bool yes : {false, true}) {
        ken->setText(QStringLiteral("大阪府"));
        si->clear();
        // The 町域 starts with the dictionary's 丸の内 and only adds the 番地, so it needs no question
        // and keeps its text.
        tyo->setText(QStringLiteral("丸の内２－７－３"));  // goes on with the 番地: no question for it
        m_env->prompter.clear();
        m_env->prompter.answers = {yes};
        typeCode(edit(s, "Edit_c_yubin"), QStringLiteral("1000005"));
        // Exactly one question comes, and it is about the prefecture alone.
        QCOMPARE(m_env->prompter.asked.size(), 1);
        QVERIFY2(m_env->prompter.asked[0].contains(QStringLiteral("「大阪府」→「東京都」")), qPrintable(m_env->prompter.asked[0]));
        QVERIFY(!m_env->prompter.asked[0].contains(QStringLiteral("丸の内２")));
        QCOMPARE(ken->text(), yes ? QStringLiteral("東京都") : QStringLiteral("大阪府"));
        QCOMPARE(si->text(), QStringLiteral("千代田区"));  // empty: filled either way
        QCOMPARE(tyo->text(), QStringLiteral("丸の内２－７－３"));
    }
}

void TestYubin::registrationFindsCode()
{
    Tmeisi_toroku *s = openToroku();
    QLineEdit *yubinEdit = edit(s, "Edit_p_yubin"), *ken = edit(s, "Edit_p_jyusyo_ken");
    // F4 in the block: the most specific district; what was empty completed.
    edit(s, "Edit_p_jyusyo_si")->setText(QStringLiteral("渋谷区"));
    edit(s, "Edit_p_jyusyo_tyo")->setText(QStringLiteral("神宮前５－１"));
    QTest::keyClick(edit(s, "Edit_p_jyusyo_tyo"), Qt::Key_F4);
    QCOMPARE(yubinEdit->text(), QStringLiteral("150-0001"));
    QCOMPARE(ken->text(), QStringLiteral("東京都"));
    QCOMPARE(edit(s, "Edit_p_jyusyo_tyo")->text(), QStringLiteral("神宮前５－１"));
    QCOMPARE(m_env->prompter.all, QStringList());

    // The button in 県, with several candidates: a list, then a question
    // before another code replaces the one there.
    ken->setText(QStringLiteral("愛知県"));
    edit(s, "Edit_p_jyusyo_si")->setText(QStringLiteral("清須市"));
    edit(s, "Edit_p_jyusyo_tyo")->setText(QStringLiteral("春日"));
    QAction *button = ken->findChild<QAction *>(QStringLiteral("Edit_p_jyusyo_ken_yubin_kensaku"));
    QVERIFY(button);
    // Pick 0 takes the first line (452-0961), and answering yes allows the replacement.
    m_env->prompter.picks = {0};
    m_env->prompter.answers = {true};
    button->trigger();
    QCOMPARE(m_env->prompter.offered.size(), 1);
    QVERIFY(m_env->prompter.offered[0].size() > 1);
    QVERIFY(m_env->prompter.offered[0][0].startsWith(QStringLiteral("452-0961  愛知県清須市春日")));
    QCOMPARE(m_env->prompter.asked, QStringList{QStringLiteral("〒150-0001 を 452-0961 に置き換えますか？")});
    QCOMPARE(yubinEdit->text(), QStringLiteral("452-0961"));

    // Nothing typed: a message.
    s->Button_clrClick();
    m_env->prompter.clear();
    // After the form is cleared there is nothing to look up, so F4 only shows the info message.
    QTest::keyClick(ken, Qt::Key_F4);
    QCOMPARE(m_env->prompter.infos, QStringList{QStringLiteral("〒を探す住所（県・市郡・町村）を入力して下さい")});
}

void TestYubin::wholeAddressInOneField_data()
{
    QTest::addColumn<QStringList>("typed");     // 県, 市郡, 町村 as typed
    QTest::addColumn<QStringList>("expected");  // 県, 市郡, 町村, 〒 after F4
    QTest::addColumn<QString>("offeredLine");   // a line the pick list must hold ("" when none is offered)
    QTest::newRow("whole address in 県") << QStringList{"東京都渋谷区神宮前", "", ""}
                                        << QStringList{"東京都", "渋谷区", "神宮前", "150-0001"} << QString();
    QTest::newRow("with its 番地") << QStringList{"東京都渋谷区神宮前１－２－３", "", ""}
                                  << QStringList{"東京都", "渋谷区", "神宮前１－２－３", "150-0001"} << QString();
    QTest::newRow("town in 市郡, no prefecture") << QStringList{"", "渋谷区神宮前", ""}
                                                << QStringList{"東京都", "渋谷区", "神宮前", "150-0001"} << QString();
    QTest::newRow("already in its fields") << QStringList{"東京都", "渋谷区", "神宮前５－１"}
                                          << QStringList{"東京都", "渋谷区", "神宮前５－１", "150-0001"} << QString();
    // Two municipalities of one name: the list, never a silent first choice.
    QTest::newRow("府中市 in two prefectures") << QStringList{"", "府中市", ""}
                                             << QStringList{"広島県", "府中市", "", ""} << QStringLiteral("広島県府中市");
}

void TestYubin::wholeAddressInOneField()
{
    // An address typed whole into one field and looked up with F4 is put
    // into its fields, never doubled (東京都渋谷区神宮前渋谷区神宮前).
    QFETCH(QStringList, typed);
    QFETCH(QStringList, expected);
    QFETCH(QString, offeredLine);
    Tmeisi_toroku *s = openToroku();
    s->Button_clrClick();
    QLineEdit *fields[] = {edit(s, "Edit_p_jyusyo_ken"), edit(s, "Edit_p_jyusyo_si"), edit(s, "Edit_p_jyusyo_tyo")};
    for (int i = 0; i < 3; ++i)
        fields[i]->setText(typed[i]);
    m_env->prompter.clear();
    // The lookup starts from the field the address was typed into: 県 unless it is empty, otherwise
    // 市郡.
    QLineEdit *typedIn = fields[0]->text().isEmpty() ? fields[1] : fields[0];
    if (!offeredLine.isEmpty()) {
        // Answer the list with the line naming the wanted prefecture.
        m_env->prompter.pickBy = [offeredLine](const QStringList &lines) {
            for (int i = 0; i < lines.size(); ++i)
                if (lines[i].contains(offeredLine))
                    return i;
            return -1;
        };
    }
    QTest::keyClick(typedIn, Qt::Key_F4);
    // Without a list, no error may be shown. With one, both 府中市 must be offered so the user
    // chooses.
    if (offeredLine.isEmpty()) {
        QCOMPARE(m_env->prompter.errors, QStringList());
    } else {
        QCOMPARE(m_env->prompter.offered.size(), 1);
        const QString lines = m_env->prompter.offered[0].join('\n');
        QVERIFY2(lines.contains(QStringLiteral("東京都府中市")) && lines.contains(QStringLiteral("広島県府中市")), qPrintable(lines));
    }
    for (int i = 0; i < 3; ++i)
        QCOMPARE(fields[i]->text(), expected[i]);
    // The 〒 field is checked only for rows that expect a code; the 府中市 row leaves it unchecked.
    if (!expected[3].isEmpty())
        QCOMPARE(edit(s, "Edit_p_yubin")->text(), expected[3]);
}

void TestYubin::inquiryOnlyInEditMode()
{
    // Opens the inquiry screen from the shared environment, which is still there after the
    // registration tests.
    m_env->mainForm()->openScreen(QStringLiteral("meisi_syokai"));
    auto *s = qobject_cast<Tmeisi_syokai *>(m_env->mainForm()->currentScreen());
    QVERIFY(s);
    m_env->prompter.clear();
    QLineEdit *yubinEdit = edit(s, "cxDBTextEdit_p_yubin");
    // View mode: the detail is read-only and nothing is looked up.
    typeCode(yubinEdit, QStringLiteral("2310001"));
    QCOMPARE(edit(s, "cxDBTextEdit_p_ken")->text(), QString());
    // After switching to edit mode, the same code fills 県, 市郡 and 町村 of the detail.
    s->SpeedButton_syuseiClick();
    typeCode(yubinEdit, QStringLiteral("2310001"));
    QCOMPARE(edit(s, "cxDBTextEdit_p_ken")->text(), QStringLiteral("神奈川県"));
    QCOMPARE(edit(s, "cxDBTextEdit_p_si")->text(), QStringLiteral("横浜市中区"));
    QCOMPARE(edit(s, "cxDBTextEdit_p_tyo")->text(), QStringLiteral("新港"));
    // The office name goes to 社名 of the detail.
    typeCode(edit(s, "cxDBTextEdit_c_yubin"), QStringLiteral("1008111"));
    QCOMPARE(edit(s, "cxDBTextEdit_c_syamei")->text(), QStringLiteral("宮内庁"));
    QCOMPARE(edit(s, "cxDBTextEdit_banti")->text(), QStringLiteral("１－１"));
    QCOMPARE(m_env->prompter.all, QStringList());
}

QTEST_MAIN(TestYubin)
#include "test_yubin.moc"
