// backup, restore: a roster to and from a backup file of gbak's format,
// through the Firebird services.
#include "cli.h"
#include "commands.h"
#include "session.h"

#include "core/envfile.h"
#include "db/workstation.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/profile.h"
#include "db/backup.h"
#include "db/firebird.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace cli {

namespace {

backup::Login login() { return workstation::login(); }

QString currentRoster(const std::optional<QString> &roster)
{
    // --roster takes precedence over the environment file.
    const QString name = roster ? *roster : env::file().read(env::kCurrentDb, env::kPath);
    if (name.isEmpty())
        throw AppError(QStringLiteral("名簿が指定されていません。--roster か環境ファイル「%1」の［%2］%3 で指定して下さい。")
                           .arg(env::filePath(), env::kCurrentDb, env::kPath));
    return name;
}

qint64 countRows(fb::Database &db, const QString &table)
{
    const QVariant n =
        fb::readScalar(db, QStringLiteral("select count(*) from \"%1\"").arg(QString(table).replace(QLatin1Char('"'), QStringLiteral("\"\""))));
    // A failed count is -1, which never equals a restored count, so the table gets reported.
    return n.isValid() ? n.toLongLong() : -1;
}

// Restores into a temporary roster and checks it: it opens, passes the full
// validation and holds every row the backup carried.
int verify(const QString &file)
{
    // The temporary roster is deleted together with this directory when verify returns, after
    // db.close.
    QTemporaryDir dir;
    const QString roster = dir.filePath(QStringLiteral("verify.fdb"));
    const backup::Login l = login();
    const QStringList account = backup::restoreRoster(file, roster, l);
    const QStringList problems = backup::validateRoster(roster, l);
    fb::Database db;
    db.setDatabaseName(roster);
    db.setCredentials(l.user, l.password);
    db.open();
    QStringList wrong = problems;
    // gbak names the tables whose rows it restored; every other one is empty.
    const QMap<QString, qint64> counts = backup::restoredCounts(account);
    QStringList tables;
    {
        fb::Transaction tx(db);
        fb::Query q(db, tx);
        q.setSql(QStringLiteral("select trim(RDB$RELATION_NAME) from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
                                "and RDB$VIEW_BLR is null"));
        q.exec();
        while (q.next())
            tables << q.text(0);
        q.close();
        tx.rollback();
    }
    qint64 cards = 0;
    for (const QString &t : tables) {
        const qint64 n = countRows(db, t);
        // A table that gbak's output did not name is expected to be empty.
        if (n != counts.value(t, 0))
            wrong << QStringLiteral("%1: バックアップ %2 行、復元 %3 行").arg(t).arg(counts.value(t, 0)).arg(n);
        if (t == QLatin1String("T_MEISI"))
            cards = n;
    }
    db.close();
    // A backup with no T_MEISI table fails even when every count matches.
    if (!wrong.isEmpty() || !tables.contains(QStringLiteral("T_MEISI"))) {
        writeErr(QStringLiteral("バックアップ %1 に問題があります。\n%2\n").arg(file, wrong.join(QLatin1Char('\n'))));
        return 1;
    }
    writeOut(QStringLiteral("バックアップ %1 は正常です（カード %2 枚、表 %3 個）。\n").arg(file).arg(cards).arg(tables.size()).toUtf8());
    return 0;
}

bool rosterExists(const QString &name, const backup::Login &l)
{
    // A local roster exists when its resolved file does; a server roster exists when it can be
    // opened, and any open error counts as absent.
    if (!fb::isRemoteName(name))
        return QFileInfo::exists(paths::resolve(name));
    fb::Database db;
    db.setDatabaseName(name);
    db.setCredentials(l.user, l.password);
    try {
        db.open();
    } catch (const AppError &) {
        return false;
    }
    db.close();
    return true;
}

int restore(const QString &file, const QString &roster, bool replace)
{
    const backup::Login l = login();
    if (!QFileInfo::exists(paths::resolve(file)))
        throw AppError(QStringLiteral("バックアップファイル %1 がありません。").arg(file));
    // The checks run in order: the backup file, then whether the roster exists and --replace was
    // given, then other attachments, all before anything is written.
    const bool exists = rosterExists(roster, l);
    if (exists && !replace)
        throw AppError(QStringLiteral("名簿 %1 は既にあります。置き換えるときは --replace を付けて下さい。").arg(roster));
    if (exists) {
        const int others = backup::otherAttachments(roster, l);
        if (others > 0)
            throw AppError(QStringLiteral("名簿 %1 は他の端末・プログラムが使用中（%2件）のため、置き換えられません。"
                                          "すべての端末で名簿を閉じてから実行して下さい。")
                               .arg(roster)
                               .arg(others));
    }
    if (!exists) {
        backup::restoreRoster(file, roster, l);
        writeOut(QStringLiteral("%1 を復元しました。\n").arg(roster).toUtf8());
        return 0;
    }
    if (fb::isRemoteName(roster))
        throw AppError(QStringLiteral("サーバーの名簿は置き換えられません。別の名前に復元してから、名簿の選択で選んで下さい。"));
    // A local roster: restored beside it first; the old file is kept aside.
    const QString target = paths::resolve(roster);
    const QString fresh = target + QStringLiteral(".restoring.fdb");
    // A .restoring.fdb file left from an earlier run is removed, and a failed restore removes the
    // partial file again before the error is passed on.
    QFile::remove(fresh);
    try {
        backup::restoreRoster(file, fresh, l);
    } catch (...) {
        QFile::remove(fresh);
        throw;
    }
    // The old file is moved aside under the target's name plus a yyyyMMdd-HHmmss stamp and .old,
    // so it is not overwritten.
    const QString aside = target + QStringLiteral(".") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                          QStringLiteral(".old");
    if (!QFile::rename(target, aside)) {
        QFile::remove(fresh);
        throw AppError(QStringLiteral("名簿 %1 を %2 に移せませんでした。何も変えていません。").arg(target, aside));
    }
    if (!QFile::rename(fresh, target)) {
        // When the fresh file cannot be put in place, the old roster is moved back, so the target
        // name holds the original file again.
        QFile::rename(aside, target);
        throw AppError(QStringLiteral("復元した名簿を %1 に置けませんでした。元の名簿のままです。").arg(target));
    }
    QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    writeOut(QStringLiteral("%1 を復元しました。元の名簿は %2 に残しています。\n").arg(roster, aside).toUtf8());
    return 0;
}

}  // namespace

using Work = std::function<int()>;

static std::optional<Work> backupWork(const QString &name, const QStringList &args, const std::optional<QString> &roster)
{
    if (name == QLatin1String("backup")) {
        // Exactly "--verify file" selects verification; any other form must be a single file name
        // that is not an option.
        if (args.size() == 2 && args[0] == QLatin1String("--verify"))
            return Work([file = args[1]] { return verify(file); });
        if (args.size() != 1 || args[0].startsWith(QLatin1String("--")))
            throw UsageError{QStringLiteral("backup にはバックアップファイルを一つ指定して下さい。")};
        return Work([file = args[0], roster] {
            const QString name = currentRoster(roster);
            backup::backupRoster(name, login(), file);
            writeOut(QStringLiteral("%1\n").arg(file).toUtf8());
            return 0;
        });
    }
    if (name == QLatin1String("restore")) {
        QStringList rest = args;
        // Every --replace is removed wherever it appears. A lone file then takes the global
        // --roster as its target: "restore --replace f.fbk" with --roster r becomes f.fbk and r.
        const bool replace = rest.removeAll(QStringLiteral("--replace")) > 0;
        if (rest.size() == 1 && roster)
            rest << *roster;
        if (rest.size() != 2 || rest[0].startsWith(QLatin1String("--")) || rest[1].startsWith(QLatin1String("--")))
            throw UsageError{QStringLiteral("restore にはバックアップファイルと名簿を指定して下さい。")};
        return Work([file = rest[0], target = rest[1], replace] { return restore(file, target, replace); });
    }
    // Names other than backup and restore are not handled here.
    return std::nullopt;
}

Command backupCommand()
{
    return {{QStringLiteral("backup"), QStringLiteral("restore")},
            "  backup ファイル        名簿をバックアップします（gbak 形式、他の端末が使用中でも可）\n"
            "  backup --verify ファイル  バックアップを一時名簿に復元し、開けること・検査・件数を確かめます\n"
            "  restore [--replace] ファイル 名簿  バックアップから名簿を復元します（既存の名簿は --replace のときだけ\n"
            "                         置き換え、他の端末が使用中なら断ります）\n",
            [](const QString &name, const QStringList &args, const Globals &g) {
                Run run;
                // Works on roster files and backups, not through an open roster.
                run.alone = [work = *backupWork(name, args, g.roster), ini = g.iniPath] {
                    useIni(ini);
                    return work();
                };
                return run;
            }};
}

}  // namespace cli
