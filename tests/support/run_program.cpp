/*
 * Runs a program to its end with the given arguments, input and environment, and collects its exit
 * code and both output streams decoded as UTF-8.
 */
#include "support/run_program.h"

#include <QProcess>
#include <QtGlobal>

ProgramRun runProgram(const QString &program, const QStringList &args, const QByteArray &input, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted())
        qFatal("cannot start %s", qPrintable(program));
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(-1);
    ProgramRun r;
    // A crash reports -1 instead of the code Qt gives.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
