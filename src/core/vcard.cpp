/*
 * Reads vCard bytes into cards of named properties, and writes escaped, folded content lines.
 * Reader takes raw lines from the device in physical(), which splits on CR, LF or CR LF and
 * refills its buffer; logical() joins folded and quoted-printable continuation lines using a
 * one-line lookahead; next() parses each logical line into a Property and tracks BEGIN/END depth
 * so that only lines directly inside the outermost card are kept. The decoder picked in the
 * constructor is used for every head and for values without CHARSET. components, unescape, escape
 * and contentLine work on values apart from Reader.
 */
#include "core/vcard.h"

#include "core/error.h"
#include "core/text.h"

#include <QBuffer>
#include <QIODevice>
#include <QStringDecoder>

namespace vcard {

// Collects every TYPE parameter, not just the first, e.g. TYPE=work,voice and TYPE=pref give WORK,
// VOICE, PREF.
QStringList Property::types() const
{
    QStringList out;
    for (const auto &[n, v] : params)
        if (n == QLatin1String("TYPE"))
            for (const QString &t : v.split(QLatin1Char(','), Qt::SkipEmptyParts))
                out << t.trimmed().toUpper();
    return out;
}

// Returns the first parameter with this exact upper-case name; an absent and an empty parameter
// both give an empty string.
QString Property::param(const char *name) const
{
    for (const auto &[n, v] : params)
        if (n == QLatin1String(name))
            return v;
    return {};
}

namespace {

bool isShiftJisName(const QString &cs)
{
    // Upper case with '-' and '_' removed, so "Shift_JIS", "shift-jis" and "SHIFTJIS" all match.
    const QString n = cs.toUpper().remove(QLatin1Char('-')).remove(QLatin1Char('_'));
    return n == QLatin1String("SHIFTJIS") || n == QLatin1String("SJIS") || n == QLatin1String("XSJIS") ||
           n == QLatin1String("CP932") || n == QLatin1String("WINDOWS31J") || n == QLatin1String("MSKANJI");
}

// A value in the charset its property names.
QString charsetText(const QByteArray &b, const QString &charset, const QString &where)
{
    const QString up = charset.toUpper().remove(QLatin1Char('-')).remove(QLatin1Char('_'));
    // Shift-JIS names and UTF-8 go through the program's own decoder so that they are read and
    // reported like file text; other names fall to QStringDecoder.
    if (isShiftJisName(charset) || up == QLatin1String("UTF8")) {
        textfile::Decoder d(isShiftJisName(charset) ? textfile::Encoding::Cp932 : textfile::Encoding::Utf8);
        QString out;
        d.decode(b.constData(), b.size(), out, true);
        if (d.bad())
            throw AppError(QStringLiteral("%1: %2").arg(where, d.problem()));
        return out;
    }
    // An unknown charset name throws rather than falling back, and so does any byte that does not
    // decode.
    QStringDecoder d(charset.toLatin1().constData());
    if (!d.isValid())
        throw AppError(QStringLiteral("%1: 文字コード「%2」は読めません。").arg(where, charset));
    const QString out = d.decode(b);
    if (d.hasError())
        throw AppError(QStringLiteral("%1: 文字コード「%2」として読めないバイトがあります。").arg(where, charset));
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray decodeQuotedPrintable(const QByteArray &in)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        // Both characters after '=' must exist and be hex digits; otherwise the '=' is copied as
        // it is, except at the very end.
        if (c == '=' && i + 2 < in.size() + 0 && hexValue(in[i + 1]) >= 0 && hexValue(in[i + 2]) >= 0) {
            // Two hex digits make one byte, e.g. "=3D" gives 3*16+13 = 61.
            out += char(hexValue(in[i + 1]) * 16 + hexValue(in[i + 2]));
            i += 2;
        } else if (c == '=' && i + 1 >= in.size()) {
            // a soft break left at the very end
        } else {
            out += c;
        }
    }
    return out;
}

// The position of the first unquoted c in b, or -1.
qsizetype findUnquoted(const QByteArray &b, char c, qsizetype from = 0)
{
    // Quote state toggles on every '"', so a colon or semicolon inside a quoted parameter value
    // does not count.
    bool q = false;
    for (qsizetype i = from; i < b.size(); ++i) {
        if (b[i] == '"')
            q = !q;
        else if (b[i] == c && !q)
            return i;
    }
    return -1;
}

bool isQuotedPrintableHead(const QByteArray &head)
{
    const QByteArray up = head.toUpper();
    return up.contains("QUOTED-PRINTABLE");
}

}  // namespace

// With no byte-order mark the default decoder is kept, which reads the file's own encoding.
Reader::Reader(QIODevice &in) : m_in(&in)
{
    const QByteArray head = in.peek(4);
    // The UTF-8 mark is skipped so it does not become part of the first line.
    if (head.startsWith("\xEF\xBB\xBF")) {
        in.skip(3);
        m_decoder = textfile::Decoder(textfile::Encoding::Utf8);
    } else if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF") || head.startsWith(QByteArrayView("\0\0\xFE\xFF", 4))) {
        // UTF-16 and UTF-32 (a vCard file is small): its text as UTF-8.
        m_converted = std::make_unique<QBuffer>();
        m_converted->setData(textfile::decode(in.readAll(), textfile::Encoding::Auto).toUtf8());
        m_converted->open(QIODevice::ReadOnly);
        m_in = m_converted.get();
        m_decoder = textfile::Decoder(textfile::Encoding::Utf8);
    }
}

Reader::~Reader() = default;

// Returns the next line without its terminator; CR, LF and CR LF all end a line.
bool Reader::physical(Line &l)
{
    for (;;) {
        const qsizetype from = m_pos;
        qsizetype i = from;
        while (i < m_buf.size() && m_buf[i] != '\n' && m_buf[i] != '\r')
            ++i;
        // A line is ready when a terminator was found, or at end of file when bytes remain (a last
        // line without terminator).
        if (i < m_buf.size() || (m_eof && from < m_buf.size())) {
            // A LF right after the CR that ended the last line belongs to it.
            if (m_cr && i == from && i < m_buf.size() && m_buf[i] == '\n') {
                m_cr = false;
                m_pos = i + 1;
                continue;
            }
            l.bytes = m_buf.mid(from, i - from);
            l.line = ++m_line;
            m_cr = i < m_buf.size() && m_buf[i] == '\r';
            m_pos = i < m_buf.size() ? i + 1 : i;
            return true;
        }
        if (m_eof)
            return false;
        // After the refill scanning restarts from the start of the buffer.
        m_eof = !textfile::readMore(*m_in, m_buf, m_pos);
        m_pos = 0;
    }
}

// Logical lines: folded lines (leading blank) and quoted-printable soft
// breaks (a value ending in '=') joined.
bool Reader::logical(Line &l)
{
    // The line read ahead by the last call, which ended that call's unfolding, comes first.
    if (m_hasNext) {
        l = std::move(m_next);
        m_hasNext = false;
    } else if (!physical(l)) {
        return false;
    }
    Line p;
    const qsizetype colon = findUnquoted(l.bytes, ':');
    // Soft breaks are joined before unfolding, and the next physical line is appended whether or
    // not it starts with a blank.
    if (colon > 0 && isQuotedPrintableHead(l.bytes.left(colon))) {
        while (l.bytes.endsWith('=') && physical(p)) {
            l.bytes.chop(1);
            l.bytes += p.bytes;
        }
    }
    while (physical(p)) {
        // An empty line or one not starting with a blank is the next logical line; it is held in
        // m_next for the following call.
        if (p.bytes.isEmpty() || (p.bytes[0] != ' ' && p.bytes[0] != '\t')) {
            m_next = std::move(p);
            m_hasNext = true;
            break;
        }
        const qsizetype c = findUnquoted(l.bytes, ':');
        // Quoted-printable continuation lines of 2.1 keep their text whole.
        if (c > 0 && isQuotedPrintableHead(l.bytes.left(c)) && l.bytes.endsWith('=')) {
            l.bytes.chop(1);
            l.bytes += p.bytes.trimmed();
        } else {
            // Only the single leading blank of a folded line is dropped.
            l.bytes += p.bytes.mid(1);
        }
    }
    return true;
}

// Shares m_decoder across all lines of the file, and names the place of any bad bytes in the
// AppError.
QString Reader::fileText(const QByteArray &bytes, const QString &where)
{
    QString out;
    m_decoder.decode(bytes.constData(), bytes.size(), out, true);
    if (m_decoder.bad())
        throw AppError(QStringLiteral("%1: %2").arg(where, m_decoder.problem()));
    return out;
}

bool Reader::next(Card &card)
{
    card = Card();
    Line l;
    while (logical(l)) {
        // Blank lines between and inside cards are ignored.
        const QByteArray trimmed = l.bytes.trimmed();
        if (trimmed.isEmpty())
            continue;
        // A colon at position 0 gives an empty name, which is skipped like a line without a colon.
        const qsizetype colon = findUnquoted(l.bytes, ':');
        if (colon <= 0)
            continue;  // not a content line (e.g. the tail of 2.1 base64 data)
        const QByteArray head = l.bytes.left(colon);
        const QByteArray rawValue = l.bytes.mid(colon + 1);
        const QString headText = fileText(head, QStringLiteral("%1行目").arg(l.line));

        // name and parameters
        QStringList parts;
        {
            QString cur;
            bool q = false;
            // Quotes stay in the parts; only the parameter values drop them later.
            for (const QChar c : headText) {
                if (c == QLatin1Char('"'))
                    q = !q;
                if (c == QLatin1Char(';') && !q) {
                    parts << cur;
                    cur.clear();
                } else {
                    cur += c;
                }
            }
            parts << cur;
        }
        Property p;
        p.line = l.line;
        // parts always has at least one element, because the last part is added after the loop.
        QString name = parts.takeFirst().trimmed().toUpper();
        // The group is everything before the last dot, e.g. "item1.TEL" gives group ITEM1 and name
        // TEL.
        if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot >= 0) {
            p.group = name.left(dot);
            name = name.mid(dot + 1);
        }
        p.name = name;
        const QString where = QStringLiteral("%1行目の %2").arg(l.line).arg(name);
        if (const qsizetype bad = textfile::controlChar(headText); bad >= 0)
            throw AppError(QStringLiteral("%1: %2").arg(where, textfile::controlProblem(headText.at(bad))));

        // Only the outermost BEGIN sets the card's line and index; embedded cards just raise the
        // depth.
        if (p.name == QLatin1String("BEGIN") && rawValue.trimmed().toUpper() == "VCARD") {
            if (m_depth++ == 0) {
                card.line = l.line;
                card.index = ++m_cards;
                m_openLine = l.line;
            }
            continue;
        }
        if (p.name == QLatin1String("END") && rawValue.trimmed().toUpper() == "VCARD") {
            if (m_depth == 0)
                throw AppError(QStringLiteral("%1行目: BEGIN:VCARD のない END:VCARD があります。").arg(l.line));
            if (--m_depth == 0)
                return true;
            continue;
        }
        // Lines before the first BEGIN, between cards, or inside an embedded card are dropped.
        if (m_depth != 1)
            continue;  // outside a card, or inside an embedded one

        QString encoding, charset;
        for (const QString &raw : parts) {
            const QString prm = raw.trimmed();
            if (prm.isEmpty())
                continue;
            const qsizetype eq = prm.indexOf(QLatin1Char('='));
            QString pn, pv;
            if (eq < 0) {
                pv = prm;
                const QString up = prm.toUpper();
                // A bare word is classed by its name, e.g. "TEL;WORK;QUOTED-PRINTABLE" gives
                // (TYPE, WORK) and (ENCODING, QUOTED-PRINTABLE); a bare CHARSET is not recognised
                // this way.
                pn = (up == QLatin1String("QUOTED-PRINTABLE") || up == QLatin1String("BASE64") || up == QLatin1String("8BIT") ||
                      up == QLatin1String("7BIT") || up == QLatin1String("B"))
                         ? QStringLiteral("ENCODING")
                         : QStringLiteral("TYPE");
            } else {
                pn = prm.left(eq).trimmed().toUpper();
                pv = prm.mid(eq + 1).trimmed();
                // Surrounding double quotes are stripped, e.g. TYPE="home" gives home.
                if (pv.size() >= 2 && pv.startsWith(QLatin1Char('"')) && pv.endsWith(QLatin1Char('"')))
                    pv = pv.mid(1, pv.size() - 2);
            }
            // When a parameter repeats, the last ENCODING or CHARSET wins.
            if (pn == QLatin1String("ENCODING"))
                encoding = pv.toUpper();
            if (pn == QLatin1String("CHARSET"))
                charset = pv;
            p.params.append({pn, pv});
        }
        // Such properties are not added to the card at all.
        if (encoding == QLatin1String("BASE64") || encoding == QLatin1String("B"))
            continue;  // pictures and sounds: nothing a card keeps
        // Quoted-printable is undone to bytes first, and the charset then applies to those bytes.
        const QByteArray valueBytes = encoding == QLatin1String("QUOTED-PRINTABLE") ? decodeQuotedPrintable(rawValue) : rawValue;
        p.value = charset.isEmpty() ? fileText(valueBytes, where) : charsetText(valueBytes, charset, where);
        if (const qsizetype bad = textfile::controlChar(p.value); bad >= 0)
            throw AppError(QStringLiteral("%1: %2").arg(where, textfile::controlProblem(p.value.at(bad))));
        if (p.name == QLatin1String("VERSION"))
            card.version = p.value.trimmed();
        card.props.append(p);
    }
    // Reached only at the end of input: a card still open throws, and so does a file in which no
    // card was ever opened.
    if (m_depth > 0)
        throw AppError(QStringLiteral("%1行目から始まる %2 件目のカードに END:VCARD がありません。").arg(m_openLine).arg(m_cards));
    if (m_cards == 0)
        throw AppError(QStringLiteral("vCard（BEGIN:VCARD）が見つかりません。"));
    return false;
}

// A backslash and the character after it are copied as a pair, so an escaped separator does not
// split, e.g. "a\;b;c" gives "a;b" and "c".
QStringList components(const QString &value, QChar sep)
{
    QStringList out;
    QString cur;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            cur += c;
            cur += value.at(++i);
        } else if (c == sep) {
            out << unescape(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out << unescape(cur);
    return out;
}

// Unknown escapes such as "\x" and a trailing backslash stay as they are.
QString unescape(const QString &value)
{
    if (!value.contains(QLatin1Char('\\')))
        return value;
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar n = value.at(i + 1);
            if (n == QLatin1Char('n') || n == QLatin1Char('N')) {
                out += QLatin1Char('\n');
                ++i;
                continue;
            }
            if (n == QLatin1Char(',') || n == QLatin1Char(';') || n == QLatin1Char('\\') || n == QLatin1Char(':')) {
                out += n;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// CR LF, a lone CR and a lone LF each become "\n"; a colon is not escaped.
QString escape(const QString &value)
{
    QString out;
    out.reserve(value.size() + 8);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\') || c == QLatin1Char(',') || c == QLatin1Char(';')) {
            out += QLatin1Char('\\');
            out += c;
        } else if (c == QLatin1Char('\r')) {
            if (i + 1 < value.size() && value.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += QLatin1String("\\n");
        } else if (c == QLatin1Char('\n')) {
            out += QLatin1String("\\n");
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray contentLine(const QString &nameAndParams, const QString &value)
{
    const QByteArray line = (nameAndParams + QLatin1Char(':') + value).toUtf8();
    QByteArray out;
    qsizetype pos = 0;
    // The first line carries 75 octets; each continuation line carries 74 after its leading blank,
    // so every output line is 75 before its CR LF. A 200-byte line splits as 75, 74 and 51.
    qsizetype limit = 75;
    while (line.size() - pos > limit) {
        qsizetype cut = pos + limit;
        // Steps back over UTF-8 continuation bytes, those of the form 10xxxxxx, so the cut falls
        // on a character's first byte.
        while (cut > pos && (uchar(line[cut]) & 0xC0) == 0x80)
            --cut;  // never inside a UTF-8 character
        out += line.mid(pos, cut - pos);
        out += "\r\n ";
        pos = cut;
        limit = 74;  // the leading blank counts
    }
    out += line.mid(pos);
    out += "\r\n";
    return out;
}

}  // namespace vcard
