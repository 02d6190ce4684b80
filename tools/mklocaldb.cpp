// mklocaldb: makes the delivered local database. Reads the table list of the
// environment file and runs the initialisation of 実行環境初期化 over the
// scripts into a fresh database file in the local database folder.
//   mklocaldb <kankyo_meisi.ini> <script folder> <local database folder>
#include "core/error.h"
#include "core/profile.h"
#include "db/localinit.h"
#include "db/localstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: mklocaldb <kankyo_meisi.ini> <script folder> <local database folder>\n");
        return 2;
    }
    const QStringList tables = env::localTables(ProfileFile(args[1]));
    if (tables.isEmpty()) {
        std::fprintf(stderr, "mklocaldb: %s lists no local tables\n", qPrintable(args[1]));
        return 1;
    }
    QDir().mkpath(args[3]);
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        QFile::remove(QDir(args[3]).filePath(LocalStore::kFileName + suffix));
    bool told = false;
    try {
        LocalStore store(QStringLiteral("mklocaldb"));
        store.setFolder(args[3]);
        store.open();
        const bool ok = localdb::createTables(store, args[2], tables, [&told](const QString &m) {
            told = true;
            std::fprintf(stderr, "mklocaldb: %s\n", m.toLocal8Bit().constData());
        });
        QStringList missing;
        for (const QString &t : tables)
            if (!store.tableExists(t))
                missing << t;
        store.close();
        if (!ok || told || !missing.isEmpty()) {
            if (!missing.isEmpty())
                std::fprintf(stderr, "mklocaldb: not created: %s\n", qPrintable(missing.join(QStringLiteral(", "))));
            return 1;
        }
    } catch (const AppError &e) {
        std::fprintf(stderr, "mklocaldb: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    std::printf("mklocaldb: %lld tables in %s\n", static_cast<long long>(tables.size()), qPrintable(args[3]));
    return 0;
}
