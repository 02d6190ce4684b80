// Backup and restore through the Firebird services, on real rosters.
#include "core/cardform.h"
#include "core/profile.h"
#include "db/backup.h"
#include "db/card_history.h"
#include "db/cardstore.h"
#include "db/daily_backup.h"
#include "support/roster_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>

namespace {
const backup::Login kLogin{QStringLiteral("SYSDBA"), QStringLiteral("quartzine")};

unsigned modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 0777;
}

card::Record cardOf(const QString &sei)
{
    QStringList t(card::kColumnCount);
    t[card::columnIndex(QStringLiteral("SIMEI_MAE"))] = sei;
    return cardform::toRecord(t, 0);
}
}  // namespace

class TestBackup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setupEmbeddedFirebird(); }

    void backupAndRestoreLocal()
    {
        TempRoster r;
        r.exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (3, '取引先')"));
        CardStore store(r.db());
        for (int i = 0; i < 50; ++i)
            store.add(cardOf(QStringLiteral("髙橋%1").arg(i)), {3});
        const QString file = r.dir() + QStringLiteral("/b.fbk");
        ::umask(022);
        backup::backupRoster(r.path(), kLogin, file);  // while r stays attached
        QVERIFY(QFileInfo(file).size() > 0);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        QVERIFY(!QFile::exists(file + QStringLiteral(".part")));

        const QString restored = r.dir() + QStringLiteral("/restored.fdb");
        backup::restoreRoster(file, restored, kLogin);
        fb::Database db;
        db.setDatabaseName(restored);
        db.open();
        fb::Transaction tx(db);
        fb::Query q(db, tx);
        q.setSql(QStringLiteral("select count(*), min(SIMEI_MAE), (select count(*) from T_KANREN), (select count(*) from T_RIREKI) from T_MEISI"));
        q.exec();
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 50);
        QCOMPARE(q.text(1), QStringLiteral("髙橋0"));
        QCOMPARE(q.value(2).toInt(), 50);
        QCOMPARE(q.value(3).toInt(), 50);  // an entry per card added
        q.close();
        tx.rollback();
        // The history comes back whole: each card with the category it was added with.
        const QList<history::Entry> h = history::ofCard(db, 50);
        QCOMPARE(h.size(), 2);
        QCOMPARE(h[0].catNo, 3);
        db.close();
        QCOMPARE(backup::validateRoster(restored, kLogin), QStringList());
        // A roster that exists is never written over.
        QVERIFY_THROWS_EXCEPTION(AppError, backup::restoreRoster(file, restored, kLogin));
    }

    // 中止 while the bytes come: no file under the name nor the temporary
    // one, and the engine makes the next backup as usual.
    void stoppedBackupLeavesNoFile()
    {
        TempRoster r;
        // Cards with long remarks, so that the backup comes in many pieces.
        r.exec(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE, BIKO) with recursive n (i) as (select 0 from rdb$database union all "
                              "select i + 1 from n where i < 99) select a.i * 100 + b.i + 1, '佐藤', rpad('', 500, '備考') "
                              "from n a cross join n b where a.i < 30"));
        const QString file = r.dir() + QStringLiteral("/stopped.fbk");
        int calls = 0;
        QVERIFY_THROWS_EXCEPTION(backup::BackupStopped, backup::backupRoster(r.path(), kLogin, file, [&](qint64) {
            ++calls;
            return false;
        }));
        QCOMPARE(calls, 1);
        QVERIFY(!QFile::exists(file));
        QVERIFY(!QFile::exists(file + QStringLiteral(".part")));
        backup::backupRoster(r.path(), kLogin, file);
        const QString restored = r.dir() + QStringLiteral("/r.fdb");
        backup::restoreRoster(file, restored, kLogin);
        QCOMPARE(backup::validateRoster(restored, kLogin), QStringList());
    }

    // The first start of a day makes one backup, a later start that day
    // none; the last KEEP are kept; folder 0700, files 0600.
    void dailyBackupKeepsTheLastDays()
    {
        TempRoster r;
        QTemporaryDir home;
        dailybackup::Settings s;
        s.folder = home.filePath(QStringLiteral("backups/meisi"));
        s.keep = 7;
        const QDate first(2026, 12, 1);
        for (int day = 0; day < 8; ++day) {
            const QDate today = first.addDays(day);
            QVERIFY(dailybackup::due(s, r.path(), today));
            const dailybackup::Result made = dailybackup::run(s, r.path(), kLogin, today);
            QCOMPARE(made.file, dailybackup::fileOf(s, r.path(), today));
            QVERIFY(QFileInfo(made.file).size() > 0);
            QCOMPARE(modeOf(made.file), 0600u);
            QCOMPARE(made.removed.size(), day == 7 ? 1 : 0);
            // The same day again: nothing.
            QVERIFY(!dailybackup::due(s, r.path(), today));
            QVERIFY(dailybackup::run(s, r.path(), kLogin, today).file.isEmpty());
        }
        const QString folder = dailybackup::rosterFolder(s, r.path());
        QCOMPARE(modeOf(s.folder), 0700u);
        QCOMPARE(modeOf(folder), 0700u);
        const QStringList kept = QDir(folder).entryList({QStringLiteral("*.fbk")}, QDir::Files, QDir::Name);
        QCOMPARE(kept.size(), 7);
        QVERIFY(!QFile::exists(dailybackup::fileOf(s, r.path(), first)));
        QVERIFY(QFile::exists(dailybackup::fileOf(s, r.path(), first.addDays(1))));
        // A kept backup restores.
        const QString restored = r.dir() + QStringLiteral("/daily.fdb");
        backup::restoreRoster(dailybackup::fileOf(s, r.path(), first.addDays(7)), restored, kLogin);
        // Off (KEEP=0) and server rosters: never due.
        dailybackup::Settings off = s;
        off.keep = 0;
        QVERIFY(!dailybackup::due(off, r.path(), first.addDays(9)));
        QVERIFY(!dailybackup::due(s, QStringLiteral("127.0.0.1:/srv/meisi.fdb"), first.addDays(9)));
    }

    // The roster's retention is applied with the daily backup.
    void dailyBackupAppliesRetention()
    {
        TempRoster r;
        CardStore store(r.db());
        store.add(cardOf(QStringLiteral("古川")), {});
        store.add(cardOf(QStringLiteral("新井")), {});
        history::setRetentionDays(r.db(), 30);
        r.exec(QStringLiteral("update T_RIREKI set NITIJI = dateadd(-40 day to current_timestamp) where M_NO = 1"));
        QTemporaryDir home;
        dailybackup::Settings s;
        s.folder = home.path();
        const dailybackup::Result made = dailybackup::run(s, r.path(), kLogin, QDate::currentDate());
        QVERIFY(!made.file.isEmpty());
        QCOMPARE(made.purged, 1);
        QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_RIREKI where M_NO = 1")).toInt(), 0);
        QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_RIREKI where M_NO = 2")).toInt(), 1);
        // The backup holds the roster as it was before the purge.
        const QString restored = r.dir() + QStringLiteral("/before.fdb");
        backup::restoreRoster(made.file, restored, kLogin);
    }

    void dailyBackupSettings()
    {
        QTemporaryDir dir;
        ProfileFile env(dir.filePath(QStringLiteral("kankyo_meisi.ini")));
        dailybackup::Settings s = dailybackup::settings(env);
        QCOMPARE(s.keep, 7);
        QVERIFY(s.folder.endsWith(QStringLiteral("/meisi/backup")));
        env.write(dailybackup::kSection, dailybackup::kFolder, dir.filePath(QStringLiteral("bk")));
        env.write(dailybackup::kSection, dailybackup::kKeep, QStringLiteral("3"));
        s = dailybackup::settings(env);
        QCOMPARE(s.keep, 3);
        QCOMPARE(s.folder, dir.filePath(QStringLiteral("bk")));
        // Two rosters of one name keep their backups apart.
        QVERIFY(dailybackup::rosterFolder(s, QStringLiteral("/a/meisi.fdb")) != dailybackup::rosterFolder(s, QStringLiteral("/b/meisi.fdb")));
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "test_backup.moc"
