#include "textflow.h"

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
    static const QString marks = QStringLiteral("丁番号－―-ノの");
    static const QString dashes = QStringLiteral("－―-ノの");
    return (b + 1 < t.size() && marks.contains(t.at(b + 1))) || (a > 0 && dashes.contains(t.at(a - 1)));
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

// 0: not allowed; higher is better.
int rank(const QString &t, qsizetype p)
{
    const QChar before = t.at(p - 1), after = t.at(p);
    if (before.isHighSurrogate() || after.isLowSurrogate())
        return 0;
    if (isBlank(before) || isBlank(after))
        return isBlank(after) && !isBlank(before) ? 0 : 6;  // break after the blank run, never before it
    if (opens(before) || noStart(after))
        return 0;
    if (isAlnum(before) && isAlnum(after))
        return 0;
    if (closes(before) || opens(after))
        return 5;
    const QString two = t.mid(p - 2, 2);
    if (two == QLatin1String("丁目") || two == QLatin1String("番地"))
        return 4;
    const bool numBefore = numberAt(t, p - 1), numAfter = numberAt(t, p);
    if ((before == QChar(u'号') || before == QChar(u'番') || before == QChar(u'階')) && !numAfter)
        return 4;
    // A block number ends, or one begins after the town's name.
    static const QString inNumber = QStringLiteral("丁番号のノ－―-");
    if (numBefore && !numAfter && !inNumber.contains(after))
        return 4;
    if (!numBefore && numAfter && !inNumber.contains(before))
        return 4;
    if (numBefore && numAfter)
        return 1;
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
    if (isBlank(text.at(limit)))
        return limit;
    const qsizetype low = start + std::max<qsizetype>(1, (fit * 4 + 9) / 10);
    qsizetype best = -1;
    int bestRank = 0;
    for (qsizetype p = limit; p > start; --p) {
        const int r = rank(text, p);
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
