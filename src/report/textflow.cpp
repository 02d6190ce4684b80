#include "textflow.h"

#include <QStringList>

namespace textflow {

namespace {

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QChar(0x3000); }

bool isDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 0xFF10 && u <= 0xFF19);
}

bool isKanjiNumeral(QChar c)
{
    static const QString k = QStringLiteral("〇一二三四五六七八九十百千");
    return k.contains(c);
}

bool isKatakana(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x30A1 && u <= 0x30FA) || u == 0x30FC || (u >= 0xFF66 && u <= 0xFF9F);
}

// What joins the numbers of a block number: 1－2, 一―二, 3ノ5.
bool isJoint(QChar c)
{
    static const QString j = QStringLiteral("－―−‐-ノの");
    return j.contains(c);
}

// Whether the character at i belongs to a number: an Arabic digit, or a run
// of kanji numerals that a block number's marks follow or a dash precedes
// (三丁目, 一－二), so that 千代田 or 一番町 are no numbers.
bool numberAt(const QString &t, qsizetype i)
{
    if (i < 0 || i >= t.size())
        return false;
    if (isDigit(t.at(i)))
        return true;
    if (!isKanjiNumeral(t.at(i)))
        return false;
    qsizetype a = i, b = i;
    while (a > 0 && isKanjiNumeral(t.at(a - 1)))
        --a;
    while (b + 1 < t.size() && isKanjiNumeral(t.at(b + 1)))
        ++b;
    static const QString marks = QStringLiteral("丁番号階");
    const auto joinsOrMarks = [&](QChar c) { return marks.contains(c) || isJoint(c); };
    return (b + 1 < t.size() && joinsOrMarks(t.at(b + 1))) || (a > 0 && isJoint(t.at(a - 1)));
}

// Words that count what a number before them numbers: 21階, 12号室, 三丁目.
bool isCounter(QChar c)
{
    static const QString k = QStringLiteral("階号番丁目地室館棟条FfＦｆ");
    return k.contains(c);
}

// Whether a line ending at p would split a number, a number from its
// counter (２１|階, 三|丁目, １２号|室) or 第 from its number.
bool inNumber(const QString &t, qsizetype p)
{
    const QChar before = t.at(p - 1), after = t.at(p);
    const bool numBefore = numberAt(t, p - 1), numAfter = numberAt(t, p);
    if (numBefore && (numAfter || isCounter(after)))
        return true;
    if (numAfter && (before == QChar(u'第') || (isJoint(before) && numberAt(t, p - 2))))
        return true;
    if (numBefore && isJoint(after) && numberAt(t, p + 1))
        return true;
    if (isCounter(before) && isCounter(after)) {
        qsizetype a = p - 1;
        while (a > 0 && isCounter(t.at(a - 1)))
            --a;
        return numberAt(t, a - 1);
    }
    return false;
}

// A number and its unit across a blank: 10 mm.
bool unitAfterBlank(const QString &t, qsizetype blankStart, qsizetype blankEnd)
{
    if (blankStart == 0 || blankEnd >= t.size() || !numberAt(t, blankStart - 1))
        return false;
    static const QStringList units = {QStringLiteral("mm"), QStringLiteral("cm"), QStringLiteral("km"), QStringLiteral("m"),
                                      QStringLiteral("kg"), QStringLiteral("g"), QStringLiteral("pt"), QStringLiteral("%"),
                                      QStringLiteral("ｍｍ"), QStringLiteral("ｃｍ"), QStringLiteral("件"), QStringLiteral("枚")};
    for (const QString &u : units) {
        if (t.mid(blankEnd, u.size()) != u)
            continue;
        const qsizetype e = blankEnd + u.size();
        if (e >= t.size() || !t.at(e).isLetter() || t.at(e).unicode() >= 0x3000)
            return true;
    }
    return false;
}

// Names of company kinds: a company's name may end before or after one.
qsizetype companyKindAt(const QString &t, qsizetype p, bool ending)
{
    static const QStringList kinds = {
        QStringLiteral("特定非営利活動法人"), QStringLiteral("社会福祉法人"), QStringLiteral("一般社団法人"),
        QStringLiteral("一般財団法人"),       QStringLiteral("公益社団法人"), QStringLiteral("公益財団法人"),
        QStringLiteral("独立行政法人"),       QStringLiteral("株式会社"),     QStringLiteral("有限会社"),
        QStringLiteral("合同会社"),           QStringLiteral("合資会社"),     QStringLiteral("合名会社"),
        QStringLiteral("社団法人"),           QStringLiteral("財団法人"),     QStringLiteral("医療法人"),
        QStringLiteral("学校法人"),           QStringLiteral("宗教法人"),     QStringLiteral("協同組合")};
    for (const QString &k : kinds)
        if (ending ? (p >= k.size() && t.mid(p - k.size(), k.size()) == k) : t.mid(p, k.size()) == k)
            return k.size();
    return 0;
}

// Letters and digits that make one word: never split.
bool isAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u < 0x80 && (QChar::isLetterOrNumber(u) || u == '.' || u == '@' || u == '_'))
        || (u >= 0xFF10 && u <= 0xFF19) || (u >= 0xFF21 && u <= 0xFF3A) || (u >= 0xFF41 && u <= 0xFF5A);
}

bool opens(QChar c)
{
    static const QString o = QStringLiteral("（「『【〔〈《［｛(<[{“‘");
    return o.contains(c);
}

bool closes(QChar c)
{
    static const QString o = QStringLiteral("）」』】〕〉》］｝)>]}”’");
    return o.contains(c);
}

// Characters that may not begin a line.
bool noStart(QChar c)
{
    static const QString s = QStringLiteral("、。，．・：；？！ー－‐―～…‥゛゜ヽヾゝゞ々"
                                            "ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ"
                                            "ｧｨｩｪｫｯｬｭｮｰﾞﾟ､｡,.:;?!-");
    return s.contains(c) || closes(c);
}

// Whether the line may end at the blank run [a, b).
bool blankBreak(const QString &t, qsizetype a, qsizetype b) { return !unitAfterBlank(t, a, b); }

// 0: not allowed; higher is better. fit: the characters a line holds.
int rank(const QString &t, qsizetype p, qsizetype fit)
{
    const QChar before = t.at(p - 1), after = t.at(p);
    if (before.isHighSurrogate() || after.isLowSurrogate())
        return 0;
    if (isBlank(before) || isBlank(after)) {
        if (isBlank(after) && !isBlank(before))
            return 0;  // break after the blank run, never before it
        qsizetype a = p;
        while (a > 0 && isBlank(t.at(a - 1)))
            --a;
        return blankBreak(t, a, p) ? 6 : 0;
    }
    if (opens(before) || noStart(after))
        return 0;
    if (isAlnum(before) && isAlnum(after))
        return 0;
    if (inNumber(t, p))
        return 0;
    // A katakana word that a blank ends goes to the next line whole, when it fits one.
    if (isKatakana(before) && isKatakana(after)) {
        qsizetype a = p - 1, b = p;
        while (a > 0 && isKatakana(t.at(a - 1)))
            --a;
        while (b < t.size() && isKatakana(t.at(b)))
            ++b;
        if (b < t.size() && isBlank(t.at(b)) && b - a <= fit)
            return 0;
    }
    if (closes(before) || opens(after))
        return 5;
    if (companyKindAt(t, p, true) || companyKindAt(t, p, false))
        return 5;
    const QString two = t.mid(p - 2, 2);
    if (two == QLatin1String("丁目") || two == QLatin1String("番地"))
        return 4;
    const bool numBefore = numberAt(t, p - 1), numAfter = numberAt(t, p);
    if ((before == QChar(u'号') || before == QChar(u'番') || before == QChar(u'階')) && !numAfter)
        return 4;
    // A block number ends, or one begins after the town's name.
    static const QString marks = QStringLiteral("丁番号");
    if (numBefore && !numAfter && !marks.contains(after) && !isJoint(after))
        return 4;
    if (!numBefore && numAfter && !marks.contains(before) && !isJoint(before))
        return 4;
    if ((before == QChar(u'市') || before == QChar(u'区') || before == QChar(u'郡')) && !numAfter)
        return 3;
    if (before == QChar(0x30FB))  // ・
        return 3;
    // Inside a katakana word only when nothing better is near.
    if (isKatakana(before) && isKatakana(after))
        return 1;
    return 2;
}

}  // namespace

qsizetype skipBlanks(const QString &text, qsizetype start)
{
    while (start < text.size() && isBlank(text.at(start)))
        ++start;
    return start;
}

qsizetype wordEnd(const QString &text, qsizetype start, qsizetype fit, bool *atBlank)
{
    fit = std::max<qsizetype>(fit, 1);
    *atBlank = true;
    if (text.size() - start <= fit)
        return text.size();
    // The honorific (a last word of one or two characters) stays with the name.
    qsizetype lastWord = text.size();
    while (lastWord > 0 && !isBlank(text.at(lastWord - 1)))
        --lastWord;
    const bool shortTail = lastWord > 0 && text.size() - lastWord <= 2;
    for (qsizetype p = start + fit; p > start; --p) {
        const bool blankHere = isBlank(text.at(p)) || (isBlank(text.at(p - 1)) && p > start + 1);
        if (blankHere && !(shortTail && skipBlanks(text, p) == lastWord))
            return p;
    }
    *atBlank = false;
    return lineEnd(text, start, fit);
}

qsizetype lineEnd(const QString &text, qsizetype start, qsizetype fit)
{
    fit = std::max<qsizetype>(fit, 1);
    if (text.size() - start <= fit)
        return text.size();
    const qsizetype limit = start + fit;
    // A blank run right after the limit costs nothing: the line may end there.
    if (isBlank(text.at(limit))) {
        qsizetype a = limit, b = limit;
        while (a > start && isBlank(text.at(a - 1)))
            --a;
        while (b < text.size() && isBlank(text.at(b)))
            ++b;
        if (blankBreak(text, a, b))
            return limit;
    }
    const qsizetype low = start + std::max<qsizetype>(1, (fit * 4 + 9) / 10);
    qsizetype best = -1;
    int bestRank = 0;
    for (qsizetype p = limit; p > start; --p) {
        const int r = rank(text, p, fit);
        if (r == 0)
            continue;
        if (p < low && best >= 0)
            break;
        if (r > bestRank) {
            best = p;
            bestRank = r;
        }
        if (p < low)
            break;  // below the fill limit only as a last resort
    }
    if (best < 0) {
        // One unbreakable word longer than the line: cut it, keeping pairs.
        best = limit;
        if (text.at(best).isLowSurrogate())
            --best;
        if (best <= start)
            best = start + 1;
    }
    return best;
}

}  // namespace textflow
