// The address row of postcard printing, composed from a card and the print
// options: the edge cases of the recipient line, the postal code boxes, the
// two- or three-line layout and the horizontal lines.
#include "core/address_row.h"
#include "core/card.h"
#include "core/postcard_params.h"
#include "core/text.h"

#include <QtTest>

using postcard::AddressRow;
using postcard::PrintOptions;

namespace {

// A card with all three address blocks filled, so that a wrong block shows.
card::Record sampleCard()
{
    // Block 0 of the print options reads the C_ fields, block 1 the C_R_ fields and block 2 the P_
    // fields, as the contact and home block rows in row_data show.
    card::Record r;
    r.set("M_NO", 1);
    r.set("SIMEI_MAE", QStringLiteral("山田"));
    r.set("SIMEI_ATO", QStringLiteral("太郎"));
    r.set("C_YUBIN", QStringLiteral("1000005"));
    r.set("C_JYUSYO_KEN", QStringLiteral("東京都"));
    r.set("C_JYUSYO_SI", QStringLiteral("千代田区"));
    r.set("C_JYUSYO_TYO", QStringLiteral("丸の内"));
    r.set("C_BANTI", QStringLiteral("1-2-3"));
    r.set("C_BILU", QStringLiteral("丸の内ビル5F"));
    r.set("C_R_YUBIN", QStringLiteral("530-0001"));
    r.set("C_R_JYUSYO_KEN", QStringLiteral("大阪府"));
    r.set("C_R_JYUSYO_SI", QStringLiteral("大阪市北区"));
    r.set("C_R_JYUSYO_TYO", QStringLiteral("梅田"));
    r.set("C_R_BANTI", QStringLiteral("2ノ4"));
    r.set("C_R_BILU", QStringLiteral("梅田センター"));
    r.set("P_YUBIN", QStringLiteral("2310023"));
    r.set("P_JYUSYO_KEN", QStringLiteral("神奈川県"));
    r.set("P_JYUSYO_SI", QStringLiteral("横浜市中区"));
    r.set("P_JYUSYO_TYO", QStringLiteral("山下町"));
    r.set("P_BANTI", QStringLiteral("10"));
    // A null building, so the home block rows also check that an absent field comes out as an
    // empty JYUSYO2.
    r.set("P_BILU", QString());
    return r;
}

using Overrides = QMap<QString, QVariant>;

// Finds a column by name in the row's name/value list. A missing name gives a marker text that no
// expectation holds, so the comparison fails and names the column instead of passing on an empty
// string.
QString col(const AddressRow &row, const QString &name)
{
    for (const auto &[n, v] : row.columns())
        if (n == name)
            return v;
    return QStringLiteral("<no column %1>").arg(name);
}

}  // namespace

class TestAddressRow : public QObject {
    Q_OBJECT
private slots:
    void row_data();
    void row();
    void everyColumnFitsItsWidth();
    void reportParams_data();
    void reportParams();
    void fullWidthShortcut_data();
    void fullWidthShortcut();
    void businessAddressing_data();
    void businessAddressing();
    void jointNames();
    void tateNumerals_data();
    void tateNumerals();
    void offsetText_data();
    void offsetText();
};

// Company, department and title above the name; a company-only card is
// addressed to the company with 御中 whatever honorific was chosen.
void TestAddressRow::businessAddressing_data()
{
    QTest::addColumn<Overrides>("card");
    QTest::addColumn<QString>("keisyo");
    QTest::addColumn<bool>("withCompany");
    QTest::addColumn<QStringList>("expect");  // SEIMEI, ATENA, KEISYO, KAISYA, BUSYO, YAKUSYOKU
    // KAISYA_ZENGO 1 puts the company type before the company name and 2 puts it after, as the
    // "type before" and "type after" rows expect.
    const Overrides company{{"KAISYA_NAME", "テスト商事"}, {"KAISYA_SYURUI", "株式会社"}, {"KAISYA_ZENGO", 1},
                            {"SYOZOKU_BUSYO", "営業部"}, {"YAKUSYOKU", "部長"}};
    Overrides after = company;
    after.insert("KAISYA_ZENGO", 2);
    Overrides only = company;
    // With both name parts empty the card is company-only. The honorific becomes 御中, the company
    // moves into the recipient line, and the KAISYA and YAKUSYOKU columns stay empty while BUSYO
    // still shows, whether or not withCompany is set.
    only.insert("SIMEI_MAE", "");
    only.insert("SIMEI_ATO", "");
    QTest::newRow("person, without company") << company << "様" << false
                                             << QStringList{"山田　太郎　様", "山田　太郎", "様", "", "", ""};
    QTest::newRow("person with company, type before") << company << "殿" << true
                                                      << QStringList{"山田　太郎　殿", "山田　太郎", "殿", "株式会社テスト商事", "営業部", "部長"};
    QTest::newRow("type after") << after << "先生" << true
                                << QStringList{"山田　太郎　先生", "山田　太郎", "先生", "テスト商事株式会社", "営業部", "部長"};
    QTest::newRow("company only: 御中, never 様") << only << "様" << false
                                                << QStringList{"株式会社テスト商事　御中", "株式会社テスト商事", "御中", "", "営業部", ""};
    QTest::newRow("company only with company lines") << only << "先生" << true
                                                     << QStringList{"株式会社テスト商事　御中", "株式会社テスト商事", "御中", "", "営業部", ""};
    // The empty given name still leaves both full-width blanks, so two blanks stand between 山田 and
    // 様.
    QTest::newRow("family name only") << Overrides{{"SIMEI_ATO", ""}} << "様" << false
                                      << QStringList{"山田　　様", "山田", "様", "", "", ""};
}

void TestAddressRow::businessAddressing()
{
    QFETCH(Overrides, card);
    QFETCH(QString, keisyo);
    QFETCH(bool, withCompany);
    QFETCH(QStringList, expect);
    card::Record r = sampleCard();
    // Each override replaces one field of the sample card; the column name goes to set as a
    // Latin-1 C string, and the temporary byte array lives until set returns.
    for (auto it = card.begin(); it != card.end(); ++it)
        r.set(it.key().toLatin1().constData(), it.value());
    PrintOptions opt;
    opt.keisyo = keisyo;
    opt.withCompany = withCompany;
    const AddressRow row = postcard::composeAddressRow(r, opt);
    // All six columns are compared as one list, so a failure shows every value at once.
    QCOMPARE((QStringList{row.seimei, row.atena, row.keisyo, row.kaisya, row.busyo, row.yakusyoku}), expect);
}

// Joint names in full width with their own honorific, the print option's
// when none is stored; the fifth and later are not columns.
void TestAddressRow::jointNames()
{
    postcard::AddressSource src;
    src.simeiMae = QStringLiteral("山田");
    src.simeiAto = QStringLiteral("太郎");
    // The first joint name is half-width kana with its own 様; the second has blanks around it and
    // no honorific, so it must take opt.keisyo.
    src.renmei = {{QStringLiteral("ﾊﾅｺ"), QStringLiteral("様")}, {QStringLiteral(" 一郎 "), QString()}};
    PrintOptions opt;
    opt.keisyo = QStringLiteral("殿");
    const AddressRow row = postcard::composeAddressRow(src, opt);
    QCOMPARE(row.seimei, QStringLiteral("山田　太郎　殿"));
    // Half-width kana are widened, and name and honorific are joined by one full-width blank.
    QCOMPARE(col(row, QStringLiteral("RENMEI1")), QStringLiteral("ハナコ　様"));
    // The blanks are trimmed and the empty stored honorific gives way to the print option's 殿.
    QCOMPARE(col(row, QStringLiteral("RENMEI2")), QStringLiteral("一郎　殿"));
    // Only two joint names exist, so RENMEI3 is a column with no text rather than the
    // missing-column marker.
    QCOMPARE(col(row, QStringLiteral("RENMEI3")), QString());
}

void TestAddressRow::tateNumerals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expect");
    // Digits become kanji numerals, and a joining mark with a number on both sides becomes ― for
    // vertical writing.
    QTest::newRow("block 1-2-3") << "丸の内1-2-3" << "丸の内一―二―三";
    QTest::newRow("full width and ノ") << "梅田３ノ１０" << "梅田三―一〇";
    QTest::newRow("丁目 and 番地") << "本町2丁目15番地" << "本町二丁目一五番地";
    // The ー inside センター has no number before it, so it stays.
    QTest::newRow("long-vowel mark stays in a word") << "センター1-2" << "センター一―二";
    QTest::newRow("dash not between numbers") << "A-1" << "A-一";
    // Full-width and half-width hyphens, the long-vowel mark, ノ and ﾉ all count as joining marks
    // once numbers stand on both sides.
    QTest::newRow("every joining mark between numbers") << "1－2−3‐4ー5―6ノ7ﾉ8-9"
                                                        << "一―二―三―四―五―六―七―八―九";
    // Kanji numerals already count as numbers, so only the ノ between them changes.
    QTest::newRow("kanji numerals joined") << "三ノ四" << "三―四";
    QTest::newRow("marks at the ends stay") << "-1-" << "-一-";
    QTest::newRow("empty stays null") << QString() << QString();
}

void TestAddressRow::tateNumerals()
{
    QFETCH(QString, text);
    QFETCH(QString, expect);
    QCOMPARE(postcard::tateNumerals(text), expect);
    // Needed because QCOMPARE treats a null and an empty QString as equal; this check keeps a null
    // input null.
    QCOMPARE(postcard::tateNumerals(text).isNull(), expect.isNull());
}

void TestAddressRow::offsetText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    // Two numbers separated by a comma, x then y; blanks around them and full-width forms are
    // accepted.
    QTest::newRow("plain") << "1.5,-2" << true << 1.5 << -2.0;
    QTest::newRow("blanks") << " 0 , 0.5 " << true << 0.0 << 0.5;
    QTest::newRow("full width") << "１．０，２" << true << 1.0 << 2.0;
    QTest::newRow("one value") << "1.5" << false << 0.0 << 0.0;
    // 25 lies outside the accepted range, so the parse fails like the malformed texts.
    QTest::newRow("too far") << "25,0" << false << 0.0 << 0.0;
    QTest::newRow("not a number") << "a,b" << false << 0.0 << 0.0;
}

void TestAddressRow::offsetText()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, x);
    QFETCH(double, y);
    // Both outputs start at 0, so a failing parse must leave them at 0 or set them to 0 to pass.
    double gx = 0, gy = 0;
    QCOMPARE(postcard::parseOffset(text, &gx, &gy), ok);
    QCOMPARE(gx, x);
    QCOMPARE(gy, y);
}

void TestAddressRow::row_data()
{
    QTest::addColumn<Overrides>("card");  // column -> value; "<missing>" empties the record
    QTest::addColumn<int>("ken");
    QTest::addColumn<int>("block");
    QTest::addColumn<Overrides>("expect");  // column of JYUSYO_ATESAKI -> value

    // zs is the full-width blank that joins family name, given name and honorific in SEIMEI.
    const QString zs = QStringLiteral("　");
    // Seven digits fill boxes YUBIN_NO1 to YUBIN_NO7, one each, while the horizontal line shows 〒
    // before the code as stored.
    QTest::newRow("postal 1234567") << Overrides{{"C_YUBIN", "1234567"}} << 0 << 0
                                   << Overrides{{"YUBIN_NO1", "1"}, {"YUBIN_NO2", "2"}, {"YUBIN_NO3", "3"}, {"YUBIN_NO4", "4"},
                                                {"YUBIN_NO5", "5"}, {"YUBIN_NO6", "6"}, {"YUBIN_NO7", "7"},
                                                {"YOKO_YUBIN_NO", "〒1234567"}};
    // The hyphen would take box 4 and push the 7 out: the boxes get the digits.
    QTest::newRow("postal 123-4567") << Overrides{{"C_YUBIN", "123-4567"}} << 0 << 0
                                    << Overrides{{"YUBIN_NO1", "1"}, {"YUBIN_NO3", "3"}, {"YUBIN_NO4", "4"}, {"YUBIN_NO5", "5"},
                                                 {"YUBIN_NO7", "7"}, {"YOKO_YUBIN_NO", "〒123-4567"}};
    // Empty and null codes both give empty boxes and a bare 〒.
    QTest::newRow("postal empty") << Overrides{{"C_YUBIN", ""}} << 0 << 0
                                 << Overrides{{"YUBIN_NO1", ""}, {"YUBIN_NO4", ""}, {"YUBIN_NO7", ""}, {"YOKO_YUBIN_NO", "〒"}};
    QTest::newRow("postal null") << Overrides{{"C_YUBIN", QVariant()}} << 0 << 0
                                << Overrides{{"YUBIN_NO1", ""}, {"YOKO_YUBIN_NO", "〒"}};
    // Full-width digits would put half a character into a box.
    QTest::newRow("postal full width") << Overrides{{"C_YUBIN", "１２３－４５６７"}} << 0 << 0
                                      << Overrides{{"YUBIN_NO1", "1"}, {"YUBIN_NO4", "4"}, {"YUBIN_NO7", "7"},
                                                   {"YOKO_YUBIN_NO", "〒１２３－４５６７"}};
    // Half-width kana in the name are widened to full width.
    QTest::newRow("half-width kana name") << Overrides{{"SIMEI_ATO", "ﾀﾛｳ"}} << 0 << 0
                                         << Overrides{{"SEIMEI", "山田" + zs + "タロウ" + zs + "様"}};
    QTest::newRow("voiced half-width kana") << Overrides{{"SIMEI_MAE", "ﾊﾞﾊﾞ"}, {"SIMEI_ATO", "ｼﾞｮｰ"}} << 0 << 0
                                           << Overrides{{"SEIMEI", "ババ" + zs + "ジョー" + zs + "様"}};
    // ASCII letters in the name are widened too: Smith becomes Ｓｍｉｔｈ.
    QTest::newRow("ascii name") << Overrides{{"SIMEI_MAE", "Smith"}, {"SIMEI_ATO", "J"}} << 0 << 0
                               << Overrides{{"SEIMEI", "Ｓｍｉｔｈ" + zs + "Ｊ" + zs + "様"}};
    // 99 half-width kana become 198 bytes in full width: the whole name stays.
    QTest::newRow("long name whole") << Overrides{{"SIMEI_MAE", QString(99, QChar(0xFF71))}, {"SIMEI_ATO", "太郎"}} << 0 << 0
                                    << Overrides{{"SEIMEI", QString(99, QChar(0x30A2)) + zs + "太郎" + zs + "様"}};
    // A town of 50 characters after 東京都千代田区 once lost its last 7.
    const QString town50 = QString(50, QChar(0x6771));
    QTest::newRow("50-character town whole") << Overrides{{"C_JYUSYO_TYO", town50}, {"C_BANTI", "1-2-3"}} << 0 << 0
                                            << Overrides{{"JYUSYO1", "東京都千代田区" + town50}, {"JYUSYO2", "1-2-3"},
                                                         {"JYUSYO3", "丸の内ビル5F"},
                                                         {"YOKO_JYUSYO1", "東京都千代田区" + town50 + "１－２－３"}};
    // 東京都千代田区丸の内 = 20 bytes.
    QTest::newRow("28 bytes: two lines") << Overrides{{"C_BANTI", "1-2-3-45"}} << 0 << 0
                                        << Overrides{{"JYUSYO1", "東京都千代田区丸の内1-2-3-45"}, {"JYUSYO2", "丸の内ビル5F"},
                                                     {"JYUSYO3", ""}};
    QTest::newRow("29 bytes: three lines") << Overrides{{"C_BANTI", "1-2-3-456"}} << 0 << 0
                                          << Overrides{{"JYUSYO1", "東京都千代田区丸の内"}, {"JYUSYO2", "1-2-3-456"},
                                                       {"JYUSYO3", "丸の内ビル5F"}};
    // The half-width town is widened on both lines, but the ASCII block number stays half width on
    // the vertical line and is widened only on the horizontal one.
    QTest::newRow("half-width town widened") << Overrides{{"C_JYUSYO_TYO", "ﾏﾙﾉｳﾁ"}, {"C_BANTI", "1"}} << 0 << 0
                                            << Overrides{{"JYUSYO1", "東京都千代田区マルノウチ1"},
                                                         {"YOKO_JYUSYO1", "東京都千代田区マルノウチ１"}};
    // The horizontal line appends the block number widened, with - as －, and the building moves to
    // YOKO_JYUSYO2.
    QTest::newRow("block 1-2-3") << Overrides{{"C_BANTI", "1-2-3"}} << 0 << 0
                                << Overrides{{"JYUSYO1", "東京都千代田区丸の内1-2-3"},
                                             {"YOKO_JYUSYO1", "東京都千代田区丸の内１－２－３"},
                                             {"YOKO_JYUSYO2", "丸の内ビル5F"}};
    // Between digits ノ becomes － on the horizontal line; the vertical line keeps it as written.
    QTest::newRow("block with full-width ノ") << Overrides{{"C_BANTI", "3ノ5"}} << 0 << 0
                                             << Overrides{{"JYUSYO1", "東京都千代田区丸の内3ノ5"},
                                                          {"YOKO_JYUSYO1", "東京都千代田区丸の内３－５"}};
    QTest::newRow("block with half-width ﾉ") << Overrides{{"C_BANTI", "3ﾉ5ﾉ7"}} << 0 << 0
                                            << Overrides{{"JYUSYO1", "東京都千代田区丸の内3ﾉ5ﾉ7"},
                                                         {"YOKO_JYUSYO1", "東京都千代田区丸の内３－５－７"}};
    // ken 1 leaves out the prefecture on both lines.
    QTest::newRow("without prefecture") << Overrides{} << 1 << 0
                                       << Overrides{{"JYUSYO1", "千代田区丸の内1-2-3"},
                                                    {"YOKO_JYUSYO1", "千代田区丸の内１－２－３"}};
    // 530-0001 fills the boxes digit by digit past the hyphen: box 4 gets 0 and box 7 gets 1.
    QTest::newRow("contact block") << Overrides{} << 0 << 1
                                  << Overrides{{"YUBIN_NO4", "0"}, {"YUBIN_NO7", "1"}, {"YOKO_YUBIN_NO", "〒530-0001"},
                                               {"JYUSYO1", "大阪府大阪市北区梅田2ノ4"}, {"JYUSYO2", "梅田センター"},
                                               {"YOKO_JYUSYO1", "大阪府大阪市北区梅田２－４"}};
    // ken and block combine: the home block without its prefecture, and the null building gives an
    // empty second line.
    QTest::newRow("home block without prefecture") << Overrides{} << 1 << 2
                                                  << Overrides{{"YUBIN_NO1", "2"}, {"YOKO_YUBIN_NO", "〒2310023"},
                                                               {"JYUSYO1", "横浜市中区山下町10"}, {"JYUSYO2", ""},
                                                               {"YOKO_JYUSYO1", "横浜市中区山下町１０"}};
    // An all-empty address block still composes the name and leaves every address column empty.
    QTest::newRow("empty home block")
        << Overrides{{"P_YUBIN", ""}, {"P_JYUSYO_KEN", ""}, {"P_JYUSYO_SI", ""}, {"P_JYUSYO_TYO", ""}, {"P_BANTI", ""}, {"P_BILU", ""}}
        << 0 << 2
        << Overrides{{"SEIMEI", "山田" + zs + "太郎" + zs + "様"}, {"YOKO_YUBIN_NO", "〒"}, {"YUBIN_NO1", ""}, {"JYUSYO1", ""},
                     {"JYUSYO2", ""}, {"JYUSYO3", ""}, {"YOKO_JYUSYO1", ""}, {"YOKO_JYUSYO2", ""}};
    // The marker replaces the sample with an empty record: the name is only the two blanks and 様.
    QTest::newRow("card no longer exists")
        << Overrides{{"<missing>", true}} << 0 << 0
        << Overrides{{"SEIMEI", zs + zs + "様"}, {"YOKO_YUBIN_NO", "〒"}, {"YUBIN_NO1", ""}, {"YUBIN_NO7", ""}, {"JYUSYO1", ""},
                     {"JYUSYO2", ""}, {"JYUSYO3", ""}, {"YOKO_JYUSYO1", ""}, {"YOKO_JYUSYO2", ""}};
    // Fields of a Latin address are words of their own: joined with a blank.
    QTest::newRow("latin address keeps its blanks")
        << Overrides{{"C_JYUSYO_KEN", "Tokyo"}, {"C_JYUSYO_SI", "Shinjuku-ku"}, {"C_JYUSYO_TYO", "Nishi-Shinjuku"},
                     {"C_BANTI", "2-8-1"}}
        << 0 << 0
        << Overrides{{"JYUSYO1", "Ｔｏｋｙｏ　Ｓｈｉｎｊｕｋｕ－ｋｕ　Ｎｉｓｈｉ－Ｓｈｉｎｊｕｋｕ"}, {"JYUSYO2", "2-8-1"},
                     {"YOKO_JYUSYO1", "Ｔｏｋｙｏ　Ｓｈｉｎｊｕｋｕ－ｋｕ　Ｎｉｓｈｉ－Ｓｈｉｎｊｕｋｕ　２－８－１"}};
    // A Japanese town and its number stay joined as before.
    QTest::newRow("latin building after a japanese town") << Overrides{{"C_JYUSYO_TYO", "丸の内"}, {"C_BANTI", "2-4"}} << 0 << 0
                                                          << Overrides{{"YOKO_JYUSYO1", "東京都千代田区丸の内２－４"}};
    // A block number of 100 bytes: the horizontal line keeps all of it in full width.
    QTest::newRow("long horizontal line whole") << Overrides{{"C_BANTI", QString(100, QLatin1Char('9'))}} << 0 << 0
                                               << Overrides{{"JYUSYO2", QString(100, QLatin1Char('9'))},
                                                            {"YOKO_JYUSYO1", "東京都千代田区丸の内" + QString(100, QChar(0xFF19))}};
}

void TestAddressRow::row()
{
    QFETCH(Overrides, card);
    QFETCH(int, ken);
    QFETCH(int, block);
    QFETCH(Overrides, expect);

    card::Record r = sampleCard();
    // The marker is handled before the loop so overrides from the same row still apply to the
    // empty record, and the loop skips it so it never becomes a column.
    if (card.contains(QStringLiteral("<missing>")))
        r = card::Record();
    for (auto it = card.begin(); it != card.end(); ++it)
        if (it.key() != QLatin1String("<missing>"))
            r.set(it.key().toLatin1().constData(), it.value());

    // Braced in the order ken, block; every other option keeps its default, which gives 様 in the
    // SEIMEI expectations.
    const AddressRow row = postcard::composeAddressRow(r, PrintOptions{ken, block});
    // Only the columns named in the expectation are checked, each as a string.
    for (auto it = expect.begin(); it != expect.end(); ++it)
        QCOMPARE(col(row, it.key()), it.value().toString());
}

// The longest card: every column of the row holds everything, in its width.
void TestAddressRow::everyColumnFitsItsWidth()
{
    card::Record r = sampleCard();
    const QString longText = QString(50, QChar(0x6F22));  // 100 bytes, the card's widest
    const QString halfKana = QString(100, QChar(0xFF71));  // 100 bytes, 200 in full width
    for (const char *c : {"C_JYUSYO_SI", "C_JYUSYO_TYO", "C_BILU"})
        r.set(c, longText);
    r.set("SIMEI_MAE", halfKana);
    r.set("SIMEI_ATO", halfKana);
    // 20 half-width kana: 20 bytes as stored, 40 once widened.
    r.set("C_JYUSYO_KEN", QString(20, QChar(0xFF71)));
    r.set("C_BANTI", QString(100, QLatin1Char('9')));
    // Sixteen digits, far more than the seven boxes; the horizontal line must still keep all of
    // them.
    r.set("C_YUBIN", QStringLiteral("1234567890123456"));
    const AddressRow row = postcard::composeAddressRow(r, PrintOptions{});
    // The widths come from the CHAR(n) declarations of the local table's creation script, so the
    // test follows the script when a width changes.
    QFile script(QStringLiteral(SOURCE_DIR "/dist/tamsel/LocalDb/SQL/JYUSYO_ATESAKI.sql"));
    QVERIFY(script.open(QIODevice::ReadOnly));
    const QString sql = QString::fromUtf8(script.readAll());
    for (const auto &[name, value] : row.columns()) {
        // The column's quoted name must be followed by CHAR(n); a column missing from the script
        // fails with its name shown.
        const auto m = QRegularExpression(QStringLiteral("\"%1\" CHAR\\((\\d+)\\)").arg(name)).match(sql);
        QVERIFY2(m.hasMatch(), qPrintable(name));
        // Width is counted in code page 932 bytes, where each full-width character takes two.
        QVERIFY2(cp932::byteLength(value) <= m.captured(1).toInt(), qPrintable(name));
    }
    const QString kana = QString(100, QChar(0x30A2)), zs = QStringLiteral("　");
    // 200 bytes for each widened name part, 2 for each blank and 2 for 様: 406 bytes in all.
    QCOMPARE(row.seimei, kana + zs + kana + zs + QStringLiteral("様"));
    // The widened prefecture (40 bytes) plus city and town (100 each): 240 bytes on the first
    // line.
    const QString a = QString(20, QChar(0x30A2)) + longText + longText;
    QCOMPARE(row.jyusyo1, a);
    QCOMPARE(row.jyusyo2, QString(100, QLatin1Char('9')));
    QCOMPARE(row.jyusyo3, longText);
    // The horizontal line is the first line plus the 100 digits in full width: 240 + 200 = 440
    // bytes.
    QCOMPARE(row.yokoJyusyo1, a + QString(100, QChar(0xFF19)));
    QCOMPARE(row.yokoYubinNo, QStringLiteral("〒1234567890123456"));
}

void TestAddressRow::reportParams_data()
{
    QTest::addColumn<QStringList>("sender");  // the seven values
    QTest::addColumn<QStringList>("expect");  // name=value in order

    // Seven empty values. In every row here atena and both address parameters appear even when
    // empty; the others appear only with a value.
    QTest::newRow("nothing set (right after start)") << QStringList(7)
                                                     << QStringList{"prm_atena=", "prm_jyusyo1=", "prm_jyusyo2="};
    // The values go in as name, postal code, address 1, address 2, phone, fax and mail; prm_yubin
    // comes out first, and postal code, phone, fax and mail get 〒, TEL, FAX or Mail before them.
    QTest::newRow("all set")
        << QStringList{"株式会社テスト", "100-0001", "千代田区千代田1-1", "テストビル2F", "03-1234-5678", "03-1234-5679", "info@example.jp"}
        << QStringList{"prm_yubin=〒100-0001",     "prm_atena=株式会社テスト", "prm_jyusyo1=千代田区千代田1-1",
                       "prm_jyusyo2=テストビル2F", "prm_tel=TEL 03-1234-5678", "prm_fax=FAX 03-1234-5679",
                       "prm_mail=Mail info@example.jp"};
    // Phone and mail typed in full width come out half width after their prefix.
    QTest::newRow("full-width phone to half width")
        << QStringList{"", "", "", "", "０３－１２３４－５６７８", "", "ｉｎｆｏ＠ｅｘａｍｐｌｅ．ｊｐ"}
        << QStringList{"prm_atena=", "prm_jyusyo1=", "prm_jyusyo2=", "prm_tel=TEL 03-1234-5678", "prm_mail=Mail info@example.jp"};
    QTest::newRow("postal code only") << QStringList{"", "123-4567", "", "", "", "", ""}
                                      << QStringList{"prm_yubin=〒123-4567", "prm_atena=", "prm_jyusyo1=", "prm_jyusyo2="};
}

void TestAddressRow::reportParams()
{
    QFETCH(QStringList, sender);
    QFETCH(QStringList, expect);
    // Built by position, so each row must supply exactly seven values.
    const postcard::SenderValues s{sender[0], sender[1], sender[2], sender[3], sender[4], sender[5], sender[6]};
    QStringList got;
    for (const auto &[n, v] : postcard::reportParams(s))
        got << n + QLatin1Char('=') + v;
    QCOMPARE(got, expect);
}

// The shortcut gives what HanToZen gives.
void TestAddressRow::fullWidthShortcut_data()
{
    QTest::addColumn<QString>("text");
    QString ascii;
    // Every printable ASCII character, from the blank to the tilde.
    for (char16_t c = 0x20; c < 0x7F; ++c)
        ascii.append(QChar(c));
    QTest::newRow("every printable ASCII character") << ascii;
    QTest::newRow("block number") << QStringLiteral("1-2-3");
    QTest::newRow("kanji and kana") << QStringLiteral("東京都千代田区丸の内ハイツ");
    QTest::newRow("IBM and NEC kanji") << QStringLiteral("髙橋﨑①");
    QTest::newRow("compatibility ideograph") << QString(QChar(0xF929));
    QTest::newRow("combining voiced mark") << QStringLiteral("か") + QChar(0x3099);
    QTest::newRow("half-width kana") << QStringLiteral("ﾏﾙﾉｳﾁ ﾋﾞﾙ");
    QTest::newRow("mixed") << QStringLiteral("2丁目3-1 ABC");
    QTest::newRow("district with its number") << QStringLiteral("本町3丁目");
    QTest::newRow("block number in kanji and digits") << QStringLiteral("12番3号");
    QTest::newRow("building, blank and room") << QStringLiteral("メゾン青山 101号室");
    QTest::newRow("kana before a quotation mark and tilde") << QStringLiteral("ア\"~'\\イ");
    QTest::newRow("kanji, digits and half-width kana") << QStringLiteral("本町3丁目ﾋﾞﾙ");
    // 600 characters in two long runs, kanji then digits.
    QTest::newRow("long mixed") << QString(300, QChar(0x5C71)) + QString(300, QLatin1Char('1'));
    QTest::newRow("full-width forms") << QStringLiteral("３－５ＡＢ～");
    QTest::newRow("symbols") << QStringLiteral("￥¥←■○");
    QTest::newRow("empty") << QString();
}

void TestAddressRow::fullWidthShortcut()
{
    QFETCH(QString, text);
    // Each row asks only that both give the same text, whatever that text is.
    QCOMPARE(postcard::toFullWidth(text), HanToZen(text));
}

QTEST_GUILESS_MAIN(TestAddressRow)
#include "test_address_row.moc"
