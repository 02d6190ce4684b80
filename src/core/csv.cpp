/*
 * Writes CSV fields and records with quoting and a formula guard, and reads them back field by
 * field from a textfile::Source through Reader. Reader keeps a buffer of decoded text, refilled
 * chunk by chunk, with a position in it, the current line, and whether a record is open and has
 * ended. nextRecord must come before nextField, and it skips any fields of the previous record
 * that were left unread. nextField removes the apostrophe that field adds, using the same
 * needsGuard test. parse runs a Reader over a string.
 */
#include "core/csv.h"

#include "core/error.h"

#include <QBuffer>

namespace csv {

namespace {

// What a spreadsheet takes for the beginning of a formula (or strips before one).
bool formulaStart(QChar c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

// A value that needs the apostrophe: after any apostrophes of its own, it
// begins like a formula. A value that only begins with apostrophes is
// written as it is, so that it reads back unchanged.
bool needsGuard(QStringView v)
{
    // Examples: "'=A1" has k = 1 and '=' follows, so it is guarded; "'abc" is not; "''" ends with
    // k equal to its size, so it is not.
    qsizetype k = 0;
    while (k < v.size() && v[k] == u'\'')
        ++k;
    return k < v.size() && formulaStart(v[k]);
}


}  // namespace

QString field(const QString &value)
{
    // Example: "=SUM(A1)" is written as "'=SUM(A1)", and "-5" as "'-5"; neither needs quotes.
    const QString v = needsGuard(value) ? QLatin1Char('\'') + value : value;
    bool quote = false;
    for (const QChar c : v)
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            quote = true;
            break;
        }
    // Spreadsheets trim unquoted blanks at the ends of a field.
    if (!v.isEmpty() && (v.front().isSpace() || v.back().isSpace()))
        quote = true;
    if (!quote)
        return v;
    QString q = v;
    // Example: a"b is written as "a""b", with the inner quote doubled inside the surrounding
    // quotes.
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString record(const QStringList &values)
{
    QString line;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            line += QLatin1Char(',');
        line += field(values[i]);
    }
    // The line ends with CR LF after its last field; an empty list gives CR LF alone.
    return line + QLatin1String("\r\n");
}

// ---------------------------------------------------------------- Reader

Reader::Reader(textfile::Source &src, QChar delimiter, bool controls) : m_src(src), m_delim(delimiter), m_controls(controls) {}

void Reader::fill()
{
    // The loop repeats when a read succeeds but yields nothing, so fill returns only with a
    // non-empty buffer or at the end of the data.
    m_pos = 0;
    m_buf.clear();
    for (;;) {
        if (m_src.bad())
            m_src.fail(where());
        if (!m_src.read(m_buf)) {
            m_eof = true;
            return;
        }
        if (!m_buf.isEmpty())
            return;
    }
}

int Reader::peek()
{
    // The buffer is refilled when used up, so -1 means only the end of the data; any other result
    // is one UTF-16 unit.
    if (m_pos == m_buf.size()) {
        if (m_eof)
            return -1;
        fill();
        if (m_eof)
            return -1;
    }
    return m_buf[m_pos].unicode();
}

void Reader::lineBreak(char16_t c, QString *into)
{
    ++m_pos;
    ++m_line;
    if (into)
        *into += QChar(c);
    // CR LF counts as one line. The CR is consumed first, so a peek that refills the buffer leaves
    // m_pos on the LF. Inside a quoted field the break is kept as written.
    if (c == u'\r' && peek() == u'\n') {
        ++m_pos;
        if (into)
            *into += QLatin1Char('\n');
    }
}

void Reader::control(QChar c) const { throw AppError(QStringLiteral("%1: %2").arg(where(), textfile::controlProblem(c))); }

QString Reader::where() const
{
    if (!m_inRecord || m_field == 0)
        return QStringLiteral("%1行目").arg(m_line);
    // Names go by position; value() gives empty past the end of the list, so such a field is told
    // by its number.
    const QString name = m_names.value(m_field - 1).trimmed();
    return name.isEmpty() ? QStringLiteral("%1行目の%2項目目").arg(m_line).arg(m_field)
                          : QStringLiteral("%1行目の「%2」").arg(m_line).arg(name);
}

bool Reader::nextRecord()
{
    QString rest;
    // Reads and discards the fields left in an open record, so the next record starts after its
    // line break.
    while (m_inRecord && nextField(rest)) {
    }
    m_inRecord = false;
    // Blank lines are skipped, and each still counts as a line for messages.
    for (;;) {
        const int c = peek();
        if (c < 0)
            return false;
        if (c != u'\r' && c != u'\n')
            break;
        lineBreak(char16_t(c), nullptr);
    }
    // Decided once, at the first record, from the buffered text up to the first line break.
    // Example: "姓\t名" gives tab, while "a\tb,c" gives comma.
    if (m_delim.isNull()) {
        // Excel's "Unicode テキスト": a first line with tabs and no commas.
        const QStringView seen = QStringView(m_buf).mid(m_pos);
        qsizetype end = 0;
        while (end < seen.size() && seen[end] != u'\r' && seen[end] != u'\n')
            ++end;
        const QStringView first = seen.left(end);
        m_delim = first.contains(u'\t') && !first.contains(u',') ? QLatin1Char('\t') : QLatin1Char(',');
    }
    m_recordLine = m_line;
    m_field = 0;
    m_inRecord = true;
    m_recordEnded = false;
    return true;
}

bool Reader::nextField(QString &value)
{
    value.clear();
    // m_recordEnded is set as the last field is read, so every later call returns false until
    // nextRecord.
    if (!m_inRecord || m_recordEnded)
        return false;
    ++m_field;
    const char16_t delim = m_delim.unicode();
    const bool controls = m_controls;
    auto isControl = [controls](char16_t c) { return controls && textfile::isControl(c); };
    // Appends the characters up to the next one that ordinary() refuses.
    auto run = [&](auto ordinary) {
        for (;;) {
            if (peek() < 0)
                return;
            const QChar *b = m_buf.constData() + m_pos, *e = m_buf.constData() + m_buf.size(), *p = b;
            while (p < e && ordinary(p->unicode()))
                ++p;
            value.append(b, p - b);
            m_pos += p - b;
            if (p < e)
                return;
        }
    };
    // In a quoted field a doubled quote gives one quote and line breaks stay in the value. The end
    // of the data before the closing quote throws, naming the line where the quote opened.
    if (peek() == u'"') {
        ++m_pos;
        const int quoteLine = m_line;
        for (;;) {
            run([&](char16_t c) { return c != u'"' && c != u'\r' && c != u'\n' && !isControl(c); });
            const int c = peek();
            if (c < 0)
                throw AppError(QStringLiteral("%1行目で始まる「\"」の項目が閉じられていません。").arg(quoteLine));
            if (c == u'"') {
                ++m_pos;
                // A single quote closes the field. Any text after it falls through to the loop
                // below and is appended, so "ab"c, reads as abc.
                if (peek() != u'"')
                    break;
                ++m_pos;
                value += QLatin1Char('"');
            } else if (c == u'\r' || c == u'\n') {
                lineBreak(char16_t(c), &value);
            } else {
                control(QChar(char16_t(c)));
            }
        }
    }
    // Unquoted, or what follows a closing quote (kept, as spreadsheets do).
    for (;;) {
        run([&](char16_t c) { return c != delim && c != u'\r' && c != u'\n' && !isControl(c); });
        const int c = peek();
        // The end of the data ends the record, so a last line without a break still gives its
        // final field. Example: "a," gives "a" and then "".
        if (c < 0) {
            m_recordEnded = true;
            break;
        }
        if (c == delim) {
            ++m_pos;
            break;
        }
        if (c == u'\r' || c == u'\n') {
            lineBreak(char16_t(c), nullptr);
            m_recordEnded = true;
            break;
        }
        // Reached only for a control character when controls are refused; control() throws with
        // the place.
        control(QChar(char16_t(c)));
    }
    // Example: "'=1" reads back as "=1", while "'abc" is kept whole, mirroring field so that a
    // written value reads back unchanged.
    if (value.startsWith(QLatin1Char('\'')) && needsGuard(value))
        value.remove(0, 1);
    return true;
}

QList<Row> parse(const QString &text)
{
    QBuffer buffer;
    // The string goes through a UTF-8 buffer so the Reader reads it like a file. The delimiter is
    // fixed to comma, with control characters allowed.
    buffer.setData(text.toUtf8());
    buffer.open(QIODevice::ReadOnly);
    textfile::Source src(buffer, textfile::Encoding::Utf8);
    Reader reader(src, QLatin1Char(','), false);
    QList<Row> rows;
    while (reader.nextRecord()) {
        Row row;
        row.line = reader.recordLine();
        QString v;
        // Blank lines never reach here, so every row has at least one cell, even if that cell is
        // empty.
        while (reader.nextField(v))
            row.cells << v;
        rows << row;
    }
    return rows;
}

}  // namespace csv
