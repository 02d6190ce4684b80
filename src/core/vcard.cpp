#include "core/vcard.h"

#include "core/error.h"
#include "core/text.h"

#include <QStringDecoder>

namespace vcard {

QStringList Property::types() const
{
    QStringList out;
    for (const auto &[n, v] : params)
        if (n == QLatin1String("TYPE"))
            for (const QString &t : v.split(QLatin1Char(','), Qt::SkipEmptyParts))
                out << t.trimmed().toUpper();
    return out;
}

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
    const QString n = cs.toUpper().remove(QLatin1Char('-')).remove(QLatin1Char('_'));
    return n == QLatin1String("SHIFTJIS") || n == QLatin1String("SJIS") || n == QLatin1String("XSJIS") ||
           n == QLatin1String("CP932") || n == QLatin1String("WINDOWS31J") || n == QLatin1String("MSKANJI");
}

bool validUtf8(const QByteArray &b, QString *out)
{
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString t = d.decode(b);
    if (out)
        *out = t;
    return !d.hasError();
}

QString decodeBytes(const QByteArray &b, const QString &charset, bool fileUtf8, int line)
{
    if (charset.isEmpty())
        return fileUtf8 ? QString::fromUtf8(b) : cp932::decode(b);
    if (isShiftJisName(charset))
        return cp932::decode(b);
    const QString up = charset.toUpper().remove(QLatin1Char('-')).remove(QLatin1Char('_'));
    if (up == QLatin1String("UTF8")) {
        QString t;
        if (!validUtf8(b, &t))
            throw AppError(QStringLiteral("%1行目: CHARSET=UTF-8 の値が UTF-8 ではありません。").arg(line));
        return t;
    }
    QStringDecoder d(charset.toLatin1().constData());
    if (!d.isValid())
        throw AppError(QStringLiteral("%1行目: 文字コード「%2」は読めません。").arg(line).arg(charset));
    return d.decode(b);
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
        if (c == '=' && i + 2 < in.size() + 0 && hexValue(in[i + 1]) >= 0 && hexValue(in[i + 2]) >= 0) {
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
    bool q = false;
    for (qsizetype i = from; i < b.size(); ++i) {
        if (b[i] == '"')
            q = !q;
        else if (b[i] == c && !q)
            return i;
    }
    return -1;
}

struct RawLine {
    QByteArray bytes;
    int line;
};

bool isQuotedPrintableHead(const QByteArray &head)
{
    const QByteArray up = head.toUpper();
    return up.contains("QUOTED-PRINTABLE");
}

}  // namespace

QList<Card> parse(const QByteArray &input)
{
    QByteArray bytes = input;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const bool fileUtf8 = input.startsWith("\xEF\xBB\xBF") || validUtf8(bytes, nullptr);

    // Physical lines.
    QList<RawLine> physical;
    {
        int line = 1;
        qsizetype start = 0;
        for (qsizetype i = 0; i <= bytes.size(); ++i) {
            if (i == bytes.size() || bytes[i] == '\n' || bytes[i] == '\r') {
                physical.append({bytes.mid(start, i - start), line});
                if (i < bytes.size() && bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                    ++i;
                ++line;
                start = i + 1;
            }
        }
    }

    // Logical lines: folded lines (leading blank) and quoted-printable soft
    // breaks (a value ending in '=') joined.
    QList<RawLine> logical;
    for (qsizetype i = 0; i < physical.size(); ++i) {
        const RawLine &p = physical[i];
        if (!p.bytes.isEmpty() && (p.bytes[0] == ' ' || p.bytes[0] == '\t') && !logical.isEmpty()) {
            QByteArray &prev = logical.last().bytes;
            const qsizetype colon = findUnquoted(prev, ':');
            // Quoted-printable continuation lines of 2.1 keep their text whole.
            if (colon > 0 && isQuotedPrintableHead(prev.left(colon)) && prev.endsWith('='))
                prev.chop(1), prev += p.bytes.trimmed();
            else
                prev += p.bytes.mid(1);
            continue;
        }
        RawLine l = p;
        const qsizetype colon = findUnquoted(l.bytes, ':');
        if (colon > 0 && isQuotedPrintableHead(l.bytes.left(colon))) {
            while (l.bytes.endsWith('=') && i + 1 < physical.size()) {
                l.bytes.chop(1);
                l.bytes += physical[++i].bytes;
            }
        }
        logical.append(l);
    }

    QList<Card> cards;
    Card *current = nullptr;
    int depth = 0;
    for (const RawLine &l : logical) {
        const QByteArray trimmed = l.bytes.trimmed();
        if (trimmed.isEmpty())
            continue;
        const qsizetype colon = findUnquoted(l.bytes, ':');
        if (colon <= 0)
            continue;  // not a content line (e.g. the tail of 2.1 base64 data)
        const QByteArray head = l.bytes.left(colon);
        const QByteArray rawValue = l.bytes.mid(colon + 1);
        const QString headText = fileUtf8 ? QString::fromUtf8(head) : cp932::decode(head);

        // name and parameters
        QStringList parts;
        {
            QString cur;
            bool q = false;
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
        QString name = parts.takeFirst().trimmed().toUpper();
        if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot >= 0) {
            p.group = name.left(dot);
            name = name.mid(dot + 1);
        }
        p.name = name;

        if (p.name == QLatin1String("BEGIN") && rawValue.trimmed().toUpper() == "VCARD") {
            if (depth++ == 0) {
                cards.append(Card());
                current = &cards.last();
                current->line = l.line;
                current->index = int(cards.size());
            }
            continue;
        }
        if (p.name == QLatin1String("END") && rawValue.trimmed().toUpper() == "VCARD") {
            if (depth == 0)
                throw AppError(QStringLiteral("%1行目: BEGIN:VCARD のない END:VCARD があります。").arg(l.line));
            if (--depth == 0)
                current = nullptr;
            continue;
        }
        if (!current || depth != 1)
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
                pn = (up == QLatin1String("QUOTED-PRINTABLE") || up == QLatin1String("BASE64") || up == QLatin1String("8BIT") ||
                      up == QLatin1String("7BIT") || up == QLatin1String("B"))
                         ? QStringLiteral("ENCODING")
                         : QStringLiteral("TYPE");
            } else {
                pn = prm.left(eq).trimmed().toUpper();
                pv = prm.mid(eq + 1).trimmed();
                if (pv.size() >= 2 && pv.startsWith(QLatin1Char('"')) && pv.endsWith(QLatin1Char('"')))
                    pv = pv.mid(1, pv.size() - 2);
            }
            if (pn == QLatin1String("ENCODING"))
                encoding = pv.toUpper();
            if (pn == QLatin1String("CHARSET"))
                charset = pv;
            p.params.append({pn, pv});
        }
        if (encoding == QLatin1String("BASE64") || encoding == QLatin1String("B"))
            continue;  // pictures and sounds: nothing a card keeps
        const QByteArray valueBytes = encoding == QLatin1String("QUOTED-PRINTABLE") ? decodeQuotedPrintable(rawValue) : rawValue;
        p.value = decodeBytes(valueBytes, charset, fileUtf8, l.line);
        if (p.name == QLatin1String("VERSION"))
            current->version = p.value.trimmed();
        current->props.append(p);
    }
    if (depth > 0)
        throw AppError(QStringLiteral("%1行目から始まる %2 件目のカードに END:VCARD がありません。")
                           .arg(cards.last().line)
                           .arg(cards.size()));
    if (cards.isEmpty())
        throw AppError(QStringLiteral("vCard（BEGIN:VCARD）が見つかりません。"));
    return cards;
}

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
    qsizetype limit = 75;
    while (line.size() - pos > limit) {
        qsizetype cut = pos + limit;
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
