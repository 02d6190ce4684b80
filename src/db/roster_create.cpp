#include "db/roster_create.h"

#include "core/error.h"
#include "core/paths.h"
#include "core/text.h"
#include "db/firebird.h"

#include <QDir>
#include <QFile>

namespace roster {

const QStringList &creationScripts()
{
    static const QStringList names = {
        QStringLiteral("CreateTbl_T_MEISI.sql"),       QStringLiteral("CreateTbl_T_CATG_SIMP.sql"),
        QStringLiteral("CreateTbl_T_KANREN.sql"),      QStringLiteral("CreateTbl_T_GYOSYU.sql"),
        QStringLiteral("CreateTbl_T_KENSAKU_TEL.sql"), QStringLiteral("CreateTbl_T_BUNRUI_MEMO.sql"),
        QStringLiteral("CreateTbl_T_KAISYA_SYURUI.sql"), QStringLiteral("CreateTbl_T_SAKUJYO_NO.sql"),
        QStringLiteral("CreateTbl_T_YUBIN_NO.sql"),    QStringLiteral("ProcCatg_Itiran.sql"),
        QStringLiteral("ProcKanren_Itiran.sql"),
    };
    return names;
}

QString readScript(const QString &folder, const QString &fileName)
{
    const QString shown = folder + QLatin1Char('\\') + fileName;
    // The drive map and the file system read the doubled separator as one.
    QString native = paths::resolve(folder);
    if (!native.endsWith(QLatin1Char('/')))
        native += QLatin1Char('/');
    native += fileName;
    QFile f(native);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(shown + QStringLiteral("のエラー。"));
    const QString content = cp932::decode(f.readAll());
    QString text;
    text.reserve(content.size() + 64);
    qsizetype start = 0;
    while (start < content.size()) {
        qsizetype nl = content.indexOf(QLatin1Char('\n'), start);
        qsizetype end = nl < 0 ? content.size() : nl;
        qsizetype lineEnd = end;
        if (lineEnd > start && content.at(lineEnd - 1) == QLatin1Char('\r'))
            --lineEnd;
        text += QStringView(content).mid(start, lineEnd - start);
        text += QLatin1String("\r\n");
        start = nl < 0 ? content.size() : nl + 1;
    }
    return text;
}

void runScript(fb::Database &db, const QString &folder, const QString &fileName)
{
    const QString sql = readScript(folder, fileName);
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setParamCheck(false);
    q.setSql(sql);
    q.exec();
    if (tx.isActive())
        tx.commit();
}

void createFromScripts(fb::Database &db, const QString &dbName, const QString &sqlFolder,
                       const QString &user, const QString &password)
{
    fb::Database::create(dbName, user, password, 4096, QStringLiteral("SJIS_0208"));
    db.close();
    db.setDatabaseName(dbName);
    db.setCredentials(user, password);
    db.open();
    for (const QString &name : creationScripts())
        runScript(db, sqlFolder, name);
}

void createRosterFromScripts(const QString &dbName, const QString &sqlFolder, const QString &user,
                             const QString &password)
{
    fb::Database db;
    createFromScripts(db, dbName, sqlFolder, user, password);
    db.close();
}

}  // namespace roster
