// mkroster --template <sqldir> <data.sql> <out.fdb>
// Makes the template roster: a roster from the creation scripts (the same
// routine as the hidden "create from scripts" command), then the statements
// of data.sql (company types), each ending with ';' at a line end.
#include "core/error.h"
#include "db/firebird.h"
#include "db/roster_create.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace {

QStringList splitStatements(const QString &text)
{
    QStringList out;
    QString current;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (current.isEmpty() && (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1String("--"))))
            continue;
        const QString t = line.trimmed();
        if (t.endsWith(QLatin1Char(';'))) {
            current += line.left(line.lastIndexOf(QLatin1Char(';')));
            out.append(current);
            current.clear();
        } else {
            current += line + QLatin1Char('\n');
        }
    }
    if (!current.trimmed().isEmpty())
        out.append(current);
    return out;
}

int usage()
{
    std::fprintf(stderr, "usage: mkroster --template <sqldir> <data.sql> <out.fdb>\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5 || args[1] != QLatin1String("--template"))
        return usage();
    const QString sqlDir = args[2], dataFile = args[3], out = QFileInfo(args[4]).absoluteFilePath();
    int rc = 0;
    try {
        QFile f(dataFile);
        if (!f.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("cannot read %1").arg(dataFile));
        const QStringList statements = splitStatements(QString::fromUtf8(f.readAll()));

        // Built without waiting on the disk for each page; the finished
        // template (and every roster copied from it) writes synchronously.
        fb::setForcedWritesOnCreate(false);
        fb::Database db;
        roster::createFromScripts(db, out, sqlDir, QStringLiteral("SYSDBA"), QStringLiteral("quartzine"));
        fb::Transaction tx(db);
        for (const QString &s : statements) {
            fb::Query q(db, tx);
            q.setParamCheck(false);
            q.setSql(s);
            try {
                q.exec();
            } catch (const AppError &e) {
                throw AppError(e.message() + QStringLiteral("\nin: ") + s);
            }
            tx.commit();  // DDL has to be committed before later statements use it
        }
        db.close();
        fb::Database::setForcedWrites(out, QStringLiteral("SYSDBA"), QStringLiteral("quartzine"), true);
    } catch (const AppError &e) {
        std::fprintf(stderr, "mkroster: %s\n", e.message().toLocal8Bit().constData());
        rc = 1;
    }
    fb::shutdown();
    return rc;
}
