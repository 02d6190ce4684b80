/*
 * Holds the output and argument helpers that every command shares. writeOut and writeErr send raw
 * bytes to standard output and standard error; writeErr turns text into UTF-8 first. Options is a
 * cursor over the arguments after the command: next() splits "--name=value" and keeps the value,
 * and value() then hands it back or takes the next argument. parseNumber and parseCategoryList
 * check numbers. cell and printCards build the tab-separated lines that search and find print.
 */
#include "cli.h"

#include "db/cardlist.h"

#include "core/paths.h"

#include <QRegularExpression>

#include <cstdio>

namespace cli {

void writeOut(const QByteArray &bytes) { std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout); }

void writeErr(const QString &text)
{
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
}

QString Options::next()
{
    // Call only when atEnd() is false: at() does not check the position.
    QString a = m_args.at(m_pos++);
    // Clearing here keeps an inline value from one argument from being read as the value of the
    // next.
    m_inline.reset();
    if (a.startsWith(QLatin1String("--"))) {
        const qsizetype eq = a.indexOf(QLatin1Char('='));
        // Only arguments that begin with "--" are split, so "-x=1" comes back whole as a name.
        if (eq > 0) {
            m_inline = a.mid(eq + 1);
            a.truncate(eq);
        }
    }
    return a;
}

QString Options::value(const QString &name)
{
    // An inline value is handed back once. With none, the next argument is taken as the value even
    // if it starts with "--".
    if (m_inline) {
        const QString v = *m_inline;
        m_inline.reset();
        return v;
    }
    if (atEnd())
        throw UsageError{QStringLiteral("%1 には値を指定して下さい。").arg(name)};
    return m_args.at(m_pos++);
}

void Options::noValue(const QString &name) const
{
    if (m_inline)
        throw UsageError{QStringLiteral("%1 には値を指定できません。").arg(name)};
}

std::optional<int> parseNumber(const QString &text)
{
    // Nine digits at most keep toInt within int. Signs and blanks fail the pattern, so "+5", "-3"
    // and " 7" are rejected.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const int n = text.toInt();
    // Zero is not a positive number: "0" or "000" gives nullopt.
    return n > 0 ? std::optional<int>(n) : std::nullopt;
}

QList<int> parseCategoryList(const QString &name, const QString &text)
{
    QList<int> out;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const auto n = parseNumber(part.trimmed());
        // Each part is trimmed, so "3, 12" gives 3 and 12. An empty part, as in "3,,12", fails
        // parseNumber, and so does any number above 32767.
        if (!n || *n > 32767)
            throw UsageError{QStringLiteral("%1: 「%2」は分類番号ではありません。").arg(name, part)};
        out.append(*n);
    }
    return out;
}

QString localFile(const QString &name) { return paths::resolve(name); }

QString cell(QString text)
{
    for (QChar &c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return text;
}

void printCards(const CardListModel &cards)
{
    QByteArray out;
    for (int row = 0; row < cards.rowCount(); ++row) {
        QString line;
        for (int c = 0; c < CardListModel::ColumnCount; ++c) {
            if (c > 0)
                line += QLatin1Char('\t');
            line += cell(cards.text(row, c));
        }
        line += QLatin1Char('\n');
        out += line.toUtf8();
        // Output is written in pieces of about 64 KiB, so a long list is not held in memory all at
        // once.
        if (out.size() > (1 << 16)) {
            writeOut(out);
            out.clear();
        }
    }
    writeOut(out);
}

}  // namespace cli
