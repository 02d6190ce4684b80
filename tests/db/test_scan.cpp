// Cards read from pictures: the fields from the lines read (a table), the
// reader on generated cards with known fields, bad pictures, the CLI end to
// end, and the pictures' life with their card.
#include "app/card_form_widget.h"
#include "support/card_images.h"
#include "support/roster_fixture.h"
#include "support/run_program.h"

#include "core/card.h"
#include "core/error.h"
#include "core/profile.h"
#include "db/card_history.h"
#include "db/card_images.h"
#include "db/cardstore.h"
#include "db/roster_create.h"
#include "db/yubin_dict.h"
#include "ocr/card_fields.h"
#include "ocr/card_ocr.h"
#include "ocr/card_scan.h"
#include "ocr/names.h"
#include "ocr/scan_image.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The staged folder that every outside file in these tests comes from: the postal database, the
// name list, meisi-cli and the LocalDb files are all read from under STAGE_DIR, which is set at
// build time.
const QString kBin = QStringLiteral(STAGE_DIR "/bin");

using Fields = QMap<QString, QString>;

// Folds the reader's fields into a map by column, so a test can compare by column and ignore
// order; if a column came twice, QMap::insert keeps the later value.
Fields mapOf(const QList<scan::Field> &fields)
{
    Fields m;
    for (const scan::Field &f : fields)
        m.insert(f.column, f.value);
    return m;
}

// Builds a page by hand, the way the reader hands one over, so fieldsOf can be tested without
// pictures. Lines stack downward from y=10 with 10 pixels between them. The line at nameLine is 60
// high and the others 25, so it is the tallest. Example with three lines and nameLine 1: the boxes
// start at y=10 (height 25), y=45 (height 60) and y=115 (height 25). With nameLine -1 every line
// is 25 high.
scan::Page pageOf(const QStringList &texts, int nameLine = -1, bool vertical = false)
{
    scan::Page p;
    p.vertical = vertical;
    int y = 10;
    for (int i = 0; i < texts.size(); ++i) {
        scan::Line l;
        // "text ‖ latin": the line as the Latin model read it again.
        const QStringList both = texts[i].split(QStringLiteral(" ‖ "));
        // split always gives at least one part, so both[0] exists. value(1) is an empty string
        // when the line has no " ‖ " part, so such a line has no Latin reading.
        l.text = both[0];
        l.latin = both.value(1);
        // Every line gets the same two confidences, so the rows of a table differ only in their
        // text, their order and the height of the name line.
        l.latinConfidence = 80;
        l.confidence = 90;
        const int h = i == nameLine ? 60 : 25;
        l.box = QRect(20, y, 400, h);
        y += h + 10;
        p.lines << l;
    }
    return p;
}

}  // namespace

// The dictionaries, the reader and m_k are built once in initTestCase and shared by every slot.
// The same reader reads each generated or loaded picture.
class TestScan : public QObject {
    Q_OBJECT

    std::unique_ptr<yubin::Dictionary> m_postal;
    // m_k holds raw pointers to the postal and name dictionaries. They stay valid only while these
    // unique_ptrs own the objects, which is the whole run.
    std::unique_ptr<names::Dictionary> m_names;
    std::unique_ptr<scan::CardOcr> m_ocr;
    scan::Knowledge m_k;

private slots:
    // Runs once before the first test slot. The dictionaries must exist before m_k is built,
    // because m_k takes their addresses.
    void initTestCase()
    {
        m_postal = std::make_unique<yubin::Dictionary>(kBin + QStringLiteral("/yubin.db"));
        m_names = std::make_unique<names::Dictionary>(kBin + QStringLiteral("/jinmei.txt"));
        // An empty name list or an empty set of company types would make later rows fail as if the
        // reader were at fault. These checks stop the run at the real cause.
        QVERIFY(!m_names->isEmpty());
        m_k = {m_postal.get(), cardgen::templateCompanyTypes(), m_names.get()};
        QVERIFY(!m_k.companyTypes.isEmpty());
        m_ocr = std::make_unique<scan::CardOcr>();
    }

    // What a card says, line by line as the reader gives it, and the fields
    // the roster gets.
    void fieldsFromLines_data()
    {
        // Each row gives the lines as read, the index of the tall name line (-1 for none), the
        // fields expected and whether the page is vertical.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("nameLine");
        QTest::addColumn<Fields>("want");
        QTest::addColumn<bool>("vertical");
        // Only the columns listed in a row are checked. In this row the type word stands before
        // the company name and KAISYA_ZENGO is wanted as "1". In the 東西物産株式会社 row below it stands
        // after the name and "2" is wanted.
        QTest::newRow("type word before, title after the department, phones by label")
            << QStringList{"株式会社 山田商事", "営業部 部長", "高橋 一郎", "〒100-0005 東京都千代田区丸の内1-2-3",
                           "TEL 03-1234-5678 FAX 03-1234-5679", "携帯 090-1111-2222", "E-mail: i.takahashi@yamada.co.jp"}
            << 2
            << Fields{{"KAISYA_NAME", "山田商事"}, {"KAISYA_SYURUI", "株式会社"}, {"KAISYA_ZENGO", "1"},
                      {"SYOZOKU_BUSYO", "営業部"}, {"YAKUSYOKU", "部長"}, {"SIMEI_MAE", "高橋"}, {"SIMEI_ATO", "一郎"},
                      {"YOMI", "ﾀｶﾊｼ ｲﾁﾛｳ"}, {"C_YUBIN", "100-0005"}, {"C_JYUSYO_KEN", "東京都"},
                      {"C_JYUSYO_SI", "千代田区"}, {"C_JYUSYO_TYO", "丸の内"}, {"C_BANTI", "１－２－３"},
                      {"C_TEL", "03-1234-5678"}, {"C_FAX", "03-1234-5679"}, {"C_KEITAI", "090-1111-2222"},
                      {"C_E_MAIL", "i.takahashi@yamada.co.jp"}} << false;
        // The code misread in small type (0 as 6) and the prefecture too; the
        // Latin reading of the 〒 line has the code right.
        QTest::newRow("〒 code from the Latin reading of its line")
            << QStringList{"高橋剛", "〒981-6915富城県仙台市青葉区通町6一17一10 ‖ F981-0915 BMRUeBRREBNEC- 17-10"} << 0
            << Fields{{"C_YUBIN", "981-0915"}, {"C_JYUSYO_KEN", "宮城県"}, {"C_JYUSYO_SI", "仙台市青葉区"},
                      {"C_JYUSYO_TYO", "通町"}, {"C_BANTI", "６－１７－１０"}} << false;
        // The district misread (干代田, 丸の円): the code's district stands.
        QTest::newRow("misread district mended from the code, building kept, type word after")
            << QStringList{"東西物産株式会社", "鈴木 花子", "〒100-0005 東京都干代田区丸の円１－２－３ 中央ビル５Ｆ",
                           "TEL 03-3333-4444"}
            << 1
            << Fields{{"KAISYA_NAME", "東西物産"}, {"KAISYA_SYURUI", "株式会社"}, {"KAISYA_ZENGO", "2"},
                      {"SIMEI_MAE", "鈴木"}, {"SIMEI_ATO", "花子"}, {"YOMI", "ｽｽﾞｷ ﾊﾅｺ"}, {"C_YUBIN", "100-0005"},
                      {"C_JYUSYO_KEN", "東京都"}, {"C_JYUSYO_SI", "千代田区"}, {"C_JYUSYO_TYO", "丸の内"},
                      {"C_BANTI", "１－２－３"}, {"C_BILU", "中央ビル５Ｆ"}, {"C_TEL", "03-3333-4444"}} << false;
        // No blank between the names: the dictionaries split; the Latin
        // spelling gives the reading; 朗 mended to 郎; a URL to the memo.
        QTest::newRow("Latin name gives the reading, name split by the dictionary")
            << QStringList{"㈱みらい建設", "代表取締役", "佐藤健朗", "Kenro Sato", "https://www.mirai-k.co.jp/"}
            << 2
            << Fields{{"KAISYA_NAME", "みらい建設"}, {"KAISYA_SYURUI", "株式会社"}, {"KAISYA_ZENGO", "1"},
                      {"YAKUSYOKU", "代表取締役"}, {"SIMEI_MAE", "佐藤"}, {"SIMEI_ATO", "健朗"}, {"YOMI", "ｻﾄｳ ｹﾝﾛｳ"},
                      {"C_BIKO", "https://www.mirai-k.co.jp/"}} << false;
        // Small type: the Japanese model reads 0 as 9, loses dots and j;
        // the Latin reading gives the numbers and addresses, the Japanese
        // one the label 携帯 the Latin model cannot read.
        QTest::newRow("small type read again as Latin")
            << QStringList{"高橋剛", "TEL 96-1556-5935 FAX 96-1556-57609 ‖ TEL @6-1556-5935 FAX 06-1556-5760",
                           "携帯999-2859-2264 ‖ fs 090-2859-2264",
                           "E-mail: t.takahashi@fujimi-u. co.jP ‖ E-mail: t. takahashi@fuj imi-u.co. ip",
                           "https ://www. fujimi-u. co.」p/ ‖ https://www, fuj imi-u. co. jp/"}
            << 0
            << Fields{{"C_TEL", "06-1556-5935"}, {"C_FAX", "06-1556-5760"}, {"C_KEITAI", "090-2859-2264"},
                      {"C_E_MAIL", "t.takahashi@fujimi-u.co.jp"}, {"C_BIKO", "https://www.fujimi-u.co.jp/"}} << false;
        // The mail address of a poor picture: letters of the name misread.
        QTest::newRow("mail address mended by the name")
            << QStringList{"高橋 美咲", "Misaki Takahashi", "E-mail: a.takahasni@yamada-shoji.co.jp"} << 0
            << Fields{{"C_E_MAIL", "m.takahashi@yamada-shoji.co.jp"}, {"YOMI", "ﾀｶﾊｼ ﾐｻｷ"}} << false;
        // No Latin name line here, so the initial h stays as read; only the misread letter of the
        // family name in suzukl is changed back.
        QTest::newRow("mail address: the initial kept without a Latin name, other names left")
            << QStringList{"鈴木 一郎", "E-mail: h.suzukl@mirai-k.co.jp"} << 0 << Fields{{"C_E_MAIL", "h.suzuki@mirai-k.co.jp"}} << false;
        // Both readings fit the spelling Kenichi, and the row pins ｹﾝｲﾁ as the one wanted.
        QTest::newRow("a Latin spelling two readings fit (Kenichi: けんいち, けにち)")
            << QStringList{"小林 健一", "Kenichi Kobayashi"} << 0 << Fields{{"YOMI", "ｺﾊﾞﾔｼ ｹﾝｲﾁ"}} << false;
        // The @ is lost here: the row expects the address split right after the family name
        // watanabe, and the leftover e dropped. The case of P and Jp is also lowered.
        QTest::newRow("mail address whose @ was misread: the sign after the family name")
            << QStringList{"渡辺 一郎", "Esail: k. watanabeechuo-P. co. Jp"} << 0
            << Fields{{"C_E_MAIL", "k.watanabe@chuo-p.co.jp"}} << false;
        // sales does not match the name on the card, so the row wants the address kept exactly as
        // read.
        QTest::newRow("mail address of a department left as read")
            << QStringList{"鈴木 一郎", "E-mail: sales@mirai-k.co.jp"} << 0 << Fields{{"C_E_MAIL", "sales@mirai-k.co.jp"}} << false;
        QTest::newRow("figures read as letters, www misread, mail and web domains differing by a letter")
            << QStringList{"鈴木 一郎", "TEL 06-38S50- 5410 ‖ TEL 06-9850-S410 FAX O6-985O-l4B2",
                           "E-mail: i.suzuki@mirai-k.co.jp", "https://wew.mirai-h.co.jp/ ‖ https://wew.mirai-h.co.jp/"}
            << 0
            << Fields{{"C_TEL", "06-9850-5410"}, {"C_FAX", "06-9850-1482"}, {"C_BIKO", "https://www.mirai-k.co.jp/"},
                      {"C_E_MAIL", "i.suzuki@mirai-k.co.jp"}}
            << false;
        // No line is tall here (-1), so no name is taken. The row wants 099 restored to 090 from
        // the 携帯 label alone, with no Latin reading to help.
        QTest::newRow("a mobile number's 0 read as 9, Japanese reading alone")
            << QStringList{"携帯 099-2859-2264"} << -1
            << Fields{{"C_KEITAI", "090-2859-2264"}} << false;
        // A tab inside the name line must act as the split between the two names; fieldsFromLines
        // also checks that no value keeps a tab.
        QTest::newRow("a mobile number without a label, a tab in a line")
            << QStringList{"田中\t誠", "090-5555-6666"} << 0
            << Fields{{"SIMEI_MAE", "田中"}, {"SIMEI_ATO", "誠"}, {"YOMI", "ﾀﾅｶ ﾏｺﾄ"}, {"C_KEITAI", "090-5555-6666"}} << false;
        // As a vertical card reads: each hyphen of the code, the 番地 and the
        // phone (a bar standing in the column) read as 1, 〒 as 下, ビ as ピ.
        QTest::newRow("vertical card: bars read as 1")
            << QStringList{"下86010862", "熊本県熊本市中央区黒髪9l1413", "中央ピル５Ｆ", "電話011178416531"} << -1
            << Fields{{"C_YUBIN", "860-0862"}, {"C_JYUSYO_KEN", "熊本県"}, {"C_JYUSYO_SI", "熊本市中央区"},
                      {"C_JYUSYO_TYO", "黒髪"}, {"C_BANTI", "９－１４－３"}, {"C_BILU", "中央ビル５Ｆ"},
                      {"C_TEL", "011-784-6531"}}
            << true;
        // The row wants the doubled ビピ read as one ビ, the B in the 番地 read as 8 and each l bar
        // read as a hyphen. Only the fields listed are checked.
        QTest::newRow("vertical card: 8 read as B, a character read twice")
            << QStringList{"〒l10010005", "東京都千代田区丸の内Bl10117", "駅前ビピル２Ｆ", "電話0l1187613865"} << -1
            << Fields{{"C_YUBIN", "100-0005"}, {"C_JYUSYO_TYO", "丸の内"}, {"C_BANTI", "８－１０－１７"},
                      {"C_BILU", "駅前ビル２Ｆ"}, {"C_TEL", "011-876-3865"}}
            << true;
    }
    // Each wanted column is compared through value(), so a column the reader left out counts as an
    // empty string and fails unless empty is wanted. Extra columns in the result are allowed.
    void fieldsFromLines()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, nameLine);
        QFETCH(Fields, want);
        QFETCH(bool, vertical);
        // The path under test: the hand-built page, then fieldsOf with the shared dictionaries and
        // company types.
        const Fields got = mapOf(scan::fieldsOf(pageOf(lines, nameLine, vertical), m_k));
        for (auto it = want.cbegin(); it != want.cend(); ++it)
            QVERIFY2(got.value(it.key()) == it.value(),
                     qPrintable(QStringLiteral("%1: [%2], want [%3]").arg(it.key(), got.value(it.key()), it.value())));
        // No value may hold a tab or a newline. The CLI prints each field as column, tab, value on
        // one line, and cliScan checks for exactly one tab per line.
        for (const QString &v : got)
            QVERIFY(!v.contains(u'\t') && !v.contains(u'\n'));
    }

    // Expected behaviour of suggestedReading. With only a family name the reading has no trailing
    // blank. If the given name is not in the dictionary the whole suggestion is empty, not just
    // the family half.
    void readingSuggestion_data()
    {
        QTest::addColumn<QString>("sei");
        QTest::addColumn<QString>("mei");
        QTest::addColumn<QString>("yomi");
        QTest::newRow("both known") << "高橋" << "一郎" << "ﾀｶﾊｼ ｲﾁﾛｳ";
        QTest::newRow("family name alone") << "渡辺" << "" << "ﾜﾀﾅﾍﾞ";
        // The dictionaries also list いと for 伊藤 and けにち for 健一.
        QTest::newRow("the full reading before a contraction") << "伊藤" << "健一" << "ｲﾄｳ ｹﾝｲﾁ";
        QTest::newRow("an unknown given name: no guess") << "高橋" << "掴摑" << "";
    }
    void readingSuggestion()
    {
        QFETCH(QString, sei);
        QFETCH(QString, mei);
        QFETCH(QString, yomi);
        // The suggestion comes only from the name dictionary passed in; no Latin spelling takes
        // part here.
        QCOMPARE(scan::suggestedReading(sei, mei, *m_names), yomi);
    }

    // The card form suggests 読み for a name typed by hand, and leaves a
    // reading the user typed alone.
    void cardFormSuggestsReading()
    {
        // The staged name list is made the default before the form is built.
        names::Dictionary::setDefaultPath(kBin + QStringLiteral("/jinmei.txt"));
        CardFormWidget form(cardfields::Screen::Toroku);
        auto *sei = qobject_cast<QLineEdit *>(form.editor("SIMEI_MAE"));
        auto *mei = qobject_cast<QLineEdit *>(form.editor("SIMEI_ATO"));
        QVERIFY(sei && mei);
        sei->setText(QStringLiteral("高橋"));
        // setText does not emit editingFinished, so the test emits it by hand as if the user had
        // left the field.
        emit sei->editingFinished();
        // With only the family name typed, the reading is the family reading alone.
        QCOMPARE(form.text("YOMI"), QStringLiteral("ﾀｶﾊｼ"));
        mei->setText(QStringLiteral("一郎"));
        emit mei->editingFinished();
        QCOMPARE(form.text("YOMI"), QStringLiteral("ﾀｶﾊｼ ｲﾁﾛｳ"));
        // Once the reading differs from what the form suggested, as if the user had typed it, a
        // later change to the given name must leave it alone. 太郎 would otherwise give a new
        // reading.
        form.setText("YOMI", QStringLiteral("ﾀｶﾊｼ ｲﾁﾛ"));
        mei->setText(QStringLiteral("太郎"));
        emit mei->editingFinished();
        QCOMPARE(form.text("YOMI"), QStringLiteral("ﾀｶﾊｼ ｲﾁﾛ"));
    }

    // Generated cards with known fields: what the reader must get exactly.
    void readsGeneratedCards_data()
    {
        // A seed makes the same card every run. The layout and font choose how it is drawn,
        // degraded makes it a 200 dpi photo-like picture, and must lists the fields that have to
        // be exact.
        QTest::addColumn<int>("seed");
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("font");
        QTest::addColumn<bool>("degraded");
        // The fields that must be exact on the card (the bench counts the rest).
        QTest::addColumn<QStringList>("must");
        // The fields a clean horizontal card must always give exactly: name, reading, company, the
        // whole address and the phone.
        const QStringList horizontal{"SIMEI_MAE", "SIMEI_ATO", "YOMI", "KAISYA_NAME", "KAISYA_SYURUI", "KAISYA_ZENGO",
                                     "C_YUBIN", "C_JYUSYO_KEN", "C_JYUSYO_SI", "C_JYUSYO_TYO", "C_BANTI", "C_TEL"};
        // The same seed is used across rows when a layout or font must be compared on the same
        // card; seed 5 is both small type and vertical.
        QTest::newRow("name centred, Gothic, clean") << 3 << int(cardgen::Layout::CentreName) << "IPAGothic" << false << horizontal;
        QTest::newRow("name left, Mincho, clean") << 4 << int(cardgen::Layout::LeftName) << "IPAMincho" << false << horizontal;
        // 7-point type: 携帯, mail and web address.
        QTest::newRow("small type, Gothic, clean")
            << 5 << int(cardgen::Layout::LeftName) << "IPAGothic" << false
            << QStringList{"C_TEL", "C_FAX", "C_KEITAI", "C_E_MAIL", "C_BIKO"};
        // The department and title line, small beside the large name, was
        // dropped by the page's layout analysis.
        QTest::newRow("title line above the name, Gothic, clean")
            << 20 << int(cardgen::Layout::CentreName) << "IPAGothic" << false << QStringList{"SYOZOKU_BUSYO", "YAKUSYOKU"};
        QTest::newRow("vertical, Gothic, clean")
            << 5 << int(cardgen::Layout::Vertical) << "IPAGothic" << false
            << QStringList{"KAISYA_NAME", "KAISYA_SYURUI", "C_JYUSYO_KEN", "C_JYUSYO_SI", "SIMEI_MAE", "SIMEI_ATO",
                           "C_YUBIN", "C_BANTI", "C_TEL", "C_E_MAIL"};
        // Turned on a desk: straightened by its columns (it has no lines
        // across), read with its thin strokes kept; at 200 dpi read from its
        // greys (its 番地 lost a number when binarised).
        QTest::newRow("vertical, Mincho, on a desk, turned")
            << 7 << int(cardgen::Layout::Vertical) << "IPAMincho" << true
            << QStringList{"KAISYA_NAME", "KAISYA_SYURUI", "SIMEI_MAE", "SIMEI_ATO", "C_YUBIN", "C_JYUSYO_KEN", "C_JYUSYO_SI",
                           "C_JYUSYO_TYO", "YAKUSYOKU", "C_TEL", "C_BANTI"};
        QTest::newRow("Latin lines, Gothic, on a desk, turned")
            << 6 << int(cardgen::Layout::Latin) << "IPAGothic" << true << QStringList{"KAISYA_SYURUI", "KAISYA_ZENGO"};
    }
    void readsGeneratedCards()
    {
        // The seed, layout, font and the degraded flag together decide the picture the reader
        // gets.
        QFETCH(int, seed);
        QFETCH(int, layout);
        QFETCH(QString, font);
        QFETCH(bool, degraded);
        QFETCH(QStringList, must);
        const cardgen::Card card = cardgen::makeCard(seed, *m_postal);
        QImage img = cardgen::render(card, cardgen::Layout(layout), font, degraded ? 200 : 300);
        // A degraded card is drawn at 200 dpi instead of 300 and then passed through degrade with
        // the row's seed. The skew check below expects a turn of about 3.5 degrees, the first
        // degrade value.
        if (degraded)
            img = cardgen::degrade(img, {3.5, 6, 0.5, 60, true}, seed);
        const scan::Page page = m_ocr->read(img);
        // The reader must find the page vertical exactly when the layout is the vertical one.
        QCOMPARE(page.vertical, cardgen::Layout(layout) == cardgen::Layout::Vertical);
        // Straightened: the turn of the degraded picture is found.
        QVERIFY2(degraded ? std::abs(std::abs(page.skew) - 3.5) < 1 : std::abs(page.skew) < 1, qPrintable(QString::number(page.skew)));
        const Fields got = mapOf(scan::fieldsOf(page, m_k));
        // printedFields gives what the layout actually prints, which can be fewer fields than the
        // card holds.
        const Fields want = cardgen::printedFields(card, cardgen::Layout(layout));
        // Every wrong printed field is gathered, but only a field in must fails the row. The full
        // list goes into the failure message to show the rest.
        QStringList wrong;
        for (auto it = want.cbegin(); it != want.cend(); ++it)
            if (got.value(it.key()) != it.value())
                wrong << QStringLiteral("%1 [%2] want [%3]").arg(it.key(), got.value(it.key()), it.value());
        // A must field fails both when the reader got it wrong and when the layout does not print
        // it, since want.contains is required.
        for (const QString &c : must)
            QVERIFY2(want.contains(c) && got.value(c) == want.value(c), qPrintable(c + QStringLiteral(":\n") + wrong.join(u'\n')));
    }

    // A card upside down or on its side reads as the card standing.
    void turnedCards_data()
    {
        QTest::addColumn<int>("degrees");
        QTest::newRow("upside down") << 180;
        QTest::newRow("on its side") << 90;
    }
    // One clean card (seed 11, left name, Gothic, 300 dpi) is turned by the row's angle with
    // QTransform. The family name and company are compared with the card's own fields.
    void turnedCards()
    {
        QFETCH(int, degrees);
        const cardgen::Card card = cardgen::makeCard(11, *m_postal);
        const QImage img =
            cardgen::render(card, cardgen::Layout::LeftName, QStringLiteral("IPAGothic"), 300).transformed(QTransform().rotate(degrees));
        const Fields got = mapOf(scan::fieldsOf(m_ocr->read(img), m_k));
        QCOMPARE(got.value(QStringLiteral("SIMEI_MAE")), card.fields.value(QStringLiteral("SIMEI_MAE")));
        QCOMPARE(got.value(QStringLiteral("KAISYA_NAME")), card.fields.value(QStringLiteral("KAISYA_NAME")));
    }

    // Bad pictures: a clear message naming the file, or a sensible result.
    void badPictures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a picture") << "text" << "を画像として読めません";
        QTest::newRow("empty file") << "empty" << "は空のファイルです";
        QTest::newRow("tiny picture") << "tiny" << "は小さすぎて";
        QTest::newRow("missing file") << "missing" << "が見つかりません";
        QTest::newRow("huge JPEG: read scaled") << "hugejpeg" << "";
        QTest::newRow("not a card") << "noise" << "";
    }
    // Each kind puts a file named picture with a suffix in a fresh temporary folder; missing
    // creates nothing. Either loadPages throws an AppError whose message holds the row's text and
    // the file's name, or, when no text is given, it returns one page within kMaxLongSide.
    void badPictures()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QString file = dir.filePath(QStringLiteral("picture"));
        if (kind == QLatin1String("text")) {
            // Text bytes under a .png name, so the suffix promises a picture the content is not.
            QFile f(file + QStringLiteral(".png"));
            f.open(QIODevice::WriteOnly);
            f.write("this is no picture\n");
            file = f.fileName();
        } else if (kind == QLatin1String("empty")) {
            // Opening for writing and closing leaves a file of zero bytes.
            QFile f(file + QStringLiteral(".jpg"));
            f.open(QIODevice::WriteOnly);
            file = f.fileName();
        } else if (kind == QLatin1String("tiny")) {
            file += QStringLiteral(".png");
            QImage(40, 30, QImage::Format_RGB32).save(file);
        } else if (kind == QLatin1String("missing")) {
            file += QStringLiteral(".png");
        } else if (kind == QLatin1String("hugejpeg")) {
            // 100 megapixels: decoded at most 4,000 pixels long.
            file += QStringLiteral(".jpg");
            // 12000 × 8400 is 100.8 million pixels. Filled with one grey, so no text can be read
            // from it.
            QImage big(12000, 8400, QImage::Format_Grayscale8);
            big.fill(200);
            QVERIFY(big.save(file, "JPEG", 50));
        } else if (kind == QLatin1String("noise")) {
            file += QStringLiteral(".png");
            QImage n(900, 600, QImage::Format_RGB32);
            // A fixed pattern rather than random noise, so the same picture is read on every run.
            for (int y = 0; y < n.height(); ++y)
                for (int x = 0; x < n.width(); ++x)
                    n.setPixel(x, y, qRgb((x * 7 + y * 13) % 256, (x * y) % 256, (x + y) % 256));
            n.save(file);
        }
        try {
            const QList<QImage> pages = scan::loadPages(file);
            // Getting here when the row expects a message means the load should have thrown and
            // did not.
            QVERIFY2(message.isEmpty(), "a message was expected");
            QCOMPARE(pages.size(), 1);
            // A large picture must come back scaled so that its long side is at most kMaxLongSide.
            QVERIFY(std::max(pages[0].width(), pages[0].height()) <= scan::kMaxLongSide);
            const scan::Page p = m_ocr->read(pages[0]);
            const Fields got = mapOf(scan::fieldsOf(p, m_k));
            // The blank huge picture must give no family name. For the noise picture any fields
            // pass, as long as reading it does not throw.
            QVERIFY(!got.contains(QStringLiteral("SIMEI_MAE")) || kind != QLatin1String("hugejpeg"));
        } catch (const AppError &e) {
            QVERIFY2(!message.isEmpty(), qPrintable(e.message()));
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
            // The message must name the file by its file name, not only say what went wrong.
            QVERIFY2(e.message().contains(QFileInfo(file).fileName()), qPrintable(e.message()));
        }
    }

    // The pictures are written in the card's transaction and go with the
    // card, whichever program deletes it: a reused number shows none.
    void imageLivesWithCard_data()
    {
        QTest::addColumn<bool>("byOlderProgram");
        QTest::newRow("deleted by 削除") << false;
        QTest::newRow("deleted by another program (isql-fb)") << true;
    }
    void imageLivesWithCard()
    {
        // Deletion is done either by CardStore or by an outside program that only deletes from
        // T_MEISI. Either way the picture rows must go.
        QFETCH(bool, byOlderProgram);
        TempRoster r;
        QVERIFY(cardimage::available(r.db()));
        // A record with a single field, the family name, read with confidence 90.
        card::Record rec = scan::recordOf({{QStringLiteral("SIMEI_MAE"), QStringLiteral("髙橋"), 90, {}}});
        cardimage::Images im;
        im.front = scan::keptJpeg(QImage(1600, 1000, QImage::Format_RGB32));
        // Arbitrary bytes as the back: they are stored and compared byte for byte, never decoded.
        im.back = QByteArray(70000, 'b');  // larger than one text parameter can carry
        int mNo = 0;
        {
            CardStore store(r.db());
            // The callback runs inside add's transaction with the new card's number, so the
            // pictures are committed together with the card. The block ends the store before the
            // pictures are read back.
            mNo = store.add(rec, {}, [&](fb::Transaction &tx, int n) { cardimage::write(r.db(), tx, n, im); }).number;
        }
        std::optional<cardimage::Images> back = cardimage::read(r.db(), mNo);
        QVERIFY(back);
        QCOMPARE(back->front, im.front);
        QCOMPARE(back->back, im.back);
        QCOMPARE(QImage::fromData(back->front).width(), scan::kKeptLongSide);
        // The stored OOKISA must equal im.bytes() for the saved card.
        QCOMPARE(r.scalar(QStringLiteral("select OOKISA from T_MEISI_GAZOU where M_NO = 1")).toInt(), im.bytes());

        // A save that fails after the picture was written leaves neither.
        {
            CardStore store(r.db());
            // The callback writes the pictures and then throws. add must pass the AppError on and
            // undo the whole transaction.
            QVERIFY_THROWS_EXCEPTION(AppError, store.add(rec, {}, [&](fb::Transaction &tx, int n) {
                cardimage::write(r.db(), tx, n, im);
                throw AppError(QStringLiteral("途中で失敗"));
            }));
        }
        // One row, the first card's, means the failed save left no picture behind.
        QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_MEISI_GAZOU")).toInt(), 1);

        if (byOlderProgram) {
            const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
            // QSKIP ends this row as skipped rather than failed.
            if (isql.isEmpty())
                QSKIP("isql-fb (firebird3.0-utils) is not installed");
            // The roster is closed while the outside program changes its file and opened again
            // afterwards.
            r.db().close();
            QProcess p;
            p.start(isql, {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                           QStringLiteral("-password"), QStringLiteral("quartzine"), r.path()});
            QVERIFY(p.waitForStarted());
            // Deletes card 1 and puts its number in T_SAKUJYO_NO. No step of this script touches
            // T_MEISI_GAZOU, so the pictures can only go by the database's own rules.
            p.write("delete from T_MEISI where M_NO = 1;\ninsert into T_SAKUJYO_NO (M_NO) values (1);\ncommit;\n");
            p.closeWriteChannel();
            // The outside program gets up to 60 seconds; a nonzero exit shows its error output in
            // the failure.
            QVERIFY(p.waitForFinished(60000));
            QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
            r.db().open();
        } else {
            CardStore(r.db()).deleteCard(mNo);
        }
        // Both ways of deleting must end with no picture rows.
        QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_MEISI_GAZOU")).toInt(), 0);
        // The number comes back to a new card, without a picture.
        const int again = CardStore(r.db()).add(rec, {}).number;
        QCOMPARE(again, mNo);
        QVERIFY(!cardimage::read(r.db(), again));
    }

    // A deleted card's pictures stay with its deleted copy: undelete gives
    // them back under its old number or a new one; erasing the card's
    // history or purging old entries takes them away.
    void undeleteGivesPicturesBack_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("undelete, the number free") << "undelete";
        QTest::newRow("undelete, the number taken meanwhile") << "undelete under a new number";
        QTest::newRow("history --erase") << "erase";
        QTest::newRow("history --purge") << "purge";
    }
    void undeleteGivesPicturesBack()
    {
        QFETCH(QString, then);
        TempRoster r;
        const card::Record rec = scan::recordOf({{QStringLiteral("SIMEI_MAE"), QStringLiteral("髙橋"), 90, {}}});
        cardimage::Images im;
        im.front = scan::keptJpeg(QImage(1600, 1000, QImage::Format_RGB32));
        im.back = QByteArray(70000, 'b');
        // One store is used for the whole test. Deleting the card hides its pictures from
        // cardimage::read straight away.
        CardStore store(r.db());
        const int mNo = store.add(rec, {}, [&](fb::Transaction &tx, int n) { cardimage::write(r.db(), tx, n, im); }).number;
        store.deleteCard(mNo);
        QVERIFY(!cardimage::read(r.db(), mNo));
        if (then.startsWith(QLatin1String("undelete"))) {
            int other = 0;
            if (then.contains(QLatin1String("new number")))
                other = store.add(scan::recordOf({{QStringLiteral("SIMEI_MAE"), QStringLiteral("別人")}}), {}).number;
            const history::Undeleted u = history::undelete(r.db(), mNo);
            // The old number comes back exactly when no other card took it.
            QCOMPARE(u.number == mNo, other == 0);
            const std::optional<cardimage::Images> back = cardimage::read(r.db(), u.number);
            QVERIFY(back);
            QCOMPARE(back->front, im.front);
            QCOMPARE(back->back, im.back);
            // The card that took the old number has no pictures, so the restored pictures followed
            // u.number and not mNo.
            if (other)
                QVERIFY(!cardimage::read(r.db(), other));
            // Deleted again: kept again, and given back again.
            store.deleteCard(u.number);
            QCOMPARE(history::undelete(r.db(), u.number).number, u.number);
            QVERIFY(cardimage::read(r.db(), u.number));
        } else {
            // One row in T_SAKUJYO_GAZOU means the deleted card's pictures were kept with its
            // deleted copy.
            QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_SAKUJYO_GAZOU")).toInt(), 1);
            if (then == QLatin1String("erase")) {
                history::erase(r.db(), mNo);
            } else {
                // Both history tables are dated 40 days back, past the 30 days given to purge, so
                // the deleted card is old enough to be purged.
                r.exec(QStringLiteral("update T_RIREKI set NITIJI = dateadd(day, -40, current_timestamp)"));
                r.exec(QStringLiteral("update T_SAKUJYO_MEISI set NITIJI = dateadd(day, -40, current_timestamp)"));
                history::purge(r.db(), 30);
            }
            // Erase and purge must both remove the kept pictures along with the deleted card.
            QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_SAKUJYO_GAZOU")).toInt(), 0);
            QVERIFY(history::deletedCards(r.db()).isEmpty());
        }
    }

    // An older roster gets the tables through the registry (meisi-cli upgrade).
    void olderRosterGetsTheTable()
    {
        TempRoster r;
        // Drops the pictures' triggers, then their tables, to make the roster look like one made
        // before these tables existed.
        for (const char *drop : {"drop trigger T_SAKUJYO_GAZOU_DEL", "drop trigger T_SAKUJYO_GAZOU", "drop table T_SAKUJYO_GAZOU",
                                 "drop trigger T_MEISI_GAZOU_DEL", "drop table T_MEISI_GAZOU"})
            r.exec(QLatin1String(drop));
        QVERIFY(!cardimage::available(r.db()));
        QStringList titles;
        // The registry must report exactly the two picture additions, in this order, by their
        // titles.
        const QList<roster::MissingAddition> missing = roster::missingAdditions(r.db());
        for (const roster::MissingAddition &m : missing)
            titles << m.addition->title;
        QCOMPARE(titles, (QStringList{QStringLiteral("名刺の画像"), QStringLiteral("削除したカードの画像")}));
        // Runs the missing additions' scripts from the roster script folder. Afterwards the tables
        // are usable and nothing is reported missing.
        roster::addMissing(r.db(), missing, rosterScriptFolder());
        QVERIFY(cardimage::available(r.db()));
        QVERIFY(roster::missingAdditions(r.db()).isEmpty());
    }

    // meisi-cli scan end to end: the fields of each picture, a back joined
    // with a comma, a picture that cannot be read named while the others go
    // on, --add with the import's duplicate rule.
    void cliScan()
    {
        TempRoster r;
        QTemporaryDir dir;
        // The CLI reads its roster and LocalDb paths from this ini file, so the run uses the
        // temporary roster and a copy of the staged LocalDb.
        const QString ini = dir.filePath(QStringLiteral("kankyo_meisi.ini"));
        {
            const QString local = dir.filePath(QStringLiteral("LocalDb"));
            QDir().mkpath(local);
            const QDir staged(QStringLiteral(STAGE_DIR "/LocalDb"));
            for (const QString &f : staged.entryList(QDir::Files))
                QFile::copy(staged.filePath(f), local + QLatin1Char('/') + f);
            // The block ends, and the ProfileFile with it, before the program is run.
            ProfileFile env(ini);
            env.write(env::kCurrentDb, env::kPath, r.path());
            env.write(env::kLocalDbPath, env::kPath, local);
        }
        // Card a is drawn centred in Gothic as PNG and card b left in Mincho as JPEG, so both
        // formats go through the CLI.
        const cardgen::Card a = cardgen::makeCard(3, *m_postal), b = cardgen::makeCard(4, *m_postal);
        const QString fa = dir.filePath(QStringLiteral("a.png")), fb = dir.filePath(QStringLiteral("b.jpg")),
                      fback = dir.filePath(QStringLiteral("a_back.png")), bad = dir.filePath(QStringLiteral("bad.png"));
        QVERIFY(cardgen::render(a, cardgen::Layout::CentreName, QStringLiteral("IPAGothic"), 300).save(fa));
        QVERIFY(cardgen::render(b, cardgen::Layout::LeftName, QStringLiteral("IPAMincho"), 300).save(fb, "JPEG", 90));
        // A plain white back side, joined to a's front with a comma, to be stored as card 1's
        // back.
        QImage backSide(1075, 650, QImage::Format_RGB32);
        backSide.fill(Qt::white);
        QVERIFY(backSide.save(fback));
        // An empty file, so the CLI's message is the empty-file one.
        QFile(bad).open(QIODevice::WriteOnly);
        // Closed so the CLI can use the roster; opened again before the database is checked.
        r.db().close();
        const QString cli = kBin + QStringLiteral("/meisi-cli");
        ProgramRun run = runProgram(cli, {QStringLiteral("--ini"), ini, QStringLiteral("scan"), QStringLiteral("--add"),
                                          fa + u',' + fback, bad, fb});
        // Exit code 1 when a picture could not be read while the others were still added. A usage
        // mistake gives 2, as at the end of this test.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(bad + QStringLiteral(": bad.png は空のファイルです。")), qPrintable(run.err));
        // Each card read is one block of output, separated by blank lines. The unreadable picture
        // writes only to the error output, so two blocks remain.
        QStringList blocks = run.out.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
        QCOMPARE(blocks.size(), 2);
        QStringList first = blocks[0].split(u'\n');
        QCOMPARE(first.first(), QStringLiteral("画像: ") + fa + u',' + fback);
        QVERIFY2(first.contains(QStringLiteral("SIMEI_MAE\t") + a.fields.value(QStringLiteral("SIMEI_MAE"))), qPrintable(blocks[0]));
        QVERIFY2(first.contains(QStringLiteral("C_JYUSYO_SI\t") + a.fields.value(QStringLiteral("C_JYUSYO_SI"))), qPrintable(blocks[0]));
        QCOMPARE(first.last(), QStringLiteral("登録: 1"));
        // Every line between the 画像 header and the 登録 line must be one column, a tab and a value,
        // and the column must be one of scan::readColumns.
        for (const QString &l : first.mid(1, first.size() - 2))
            QVERIFY2(l.count(u'\t') == 1 && scan::readColumns().contains(l.section(u'\t', 0, 0)), qPrintable(l));
        QCOMPARE(blocks[1].split(u'\n').first(), QStringLiteral("画像: ") + fb);
        QCOMPARE(blocks[1].split(u'\n').last(), QStringLiteral("登録: 2"));
        // The summary on the error output counts the cards added, the duplicates and the
        // unreadable pictures.
        QVERIFY2(run.err.contains(QStringLiteral("登録：2 件　重複：0 件　読めなかった画像：1 件")), qPrintable(run.err));

        // The same card again is a duplicate of card 1 (not an error), unless
        // duplicates are added.
        run = runProgram(cli, {QStringLiteral("--ini"), ini, QStringLiteral("scan"), QStringLiteral("--add"), fa});
        // The same card again counts as a duplicate of card 1. That is no error, so the exit code
        // is 0.
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.endsWith(QStringLiteral("重複: 1\n\n")), qPrintable(run.out));
        run = runProgram(cli, {QStringLiteral("--ini"), ini, QStringLiteral("scan"), QStringLiteral("--add"),
                               QStringLiteral("--duplicates"), QStringLiteral("add"), fa});
        // With --duplicates add, the same card is added as card 3.
        QVERIFY2(run.out.endsWith(QStringLiteral("登録: 3\n\n")), qPrintable(run.out));
        r.db().open();
        // Card 1 kept its back side, and its front is stored shrunk to kKeptLongSide wide. Card 2
        // was read without a back, so it has a front only.
        std::optional<cardimage::Images> im = cardimage::read(r.db(), 1);
        QVERIFY(im);
        QVERIFY(!im->back.isEmpty());
        QCOMPARE(QImage::fromData(im->front).width(), scan::kKeptLongSide);
        QVERIFY(!cardimage::read(r.db(), 2)->front.isEmpty());
        QVERIFY(cardimage::read(r.db(), 2)->back.isEmpty());
        QCOMPARE(r.scalar(QStringLiteral("select SIMEI_MAE from T_MEISI where M_NO = 2")).toString(),
                 b.fields.value(QStringLiteral("SIMEI_MAE")));

        // Usage mistakes.
        run = runProgram(cli, {QStringLiteral("--ini"), ini, QStringLiteral("scan")});
        // scan with no pictures is a usage mistake.
        QCOMPARE(run.exitCode, 2);
        run = runProgram(cli, {QStringLiteral("--ini"), ini, QStringLiteral("scan"), QStringLiteral("--duplicates"),
                               QStringLiteral("maybe"), fa});
        // An unknown --duplicates value is a usage mistake as well, even with a good picture
        // given.
        QCOMPARE(run.exitCode, 2);
    }
};

// Runs every private slot in order. The .moc file is included because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(TestScan)
#include "test_scan.moc"
