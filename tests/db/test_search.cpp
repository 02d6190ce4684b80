// Card searches: the statements as built, and what they find in a real roster.
#include "core/error.h"
#include "core/search.h"
#include "core/text.h"
#include "db/cardlist.h"
#include "db/firebird.h"
#include "db/roster_create.h"
#include "support/roster_fixture.h"

#include <QtTest>

using search::CategoryMode;
using Params = QList<QPair<QString, QVariant>>;
Q_DECLARE_METATYPE(Params)

namespace {
// Appends CRLF after every item, the last one included, so the expected statements end exactly as
// the builders end them. For example, {"a", "b"} gives "a\r\nb\r\n", and an empty list gives an
// empty string.
QString lines(const QStringList &l)
{
    QString s;
    for (const QString &x : l)
        s += x + QStringLiteral("\r\n");
    return s;
}
// These are the fixed pieces the expected list and count statements are put together from. The
// comparisons are exact, so the blanks at both ends of the column list matter.
const QString kSelect = QStringLiteral("select ");
const QString kKoumoku = QStringLiteral(" m_no,simei_mae,simei_ato,c_jyusyo_si,c_jyusyo_tyo,kaisya_name,gyosyu_name,c_tel,yomi ");
const QString kCount = QStringLiteral("select count(M_NO) as KENSU from T_MEISI");
// Gives eight condition texts that are all empty except slot i, which gets t; i must lie in 0..7.
// The rows below show the slot-to-column mapping through search::conditionColumn: 0 is SIMEI_MAE,
// 1 SIMEI_ATO, 2 C_JYUSYO_SI, 4 KAISYA_NAME, 6 C_TEL, 7 YOMI.
QStringList conds(int i, const QString &t)
{
    QStringList l(8);
    l[i] = t;
    return l;
}
}  // namespace

// The first slots compare the built statements text for text. The later slots run them against
// rosters and compare the card numbers found, the counts and the loader's results.
class TestSearch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void conditionStatements_data();
    void conditionStatements();
    void torokuStatements();
    void categoryStatements();
    void trim_data();
    void trim();
    void likeMatch_data();
    void likeMatch();
    void formatCount_data();
    void formatCount();

    void prefixMatch_data();
    void prefixMatch();
    void categorySearch_data();
    void categorySearch();
    void categorySearchAgreesWithGrouping();
    void allCardsCount();
    void loaderPutsRowsInOrder();
    void exactText_data();
    void exactText();
    void exactKeysAndOrder();
    void unencodableCondition_data();
    void unencodableCondition();

private:
    // On the main test roster, or on r.
    QList<int> listOf(const search::Statement &s, TempRoster *r = nullptr);
    // Runs a count statement and returns the first column of its first row. This is compared with
    // the number of cards listOf finds.
    qint64 countOf(const search::Statement &s, TempRoster *r = nullptr);
    // Built once in initTestCase and shared by the tests that do not make their own roster. The
    // helpers read it inside a transaction that is rolled back, so it stays unchanged between
    // tests.
    std::unique_ptr<TempRoster> m_roster;
    // Filled on the first call of exactText_data and reused on later calls, so both rosters and
    // their cards are built only once.
    QList<std::shared_ptr<TempRoster>> m_exact;  // with and without the search indexes
};

// Fills the shared roster with seven cards, three categories and four category links. prefixMatch
// and categorySearch list their expected cards from exactly this data.
void TestSearch::initTestCase()
{
    m_roster = std::make_unique<TempRoster>();
    // Each key of cols is both the column name and the named parameter, so the insert lists
    // columns and :marks in the same order.
    auto add = [this](int no, const QVariantMap &cols) {
        QVariantMap p = cols;
        // M_NO goes into the parameters only; names and marks already start with it, so adding it
        // to cols would list the column twice.
        p.insert(QStringLiteral("M_NO"), no);
        QStringList names{QStringLiteral("M_NO")}, marks{QStringLiteral(":M_NO")};
        for (auto it = cols.begin(); it != cols.end(); ++it) {
            names << it.key();
            marks << QLatin1Char(':') + it.key();
        }
        m_roster->exec(QStringLiteral("insert into T_MEISI (%1) values (%2)").arg(names.join(','), marks.join(',')), p);
    };
    const auto S = [](const char *s) { return QVariant(QString::fromUtf8(s)); };
    add(1, {{"SIMEI_MAE", S("山田")}, {"SIMEI_ATO", S("太郎")}, {"KAISYA_NAME", S("ABC商事")}, {"YOMI", S("ﾔﾏﾀﾞ ﾀﾛｳ")}});
    add(2, {{"SIMEI_MAE", S("山本")}, {"SIMEI_ATO", S("花子")}, {"KAISYA_NAME", S("abc工業")}, {"YOMI", S("ﾔﾏﾓﾄ ﾊﾅｺ")}});
    add(3, {{"SIMEI_MAE", S("小山")}, {"SIMEI_ATO", S("次郎")}, {"KAISYA_NAME", S("ＡＢＣ物産")}});
    // The quotes travel as bound parameters, so "O'" and "O'R" must find card 4 as typed without
    // any escaping.
    add(4, {{"SIMEI_MAE", S("O'Brien")}, {"KAISYA_NAME", S("O'Reilly")}});
    // An empty company, not a null one. The "blanks only drop null" row expects cards 1 to 5
    // because their KAISYA_NAME is a value, and leaves out 6 and 40000, which have none.
    add(5, {{"SIMEI_MAE", S("OBrien")}, {"KAISYA_NAME", S("")}});
    add(6, {{"SIMEI_MAE", S("山　口")}});  // a full-width blank inside
    add(40000, {{"SIMEI_MAE", S("大山")}, {"SIMEI_ATO", S("太郎")}});  // above 32767
    // Categories 3, 12 and 20 (20 without cards); card 1 under 3 and 12, card 2 under 3 only, card 40000 under 12.
    for (int c : {3, 12, 20})
        m_roster->exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (:n, :m)"),
                       {{"n", c}, {"m", QStringLiteral("分類%1").arg(c)}});
    // After this, category 3 holds cards 1 and 2, category 12 holds cards 1 and 40000, and
    // category 20 holds nothing.
    for (auto [m, c] : QList<QPair<int, int>>{{1, 3}, {1, 12}, {2, 3}, {40000, 12}})
        m_roster->exec(QStringLiteral("insert into T_KANREN (M_NO, CAT_NO) values (:m, :c)"), {{"m", m}, {"c", c}});
}

// Each row gives the eight texts, the expected lines between "where" and " order by", and the
// bound parameters in the order the builder adds them. The count statement must carry the same
// lines and parameters.
void TestSearch::conditionStatements_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("condLines");
    QTest::addColumn<Params>("params");

    // With no condition the statement has no "where" and no parameters.
    QTest::newRow("no condition") << QStringList(8) << QStringList() << Params();
    QStringList seiKaisya(8);
    seiKaisya[0] = QStringLiteral("山");
    seiKaisya[4] = QStringLiteral("ABC");
    // Conditions come in slot order and are joined by a separate " and " line. Each one binds the
    // trimmed text with '%' added for LIKE, and the bare text for "starting with".
    QTest::newRow("姓 and 会社名") << seiKaisya
                                   << QStringList{QStringLiteral("SIMEI_MAE     LIKE :prm_simei_mae and SIMEI_MAE starting with :prm_simei_mae_pre"), QStringLiteral(" and "),
                                                  QStringLiteral("KAISYA_NAME   LIKE :prm_kaisya_name and KAISYA_NAME starting with :prm_kaisya_name_pre")}
                                   << Params{{QStringLiteral("prm_simei_mae"), QStringLiteral("山%")}, {QStringLiteral("prm_simei_mae_pre"), QStringLiteral("山")},
                                             {QStringLiteral("prm_kaisya_name"), QStringLiteral("ABC%")}, {QStringLiteral("prm_kaisya_name_pre"), QStringLiteral("ABC")}};
    QStringList meiYomi(8);
    // The surrounding ASCII blanks are trimmed before binding, so the parameters hold just "太".
    meiYomi[1] = QStringLiteral(" 太 ");
    meiYomi[7] = QStringLiteral("ﾀ");
    QTest::newRow("名 and 名前読み only")
        << meiYomi
        << QStringList{QStringLiteral("SIMEI_ATO     LIKE :prm_simei_ato and SIMEI_ATO starting with :prm_simei_ato_pre"), QStringLiteral(" and "),
                       QStringLiteral("YOMI          LIKE :prm_yomi and YOMI starting with :prm_yomi_pre")}
        << Params{{QStringLiteral("prm_simei_ato"), QStringLiteral("太%")}, {QStringLiteral("prm_simei_ato_pre"), QStringLiteral("太")},
                  {QStringLiteral("prm_yomi"), QStringLiteral("ﾀ%")}, {QStringLiteral("prm_yomi_pre"), QStringLiteral("ﾀ")}};
    // Text that trims to nothing leaves only LIKE '%' and no "starting with". That still drops
    // rows whose column is null.
    QTest::newRow("blanks only") << conds(6, QStringLiteral("  \t"))
                                 << QStringList{QStringLiteral("C_TEL         LIKE :prm_c_tel")}
                                 << Params{{QStringLiteral("prm_c_tel"), QStringLiteral("%")}};
    QTest::newRow("full-width blank kept") << conds(2, QStringLiteral(" 横浜　"))
                                           << QStringList{QStringLiteral("C_JYUSYO_SI   LIKE :prm_c_jyusyo_si and C_JYUSYO_SI starting with :prm_c_jyusyo_si_pre")}
                                           << Params{{QStringLiteral("prm_c_jyusyo_si"), QStringLiteral("横浜　%")}, {QStringLiteral("prm_c_jyusyo_si_pre"), QStringLiteral("横浜　")}};
    // A leading wildcard leaves no prefix, so there is no "starting with" part. Because ① is
    // outside JIS X 0208, a third test casts the column to character set none, which compares raw
    // bytes with the _oct pattern.
    QTest::newRow("① after a wildcard: decided on the bytes")
        << conds(0, QStringLiteral("%①"))
        << QStringList{QStringLiteral("SIMEI_MAE     LIKE :prm_simei_mae and cast(SIMEI_MAE as varchar(200) character set none) like :prm_simei_mae_oct")}
        << Params{{QStringLiteral("prm_simei_mae"), QStringLiteral("%①%")}, {QStringLiteral("prm_simei_mae_oct"), QStringLiteral("%①%")}};
    // The prefix stops at the first wildcard, so it is "山". In the byte pattern '_' becomes '%'
    // because one character may be one or two bytes. That turns "山_髙%" into "山%髙%".
    QTest::newRow("髙 after _ with a prefix: _ is any bytes there")
        << conds(4, QStringLiteral("山_髙"))
        << QStringList{QStringLiteral("KAISYA_NAME   LIKE :prm_kaisya_name and KAISYA_NAME starting with :prm_kaisya_name_pre"
                                      " and cast(KAISYA_NAME as varchar(200) character set none) like :prm_kaisya_name_oct")}
        << Params{{QStringLiteral("prm_kaisya_name"), QStringLiteral("山_髙%")}, {QStringLiteral("prm_kaisya_name_pre"), QStringLiteral("山")},
                  {QStringLiteral("prm_kaisya_name_oct"), QStringLiteral("山%髙%")}};
    // Here the prefix holds the outside character itself, and the byte test is still added.
    QTest::newRow("髙 in the prefix: checked on the bytes too")
        << conds(0, QStringLiteral("髙%田"))
        << QStringList{QStringLiteral("SIMEI_MAE     LIKE :prm_simei_mae and SIMEI_MAE starting with :prm_simei_mae_pre"
                                      " and cast(SIMEI_MAE as varchar(200) character set none) like :prm_simei_mae_oct")}
        << Params{{QStringLiteral("prm_simei_mae"), QStringLiteral("髙%田%")}, {QStringLiteral("prm_simei_mae_pre"), QStringLiteral("髙")},
                  {QStringLiteral("prm_simei_mae_oct"), QStringLiteral("髙%田%")}};
    QTest::newRow("a quote") << conds(4, QStringLiteral("O'R"))
                             << QStringList{QStringLiteral("KAISYA_NAME   LIKE :prm_kaisya_name and KAISYA_NAME starting with :prm_kaisya_name_pre")}
                             << Params{{QStringLiteral("prm_kaisya_name"), QStringLiteral("O'R%")}, {QStringLiteral("prm_kaisya_name_pre"), QStringLiteral("O'R")}};
}

// The list statement and the count statement must share the condition lines and the parameters.
// The list adds the column list and " order by M_NO".
void TestSearch::conditionStatements()
{
    QFETCH(QStringList, texts);
    QFETCH(QStringList, condLines);
    QFETCH(Params, params);
    const search::Search s = search::conditionSearch(texts);
    // Any condition at all switches the header line to the form ending in " where".
    const bool any = !condLines.isEmpty();
    QCOMPARE(s.list.sql, lines(QStringList{kSelect, kKoumoku, any ? QStringLiteral(" from T_MEISI where") : QStringLiteral(" from T_MEISI")}
                               << condLines << QStringLiteral(" order by M_NO") << QStringLiteral(" ; ")));
    QCOMPARE(s.count.sql, lines(QStringList{any ? kCount + QStringLiteral(" where") : kCount} << condLines << QStringLiteral(" ; ")));
    QCOMPARE(s.list.params, params);
    QCOMPARE(s.count.params, params);
    // A condition holding a character outside JIS X 0208 is checked again
    // on each row's bytes, exactly as typed (with its '%').
    QList<search::ExactCheck> checks;
    // Builds the expected per-row checks independently: one for each non-empty text with a
    // character outside JIS X 0208. Each holds its column name and the code page 932 bytes of the
    // trimmed text plus '%'. Unlike the _oct parameter, this keeps '_' as typed.
    for (int i = 0; i < texts.size(); ++i)
        if (!texts[i].isEmpty() && search::outsideJis0208(texts[i]))
            checks.append({QString::fromLatin1(search::conditionColumn(i).column),
                           cp932::encodeForRoster(search::trimControl(texts[i]) + QLatin1Char('%'))});
    QCOMPARE(s.list.checks, checks);
}

// The registration screen's statements select every column. Their condition lines pad the column
// names to a different width than the inquiry statements do.
void TestSearch::torokuStatements()
{
    // The all-cards form is one line ending in ";", so it is compared without lines().
    QCOMPARE(search::torokuAllCards().sql, kSelect + kKoumoku + QStringLiteral(" from T_MEISI order by M_NO;"));
    QCOMPARE(search::torokuConditionSearch(QStringList(8)).sql,
             lines({QStringLiteral("select * from T_MEISI            "), QStringLiteral(" order by M_NO"), QStringLiteral(" ; ")}));
    QStringList t(8);
    t[0] = QStringLiteral("山");
    t[6] = QStringLiteral("03");
    const search::Statement s = search::torokuConditionSearch(t);
    QCOMPARE(s.sql, lines({QStringLiteral("select * from T_MEISI where      "), QStringLiteral("SIMEI_MAE    LIKE :prm_simei_mae and SIMEI_MAE starting with :prm_simei_mae_pre"),
                           QStringLiteral(" and "), QStringLiteral("C_TEL        LIKE :prm_c_tel and C_TEL starting with :prm_c_tel_pre"), QStringLiteral(" order by M_NO"),
                           QStringLiteral(" ; ")}));
    QCOMPARE(s.params, (Params{{QStringLiteral("prm_simei_mae"), QStringLiteral("山%")}, {QStringLiteral("prm_simei_mae_pre"), QStringLiteral("山")},
                               {QStringLiteral("prm_c_tel"), QStringLiteral("03%")}, {QStringLiteral("prm_c_tel_pre"), QStringLiteral("03")}}));
}

// Checks the four category subqueries text for text, and how categorySearch and
// categorySearchGrouped wrap them.
void TestSearch::categoryStatements()
{
    // A card qualifies only when it has as many matching links as there are ticks, here 2. The
    // numbers are written into the text.
    QCOMPARE(search::categoryAndSubquery({3, 12}),
             QStringLiteral("select M_NO from T_kanren where ( CAT_NO =3 or  CAT_NO =12) group by M_NO  having count(*) =2"));
    QCOMPARE(search::categoryOrSubquery({3, 12}),
             lines({QStringLiteral("select M_NO from T_KANREN where ("), QStringLiteral("CAT_NO ="), QStringLiteral("3"),
                    QStringLiteral(" or "), QStringLiteral("CAT_NO ="), QStringLiteral("12"), QStringLiteral(")"),
                    QStringLiteral(" group by M_NO order by M_NO")}));
    // For each tick there is one row: the category and the M_NO of its 1000th link ("first 1 skip
    // 999"), or null if it has fewer. Sorting P descending with nulls first, then by C, puts small
    // categories first, and otherwise the category whose 1000th link lies furthest on.
    QCOMPARE(search::categoryLeadSubquery({3, 12}),
             QStringLiteral("select first 1 C from ("
                            "select 3, (select first 1 skip 999 M_NO from T_KANREN where CAT_NO = 3 order by CAT_NO, M_NO) from RDB$DATABASE"
                            " union all "
                            "select 12, (select first 1 skip 999 M_NO from T_KANREN where CAT_NO = 12 order by CAT_NO, M_NO) from RDB$DATABASE"
                            ") N (C, P) order by P desc nulls first, C"));
    // Walks the lead category's links in M_NO order and keeps the card only if every ticked
    // category, the lead included, has a link to it.
    QCOMPARE(search::categoryAndLeadSubquery({3, 12}),
             QStringLiteral("select L.M_NO from T_KANREN L where L.CAT_NO = (") + search::categoryLeadSubquery({3, 12}) +
                 QStringLiteral(")"
                                " and exists (select 1 from T_KANREN K1 where K1.M_NO = L.M_NO and K1.CAT_NO = 3)"
                                " and exists (select 1 from T_KANREN K2 where K2.M_NO = L.M_NO and K2.CAT_NO = 12)"
                                " order by L.CAT_NO, L.M_NO"));
    // No sort over the joined cards: the derived table gives the order.
    const QString join = QStringLiteral(") K (K_NO) join T_MEISI on T_MEISI.M_NO = K.K_NO");
    // The list and the count wrap the same subquery and the same join. Only the select list
    // differs.
    const search::Search a = search::categorySearch({3, 12}, CategoryMode::And);
    QCOMPARE(a.list.sql, kSelect + kKoumoku + QStringLiteral(" from (") + search::categoryAndLeadSubquery({3, 12}) + join +
                             QStringLiteral(";"));
    QCOMPARE(a.count.sql, QStringLiteral("select count(M_NO) as KENSU from (") + search::categoryAndLeadSubquery({3, 12}) + join +
                              QStringLiteral(";"));
    const search::Search o = search::categorySearch({3, 12}, CategoryMode::Or);
    QCOMPARE(o.list.sql, kSelect + kKoumoku + QStringLiteral(" from (") + search::categoryOrSubquery({3, 12}) + join +
                             QStringLiteral(";"));
    // The grouped form adds its own sort over the joined cards.
    QCOMPARE(search::categorySearchGrouped({3, 12}, CategoryMode::Or).list.sql,
             kSelect + kKoumoku + QStringLiteral(" from (") + search::categoryOrSubquery({3, 12}) + join + QStringLiteral(" order by M_NO;"));
    // Category numbers are written into the text, so nothing is bound.
    QVERIFY(a.list.params.isEmpty() && o.list.params.isEmpty());
    QVERIFY(search::categorySearchGrouped({3, 12}, CategoryMode::And).list.sql.contains(search::categoryAndSubquery({3, 12})));
}

// trimControl strips ASCII blanks and control characters at both ends only. Inner blanks and the
// full-width blank U+3000 stay.
void TestSearch::trim_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("blanks") << QStringLiteral("  a b  ") << QStringLiteral("a b");
    QTest::newRow("controls") << QStringLiteral("\t\r\na\x01") << QStringLiteral("a");
    QTest::newRow("full-width blank stays") << QStringLiteral("　a　") << QStringLiteral("　a　");
    QTest::newRow("only blanks") << QStringLiteral("   ") << QString();
}

void TestSearch::trim()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(search::trimControl(in), out);
}

// The rows show the rules: '_' is exactly one character of one or two bytes, '%' backtracks, case
// and width are not folded, and no match may start inside a double-byte character.
void TestSearch::likeMatch_data()
{
    // LIKE on code page 932 bytes, one character at a time.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matches");
    QTest::newRow("prefix") << "髙橋" << "髙%" << true;
    QTest::newRow("other NEC kanji") << "﨑田" << "髙%" << false;
    QTest::newRow("whole") << "髙橋" << "髙橋" << true;
    QTest::newRow("whole, longer value") << "髙橋様" << "髙橋" << false;
    QTest::newRow("_ is one double-byte character") << "髙﨑" << "_﨑" << true;
    QTest::newRow("_ is not two") << "宮髙﨑" << "_﨑" << false;
    QTest::newRow("_ is one single-byte character") << "A㍉" << "_㍉" << true;
    QTest::newRow("second byte 0x5F is no wildcard") << "〟⑳" << "_㍉" << false;
    QTest::newRow("no match across a boundary") << "㈲総合学園" << "%㈱%" << false;
    QTest::newRow("% then a character") << "㈱山田商事" << "%㈱%" << true;
    QTest::newRow("% backtracks") << "山田山本" << "%山本" << true;
    QTest::newRow("% at both ends") << "ABC髙DEF" << "%髙%" << true;
    QTest::newRow("% alone, empty value") << "" << "%" << true;
    QTest::newRow("_ needs a character") << "" << "_%" << false;
    QTest::newRow("half-width kana") << "ﾔﾏﾀﾞ" << "ﾔ_ﾀ%" << true;
    QTest::newRow("case differs") << "abc" << "A%" << false;
    // Both sides pass through encodeForRoster, so the two forms of the wave dash become the same
    // bytes and match.
    QTest::newRow("twin forms are one character") << "～線" << "〜%" << true;
}

// The value and the pattern are encoded the same way. likeMatch therefore decides on roster bytes,
// just as the per-row checks do.
void TestSearch::likeMatch()
{
    QFETCH(QString, value);
    QFETCH(QString, pattern);
    QFETCH(bool, matches);
    QCOMPARE(search::likeMatch(cp932::encodeForRoster(value), cp932::encodeForRoster(pattern)), matches);
}

// Commas go every three digits from the right; numbers below 1000 are left as they are.
void TestSearch::formatCount_data()
{
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << QStringLiteral("0");
    QTest::newRow("999") << qint64(999) << QStringLiteral("999");
    QTest::newRow("1234") << qint64(1234) << QStringLiteral("1,234");
    QTest::newRow("1234567") << qint64(1234567) << QStringLiteral("1,234,567");
}

void TestSearch::formatCount()
{
    QFETCH(qint64, n);
    QFETCH(QString, text);
    QCOMPARE(search::formatCount(n), text);
}

// Runs the statement on the chosen roster and fills a CardListModel with the statement's checks.
// The result is the model's M_NO column in row order. The transaction is rolled back because
// nothing is written.
QList<int> TestSearch::listOf(const search::Statement &s, TempRoster *r)
{
    fb::Database &db = (r ? r : m_roster.get())->db();
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    cardlist::bind(q, s);
    q.exec();
    CardListModel m;
    // The checks are applied here. Rows whose bytes fail a check never reach the model, so the
    // list reflects the exact match.
    m.fill(q, s.checks);
    tx.rollback();
    QList<int> out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.mNo(r);
    return out;
}

// The count statement yields one row whose first column is the number. The query is closed before
// the rollback.
qint64 TestSearch::countOf(const search::Statement &s, TempRoster *r)
{
    fb::Database &db = (r ? r : m_roster.get())->db();
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    cardlist::bind(q, s);
    q.exec();
    q.next();
    const qint64 n = q.value(0).toLongLong();
    q.close();
    tx.rollback();
    return n;
}

// Expected cards are in M_NO order, taken from the cards added in initTestCase.
void TestSearch::prefixMatch_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("cards");
    QTest::newRow("nothing: all cards") << QStringList(8) << QList<int>{1, 2, 3, 4, 5, 6, 40000};
    QTest::newRow("山 is a prefix") << conds(0, QStringLiteral("山")) << QList<int>{1, 2, 6};
    QTest::newRow("trimmed") << conds(0, QStringLiteral(" 山田 ")) << QList<int>{1};
    QTest::newRow("full-width blank kept") << conds(0, QStringLiteral("山　")) << QList<int>{6};
    // Blanks in the company slot become LIKE '%'. Cards 1 to 5 have a company value, card 5 an
    // empty one, while 6 and 40000 have none.
    QTest::newRow("blanks only drop null") << conds(4, QStringLiteral("  ")) << QList<int>{1, 2, 3, 4, 5};
    QTest::newRow("a quote matches itself") << conds(0, QStringLiteral("O'")) << QList<int>{4};
    QTest::newRow("quote in company") << conds(4, QStringLiteral("O'R")) << QList<int>{4};
    // Case and width are not folded: "ABC" finds only card 1, "abc" only card 2, and "ＡＢＣ" only
    // card 3.
    QTest::newRow("case differs") << conds(4, QStringLiteral("ABC")) << QList<int>{1};
    QTest::newRow("lower case") << conds(4, QStringLiteral("abc")) << QList<int>{2};
    QTest::newRow("width differs") << conds(4, QStringLiteral("ＡＢＣ")) << QList<int>{3};
    QTest::newRow("% is a wildcard") << conds(0, QStringLiteral("%山")) << QList<int>{1, 2, 3, 6, 40000};
    // One character and then B: OBrien (5) matches, while O'Brien has the quote in second place.
    QTest::newRow("_ is a wildcard") << conds(0, QStringLiteral("_B")) << QList<int>{5};
    QStringList two(8);
    two[0] = QStringLiteral("山");
    two[1] = QStringLiteral("花");
    // Both texts must hold: of the 山 cards, only card 2 has a given name starting with 花.
    QTest::newRow("conditions joined by and") << two << QList<int>{2};
    QTest::newRow("half-width reading") << conds(7, QStringLiteral("ﾔﾏ")) << QList<int>{1, 2};
    QTest::newRow("above 32767") << conds(0, QStringLiteral("大")) << QList<int>{40000};
}

// Three readers must agree on one row: the list, the count, and the registration screen's
// statement.
void TestSearch::prefixMatch()
{
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, cards);
    const search::Search s = search::conditionSearch(texts);
    QCOMPARE(listOf(s.list), cards);
    QCOMPARE(countOf(s.count), qint64(cards.size()));
    // The registration screen's statement finds the same cards.
    QCOMPARE(listOf(search::torokuConditionSearch(texts)), cards);
}

// Follows the links made in initTestCase. AND needs a card under every tick and OR under any tick.
// Category 20 has no cards, so AND with it finds nothing.
void TestSearch::categorySearch_data()
{
    QTest::addColumn<QList<int>>("ticks");
    QTest::addColumn<QList<int>>("andCards");
    QTest::addColumn<QList<int>>("orCards");
    QTest::newRow("3 and 12") << QList<int>{3, 12} << QList<int>{1} << QList<int>{1, 2, 40000};
    QTest::newRow("one tick: same both ways") << QList<int>{3} << QList<int>{1, 2} << QList<int>{1, 2};
    QTest::newRow("one category empty") << QList<int>{3, 20} << QList<int>{} << QList<int>{1, 2};
    QTest::newRow("only the empty category") << QList<int>{20} << QList<int>{} << QList<int>{};
}

// Both the lead-based statements and the grouped ones must give the same cards and counts for each
// mode.
void TestSearch::categorySearch()
{
    QFETCH(QList<int>, ticks);
    QFETCH(QList<int>, andCards);
    QFETCH(QList<int>, orCards);
    const search::Search a = search::categorySearch(ticks, CategoryMode::And);
    const search::Search o = search::categorySearch(ticks, CategoryMode::Or);
    QCOMPARE(listOf(a.list), andCards);
    QCOMPARE(countOf(a.count), qint64(andCards.size()));
    QCOMPARE(listOf(o.list), orCards);
    QCOMPARE(countOf(o.count), qint64(orCards.size()));
    for (CategoryMode mode : {CategoryMode::And, CategoryMode::Or}) {
        const search::Search g = search::categorySearchGrouped(ticks, mode);
        QCOMPARE(listOf(g.list), mode == CategoryMode::And ? andCards : orCards);
        QCOMPARE(countOf(g.count), qint64((mode == CategoryMode::And ? andCards : orCards).size()));
    }
}

void TestSearch::categorySearchAgreesWithGrouping()
{
    // 3,000 cards with 0 to 5 links each over 10 categories of very
    // different sizes (category 9 has none; 1 is on every card, 10 on every
    // other one): the statements from the rarest category give the cards of
    // the grouped statements, in the same order, and the count agrees,
    // whatever the ticks and their order.
    TempRoster r;
    {
        fb::Transaction tx(r.db());
        fb::Query card(r.db(), tx), link(r.db(), tx);
        card.setSql(QStringLiteral("insert into T_MEISI (M_NO) values (:m)"));
        link.setSql(QStringLiteral("insert into T_KANREN (M_NO, CAT_NO) values (:m, :c)"));
        // The fixed seed makes the same links on every run, so the assertions on sizes below stay
        // fixed.
        quint32 seed = 12345;
        auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
        for (int m = 1; m <= 3000; ++m) {
            // Card numbers are 3, 6, ... 9000. Any step assuming consecutive M_NO would fail here.
            card.setParam(QStringLiteral("m"), m * 3);  // gaps in the numbers
            card.exec();
            // For c = 1, next() % 1 is always 0, so category 1 is on all 3,000 cards. Category 9
            // is never picked.
            for (int c = 1; c <= 8; ++c) {
                // Category c on about one card in c * c.
                if (next() % uint(c * c) == 0) {
                    link.setParam(QStringLiteral("m"), m * 3);
                    link.setParam(QStringLiteral("c"), c);
                    link.exec();
                }
            }
            // Category 10 goes on the 1,500 even-numbered cards.
            if (m % 2 == 0) {
                link.setParam(QStringLiteral("m"), m * 3);
                link.setParam(QStringLiteral("c"), 10);
                link.exec();
            }
        }
        tx.commit();
    }
    // The lead: a category with fewer than 1,000 links first (the lower
    // number of two such), else the one whose 1,000th link lies further on.
    auto lead = [&r](const QList<int> &ticks) {
        fb::Transaction tx(r.db());
        fb::Query q(r.db(), tx);
        q.setSql(search::categoryLeadSubquery(ticks));
        q.exec();
        return q.next() ? q.value(0).toInt() : -1;
    };
    // Categories 1 and 10 both have at least 1,000 links. Category 1's 1000th link is card 1000
    // (M_NO 3000), while category 10's is card 2000 (M_NO 6000), which lies further on, so 10
    // leads in either order.
    QCOMPARE(lead({1, 10}), 10);
    QCOMPARE(lead({10, 1}), 10);
    // Category 2 is on about one card in four, so it has about 750 links, fewer than 1,000. Its
    // null sorts first and it leads.
    QCOMPARE(lead({1, 10, 2}), 2);
    // Categories 2 and 3 both have fewer than 1,000 links, so the lower number wins.
    QCOMPARE(lead({3, 2, 10}), 2);
    // Category 9 has no links, so its null puts it ahead of category 1.
    QCOMPARE(lead({1, 9}), 9);
    // Neither list sorts the joined cards: the first come at once.
    {
        fb::Transaction tx(r.db());
        fb::Query q(r.db(), tx);
        for (CategoryMode mode : {CategoryMode::And, CategoryMode::Or}) {
            q.setSql(search::categorySearch({1, 10, 2}, mode).list.sql);
            const QString plan = q.plan();
            // The plan must end by joining T_MEISI through its primary key and must have no sort
            // over the join, so the first rows can be fetched before the rest are read.
            QVERIFY2(plan.endsWith(QStringLiteral("T_MEISI INDEX (PK_T_MEISI))")) && !plan.contains(QStringLiteral("PLAN SORT (JOIN")),
                     qPrintable(plan));
            // For AND, the outer T_KANREN alias L must be read through the (CAT_NO, M_NO) index in
            // order. That index supplies the card order.
            if (mode == CategoryMode::And)
                QVERIFY2(plan.contains(QStringLiteral("L ORDER IX_T_KANREN_CAT_NO_M_NO")), qPrintable(plan));
        }
    }
    // The sets repeat ticks in other orders, include the empty category 9 and the half-sized
    // category 10, and tick all eight random categories at once.
    const QList<QList<int>> tickSets = {{1}, {1, 2}, {2, 1}, {1, 2, 3}, {3, 1, 2}, {1, 8}, {8, 1}, {2, 4, 6, 8},
                                        {1, 2, 3, 4, 5, 6, 7, 8}, {1, 9}, {9}, {5, 7},
                                        {1, 10}, {10, 1}, {10, 2, 1}, {10}};
    for (const QList<int> &ticks : tickSets) {
        for (CategoryMode mode : {CategoryMode::And, CategoryMode::Or}) {
            const search::Search n = search::categorySearch(ticks, mode);
            const search::Search g = search::categorySearchGrouped(ticks, mode);
            // The grouped statements sort explicitly and serve as the reference for cards and
            // order.
            const QList<int> expected = listOf(g.list, &r);
            const QByteArray what = QByteArray(mode == CategoryMode::And ? "and " : "or ") + QByteArray::number(ticks.size()) + " ticks";
            QVERIFY2(listOf(n.list, &r) == expected, what.constData());
            QCOMPARE(countOf(n.count, &r), qint64(expected.size()));
            QCOMPARE(countOf(g.count, &r), qint64(expected.size()));
            // These guard the generated data: {1} must be large and the AND of 1, 2 and 3 not
            // empty, so the comparisons are not vacuous.
            if (ticks == QList<int>{1})
                QVERIFY(expected.size() > 2000);
            if (ticks == QList<int>{1, 2, 3})
                QVERIFY(!expected.isEmpty());
        }
    }
}

// Fills a new roster with cards 1 to 1234 in a single statement, then runs the all-cards count and
// list through the same query object.
void TestSearch::allCardsCount()
{
    // 1234 cards counted and shown as "1,234".
    TempRoster r;
    fb::Transaction tx(r.db());
    fb::Query q(r.db(), tx);
    // :i inside the block is the block's own variable, not a bound parameter. The check is turned
    // off for this statement and back on before the bound ones.
    q.setParamCheck(false);
    q.setSql(QStringLiteral("execute block as declare i integer = 1; begin while (i <= 1234) do begin "
                            "insert into T_MEISI (M_NO) values (:i); i = i + 1; end end"));
    q.exec();
    tx.commit();
    q.setParamCheck(true);
    // The query is closed after reading the count so it can be bound to the list statement next.
    cardlist::bind(q, search::allCards().count);
    q.exec();
    QVERIFY(q.next());
    QCOMPARE(search::formatCount(q.value(0).toLongLong()), QStringLiteral("1,234"));
    q.close();
    cardlist::bind(q, search::allCards().list);
    q.exec();
    CardListModel m;
    // Filled without checks; this list holds only card numbers.
    m.fill(q);
    QCOMPARE(m.rowCount(), 1234);
    QCOMPARE(m.mNo(0), 1);
    QCOMPARE(m.mNo(1233), 1234);
}

// Builds the two rosters once, then lists the searches and the exact cards each must find on both.
// The groups A to D name the ways the engine's own comparisons confuse these characters.
void TestSearch::exactText_data()
{
    // Cards whose texts hold characters outside JIS X 0208 (NEC row 13, the
    // NEC-selected IBM extensions) and pasted JIS twins, on a roster with the
    // search indexes and on one without (as an older program's): the
    // engine's LIKE takes all such characters for one another, and its
    // "starting with" too unless an index answers it; every search must not,
    // whatever the plan.
    if (m_exact.empty()) {
        const QList<std::tuple<int, const char *, const char *, const char *, const char *>> cards = {
            // 姓, 名, 会社名, 会社TEL
            {101, "髙橋", "", "", ""},     {102, "﨑田", "", "", ""},        {103, "①番", "", "", ""},
            {104, "㈱商", "", "", ""},     {105, "﨑橋", "", "", ""},        {106, "高橋", "", "", ""},
            {107, "②番", "", "", ""},     {108, "山﨑", "", "山田㈱", ""},  {109, "ⅰ", "", "山田㈲", "03−1234"},
            {110, "〜線", "", "", "03-5678"}, {111, "—", "", "¥商店", ""},
            // A: a prefix compared by the collation when its index is not in the plan
            {201, "髙橋", "太郎", "", ""}, {202, "﨑田", "太郎", "", ""},
            {203, "山", "太", "", ""},     {204, "山", "太", "", ""},        {205, "山", "太", "", ""}, {206, "山", "太", "", ""},
            // B: '_' before such a character
            {211, "髙﨑", "", "", ""},     {212, "﨑髙", "", "", ""},        {213, "宮﨑", "", "", ""}, {214, "宮崎", "", "", ""},
            // C: a byte match across a character boundary (合学 is 8D 87 8A 77, ㈱ 87 8A)
            {221, "", "", "㈲総合学園", ""}, {222, "", "", "㈱山田商事", ""}, {223, "", "", "総合学園", ""},
            // D: a second byte 0x5F (㍉ is 87 5F)
            {231, "", "", "〟⑳", ""},      {232, "", "", "A㍉", ""},
        };
        // The same cards go into a roster built from scripts with the search indexes and into one
        // without them.
        for (const TempRoster::Indexes ix : {TempRoster::WithIndexes, TempRoster::WithoutIndexes}) {
            auto r = std::make_shared<TempRoster>(TempRoster::FromScripts, ix);
            for (const auto &[no, sei, mei, kaisya, tel] : cards) {
                QVariantMap v{{"m", no}};
                const QList<std::pair<const char *, const char *>> cols = {
                    {"SIMEI_MAE", sei}, {"SIMEI_ATO", mei}, {"KAISYA_NAME", kaisya}, {"C_TEL", tel}};
                QStringList names{QStringLiteral("M_NO")}, marks{QStringLiteral(":m")};
                for (const auto &[col, value] : cols)
                    if (*value) {
                        names << QLatin1String(col);
                        marks << QLatin1Char(':') + QLatin1String(col);
                        v.insert(QLatin1String(col), QString::fromUtf8(value));
                    }
                r->exec(QStringLiteral("insert into T_MEISI (%1) values (%2)").arg(names.join(','), marks.join(',')), v);
            }
            m_exact.append(r);
        }
    }
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("cards");
    QStringList seiMei(8);
    seiMei[0] = QStringLiteral("髙");
    seiMei[1] = QStringLiteral("太");
    // 髙 finds 101, 201 and 211 but not 102 or 202 (﨑), nor 106, whose 高 is the JIS form.
    QTest::newRow("A: 髙 prefix") << conds(0, QStringLiteral("髙")) << QList<int>{101, 201, 211};
    QTest::newRow("A: 髙 and 太, two indexes") << seiMei << QList<int>{201};
    QTest::newRow("A: 髙橋 whole") << conds(0, QStringLiteral("髙橋")) << QList<int>{101, 201};
    QTest::newRow("A: 﨑 prefix") << conds(0, QStringLiteral("﨑")) << QList<int>{102, 105, 202, 212};
    QTest::newRow("A: 﨑橋 not 髙橋") << conds(0, QStringLiteral("﨑橋")) << QList<int>{105};
    QTest::newRow("A: ① prefix") << conds(0, QStringLiteral("①")) << QList<int>{103};
    QTest::newRow("A: ㈱ prefix") << conds(0, QStringLiteral("㈱")) << QList<int>{104};
    QTest::newRow("A: ⅰ whole") << conds(0, QStringLiteral("ⅰ")) << QList<int>{109};
    QTest::newRow("A: 山田㈲ whole") << conds(4, QStringLiteral("山田㈲")) << QList<int>{109};
    QTest::newRow("高 (JIS) not 髙") << conds(0, QStringLiteral("高")) << QList<int>{106};
    // One character and then 﨑 finds 山﨑 (108), 髙﨑 (211) and 宮﨑 (213). It leaves out 宮崎 (214) and
    // 﨑髙 (212).
    QTest::newRow("B: _ then 﨑") << conds(0, QStringLiteral("_﨑")) << QList<int>{108, 211, 213};
    QTest::newRow("B: _ then 髙") << conds(0, QStringLiteral("_髙")) << QList<int>{212};
    QTest::newRow("﨑 then _") << conds(0, QStringLiteral("﨑_")) << QList<int>{102, 105, 202, 212};
    // 番 is in JIS X 0208, so '_' matches ① and ② alike and both cards are found.
    QTest::newRow("_ then 番 (JIS)") << conds(0, QStringLiteral("_番")) << QList<int>{103, 107};
    QTest::newRow("% then ①") << conds(0, QStringLiteral("%①")) << QList<int>{103};
    QTest::newRow("% then 﨑") << conds(0, QStringLiteral("%﨑")) << QList<int>{102, 105, 108, 202, 211, 212, 213};
    QTest::newRow("% 髙 % 橋") << conds(0, QStringLiteral("%髙%橋")) << QList<int>{101, 201};
    // The company of 221 holds ㈱'s bytes across a character boundary. Only 山田㈱ (108) and ㈱山田商事
    // (222) must be found.
    QTest::newRow("C: % then ㈱") << conds(4, QStringLiteral("%㈱")) << QList<int>{108, 222};
    QTest::newRow("C: % then ㈲") << conds(4, QStringLiteral("%㈲")) << QList<int>{109, 221};
    QTest::newRow("D: _ then ㍉") << conds(4, QStringLiteral("_㍉")) << QList<int>{232};
    QTest::newRow("D: % then ⑳") << conds(4, QStringLiteral("%⑳")) << QList<int>{231};
    // The pasted and the typed forms of a character find the same card, in both directions.
    QTest::newRow("pasted 〜 finds its twin") << conds(0, QStringLiteral("〜")) << QList<int>{110};
    QTest::newRow("typed ～ finds the pasted 〜") << conds(0, QStringLiteral("～")) << QList<int>{110};
    QTest::newRow("pasted — finds its twin") << conds(0, QStringLiteral("―")) << QList<int>{111};
    QTest::newRow("pasted ¥ finds ￥") << conds(4, QStringLiteral("￥")) << QList<int>{111};
    QTest::newRow("pasted − in phone") << conds(6, QStringLiteral("03−")) << QList<int>{109};
    QTest::newRow("% then pasted −") << conds(6, QStringLiteral("%−")) << QList<int>{109};
}

// On each roster, three readers must give exactly the expected cards: the list statement, the
// registration statement, and the inquiry screen's loader. The label says which roster failed.
void TestSearch::exactText()
{
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, cards);
    const search::Search s = search::conditionSearch(texts);
    for (const auto &r : std::as_const(m_exact)) {
        const QByteArray where = r->db().isOpen() && roster::missingIndexes(r->db()).isEmpty() ? "indexed roster" : "roster without indexes";
        // The list as the command line and the registration screen read it.
        QVERIFY2(listOf(s.list, r.get()) == cards, where.constData());
        QVERIFY2(listOf(search::torokuConditionSearch(texts), r.get()) == cards, where.constData());
        // The inquiry screen's loader: its list and its count.
        CardListModel m;
        // start runs the search and waitForEnd blocks until all rows are in the model. The loader
        // keeps its own count of the results.
        CardListLoader loader(&m);
        loader.setConnection(r->db());
        loader.start(s);
        loader.waitForEnd();
        QList<int> got;
        for (int i = 0; i < m.rowCount(); ++i)
            got << m.mNo(i);
        QVERIFY2(got == cards, where.constData());
        QCOMPARE(loader.count(), qint64(cards.size()));
    }
}

void TestSearch::exactKeysAndOrder()
{
    // Keys and comparisons other than LIKE are exact by bytes: names that
    // differ only in a character outside JIS X 0208 are different keys, a
    // row statement keyed by the old name touches that row alone, and text
    // order is the order of the code page 932 bytes.
    TempRoster r;
    const QStringList names = {QStringLiteral("①商事"), QStringLiteral("②商事"), QStringLiteral("髙島屋"), QStringLiteral("﨑島屋"),
                               QStringLiteral("高島屋")};
    const QStringList yomi = {QStringLiteral("㈲"), QStringLiteral("㈱"), QStringLiteral("ⅱ"), QStringLiteral("ⅰ"), QStringLiteral("あ")};
    for (int i = 0; i < names.size(); ++i)
        r.exec(QStringLiteral("insert into T_GYOSYU (GYOSYU_NAME, GYOSYU_YOMI) values (:n, :y)"), {{"n", names[i]}, {"y", yomi[i]}});
    for (const QString &w : {QStringLiteral("①会社"), QStringLiteral("②会社")})
        r.exec(QStringLiteral("insert into T_KAISYA_SYURUI (KAISYA_SYURUI, ZENGO_KBN) values (:w, 1)"), {{"w", w}});
    // "starting with" on ② must count only ②会社, not ①会社.
    QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_KAISYA_SYURUI where ZENGO_KBN = 1 and KAISYA_SYURUI starting with :w"),
                      {{"w", QStringLiteral("②")}})
                 .toLongLong(),
             1LL);
    // The industry list's order: by reading, in byte order (あ 82A0, ⅰ EEEF... ⅱ EEF0, ㈱ 878D, ㈲ 878E).
    auto order = [&r] {
        fb::Transaction tx(r.db());
        fb::Query q(r.db(), tx);
        q.setSql(QStringLiteral("select * from T_GYOSYU order by GYOSYU_YOMI;"));
        q.exec();
        QStringList out;
        while (q.next())
            out << q.text(0);
        return out;
    };
    // The rows come back in the order of their readings' bytes, not in the order they were
    // inserted.
    QCOMPARE(order(), (QStringList{QStringLiteral("高島屋"), QStringLiteral("②商事"), QStringLiteral("①商事"), QStringLiteral("﨑島屋"),
                                   QStringLiteral("髙島屋")}));
    // "=" is exact also when no index answers it (row by row).
    QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_GYOSYU where GYOSYU_NAME = :n plan (T_GYOSYU natural)"),
                      {{"n", QStringLiteral("①商事")}})
                 .toLongLong(),
             1LL);
    QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_GYOSYU where GYOSYU_NAME = :n plan (T_GYOSYU natural)"),
                      {{"n", QStringLiteral("髙島屋")}})
                 .toLongLong(),
             1LL);
    // Update and delete keyed by the old name, as the list sends them.
    fb::Transaction tx(r.db());
    fb::Query q(r.db(), tx);
    q.setSql(QStringLiteral("update T_GYOSYU set GYOSYU_NAME = :GYOSYU_NAME where GYOSYU_NAME = :OLD_GYOSYU_NAME"));
    q.setParam(QStringLiteral("GYOSYU_NAME"), QStringLiteral("③商事"));
    q.setParam(QStringLiteral("OLD_GYOSYU_NAME"), QStringLiteral("①商事"));
    q.exec();
    QCOMPARE(q.rowsAffected(), 1LL);
    q.setSql(QStringLiteral("delete from T_GYOSYU where GYOSYU_NAME = :OLD_GYOSYU_NAME"));
    q.setParam(QStringLiteral("OLD_GYOSYU_NAME"), QStringLiteral("﨑島屋"));
    q.exec();
    QCOMPARE(q.rowsAffected(), 1LL);
    tx.commit();
    // The renamed row keeps its reading ㈲, so ③商事 takes ①'s place; 﨑島屋 is gone and 髙島屋 remains.
    QCOMPARE(order(), (QStringList{QStringLiteral("高島屋"), QStringLiteral("②商事"), QStringLiteral("③商事"), QStringLiteral("髙島屋")}));
}

// edit is the condition slot. The message names that slot's label and the character that cannot be
// encoded. A private-use character gets its own 外字 wording.
void TestSearch::unencodableCondition_data()
{
    QTest::addColumn<int>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("emoji in 姓") << 0 << QStringLiteral("山😀") << QStringLiteral("検索条件「姓」の文字「😀」は Shift-JIS にないため検索できません。");
    QTest::newRow("hangul in 会社名") << 4 << QStringLiteral("김") << QStringLiteral("検索条件「会社名」の文字「김」は Shift-JIS にないため検索できません。");
    QTest::newRow("外字 in 姓") << 0 << QStringLiteral("\uE000") << QStringLiteral("検索条件「姓」の文字「\uE000」は外字のため検索できません。");
    QTest::newRow("euro in 名前読み") << 7 << QStringLiteral("ｱ€") << QStringLiteral("検索条件「名前読み」の文字「€」は Shift-JIS にないため検索できません。");
}

void TestSearch::unencodableCondition()
{
    QFETCH(int, edit);
    QFETCH(QString, text);
    QFETCH(QString, message);
    // The inquiry builder and the registration builder must both throw EncodeError with the same
    // message. Building without throwing fails the test.
    for (int screen = 0; screen < 2; ++screen) {
        try {
            if (screen == 0)
                search::conditionSearch(conds(edit, text));
            else
                search::torokuConditionSearch(conds(edit, text));
            QFAIL("a condition without a Shift-JIS form was built");
        } catch (const EncodeError &e) {
            QCOMPARE(e.message(), message);
        }
    }
}

// Two rows per block and a reversed sort make the rows arrive in several blocks out of card order.
// Once all are in, the model must hold them in card order.
void TestSearch::loaderPutsRowsInOrder()
{
    // A list statement without a sort of its own relies on its plan for the
    // order; rows that come otherwise are in card order once all are in.
    CardListModel m;
    CardListLoader loader(&m);
    loader.setConnection(m_roster->db());
    loader.setBlockRows(2);
    search::Search s = search::allCards();
    s.list.sql.replace(QStringLiteral("order by M_NO"), QStringLiteral("order by M_NO desc"));
    // Takes the expected order from the same roster read through the unreversed statement.
    const QList<int> expected = listOf(search::allCards().list);
    QVERIFY(expected.size() > 3);
    loader.start(s);
    loader.waitForEnd();
    QList<int> got;
    for (int i = 0; i < m.rowCount(); ++i)
        got << m.mNo(i);
    QCOMPARE(got, expected);
    QVERIFY(m.inNumberOrder());
    QCOMPARE(loader.count(), qint64(expected.size()));
    // In order already: left as it came.
    loader.start(search::allCards());
    loader.waitForEnd();
    QCOMPARE(m.rowCount(), expected.size());
    QCOMPARE(m.mNo(0), expected.first());
}

QTEST_GUILESS_MAIN(TestSearch)
#include "test_search.moc"
