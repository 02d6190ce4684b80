#include "core/csv.h"

#include "core/error.h"
#include "core/text.h"

#include <QStringDecoder>

namespace csv {

QString field(const QString &value)
{
    bool quote = false;
    for (const QChar c : value)
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            quote = true;
            break;
        }
    // Spreadsheets trim unquoted blanks at the ends of a field.
    if (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()))
        quote = true;
    if (!quote)
        return value;
    QString v = value;
    v.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

QString record(const QStringList &values)
{
    QString line;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            line += QLatin1Char(',');
        line += field(values[i]);
    }
    return line + QLatin1String("\r\n");
}

QList<Row> parse(const QString &text)
{
    QList<Row> rows;
    Row row;
    QString cell;
    bool inQuotes = false;
    bool quotedCell = false;  // the current cell began with a quote
    bool rowHasData = false;
    int line = 1;
    int quoteLine = 0;
    row.line = 1;

    auto endCell = [&] {
        row.cells.append(cell);
        cell.clear();
        quotedCell = false;
    };
    auto endRow = [&] {
        endCell();
        if (rowHasData)
            rows.append(row);
        row = Row();
        rowHasData = false;
    };

    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    cell += c;
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                if (c == QLatin1Char('\n') || (c == QLatin1Char('\r') && !(i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))))
                    ++line;
                cell += c;
            }
            continue;
        }
        if (c == QLatin1Char('"') && cell.isEmpty() && !quotedCell) {
            inQuotes = true;
            quotedCell = true;
            rowHasData = true;
            quoteLine = line;
        } else if (c == QLatin1Char(',')) {
            rowHasData = true;
            endCell();
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            endRow();
            ++line;
            row.line = line;
        } else {
            // A character after a closing quote is kept (lenient, as spreadsheets are).
            cell += c;
            rowHasData = true;
        }
    }
    if (inQuotes)
        throw AppError(QStringLiteral("%1行目で始まる「\"」の項目が閉じられていません。").arg(quoteLine));
    if (rowHasData || !cell.isEmpty())
        endRow();
    return rows;
}

}  // namespace csv

namespace textfile {

Encoding parseEncoding(const QString &name, bool *ok)
{
    const QString n = name.trimmed().toLower().remove(QLatin1Char('-')).remove(QLatin1Char('_'));
    *ok = true;
    if (n == QLatin1String("utf8"))
        return Encoding::Utf8;
    if (n == QLatin1String("cp932") || n == QLatin1String("shiftjis") || n == QLatin1String("sjis") ||
        n == QLatin1String("windows31j"))
        return Encoding::Cp932;
    *ok = false;
    return Encoding::Auto;
}

namespace {
bool decodeUtf8(const QByteArray &bytes, QString *out)
{
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    *out = d.decode(bytes);
    return !d.hasError();
}
}  // namespace

QString decode(const QByteArray &bytes, Encoding enc, Encoding *used)
{
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    const QByteArray body = bom ? bytes.mid(3) : bytes;
    QString text;
    if (enc == Encoding::Auto)
        enc = (bom || decodeUtf8(body, &text)) ? Encoding::Utf8 : Encoding::Cp932;
    if (used)
        *used = enc;
    if (enc == Encoding::Utf8) {
        if (!decodeUtf8(body, &text))
            throw AppError(QStringLiteral("ファイルが UTF-8 ではありません。文字コードを確かめて下さい。"));
        return text;
    }
    // Code page 932: a byte sequence that is no character would come back as
    // U+FFFD or as a control character; refuse instead of storing it.
    text = cp932::decode(bytes);
    if (text.contains(QChar(0xFFFD)) || text.contains(QChar(0x1A)))
        throw AppError(QStringLiteral("ファイルが Shift-JIS (cp932) ではありません。文字コードを確かめて下さい。"));
    return text;
}

}  // namespace textfile
