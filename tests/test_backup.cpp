// Backup and restore through the Firebird services, on real rosters.
#include "core/cardform.h"
#include "db/backup.h"
#include "db/cardstore.h"
#include "support/roster_fixture.h"

#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>

namespace {
const backup::Login kLogin{QStringLiteral("SYSDBA"), QStringLiteral("quartzine")};

// Builds a card where only SIMEI_MAE is set and every other column is left empty.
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
        // Category 3 is made first so each card added below can be linked to it; the restored
        // roster is then expected to hold one link per card, 50 in all.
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
        // No file under the .part name may be left once the backup has returned.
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
        // The names are compared as strings, and 髙橋0 sorts before 髙橋1 through 髙橋49.
        QCOMPARE(q.text(1), QStringLiteral("髙橋0"));
        QCOMPARE(q.value(2).toInt(), 50);
        // History rows are checked only from below: at least two per card, 100 for the 50 cards.
        QVERIFY(q.value(3).toInt() >= 100);
        q.close();
        tx.rollback();
        db.close();
        // An empty list from validateRoster means the restored file showed no problems.
        QCOMPARE(backup::validateRoster(restored, kLogin), QStringList());
        // A roster that exists is never written over.
        QVERIFY_THROWS_EXCEPTION(AppError, backup::restoreRoster(file, restored, kLogin));
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "test_backup.moc"
