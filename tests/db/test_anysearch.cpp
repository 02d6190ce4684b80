// The any-field search: words against cards in a real roster (each folding,
// each field, kanji variants on and off, categories), cards written past the
// program (isql-fb), the order by reading, the kept file, and meisi-cli find.
#include "core/anysearch.h"
#include "core/text.h"
#include "core/textfold.h"
#include "db/anysearch_data.h"
#include "db/firebird.h"
#include "support/roster_fixture.h"
#include "support/run_program.h"

#include <QtTest>

namespace {

// Path to the command-line program in the staging folder. cliFind runs it as a separate process,
// so it reaches the roster only through the file.
const QString kCli = QStringLiteral(STAGE_DIR "/bin/meisi-cli");

// A test card. no goes to M_NO, and each key of values names a T_MEISI column that gets the mapped
// value. Columns that are left out are not named in the insert.
struct Card {
    int no;
    QVariantMap values;
};

// Each card shows one kind of forgiveness.
const QList<Card> &cards()
{
    // Five cards numbered 1 to 5. The expected hit lists in wordsAgainstCards_data, orderByReading
    // and cliFind refer to these numbers and texts, so editing a card changes which rows pass.
    // Card 5's reading ｱｵｷ sorts before card 3's ｻｲﾄｳ, and orderByReading relies on that.
    static const QList<Card> l = {
        {1, {{"SIMEI_MAE", "山田"}, {"SIMEI_ATO", "太郎"}, {"YOMI", "ﾔﾏﾀﾞ ﾀﾛｳ"}, {"KAISYA_NAME", "ＡＢＣ商事"},
             {"C_TEL", "03-3333-1001"}, {"C_JYUSYO_KEN", "東京都"}, {"C_JYUSYO_SI", "渋谷区"},
             {"C_JYUSYO_TYO", "神宮前"}, {"SYOZOKU_BUSYO", "営業部"}, {"YAKUSYOKU", "課長"},
             {"C_E_MAIL", "Taro.Yamada@Example.jp"}, {"C_YUBIN", "150-0001"}}},
        {2, {{"SIMEI_MAE", "髙橋"}, {"SIMEI_ATO", "一郎"}, {"YOMI", "ﾀｶﾊｼ ｲﾁﾛｳ"}, {"KAISYA_NAME", "ｻｰﾋﾞｽ工房"},
             {"P_BIKO", "ゴルフ仲間"}}},
        {3, {{"SIMEI_MAE", "齋藤"}, {"SIMEI_ATO", "花子"}, {"YOMI", "ｻｲﾄｳ ﾊﾅｺ"}, {"KAISYA_NAME", "東京〜物産"},
             {"KAISYA_SYURUI", "株式会社"}, {"C_R_KEITAI", "090-1234-5678"}}},
        {4, {{"SIMEI_MAE", "小山"}, {"SIMEI_ATO", "次郎"}, {"YOMI", "ｺﾔﾏ ｼﾞﾛｳ"}, {"KAISYA_NAME", "山﨑建設"}}},
        {5, {{"SIMEI_MAE", "佐藤"}, {"YOMI", "ｱｵｷ"}, {"GYOSYU_NAME", "製造業"}}},
    };
    return l;
}

// Builds one parameterised insert from the card's keys, so any set of columns can be written.
// QVariantMap walks its keys in sorted order, so for card 5 the statement is insert into T_MEISI
// (M_NO,GYOSYU_NAME,SIMEI_MAE,YOMI) values (:M_NO,:GYOSYU_NAME,:SIMEI_MAE,:YOMI).
void insertCard(TempRoster &r, const Card &c)
{
    QStringList cols{QStringLiteral("M_NO")}, params{QStringLiteral(":M_NO")};
    QVariantMap p = c.values;
    // M_NO goes into the parameters only. cols and params already start with it, and the loop
    // below walks c.values, which does not hold it.
    p.insert(QStringLiteral("M_NO"), c.no);
    for (auto it = c.values.begin(); it != c.values.end(); ++it) {
        cols << it.key();
        params << QLatin1Char(':') + it.key();
    }
    r.exec(QStringLiteral("insert into T_MEISI (%1) values (%2)").arg(cols.join(QLatin1Char(',')), params.join(QLatin1Char(','))), p);
}

// Keeps find's order, so the comparisons also check the order of the hits.
QList<int> numbers(const std::vector<anysearch::Hit> &hits)
{
    QList<int> l;
    for (const anysearch::Hit &h : hits)
        l << h.no;
    return l;
}

// Runs statements through isql-fb, as a person or an older program writes
// past this program (UTF-8 in, the engine's own transliteration).
void isql(const QString &file, const QString &statements)
{
    // Looks the client up on PATH. When it is not installed, the helper skips instead of failing.
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (exe.isEmpty())
        QSKIP("isql-fb (firebird3.0-utils) is not installed");
    QProcess p;
    // -ch UTF8 makes isql read the UTF-8 bytes written below as UTF-8. -b stops at the first
    // failing statement, so an error shows up as the non-zero exit code checked at the end.
    p.start(exe, {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-ch"), QStringLiteral("UTF8"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                  QStringLiteral("-password"), QStringLiteral("quartzine"), file});
    QVERIFY(p.waitForStarted());
    // The statements carry their own semicolons. The commit is appended so that the rows are
    // committed for the later searches.
    p.write((statements + QStringLiteral("\ncommit;\n")).toUtf8());
    p.closeWriteChannel();
    // Waits up to 60 seconds. On a non-zero exit, stderr becomes the failure message.
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
}

}  // namespace

// Read-only tests share m_roster, which holds the five cards and one category. Tests that write
// make their own TempRoster, so the shared roster's contents stay fixed.
class TestAnySearch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void wordsAgainstCards_data();
    void wordsAgainstCards();
    void highlights_data();
    void highlights();
    void olderProgramWrites_data();
    void olderProgramWrites();
    void keptFile();
    void stoppedFirstRead();
    void indexBytesRoundTrip();
    void orderByReading();
    void cliFind();

private:
    // Built once in initTestCase. cliFind closes its connection and comes last in the slot order,
    // after every test that queries it.
    std::unique_ptr<TempRoster> m_roster;
    // Temporary cache folder. keptFile and stoppedFirstRead put their named index files inside it.
    QTemporaryDir m_cache;
};

void TestAnySearch::initTestCase()
{
    // The variant table has to load before any search with variants on. Without it, rows such as
    // 高橋 finding 髙橋 fail.
    QVERIFY(textfold::loadKanjiVariants(QStringLiteral(STAGE_DIR "/bin/itaiji.txt")));
    anysearch::Data::setCacheFolder(m_cache.path());
    m_roster = std::make_unique<TempRoster>();
    for (const Card &c : cards())
        insertCard(*m_roster, c);
    // Category 7 is linked only to card 5 through T_KANREN. So ゴルフ finds card 5 by the category
    // name and card 2 by its memo.
    m_roster->exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (7, :n)"), {{"n", "ゴルフ部"}});
    m_roster->exec(QStringLiteral("insert into T_KANREN (M_NO, CAT_NO) values (5, 7)"));
}

void TestAnySearch::wordsAgainstCards_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<bool>("variants");
    QTest::addColumn<QList<int>>("found");
    QTest::addColumn<QString>("field");  // where the first card was found

    // Each row gives the words, the variant switch, the expected card numbers in found order, and
    // the field description of the first hit. The field stays empty when nothing is found, because
    // that check is then skipped.
    const auto row = [](const char *name, const char *words, bool variants, QList<int> found, const char *field) {
        QTest::newRow(name) << QString::fromUtf8(words) << variants << found << QString::fromUtf8(field);
    };
    row("hiragana finds half-width katakana with voiced marks", "やまだ", true, {1}, "読み");
    row("katakana", "ヤマダ", true, {1}, "読み");
    row("half-width letters find full-width, any case", "abc", true, {1}, "会社名");
    row("phone by its digits", "0333331001", true, {1}, "会社TEL");
    row("phone written otherwise", "03(3333)1001", true, {1}, "会社TEL");
    // With blanks between them, the digit groups become three separate words, each of which must
    // match.
    row("a phone typed in parts: each part a word", "090 1234 5678", false, {3}, "連絡先携帯");
    row("mobile by digits", "09012345678", true, {3}, "連絡先携帯");
    row("postal code without its dash", "1500001", true, {1}, "会社〒");
    row("town in the middle of the address", "神宮前", true, {1}, "会社住所");
    row("address across 県 and 市郡町村", "東京都渋谷区神宮", true, {1}, "会社住所");
    row("department", "営業", true, {1}, "所属");
    row("title", "課長", true, {1}, "役職");
    row("mail, any case", "taro.yamada@EXAMPLE.JP", true, {1}, "会社mail");
    row("name across 姓 and 名", "田太郎", true, {1}, "氏名");
    row("full-width blank parts words", "山田　営業", true, {1}, "氏名, 所属");
    // 山田 is on card 1 and 髙橋 on card 2, and no card holds both, so no card is found.
    row("every word must match", "山田 髙橋", true, {}, "");
    row("long vowel and half-width", "さーびす", true, {2}, "会社名");
    row("old kanji found by the new", "高橋", true, {2}, "氏名");
    row("variants off", "高橋", false, {}, "");
    row("the stored form with variants off", "髙橋", false, {2}, "氏名");
    row("斎 for 齋", "斎藤", true, {3}, "氏名");
    row("斉 for 齋", "斉藤", true, {3}, "氏名");
    row("斎 for 齋, variants off", "斎藤", false, {}, "");
    row("崎 for 﨑", "山崎", true, {4}, "会社名");
    row("wave dash twins", "東京～物産", true, {3}, "会社名");
    row("company type", "株式会社", true, {3}, "会社種類");
    row("industry", "製造", true, {5}, "業種");
    // Card 2 comes first, so the field is its memo. Card 5 matches only through its category name.
    row("memo and category name", "ゴルフ", true, {2, 5}, "自宅メモ");
    // 山 is in the names 山田 (card 1) and 小山 (card 4). Only the first hit's field is checked, so
    // card 4's company 山﨑建設 does not change the expected text.
    row("anywhere in the name", "山", true, {1, 4}, "氏名");
    row("nothing", "存在しない", true, {}, "");
}

void TestAnySearch::wordsAgainstCards()
{
    QFETCH(QString, words);
    QFETCH(bool, variants);
    QFETCH(QList<int>, found);
    QFETCH(QString, field);
    // A new Data for each row, so nothing read for an earlier row is held in this object.
    anysearch::Data data;
    const std::vector<anysearch::Hit> hits = data.find(m_roster->db(), anysearch::parseWords(words), variants);
    QCOMPARE(numbers(hits), found);
    if (!hits.empty())
        QCOMPARE(anysearch::describeFields(hits.front().fields), field);
}

void TestAnySearch::highlights_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("words");
    QTest::addColumn<bool>("phone");
    QTest::addColumn<QString>("marked");  // the marked parts joined by '|'
    QTest::newRow("half-width kana with voiced marks") << "ﾔﾏﾀﾞ ﾀﾛｳ" << "やまだ" << false << "ﾔﾏﾀﾞ";
    QTest::newRow("full-width letters") << "ＡＢＣ商事" << "bc" << false << "ＢＣ";
    QTest::newRow("variant") << "髙橋" << "高" << false << "髙";
    // In phone mode the digits 33331001 match across the dash. The marked part therefore runs from
    // 3333 to the end and includes the dash.
    QTest::newRow("phone by digits") << "03-3333-1001" << "33331001" << true << "3333-1001";
    // The parts come back in their order in the cell (東京 before 渋谷), not in the order of the
    // words.
    QTest::newRow("two words") << "東京都渋谷区" << "渋谷 東京" << false << "東京|渋谷";
}

void TestAnySearch::highlights()
{
    QFETCH(QString, cell);
    QFETCH(QString, words);
    QFETCH(bool, phone);
    QFETCH(QString, marked);
    QStringList parts;
    // Each start and length pair indexes the original cell, so mid cuts the text as stored even
    // when the match was made on folded text. The fourth argument is the row's phone switch.
    for (const auto &[start, length] : anysearch::matchRanges(cell, anysearch::parseWords(words), true, phone))
        parts << cell.mid(start, length);
    QCOMPARE(parts.join(QLatin1Char('|')), marked);
}

void TestAnySearch::olderProgramWrites_data()
{
    QTest::addColumn<bool>("changeTable");
    QTest::newRow("roster with the change table") << true;
    QTest::newRow("roster without it (older roster)") << false;
}

void TestAnySearch::olderProgramWrites()
{
    QFETCH(bool, changeTable);
    TempRoster r;
    if (!changeTable)
        r.exec(QStringLiteral("drop trigger T_MEISI_HENKO"));
    insertCard(r, cards().at(0));
    anysearch::Data data;
    const auto find = [&](const char *w) {
        return numbers(data.find(r.db(), anysearch::parseWords(QString::fromUtf8(w)), true));
    };
    QCOMPARE(find("やまだ"), QList<int>{1});
    // A sync right after a find, with nothing changed, is full only without the trigger. With the
    // trigger, no card is read again.
    const anysearch::Data::Sync quiet = data.sync(r.db());
    QCOMPARE(quiet.full, !changeTable);
    if (changeTable)
        QCOMPARE(quiet.cards, 0);

    // Written by isql-fb: a new card, a changed card, then a deleted one.
    isql(r.path(), QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE, YOMI) values (9, '渡邊', 'ﾜﾀﾅﾍﾞ');\n"
                                  "update T_MEISI set SIMEI_MAE = '山本' where M_NO = 1;"));
    // No sync is called after the isql writes; find alone has to pick them up. 渡辺 finds the stored
    // 渡邊 through the variants.
    QCOMPARE(find("渡辺"), QList<int>{9});
    QCOMPARE(find("わたなべ"), QList<int>{9});
    // Card 1's surname is now 山本, so 山田 no longer finds it.
    QCOMPARE(find("山田"), QList<int>{});
    QCOMPARE(find("山本"), QList<int>{1});
    isql(r.path(), QStringLiteral("delete from T_MEISI where M_NO = 9;"));
    QCOMPARE(find("渡辺"), QList<int>{});

    // A writer still open while the search looks: its card is found once it commits.
    fb::Transaction open(r.db());
    fb::Query q(r.db(), open);
    q.setSql(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE) values (10, :n)"));
    q.setParam(QStringLiteral("n"), QStringLiteral("長谷川"));
    q.exec();
    insertCard(r, {11, {{"SIMEI_MAE", "長谷部"}}});
    QCOMPARE(find("長谷"), QList<int>{11});
    open.commit();
    QCOMPARE(find("長谷"), (QList<int>{10, 11}));
}

void TestAnySearch::keptFile()
{
    TempRoster r;
    insertCard(r, cards().at(1));
    const QString file = m_cache.filePath(QStringLiteral("kept.idx"));
    {
        anysearch::Data first(file);
        // The inner scope ends first's life before the existence check, and before second opens
        // the same file.
        QVERIFY(first.sync(r.db()).full);
    }
    QVERIFY(QFileInfo::exists(file));
    insertCard(r, cards().at(2));
    anysearch::Data second(file);
    const anysearch::Data::Sync s = second.sync(r.db());
    // second starts from the kept file and reads only the card added since. So the sync is not
    // full and counts exactly one card.
    QVERIFY(!s.full);
    QCOMPARE(s.cards, 1);
    QCOMPARE(numbers(second.find(r.db(), anysearch::parseWords(QStringLiteral("高橋 一郎")), true)), QList<int>{2});
    QCOMPARE(numbers(second.find(r.db(), anysearch::parseWords(QStringLiteral("花子")), true)), QList<int>{3});
}

// The first read of every card can be stopped from another thread (the
// screen's 中止); what was read by then is not taken for the whole roster.
void TestAnySearch::stoppedFirstRead()
{
    TempRoster r;
    // Inserts 20000 cards, all with the surname ABC and numbered by row_number, so a stop lands
    // partway through the first read.
    r.exec(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE) select first 20000 row_number() over (), 'ABC' "
                          "from RDB$TYPES a cross join RDB$TYPES b"));
    const QString file = m_cache.filePath(QStringLiteral("stopped.idx"));
    anysearch::Data data(file);
    QVERIFY(data.readsEverything());
    anysearch::Progress progress;
    progress.stop = true;
    QVERIFY_THROWS_EXCEPTION(anysearch::Stopped, data.find(r.db(), anysearch::parseWords(QStringLiteral("abc")), true, {}, &progress));
    QVERIFY(progress.cards > 0);
    QVERIFY(progress.cards < 20000);
    // After the stop, the next find still reads everything, and no kept file was written.
    QVERIFY(data.readsEverything());
    QVERIFY(!QFileInfo::exists(file));
    anysearch::Progress quiet;
    // Without a stop, the full read finds all 20000 cards, with abc matching the stored ABC, and
    // readsEverything then turns false.
    QCOMPARE(data.find(r.db(), anysearch::parseWords(QStringLiteral("abc")), true, {}, &quiet).size(), size_t(20000));
    QVERIFY(quiet.cards > 0);
    QVERIFY(!data.readsEverything());
}

// The kept file packs the folded texts: every kind of character comes back,
// and a cut or spoilt file is refused (the roster is read again instead).
void TestAnySearch::indexBytesRoundTrip()
{
    const QString texts[] = {
        QStringLiteral("abc012\x01-~"),
        QStringLiteral("やまだ\x01山田\x01髙橋﨑\x01〜ー・"),
        QString::fromUtf16(u"\uFF5E\uFFE5\uAF00\u2FFF\u00E9\U00020BB7"),
        QString(),
    };
    anysearch::Index index;
    for (int i = 0; i < 4; ++i)
        index.put(i + 1, texts[i], QByteArray("row") + char('0' + i));
    index.commit();
    const QByteArray bytes = index.save();
    anysearch::Index back;
    QVERIFY(back.load(bytes));
    QCOMPARE(back.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(back.no(i), i + 1);
        QCOMPARE(QString::fromStdU16String(std::u16string(back.text(i))), texts[i]);
        QCOMPARE(back.row(i).toByteArray(), QByteArray("row") + char('0' + i));
    }
    // A file one byte short and one byte too long are both refused. After a refusal the index
    // holds nothing.
    QVERIFY(!back.load(bytes.left(bytes.size() - 1)));
    QVERIFY(!back.load(bytes + 'x'));
    QCOMPARE(back.size(), 0);
}

void TestAnySearch::orderByReading()
{
    anysearch::Data data;
    // 藤 is in 齋藤 (card 3) and 佐藤 (card 5). find returns them in number order, and orderByReading
    // sorts by YOMI, putting ｱｵｷ before ｻｲﾄｳ.
    std::vector<anysearch::Hit> hits = data.find(m_roster->db(), anysearch::parseWords(QStringLiteral("藤")), true);
    QCOMPARE(numbers(hits), (QList<int>{3, 5}));  // 齋藤 ｻｲﾄｳ, 佐藤 ｱｵｷ
    data.orderByReading(hits);
    QCOMPARE(numbers(hits), (QList<int>{5, 3}));
}

void TestAnySearch::cliFind()
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path());
    const QString roster = m_roster->path();
    // Closes the shared connection before the program opens the same roster file.
    m_roster->db().close();
    const auto cli = [&](QStringList args) {
        return runProgram(kCli, QStringList{QStringLiteral("--roster"), roster, QStringLiteral("find")} + args, {}, env);
    };
    ProgramRun run = cli({QStringLiteral("やまだ"), QStringLiteral("0333331001")});
    QCOMPARE(run.exitCode, 0);
    // Gives one tab-separated line per card found, then 件数： and the count.
    QCOMPARE(run.out, QStringLiteral("1\t山田\t太郎\t渋谷区\t神宮前\tＡＢＣ商事\t\t03-3333-1001\tﾔﾏﾀﾞ ﾀﾛｳ\n件数：1\n"));
    run = cli({QStringLiteral("--order"), QStringLiteral("yomi"), QStringLiteral("藤")});
    // Joins the first three lines with '|' and keeps the text before the first tab. That is the
    // first card's number, 5 when the output is sorted by reading.
    QCOMPARE(run.out.split(QLatin1Char('\n')).mid(0, 3).join(QLatin1Char('|')).section(QLatin1Char('\t'), 0, 0), QStringLiteral("5"));
    QVERIFY(run.out.endsWith(QStringLiteral("件数：2\n")));
    run = cli({QStringLiteral("--no-itaiji"), QStringLiteral("高橋")});
    QCOMPARE(run.out, QStringLiteral("件数：0\n"));
    run = cli({QStringLiteral("高橋")});
    QVERIFY(run.out.startsWith(QStringLiteral("2\t髙橋\t")));
    // The kept file is in the user's cache folder, for this user alone.
    QCOMPARE(QDir(home.path() + QStringLiteral("/meisi/kensaku")).entryList(QDir::Files).size(), 1);
    // An unknown --order value exits with code 2 and a message naming yomi and no. Giving no words
    // at all also exits with 2.
    run = cli({QStringLiteral("--order"), QStringLiteral("kana"), QStringLiteral("x")});
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.err.contains(QStringLiteral("yomi か no")));
    run = cli({});
    QCOMPARE(run.exitCode, 2);
}

QTEST_GUILESS_MAIN(TestAnySearch)
#include "test_anysearch.moc"
