// meisi-cli end to end: the built program run on rosters made here.
#include "core/card.h"
#include "core/profile.h"
#include "db/cardstore.h"
#include "db/firebird.h"
#include "support/drive_map.h"
#include "support/fb_server.h"
#include "support/roster_fixture.h"
#include "support/run_program.h"
#include "support/station.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

#include <algorithm>

namespace {

// Path of the built program in the staging folder that the build defines. Every run in this file
// starts this binary as a separate process, so the tests check the staged program and not code
// linked into the test.
const QString kCli = QStringLiteral(STAGE_DIR "/bin/meisi-cli");

using Run = ProgramRun;

// Runs the program once with the given arguments and feeds input on standard input. The result
// carries exitCode, out and err, which the tests compare.
Run runCli(const QStringList &args, const QByteArray &input = {}) { return runProgram(kCli, args, input); }

// Splits program output into lines for comparison. The trailing newline leaves an empty last
// element, which is dropped: "1\n2\n" gives {"1","2"} and empty output gives an empty list.
QStringList lines(const QString &text)
{
    QStringList l = text.split(QLatin1Char('\n'));
    // Only the one trailing empty entry is removed. Blank lines inside the output stay, so an
    // expected empty line is still compared.
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

// A workstation: a roster from the delivered scripts, a local database with
// the delivered tables and an environment file naming both.
class Workstation {
public:
    // Builds the roster from the delivered scripts, with or without the search indexes. The
    // default keeps them, so most tests see a roster that is up to date.
    explicit Workstation(TempRoster::Indexes indexes = TempRoster::WithIndexes) : roster(TempRoster::FromScripts, indexes)
    {
        // The local database folder is made inside the workstation's temporary directory and holds
        // copies of every file in the staged LocalDb. The program can then use the local tables
        // without touching the staged files.
        const QString local = dir.filePath(QStringLiteral("LocalDb"));
        QDir().mkpath(local);
        const QDir staged(QStringLiteral(STAGE_DIR "/LocalDb"));
        for (const QString &f : staged.entryList(QDir::Files))
            QFile::copy(staged.filePath(f), local + QLatin1Char('/') + f);
        // Writes the environment file that cli() passes with --ini. It names the roster under the
        // current-database entry and the local database folder. Both already exist at this point,
        // so any run can find them.
        ProfileFile env(ini());
        env.write(env::kCurrentDb, env::kPath, roster.path());
        env.write(env::kLocalDbPath, env::kPath, local);
    }

    // The environment file lives in the temporary directory and is removed with it.
    QString ini() const { return dir.filePath(QStringLiteral("kankyo_meisi.ini")); }

    // The program opens the roster with an engine of its own, which needs the
    // file to itself: the test lets go of it while the program runs.
    Run cli(const QStringList &args, const QByteArray &input = {})
    {
        // The test closes its own connection before the run and reopens it afterwards, in this
        // order. While the test holds the file, the program's engine cannot open it. Helpers such
        // as exec and scalar that are used between runs rely on the reopened connection.
        roster.db().close();
        // --ini comes first, so the given arguments follow it, including a --roster that overrides
        // the file's roster.
        Run r = runCli(QStringList{QStringLiteral("--ini"), ini()} + args, input);
        roster.db().open();
        return r;
    }

    // Inserts one T_MEISI row holding M_NO and each column given in the map, with a named
    // parameter per key. An empty map inserts only the number. The number is returned unchanged.
    int addCard(int mNo, const QVariantMap &values)
    {
        QStringList cols{QStringLiteral("M_NO")}, marks{QStringLiteral(":M_NO")};
        QVariantMap params = values;
        params.insert(QStringLiteral("M_NO"), mNo);
        for (auto it = values.begin(); it != values.end(); ++it) {
            cols << it.key();
            marks << QLatin1Char(':') + it.key();
        }
        // Column names go into the SQL text as they are, so keys must be real column names. Every
        // value travels as a bound parameter, which keeps quotes such as the one in O'Brien out of
        // the statement text.
        roster.exec(QStringLiteral("insert into T_MEISI (%1) values (%2)").arg(cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                    params);
        return mNo;
    }
    // Adds a category with its number and name. Nothing here checks for an existing number.
    void addCategory(int catNo, const QString &name)
    {
        roster.exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (:n, :name)"),
                    {{QStringLiteral("n"), catNo}, {QStringLiteral("name"), name}});
    }
    // Files card mNo under category catNo with a T_KANREN row. Neither number is checked against
    // the other tables here.
    void link(int mNo, int catNo)
    {
        roster.exec(QStringLiteral("insert into T_KANREN (M_NO, CAT_NO) values (:m, :c)"),
                    {{QStringLiteral("m"), mNo}, {QStringLiteral("c"), catNo}});
    }

    // Declared before dir, so the roster is built in the initialiser list before the constructor
    // body creates folders and the environment file in dir.
    TempRoster roster;
    QTemporaryDir dir;
};

// The sample roster of the search and export tests.
void fillSample(Workstation &w)
{
    // Builds one sample card. Every card shares the industry 製造業, the registration date 2021-04-01
    // and KAISYA_ZENGO 1, and the expected lines of sampleLine depend on these shared values.
    auto card = [&](int no, const QString &sei, const QString &mei, const QString &yomi, const QString &kaisya,
                    const QString &si, const QString &tel) {
        QVariantMap v{{QStringLiteral("SIMEI_MAE"), sei},   {QStringLiteral("SIMEI_ATO"), mei},
                      {QStringLiteral("YOMI"), yomi},       {QStringLiteral("KAISYA_NAME"), kaisya},
                      {QStringLiteral("C_JYUSYO_SI"), si},  {QStringLiteral("C_TEL"), tel},
                      {QStringLiteral("GYOSYU_NAME"), QStringLiteral("製造業")},
                      {QStringLiteral("TOROKUBI"), QDate(2021, 4, 1)}, {QStringLiteral("KAISYA_ZENGO"), 1}};
        // Drops empty text values before the insert so those columns stay null. Only strings are
        // tested, so the date and the number always remain. For card 3, the empty company and
        // phone are removed and list as empty columns.
        for (auto it = v.begin(); it != v.end();)
            it = it.value().toString().isEmpty() && it.value().typeId() == QMetaType::QString ? v.erase(it) : ++it;
        w.addCard(no, v);
    };
    // Cards 1, 2, 3 and 5, with no card 4. The search rows expect cards in this number order.
    card(1, QStringLiteral("山田"), QStringLiteral("太郎"), QStringLiteral("ﾔﾏﾀﾞ ﾀﾛｳ"), QStringLiteral("山田商事"),
         QStringLiteral("千代田区"), QStringLiteral("03-1111-2222"));
    // Card 2's company holds an apostrophe, which the quote-in-company search row looks for.
    card(2, QStringLiteral("山本"), QStringLiteral("花子"), QStringLiteral("ﾔﾏﾓﾄ ﾊﾅｺ"), QStringLiteral("O'Brien商会"),
         QStringLiteral("港区"), QStringLiteral("03-3333-4444"));
    card(3, QStringLiteral("小山"), QStringLiteral("次郎"), QStringLiteral("ｺﾔﾏ ｼﾞﾛｳ"), QString(), QStringLiteral("横浜市"),
         QString());
    // The family name 髙 is used by the NEC kanji search row.
    card(5, QStringLiteral("髙橋"), QStringLiteral("一郎"), QStringLiteral("ﾀｶﾊｼ ｲﾁﾛｳ"), QStringLiteral("髙橋工業"),
         QStringLiteral("大阪市"), QStringLiteral("06-5555-6666"));
    // Category 20 gets no card. As a result, --and with it finds nothing, while --or with it adds
    // nothing.
    w.addCategory(3, QStringLiteral("取引先"));
    w.addCategory(12, QStringLiteral("友人"));
    w.addCategory(20, QStringLiteral("空"));
    // Card 1 is in categories 3 and 12, card 2 in 3, card 5 in 12, and card 3 in none. So --and
    // 3,12 finds only card 1, and --or 3,12 finds cards 1, 2 and 5.
    w.link(1, 3);
    w.link(1, 12);
    w.link(2, 3);
    w.link(5, 12);
}

// The list line of each card of the sample roster: number, family and given
// name, city, district, company, industry, phone, reading; null as empty.
QString sampleLine(int mNo)
{
    // Expected search line per sample card: nine tab-separated fields. The fifth, the district, is
    // empty for every card because fillSample sets none. An unknown number gives an empty string.
    static const QMap<int, QString> lines{
        {1, QStringLiteral("1\t山田\t太郎\t千代田区\t\t山田商事\t製造業\t03-1111-2222\tﾔﾏﾀﾞ ﾀﾛｳ")},
        {2, QStringLiteral("2\t山本\t花子\t港区\t\tO'Brien商会\t製造業\t03-3333-4444\tﾔﾏﾓﾄ ﾊﾅｺ")},
        {3, QStringLiteral("3\t小山\t次郎\t横浜市\t\t\t製造業\t\tｺﾔﾏ ｼﾞﾛｳ")},
        {5, QStringLiteral("5\t髙橋\t一郎\t大阪市\t\t髙橋工業\t製造業\t06-5555-6666\tﾀｶﾊｼ ｲﾁﾛｳ")},
    };
    return lines.value(mNo);
}

}  // namespace

// Each private slot is one QtTest test function. A slot ending in _data supplies the rows for the
// slot of the same name.
class TestCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void noWidgetLibraries();
    void search_data();
    void search();
    void searchOutsideJis0208_data();
    void searchOutsideJis0208();
    void searchLineFormat();
    void searchCount();
    void unknownCategory();
    void unsearchableCharacter();
    void indexes();
    void upgrade();
    void historyDeletedUndelete();
    void backupWhileFourAdd();
    void exportList_data();
    void exportList();
    void transferFormats_data();
    void transferFormats();
    void importAndDuplicates();
    void importTabSeparated();
    void postcards_data();
    void postcards();
    void postcardsUnknownCard();
    void mailingByCategoryInYubinOrder();
    void labelsOnASheet();
    void envelopes_data();
    void envelopes();
    void jointNames();
    void jointNamesOnAnOlderRoster();
    void postcardsTateAndNoAddress_data();
    void postcardsTateAndNoAddress();
    void cardsAdd();
    void cardsAddBadInput_data();
    void cardsAddBadInput();
    void usageErrors_data();
    void usageErrors();
    void rosterNames();
    void rosterOnServer();
    void missingRoster_data();
    void missingRoster();
    void helpListsEveryOption();
    void serverRestartedBetweenRuns();
    void serverGoneDuringSaves_data();
    void serverGoneDuringSaves();
    void importStoppedBySignal();
};

// Runs once, before any test function.
void TestCli::initTestCase()
{
    // Stops at once, naming the path, when the staged program is missing or not executable,
    // instead of every test failing on its first run.
    QVERIFY2(QFileInfo(kCli).isExecutable(), qPrintable(kCli));
    // Called before any test builds a Workstation and opens a roster.
    setupEmbeddedFirebird();  // the program inherits the lock folder
}

void TestCli::search_data()
{
    // Arguments that follow "search". Each row runs against a freshly filled sample roster.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QList<int>>("cards");  // the cards listed, in list order

    // With no condition, every card is listed.
    QTest::newRow("all cards") << QStringList{} << QList<int>{1, 2, 3, 5};
    QTest::newRow("family name prefix") << QStringList{"--sei", "山"} << QList<int>{1, 2};
    QTest::newRow("given name and reading") << QStringList{"--yomi", "ﾔﾏ", "--mei", "太"} << QList<int>{1};
    QTest::newRow("quote in company") << QStringList{"--kaisya=O'B"} << QList<int>{2};
    // A company pattern of blanks only still leaves out the card whose company is null. Card 3 has
    // none, so cards 1, 2 and 5 are listed.
    QTest::newRow("blanks only: bare pattern drops nulls") << QStringList{"--kaisya", "  "} << QList<int>{1, 2, 5};
    // The empty --tyo value adds no restriction, even though every sample district is null. The
    // other three conditions together leave only card 1.
    QTest::newRow("city, industry, phone") << QStringList{"--si", "千代", "--gyosyu", "製", "--tel", "03", "--tyo", ""}
                                           << QList<int>{1};
    QTest::newRow("NEC kanji") << QStringList{"--sei", "髙"} << QList<int>{5};
    // Only card 1 is in both categories.
    QTest::newRow("and") << QStringList{"--and", "3,12"} << QList<int>{1};
    QTest::newRow("or") << QStringList{"--or", "3,12"} << QList<int>{1, 2, 5};
    // Repeating 12 and changing the order give the same result as --and 3,12.
    QTest::newRow("and: order and repeats as the checklist holds them") << QStringList{"--and", "12,3,12"} << QList<int>{1};
    QTest::newRow("and with an empty category") << QStringList{"--and", "3,20"} << QList<int>{};
    // Category 20 has no cards, so only those in category 3 remain: cards 1 and 2.
    QTest::newRow("or with an empty category") << QStringList{"--or", "20,3"} << QList<int>{1, 2};
}

void TestCli::search()
{
    QFETCH(QStringList, args);
    QFETCH(QList<int>, cards);

    // Each row gets a new workstation, so no row sees another row's data.
    Workstation w;
    fillSample(w);
    QStringList expected;
    for (int n : cards)
        expected << sampleLine(n);
    // The last line is the count after 件数. An empty result still ends with 件数：0, as the rows that
    // expect no cards require.
    expected << QStringLiteral("件数：%1").arg(cards.size());

    const Run r = w.cli(QStringList{QStringLiteral("search")} + args);
    // Standard error must be empty, not just the exit code zero.
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(lines(r.out), expected);
}

void TestCli::searchOutsideJis0208_data()
{
    // The four ways the engine's comparisons let extra cards through when a
    // condition holds a character outside JIS X 0208, on a roster with the
    // search indexes and on one without.
    QTest::addColumn<bool>("indexed");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QList<int>>("cards");
    // Every case is generated twice, once per roster kind, with the same expected cards. A search
    // must give the same answer whether or not the indexes exist.
    for (const bool indexed : {true, false}) {
        const char *const kind = indexed ? "indexed" : "no indexes";
        // Only the texts that truly start with 髙 are expected: 髙橋 and 髙﨑. Cards 2 (﨑田) and 11 (﨑髙)
        // must not appear.
        QTest::addRow("%s: A, 髙 prefix", kind) << indexed << QStringList{"--sei", "髙"} << QList<int>{1, 10};
        // Adding the given name 太 keeps only card 1, because card 10 has no given name.
        QTest::addRow("%s: A, 髙 and 太", kind) << indexed << QStringList{"--sei", "髙", "--mei", "太"} << QList<int>{1};
        // One character of any kind followed by 﨑 matches 髙﨑 and 宮﨑. 﨑髙 and 﨑田 have 﨑 first, and
        // 宮崎 uses a different character.
        QTest::addRow("%s: B, _ then 﨑", kind) << indexed << QStringList{"--sei", "_﨑"} << QList<int>{10, 12};
        // In addRow's format string, %% prints a single percent sign. The pattern %㈱ expects only
        // card 21, which starts with ㈱; card 20, which starts with ㈲, must stay out.
        QTest::addRow("%s: C, %% then ㈱", kind) << indexed << QStringList{"--kaisya", "%㈱"} << QList<int>{21};
        // Only card 31 has exactly one character before ㍉. Card 30 holds other symbols and must
        // stay out.
        QTest::addRow("%s: D, _ then ㍉", kind) << indexed << QStringList{"--kaisya", "_㍉"} << QList<int>{31};
    }
}

void TestCli::searchOutsideJis0208()
{
    QFETCH(bool, indexed);
    QFETCH(QStringList, args);
    QFETCH(QList<int>, cards);
    Workstation w(indexed ? TempRoster::WithIndexes : TempRoster::WithoutIndexes);
    // Adds a card in which only the non-empty texts are set, so an empty argument leaves that
    // column null.
    auto add = [&w](int no, const char *sei, const char *mei, const char *kaisya) {
        QVariantMap v;
        for (const auto &[col, value] : {std::pair{"SIMEI_MAE", sei}, std::pair{"SIMEI_ATO", mei}, std::pair{"KAISYA_NAME", kaisya}})
            if (*value)
                v.insert(QLatin1String(col), QString::fromUtf8(value));
        w.addCard(no, v);
    };
    add(1, "髙橋", "太郎", "");
    add(2, "﨑田", "太郎", "");
    add(3, "①番", "", "");
    // Four ordinary cards, 山 and 太, that no row expects.
    for (int n = 4; n <= 7; ++n)
        add(n, "山", "太", "");
    add(10, "髙﨑", "", "");
    add(11, "﨑髙", "", "");
    add(12, "宮﨑", "", "");
    add(13, "宮崎", "", "");
    add(20, "", "", "㈲総合学園");
    add(21, "", "", "㈱山田商事");
    add(22, "", "", "総合学園");
    add(30, "", "", "〟⑳");
    add(31, "", "", "A㍉");
    const Run r = w.cli(QStringList{QStringLiteral("search")} + args);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    QList<int> got;
    const QStringList l = lines(r.out);
    // Every line but the last is a card whose first field is its number. The last line, the count,
    // is compared on its own below.
    for (qsizetype i = 0; i + 1 < l.size(); ++i)
        got << l[i].section(QLatin1Char('\t'), 0, 0).toInt();
    QCOMPARE(got, cards);
    // value() returns an empty string when there is no line at all, so empty output fails the
    // comparison instead of reading out of range.
    QCOMPARE(l.value(l.size() - 1), QStringLiteral("件数：%1").arg(cards.size()));
}

void TestCli::searchLineFormat()
{
    Workstation w;
    fillSample(w);
    // A family name holding a line break and a tab, for the second check.
    w.addCard(9, {{QStringLiteral("SIMEI_MAE"), QStringLiteral("改行\n入り\tタブ")}});
    // The prefix 小 selects only card 3 of the sample.
    const Run r = w.cli({QStringLiteral("search"), QStringLiteral("--sei"), QStringLiteral("小")});
    QCOMPARE(r.exitCode, 0);
    // Nine columns, null as empty.
    QCOMPARE(lines(r.out), (QStringList{QStringLiteral("3\t小山\t次郎\t横浜市\t\t\t製造業\t\tｺﾔﾏ ｼﾞﾛｳ"), QStringLiteral("件数：1")}));

    // A tab or line break inside a value cannot break the line.
    const Run all = w.cli({QStringLiteral("search"), QStringLiteral("--sei"), QStringLiteral("改")});
    // The break and the tab each become a blank, and the line keeps its nine fields, eight of them
    // empty.
    QCOMPARE(lines(all.out), (QStringList{QStringLiteral("9\t改行 入り タブ\t\t\t\t\t\t\t"), QStringLiteral("件数：1")}));
}

void TestCli::searchCount()
{
    Workstation w;
    {
        // Inserts all 1234 cards in one transaction on the test's connection. The scope ends, and
        // the transaction is committed, before cli() closes the database and the program reads the
        // roster.
        fb::Transaction tx(w.roster.db());
        fb::Query q(w.roster.db(), tx);
        q.setSql(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE) values (:n, :s)"));
        for (int n = 1; n <= 1234; ++n) {
            q.setParam(QStringLiteral("n"), n);
            q.setParam(QStringLiteral("s"), QStringLiteral("名%1").arg(n));
            q.exec();
        }
        tx.commit();
    }
    const Run r = w.cli({QStringLiteral("search")});
    QCOMPARE(r.exitCode, 0);
    const QStringList l = lines(r.out);
    // 1234 card lines plus the count line.
    QCOMPARE(l.size(), 1235);
    // The count is written with a thousands separator.
    QCOMPARE(l.last(), QStringLiteral("件数：1,234"));
    // Entry 1233 is the last card line. Cards list in number order, so it is card 1234.
    QVERIFY(l.at(1233).startsWith(QStringLiteral("1234\t名1234\t")));
}

void TestCli::unknownCategory()
{
    Workstation w;
    fillSample(w);
    // Category 3 exists; 4 and 99 do not.
    const Run r = w.cli({QStringLiteral("search"), QStringLiteral("--or"), QStringLiteral("3,4,99")});
    // Unknown categories end the run with exit 1 and nothing on standard output. The message lists
    // every unknown number, not only the first.
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QString());
    QCOMPARE(r.err.trimmed(), QStringLiteral("分類番号 4, 99 は登録されていません。"));
}

void TestCli::unsearchableCharacter()
{
    // A search says it cannot search for the character (not that it cannot
    // register it); a pasted JIS twin is searched as its code page 932 twin.
    Workstation w;
    // The card is stored with U+301C. The last search, with U+FF5E, finds it, and the listed name
    // shows U+FF5E.
    w.addCard(1, {{QStringLiteral("SIMEI_MAE"), QStringLiteral("〜線")}});
    // The emoji has no Shift-JIS form. The refusal names the condition 姓 and the character, with
    // exit 1.
    Run r = w.cli({QStringLiteral("search"), QStringLiteral("--sei"), QStringLiteral("山😀")});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err.trimmed(), QStringLiteral("検索条件「姓」の文字「😀」は Shift-JIS にないため検索できません。"));
    // U+E000 lies in the private-use area, and the message calls it 外字 instead of saying it is
    // missing from Shift-JIS.
    r = w.cli({QStringLiteral("search"), QStringLiteral("--sei"), QStringLiteral("\uE000")});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err.trimmed(), QStringLiteral("検索条件「姓」の文字「\uE000」は外字のため検索できません。"));
    r = w.cli({QStringLiteral("search"), QStringLiteral("--sei"), QStringLiteral("～")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.startsWith(QStringLiteral("1\t～線")), qPrintable(r.out));
}

void TestCli::upgrade()
{
    // An older roster: "upgrade" makes what it lacks and lists it; "indexes
    // --add" is one step of it.
    Workstation w;
    // Removes one index and two history triggers, so upgrade has two kinds of things to add.
    w.roster.exec(QStringLiteral("drop index IX_T_MEISI_YOMI"));
    w.roster.exec(QStringLiteral("drop trigger T_MEISI_RIREKI"));
    w.roster.exec(QStringLiteral("drop trigger T_KANREN_RIREKI"));
    Run r = w.cli({QStringLiteral("upgrade")});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    // One line per kind added, each with the number that was missing: one index and two triggers.
    QCOMPARE(lines(r.out), (QStringList{QStringLiteral("追加: 検索用の索引（足りない1個）"), QStringLiteral("追加: 変更履歴（足りない2個）")}));
    // A second run finds nothing to add and says so with exit 0.
    r = w.cli({QStringLiteral("upgrade")});
    QCOMPARE(lines(r.out), QStringList{QStringLiteral("名簿は最新です。追加するものはありません。")});
    // upgrade takes no arguments, so an extra word is a usage error with exit 2.
    QCOMPARE(w.cli({QStringLiteral("upgrade"), QStringLiteral("x")}).exitCode, 2);
}

void TestCli::historyDeletedUndelete()
{
    Workstation w;
    // The category is inserted before card 1 exists; only the link made later appears in the
    // card's history.
    w.roster.exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (3, '取引先')"));
    w.addCard(1, {{QStringLiteral("SIMEI_MAE"), QStringLiteral("山田")}, {QStringLiteral("SIMEI_ATO"), QStringLiteral("太郎")}});
    w.addCard(2, {{QStringLiteral("SIMEI_MAE"), QStringLiteral("鈴木")}, {QStringLiteral("SIMEI_ATO"), QStringLiteral("花子")}});
    // One update changes two columns, and the history lists each changed column as its own line.
    w.roster.exec(QStringLiteral("update T_MEISI set SIMEI_ATO = 'Taro', C_TEL = '03-1' where M_NO = 1"));
    w.roster.exec(QStringLiteral("insert into T_KANREN (M_NO, CAT_NO) values (1, 3)"));
    // Card 1's history, newest first: the category link, the two changed columns, then the insert.
    // Card 2's entries are not listed.
    Run r = w.cli({QStringLiteral("history"), QStringLiteral("1")});
    QCOMPARE(r.exitCode, 0);
    QStringList l = lines(r.out);
    QCOMPARE(l.size(), 4);
    // 日時 利用者 端末 操作 項目 前 後, newest first.
    static const QRegularExpression time(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    for (const QString &line : l) {
        const QStringList f = line.split(QLatin1Char('\t'));
        QCOMPARE(f.size(), 7);
        QVERIFY2(time.match(f[0]).hasMatch(), qPrintable(f[0]));
        // The user field must never be empty.
        QVERIFY(!f[1].isEmpty());
    }
    // A link has no before value; its after value is the category number and name.
    QCOMPARE(l[0].split(QLatin1Char('\t')).mid(3), (QStringList{QStringLiteral("分類追加"), QStringLiteral("分類"), QString(), QStringLiteral("3 取引先")}));
    QCOMPARE(l[1].split(QLatin1Char('\t')).mid(3), (QStringList{QStringLiteral("変更"), card::caption("SIMEI_ATO"), QStringLiteral("太郎"), QStringLiteral("Taro")}));
    // C_TEL was null before the update, so its before value is empty.
    QCOMPARE(l[2].split(QLatin1Char('\t')).mid(3), (QStringList{QStringLiteral("変更"), card::caption("C_TEL"), QString(), QStringLiteral("03-1")}));
    // The insert line has no field and no values.
    QCOMPARE(l[3].split(QLatin1Char('\t')).mid(3), (QStringList{QStringLiteral("追加"), QString(), QString(), QString()}));

    // Deleted, listed, brought back under its number; then once more with
    // the number taken by a new card.
    w.roster.exec(QStringLiteral("delete from T_MEISI where M_NO = 1"));
    w.roster.exec(QStringLiteral("delete from T_KANREN where M_NO = 1"));
    w.roster.exec(QStringLiteral("insert into T_SAKUJYO_NO (M_NO) values (1)"));
    // deleted lists one line of six fields per deleted card. Fields 3 and 4 give the family name
    // and the given name as last changed.
    r = w.cli({QStringLiteral("deleted")});
    QCOMPARE(r.exitCode, 0);
    l = lines(r.out);
    QCOMPARE(l.size(), 1);
    QStringList f = l[0].split(QLatin1Char('\t'));
    QCOMPARE(f.size(), 6);
    QCOMPARE(f[0], QStringLiteral("1"));
    QCOMPARE(f.mid(3), (QStringList{QStringLiteral("山田"), QStringLiteral("Taro"), QString()}));
    // The old number is free, so the card returns under 1 and the program prints that number.
    r = w.cli({QStringLiteral("undelete"), QStringLiteral("1")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("1\n"));
    // Undelete also takes the number off the freed list and brings back the category link to 3.
    QCOMPARE(w.roster.scalar(QStringLiteral("select count(*) from T_SAKUJYO_NO")).toInt(), 0);
    QCOMPARE(w.roster.scalar(QStringLiteral("select CAT_NO from T_KANREN where M_NO = 1")).toInt(), 3);
    QCOMPARE(lines(w.cli({QStringLiteral("deleted")}).out), QStringList());

    // Card 2 is deleted without a freed-number entry, and another card takes number 2 directly.
    w.roster.exec(QStringLiteral("delete from T_MEISI where M_NO = 2"));
    w.roster.exec(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE) values (2, '別人')"));
    r = w.cli({QStringLiteral("undelete"), QStringLiteral("2")});
    QCOMPARE(r.exitCode, 0);
    // With 2 taken, the card returns under the next number, 3. The number goes to standard output
    // and a note about it to standard error.
    QCOMPARE(r.out, QStringLiteral("3\n"));
    QVERIFY2(r.err.contains(QStringLiteral("新しい番号 No 3")), qPrintable(r.err));
    // The card now numbered 3 holds card 2's old content, 鈴木.
    QCOMPARE(w.roster.scalar(QStringLiteral("select SIMEI_MAE from T_MEISI where M_NO = 3")).toString(), QStringLiteral("鈴木"));
    // A second undelete of 2 finds nothing left to restore and fails with exit 1.
    r = w.cli({QStringLiteral("undelete"), QStringLiteral("2")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("削除したカードはありません")), qPrintable(r.err));

    // Erased for good: the card and its history, nothing said elsewhere.
    r = w.cli({QStringLiteral("history"), QStringLiteral("--erase"), QStringLiteral("1")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(lines(w.cli({QStringLiteral("history"), QStringLiteral("1")}).out), QStringList());
    QVERIFY(!w.roster.scalar(QStringLiteral("select M_NO from T_MEISI where M_NO = 1")).isValid());
    // --purge 0 removes every history row.
    r = w.cli({QStringLiteral("history"), QStringLiteral("--purge"), QStringLiteral("0")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(w.roster.scalar(QStringLiteral("select count(*) from T_RIREKI")).toInt(), 0);
    // history with neither a number nor an option is a usage error.
    QCOMPARE(w.cli({QStringLiteral("history")}).exitCode, 2);
    // --retention with a value sets the setting, and without one prints it.
    QCOMPARE(w.cli({QStringLiteral("history"), QStringLiteral("--retention"), QStringLiteral("30")}).exitCode, 0);
    QCOMPARE(w.cli({QStringLiteral("history"), QStringLiteral("--retention")}).out, QStringLiteral("30\n"));
}

void TestCli::indexes()
{
    // A roster of the older program: without the search indexes and the
    // descending card-number index. "indexes" lists them, "--add" makes them.
    Workstation w;
    // Drops the three indexes that the listing below reports.
    for (const char *ix : {"IX_T_MEISI_SIMEI_MAE", "IX_T_KANREN_CAT_NO_M_NO", "IX_T_MEISI_M_NO_DESC"})
        w.roster.exec(QStringLiteral("drop index %1").arg(QLatin1String(ix)));
    Run r = w.cli({QStringLiteral("indexes")});
    // Missing indexes give exit 3, apart from the 1 and 2 of errors, with one なし line per missing
    // index in a fixed order.
    QCOMPARE(r.exitCode, 3);
    QCOMPARE(lines(r.out), (QStringList{QStringLiteral("なし: T_MEISI (SIMEI_MAE)"), QStringLiteral("なし: T_KANREN (CAT_NO, M_NO)"),
                                        QStringLiteral("なし: T_MEISI (M_NO 降順)")}));
    r = w.cli({QStringLiteral("indexes"), QStringLiteral("--add")});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    // Only the closing line is compared; any progress lines before it are not checked.
    QCOMPARE(lines(r.out).last(), QStringLiteral("索引を3個作成しました。"));
    r = w.cli({QStringLiteral("indexes")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(lines(r.out), QStringList{QStringLiteral("索引はすべてあります。")});
    // --now is not an option of indexes, so the run gives exit 2.
    r = w.cli({QStringLiteral("indexes"), QStringLiteral("--now")});
    QCOMPARE(r.exitCode, 2);
}

void TestCli::exportList_data()
{
    QTest::addColumn<QString>("given");    // under drive D:
    QTest::addColumn<QString>("written");  // relative to the drive's folder

    // The list is always written as .xls: another extension is replaced, and a missing one is
    // added.
    QTest::newRow("xls") << QStringLiteral("D:\\out\\名簿一覧表.xls") << QStringLiteral("out/名簿一覧表.xls");
    QTest::newRow("other extension") << QStringLiteral("D:\\out\\list.txt") << QStringLiteral("out/list.xls");
    QTest::newRow("no extension") << QStringLiteral("D:\\out\\list") << QStringLiteral("out/list.xls");
}

void TestCli::exportList()
{
    QFETCH(QString, given);
    QFETCH(QString, written);
    // Maps drive letters to temporary folders for the program, so the D: paths of the rows land in
    // the test's folder.
    TempDriveMap drives;
    // The out folder is made beforehand; these tests do not check whether the program would make
    // it.
    QDir().mkpath(drives.drive(QStringLiteral("d")) + QStringLiteral("/out"));
    Workstation w;
    fillSample(w);

    // The export covers every card, whatever a search would list.
    const Run r = w.cli({QStringLiteral("export"), given});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    const QString file = drives.drive(QStringLiteral("d")) + QLatin1Char('/') + written;
    // Standard output carries the absolute path actually written, so a caller learns the adjusted
    // name.
    QCOMPARE(r.out, QFileInfo(file).absoluteFilePath() + QLatin1Char('\n'));

    // A Python helper reads the workbook and prints JSON: problems, then sheets with ncols and
    // rows. In each row, cells are keyed by column number and hold a type and a value.
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(SOURCE_DIR "/tests/support/xls_dump.py"), file});
    QVERIFY(py.waitForFinished(-1));
    QCOMPARE(py.exitCode(), 0);
    const QJsonObject book = QJsonDocument::fromJson(py.readAllStandardOutput()).object();
    QCOMPARE(book.value(QStringLiteral("problems")).toArray().size(), 0);
    const QJsonObject sheet = book.value(QStringLiteral("sheets")).toArray().at(0).toObject();
    QCOMPARE(sheet.value(QStringLiteral("ncols")).toInt(), card::kColumnCount);
    const QJsonArray rows = sheet.value(QStringLiteral("rows")).toArray();
    // Two header rows, then one row per card; all four cards appear.
    QCOMPARE(rows.size(), 2 + 4);  // band row, caption row, four cards

    // The band row holds 共通 in column 0, and the caption row holds 姓 in column 1.
    QCOMPARE(rows.at(0).toObject().value(QStringLiteral("0")).toArray().at(1).toString(), QStringLiteral("共通"));
    QCOMPARE(rows.at(1).toObject().value(QStringLiteral("1")).toArray().at(1).toString(), QStringLiteral("姓"));
    // Card numbers in whatever order the roster delivers them.
    QMap<int, QJsonObject> byNo;
    // Rows are keyed by the number in column 0. It is read as a double because the cell is
    // numeric.
    for (qsizetype i = 2; i < rows.size(); ++i) {
        const QJsonObject row = rows.at(i).toObject();
        byNo.insert(int(row.value(QStringLiteral("0")).toArray().at(1).toDouble()), row);
    }
    QCOMPARE(byNo.keys(), (QList<int>{1, 2, 3, 5}));
    const QJsonObject c2 = byNo.value(2);
    auto cellOf = [](const QJsonObject &row, int col) { return row.value(QString::number(col)).toArray(); };
    // The card number is a numeric cell (type n).
    QCOMPARE(cellOf(c2, 0).at(0).toString(), QStringLiteral("n"));
    QCOMPARE(cellOf(c2, 1).at(1).toString(), QStringLiteral("山本"));
    // The registration date is a date cell (type d), shown in ISO form by the helper.
    QCOMPARE(cellOf(c2, 3), (QJsonArray{QStringLiteral("d"), QStringLiteral("2021-04-01")}));
    QCOMPARE(cellOf(c2, 7).at(1).toString(), QStringLiteral("O'Brien商会"));
    // KAISYA_ZENGO is written as the number 1, not as text.
    QCOMPARE(cellOf(c2, 8), (QJsonArray{QStringLiteral("n"), 1.0}));
    QCOMPARE(cellOf(byNo.value(5), 1).at(1).toString(), QStringLiteral("髙橋"));
    // A null company leaves column 7 out of the row, so its cell array is empty.
    QVERIFY(cellOf(byNo.value(3), 7).isEmpty());  // null company: empty cell
}

void TestCli::transferFormats_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("written");  // relative to drive D:
    QTest::addColumn<QByteArray>("starts");
    // The byte order mark a UTF-8 CSV starts with.
    const QByteArray bom("\xEF\xBB\xBF");
    // The extension chooses CSV; the header starts with a full-width Ｎｏ, then 姓, 名 and 登録日.
    QTest::newRow("csv by extension") << QStringList{"D:\\out\\名簿.csv"} << "out/名簿.csv" << bom + "Ｎｏ,姓,名,登録日";
    // With --format csv the missing extension is added.
    QTest::newRow("csv by option, extension added") << QStringList{"--format", "csv", "D:\\out\\名簿"} << "out/名簿.csv" << bom;
    // With --encoding cp932 there is no byte order mark, and the file starts with these bytes.
    QTest::newRow("csv in cp932") << QStringList{"--encoding", "cp932", "D:\\out\\a.csv"} << "out/a.csv"
                                  << QByteArray("\x82\x6d\x82\x8f,\x90\xa9");
    // A vCard file starts with these two lines, each ended by CR LF.
    QTest::newRow("vcard by extension") << QStringList{"D:\\out\\a.vcf"} << "out/a.vcf" << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\n");
    // For vcard, --format wins over the extension, and the .txt name is kept.
    QTest::newRow("vcard by option") << QStringList{"--format=vcard", "D:\\out\\b.txt"} << "out/b.txt" << QByteArray("BEGIN:VCARD");
    // For xls, the given extension is replaced, and the file starts with these four bytes.
    QTest::newRow("xls by option") << QStringList{"--format", "xls", "D:\\out\\c.csv"} << "out/c.xls" << QByteArray("\xD0\xCF\x11\xE0");
}

void TestCli::transferFormats()
{
    QFETCH(QStringList, args);
    QFETCH(QString, written);
    QFETCH(QByteArray, starts);
    TempDriveMap drives;
    QDir().mkpath(drives.drive(QStringLiteral("d")) + QStringLiteral("/out"));
    Workstation w;
    fillSample(w);
    const Run r = w.cli(QStringList{QStringLiteral("export")} + args);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    const QString file = drives.drive(QStringLiteral("d")) + QLatin1Char('/') + written;
    QCOMPARE(r.out, QFileInfo(file).absoluteFilePath() + QLatin1Char('\n'));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Only the start of the file is compared with the expected bytes.
    QVERIFY2(f.readAll().startsWith(starts), qPrintable(file));
}

void TestCli::importAndDuplicates()
{
    // The program itself writes the CSV, so the import reads exactly what export produces.
    QTemporaryDir dir;
    Workstation from;
    fillSample(from);
    const QString csvFile = dir.filePath(QStringLiteral("cards.csv"));
    QCOMPARE(from.cli({QStringLiteral("export"), csvFile}).exitCode, 0);

    Workstation to;
    // Into an empty roster all four cards are new.
    Run r = to.cli({QStringLiteral("import"), csvFile});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(lines(r.out).last(), QStringLiteral("取込：4 件　重複：0 件"));
    // The second time every card is a likely duplicate of one just added.
    r = to.cli({QStringLiteral("import"), csvFile});
    QCOMPARE(r.exitCode, 0);
    QStringList out = lines(r.out);
    // Four duplicate lines, then the summary.
    QCOMPARE(out.size(), 5);
    QCOMPARE(out.last(), QStringLiteral("取込：0 件　重複：4 件"));
    QVERIFY2(out.first().startsWith(QStringLiteral("重複：2行目 ")) && out.first().contains(QStringLiteral("→ No 1 ")), qPrintable(out.first()));
    // By default duplicates are skipped, so the roster still has four cards.
    QCOMPARE(to.roster.scalar(QStringLiteral("select count(*) from T_MEISI")).toInt(), 4);

    // --duplicates add imports them anyway; the roster then lists the groups.
    r = to.cli({QStringLiteral("import"), QStringLiteral("--duplicates"), QStringLiteral("add"), csvFile});
    QCOMPARE(lines(r.out).last(), QStringLiteral("取込：4 件　重複：4 件"));
    r = to.cli({QStringLiteral("duplicates")});
    QCOMPARE(r.exitCode, 0);
    out = lines(r.out);
    // Four pairs, eight cards in all.
    QCOMPARE(out.last(), QStringLiteral("重複の可能性：4 グループ　8 件"));
    QVERIFY2(out.first().startsWith(QStringLiteral("グループ 1（2 件）一致：")), qPrintable(out.first()));
    // Group 1 lists card 1 and then card 5, the copy of it added in the third import.
    QVERIFY2(out.at(1).startsWith(QStringLiteral("1\t")) && out.at(2).startsWith(QStringLiteral("5\t")), qPrintable(r.out));

    // One bad card stops the import before anything is saved.
    const QString bad = dir.filePath(QStringLiteral("bad.csv"));
    QFile f(bad);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("姓,登録日\n新人,2024/01/01\n別人,2024/02/30\n").toUtf8());
    f.close();
    r = to.cli({QStringLiteral("import"), bad});
    QCOMPARE(r.exitCode, 1);
    // The message names the CSV line and the value.
    QVERIFY2(r.err.startsWith(QStringLiteral("3行目: 登録日「2024/02/30」は日付ではありません")), qPrintable(r.err));
    QCOMPARE(to.roster.scalar(QStringLiteral("select count(*) from T_MEISI")).toInt(), 8);
}

// Excel's "Unicode テキスト": UTF-16 with tabs, said by --format tsv or
// found by its header; a line break in a field of one line becomes a blank
// and is counted in the last line.
void TestCli::importTabSeparated()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("連絡先.txt"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // UTF-16 little endian with a byte order mark.
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    // One header and one card. The quoted company and remark fields each hold a CR LF. The
    // company's break becomes a blank, while the remark (備考) keeps its break, so the summary
    // counts one field.
    f.write(utf16.encode(QStringLiteral("姓\t名\t会社名\t備考\r\n山田\t太郎\t\"山田\r\n商事\"\t\"一行目\r\n二行目\"\r\n")));
    f.close();
    Workstation w;
    Run r = w.cli({QStringLiteral("import"), QStringLiteral("--format"), QStringLiteral("tsv"), file});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(lines(r.out).last(), QStringLiteral("取込：1 件　重複：0 件　改行を空白にした項目：1 件"));
    QCOMPARE(w.roster.scalar(QStringLiteral("select KAISYA_NAME from T_MEISI")).toString(), QStringLiteral("山田 商事"));
    // Found by the header as well.
    r = w.cli({QStringLiteral("import"), QStringLiteral("--duplicates"), QStringLiteral("add"), file});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // Both cards hold the remark with its CR LF intact.
    QCOMPARE(w.roster.scalar(QStringLiteral("select count(*) from T_MEISI where BIKO = :b"),
                             {{QStringLiteral("b"), QStringLiteral("一行目\r\n二行目")}})
                 .toInt(),
             2);
}

void TestCli::postcards_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("present");  // texts the PDF holds, page by page joined
    QTest::addColumn<QStringList>("absent");

    // Sender options used by the first row. The full-width digits and dash of the phone appear
    // half-width in the PDF.
    const QStringList sender{"--sender-name", "差出太郎", "--sender-yubin", "100-0001", "--sender-jyusyo1",
                             "東京都千代田区１-２-３", "--sender-tel", "０３－１２３４－５６７８"};
    // Cards 3 and then 1 to 2: three pages in that order, each with a company address (東京都 plus
    // the city).
    QTest::newRow("company address, sender")
        << (QStringList{"--cards", "3,1-2"} + sender)
        << QStringList{"小山", "山田", "山本", "東京都横浜市", "東京都千代田区", "差出太郎", "〒100-0001", "TEL 03-1234-5678"}
        << QStringList{"FAX", "Mail", "大阪"};
    // --no-prefecture drops 東京都; with no sender options there is no TEL or 差出 line.
    QTest::newRow("no prefecture") << QStringList{"--cards", "1", "--no-prefecture"} << QStringList{"山田", "千代田区"}
                                   << QStringList{"東京都", "TEL", "差出"};
    // --address home prints the P_ address in 鎌倉市 instead of the company city.
    QTest::newRow("home address") << QStringList{"--cards", "1", "--address", "home"} << QStringList{"山田", "神奈川県鎌倉市"}
                                  << QStringList{"千代田区"};
}

void TestCli::postcards()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    // Skips the test when the poppler tools are missing, because every check here reads the PDF
    // with them.
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdfinfo / pdftotext (poppler-utils) are not installed");

    Workstation w;
    // Every card gets the same postal code, prefecture and block, and the same home address. The
    // cards differ only in name and city.
    auto card = [&](int no, const QString &sei, const QString &mei, const QString &si) {
        w.addCard(no, {{QStringLiteral("SIMEI_MAE"), sei},
                       {QStringLiteral("SIMEI_ATO"), mei},
                       {QStringLiteral("C_YUBIN"), QStringLiteral("1000001")},
                       {QStringLiteral("C_JYUSYO_KEN"), QStringLiteral("東京都")},
                       {QStringLiteral("C_JYUSYO_SI"), si},
                       {QStringLiteral("C_BANTI"), QStringLiteral("1-2-3")},
                       {QStringLiteral("P_JYUSYO_KEN"), QStringLiteral("神奈川県")},
                       {QStringLiteral("P_JYUSYO_SI"), QStringLiteral("鎌倉市")}});
    };
    card(1, QStringLiteral("山田"), QStringLiteral("太郎"), QStringLiteral("千代田区"));
    card(2, QStringLiteral("山本"), QStringLiteral("花子"), QStringLiteral("港区"));
    card(3, QStringLiteral("小山"), QStringLiteral("次郎"), QStringLiteral("横浜市"));
    card(4, QStringLiteral("大阪"), QStringLiteral("四郎"), QStringLiteral("大阪市"));

    const QString pdf = w.dir.filePath(QStringLiteral("hagaki.pdf"));
    const Run r = w.cli(QStringList{QStringLiteral("postcards")} + args + QStringList{QStringLiteral("--pdf"), pdf});
    // Standard error reports how many cards have no address: zero here.
    QCOMPARE(r.err, QStringLiteral("住所のないカード: 0 件\n"));
    QCOMPARE(r.exitCode, 0);
    // Standard output is the PDF path.
    QCOMPARE(r.out, pdf + QLatin1Char('\n'));

    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY(info.waitForFinished(-1));
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(info.readAllStandardOutput()));
    QVERIFY(pages.hasMatch());
    // The first row selects three cards and the others one, with one page per card.
    const int cardCount = args.at(1) == QLatin1String("3,1-2") ? 3 : 1;
    QCOMPARE(pages.captured(1).toInt(), cardCount);

    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(-1));
    // Blanks and line breaks depend on the layout; the words do not.
    QString t = QString::fromUtf8(text.readAllStandardOutput());
    // Page texts are split on form feeds before blanks are removed, for the page order check at
    // the end.
    const QStringList pageTexts = t.split(QLatin1Char('\f'));
    // Removes every blank, the ideographic space included, so words broken up by the layout still
    // match.
    t.remove(QRegularExpression(QStringLiteral("[\\s　]")));
    for (const QString &p : present) {
        QString want = p;
        // ASCII spaces are removed from the expected text too, so "TEL 03-1234-5678" is compared
        // as TEL03-1234-5678.
        want.remove(QLatin1Char(' '));
        QVERIFY2(t.contains(want), qPrintable(p + QStringLiteral(" missing in ") + t));
    }
    for (const QString &a : absent)
        QVERIFY2(!t.contains(a), qPrintable(a));
    if (cardCount == 3) {  // in the order given: 3, 1, 2
        QVERIFY(pageTexts.at(0).contains(QStringLiteral("小山")));
        QVERIFY(pageTexts.at(1).contains(QStringLiteral("山田")));
        QVERIFY(pageTexts.at(2).contains(QStringLiteral("山本")));
    }
}

// The vertical layout with business addressing and an offset; a card
// without the chosen address is counted on stderr and left out on request.
void TestCli::postcardsTateAndNoAddress_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("err");
    // Card 2 has no address; it is kept and printed with its name only, giving three pages.
    QTest::newRow("kept") << QStringList{"--layout", "tate", "--honorific", "先生", "--with-company"} << 3
                          << QStringLiteral("住所のないカード: 1 件（名前だけで印刷します）\n");
    // --skip-no-address leaves card 2 out, giving two pages. --offset 3,-2 moves the print 3 mm in
    // x and -2 mm in y, as checked below.
    QTest::newRow("left out, moved") << QStringList{"--layout", "tate", "--honorific", "先生", "--with-company",
                                                    "--skip-no-address", "--offset", "3,-2"}
                                     << 2 << QStringLiteral("住所のないカード: 1 件（除きました）\n");
}

void TestCli::postcardsTateAndNoAddress()
{
    QFETCH(QStringList, args);
    QFETCH(int, pages);
    QFETCH(QString, err);
    Workstation w;
    // Card 1 has a company with the type 株式会社 and KAISYA_ZENGO 1, and the title 部長.
    w.addCard(1, {{QStringLiteral("SIMEI_MAE"), QStringLiteral("山田")},
                  {QStringLiteral("SIMEI_ATO"), QStringLiteral("太郎")},
                  {QStringLiteral("KAISYA_NAME"), QStringLiteral("テスト商事")},
                  {QStringLiteral("KAISYA_SYURUI"), QStringLiteral("株式会社")},
                  {QStringLiteral("KAISYA_ZENGO"), 1},
                  {QStringLiteral("YAKUSYOKU"), QStringLiteral("部長")},
                  {QStringLiteral("C_YUBIN"), QStringLiteral("1000001")},
                  {QStringLiteral("C_JYUSYO_KEN"), QStringLiteral("東京都")},
                  {QStringLiteral("C_JYUSYO_SI"), QStringLiteral("千代田区")},
                  {QStringLiteral("C_JYUSYO_TYO"), QStringLiteral("千代田")},
                  {QStringLiteral("C_BANTI"), QStringLiteral("1-2")}});
    // Card 2 has only a name.
    w.addCard(2, {{QStringLiteral("SIMEI_MAE"), QStringLiteral("住所無")}, {QStringLiteral("SIMEI_ATO"), QStringLiteral("一郎")}});
    // Card 3 has a company and an address but no person.
    w.addCard(3, {{QStringLiteral("KAISYA_NAME"), QStringLiteral("みなと商会")},
                  {QStringLiteral("C_YUBIN"), QStringLiteral("5300001")},
                  {QStringLiteral("C_JYUSYO_KEN"), QStringLiteral("大阪府")},
                  {QStringLiteral("C_JYUSYO_SI"), QStringLiteral("大阪市北区")}});
    const QString pdf = w.dir.filePath(QStringLiteral("tate.pdf"));
    const Run r = w.cli(QStringList{QStringLiteral("postcards"), QStringLiteral("--cards"), QStringLiteral("1-3")} + args
                        + QStringList{QStringLiteral("--pdf"), pdf});
    QCOMPARE(r.err, err);
    QCOMPARE(r.exitCode, 0);
    QProcess text;
    // -bbox lists each word with its box in points, in an HTML-like form.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(-1));
    const QString html = QString::fromUtf8(text.readAllStandardOutput());
    // One <page element per page printed.
    QCOMPARE(int(html.count(QStringLiteral("<page "))), pages);
    // Page 1: the name a column at the centre, 先生 at its foot, the company above it.
    const QString page1 = html.section(QStringLiteral("<page "), 1, 1);
    static const QRegularExpression re(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QHash<QString, QRectF> at;  // first place of each text, in mm
    for (auto it = re.globalMatch(page1); it.hasNext();) {
        const auto m = it.next();
        // Points to millimetres: 25.4 mm and 72 points per inch.
        const double k = 25.4 / 72;
        // Only the first place of each text is kept, so a later repeat of a character elsewhere on
        // the page does not replace it.
        if (!at.contains(m.captured(5)))
            at.insert(m.captured(5), QRectF(QPointF(m.captured(1).toDouble() * k, m.captured(2).toDouble() * k),
                                            QPointF(m.captured(3).toDouble() * k, m.captured(4).toDouble() * k)));
    }
    // The shift expected on the row with --offset; the other row has none.
    const double dx = args.contains(QStringLiteral("--offset")) ? 3 : 0, dy = args.contains(QStringLiteral("--offset")) ? -2 : 0;
    for (const QString &c : {QStringLiteral("山"), QStringLiteral("田"), QStringLiteral("太"), QStringLiteral("郎"),
                             QStringLiteral("先"), QStringLiteral("生"), QStringLiteral("株"), QStringLiteral("部")})
        QVERIFY2(at.contains(c), qPrintable(c));
    // 山 and 生 stand in one vertical column, within half a millimetre.
    QVERIFY(qAbs(at[QStringLiteral("山")].center().x() - at[QStringLiteral("生")].center().x()) < 0.5);
    // The name runs downwards, and 先 stands below the last character of the given name.
    QVERIFY(at[QStringLiteral("山")].top() < at[QStringLiteral("田")].top());
    QVERIFY(at[QStringLiteral("郎")].top() < at[QStringLiteral("先")].top());
    // The name column is within 3 mm of 47 mm from the left edge, plus the offset.
    QVERIFY2(qAbs(at[QStringLiteral("山")].center().x() - (47 + dx)) < 3, qPrintable(QString::number(at[QStringLiteral("山")].center().x())));
    // The company column (株) lies to the right of the name column.
    QVERIFY(at[QStringLiteral("株")].center().x() > at[QStringLiteral("山")].center().x());
    // The first postal digit in its box (44.3 mm from the left, 12 mm from the top), moved by the offset.
    QVERIFY(at.contains(QStringLiteral("1")));
    // The digit's centre must lie within 0.5 mm of 44.3 + 2.85 mm plus dx. Its box must lie
    // between 12 and 20 mm from the top plus dy, with 0.1 mm slack.
    QVERIFY2(qAbs(at[QStringLiteral("1")].center().x() - (44.3 + 2.85 + dx)) < 0.5
                 && at[QStringLiteral("1")].top() >= 12 + dy - 0.1 && at[QStringLiteral("1")].bottom() <= 20 + dy + 0.1,
             qPrintable(QStringLiteral("%1, %2").arg(at[QStringLiteral("1")].center().x()).arg(at[QStringLiteral("1")].top())));
    // The company-only card is addressed with 御中.
    QVERIFY(html.contains(QStringLiteral(">御</word>")));
    // --honorific 先生 replaces 様 for a person, and the company-only card gets 御中, so 様 appears
    // nowhere.
    QVERIFY(!html.contains(QStringLiteral(">様</word>")));
}

namespace {

// One word of pdftotext -bbox output, with its box in millimetres.
struct PdfWord {
    QString text;
    QRectF mm;
};

// Returns the words of each page in output order. Splitting on "<page " and dropping the part
// before the first page gives one entry per page. If pdftotext gives no output, the result has no
// pages.
QList<QList<PdfWord>> pdfWords(const QString &pdf)
{
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    text.waitForFinished(-1);
    const QString html = QString::fromUtf8(text.readAllStandardOutput());
    static const QRegularExpression re(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<QList<PdfWord>> pages;
    for (const QString &page : html.split(QStringLiteral("<page ")).mid(1)) {
        QList<PdfWord> words;
        const double k = 25.4 / 72;
        for (auto it = re.globalMatch(page); it.hasNext();) {
            const auto m = it.next();
            words.append({m.captured(5), QRectF(QPointF(m.captured(1).toDouble() * k, m.captured(2).toDouble() * k),
                                                QPointF(m.captured(3).toDouble() * k, m.captured(4).toDouble() * k))});
        }
        pages.append(words);
    }
    return pages;
}

// Cards 1-4 with postal codes out of order; 1, 2 and 4 filed under category 7.
void mailingCards(Workstation &w)
{
    // The postal codes are not in numeric order, one has a hyphen, and card 4 has none. The yubin
    // order expected below is 060, 100, 530 and then the card without a code.
    const QList<std::pair<QString, QString>> cards = {{QStringLiteral("一"), QStringLiteral("5300001")},
                                                      {QStringLiteral("二"), QStringLiteral("060-0042")},
                                                      {QStringLiteral("三"), QStringLiteral("1000001")},
                                                      {QStringLiteral("四"), QString()}};
    // Card i+1 gets the given name X郎, with X from 一 to 四, so the printed order can be read from
    // the first character.
    for (int i = 0; i < cards.size(); ++i)
        w.addCard(i + 1, {{QStringLiteral("SIMEI_MAE"), QStringLiteral("山田")},
                          {QStringLiteral("SIMEI_ATO"), cards[i].first + QStringLiteral("郎")},
                          {QStringLiteral("C_YUBIN"), cards[i].second},
                          {QStringLiteral("C_JYUSYO_KEN"), QStringLiteral("東京都")},
                          {QStringLiteral("C_JYUSYO_SI"), QStringLiteral("千代田区")},
                          {QStringLiteral("C_BANTI"), QStringLiteral("1-2-3")}});
    w.addCategory(7, QStringLiteral("年賀状"));
    // Card 3 is not in category 7.
    for (int no : {1, 2, 4})
        w.link(no, 7);
}

// The given names of the PDF (山田 X郎 様) page by page, and on a page of
// 44 labels row by row from the left.
QString namesInOrder(const QString &pdf)
{
    // Each entry holds page, row band, left edge and first character. Sorting the tuples orders
    // names by page, then by row, then from left to right.
    QList<std::tuple<int, int, double, QString>> found;
    const auto pages = pdfWords(pdf);
    for (int p = 0; p < pages.size(); ++p)
        for (const PdfWord &w : pages[p])
            if (w.text.endsWith(QStringLiteral("郎")))
                found.append({p, int((w.mm.top() - 8.8) / 25.4), w.mm.left(), w.text.left(1)});
    std::sort(found.begin(), found.end());
    QString out;
    for (const auto &f : found)
        out += std::get<3>(f);
    return out;
}

}  // namespace

// --category takes the cards of the category; --order yubin sorts them by
// the postal code, cards without one last.
void TestCli::mailingByCategoryInYubinOrder()
{
    Workstation w;
    mailingCards(w);
    const QString pdf = w.dir.filePath(QStringLiteral("nenga.pdf"));
    // By category without --order, cards come in number order: 1, 2, 4.
    Run r = w.cli({QStringLiteral("postcards"), QStringLiteral("--category"), QStringLiteral("7"), QStringLiteral("--pdf"), pdf});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(namesInOrder(pdf), QStringLiteral("一二四"));
    r = w.cli({QStringLiteral("postcards"), QStringLiteral("--category"), QStringLiteral("7"), QStringLiteral("--order"),
               QStringLiteral("yubin"), QStringLiteral("--pdf"), pdf});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // In yubin order: 060 (card 2), 530 (card 1), then card 4, which has no code.
    QCOMPARE(namesInOrder(pdf), QStringLiteral("二一四"));
    r = w.cli({QStringLiteral("labels"), QStringLiteral("--sheet"), QStringLiteral("A4-44"), QStringLiteral("--cards"),
               QStringLiteral("1-4"), QStringLiteral("--order"), QStringLiteral("yubin"), QStringLiteral("--pdf"), pdf});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // Four labels on an A4-44 sheet, in yubin order, read row by row.
    QCOMPARE(namesInOrder(pdf), QStringLiteral("二三一四"));
    // A category with no cards gives exit 1 with this message.
    r = w.cli({QStringLiteral("postcards"), QStringLiteral("--category"), QStringLiteral("8"), QStringLiteral("--pdf"), pdf});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err.trimmed(), QStringLiteral("分類 8 に属するカードはありません。"));
}

// labels: the start position, the sheet's labels, a custom layout kept for
// the workstation, and a label that cannot hold its text refused before
// anything is printed.
void TestCli::labelsOnASheet()
{
    Workstation w;
    mailingCards(w);
    const QString pdf = w.dir.filePath(QStringLiteral("labels.pdf"));
    // Starting at label 12 of a 12-label sheet, the first card takes the last label, and the other
    // two go to a second sheet.
    Run r = w.cli({QStringLiteral("labels"), QStringLiteral("--sheet"), QStringLiteral("A4-12"), QStringLiteral("--start"),
                   QStringLiteral("12"), QStringLiteral("--cards"), QStringLiteral("1-3"), QStringLiteral("--pdf"), pdf});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // The second line gives the label count, the start label and the number of sheets used.
    QCOMPARE(r.err, QStringLiteral("住所のないカード: 0 件\nラベル: 3 件（12 枚目から、用紙 2 枚）\n"));
    QList<QList<PdfWord>> pages = pdfWords(pdf);
    QCOMPARE(pages.size(), 2);
    // Label 12 of the first sheet: the lower right one (2 x 6, 86.4 x 42.3 mm from 18.6, 21.6).
    const QRectF last(18.6 + 86.4, 21.6 + 5 * 42.3, 86.4, 42.3), first(18.6, 21.6, 86.4, 42.3);
    // Every word on sheet one must lie inside label 12.
    for (const PdfWord &word : pages[0])
        QVERIFY2(last.contains(word.mm), qPrintable(word.text));
    // Card 2 is printed in the first label of the second sheet, because card 1 took label 12.
    QVERIFY(std::any_of(pages[1].cbegin(), pages[1].cend(), [&](const PdfWord &x) { return x.text == QStringLiteral("二郎") && first.contains(x.mm); }));

    // A layout of the user's own, kept for the next run.
    r = w.cli({QStringLiteral("labels"), QStringLiteral("--sheet"), QStringLiteral("custom:1x2,100x60,10,10,100,70"),
               QStringLiteral("--cards"), QStringLiteral("1-3"), QStringLiteral("--pdf"), pdf});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(ProfileFile(w.ini()).read(QStringLiteral("宛名ラベル"), QStringLiteral("CUSTOM")), QStringLiteral("1x2,100x60,10,10,100,70"));
    QFile::remove(pdf);
    // --sheet custom alone reuses the saved layout. One card gives one page, and every word lies
    // in the label at 10, 10 measuring 100 x 60 mm.
    r = w.cli({QStringLiteral("labels"), QStringLiteral("--sheet"), QStringLiteral("custom"), QStringLiteral("--cards"),
               QStringLiteral("3"), QStringLiteral("--pdf"), pdf});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    pages = pdfWords(pdf);
    QCOMPARE(pages.size(), 1);
    for (const PdfWord &word : pages[0])
        QVERIFY2(QRectF(10, 10, 100, 60).contains(word.mm), qPrintable(word.text));

    // In vertical writing on the same labels: the name's characters one
    // under the other; refused on labels too short for it.
    QFile::remove(pdf);
    r = w.cli({QStringLiteral("labels"), QStringLiteral("--sheet"), QStringLiteral("custom"), QStringLiteral("--layout"),
               QStringLiteral("tate"), QStringLiteral("--cards"), QStringLiteral("2"), QStringLiteral("--pdf"), pdf});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    pages = pdfWords(pdf);
    QCOMPARE(pages.size(), 1);
    // Returns the box of the first word equal to the text, or a null rectangle when there is none,
    // which the check below treats as a failure.
    auto at = [&](const QString &text) {
        for (const PdfWord &word : pages[0])
            if (word.text == text)
                return word.mm;
        return QRectF();
    };
    for (const PdfWord &word : pages[0])
        QVERIFY2(QRectF(10, 10, 100, 60).contains(word.mm), qPrintable(word.text));
    const QRectF given = at(QStringLiteral("二")), ro = at(QStringLiteral("郎"));
    // 二 and 郎 stand in the same column within 0.5 mm, and 二 ends above the top of 郎 (0.1 mm
    // slack).
    QVERIFY2(!given.isNull() && !ro.isNull() && qAbs(given.center().x() - ro.center().x()) < 0.5 && given.bottom() <= ro.top() + 0.1,
             "二郎 is not written downwards");
    QFile::remove(pdf);
    // The message gives A4-18 labels as 31 mm high, below the 40 mm that vertical writing needs,
    // so the run is refused with exit 1.
    r = w.cli({QStringLiteral("labels"), QStringLiteral("--sheet"), QStringLiteral("A4-18"), QStringLiteral("--layout"),
               QStringLiteral("tate"), QStringLiteral("--cards"), QStringLiteral("1-3"), QStringLiteral("--pdf"), pdf});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("ラベルの高さが 31 mm では縦書きにできません（縦書きは高さ 40 mm 以上のラベルだけです）。")), qPrintable(r.err));
    // The refusal comes before any PDF file is created.
    QVERIFY(!QFile::exists(pdf));

    // Too much for a label of 44: named, and nothing printed.
    w.roster.exec(QStringLiteral("update T_MEISI set C_BILU = :b where M_NO = 2"),
                  {{QStringLiteral("b"), QStringLiteral("中之島フェスティバルタワー・ウエスト２１階大阪北郵便局私書箱第１４号気付総務部文書課")}});
    w.roster.exec(QStringLiteral("update T_MEISI set C_JYUSYO_TYO = :t where M_NO = 2"),
                  {{QStringLiteral("t"), QStringLiteral("中之島三丁目中之島フェスティバルタワー・ウエスト前通り東入ル南側")}});
    QFile::remove(pdf);
    r = w.cli({QStringLiteral("labels"), QStringLiteral("--sheet"), QStringLiteral("A4-44"), QStringLiteral("--cards"),
               QStringLiteral("1-3"), QStringLiteral("--pdf"), pdf});
    QCOMPARE(r.exitCode, 1);
    // The message gives how many addresses do not fit and the 7 pt floor, then lists each by its
    // place in the run (2 件目) and its printed name.
    QVERIFY2(r.err.contains(QStringLiteral("ラベルに収まらない宛先が 1 件あります（7 pt 未満にはしません）。何も印刷していません。\n・2 件目: 山田　二郎　様")),
             qPrintable(r.err));
    QVERIFY(!QFile::exists(pdf));
}

void TestCli::envelopes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QSizeF>("pageMm");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<QString>("err");
    // Each row gives the envelope's page size in mm and the summary on standard error; 長形3号 is 120
    // x 235 mm.
    QTest::newRow("長形3号, 親展") << QStringList{"--size", "naga3", "--marking", "親展"} << QSizeF(120, 235)
                                << QStringList{"山", "田", "親", "展"} << QStringList{"差出"}
                                << QStringLiteral("住所のないカード: 0 件\n長形3号: 3 件\n");
    // --back prints the sender: the sender's characters and postal digits appear, and the
    // recipient does not.
    QTest::newRow("長形4号 back") << QStringList{"--size", "naga4", "--back", "--sender-name", "差出花子", "--sender-yubin", "1500002"}
                                << QSizeF(90, 205) << QStringList{"差", "花", "1", "5"} << QStringList{"山田"}
                                << QStringLiteral("住所のないカード: 0 件\n長形4号の裏: 3 件\n");
    // 角形2号 across: the name, and 〒 with the code joined to it.
    QTest::newRow("角形2号 yoko") << QStringList{"--size", "kaku2", "--layout", "yoko"} << QSizeF(240, 332)
                                << QStringList{"山田", "〒1000001"} << QStringList{"差出"}
                                << QStringLiteral("住所のないカード: 0 件\n角形2号: 3 件\n");
}

void TestCli::envelopes()
{
    QFETCH(QStringList, args);
    QFETCH(QSizeF, pageMm);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    QFETCH(QString, err);
    Workstation w;
    mailingCards(w);
    const QString pdf = w.dir.filePath(QStringLiteral("fuutou.pdf"));
    // Cards 1 to 3 of mailingCards all have an address, so no card is reported without one.
    const Run r = w.cli(QStringList{QStringLiteral("envelopes"), QStringLiteral("--cards"), QStringLiteral("1-3")} + args
                        + QStringList{QStringLiteral("--pdf"), pdf});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(r.err, err);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY(info.waitForFinished(-1));
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    // pdfinfo gives the size in points. It is converted to millimetres and must lie within 0.4 mm
    // of the row's size.
    const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(out);
    QVERIFY(m.hasMatch());
    QVERIFY2(qAbs(m.captured(1).toDouble() * 25.4 / 72 - pageMm.width()) < 0.4
                 && qAbs(m.captured(2).toDouble() * 25.4 / 72 - pageMm.height()) < 0.4,
             qPrintable(out));
    // Three cards, three pages.
    QVERIFY(out.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n"))));
    QString text;
    // All words are joined without separators, so both single characters and words can be found.
    // In vertical layouts, pdftotext may give each character as its own word.
    for (const auto &page : pdfWords(pdf))
        for (const PdfWord &x : page)
            text += x.text;
    for (const QString &p : present)
        QVERIFY2(text.contains(p), qPrintable(p + QStringLiteral(" / ") + text));
    for (const QString &a : absent)
        QVERIFY2(!text.contains(a), qPrintable(a));
}

void TestCli::postcardsUnknownCard()
{
    Workstation w;
    w.addCard(1, {{QStringLiteral("SIMEI_MAE"), QStringLiteral("山田")}});
    const QString pdf = w.dir.filePath(QStringLiteral("x.pdf"));
    // Card 1 exists, but 2 and 3 from the range do not. The message lists both, and no PDF is
    // written.
    const Run r = w.cli({QStringLiteral("postcards"), QStringLiteral("--cards"), QStringLiteral("1,2-3"),
                         QStringLiteral("--pdf"), pdf});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err.trimmed(), QStringLiteral("カード番号 2, 3 は登録されていません。"));
    QVERIFY(!QFile::exists(pdf));
}

namespace {
// A line of `cards add`: TOROKUBI then the 45 columns after it.
QByteArray cardLine(const QString &date, const QMap<QString, QString> &values)
{
    QStringList fields;
    const auto &cols = card::columns();
    // Column 0 is skipped. The first field written is the date argument, and each later column
    // takes its value from the map by name, or is empty when not given.
    for (int i = 1; i < cols.size(); ++i) {
        const QString name = QString::fromLatin1(cols[i].name);
        fields << (i == 1 ? date : values.value(name));
    }
    // The fields are joined with tabs, encoded as UTF-8 and ended with one LF. Callers that want
    // CR LF replace it.
    return fields.join(QLatin1Char('\t')).toUtf8() + '\n';
}
}  // namespace

// Joint names (連名) given when cards are added: beside the name with their
// honorifics on postcards of both layouts, labels and envelopes; gone with
// the card when a program of any age deletes it.
void TestCli::jointNames()
{
    Workstation w;
    // A card with only a home address, which --address home prints below.
    const QByteArray line = cardLine(QStringLiteral("2024-05-01"), {{"SIMEI_MAE", "山田"},
                                                                   {"SIMEI_ATO", "太郎"},
                                                                   {"P_YUBIN", "2310023"},
                                                                   {"P_JYUSYO_KEN", "神奈川県"},
                                                                   {"P_JYUSYO_SI", "横浜市中区"},
                                                                   {"P_JYUSYO_TYO", "山下町"},
                                                                   {"P_BANTI", "10"}});
    // --renmei applies to every line of the input. 一郎:くん sets that person's honorific, and 花子 gets
    // 様. Two identical lines make cards 1 and 2.
    Run r = w.cli({QStringLiteral("cards"), QStringLiteral("add"), QStringLiteral("--renmei"), QStringLiteral("花子,一郎:くん")},
                  line + line);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(r.out, QStringLiteral("1\n2\n"));
    // The joint names are stored in the order given, ordered by JUN, each with its honorific.
    QCOMPARE(w.roster.scalar(QStringLiteral("select list(SIMEI || '/' || KEISYO, ',') from (select * from T_RENMEI where M_NO = 1 order by JUN)"))
                 .toString(),
             QStringLiteral("花子/様,一郎/くん"));
    const QString pdf = w.dir.filePath(QStringLiteral("renmei.pdf"));
    // Both postcard layouts, a label sheet, and a vertical and a horizontal envelope, each printed
    // for card 1.
    const QList<QStringList> media = {
        {QStringLiteral("postcards"), QStringLiteral("--layout"), QStringLiteral("yoko")},
        {QStringLiteral("postcards"), QStringLiteral("--layout"), QStringLiteral("tate")},
        {QStringLiteral("labels"), QStringLiteral("--sheet"), QStringLiteral("A4-24")},
        {QStringLiteral("envelopes"), QStringLiteral("--size"), QStringLiteral("naga3")},
        {QStringLiteral("envelopes"), QStringLiteral("--size"), QStringLiteral("kaku2"), QStringLiteral("--layout"), QStringLiteral("yoko")}};
    for (const QStringList &medium : media) {
        r = w.cli(medium + QStringList{QStringLiteral("--cards"), QStringLiteral("1"), QStringLiteral("--address"), QStringLiteral("home"),
                                       QStringLiteral("--pdf"), pdf});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QProcess text;
        // With -raw and all blanks removed, the name and the joint names must appear in this
        // sequence: 山田太郎様花子様一郎くん.
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(-1));
        QString t = QString::fromUtf8(text.readAllStandardOutput());
        t.remove(QRegularExpression(QStringLiteral("[\\s　]")));
        QVERIFY2(t.contains(QStringLiteral("山田太郎様花子様一郎くん")), qPrintable(medium.join(QLatin1Char(' ')) + QStringLiteral(": ") + t));
    }
    // When MEISI_SHOT_DIR is set, both postcard layouts are saved there as PNG images at 80 dpi
    // for viewing; nothing about them is checked.
    if (const QString dir = qEnvironmentVariable("MEISI_SHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        for (const QString &layout : {QStringLiteral("yoko"), QStringLiteral("tate")}) {
            w.cli({QStringLiteral("postcards"), QStringLiteral("--layout"), layout, QStringLiteral("--cards"), QStringLiteral("1"),
                   QStringLiteral("--address"), QStringLiteral("home"), QStringLiteral("--pdf"), pdf});
            QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"), pdf,
                                                           dir + QStringLiteral("/renmei_") + layout});
        }
    }
    // Deleted as an older program deletes a card: the joint names go too.
    w.roster.exec(QStringLiteral("delete from T_MEISI where M_NO = 1"));
    QCOMPARE(w.roster.scalar(QStringLiteral("select count(*) from T_RENMEI where M_NO = 1")).toInt(), 0);
    QCOMPARE(w.roster.scalar(QStringLiteral("select count(*) from T_RENMEI where M_NO = 2")).toInt(), 2);
    // More than four, or too long, is refused before anything is saved.
    r = w.cli({QStringLiteral("cards"), QStringLiteral("add"), QStringLiteral("--renmei"), QStringLiteral("a,b,c,d,e")}, line);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.startsWith(QStringLiteral("meisi-cli: --renmei: 連名は 4 名までです（5 名あります）。")), qPrintable(r.err));
    QCOMPARE(w.roster.scalar(QStringLiteral("select count(*) from T_MEISI")).toInt(), 1);
}

// A roster of an older program has no T_RENMEI: joint names are refused
// until upgrade adds the table and its trigger.
void TestCli::jointNamesOnAnOlderRoster()
{
    Workstation w;
    // A roster of an earlier version: its history's delete knew no joint names.
    w.roster.exec(QStringLiteral("create or alter trigger T_MEISI_RIREKI for T_MEISI active after delete position 90 as begin end"));
    w.roster.exec(QStringLiteral("drop trigger T_MEISI_RENMEI"));
    w.roster.exec(QStringLiteral("drop table T_RENMEI"));
    const QByteArray line = cardLine(QStringLiteral("2024-05-01"), {{"SIMEI_MAE", "山田"}});
    // Refused with exit 1 and nothing saved; the message points to upgrade.
    Run r = w.cli({QStringLiteral("cards"), QStringLiteral("add"), QStringLiteral("--renmei"), QStringLiteral("花子")}, line);
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.err.trimmed(), QStringLiteral("この名簿には連名の表がありません。meisi-cli upgrade で追加して下さい。"));
    QCOMPARE(w.roster.scalar(QStringLiteral("select count(*) from T_MEISI")).toInt(), 0);
    // Postcards of such a roster print as before.
    w.addCard(5, {{QStringLiteral("SIMEI_MAE"), QStringLiteral("佐藤")}, {QStringLiteral("C_JYUSYO_KEN"), QStringLiteral("東京都")}});
    r = w.cli({QStringLiteral("postcards"), QStringLiteral("--cards"), QStringLiteral("5"), QStringLiteral("--pdf"),
               w.dir.filePath(QStringLiteral("x.pdf"))});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    r = w.cli({QStringLiteral("upgrade")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // upgrade adds the joint-names table and one missing history part, and reports both.
    QCOMPARE(r.out, QStringLiteral("追加: 連名\n追加: 変更履歴（足りない1個）\n"));
    r = w.cli({QStringLiteral("cards"), QStringLiteral("add"), QStringLiteral("--renmei"), QStringLiteral("花子")}, line);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    // Deleting every card by SQL leaves no joint names after the upgrade.
    w.roster.exec(QStringLiteral("delete from T_MEISI"));
    QCOMPARE(w.roster.scalar(QStringLiteral("select count(*) from T_RENMEI")).toInt(), 0);
}

void TestCli::cardsAdd()
{
    Workstation w;
    // Five cards, then 4 and 2 deleted through CardStore, which frees their numbers. The list is
    // found empty after the run.
    for (int n = 1; n <= 5; ++n)
        w.addCard(n, {{QStringLiteral("SIMEI_MAE"), QStringLiteral("元%1").arg(n)}});
    {
        CardStore store(w.roster.db());
        store.deleteCard(4);
        store.deleteCard(2);
    }
    // Line one is a full card dated on a leap day. Line two has a name padded with blanks and is
    // followed by a bare CR LF, an empty line that adds no card. Line three has every field empty
    // and ends in CR LF.
    const QByteArray input = cardLine(QStringLiteral("2024-02-29"), {{QStringLiteral("SIMEI_MAE"), QStringLiteral("山田")},
                                                                   {QStringLiteral("SIMEI_ATO"), QStringLiteral("太郎")},
                                                                   {QStringLiteral("KAISYA_ZENGO"), QStringLiteral("1")},
                                                                   {QStringLiteral("P_BIKO"), QStringLiteral("髙橋様より")}})
                             + cardLine(QString(), {{QStringLiteral("SIMEI_MAE"), QStringLiteral(" 空白 ")}}) + "\r\n"
                             + cardLine(QString(), {}).replace('\n', "\r\n");
    const Run r = w.cli({QStringLiteral("cards"), QStringLiteral("add")}, input);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QStringLiteral("2\n4\n6\n"));  // freed numbers first, smallest first

    // Both freed numbers were taken, so the freed list is empty.
    QCOMPARE(w.roster.scalar(QStringLiteral("select count(*) from T_SAKUJYO_NO")).toInt(), 0);
    CardStore store(w.roster.db());
    const card::Record a = *store.readCard(2);
    // The ISO date is parsed as a real date.
    QCOMPARE(a.value("TOROKUBI").toDate(), QDate(2024, 2, 29));
    QCOMPARE(a.text("SIMEI_ATO"), QStringLiteral("太郎"));
    QCOMPARE(a.value("KAISYA_ZENGO").toInt(), 1);
    QCOMPARE(a.text("P_BIKO"), QStringLiteral("髙橋様より"));
    const card::Record b = *store.readCard(4);
    QCOMPARE(b.text("SIMEI_MAE"), QStringLiteral(" 空白 "));  // stored as given
    // An empty date stores null, and an empty KAISYA_ZENGO reads as 0.
    QVERIFY(b.value("TOROKUBI").isNull());
    QCOMPARE(b.value("KAISYA_ZENGO").toInt(), 0);
    const card::Record c = *store.readCard(6);
    QVERIFY(!c.value("YOMI").isNull());  // an empty field stores an empty text
    QCOMPARE(c.text("YOMI"), QString());
}

void TestCli::cardsAddBadInput_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("message");  // part of the message

    // A valid first line, so the rows can show that errors name the right line and that the valid
    // line is not saved.
    const QByteArray good = cardLine(QString(), {{QStringLiteral("SIMEI_MAE"), QStringLiteral("良")}});
    // Each line needs 46 fields; the message gives the count found.
    QTest::newRow("too few fields") << good + "a\tb\n" << QStringLiteral("2行目: 項目の数が46ではありません（2項目）");
    QTest::newRow("not a date") << good + cardLine(QStringLiteral("2024-02-30"), {})
                                << QStringLiteral("2行目: 登録日「2024-02-30」は日付ではありません");
    // Only the ISO form with hyphens is accepted, so 2024/1/5 is refused.
    QTest::newRow("short date form") << cardLine(QStringLiteral("2024/1/5"), {}) << QStringLiteral("1行目: 登録日「2024/1/5」");
    QTest::newRow("position not a number")
        << cardLine(QString(), {{QStringLiteral("KAISYA_ZENGO"), QStringLiteral("前")}}) << QStringLiteral("1行目: ");
    // 101 copies of one full-width character, one over the limit for 姓.
    QTest::newRow("text too long") << good + good
                                          + cardLine(QString(), {{QStringLiteral("SIMEI_MAE"), QString(101, QChar(0x5C71))}})
                                   << QStringLiteral("3行目: 「姓」が長すぎます。全角100文字／半角200文字");
    QTest::newRow("no Shift-JIS form") << cardLine(QString(), {{QStringLiteral("SIMEI_ATO"), QStringLiteral("😀")}})
                                       << QStringLiteral("1行目: 「名」の文字「😀」");
    // Bytes that are not valid UTF-8.
    QTest::newRow("not UTF-8") << QByteArray("\xff\xfe\n") << QStringLiteral("UTF-8");
    // 外字: the engine would store U+E000 and refuse U+E0A4 mid-run; both are refused before any card.
    QTest::newRow("外字 the engine takes") << good + cardLine(QString(), {{QStringLiteral("SIMEI_ATO"), QStringLiteral("\uE000")}})
                                         << QStringLiteral("2行目: 「名」の文字「\uE000」は登録できません（外字は使えません）。");
    QTest::newRow("外字 the engine refuses") << good + cardLine(QString(), {{QStringLiteral("BIKO"), QStringLiteral("a\uE0A4")}})
                                           << QStringLiteral("2行目: 「備考」の文字「\uE0A4」は登録できません（外字は使えません）。");
}

void TestCli::cardsAddBadInput()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, message);
    Workstation w;
    // Card 2 remains and number 1 is freed. After a failed run, both are checked unchanged.
    w.addCard(1, {});
    w.addCard(2, {});
    {
        CardStore store(w.roster.db());
        store.deleteCard(1);
    }
    const Run r = w.cli({QStringLiteral("cards"), QStringLiteral("add")}, input);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // Nothing is printed on standard output, because no card was saved.
    QCOMPARE(r.out, QString());
    // Nothing saved, no freed number taken.
    QCOMPARE(w.roster.scalar(QStringLiteral("select count(*) from T_MEISI")).toInt(), 1);
    QCOMPARE(w.roster.scalar(QStringLiteral("select M_NO from T_SAKUJYO_NO")).toInt(), 1);
}

void TestCli::usageErrors_data()
{
    // Every row must be refused as a usage error, whatever the roster.
    QTest::addColumn<QStringList>("args");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"list"};
    // --db is not a global option.
    QTest::newRow("unknown global option") << QStringList{"--db", "x", "search"};
    QTest::newRow("--ini without value") << QStringList{"--ini"};
    QTest::newRow("--roster without value") << QStringList{"--roster"};
    QTest::newRow("--roster empty") << QStringList{"--roster=", "search"};
    QTest::newRow("search: unknown option") << QStringList{"search", "--name", "x"};
    QTest::newRow("search: missing value") << QStringList{"search", "--sei"};
    QTest::newRow("search: option twice") << QStringList{"search", "--sei", "a", "--sei", "b"};
    // Field conditions cannot be combined with category lists.
    QTest::newRow("search: conditions and categories") << QStringList{"search", "--sei", "山", "--and", "1"};
    QTest::newRow("search: and with or") << QStringList{"search", "--and", "1", "--or", "2"};
    QTest::newRow("search: category not a number") << QStringList{"search", "--or", "1,x"};
    QTest::newRow("search: empty category list") << QStringList{"search", "--and", ""};
    QTest::newRow("search: category zero") << QStringList{"search", "--and", "0"};
    QTest::newRow("search: stray word") << QStringList{"search", "山"};
    QTest::newRow("export: no file") << QStringList{"export"};
    QTest::newRow("export: two files") << QStringList{"export", "a", "b"};
    QTest::newRow("postcards: no cards") << QStringList{"postcards", "--pdf", "x.pdf"};
    QTest::newRow("postcards: no pdf") << QStringList{"postcards", "--cards", "1"};
    QTest::newRow("postcards: bad list") << QStringList{"postcards", "--cards", "1,a", "--pdf", "x.pdf"};
    QTest::newRow("postcards: backward range") << QStringList{"postcards", "--cards", "9-7", "--pdf", "x.pdf"};
    // A range this large is refused instead of expanded.
    QTest::newRow("postcards: huge range") << QStringList{"postcards", "--cards", "1-999999999", "--pdf", "x.pdf"};
    QTest::newRow("postcards: bad address") << QStringList{"postcards", "--cards", "1", "--address", "office", "--pdf", "x.pdf"};
    QTest::newRow("postcards: flag with value") << QStringList{"postcards", "--cards", "1", "--no-prefecture=1", "--pdf", "x.pdf"};
    QTest::newRow("postcards: unknown option") << QStringList{"postcards", "--cards", "1", "--color", "--pdf", "x.pdf"};
    QTest::newRow("postcards: bad layout") << QStringList{"postcards", "--cards", "1", "--layout", "diagonal", "--pdf", "x.pdf"};
    QTest::newRow("postcards: bad honorific") << QStringList{"postcards", "--cards", "1", "--honorific", "さん", "--pdf", "x.pdf"};
    // An offset needs both X and Y; 30 mm is too far.
    QTest::newRow("postcards: bad offset") << QStringList{"postcards", "--cards", "1", "--offset", "3", "--pdf", "x.pdf"};
    QTest::newRow("postcards: offset too far") << QStringList{"postcards", "--cards", "1", "--offset", "30,0", "--pdf", "x.pdf"};
    QTest::newRow("postcards: cards and category") << QStringList{"postcards", "--cards", "1", "--category", "2", "--pdf", "x.pdf"};
    QTest::newRow("postcards: bad category") << QStringList{"postcards", "--category", "x", "--pdf", "x.pdf"};
    QTest::newRow("postcards: bad order") << QStringList{"postcards", "--cards", "1", "--order", "name", "--pdf", "x.pdf"};
    // --sheet belongs to labels, not postcards.
    QTest::newRow("postcards: sheet") << QStringList{"postcards", "--cards", "1", "--sheet", "A4-12", "--pdf", "x.pdf"};
    QTest::newRow("labels: no sheet") << QStringList{"labels", "--cards", "1", "--pdf", "x.pdf"};
    QTest::newRow("labels: unknown sheet") << QStringList{"labels", "--sheet", "A4-13", "--cards", "1", "--pdf", "x.pdf"};
    QTest::newRow("labels: custom off the page") << QStringList{"labels", "--sheet", "custom:3x8,70x40,0,0,70,40", "--cards", "1", "--pdf", "x.pdf"};
    QTest::newRow("labels: start past the sheet") << QStringList{"labels", "--sheet", "A4-12", "--start", "13", "--cards", "1", "--pdf", "x.pdf"};
    QTest::newRow("labels: start zero") << QStringList{"labels", "--sheet", "A4-12", "--start", "0", "--cards", "1", "--pdf", "x.pdf"};
    // Labels take no sender.
    QTest::newRow("labels: sender") << QStringList{"labels", "--sheet", "A4-12", "--cards", "1", "--sender-name", "x", "--pdf", "x.pdf"};
    QTest::newRow("envelopes: no size") << QStringList{"envelopes", "--cards", "1", "--pdf", "x.pdf"};
    QTest::newRow("envelopes: bad size") << QStringList{"envelopes", "--size", "a4", "--cards", "1", "--pdf", "x.pdf"};
    // 長形3号 has no horizontal layout.
    QTest::newRow("envelopes: naga3 across") << QStringList{"envelopes", "--size", "naga3", "--layout", "yoko", "--cards", "1", "--pdf", "x.pdf"};
    QTest::newRow("envelopes: marking on the back") << QStringList{"envelopes", "--size", "naga3", "--back", "--marking", "親展", "--cards", "1", "--pdf", "x.pdf"};
    QTest::newRow("envelopes: long marking") << QStringList{"envelopes", "--size", "naga3", "--marking", "とても長い表記の見本です", "--cards", "1", "--pdf", "x.pdf"};
    QTest::newRow("cards: no subcommand") << QStringList{"cards"};
    QTest::newRow("cards: unknown subcommand") << QStringList{"cards", "delete"};
    QTest::newRow("cards add: extra word") << QStringList{"cards", "add", "x"};
    QTest::newRow("cards add: empty joint name") << QStringList{"cards", "add", "--renmei", "花子,,一郎"};
    QTest::newRow("cards add: joint names twice") << QStringList{"cards", "add", "--renmei", "a", "--renmei", "b"};
    QTest::newRow("export: unknown format") << QStringList{"export", "--format", "pdf", "x"};
    QTest::newRow("export: unknown encoding") << QStringList{"export", "--encoding", "latin1", "x.csv"};
    QTest::newRow("import: no file") << QStringList{"import", "--format", "csv"};
    QTest::newRow("import: xls") << QStringList{"import", "--format", "xls", "x.xls"};
    QTest::newRow("import: bad duplicates") << QStringList{"import", "--duplicates", "merge", "x.csv"};
    QTest::newRow("duplicates: stray word") << QStringList{"duplicates", "x"};
    QTest::newRow("yubin: nothing to look up") << QStringList{"yubin"};
    QTest::newRow("yubin: two codes") << QStringList{"yubin", "1000005", "1000006"};
    QTest::newRow("yubin: code and address") << QStringList{"yubin", "1000005", "--address", "東京都"};
    QTest::newRow("yubin: office without import") << QStringList{"yubin", "--office", "J.CSV", "1000005"};
    QTest::newRow("yubin: unknown option") << QStringList{"yubin", "--zip", "1000005"};
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, args);
    // No roster is needed to refuse a command line.
    const Run r = runCli(QStringList{QStringLiteral("--roster"), QStringLiteral("/nonexistent/x.fdb")} + args);
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.startsWith(QStringLiteral("meisi-cli: ")), qPrintable(r.err));
    // The refusal in Japanese (option names, commands and the words given
    // stay), then the usage.
    const QString first = r.err.section(QLatin1Char('\n'), 0, 0);
    // The first line must hold a character from U+3000 up, which is the test of a Japanese
    // sentence.
    QVERIFY2(std::any_of(first.cbegin(), first.cend(), [](QChar c) { return c.unicode() >= 0x3000; }), qPrintable(first));
    // Option names, known command words and the arguments given are removed. No run of two ASCII
    // letters may remain, so the refusal itself is not in English.
    QString rest = first.mid(QStringLiteral("meisi-cli: ").size());
    static const QRegularExpression option(QStringLiteral("--[a-z0-9-]+"));
    rest.remove(option);
    for (const char *word : {"search", "export", "import", "duplicates", "postcards", "labels", "envelopes", "naga", "kaku", "custom", "mm", "cards", "add", "indexes", "yubin", "company",
                             "contact", "home", "tate", "yoko", "skip", "csv", "tsv", "vcard", "xls", "utf-8", "cp932", "KEN_ALL.CSV", "PDF",
                             "X,Y"})
        rest.remove(QLatin1String(word));
    for (const QString &a : args)
        rest.remove(QRegularExpression(QStringLiteral("(?<![A-Za-z])%1(?![A-Za-z])").arg(QRegularExpression::escape(a))));
    static const QRegularExpression english(QStringLiteral("[A-Za-z]{2,}"));
    QVERIFY2(!english.match(rest).hasMatch(), qPrintable(first));
    // The usage line follows the refusal.
    QVERIFY(r.err.contains(QStringLiteral("使い方: meisi-cli [--ini ファイル] [--roster 名簿] コマンド [オプション]")));
}

void TestCli::rosterNames()
{
    // --roster overrides the environment file: a native path, and a
    // Windows-style path through the drive map.
    TempDriveMap drives;
    Workstation w;
    fillSample(w);
    Workstation other;
    other.addCard(7, {{QStringLiteral("SIMEI_MAE"), QStringLiteral("別名簿")}});
    // The connection is closed so that the file copies whole.
    other.roster.db().close();
    // A mixed-case folder. The lower-case Windows path below still finds it through the drive map.
    const QString mapped = drives.drive(QStringLiteral("d")) + QStringLiteral("/Tamsel/DB");
    QDir().mkpath(mapped);
    QVERIFY(QFile::copy(other.roster.path(), mapped + QStringLiteral("/Other.fdb")));

    // --roster after --ini overrides the roster named in the environment file.
    const Run native = w.cli({QStringLiteral("--roster"), other.roster.path(), QStringLiteral("search")});
    QCOMPARE(native.exitCode, 0);
    QCOMPARE(lines(native.out).last(), QStringLiteral("件数：1"));
    QVERIFY(native.out.startsWith(QStringLiteral("7\t別名簿\t")));

    const Run windows = w.cli({QStringLiteral("--roster"), QStringLiteral("d:\\tamsel\\db\\other.fdb"), QStringLiteral("search")});
    QCOMPARE(windows.err, QString());
    QCOMPARE(windows.exitCode, 0);
    QVERIFY(windows.out.startsWith(QStringLiteral("7\t別名簿\t")));

    // Without --roster, the file's roster with the four sample cards is used.
    const Run fromIni = w.cli({QStringLiteral("search")});
    QCOMPARE(lines(fromIni.out).last(), QStringLiteral("件数：4"));
}

void TestCli::rosterOnServer()
{
    // Starts a database server for the test, or skips the test with its error.
    FbServer server;
    if (!server.isRunning())
        QSKIP(qPrintable(server.error()));
    // Returns the name the program connects to.
    const QString name = server.createRoster();
    {
        // Adds card 4 over a connection with the server's credentials and closes it before the
        // program runs.
        fb::Database db;
        db.setDatabaseName(name);
        db.setCredentials(FbServer::user(), FbServer::password());
        db.open();
        fb::Transaction tx(db);
        fb::Query q(db, tx);
        q.setSql(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE) values (4, :s)"));
        q.setParam(QStringLiteral("s"), QStringLiteral("鯖"));
        q.exec();
        tx.commit();
        db.close();
    }
    Workstation w;  // user and password from its environment file (the defaults)
    const Run r = w.cli({QStringLiteral("--roster"), name, QStringLiteral("search"), QStringLiteral("--sei"), QStringLiteral("鯖")});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    // Card 4 has only a family name, so the other seven fields are empty.
    QCOMPARE(lines(r.out), (QStringList{QStringLiteral("4\t鯖\t\t\t\t\t\t\t"), QStringLiteral("件数：1")}));
}

void TestCli::missingRoster_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");  // part of the message
    QTest::newRow("native path") << QStringList{"--roster", "/nonexistent/meisi.fdb", "search"}
                                 << QStringLiteral("/nonexistent/meisi.fdb");
    QTest::newRow("windows path") << QStringList{"--roster", "X:\\tamsel\\db\\nothing.fdb", "export", "x.xls"}
                                  << QStringLiteral("nothing.fdb");
    QTest::newRow("missing environment file") << QStringList{"--ini", "/nonexistent/kankyo_meisi.ini", "search"}
                                              << QStringLiteral("環境ファイル「/nonexistent/kankyo_meisi.ini」が見つかりません。");
    // The default environment file beside the program names C:\tamsel\...,
    // which no drive of an empty map holds.
    QTest::newRow("default environment file") << QStringList{"search"} << QStringLiteral("meisi.fdb");
}

void TestCli::missingRoster()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    // An empty drive map, so no Windows path resolves.
    TempDriveMap drives(QStringList{});
    // No --ini unless the row gives one, so the program falls back to its default environment
    // file.
    const Run r = runCli(args);
    // A missing roster or environment file gives exit 1 without usage text, unlike a usage error.
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(!r.err.contains(QStringLiteral("使い方:")));
    // A Japanese sentence first; the engine's own text only after 詳細.
    const QString first = r.err.section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(std::any_of(first.cbegin(), first.cend(), [](QChar c) { return c.unicode() >= 0x3000; }), qPrintable(first));
}

void TestCli::backupWhileFourAdd()
{
    // Four programs add cards while the backup runs: every card whose number
    // a program had printed (committed) before the backup began is in the
    // restored roster, whole, and the restored roster passes validation.
    Workstation w;
    // Closed for the whole test while the adders and the backup use the roster.
    w.roster.db().close();
    QList<QProcess *> adders;
    for (int p = 0; p < 4; ++p) {
        QByteArray input;
        // 30 cards per process, 120 in all. The 200-character remark lets the check see each
        // restored card whole.
        for (int i = 0; i < 30; ++i)
            input += cardLine(QString(), {{QStringLiteral("SIMEI_MAE"), QStringLiteral("髙橋%1").arg(p)},
                                          {QStringLiteral("SIMEI_ATO"), QStringLiteral("太郎%1").arg(i)},
                                          {QStringLiteral("P_BIKO"), QString(200, QChar(0x3042 + p))}});
        // All four are started before any output is read, so they write together. The input is
        // written, then standard input is closed so each process reads to the end.
        auto *proc = new QProcess(this);
        proc->start(kCli, {QStringLiteral("--ini"), w.ini(), QStringLiteral("cards"), QStringLiteral("add")});
        QVERIFY(proc->waitForStarted());
        proc->write(input);
        proc->closeWriteChannel();
        adders << proc;
    }
    // Some cards first, so that the backup meets writers at work.
    QMap<int, QString> committed;  // number -> SIMEI_ATO
    // Each number printed is a committed card, recorded with the family name of the process that
    // printed it.
    auto collect = [&] {
        for (int p = 0; p < 4; ++p)
            for (const QByteArray &l : adders[p]->readAllStandardOutput().split('\n'))
                if (!l.isEmpty())
                    committed.insert(l.toInt(), QStringLiteral("髙橋%1").arg(p));
    };
    QElapsedTimer t;
    t.start();
    // Waits until at least 12 cards are committed or 60 s pass, reading output in 50 ms slices.
    while (committed.size() < 12 && t.elapsed() < 60000) {
        for (QProcess *a : adders)
            a->waitForReadyRead(50);
        collect();
    }
    // The cards committed before the backup starts; only these must be in it.
    const QMap<int, QString> before = committed;
    const QString file = w.dir.filePath(QStringLiteral("online.fbk"));
    Run r = runCli({QStringLiteral("--ini"), w.ini(), QStringLiteral("backup"), file});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    for (QProcess *a : adders) {
        QVERIFY(a->waitForFinished(120000));
        QCOMPARE(a->exitCode(), 0);
    }
    collect();
    // At least 12 cards before the backup, and 120 at the end, so every adder saved all its cards.
    QVERIFY2(before.size() >= 12 && committed.size() == 120, qPrintable(QString::number(committed.size())));

    // --verify checks the backup file, with exit 0.
    r = runCli({QStringLiteral("--ini"), w.ini(), QStringLiteral("backup"), QStringLiteral("--verify"), file});
    QVERIFY2(r.exitCode == 0, qPrintable(QString::number(r.exitCode) + r.err + r.out));
    // Not over an existing roster without --replace.
    r = runCli({QStringLiteral("--ini"), w.ini(), QStringLiteral("restore"), file, w.roster.path()});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("--replace")), qPrintable(r.err));
    const QString restored = w.dir.filePath(QStringLiteral("restored.fdb"));
    r = runCli({QStringLiteral("--ini"), w.ini(), QStringLiteral("restore"), file, restored});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));

    // When gfix is installed, full validation of the restored roster must exit 0 and print
    // nothing.
    const QString gfix = QStandardPaths::findExecutable(QStringLiteral("gfix"));
    if (!gfix.isEmpty()) {
        QProcess g;
        g.start(gfix, {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                       QStringLiteral("-password"), QStringLiteral("quartzine"), restored});
        QVERIFY(g.waitForFinished(120000));
        QCOMPARE(g.exitCode(), 0);
        QCOMPARE(g.readAllStandardOutput() + g.readAllStandardError(), QByteArray());
    }
    // Each card in the snapshot must have its process's family name, a given name starting with 太郎
    // and a remark of exactly 200 characters.
    fb::Database db;
    db.setDatabaseName(restored);
    db.open();
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("select SIMEI_MAE, SIMEI_ATO, P_BIKO from T_MEISI where M_NO = :n"));
    for (auto it = before.begin(); it != before.end(); ++it) {
        q.setParam(QStringLiteral("n"), it.key());
        q.exec();
        QVERIFY2(q.next(), qPrintable(QString::number(it.key())));
        QCOMPARE(q.text(0), it.value());
        QVERIFY(q.text(1).startsWith(QStringLiteral("太郎")));
        QCOMPARE(q.text(2).size(), 200);
        // Closes the query before it runs again with the next number.
        q.close();
    }
    // Only reads were made, so the transaction is rolled back.
    tx.rollback();
    db.close();
    // The processes have all finished and are deleted here.
    qDeleteAll(adders);
}

void TestCli::helpListsEveryOption()
{
    // --help needs no roster and exits 0.
    const Run r = runCli({QStringLiteral("--help")});
    QCOMPARE(r.exitCode, 0);
    // Each option must appear in the help text.
    for (const char *o : {"--layout", "--honorific", "--with-company", "--offset", "--skip-no-address", "--address", "--no-prefecture",
                          "--sender-name", "--pdf", "--cards", "--format", "--encoding", "--duplicates", "--dict", "--import", "--office"})
        QVERIFY2(r.out.contains(QLatin1String(o)), o);
}

namespace {
// Each call opens a new Station on the server roster, so every poll reads the count anew.
int serverCardCount(const QString &name) { return Station(name).scalar(QStringLiteral("select count(*) from T_MEISI")).toInt(); }

// True when the first line of err holds a character from U+3000 up.
bool firstLineIsJapanese(const QString &err)
{
    const QString first = err.section(QLatin1Char('\n'), 0, 0);
    return std::any_of(first.cbegin(), first.cend(), [](QChar c) { return c.unicode() >= 0x3000; });
}

// The text before "詳細:" (the engine's own words come only after it).
QString beforeDetails(const QString &err) { return err.section(QStringLiteral("詳細:"), 0, 0); }

// Words typical of engine messages in English. None may appear before 詳細:.
const QRegularExpression kEngineWords(QStringLiteral("network|connection|Error|error|request|shutdown"));

// A CSV of n cards (姓 and 名) for import; returns its path.
QString cardsCsv(const QTemporaryDir &dir, int n)
{
    // A 姓,名 header, then n lines of the form 札i,番i in UTF-8 without a byte order mark. Returns an
    // empty path when the file cannot be created.
    const QString path = dir.filePath(QStringLiteral("cards.csv"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    QByteArray text = QStringLiteral("姓,名\n").toUtf8();
    for (int i = 1; i <= n; ++i)
        text += QStringLiteral("札%1,番%1\n").arg(i).toUtf8();
    f.write(text);
    return path;
}
}  // namespace

void TestCli::serverRestartedBetweenRuns()
{
    // cards add on a server roster: a save, the server stopped (each run says
    // so in Japanese, at once), the server back: the next run saves.
    FbServer server;
    if (!server.isRunning())
        QSKIP(qPrintable(server.error()));
    const QString name = server.createRoster();
    Workstation w;
    // Each run names the server roster with --roster, overriding the environment file's roster.
    const QStringList add{QStringLiteral("--roster"), name, QStringLiteral("cards"), QStringLiteral("add")};
    Run r = w.cli(add, cardLine(QString(), {{QStringLiteral("SIMEI_MAE"), QStringLiteral("一枚目")}}));
    QCOMPARE(r.err, QString());
    QCOMPARE(lines(r.out), QStringList{QStringLiteral("1")});
    // The server is stopped after the first card was saved as number 1.
    server.stop(true);
    // Both runs while the server is down must fail with exit 1 and a Japanese message naming the
    // server.
    for (int i = 0; i < 2; ++i) {
        r = w.cli(add, cardLine(QString(), {{QStringLiteral("SIMEI_MAE"), QStringLiteral("二枚目")}}));
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(firstLineIsJapanese(r.err) && r.err.contains(QStringLiteral("サーバー")), qPrintable(r.err));
        QVERIFY2(!kEngineWords.match(beforeDetails(r.err)).hasMatch(), qPrintable(r.err));
    }
    QVERIFY2(server.start(), qPrintable(server.error()));
    // After the restart, the next run saves and gets number 2.
    r = w.cli(add, cardLine(QString(), {{QStringLiteral("SIMEI_MAE"), QStringLiteral("二枚目")}}));
    QCOMPARE(r.err, QString());
    QCOMPARE(lines(r.out), QStringList{QStringLiteral("2")});
    // The cards refused while the server was down were not saved.
    QCOMPARE(serverCardCount(name), 2);
}

void TestCli::serverGoneDuringSaves_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("cards add") << "cards";
    QTest::newRow("import") << "import";
}

void TestCli::serverGoneDuringSaves()
{
    // The server killed while a run saves card after card: the run stops
    // with a Japanese sentence (the engine's text only after 詳細:) and says
    // how many cards it saved, which is what the roster holds.
    QFETCH(QString, command);
    FbServer server;
    if (!server.isRunning())
        QSKIP(qPrintable(server.error()));
    const QString name = server.createRoster();
    Workstation w;
    // Enough cards that the run is still saving when the server stops.
    constexpr int kCards = 3000;
    QByteArray input;
    QStringList args{QStringLiteral("--ini"), w.ini(), QStringLiteral("--roster"), name};
    if (command == QLatin1String("cards")) {
        for (int i = 1; i <= kCards; ++i)
            input += cardLine(QString(), {{QStringLiteral("SIMEI_MAE"), QStringLiteral("札%1").arg(i)}});
        args << QStringLiteral("cards") << QStringLiteral("add");
    } else {
        args << QStringLiteral("import") << cardsCsv(w.dir, kCards);
    }
    // The input goes to a file that becomes standard input, so all of it is available without the
    // test feeding a pipe.
    const QString stdinFile = w.dir.filePath(QStringLiteral("cards.txt"));
    {
        QFile f(stdinFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(input);
    }
    QProcess p;
    p.setStandardInputFile(stdinFile);
    p.start(kCli, args);
    QVERIFY(p.waitForStarted());
    // Some cards saved, then the server goes.
    QElapsedTimer t;
    t.start();
    // Polls until 20 cards are saved or 120 s pass, then stops the server during the run.
    while (serverCardCount(name) < 20 && t.elapsed() < 120000)
        QThread::msleep(100);
    server.stop(true);
    QVERIFY(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(firstLineIsJapanese(err), qPrintable(err));
    QVERIFY2(!kEngineWords.match(beforeDetails(err)).hasMatch(), qPrintable(err));
    // The count the run reports on standard error, with an optional space before 件.
    static const QRegularExpression savedBefore(QStringLiteral("([0-9]+) ?件は登録済みです"));
    const QRegularExpressionMatch m = savedBefore.match(err);
    QVERIFY2(m.hasMatch(), qPrintable(err));
    // The server is started again before counting, because serverCardCount connects to it.
    QVERIFY2(server.start(), qPrintable(server.error()));
    const int saved = m.captured(1).toInt();
    // At least the 20 seen, and fewer than all.
    QVERIFY2(saved >= 20 && saved < kCards, qPrintable(err));
    QCOMPARE(serverCardCount(name), saved);
    // For cards add, one number is printed per saved card.
    if (command == QLatin1String("cards"))
        QCOMPARE(lines(out).size(), saved);  // the numbers printed are the cards saved
}

void TestCli::importStoppedBySignal()
{
    // A TERM while an import saves: it ends between two cards (status 143)
    // and says how many it saved, which is what the roster holds.
    Workstation w;
    constexpr int kCards = 4000;
    const QString csv = cardsCsv(w.dir, kCards);
    // Counts through the test's open connection while the program writes to the same roster.
    auto count = [&w] { return w.roster.scalar(QStringLiteral("select count(*) from T_MEISI")).toInt(); };
    QProcess p;
    p.start(kCli, {QStringLiteral("--ini"), w.ini(), QStringLiteral("import"), csv});
    QVERIFY(p.waitForStarted());
    // Standard input is closed; the import reads the file named.
    p.closeWriteChannel();
    QElapsedTimer t;
    t.start();
    // Polls every 50 ms until 20 cards are saved, 120 s pass, or the program ends.
    while (count() < 20 && t.elapsed() < 120000 && p.state() == QProcess::Running)
        QThread::msleep(50);
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // 143 is 128 plus the signal number 15 of SIGTERM.
    QCOMPARE(p.exitCode(), 143);
    // The whole of standard error must be this one sentence with the saved count.
    static const QRegularExpression said(QStringLiteral("^中断しました。それまでの ([0-9]+) 件は登録済みです。$"));
    const QRegularExpressionMatch m = said.match(err.trimmed());
    QVERIFY2(m.hasMatch(), qPrintable(err));
    const int saved = m.captured(1).toInt();
    QVERIFY2(saved >= 20 && saved < kCards, qPrintable(err));
    QCOMPARE(count(), saved);
}

// The command line stands without the screens: no widget or printer-dialog
// library is loaded.
void TestCli::noWidgetLibraries()
{
    // ldd lists the shared libraries the binary loads.
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {kCli});
    QVERIFY(ldd.waitForFinished(30000));
    const QString libs = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    // Qt Gui must be listed, which also shows that ldd printed Qt libraries at all. Widgets and
    // PrintSupport must not be listed.
    QVERIFY2(libs.contains(QStringLiteral("libQt6Gui")), qPrintable(libs));
    QVERIFY2(!libs.contains(QStringLiteral("libQt6Widgets")), qPrintable(libs));
    QVERIFY2(!libs.contains(QStringLiteral("libQt6PrintSupport")), qPrintable(libs));
}

// Creates a QCoreApplication, so the test itself runs without a GUI application object.
QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
