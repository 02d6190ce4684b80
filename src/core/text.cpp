/*
 * Converts between Unicode and code page 932 bytes, measures text in that encoding, and maps text
 * between full-width and half-width forms. Decoding first walks tables built once from the
 * per-thread ICU converter, and falls back to the converter itself when a byte or pair lies
 * outside them. decodeStrict uses the same tables but stops at the first byte it cannot read.
 * Encoding first folds the JIS twins, then converts with a callback that stops at the first
 * character without a form; encodeForRoster then rewrites codes under lead bytes 0xFA-0xFC through
 * the twins() table. HanToZen and ZenToHan share one mutex-guarded transliterator per direction
 * and cut their result to 1023 bytes.
 */
#include "text.h"

#include "error.h"

#include <QHash>
#include <QMutex>

#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// ICU converters are not thread-safe; the program runs on one thread but
// tests and tools may not, so each thread keeps its own.
UConverter *converter()
{
    // The converter is opened on a thread's first call and closed by ucnv_close when that thread
    // ends. A missing converter stops the program through qFatal rather than returning null.
    thread_local std::unique_ptr<UConverter, void (*)(UConverter *)> conv(
        [] {
            UErrorCode err = U_ZERO_ERROR;
            UConverter *c = ucnv_open("windows-31j", &err);
            if (U_FAILURE(err))
                qFatal("ICU converter windows-31j is missing: %s", u_errorName(err));
            return c;
        }(),
        ucnv_close);
    return conv.get();
}

// 0xFA40-0xFC4B code -> its twin in the rows SJIS_0208 accepts.
const QHash<quint16, quint16> &twins()
{
    // Built on first use in two passes. First, every character readable under lead bytes 0x81-0x9F
    // and 0xE0-0xEF is recorded with its code. Then each code from 0xFA40 to 0xFC4B whose
    // character was recorded maps to that code. Codes whose character appears nowhere else get no
    // entry and are left as they are.
    static const QHash<quint16, quint16> table = [] {
        QHash<QString, quint16> accepted;  // character -> code in an accepted row
        auto codeText = [](quint16 code) {
            const char b[2] = {char(code >> 8), char(code & 0xFF)};
            return cp932::decode(b, 2);
        };
        // Lead bytes 0xF0-0xFC lie outside this loop, so a twin is never itself in the
        // user-defined or IBM extension rows.
        for (int lead = 0x81; lead <= 0xEF; ++lead) {
            if (lead > 0x9F && lead < 0xE0)
                continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F)
                    continue;
                const quint16 code = quint16(lead << 8 | trail);
                const QString ch = codeText(code);
                // Codes the converter cannot read come back as U+FFFD or the substitution
                // character U+001A, and are skipped.
                if (ch.isEmpty() || ch == QChar(0xFFFD) || ch == QChar(0x1A))
                    continue;
                // The JIS rows are preferred to the NEC-selected rows.
                if (!accepted.contains(ch) || (lead < 0xED && accepted.value(ch) >= 0xED00))
                    accepted.insert(ch, code);
            }
        }
        QHash<quint16, quint16> t;
        for (int lead = 0xFA; lead <= 0xFC; ++lead) {
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                const quint16 code = quint16(lead << 8 | trail);
                // Trail 0x7F is never a trail byte, and the range ends at 0xFC4B.
                if (code > 0xFC4B || trail == 0x7F)
                    continue;
                const QString ch = codeText(code);
                if (accepted.contains(ch))
                    t.insert(code, accepted.value(ch));
            }
        }
        return t;
    }();
    return table;
}

// Characters of JIS-mapped text (a Mac, web pages) whose code page 932 form is
// that of a twin: stored as the twin, as Windows input would have typed it.
struct JisTwin {
    char16_t from, to;
};
constexpr JisTwin kJisTwins[] = {
    {0x301C, 0xFF5E},  // 〜 -> ～ 0x8160
    {0x2212, 0xFF0D},  // − -> － 0x817C
    {0x2014, 0x2015},  // — -> ― 0x815C
    {0x2016, 0x2225},  // ‖ -> ∥ 0x8161
    {0x00A2, 0xFFE0},  // ¢ -> ￠ 0x8191
    {0x00A3, 0xFFE1},  // £ -> ￡ 0x8192
    {0x00AC, 0xFFE2},  // ¬ -> ￢ 0x81CA
    {0x00A5, 0xFFE5},  // ¥ -> ￥ 0x818F
};

// Returns the code page 932 twin of u, or 0 when u has no entry. 0 is never a 'to' value, so
// callers test the result directly.
char16_t jisTwin(char16_t u)
{
    for (const JisTwin &t : kJisTwins)
        if (t.from == u)
            return t.to;
    return 0;
}

// Names a character for messages as 「ch」(U+XXXX), with one code per code point: "あ" gives
// 「あ」(U+3042), and a supplementary character shows one code rather than two surrogates.
QString describe(const QString &ch)
{
    QString codes;
    for (uint cp : ch.toUcs4())
        codes += QStringLiteral("U+%1").arg(cp, 4, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("U+"), QLatin1String("U+"));
    return QStringLiteral("「%1」(%2)").arg(ch, codes);
}

}  // namespace

namespace cp932 {

// Two bytes make one full-width character, so 8 gives "全角4文字／半角8文字". Below 2 bytes only the
// half-width count is shown, as "半角1文字".
QString limitText(int bytes)
{
    return bytes / 2 > 0 ? QStringLiteral("全角%1文字／半角%2文字").arg(bytes / 2).arg(bytes) : QStringLiteral("半角%1文字").arg(bytes);
}

QString tooLongMessage(const QString &caption, int maxBytes, qsizetype bytes)
{
    return QStringLiteral("「%1」が長すぎます。%2（%3バイト）まで入力できます（入力は%4バイト）。")
        .arg(caption, limitText(maxBytes))
        .arg(maxBytes)
        .arg(bytes);
}

namespace {

// Decoding tables built once from the converter, so that the per-value decode
// of a long list is a table walk instead of a converter call. 0 marks a byte
// or pair the tables do not cover; such a text goes through the converter.
struct DecodeTables {
    // The character of each byte that stands alone; 0 where the byte is a lead byte or reads as
    // nothing.
    char16_t single[256] = {};
    // True for the bytes isLeadByte accepts; such a byte is read only together with its trail
    // byte.
    bool lead[256] = {};
    // 0x80 rows of 256 trail bytes, 64 KiB of char16_t, which is why the tables are built once on
    // the heap.
    char16_t pair[0x80][0x100] = {};  // [lead - 0x80][trail]
};

QString icuDecode(const char *data, qsizetype size);

const DecodeTables &decodeTables()
{
    // Built at the first decode by asking the converter for each single byte and for each
    // lead/trail pair.
    static const DecodeTables *t = [] {
        auto *d = new DecodeTables;
        for (int b = 0; b < 256; ++b) {
            if (cp932::isLeadByte(uchar(b))) {
                d->lead[b] = true;
                continue;
            }
            const char c = char(b);
            const QString u = icuDecode(&c, 1);
            // A byte counts only when it reads as exactly one UTF-16 unit other than U+FFFD or
            // U+001A. A byte other than 0 that reads as U+0000 is left out too, since 0 in the
            // table means not covered.
            if (u.size() == 1 && u.at(0) != QChar(0xFFFD) && u.at(0) != QChar(0x1A) && (b == 0 || u.at(0).unicode() != 0))
                d->single[b] = u.at(0).unicode();
        }
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!d->lead[lead])
                continue;
            // Trail bytes run from 0x40 to 0xFC; other trails stay 0 and send their text to the
            // converter.
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                const char b[2] = {char(lead), char(trail)};
                const QString u = icuDecode(b, 2);
                if (u.size() == 1 && u.at(0) != QChar(0xFFFD) && u.at(0) != QChar(0x1A))
                    d->pair[lead - 0x80][trail] = u.at(0).unicode();
            }
        }
        return d;
    }();
    return *t;
}

QString icuDecode(const char *data, qsizetype size)
{
    UConverter *c = converter();
    // Clears any partial state left by an earlier call on this thread's converter.
    ucnv_reset(c);
    std::u16string out(size_t(size) + 1, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(c, out.data(), int32_t(out.size()), data, int32_t(size), &err);
    // When conversion fails, the bytes come back as Latin-1 text, one character per byte, rather
    // than as an error.
    if (U_FAILURE(err))
        return QString::fromLatin1(data, size);
    return QString(reinterpret_cast<const QChar *>(out.data()), n);
}

}  // namespace

namespace {

// The table walk; -1 when a byte or pair is not in the tables. Both
// readings of each byte are looked up and one is chosen without a branch,
// since Japanese text mixes one- and two-byte characters unpredictably.
qsizetype tableDecode(const char *data, qsizetype size, char16_t *o)
{
    const DecodeTables &t = decodeTables();
    const auto *p = reinterpret_cast<const uchar *>(data);
    qsizetype n = 0, i = 0;
    bool bad = false;
    // The loop stops one byte short so that p[i + 1] is always in range; a last byte left over is
    // handled after the loop.
    for (; i + 1 < size; ++n) {
        const uchar b = p[i];
        const bool lead = t.lead[b];
        const char16_t one = t.single[b];
        // The mask keeps the row index within 0-0x7F for any byte. For a byte below 0x80 the pair
        // found is discarded by the choice below. Example: 0x82 followed by 0xA0 reads
        // pair[0x02][0xA0].
        const char16_t two = t.pair[(b - 0x80) & 0x7F][p[i + 1]];
        const char16_t u = lead ? two : one;
        // Zero is the tables' mark for not covered, except for the NUL byte, whose character is 0
        // itself. One uncovered byte fails the whole text, checked once after the loop.
        bad |= u == 0 && b != 0;
        o[n] = u;
        i += 1 + lead;
    }
    if (i < size) {  // a last byte of its own
        const uchar b = p[i];
        // A lead byte with no trail after it, or an uncovered byte, sends the text to the
        // converter.
        if (t.lead[b] || (!t.single[b] && b != 0))
            return -1;
        o[n++] = t.single[b];
    }
    return bad ? -1 : n;
}

}  // namespace

QString decode(const char *data, qsizetype size)
{
    if (size <= 0)
        return {};
    // The table walk writes at most one unit per byte, so size units suffice before the result is
    // truncated to the count written.
    QString out(size, Qt::Uninitialized);
    const qsizetype n = tableDecode(data, size, reinterpret_cast<char16_t *>(out.data()));
    if (n < 0)
        return icuDecode(data, size);
    out.truncate(n);
    return out;
}

qsizetype decodeInto(const char *data, qsizetype size, char16_t *out)
{
    if (size <= 0)
        return 0;
    const qsizetype n = tableDecode(data, size, out);
    if (n >= 0)
        return n;
    const QString s = icuDecode(data, size);
    // The converter's result is cut to size + 1 units, the room the caller guarantees.
    const qsizetype units = std::min<qsizetype>(s.size(), size + 1);
    std::memcpy(out, s.utf16(), size_t(units) * sizeof(char16_t));
    return units;
}

QString decode(const QByteArray &bytes) { return decode(bytes.constData(), bytes.size()); }

qsizetype decodeStrict(const char *data, qsizetype size, char16_t *out, qsizetype *used)
{
    const DecodeTables &t = decodeTables();
    const auto *p = reinterpret_cast<const uchar *>(data);
    qsizetype n = 0, i = 0;
    while (i < size) {
        const uchar b = p[i];
        if (b < 0x80) {
            // ASCII, control characters included (the caller refuses those by name).
            out[n++] = t.single[b] ? t.single[b] : char16_t(b);
            ++i;
        } else if (t.lead[b]) {
            // A lead byte at the very end stops reading and is not counted in *used, so a caller
            // can supply its trail byte with later data.
            if (i + 1 >= size)
                break;
            const char16_t u = t.pair[b - 0x80][p[i + 1]];
            // A pair the tables do not cover ends the text there.
            if (!u)
                break;
            out[n++] = u;
            i += 2;
        } else if (b >= 0xA1 && b <= 0xDF) {
            out[n++] = t.single[b];
            i += 1;
        } else {
            // Any other byte (0x80, 0xA0, 0xFD-0xFF) ends the text.
            break;
        }
    }
    *used = i;
    return n;
}

QString foldTwins(const QString &text)
{
    QString out = text;
    // Works unit by unit, since every JIS twin is a BMP character. Example: 〜 (U+301C) becomes ～
    // (U+FF5E).
    for (qsizetype i = 0; i < out.size(); ++i)
        if (const char16_t t = jisTwin(out.at(i).unicode()))
            out[i] = QChar(t);
    return out;
}

bool canEncode(const QString &input, QString *bad)
{
    // Twins are folded first so that a JIS-mapped character is judged by the form encode() will
    // give it.
    const QString text = foldTwins(input);
    UConverter *c = converter();
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        // User-defined characters are refused before the converter is asked, since it gives part
        // of them a form. Only the first unit is tested; no surrogate lies in U+E000-U+F8FF.
        if (isGaiji(text.at(i))) {
            if (bad)
                *bad = text.mid(i, 1);
            return false;
        }
        char buf[8];
        UErrorCode err = U_ZERO_ERROR;
        // Each character is converted on its own from a reset state, and the stop callback makes
        // an unmappable character an error instead of a substitution byte. Eight bytes hold any
        // one character's form.
        ucnv_reset(c);
        ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        ucnv_fromUChars(c, buf, sizeof buf, reinterpret_cast<const UChar *>(text.constData() + i), int32_t(len), &err);
        if (U_FAILURE(err)) {
            if (bad)
                *bad = text.mid(i, len);
            return false;
        }
        i += len;
    }
    return true;
}

QByteArray encode(const QString &input)
{
    if (input.isEmpty())
        return {};
    const QString text = foldTwins(input);
    UConverter *c = converter();
    ucnv_reset(c);
    UErrorCode err = U_ZERO_ERROR;
    ucnv_setFromUCallBack(c, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    // Each UTF-16 unit gives at most two bytes, plus some room to spare.
    QByteArray out(text.size() * 2 + 4, Qt::Uninitialized);
    const int32_t n = ucnv_fromUChars(c, out.data(), int32_t(out.size()),
                                      reinterpret_cast<const UChar *>(text.constData()), int32_t(text.size()), &err);
    if (U_FAILURE(err)) {
        QString bad;
        // canEncode finds the first character without a form for the message; if it finds none,
        // the whole text is named.
        canEncode(text, &bad);
        throw EncodeError(QStringLiteral("文字 %1 は Shift-JIS で表せないため登録できません。").arg(describe(bad.isEmpty() ? text : bad)));
    }
    out.truncate(n);
    return out;
}

QByteArray encodeForRoster(const QString &text)
{
    QByteArray b = encode(text);
    // Walks byte by byte from the start, so a trail byte is never taken for a lead byte.
    for (qsizetype i = 0; i + 1 < b.size(); ++i) {
        const auto lead = uchar(b[i]);
        if (!isLeadByte(lead))
            continue;
        // Only lead bytes 0xFA-0xFC can begin a code of 0xFA40-0xFC4B. A code found in twins() is
        // replaced in place by its two-byte twin, so the length never changes.
        if (lead >= 0xFA) {
            const quint16 code = quint16(lead << 8 | uchar(b[i + 1]));
            const auto it = twins().constFind(code);
            if (it != twins().constEnd()) {
                b[i] = char(it.value() >> 8);
                b[i + 1] = char(it.value() & 0xFF);
            }
        }
        // Skips the trail byte of each double-byte character, whether it was replaced or not.
        ++i;
    }
    return b;
}

qsizetype byteLength(const QString &text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        // Example: "ｱ漢A" counts 1 + 2 + 1 = 4. A supplementary character counts 1 for its high
        // surrogate and 0 for its low one.
        if (u < 0x80 || (u >= 0xFF61 && u <= 0xFF9F))
            n += 1;
        else if (QChar::isHighSurrogate(u))
            n += 1;  // no form; counted once with its pair below
        else if (QChar::isLowSurrogate(u))
            continue;
        else
            n += 2;
    }
    return n;
}

QByteArray cutBytes(const QByteArray &bytes, qsizetype n)
{
    if (bytes.size() <= n)
        return bytes;
    qsizetype i = 0;
    while (i < n) {
        const qsizetype w = isLeadByte(uchar(bytes[i])) ? 2 : 1;
        // A double-byte character that would end past n is dropped whole: the bytes "A" 0x82 0xA0
        // cut at 2 give "A".
        if (i + w > n)
            break;
        i += w;
    }
    return bytes.left(i);
}

QString cut(const QString &text, qsizetype n)
{
    // No UTF-16 unit counts more than two bytes: most texts fit without
    // being looked at.
    if (text.size() * 2 <= n)
        return text;
    // As byteLength counts one unit.
    auto width = [](char16_t u) -> qsizetype {
        if (u < 0x80 || (u >= 0xFF61 && u <= 0xFF9F) || QChar::isHighSurrogate(u))
            return 1;
        return QChar::isLowSurrogate(u) ? 0 : 2;
    };
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        // A high surrogate is never cut from the unit after it.
        const char16_t u = text.at(i).unicode();
        const bool pair = QChar::isHighSurrogate(u) && i + 1 < text.size();
        // A pair's width is its high unit's 1 plus its low unit's 0, so the pair is kept or
        // dropped as one. Example: "漢字" cut at 3 keeps "漢" (2 bytes), since "字" would make 4.
        const qsizetype w = width(u) + (pair ? width(text.at(i + 1).unicode()) : 0);
        if (bytes + w > n)
            break;
        bytes += w;
        i += pair ? 2 : 1;
    }
    return text.left(i);
}

}  // namespace cp932

namespace {

QString transliterate(const char *id, const QString &text, bool composeAfter)
{
    // One mutex guards both cached transliterators and their use, since the same instance serves
    // every thread.
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    static std::unique_ptr<icu::Transliterator> toFull, toHalf;
    // The slot is chosen by the id's first letter: "Halfwidth-Fullwidth" goes to toFull, and any
    // other id goes to toHalf.
    std::unique_ptr<icu::Transliterator> &slot = (id[0] == 'H') ? toFull : toHalf;
    if (!slot) {
        UErrorCode err = U_ZERO_ERROR;
        slot.reset(icu::Transliterator::createInstance(icu::UnicodeString(id), UTRANS_FORWARD, err));
        if (U_FAILURE(err) || !slot)
            throw AppError(QStringLiteral("文字幅変換を準備できません: %1").arg(QLatin1String(u_errorName(err))));
    }
    icu::UnicodeString s(reinterpret_cast<const UChar *>(text.constData()), int32_t(text.size()));
    UErrorCode err = U_ZERO_ERROR;
    if (!composeAfter) {
        // Split voiced kana first so that the half-width mapping sees kana + mark.
        const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(err);
        icu::UnicodeString d;
        for (int32_t i = 0; i < s.length();) {
            const UChar32 c = s.char32At(i);
            const int32_t len = U16_LENGTH(c);
            // Only katakana (U+30A0-U+30FF) is split; hiragana and kanji stay.
            if (c >= 0x30A0 && c <= 0x30FF)
                d.append(nfd->normalize(icu::UnicodeString(c), err));
            else
                d.append(c);
            i += len;
        }
        s = d;
    }
    slot->transliterate(s);
    // After widening, NFC joins a kana with a following voiced or semi-voiced mark into one
    // character.
    if (composeAfter) {
        const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(err);
        s = nfc->normalize(s, err);
    }
    QString out(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
    // Cut to at most 1023 code page 932 bytes, one less than the 1,024-byte buffer the result is
    // meant for.
    return cp932::cut(out, 1023);
}

}  // namespace

QString HanToZen(const QString &text) { return transliterate("Halfwidth-Fullwidth", text, true); }
QString ZenToHan(const QString &text) { return transliterate("Fullwidth-Halfwidth", text, false); }
