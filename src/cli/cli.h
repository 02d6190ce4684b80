#pragma once
// What every command of meisi-cli shares: output, usage errors, the
// arguments after the command, numbers, file names and the cells of
// tab-separated lines.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace cli {

// A mistake in the command line: the message, then the usage (status 2).
struct UsageError {
    QString message;
};

void writeOut(const QByteArray &bytes);
void writeErr(const QString &text);

// The arguments after the command: "--name value", "--name=value" or a flag.
class Options {
public:
    explicit Options(QStringList args) : m_args(std::move(args)) {}

    bool atEnd() const { return m_pos >= m_args.size(); }
    // The next argument; for "--name=value" the name, with the value kept.
    QString next();
    QString value(const QString &name);
    void noValue(const QString &name) const;

private:
    QStringList m_args;
    qsizetype m_pos = 0;
    std::optional<QString> m_inline;
};

// A positive whole number in decimal digits.
std::optional<int> parseNumber(const QString &text);

// "3,12": category numbers (name: the option, for the message).
QList<int> parseCategoryList(const QString &name, const QString &text);

// A file name given on the command line: Windows-style through the drive map.
QString localFile(const QString &name);

// One output line per record: a tab or line break inside a value would break
// the line format, so each becomes a blank.
QString cell(QString text);

}  // namespace cli

class CardListModel;

namespace cli {

// The list's rows as search and find print them: one line a card, the nine
// list columns separated by tabs.
void printCards(const CardListModel &cards);

}  // namespace cli
