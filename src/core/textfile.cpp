/*
 * Decodes files from outside strictly and a piece at a time. Source reads the device in 64 KB
 * blocks through readMore, keeps the bytes a decode left unused at the front of its buffer, checks
 * once for a byte-order mark that replaces its Decoder, and hands each block to Decoder::decode
 * with final set only at end of file. Decoder dispatches by encoding. In Auto it reads UTF-8,
 * settling on UTF-8 at the first multibyte character or on code page 932 at the first invalid
 * byte. At an undecodable sequence it records the bytes and decodes nothing more. decode() drives
 * a Source over an in-memory buffer and turns the first failure into an AppError naming its line.
 */
#include "core/textfile.h"

#include "core/error.h"
#include "core/text.h"

#include <QBuffer>
#include <QIODevice>

namespace textfile {

Encoding parseEncoding(const QString &name, bool *ok)
{
    // Case, surrounding spaces, hyphens and underscores are ignored, so "Shift_JIS" and "UTF-8"
    // become "shiftjis" and "utf8".
    const QString n = name.trimmed().toLower().remove(QLatin1Char('-')).remove(QLatin1Char('_'));
    *ok = true;
    if (n == QLatin1String("utf8"))
        return Encoding::Utf8;
    if (n == QLatin1String("cp932") || n == QLatin1String("shiftjis") || n == QLatin1String("sjis") ||
        n == QLatin1String("windows31j"))
        return Encoding::Cp932;
    *ok = false;
    // Auto is only a placeholder here; *ok tells the caller the name was not recognised.
    return Encoding::Auto;
}

QString encodingName(Encoding e)
{
    switch (e) {
    case Encoding::Cp932:
        return QStringLiteral("Shift-JIS (cp932)");
    case Encoding::Utf16LE:
    case Encoding::Utf16BE:
        return QStringLiteral("UTF-16");
    case Encoding::Utf32LE:
    case Encoding::Utf32BE:
        return QStringLiteral("UTF-32");
    case Encoding::Auto:
    case Encoding::Utf8:
        break;
    }
    return QStringLiteral("UTF-8");
}

// ---------------------------------------------------------------- Decoder

namespace {

// The length of the UTF-8 sequence a lead byte begins, 0 for a byte that
// begins none; and the range its second byte must lie in (no overlong
// forms, no surrogates, nothing beyond U+10FFFF).
int utf8Length(uchar b, uchar *lo, uchar *hi)
{
    *lo = 0x80;
    *hi = 0xBF;
    // C0 and C1 would begin overlong two-byte forms and get 0, as do 0x80-0xC1 and 0xF5-0xFF.
    if (b >= 0xC2 && b <= 0xDF)
        return 2;
    if (b >= 0xE0 && b <= 0xEF) {
        // E0 needs a second byte of 0xA0 or more (below is overlong); ED needs one of 0x9F or less
        // (above encodes surrogates).
        if (b == 0xE0)
            *lo = 0xA0;
        else if (b == 0xED)
            *hi = 0x9F;
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        // F0 needs 0x90 or more (below is overlong); F4 needs 0x8F or less (above lies beyond
        // U+10FFFF).
        if (b == 0xF0)
            *lo = 0x90;
        else if (b == 0xF4)
            *hi = 0x8F;
        return 4;
    }
    return 0;
}

void appendCodePoint(QString &out, char32_t cp)
{
    // A code point above U+FFFF is stored as a surrogate pair.
    if (cp > 0xFFFF) {
        out += QChar(QChar::highSurrogate(cp));
        out += QChar(QChar::lowSurrogate(cp));
    } else {
        out += QChar(char16_t(cp));
    }
}

}  // namespace

void Decoder::fail(const uchar *p, qsizetype n)
{
    // Keeping the bad bytes is what makes bad() true; decode() then returns 0 on every later call.
    m_badBytes = QByteArray(reinterpret_cast<const char *>(p), n);
}

qsizetype Decoder::decode(const char *data, qsizetype size, QString &out, bool final)
{
    const auto *p = reinterpret_cast<const uchar *>(data);
    if (bad() || size <= 0)
        return 0;
    switch (m_enc) {
    case Encoding::Auto:
    case Encoding::Utf8:
        return decodeUtf8(p, size, out, final);
    case Encoding::Cp932:
        return decodeCp932(p, size, out, final);
    default:
        return decodeWide(p, size, out, final);
    }
}

qsizetype Decoder::decodeUtf8(const uchar *p, qsizetype size, QString &out, bool final)
{
    // Reserves one unit per byte, the most UTF-8 can yield.
    out.reserve(out.size() + size);
    qsizetype i = 0;
    while (i < size) {
        // A run of ASCII at once.
        qsizetype j = i;
        while (j < size && p[j] < 0x80)
            ++j;
        if (j > i) {
            out += QLatin1String(reinterpret_cast<const char *>(p + i), j - i);
            i = j;
            if (i == size)
                break;
        }
        uchar lo, hi;
        const int n = utf8Length(p[i], &lo, &hi);
        // The second byte is checked against lo-hi, and any later byte against 0x80-0xBF.
        qsizetype k = 1;  // bytes of the sequence that are right so far
        if (n > 0) {
            while (k < n && i + k < size) {
                const uchar c = p[i + k];
                if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF))
                    break;
                ++k;
            }
            // A sequence that is valid so far but cut off by the end of these bytes is left for
            // the caller to pass again with more.
            if (k < n && i + k == size && !final)
                return i;  // the rest comes with the next bytes
        }
        if (n > 0 && k == n) {
            // The lead byte's payload bits are masked by 0xFF >> (n + 1): 0x1F, 0x0F or 0x07 for
            // 2, 3 or 4 bytes. Example: E3 81 82 gives 0x03, then 0xC1, then 0x3042.
            char32_t cp = p[i] & (0xFF >> (n + 1));
            for (int m = 1; m < n; ++m)
                cp = (cp << 6) | (p[i + m] & 0x3F);
            appendCodePoint(out, cp);
            i += n;
            m_multibyte = true;
            // The first character beyond ASCII fixes an Auto decoder to UTF-8 for the rest of the
            // file.
            if (m_enc == Encoding::Auto)
                m_enc = Encoding::Utf8;
            continue;
        }
        // Auto is still set only while every byte so far was ASCII, which code page 932 reads the
        // same way, so switching loses nothing.
        if (m_enc == Encoding::Auto) {
            // Nothing but ASCII so far: the file is code page 932.
            m_enc = Encoding::Cp932;
            return i + decodeCp932(p + i, size - i, out, final);
        }
        // With UTF-8 named explicitly and only ASCII read, m_multibyte is false, and problem()
        // gives the plain message instead of the broken-UTF-8 one.
        m_brokenUtf8 = m_multibyte;
        // The bad bytes are the lead byte and the continuation bytes accepted before the break, at
        // least one byte.
        fail(p + i, std::max<qsizetype>(k, 1));
        return i;
    }
    return size;
}

qsizetype Decoder::decodeCp932(const uchar *p, qsizetype size, QString &out, bool final)
{
    const qsizetype start = out.size();
    // decodeStrict writes at most one unit per byte, so the string is grown by size and then
    // shrunk to what was written.
    out.resize(start + size);
    qsizetype used = 0;
    const qsizetype n =
        cp932::decodeStrict(reinterpret_cast<const char *>(p), size, reinterpret_cast<char16_t *>(out.data()) + start, &used);
    out.resize(start + n);
    if (used < size) {
        // A lone lead byte at the end is kept for the next call or, at end of file, reported
        // alone.
        const bool lastLead = used == size - 1 && cp932::isLeadByte(p[used]);
        if (lastLead && !final)
            return used;
        // Otherwise a lead byte is reported with its trail byte, and any other byte alone.
        fail(p + used, lastLead || !cp932::isLeadByte(p[used]) ? 1 : 2);
    }
    return used;
}

qsizetype Decoder::decodeWide(const uchar *p, qsizetype size, QString &out, bool final)
{
    const bool utf32 = m_enc == Encoding::Utf32LE || m_enc == Encoding::Utf32BE;
    const bool little = m_enc == Encoding::Utf16LE || m_enc == Encoding::Utf32LE;
    const int unit = utf32 ? 4 : 2;
    // Assembles one unit from its bytes in the file's byte order: for UTF-16BE, the bytes 0x30
    // 0x42 give 0x3042.
    auto at = [&](qsizetype i) -> char32_t {
        char32_t v = 0;
        for (int b = 0; b < unit; ++b)
            v |= char32_t(p[i + (little ? b : unit - 1 - b)]) << (8 * b);
        return v;
    };
    out.reserve(out.size() + size / unit);
    qsizetype i = 0;
    while (i + unit <= size) {
        const char32_t v = at(i);
        if (utf32) {
            if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
                fail(p + i, unit);
                return i;
            }
            appendCodePoint(out, v);
            i += unit;
            continue;
        }
        // A low surrogate with no high one before it is refused.
        if (v >= 0xDC00 && v <= 0xDFFF) {
            fail(p + i, unit);
            return i;
        }
        if (v >= 0xD800 && v <= 0xDBFF) {
            // A high surrogate whose low unit has not yet arrived is kept for the next call, or
            // reported with the remaining bytes at end of file.
            if (i + 2 * unit > size) {
                if (!final)
                    return i;
                fail(p + i, size - i);
                return i;
            }
            const char32_t low = at(i + unit);
            if (low < 0xDC00 || low > 0xDFFF) {
                fail(p + i, 2 * unit);
                return i;
            }
            out += QChar(char16_t(v));
            out += QChar(char16_t(low));
            i += 2 * unit;
            continue;
        }
        out += QChar(char16_t(v));
        i += unit;
    }
    // Bytes short of a whole unit are left for the next call unless this is the end of the file.
    if (i < size && final) {
        fail(p + i, size - i);
        return i;
    }
    return i;
}

QString Decoder::problem() const
{
    QStringList hex;
    // Each bad byte is written as two upper-case hex digits, as in "0x82 0xFF".
    for (const char c : m_badBytes)
        hex << QStringLiteral("0x") + QString::number(uchar(c), 16).toUpper().rightJustified(2, QLatin1Char('0'));
    const QString bytes = hex.join(QLatin1Char(' '));
    // The broken-UTF-8 message is given only when a character beyond ASCII was read as UTF-8
    // first.
    if (m_brokenUtf8)
        return QStringLiteral("UTF-8 として読めないバイト（%1）があります。それより前は UTF-8 で書かれているので、"
                              "ファイルが途中で壊れています（Shift-JIS としては読みません）。ファイルを確かめて下さい。")
            .arg(bytes);
    return QStringLiteral("%1 として読めないバイト（%2）があります。ファイルの文字コードを確かめて下さい。")
        .arg(encodingName(m_enc), bytes);
}

// ---------------------------------------------------------------- Source

bool readMore(QIODevice &in, QByteArray &buf, qsizetype used)
{
    constexpr qsizetype kBlock = 64 * 1024;
    // The used bytes are dropped so the buffer holds only the unfinished tail, which the new block
    // continues.
    buf.remove(0, used);
    const qsizetype have = buf.size();
    buf.resize(have + kBlock);
    const qint64 got = in.read(buf.data() + have, kBlock);
    if (got < 0)
        throw AppError(QStringLiteral("ファイルを読めません（%1）。").arg(in.errorString()));
    // The buffer is grown by a full block for the read and shrunk to what arrived; 0 bytes read
    // means end of file.
    buf.resize(have + got);
    return got > 0;
}

Source::Source(QIODevice &in, Encoding e) : m_in(in), m_decoder(e) {}

bool Source::read(QString &piece)
{
    piece.clear();
    while (!m_decoder.bad()) {
        // Fewer than 4 pending bytes may be only the start of one character, which is at most 4
        // bytes in every encoding here, so more are read first unless the file has ended. This
        // also lets the mark check below see 4 bytes.
        if (m_used < m_bytes.size() && (m_end || m_bytes.size() - m_used >= 4)) {
            const qsizetype n = m_decoder.decode(m_bytes.constData() + m_used, m_bytes.size() - m_used, piece, m_end);
            m_used += n;
            // An empty piece with no error means the decoder kept every pending byte, so the loop
            // reads more.
            if (!piece.isEmpty() || m_decoder.bad())
                return true;
        }
        if (m_end)
            return false;
        // More bytes, after what is left of a character begun.
        m_end = !readMore(m_in, m_bytes, m_used);
        m_used = 0;
        // The mark is looked for once, in the first block; a file shorter than 4 bytes is checked
        // when its end is reached.
        if (!m_started && (m_bytes.size() >= 4 || m_end)) {
            m_started = true;
            struct Bom {
                const char *bytes;
                int size;
                Encoding enc;
            };
            // UTF-32LE's FF FE 00 00 comes before UTF-16LE's FF FE, with which it begins, so that
            // it wins.
            static const Bom boms[] = {{"\xFF\xFE\x00\x00", 4, Encoding::Utf32LE}, {"\x00\x00\xFE\xFF", 4, Encoding::Utf32BE},
                                       {"\xEF\xBB\xBF", 3, Encoding::Utf8},        {"\xFF\xFE", 2, Encoding::Utf16LE},
                                       {"\xFE\xFF", 2, Encoding::Utf16BE}};
            for (const Bom &b : boms)
                if (m_bytes.startsWith(QByteArrayView(b.bytes, b.size))) {
                    // A fresh Decoder for the marked encoding replaces the given one, and the
                    // mark's bytes are skipped.
                    m_decoder = Decoder(b.enc);
                    m_used = b.size;
                    break;
                }
        }
    }
    return true;
}

void Source::fail(const QString &where) const
{
    throw AppError(where.isEmpty() ? m_decoder.problem() : QStringLiteral("%1: %2").arg(where, m_decoder.problem()));
}

// ---------------------------------------------------------------- checks

qsizetype controlChar(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isControl(text[i].unicode()))
            return i;
    return -1;
}

QString controlProblem(QChar c)
{
    // Four upper-case hex digits, as in U+0007 for a bell.
    return QStringLiteral("制御文字（U+%1）があります。取り込めません。")
        .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

QString decode(const QByteArray &bytes, Encoding enc, Encoding *used)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    Source src(buffer, enc);
    QString text, piece;
    while (src.read(piece)) {
        text += piece;
        if (src.bad()) {
            // The piece ends just before the bad bytes, so counting the line ends in the text read
            // gives their line. A CR followed by LF counts once, and a lone CR or LF counts once
            // each.
            qsizetype lines = 1;
            for (qsizetype i = 0; i < text.size(); ++i)
                if (text[i] == u'\n' || (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n')))
                    ++lines;
            src.fail(QStringLiteral("%1行目").arg(lines));
        }
    }
    if (used)
        *used = src.encoding() == Encoding::Auto ? Encoding::Utf8 : src.encoding();
    return text;
}

}  // namespace textfile
