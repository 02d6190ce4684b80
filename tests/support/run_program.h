#pragma once
// Runs one of the built programs to its end, as a script would.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct ProgramRun {
    int exitCode = -1;  // -1 when it did not end normally
    QString out;        // standard output, as UTF-8
    QString err;        // standard error, as UTF-8
};

// `input` goes to standard input, which is then closed.
ProgramRun runProgram(const QString &program, const QStringList &args, const QByteArray &input = {},
                      const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());
