// The card list export, read back with xlrd (an independent .xls reader).
#include "core/csv.h"
#include "core/error.h"
#include "core/export_layout.h"
#include "core/list_export.h"
#include "core/xls_writer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QtTest>

#include <sys/mount.h>
#include <unistd.h>

namespace {

// T_MEISI in its declared order: what "select * from T_MEISI" delivers.
const QStringList kMeisiColumns = QStringLiteral(
    "M_NO TOROKUBI SIMEI_MAE SIMEI_ATO YOMI SEX BIKO KAISYA_NAME KAISYA_ZENGO KAISYA_SYURUI GYOSYU_NAME "
    "SYOZOKU_BUSYO YAKUSYOKU C_YUBIN C_JYUSYO_KEN C_JYUSYO_SI C_JYUSYO_TYO C_BANTI C_BILU C_TEL C_FAX "
    "C_KEITAI C_E_MAIL C_BIKO C_R_MEISYO C_R_YUBIN C_R_JYUSYO_KEN C_R_JYUSYO_SI C_R_JYUSYO_TYO C_R_BANTI "
    "C_R_BILU C_R_TEL C_R_FAX C_R_KEITAI C_R_E_MAIL C_R_BIKO P_YUBIN P_JYUSYO_KEN P_JYUSYO_SI P_JYUSYO_TYO "
    "P_BANTI P_BILU P_TEL P_FAX P_KEITAI P_E_MAIL P_BIKO").split(QLatin1Char(' '));

// The headings as the export shows them, column by column.
const QStringList kCaptions = QStringLiteral(
    "Ｎｏ 姓 名 登録日 読み 性別 備考 会社名 前後 会社種類 業種 所属部署 役職 "
    "郵便 都道府県 市郡町村 町域 番地 ビル等 電話 FAX 携帯 メール 備考 "
    "連絡先名 郵便 都道府県 市郡町村 町域 番地 ビル等 電話 FAX 携帯 メール 備考 "
    "郵便 都道府県 市郡町村 町域 番地 ビル等 電話 FAX 携帯 メール 備考").split(QLatin1Char(' '));

using Card = QHash<QString, QVariant>;

// Builds one query row for a card: a value for every T_MEISI column in declared order, with an
// invalid QVariant (a database null) for each column the card does not set. A card with only M_NO
// still yields 47 entries.
QVariantList rowOf(const Card &card)
{
    QVariantList row;
    for (const QString &c : kMeisiColumns)
        row.append(card.value(c));
    return row;
}

// Turns a fixed card list into a row source that fills one row per call and returns false once the
// list is spent. An empty list returns false on the first call.
CardRowSource sourceOf(const QList<Card> &cards)
{
    // The position lives behind a shared pointer because the lambda is captured by value. Every
    // copy of the returned source advances the same counter, so a copied source never replays
    // cards already given.
    auto at = std::make_shared<qsizetype>(0);
    return [cards, at](QVariantList &row) {
        if (*at >= cards.size())
            return false;
        row = rowOf(cards[(*at)++]);
        return true;
    };
}

// Finds where a database column lands in the export, which is not its T_MEISI position: SIMEI_MAE
// is export column 1 though it comes third in the table. Returns -1 for a column the export does
// not list.
int exportColumn(const QString &column)
{
    const auto &cols = listExportColumns();
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].column == column)
            return i;
    return -1;
}

// The workbook as xlrd reads it; an "error" member when it cannot, or when
// the workbook's lookup records are wrong.
QJsonObject readBack(const QString &file)
{
    // Runs the dump script on the file and returns its JSON. Any failure comes back as an object
    // whose only member is "error", holding stderr. Failures include a script that never starts,
    // is killed, runs past ten minutes or exits nonzero. Callers need only check for that one key.
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(SOURCE_DIR "/tests/support/xls_dump.py"), file});
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {{QStringLiteral("error"), QString::fromUtf8(p.readAllStandardError())}};
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &err);
    // Output that is not a JSON object, such as output cut short by a crash in the script, reports
    // the parse error instead.
    if (!doc.isObject())
        return {{QStringLiteral("error"), err.errorString()}};
    // Lookup records that xlrd skips are checked by the script itself.
    const QJsonArray problems = doc.object()[QStringLiteral("problems")].toArray();
    if (!problems.isEmpty())
        return {{QStringLiteral("error"), QString::fromUtf8(QJsonDocument(problems).toJson())}};
    return doc.object();
}

// Returns the dumped cell as a pair: a type code and the value. The codes are "s" for text, "n"
// for a number and "d" for a date given as an ISO string. A row or column the dump left out gives
// an empty array, so indexing [1] then yields an undefined value rather than stopping the test.
QJsonArray cell(const QJsonObject &sheet, int row, int col)
{
    return sheet[QStringLiteral("rows")].toArray()[row].toObject()[QString::number(col)].toArray();
}

// Lists every name in a folder, hidden and system entries included, so a temporary or lock file
// left by the export would show up in comparisons.
QStringList entriesOf(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Makes a repeatable string of CJK ideographs, each two bytes in the workbook. Code points stay
// within 0x4E00 plus less than 0x5000. For seed 1 the first is U+4E1F, and each next one steps by
// 7, so different seeds give distinct texts that each take their own shared entry.
QString kanjiText(int seed, int length)
{
    QString s;
    for (int i = 0; i < length; ++i)
        s.append(QChar(0x4E00 + (seed * 31 + i * 7) % 0x5000));
    return s;
}

// Repeatable one-byte text that climbs one code point per character through U+0021..U+00FE, mixing
// ASCII with Latin-1 letters; seed 0 starts at "!".
QString latinText(int seed, int length)
{
    QString s;
    for (int i = 0; i < length; ++i)
        s.append(QChar(0x21 + (seed * 13 + i) % 0xDE));  // up to U+00FE: stored one byte each
    return s;
}

}  // namespace

// Each slot is one test; a _data slot feeds rows to the slot of the same name, which then runs
// once per row.
class TestXls : public QObject {
    Q_OBJECT

private slots:
    void bandsCaptionsAndWidths();
    void cellValues_data();
    void cellValues();
    void textsAcrossRecordBoundaries();
    void textsBeyondSharedTableLimit();
    void rosterOverSeveralSheets();
    void largeWorkbook();
    void emptyRoster();
    void sharedTableEndsAnywhere_data();
    void sharedTableEndsAnywhere();
    void extensionRule_data();
    void extensionRule();
    void existingFileOverwritten();
    void unwritableFolder_data();
    void unwritableFolder();
    void failedExportLeavesTargetUntouched();
    void opensInLibreOffice();
    void libreOfficeReadsEveryValue_data();
    void libreOfficeReadsEveryValue();
    void diskFullSaidPlainly();
};

// One three-card export is checked cell by cell. The codepage must be 1200 (UTF-16 text), and
// there must be a single sheet with the band row, the caption row and one row per card.
void TestXls::bandsCaptionsAndWidths()
{
    QTemporaryDir dir;
    QList<Card> cards;
    for (int i = 1; i <= 3; ++i)
        cards.append({{QStringLiteral("M_NO"), i}, {QStringLiteral("SIMEI_MAE"), QStringLiteral("山田")}});
    const QString file = exportCardList(dir.filePath(QStringLiteral("名簿一覧表.xls")), kMeisiColumns, sourceOf(cards));

    const QJsonObject book = readBack(file);
    QVERIFY2(!book.contains(QStringLiteral("error")), qPrintable(book[QStringLiteral("error")].toString()));
    QCOMPARE(book[QStringLiteral("codepage")].toInt(), 1200);
    const QJsonArray sheets = book[QStringLiteral("sheets")].toArray();
    QCOMPARE(sheets.size(), 1);
    const QJsonObject sheet = sheets[0].toObject();
    // Two heading rows plus the three cards.
    QCOMPARE(sheet[QStringLiteral("nrows")].toInt(), 2 + 3);
    QCOMPARE(sheet[QStringLiteral("ncols")].toInt(), 47);

    // Bands merged over their columns (xlrd: first row, row after, first column, column after).
    const QJsonArray expectedMerged{QJsonArray{0, 1, 0, 13}, QJsonArray{0, 1, 13, 24}, QJsonArray{0, 1, 24, 36},
                                    QJsonArray{0, 1, 36, 47}};
    // The four bands cover 13, 11, 12 and 11 columns, together the 47 export columns. Each range
    // is half-open, in xlrd's form.
    QCOMPARE(sheet[QStringLiteral("merged")].toArray(), expectedMerged);
    const QJsonObject bandRow = sheet[QStringLiteral("rows")].toArray()[0].toObject();
    // Only the first cell of each merged band holds a value, so the band row has exactly four
    // cells.
    QCOMPARE(bandRow.size(), 4);
    QCOMPARE(cell(sheet, 0, 0), (QJsonArray{QStringLiteral("s"), QStringLiteral("共通")}));
    QCOMPARE(cell(sheet, 0, 13), (QJsonArray{QStringLiteral("s"), QStringLiteral("会社")}));
    QCOMPARE(cell(sheet, 0, 24), (QJsonArray{QStringLiteral("s"), QStringLiteral("連絡先")}));
    QCOMPARE(cell(sheet, 0, 36), (QJsonArray{QStringLiteral("s"), QStringLiteral("自宅")}));

    QCOMPARE(kCaptions.size(), 47);
    for (int c = 0; c < 47; ++c)
        QCOMPARE(cell(sheet, 1, c), (QJsonArray{QStringLiteral("s"), kCaptions[c]}));
    // Card numbers 1..3 sit in rows 2..4 as numbers, hence r - 1.
    for (int r = 2; r < 5; ++r)
        QCOMPARE(cell(sheet, r, 0), (QJsonArray{QStringLiteral("n"), double(r - 1)}));

    // Widths follow the screen's pixels, widened where a caption or value
    // needs more (a full-width character takes two digits' width, plus a
    // margin of two); a column whose caption fits the default keeps it.
    const QJsonObject widths = sheet[QStringLiteral("widths")].toObject();
    // A column absent from the widths map uses the sheet default of 8 characters.
    QVERIFY2(!widths.contains(QString::number(exportColumn(QStringLiteral("TOROKUBI")))), "登録日 fits the default");
    for (const QString &column : {QStringLiteral("C_JYUSYO_KEN"), QStringLiteral("C_JYUSYO_SI")})
        QCOMPARE(widths[QString::number(exportColumn(column))].toInt(), (8 + 2) * 256);  // 都道府県, 市郡町村
    QCOMPARE(sheet[QStringLiteral("defcolwidth")].toInt(), 8);
    // The remark column's 100 px must land between 11 and 15 digits' width; the exact ratio
    // depends on the export's pixel conversion.
    const int biko = widths[QString::number(exportColumn(QStringLiteral("BIKO")))].toInt();
    const int mail = widths[QString::number(exportColumn(QStringLiteral("C_E_MAIL")))].toInt();
    const int no = widths[QString::number(exportColumn(QStringLiteral("M_NO")))].toInt();
    QVERIFY2(biko > 11 * 256 && biko < 15 * 256, qPrintable(QString::number(biko)));  // 100 px: 11-15 digits
    // Neither caption widens these two columns, so their widths keep the proportion of their pixel
    // widths: the mail column is exactly double.
    QCOMPARE(mail, 2 * biko);
    // Ｎｏ is two full-width characters, so 4 digits plus the margin of 2 gives 1,536, which beats
    // what its 28 px would give.
    QCOMPARE(no, (4 + 2) * 256);  // Ｎｏ: wider than its 28 px
}

void TestXls::cellValues_data()
{
    // Each row sets one column of a single card and names the cell type the dump must report. An
    // empty type means no cell is written at all.
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("type");  // "" for an empty cell
    QTest::addColumn<QVariant>("expected");

    const QString n = QStringLiteral("n"), d = QStringLiteral("d"), s = QStringLiteral("s");
    QTest::newRow("card number") << "M_NO" << QVariant(12345) << n << QVariant(12345.0);
    QTest::newRow("largest card number") << "M_NO" << QVariant(2147483647) << n << QVariant(2147483647.0);
    QTest::newRow("zengo 0") << "KAISYA_ZENGO" << QVariant(0) << n << QVariant(0.0);
    QTest::newRow("zengo 2") << "KAISYA_ZENGO" << QVariant(2) << n << QVariant(2.0);
    // A null company order leaves the cell out rather than writing 0, unlike the zengo 0 row
    // above.
    QTest::newRow("zengo null") << "KAISYA_ZENGO" << QVariant() << QString() << QVariant();
    QTest::newRow("date") << "TOROKUBI" << QVariant(QDate(2024, 3, 15)) << d << QVariant(QStringLiteral("2024-03-15"));
    QTest::newRow("leap day") << "TOROKUBI" << QVariant(QDate(2000, 2, 29)) << d << QVariant(QStringLiteral("2000-02-29"));
    // 1 March 1900 is the first day after Excel's nonexistent 29 February 1900, so a date serial
    // off by one there would read back as the wrong day.
    QTest::newRow("march 1900") << "TOROKUBI" << QVariant(QDate(1900, 3, 1)) << d << QVariant(QStringLiteral("1900-03-01"));
    QTest::newRow("last date") << "TOROKUBI" << QVariant(QDate(9999, 12, 31)) << d << QVariant(QStringLiteral("9999-12-31"));
    QTest::newRow("null date") << "TOROKUBI" << QVariant(QMetaType::fromType<QDate>()) << QString() << QVariant();
    // 1899-12-31 lies before the first day an Excel date can hold, so it is written as text in
    // yyyy/MM/dd form instead of as a date.
    QTest::newRow("date before excel's calendar") << "TOROKUBI" << QVariant(QDate(1899, 12, 31)) << s
                                                   << QVariant(QStringLiteral("1899/12/31"));
    // Characters that legacy Japanese code pages disagree on. Stored as UTF-16, they must come
    // back code point for code point.
    QTest::newRow("ibm kanji") << "SIMEI_MAE" << QVariant(QStringLiteral("髙橋")) << s << QVariant(QStringLiteral("髙橋"));
    QTest::newRow("nec kanji") << "SIMEI_MAE" << QVariant(QStringLiteral("山﨑")) << s << QVariant(QStringLiteral("山﨑"));
    QTest::newRow("half-width kana") << "YOMI" << QVariant(QStringLiteral("ﾀｶﾊｼ ｲﾁﾛｳ")) << s
                                     << QVariant(QStringLiteral("ﾀｶﾊｼ ｲﾁﾛｳ"));
    QTest::newRow("windows symbols") << "BIKO" << QVariant(QStringLiteral("～－∥—￠①")) << s
                                     << QVariant(QStringLiteral("～－∥—￠①"));
    QTest::newRow("latin-1 text") << "C_E_MAIL" << QVariant(QStringLiteral("café@example.jp")) << s
                                  << QVariant(QStringLiteral("café@example.jp"));
    QTest::newRow("blank") << "SEX" << QVariant(QStringLiteral(" ")) << s << QVariant(QStringLiteral(" "));
    // An empty string writes no cell, just as a null does, while a single blank does write one.
    QTest::newRow("empty text") << "SEX" << QVariant(QString()) << QString() << QVariant();
    QTest::newRow("null text") << "SEX" << QVariant() << QString() << QVariant();
    // 512 two-byte characters make a single text of 1,024 bytes.
    QTest::newRow("longest remark") << "P_BIKO" << QVariant(kanjiText(1, 512)) << s << QVariant(kanjiText(1, 512));
    QTest::newRow("line breaks") << "C_BIKO" << QVariant(QStringLiteral("一行目\r\n二行目")) << s
                                 << QVariant(QStringLiteral("一行目\r\n二行目"));
}

void TestXls::cellValues()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(QString, type);
    QFETCH(QVariant, expected);

    QTemporaryDir dir;
    // Every card carries M_NO 7, so the tested column is the only other value in the row.
    Card card{{QStringLiteral("M_NO"), 7}};
    card[column] = value;
    const QString file = exportCardList(dir.filePath(QStringLiteral("x.xls")), kMeisiColumns, sourceOf({card}));
    const QJsonObject book = readBack(file);
    QVERIFY2(!book.contains(QStringLiteral("error")), qPrintable(book[QStringLiteral("error")].toString()));
    const QJsonObject sheet = book[QStringLiteral("sheets")].toArray()[0].toObject();
    QCOMPARE(sheet[QStringLiteral("nrows")].toInt(), 3);
    // Row 2 is the only card row, under the band and caption rows.
    const QJsonObject row = sheet[QStringLiteral("rows")].toArray()[2].toObject();
    const int col = exportColumn(column);
    // For the empty cases, the tested column must be absent from the row's dump.
    if (type.isEmpty()) {
        QVERIFY2(!row.contains(QString::number(col)), qPrintable(QJsonDocument(row).toJson()));
        return;
    }
    const QJsonArray got = row[QString::number(col)].toArray();
    QCOMPARE(got[0].toString(), type);
    QCOMPARE(got[1].toVariant(), expected);
    // Apart from the tested cell, only M_NO's cell may exist, so any stray cell written for a null
    // column fails here. When the tested column is M_NO itself, there is one cell.
    QCOMPARE(row.size(), column == QLatin1String("M_NO") ? 1 : 2);
}

void TestXls::textsAcrossRecordBoundaries()
{
    // Long distinct texts fill the shared string table over many records;
    // texts of one- and two-byte characters are cut at every possible offset.
    QTemporaryDir dir;
    QList<Card> cards;
    // Remark lengths of 300..512 kanji and 250..512 one-byte characters shift with i, so across
    // 300 cards the record splits land at varying offsets. The name is the same on every card and
    // so is shared once.
    for (int i = 0; i < 300; ++i)
        cards.append({{QStringLiteral("M_NO"), i + 1},
                      {QStringLiteral("BIKO"), kanjiText(i, 300 + i % 213)},
                      {QStringLiteral("C_BIKO"), latinText(i, 250 + i % 263)},
                      {QStringLiteral("P_BIKO"), latinText(i, 5 + i % 7) + kanjiText(i, 11 + i % 5)},
                      {QStringLiteral("SIMEI_MAE"), QStringLiteral("髙橋")}});
    const QString file = exportCardList(dir.filePath(QStringLiteral("long.xls")), kMeisiColumns, sourceOf(cards));
    const QJsonObject book = readBack(file);
    QVERIFY2(!book.contains(QStringLiteral("error")), qPrintable(book[QStringLiteral("error")].toString()));
    const QJsonObject sheet = book[QStringLiteral("sheets")].toArray()[0].toObject();
    QCOMPARE(sheet[QStringLiteral("nrows")].toInt(), 302);
    for (int i = 0; i < cards.size(); ++i) {
        for (const QString &column : {QStringLiteral("BIKO"), QStringLiteral("C_BIKO"), QStringLiteral("P_BIKO"),
                                      QStringLiteral("SIMEI_MAE")}) {
            const QJsonArray got = cell(sheet, i + 2, exportColumn(column));
            // QVERIFY2 rather than QCOMPARE keeps the failure message to the card index and column
            // instead of printing texts hundreds of characters long.
            QVERIFY2(got[1].toString() == cards[i][column].toString(), qPrintable(QStringLiteral("%1 %2").arg(i).arg(column)));
        }
    }
}

void TestXls::textsBeyondSharedTableLimit()
{
    // Once the shared table is full, new texts are kept in their cells;
    // texts already shared stay shared.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("inline.xls"));
    {
        XlsWriter w(file);
        // Shrinks the shared table so it fills within the first rows.
        w.setSharedStringLimit(6, 1000);
        // One band over two columns; the band therefore merges over columns 0 and 1.
        w.setLayout({QStringLiteral("帯")}, {{QStringLiteral("甲"), 0, 40}, {QStringLiteral("乙"), 0, 0}});
        for (int i = 0; i < 100; ++i) {
            // The first column repeats one text on every row; it enters the table before the table
            // fills and must stay shared. The second grows by 7 characters a row, from 1 up to
            // 694, and is new on each row.
            const XlsValue row[2] = {QStringLiteral("共通"), kanjiText(i, 1 + i * 7)};
            w.addRow(row);
        }
        // The inner scope ends the writer after finish(), before the file is read back.
        w.finish();
    }
    const QJsonObject book = readBack(file);
    QVERIFY2(!book.contains(QStringLiteral("error")), qPrintable(book[QStringLiteral("error")].toString()));
    const QJsonObject sheet = book[QStringLiteral("sheets")].toArray()[0].toObject();
    QCOMPARE(sheet[QStringLiteral("nrows")].toInt(), 102);
    QCOMPARE(sheet[QStringLiteral("merged")].toArray(), (QJsonArray{QJsonArray{0, 1, 0, 2}}));
    for (int i = 0; i < 100; ++i) {
        QCOMPARE(cell(sheet, i + 2, 0)[1].toString(), QStringLiteral("共通"));
        QCOMPARE(cell(sheet, i + 2, 1)[1].toString(), kanjiText(i, 1 + i * 7));
    }
}

void TestXls::rosterOverSeveralSheets()
{
    QTemporaryDir dir;
    // 70,000 cards exceed one sheet. A sheet holds 65,536 rows, two of them headings, so 65,534
    // cards fit on the first sheet and 4,466 spill onto the second.
    const int total = 70000;
    int given = 0;
    // Cards are made on demand from a counter rather than held in a list. The counter is captured
    // by reference, so the source stops after exactly total rows.
    const CardRowSource source = [&](QVariantList &row) {
        if (given == total)
            return false;
        ++given;
        row = rowOf({{QStringLiteral("M_NO"), given},
                     {QStringLiteral("SIMEI_MAE"), QStringLiteral("姓%1").arg(given)},
                     {QStringLiteral("TOROKUBI"), QDate(2020, 1, 1).addDays(given % 1000)}});
        return true;
    };
    // No extension is given, so the export must add .xls.
    const QString file = exportCardList(dir.filePath(QStringLiteral("many")), kMeisiColumns, source);
    QCOMPARE(file, dir.filePath(QStringLiteral("many.xls")));

    const QJsonObject book = readBack(file);
    QVERIFY2(!book.contains(QStringLiteral("error")), qPrintable(book[QStringLiteral("error")].toString()));
    const QJsonArray sheets = book[QStringLiteral("sheets")].toArray();
    QCOMPARE(sheets.size(), 2);
    QCOMPARE(sheets[0].toObject()[QStringLiteral("nrows")].toInt(), 65536);
    // 2 headings + 70,000 - 65,534 = 4,468 rows.
    QCOMPARE(sheets[1].toObject()[QStringLiteral("nrows")].toInt(), 2 + total - 65534);

    // Indexed by card number. A number seen twice fails at once, and a count below total means
    // cards were lost at the sheet break.
    QList<bool> seen(total + 1, false);
    int count = 0;
    for (const QJsonValue &v : sheets) {
        const QJsonObject sheet = v.toObject();
        // Every sheet repeats the four merged bands and the full caption row.
        QCOMPARE(sheet[QStringLiteral("merged")].toArray().size(), 4);
        QCOMPARE(cell(sheet, 0, 24)[1].toString(), QStringLiteral("連絡先"));
        for (int c = 0; c < 47; ++c)
            QCOMPARE(cell(sheet, 1, c)[1].toString(), kCaptions[c]);
        const QJsonArray rows = sheet[QStringLiteral("rows")].toArray();
        for (int r = 2; r < rows.size(); ++r) {
            const QJsonObject row = rows[r].toObject();
            const int no = int(row[QStringLiteral("0")].toArray()[1].toDouble());
            QVERIFY(no >= 1 && no <= total);
            QVERIFY2(!seen[no], qPrintable(QString::number(no)));
            seen[no] = true;
            ++count;
            // Spot checks every 997th card: its name in export column 1 and its registration date,
            // read back as ISO, in column 3.
            if (no % 997 == 0) {
                QCOMPARE(row[QStringLiteral("1")].toArray()[1].toString(), QStringLiteral("姓%1").arg(no));
                QCOMPARE(row[QStringLiteral("3")].toArray()[1].toString(),
                         QDate(2020, 1, 1).addDays(no % 1000).toString(Qt::ISODate));
            }
        }
    }
    QCOMPARE(count, total);
    // Only the final file remains, with nothing else left from the write.
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("many.xls")});
}

void TestXls::largeWorkbook()
{
    // Over 7 MB a compound file needs more FAT sectors than its header lists.
    QTemporaryDir dir;
    QList<Card> cards;
    // Four remarks of 512 kanji make about 4 KB per card, so 4,000 cards carry the file well past
    // 7 MB.
    for (int i = 0; i < 4000; ++i)
        cards.append({{QStringLiteral("M_NO"), i + 1},
                      {QStringLiteral("BIKO"), kanjiText(i, 512)},
                      {QStringLiteral("C_BIKO"), kanjiText(i + 5000, 512)},
                      {QStringLiteral("C_R_BIKO"), kanjiText(i + 10000, 512)},
                      {QStringLiteral("P_BIKO"), kanjiText(i + 15000, 512)}});
    const QString file = exportCardList(dir.filePath(QStringLiteral("big.xls")), kMeisiColumns, sourceOf(cards));
    // Each 512-byte FAT sector maps 128 sectors of 512 bytes, and the header lists at most 109 FAT
    // sectors (about 7.1 MB). A file above 120 FAT sectors' worth is sure to need the extra list.
    QVERIFY(QFileInfo(file).size() > 128 * 512 * 120);

    const QJsonObject book = readBack(file);
    QVERIFY2(!book.contains(QStringLiteral("error")), qPrintable(book[QStringLiteral("error")].toString()));
    const QJsonObject sheet = book[QStringLiteral("sheets")].toArray()[0].toObject();
    QCOMPARE(sheet[QStringLiteral("nrows")].toInt(), 4002);
    // Every 37th card is compared, plus the last one below.
    for (int i = 0; i < cards.size(); i += 37) {
        QCOMPARE(cell(sheet, i + 2, exportColumn(QStringLiteral("BIKO")))[1].toString(), kanjiText(i, 512));
        QCOMPARE(cell(sheet, i + 2, exportColumn(QStringLiteral("P_BIKO")))[1].toString(), kanjiText(i + 15000, 512));
    }
    // The last card row is 4,001: two headings plus index 3,999, whose number is 4,000.
    QCOMPARE(cell(sheet, 4001, 0)[1].toDouble(), 4000.0);
}

void TestXls::emptyRoster()
{
    QTemporaryDir dir;
    // With no cards, the sheet must still hold the band and caption rows, out to the last caption
    // in column 46.
    const QString file = exportCardList(dir.filePath(QStringLiteral("empty.xls")), kMeisiColumns, sourceOf({}));
    const QJsonObject book = readBack(file);
    QVERIFY2(!book.contains(QStringLiteral("error")), qPrintable(book[QStringLiteral("error")].toString()));
    const QJsonArray sheets = book[QStringLiteral("sheets")].toArray();
    QCOMPARE(sheets.size(), 1);
    const QJsonObject sheet = sheets[0].toObject();
    QCOMPARE(sheet[QStringLiteral("nrows")].toInt(), 2);
    QCOMPARE(cell(sheet, 1, 46)[1].toString(), QStringLiteral("備考"));
}

void TestXls::sharedTableEndsAnywhere_data()
{
    // The first sheet's cells go into the file before the shared strings;
    // the table is then made to end where the cells begin. Texts here fill
    // the table's first record (8,224 bytes: the counts, the band and the
    // caption, then each one-byte text with its 3-byte header) up to `free`
    // bytes, so that what is added at the end starts in that record, in the
    // next one, or runs over into it.
    QTest::addColumn<int>("texts");
    QTest::addColumn<int>("free");
    // 77 texts plus the band, the caption and the final text make 80 table entries; free runs from
    // an exact fit to 100 spare bytes.
    for (const int free : {0, 1, 2, 3, 4, 5, 8, 100})
        QTest::addRow("%d bytes free", free) << 77 << free;
    // 79 distinct texts: one more would need another EXTSST bucket.
    for (const int free : {0, 3, 4})
        QTest::addRow("%d bytes free, 79 texts", free) << 76 << free;
}

void TestXls::sharedTableEndsAnywhere()
{
    QFETCH(int, texts);
    QFETCH(int, free);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("fill.xls"));
    QStringList values;
    for (int i = 0; i < texts; ++i)
        values << latinText(i, 100);
    // The final text takes what the record has left. With 77 texts and 0 free, that is 8,224 - 8 -
    // 5 - 5 - 7,931 - 3 = 272 characters; with 100 free it is 172, and with 76 texts and 0 free it
    // is 375.
    values << latinText(texts, 8224 - 8 - 5 - 5 - 103 * texts - 3 - free);
    {
        XlsWriter w(file);
        // A single column whose band and caption are one two-byte character each, 5 bytes apiece
        // in the table, as the length sum assumes.
        w.setLayout({QStringLiteral("帯")}, {{QStringLiteral("甲"), 0, 40}});
        for (const QString &v : values) {
            const XlsValue row[1] = {v};
            w.addRow(row);
        }
        w.finish();
    }
    const QJsonObject book = readBack(file);
    QVERIFY2(!book.contains(QStringLiteral("error")), qPrintable(book[QStringLiteral("error")].toString()));
    const QJsonObject sheet = book[QStringLiteral("sheets")].toArray()[0].toObject();
    // Every value must come back in order, including the last one, whose end sits at or near the
    // record boundary.
    QCOMPARE(sheet[QStringLiteral("nrows")].toInt(), 2 + int(values.size()));
    QCOMPARE(cell(sheet, 0, 0)[1].toString(), QStringLiteral("帯"));
    QCOMPARE(cell(sheet, 1, 0)[1].toString(), QStringLiteral("甲"));
    for (int i = 0; i < values.size(); ++i)
        QCOMPARE(cell(sheet, i + 2, 0)[1].toString(), values[i]);
}

void TestXls::extensionRule_data()
{
    // Chosen names paired with the names that must reach the disk: the last extension, whatever
    // its case, becomes lower-case .xls, and earlier dots are kept.
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << "名簿一覧表" << "名簿一覧表.xls";
    QTest::newRow("other extension") << "a.txt" << "a.xls";
    QTest::newRow("upper case") << "a.XLS" << "a.xls";
    QTest::newRow("xls") << "名簿一覧表.xls" << "名簿一覧表.xls";
    QTest::newRow("last extension only") << "a.b.txt" << "a.b.xls";
    QTest::newRow("ends in a dot") << "a." << "a.xls";
}

void TestXls::extensionRule()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QTemporaryDir dir;
    // The folder's name contains a dot, so a name without its own extension shows that only the
    // file name is looked at, not the path.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub.d")));
    const QString base = dir.filePath(QStringLiteral("sub.d/"));
    // The name reported in advance matches the one the export then writes.
    QCOMPARE(listExportFileName(base + chosen), base + written);

    const QString file = exportCardList(base + chosen, kMeisiColumns, sourceOf({{{QStringLiteral("M_NO"), 1}}}));
    QCOMPARE(file, base + written);
    // Only that one file exists in the folder afterwards.
    QCOMPARE(entriesOf(base), QStringList{written});
    const QJsonObject book = readBack(file);
    QVERIFY2(!book.contains(QStringLiteral("error")), qPrintable(book[QStringLiteral("error")].toString()));
}

void TestXls::existingFileOverwritten()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("名簿一覧表.xls"));
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old content is far larger than a one-card workbook, so the export has to replace it,
        // not merely write over its start.
        old.write(QByteArray(100000, 'x'));
    }
    exportCardList(target, kMeisiColumns, sourceOf({{{QStringLiteral("M_NO"), 5}}}));
    const QJsonObject book = readBack(target);
    QVERIFY2(!book.contains(QStringLiteral("error")), qPrintable(book[QStringLiteral("error")].toString()));
    // The new card number 5 is what reads back.
    QCOMPARE(cell(book[QStringLiteral("sheets")].toArray()[0].toObject(), 2, 0)[1].toDouble(), 5.0);
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("名簿一覧表.xls")});
}

void TestXls::unwritableFolder_data()
{
    // Each row names a folder the export must fail to write into, and whether the test makes it
    // read-only itself.
    QTest::addColumn<QString>("folder");  // relative to a temporary folder unless absolute
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("missing folder") << "missing" << false;
    // /proc exists, but no file can be created in it.
    QTest::newRow("system folder") << "/proc" << false;
    if (geteuid() != 0)  // permissions do not stop root
        QTest::newRow("read-only folder") << "locked" << true;
}

void TestXls::unwritableFolder()
{
    QFETCH(QString, folder);
    QFETCH(bool, readOnly);
    QTemporaryDir dir;
    // Absolute folders are used as they are.
    const QString path = QDir::isAbsolutePath(folder) ? folder : dir.filePath(folder);
    if (readOnly) {
        QVERIFY(QDir(dir.path()).mkdir(folder));
        // The owner may read and enter the folder but not create files in it.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner));
    }
    // Names present beforehand, to tell anything the export leaves apart from what was already
    // there.
    const QStringList before = QFileInfo(path).isDir() ? entriesOf(path) : QStringList();
    bool rowsAsked = false;
    try {
        // The source only records whether it was ever called. The folder error must come before
        // any row is asked for.
        exportCardList(path + QStringLiteral("/名簿一覧表.xls"), kMeisiColumns, [&](QVariantList &) {
            rowsAsked = true;
            return false;
        });
        QFAIL("no error reported");
    } catch (const AppError &e) {
        // The message names the target file.
        QVERIFY2(e.message().contains(QStringLiteral("名簿一覧表.xls")), qPrintable(e.message()));
    }
    QVERIFY(!rowsAsked);
    // Nothing of the export left behind (a system folder such as /proc
    // changes by itself meanwhile: only the export's names are compared).
    const auto ours = [](const QStringList &l) { return l.filter(QStringLiteral("名簿一覧表")); };
    // For a missing folder, the export must not have created it.
    if (QFileInfo(path).isDir())
        QCOMPARE(ours(entriesOf(path)), ours(before));
    else
        QVERIFY(!QFileInfo::exists(path));
    // Restores write permission so the temporary folder can delete its contents.
    if (readOnly)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestXls::failedExportLeavesTargetUntouched()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("名簿一覧表.xls"));
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("previous export");
    }
    int given = 0;
    try {
        // The source throws after 5,000 rows, partway through the write, as a lost database
        // connection would.
        exportCardList(target, kMeisiColumns, [&](QVariantList &row) {
            if (++given > 5000)
                throw AppError(QStringLiteral("接続が切れました"));
            row = rowOf({{QStringLiteral("M_NO"), given}, {QStringLiteral("BIKO"), kanjiText(given, 100)}});
            return true;
        });
        QFAIL("no error reported");
    } catch (const AppError &e) {
        // The source's own error reaches the caller unchanged, not replaced by a write error.
        QCOMPARE(e.message(), QStringLiteral("接続が切れました"));
    }
    // Neither a partial workbook nor a temporary file remains beside the target, and the target's
    // old bytes are intact.
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("名簿一覧表.xls")});
    QFile old(target);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("previous export"));
}

// The workbook as a user sees it in LibreOffice Calc: printed to PDF, every
// value is there whole, no date shows as "###", and no value runs into the
// next column (its right edge stays left of the next column's caption).
void TestXls::opensInLibreOffice()
{
    const QString office = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (office.isEmpty() || pdftotext.isEmpty())
        QSKIP("libreoffice or pdftotext is not installed (scripts/deps.sh installs them)");
    QTemporaryDir dir;
    const QList<Card> cards = {
        {{QStringLiteral("M_NO"), 1},
         {QStringLiteral("SIMEI_MAE"), QStringLiteral("髙橋")},
         {QStringLiteral("SIMEI_ATO"), QStringLiteral("一郎")},
         {QStringLiteral("TOROKUBI"), QDate(2024, 1, 5)},
         {QStringLiteral("YOMI"), QStringLiteral("ﾀｶﾊｼｲﾁﾛｳ")},
         {QStringLiteral("SEX"), QStringLiteral("男")},
         {QStringLiteral("KAISYA_NAME"), QStringLiteral("日本橋商事販売")},
         {QStringLiteral("C_YUBIN"), QStringLiteral("103-0027")},
         {QStringLiteral("C_JYUSYO_KEN"), QStringLiteral("東京都")},
         {QStringLiteral("C_JYUSYO_SI"), QStringLiteral("中央区")},
         {QStringLiteral("C_JYUSYO_TYO"), QStringLiteral("日本橋")},
         {QStringLiteral("C_TEL"), QStringLiteral("03-3333-4567")},
         {QStringLiteral("C_E_MAIL"), QStringLiteral("ichiro.takahashi@nihonbashi-shoji.example.co.jp")},
         {QStringLiteral("P_YUBIN"), QStringLiteral("220-0012")},
         {QStringLiteral("P_TEL"), QStringLiteral("045-222-3333")}},
        {{QStringLiteral("M_NO"), 2},
         {QStringLiteral("SIMEI_MAE"), QStringLiteral("佐々木")},
         {QStringLiteral("TOROKUBI"), QDate(2023, 12, 28)},
         {QStringLiteral("C_YUBIN"), QStringLiteral("060-0001")},
         {QStringLiteral("C_R_YUBIN"), QStringLiteral("900-0001")}},
    };
    const QString file = exportCardList(dir.filePath(QStringLiteral("lo.xls")), kMeisiColumns, sourceOf(cards));
    QProcess lo;
    // A profile inside the temporary folder keeps this run apart from any user profile and from
    // other runs. The PDF goes next to the workbook as lo.pdf.
    lo.start(office, {QStringLiteral("--headless"), QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                      QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), dir.path(), file});
    QVERIFY(lo.waitForFinished(300000));
    QVERIFY2(QFile::exists(dir.filePath(QStringLiteral("lo.pdf"))), lo.readAllStandardError().constData());
    QProcess text;
    // -bbox prints each word with its box in page coordinates, in the markup parsed below; "-"
    // sends it to stdout.
    text.start(pdftotext, {QStringLiteral("-bbox"), dir.filePath(QStringLiteral("lo.pdf")), QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60000));
    const QString html = QString::fromUtf8(text.readAllStandardOutput());

    // One printed word: its page counted from 0, its left, top and right edges, and its text.
    struct Word {
        int page;
        double xMin, yMin, xMax;
        QString text;
    };
    QList<Word> words;
    // Matches either a word with its box or the start of a page, so each word is tagged with the
    // page it lies on.
    static const QRegularExpression re(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>|<page "));
    // Starts at -1 so the first page counts as 0.
    int page = -1;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        words.append({page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(), m.captured(4)});
    }
    QString all;
    for (const Word &w : words)
        all += w.text + QLatin1Char(' ');
    // "###" is what Calc prints for a value, such as a date, too wide for its column.
    QVERIFY2(!all.contains(QLatin1String("###")), qPrintable(all));
    for (const QString &s : {QStringLiteral("共通"), QStringLiteral("連絡先"), QStringLiteral("登録日"), QStringLiteral("髙橋"),
                             QStringLiteral("ﾀｶﾊｼｲﾁﾛｳ"), QStringLiteral("2024/01/05"), QStringLiteral("2023/12/28"),
                             QStringLiteral("103-0027"), QStringLiteral("060-0001"), QStringLiteral("900-0001"),
                             QStringLiteral("220-0012"), QStringLiteral("03-3333-4567"),
                             QStringLiteral("ichiro.takahashi@nihonbashi-shoji.example.co.jp")})
        QVERIFY2(all.contains(s), qPrintable(s + QStringLiteral(" not in: ") + all));

    // Each value ends before the caption of the column after it starts.
    const auto find = [&](const QString &t, int from = 0) -> int {
        for (int i = from; i < words.size(); ++i)
            if (words[i].text == t)
                return i;
        return -1;
    };
    // Each value is paired with the caption of the column to its right in the sheet.
    const QList<QPair<QString, QString>> pairs = {
        {QStringLiteral("2024/01/05"), QStringLiteral("読み")},   // 登録日 | 読み
        {QStringLiteral("103-0027"), QStringLiteral("都道府県")}, // 郵便 | 都道府県
        {QStringLiteral("03-3333-4567"), QStringLiteral("FAX")},  // 電話 | FAX
    };
    for (const auto &[value, nextCaption] : pairs) {
        const int v = find(value);
        QVERIFY2(v >= 0, qPrintable(value));
        int c = -1;
        // Only a caption on the value's page and right of its left edge counts. This skips the
        // same caption text under a band further left.
        for (int i = 0; i < words.size(); ++i)
            if (words[i].text == nextCaption && words[i].page == words[v].page && words[i].xMin > words[v].xMin) {
                c = i;
                break;
            }
        if (c < 0)
            continue;  // the next column is on the next page
        // Half a point of tolerance allows for rounding in the PDF coordinates.
        QVERIFY2(words[v].xMax <= words[c].xMin + 0.5,
                 qPrintable(QStringLiteral("%1 ends at %2, %3 starts at %4").arg(value).arg(words[v].xMax).arg(nextCaption).arg(words[c].xMin)));
    }
}

// Workbooks whose file layout differs (a stream under 4,096 bytes, texts
// over 255 bytes in and out of the shared table, more FAT sectors than the
// header lists), opened by LibreOffice and saved as CSV: every value as the
// cards hold it.
void TestXls::libreOfficeReadsEveryValue_data()
{
    QTest::addColumn<int>("cards");
    // Rows give the card count and the length of each long remark; every case then goes through
    // LibreOffice and back.
    QTest::addColumn<int>("length");  // of the long remarks
    QTest::newRow("empty roster") << 0 << 0;
    QTest::newRow("values over 255 bytes") << 40 << 300;
    // 2,400 cards with four 512-character remarks need more FAT sectors than the header can list.
    QTest::newRow("over 7 MB") << 2400 << 512;
}

void TestXls::libreOfficeReadsEveryValue()
{
    QFETCH(int, cards);
    QFETCH(int, length);
    const QString office = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    if (office.isEmpty())
        QSKIP("libreoffice is not installed (scripts/deps.sh installs it)");
    QTemporaryDir dir;
    QList<Card> list;
    // C_R_BIKO uses one-byte text, so both character widths pass through LibreOffice at the same
    // length.
    for (int i = 0; i < cards; ++i)
        list.append({{QStringLiteral("M_NO"), i + 1},
                     {QStringLiteral("SIMEI_MAE"), QStringLiteral("髙橋")},
                     {QStringLiteral("TOROKUBI"), QDate(2024, 1, 1).addDays(i)},
                     {QStringLiteral("BIKO"), kanjiText(i, length)},
                     {QStringLiteral("C_BIKO"), kanjiText(i + 5000, length)},
                     {QStringLiteral("C_R_BIKO"), latinText(i, length)},
                     {QStringLiteral("P_BIKO"), kanjiText(i + 15000, length)}});
    const QString file = exportCardList(dir.filePath(QStringLiteral("lo.xls")), kMeisiColumns, sourceOf(list));
    if (cards >= 2400)
        QVERIFY(QFileInfo(file).size() > 109 * 128 * 512);
    QProcess lo;
    lo.start(office, {QStringLiteral("--headless"), QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                      QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                      QStringLiteral("--outdir"), dir.path(), file});
    QVERIFY(lo.waitForFinished(300000));
    QFile csvFile(dir.filePath(QStringLiteral("lo.csv")));
    QVERIFY2(csvFile.open(QIODevice::ReadOnly), lo.readAllStandardError().constData());
    const QList<csv::Row> rows = csv::parse(QString::fromUtf8(csvFile.readAll()));
    // The band row and the caption row come before one line per card.
    QCOMPARE(rows.size(), 2 + cards);
    QCOMPARE(rows[0].cells.value(24), QStringLiteral("連絡先"));
    for (int c = 0; c < 47; ++c)
        QCOMPARE(rows[1].cells.value(c), kCaptions[c]);
    for (int i = 0; i < cards; ++i) {
        const QStringList &got = rows[i + 2].cells;
        const Card &card = list[i];
        // The card number appears as plain digits, and the date in the yyyy/MM/dd form the export
        // shows.
        QCOMPARE(got.value(0), QString::number(i + 1));
        QCOMPARE(got.value(exportColumn(QStringLiteral("TOROKUBI"))),
                 card[QStringLiteral("TOROKUBI")].toDate().toString(QStringLiteral("yyyy/MM/dd")));
        for (const QString &column : {QStringLiteral("SIMEI_MAE"), QStringLiteral("BIKO"), QStringLiteral("C_BIKO"),
                                      QStringLiteral("C_R_BIKO"), QStringLiteral("P_BIKO")})
            QVERIFY2(got.value(exportColumn(column)) == card[column].toString(), qPrintable(QStringLiteral("%1 %2").arg(i).arg(column)));
    }
}

// A disk that fills during the export: a Japanese sentence that says so and
// what to do, the system's words in the details, nothing left behind.
void TestXls::diskFullSaidPlainly()
{
    QTemporaryDir dir;
    // Needs the right to mount. A 256 KB tmpfs over the temporary folder makes space run out
    // during the write; runs without that right skip.
    if (::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, "size=256k") != 0)
        QSKIP("no tmpfs can be mounted here");
    // Detaches the mount on every exit, so QTemporaryDir can remove its folder afterwards.
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH); });
    QList<Card> cards;
    // 3,000 cards with remarks repeated 20 times need far more than 256 KB.
    for (int i = 1; i <= 3000; ++i)
        cards.append({{QStringLiteral("M_NO"), i},
                      {QStringLiteral("SIMEI_MAE"), QStringLiteral("姓%1").arg(i)},
                      {QStringLiteral("BIKO"), QStringLiteral("備考%1").arg(i).repeated(20)}});
    try {
        exportCardList(dir.filePath(QStringLiteral("名簿一覧表.xls")), kMeisiColumns, sourceOf(cards));
        QFAIL("written to a full disk");
    } catch (const AppError &e) {
        // The user-facing Japanese sentence about lacking disk space must appear. "Unknown error"
        // must not, which shows the system's own error text was picked up.
        QVERIFY2(e.message().contains(QStringLiteral("ディスクの空きが足りません")), qPrintable(e.message()));
        QVERIFY2(!e.message().contains(QStringLiteral("Unknown error")), qPrintable(e.message()));
        QVERIFY(!e.details().isEmpty());
    }
    // Nothing stays on the full tmpfs: no partial workbook and no temporary file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// Runs the tests with a core application only, no GUI.
QTEST_GUILESS_MAIN(TestXls)
#include "test_xls.moc"
