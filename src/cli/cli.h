#pragma once
// What every command of meisi-cli shares: output, usage errors, numbers and
// the cells of tab-separated lines.
#include <QByteArray>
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

// A positive whole number in decimal digits.
std::optional<int> parseNumber(const QString &text);

// One output line per record: a tab or line break inside a value would break
// the line format, so each becomes a blank.
QString cell(QString text);

}  // namespace cli
