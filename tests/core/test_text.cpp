// Code page 932 text and the full/half width conversions.
#include "core/error.h"
#include "core/text.h"
#include "core/textfold.h"

#include <QtTest>

namespace {
// Turns a hex string into raw bytes. Each expected code page 932 sequence below is written as hex
// digits and compared through toHex(), so a failure prints readable bytes.
QByteArray hex(const char *h) { return QByteArray::fromHex(h); }
}  // namespace

// Each test slot pairs with a _data slot that fills the rows QtTest runs it over.
// foldKanjiVariants alone changes state shared by every textfold::fold call, and it puts that
// state back before returning.
class TestText : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void decodeIntoAgrees_data();
    void decodeIntoAgrees();
    void rosterTwins_data();
    void rosterTwins();
    void jisTwins_data();
    void jisTwins();
    void bothTwinsDecodeAlike();
    void everyExtensionHasATwin();
    void byteLength_data();
    void byteLength();
    void cutBytes_data();
    void cutBytes();
    void cutText_data();
    void cutText();
    void refused_data();
    void refused();
    void hanToZen_data();
    void hanToZen();
    void zenToHan_data();
    void zenToHan();
    void widthResultCut_data();
    void widthResultCut();
    void fold_data();
    void fold();
    void foldKanjiVariants();
};

// These rows map text and bytes onto each other in both directions. In the "trail byte 0x5C" row,
// the second byte of each character equals the backslash byte, so a byte-wise scan that treated
// 0x5C on its own would split those characters.
void TestText::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("wave dash") << QString(QChar(0xFF5E)) << hex("8160");
    QTest::newRow("full-width minus") << QString(QChar(0xFF0D)) << hex("817C");
    QTest::newRow("backslash") << QStringLiteral("\\") << hex("5C");
    QTest::newRow("circled one") << QStringLiteral("①") << hex("8740");
    QTest::newRow("ascii") << QStringLiteral("A1 z") << hex("4131207A");
    QTest::newRow("half-width kana") << QStringLiteral("ｱｶﾞﾊﾟ｡ｰ") << hex("B1B6DECADFA1B0");
    QTest::newRow("kanji and kana") << QStringLiteral("山田たろう") << hex("8E52936382BD82EB82A4");
    QTest::newRow("trail byte 0x5C") << QStringLiteral("ソ表") << hex("835C955C");
    QTest::newRow("ideographic space") << QStringLiteral("　") << hex("8140");
    QTest::newRow("empty") << QString() << QByteArray();
}

void TestText::roundTrip()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    // For these rows encodeForRoster is checked to give exactly the bytes that encode gives.
    QCOMPARE(cp932::encode(text).toHex(), bytes.toHex());
    QCOMPARE(cp932::encodeForRoster(text).toHex(), bytes.toHex());
    QCOMPARE(cp932::decode(bytes), text);
    // The buffer has one slot per input byte plus one spare. decodeInto returns how many units it
    // wrote, and that count bounds the view compared with text. For the empty row the buffer still
    // has one slot, so out.data() points at storage.
    std::vector<char16_t> out(size_t(bytes.size()) + 1);
    QCOMPARE(QStringView(out.data(), cp932::decodeInto(bytes.constData(), bytes.size(), out.data())), text);
}

void TestText::decodeIntoAgrees_data()
{
    // Bytes outside the decoding tables go through the converter; the
    // export's decode into its buffer reads them as decode() does.
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("lead byte at the end") << hex("82");
    QTest::newRow("lead byte after text") << hex("41828A82");
    QTest::newRow("unassigned pair") << hex("8540");
    QTest::newRow("unassigned pair in text") << hex("8E52854082A0");
    QTest::newRow("byte 0x80") << hex("80");
    QTest::newRow("byte 0xA0 between kana") << hex("B1A0B2");
    QTest::newRow("NUL") << hex("410042");
    QTest::newRow("mixed widths") << hex("3635353335AD8E52C0DB93638B9E");
}

void TestText::decodeIntoAgrees()
{
    QFETCH(QByteArray, bytes);
    // Prefilling with '#' means that any slot decodeInto counts but never writes shows up as '#'.
    // It then fails the comparison with decode().
    std::vector<char16_t> out(size_t(bytes.size()) + 1, u'#');
    const qsizetype n = cp932::decodeInto(bytes.constData(), bytes.size(), out.data());
    // The returned count must stay within the buffer handed over, which is one slot longer than
    // the input.
    QVERIFY(n >= 0 && n <= bytes.size() + 1);
    QCOMPARE(QStringView(out.data(), n), cp932::decode(bytes));
}

// In these rows encodeForRoster must emit the listed bytes, and decode must still read them back
// as the same text. The two-character rows check that the swap touches only the one character and
// leaves its neighbours' bytes in place.
void TestText::rosterTwins_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("roster");
    QTest::newRow("髙") << QStringLiteral("髙") << hex("EEE0");
    QTest::newRow("﨑") << QString(QChar(0xFA11)) << hex("ED95");
    QTest::newRow("ⅰ") << QString(QChar(0x2170)) << hex("EEEF");
    QTest::newRow("￢") << QString(QChar(0xFFE2)) << hex("81CA");
    QTest::newRow("髙橋 keeps the JIS kanji") << QStringLiteral("髙橋") << hex("EEE08BB4");
    QTest::newRow("ⅰ between ascii") << (QStringLiteral("a") + QChar(0x2170) + QStringLiteral("b")) << hex("61EEEF62");
}

void TestText::rosterTwins()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, roster);
    const QByteArray bytes = cp932::encodeForRoster(text);
    QCOMPARE(bytes.toHex(), roster.toHex());
    // Reading the roster bytes back proves they are a twin of the same character rather than a
    // different one.
    QCOMPARE(cp932::decode(bytes), text);
}

void TestText::jisTwins_data()
{
    // Pasted from a Mac or a web page: the JIS form of a character whose code
    // page 932 form is that of its twin.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("readBack");
    QTest::newRow("〜 wave dash") << QStringLiteral("〜") << hex("8160") << QStringLiteral("～");
    QTest::newRow("− minus sign") << QStringLiteral("1−2") << hex("31817C32") << QStringLiteral("1－2");
    QTest::newRow("— em dash") << QStringLiteral("—") << hex("815C") << QStringLiteral("―");
    QTest::newRow("‖ double bar") << QStringLiteral("‖") << hex("8161") << QStringLiteral("∥");
    QTest::newRow("¢ cent") << QStringLiteral("¢") << hex("8191") << QStringLiteral("￠");
    QTest::newRow("£ pound") << QStringLiteral("£") << hex("8192") << QStringLiteral("￡");
    QTest::newRow("¬ not") << QStringLiteral("¬") << hex("81CA") << QStringLiteral("￢");
    QTest::newRow("¥ yen") << QStringLiteral("¥100") << hex("818F313030") << QStringLiteral("￥100");
    QTest::newRow("mixed with its twin") << QStringLiteral("〜～") << hex("81608160") << QStringLiteral("～～");
}

void TestText::jisTwins()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, readBack);
    // canEncode must accept the JIS form even though decoding gives back the twin. encode,
    // encodeForRoster and foldTwins all map the JIS form onto that twin.
    QVERIFY(cp932::canEncode(text));
    QCOMPARE(cp932::encode(text).toHex(), bytes.toHex());
    QCOMPARE(cp932::encodeForRoster(text).toHex(), bytes.toHex());
    QCOMPARE(cp932::decode(bytes), readBack);
    QCOMPARE(cp932::foldTwins(text), readBack);
    // byteLength counts a JIS form by the width of the twin it is written as: "〜" counts 2 and
    // "¥100" counts 5.
    QCOMPARE(cp932::byteLength(text), bytes.size());
    // Cutting one byte off the encoded length drops exactly the last character of each row. For
    // "¥100" (5 bytes), a cut at 4 keeps "¥10"; for "〜" (2 bytes), a cut at 1 leaves nothing,
    // because the double-byte form cannot be split.
    QCOMPARE(cp932::cut(text, bytes.size() - 1).size(), text.size() - 1);
}

void TestText::bothTwinsDecodeAlike()
{
    // The IBM form and the NEC-selected form of 髙 are one character.
    QCOMPARE(cp932::decode(hex("FBFC")), QStringLiteral("髙"));
    // Both byte pairs must decode to one character, so text read from either form compares equal
    // afterwards.
    QCOMPARE(cp932::decode(hex("EEE0")), QStringLiteral("髙"));
}

void TestText::everyExtensionHasATwin()
{
    // No byte that the roster refuses (lead 0xFA-0xFC) survives encodeForRoster.
    int count = 0;
    // Walks every pair from 0xFA40 to 0xFC4B. The check below skips second bytes below 0x40, equal
    // to 0x7F or above 0xFC.
    for (int code = 0xFA40; code <= 0xFC4B; ++code) {
        if ((code & 0xFF) < 0x40 || (code & 0xFF) == 0x7F || (code & 0xFF) > 0xFC)
            continue;
        const char pair[2] = {char(code >> 8), char(code & 0xFF)};
        const QString ch = cp932::decode(pair, 2);
        // Pairs that do not decode to exactly one character, or that decode to the replacement
        // character U+FFFD or to 0x1A, are left out of the count.
        if (ch.size() != 1 || ch.at(0) == QChar(0xFFFD) || ch.at(0) == QChar(0x1A))
            continue;
        ++count;
        const QByteArray b = cp932::encodeForRoster(ch);
        // The failure message carries the pair in hex, so the offending code is named.
        QVERIFY2(b.size() == 2 && uchar(b[0]) < 0xFA, qPrintable(QString::number(code, 16)));
        QCOMPARE(cp932::decode(b), ch);
    }
    // Pins the number of pairs checked. A change in the decoding tables that adds or drops an
    // extension then shows as a wrong count instead of passing silently.
    QCOMPARE(count, 388);
}

void TestText::byteLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("ascii") << QStringLiteral("abc") << 3;
    QTest::newRow("kanji") << QStringLiteral("山田") << 4;
    QTest::newRow("half-width kana") << QStringLiteral("ｶﾞｲ") << 3;
    // "a山ｱ①～" takes 1 + 2 + 1 + 2 + 2 = 8 bytes. The ① and ～ widths match their two-byte forms in
    // roundTrip_data.
    QTest::newRow("mixed") << QStringLiteral("a山ｱ①～") << 8;
}

void TestText::byteLength()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    QCOMPARE(cp932::byteLength(text), qsizetype(length));
    // byteLength must agree with the size of the real encoding, so a length computed without
    // encoding matches the encoded size.
    QCOMPARE(cp932::encode(text).size(), qsizetype(length));
}

void TestText::cutBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a山田 at 1") << QStringLiteral("a山田") << 1 << QStringLiteral("a");
    // 'a' takes byte 1 and 山 takes bytes 2-3, so a limit of 2 would end inside 山. The whole
    // character is dropped rather than leaving half a pair.
    QTest::newRow("a山田 at 2 does not split 山") << QStringLiteral("a山田") << 2 << QStringLiteral("a");
    QTest::newRow("a山田 at 3") << QStringLiteral("a山田") << 3 << QStringLiteral("a山");
    QTest::newRow("a山田 at 4") << QStringLiteral("a山田") << 4 << QStringLiteral("a山");
    QTest::newRow("a山田 at 5") << QStringLiteral("a山田") << 5 << QStringLiteral("a山田");
    QTest::newRow("longer than text") << QStringLiteral("a山田") << 50 << QStringLiteral("a山田");
    QTest::newRow("at 0") << QStringLiteral("山") << 0 << QString();
    QTest::newRow("山田 at 3") << QStringLiteral("山田") << 3 << QStringLiteral("山");
    QTest::newRow("half-width then kanji at 2") << QStringLiteral("ｱ山") << 2 << QStringLiteral("ｱ");
    // ソ takes bytes 1-2 and 表 takes bytes 3-4. A limit of 3 ends after 表's lead byte, so the
    // result must stop after ソ.
    QTest::newRow("trail 0x5C at 3") << QStringLiteral("ソ表") << 3 << QStringLiteral("ソ");
}

void TestText::cutBytes()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(QString, expected);
    // cutBytes works on encoded bytes. Decoding its result shows whether it ended on a character
    // boundary.
    QCOMPARE(cp932::decode(cp932::cutBytes(cp932::encode(text), n)), expected);
}

void TestText::cutText_data()
{
    // Reuses every cutBytes row, so cut on text must agree with cutBytes on the encoded bytes for
    // each of them.
    cutBytes_data();
    // Characters without a code page 932 form: a supplementary character
    // counts once and is never split.
    const QString sup = QStringLiteral("a") + QString::fromUcs4(U"\U00020BB7") + QStringLiteral("b");
    QTest::newRow("supplementary at 1") << sup << 1 << QStringLiteral("a");
    // The supplementary character counts as one byte but takes two UTF-16 units, hence left(3) for
    // "a" plus the surrogate pair.
    QTest::newRow("supplementary at 2") << sup << 2 << sup.left(3);
    QTest::newRow("supplementary at 3") << sup << 3 << sup;
    // The five half-width kana use bytes 1-5. 山 would need bytes 6 and 7, so a limit of 6 stops
    // before it.
    QTest::newRow("half-width kana fill the bytes") << QStringLiteral("ｱｲｳｴｵ山") << 6 << QStringLiteral("ｱｲｳｴｵ");
    // 山田 takes 4 bytes and "ab" takes 2, so a limit equal to the total keeps the whole text.
    QTest::newRow("exactly the bytes of the text") << QStringLiteral("山田ab") << 6 << QStringLiteral("山田ab");
}

void TestText::cutText()
{
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(QString, expected);
    QCOMPARE(cp932::cut(text, n), expected);
}

void TestText::refused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("bad");
    QTest::newRow("emoji") << QStringLiteral("山田😀") << QStringLiteral("😀");
    QTest::newRow("hangul") << QStringLiteral("김한") << QStringLiteral("김");
    QTest::newRow("after kana") << QStringLiteral("ｱｲ€") << QStringLiteral("€");
}

void TestText::refused()
{
    QFETCH(QString, text);
    QFETCH(QString, bad);
    QString found;
    // canEncode reports the first character it cannot encode through found. For the emoji that is
    // the whole surrogate pair; for the hangul row it is only the first of the two syllables.
    QVERIFY(!cp932::canEncode(text, &found));
    QCOMPARE(found, bad);
    // encode must throw EncodeError, and the check below requires its message to contain the
    // refused character.
    try {
        cp932::encode(text);
        QFAIL("encoded a character without a code page 932 form");
    } catch (const EncodeError &e) {
        QVERIFY2(e.message().contains(bad), qPrintable(e.message()));
    }
    // encodeForRoster throws on the same texts rather than producing some other form.
    QVERIFY_THROWS_EXCEPTION(EncodeError, cp932::encodeForRoster(text));
}

void TestText::hanToZen_data()
{
    QTest::addColumn<QString>("han");
    QTest::addColumn<QString>("zen");
    // A half-width kana followed by ﾞ or ﾟ becomes one full-width character, so "ｶﾞ" (two units)
    // yields "ガ" (one).
    QTest::newRow("voiced") << QStringLiteral("ｶﾞ") << QStringLiteral("ガ");
    QTest::newRow("semi-voiced") << QStringLiteral("ﾊﾟ") << QStringLiteral("パ");
    QTest::newRow("kana word") << QStringLiteral("ﾔﾏﾀﾞ ﾀﾛｳ") << QStringLiteral("ヤマダ　タロウ");
    QTest::newRow("digits and minus") << QStringLiteral("1-2-3") << QStringLiteral("１－２－３");
    QTest::newRow("space") << QStringLiteral(" ") << QStringLiteral("　");
    QTest::newRow("letters and symbols") << QStringLiteral("Ab(#)") << QStringLiteral("Ａｂ（＃）");
    QTest::newRow("long vowel mark") << QStringLiteral("ｺｰﾋｰ") << QStringLiteral("コーヒー");
    QTest::newRow("ｳﾞ") << QStringLiteral("ｳﾞ") << QStringLiteral("ヴ");
    QTest::newRow("kanji and hiragana stay") << QStringLiteral("山田たろう") << QStringLiteral("山田たろう");
    // Text that is already full width passes unchanged, so applying HanToZen twice gives the same
    // result as once.
    QTest::newRow("full width stays") << QStringLiteral("ガ１") << QStringLiteral("ガ１");
}

void TestText::hanToZen()
{
    QFETCH(QString, han);
    QFETCH(QString, zen);
    QCOMPARE(HanToZen(han), zen);
}

void TestText::zenToHan_data()
{
    QTest::addColumn<QString>("zen");
    QTest::addColumn<QString>("han");
    // andBack asks that HanToZen undo ZenToHan for the row. It is false where the input was
    // already half width, since HanToZen would widen it rather than give the input back.
    QTest::addColumn<bool>("andBack");
    QTest::newRow("voiced splits") << QStringLiteral("ガ") << QStringLiteral("ｶﾞ") << true;
    QTest::newRow("semi-voiced splits") << QStringLiteral("パ") << QStringLiteral("ﾊﾟ") << true;
    QTest::newRow("digits and minus") << QStringLiteral("１－２－３") << QStringLiteral("1-2-3") << true;
    QTest::newRow("ideographic space") << QStringLiteral("　") << QStringLiteral(" ") << true;
    QTest::newRow("letters") << QStringLiteral("Ａｂ") << QStringLiteral("Ab") << true;
    QTest::newRow("kana word") << QStringLiteral("ヤマダ　タロウ") << QStringLiteral("ﾔﾏﾀﾞ ﾀﾛｳ") << true;
    // ヴ splits into ｳ plus ﾞ, and the round trip joins them back into ヴ.
    QTest::newRow("ヴ and long vowel") << QStringLiteral("ヴォーカル") << QStringLiteral("ｳﾞｫｰｶﾙ") << true;
    QTest::newRow("kanji and hiragana stay") << QStringLiteral("山田がくぶ") << QStringLiteral("山田がくぶ") << true;
    QTest::newRow("half width stays") << QStringLiteral("ｶﾞ1") << QStringLiteral("ｶﾞ1") << false;
}

void TestText::zenToHan()
{
    QFETCH(QString, zen);
    QFETCH(QString, han);
    QFETCH(bool, andBack);
    QCOMPARE(ZenToHan(zen), han);
    if (andBack)
        QCOMPARE(HanToZen(han), zen);
}

void TestText::widthResultCut_data()
{
    QTest::addColumn<bool>("toZen");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // 1,023 bytes and the terminating zero fill the buffer; a double-byte
    // character that would straddle the end is left out.
    QTest::newRow("full width, 600 letters") << true << QString(600, QLatin1Char('a')) << QString(511, QChar(0xFF41));
    QTest::newRow("full width, 511 letters fit") << true << QString(511, QLatin1Char('a')) << QString(511, QChar(0xFF41));
    // Half-width kana take one byte each, so exactly 1,023 of them fit and the rest of the 1,100
    // are dropped.
    QTest::newRow("half width, 1100 kana") << false << QString(1100, QChar(0x30A2)) << QString(1023, QChar(0xFF71));
    QTest::newRow("half width, 1023 kana fit") << false << QString(1023, QChar(0x30A2)) << QString(1023, QChar(0xFF71));
    // Kanji stay double-byte under ZenToHan, so the cut falls at 511 characters (1,022 bytes),
    // just as for full-width letters.
    QTest::newRow("kanji stay, cut at 1022") << false << QString(600, QChar(0x5C71)) << QString(511, QChar(0x5C71));
}

void TestText::widthResultCut()
{
    QFETCH(bool, toZen);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    const QString out = toZen ? HanToZen(input) : ZenToHan(input);
    // Comparing sizes first gives a short failure message when the cut is off, before the full
    // comparison of long strings.
    QCOMPARE(out.size(), expected.size());
    QCOMPARE(out, expected);
    // Confirms that the result's encoded length stays within the 1,023 bytes left beside the
    // terminating zero.
    QVERIFY(cp932::byteLength(out) <= 1023);
}


// One table for the folding every comparison of texts goes through: each
// row a pair that must fold alike (or, with same false, must not).
void TestText::fold_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("dropBlanks");
    QTest::addColumn<bool>("same");
    QTest::newRow("width: letters and digits") << QStringLiteral("ＡＢＣ１２３") << QStringLiteral("abc123") << false << true;
    QTest::newRow("width: half-width kana") << QStringLiteral("ﾔﾏﾀﾞ") << QStringLiteral("ヤマダ") << false << true;
    QTest::newRow("case") << QStringLiteral("U0@Example.CO.JP") << QStringLiteral("u0@example.co.jp") << false << true;
    QTest::newRow("case: full-width") << QStringLiteral("Ｕ０＠ｅｘａｍｐｌｅ") << QStringLiteral("u0@EXAMPLE") << false << true;
    QTest::newRow("kana form") << QStringLiteral("タナカ") << QStringLiteral("たなか") << false << true;
    // Both the combining voiced mark U+3099 after カ and the spacing mark ゜ in the next row fold
    // into the single precomposed kana.
    QTest::newRow("voiced mark combining") << QStringLiteral("カ\u3099") << QStringLiteral("ガ") << false << true;
    QTest::newRow("voiced mark on its own") << QStringLiteral("ハ゜ン") << QStringLiteral("パン") << false << true;
    QTest::newRow("half-width voiced mark") << QStringLiteral("ﾊﾟﾝ") << QStringLiteral("ぱん") << false << true;
    QTest::newRow("dash: minus sign (JIS twin)") << QStringLiteral("1\u22122") << QStringLiteral("1-2") << false << true;
    QTest::newRow("dash: full-width minus") << QStringLiteral("１－２") << QStringLiteral("1-2") << false << true;
    // Between digits, ー folds like a hyphen. In "ﾀﾛｰ" versus "タロー" the rows only require both
    // sides to fold alike.
    QTest::newRow("dash: long vowel for a hyphen") << QStringLiteral("1ー2ー3") << QStringLiteral("1-2-3") << false << true;
    QTest::newRow("dash: em dash and bar") << QStringLiteral("a\u2014b\u2015c") << QStringLiteral("a-b-c") << false << true;
    QTest::newRow("long vowel: half-width") << QStringLiteral("ﾀﾛｰ") << QStringLiteral("タロー") << false << true;
    QTest::newRow("JIS twin: wave dash") << QStringLiteral("1\u301C2") << QStringLiteral("1\uFF5E2") << false << true;
    QTest::newRow("JIS twin: double bar") << QStringLiteral("\u2016") << QStringLiteral("\u2225") << false << true;
    QTest::newRow("circled digit") << QStringLiteral("①") << QStringLiteral("1") << false << true;
    QTest::newRow("company mark") << QStringLiteral("㈱山田") << QStringLiteral("(株)山田") << false << true;
    // Without dropBlanks the space is kept, so "山田 太郎" and "山田太郎" must fold apart.
    QTest::newRow("blanks kept") << QStringLiteral("山田 太郎") << QStringLiteral("山田太郎") << false << false;
    QTest::newRow("blanks dropped") << QStringLiteral("山田　太郎") << QStringLiteral("山田太郎") << true << true;
    // dropBlanks removes the tab as well as the space, and case folding still applies on top.
    QTest::newRow("blanks dropped: ascii") << QStringLiteral("a b\tc") << QStringLiteral("ABC") << true << true;
    // Default folding leaves these kanji distinct. foldKanjiVariants shows how the option and a
    // table join them.
    QTest::newRow("kanji stay apart") << QStringLiteral("髙橋") << QStringLiteral("高橋") << false << false;
    QTest::newRow("voiced differs") << QStringLiteral("カ") << QStringLiteral("ガ") << false << false;
    // Voicing and small kana must not be folded away, so カ/ガ and ツ/ッ stay apart.
    QTest::newRow("small kana differs") << QStringLiteral("ツ") << QStringLiteral("ッ") << false << false;
}

void TestText::fold()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, dropBlanks);
    QFETCH(bool, same);
    // Options start from their defaults, and only dropBlanks is set per row.
    textfold::Options o;
    o.dropBlanks = dropBlanks;
    const QString fa = textfold::fold(a, o), fb = textfold::fold(b, o);
    if (same)
        QCOMPARE(fa, fb);
    else
        QVERIFY2(fa != fb, qPrintable(fa));
}

void TestText::foldKanjiVariants()
{
    const QString a = QStringLiteral("髙橋"), b = QStringLiteral("高橋");
    textfold::Options o;
    o.kanjiVariants = true;
    // No table yet: the switch changes nothing.
    QVERIFY(textfold::fold(a, o) != textfold::fold(b, o));
    // The table passed to setKanjiVariants is used by every later fold call until it is replaced.
    // Here it maps 髙 to 高.
    textfold::setKanjiVariants({{U'髙', U'高'}});
    QCOMPARE(textfold::fold(a, o), textfold::fold(b, o));
    // fold without options uses the defaults, under which the installed table does not apply.
    QVERIFY(textfold::fold(a) != textfold::fold(b));  // only when asked
    // Clearing the table puts the shared state back, so the check at the start of this test holds
    // again on a later run.
    textfold::setKanjiVariants({});
}

// Runs the tests without a GUI application object. The .moc include supplies the meta-object code
// for the Q_OBJECT class declared in this .cpp.
QTEST_GUILESS_MAIN(TestText)
#include "test_text.moc"
