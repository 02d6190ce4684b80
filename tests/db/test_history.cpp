// The history of the cards kept by the roster's triggers, undelete, purge
// and erasure, on real rosters; the additions of newer versions offered to
// an older roster.
#include "core/card.h"
#include "core/cardform.h"
#include "db/card_history.h"
#include "db/cardstore.h"
#include "db/links.h"
#include "db/renmei.h"
#include "db/roster_create.h"
#include "support/roster_fixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

namespace {

card::Record cardOf(const QString &sei, const QString &mei, const QString &kaisya = {})
{
    QStringList t(card::kColumnCount);
    t[card::columnIndex(QStringLiteral("SIMEI_MAE"))] = sei;
    t[card::columnIndex(QStringLiteral("SIMEI_ATO"))] = mei;
    t[card::columnIndex(QStringLiteral("KAISYA_NAME"))] = kaisya;
    return cardform::toRecord(t, 0);
}

QString kinds(const QList<history::Entry> &entries)
{
    QString s;
    for (const history::Entry &e : entries)
        s += e.kind;
    return s;
}

QString login() { return QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name); }

// A card's entries, newest first, a category change with its number: "+9 -3 U I".
QString listed(fb::Database &db, int mNo)
{
    QStringList l;
    for (const history::Entry &e : history::ofCard(db, mNo))
        l << (e.catNo ? QStringLiteral("%1%2").arg(e.kind).arg(e.catNo) : QString(e.kind));
    return l.join(QLatin1Char(' '));
}

// A roster with categories 3, 7 and 9 and card 1 filed under 3 and 7.
void addFiledCard(TempRoster &r)
{
    for (int c : {3, 7, 9})
        r.exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (%1, '分類%1')").arg(c));
    QCOMPARE(CardStore(r.db()).add(cardOf(QStringLiteral("山田"), QStringLiteral("太郎")), {7, 3}).number, 1);
}

}  // namespace

class TestHistory : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setupEmbeddedFirebird(); }

    void saveUpdateDeleteAreRecorded()
    {
        TempRoster r;
        r.exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (3, '取引先')"));
        r.exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (7, '友人')"));
        CardStore store(r.db());
        const int n = store.add(cardOf(QStringLiteral("山田"), QStringLiteral("太郎")), {3}).number;
        // A save that rewrites the same links leaves no category entry; only
        // the columns whose bytes changed are recorded (a blank at the end too).
        const card::Record loaded = *store.readCard(n);
        card::Record c = loaded;
        c.set("SIMEI_ATO", QStringLiteral("太郎 "));
        c.set("KAISYA_NAME", QStringLiteral("髙橋①商事"));
        const QList<int> ticks = {3, 7};
        store.update(c, loaded, &ticks);
        QList<history::Entry> h = history::ofCard(r.db(), n);
        QCOMPARE(kinds(h), QStringLiteral("+U+I"));
        QCOMPARE(h[0].catNo, 7);
        QCOMPARE(h[1].changes.size(), 2);
        QCOMPARE(h[1].changes[0].column, QStringLiteral("SIMEI_ATO"));
        QCOMPARE(h[1].changes[0].before, QStringLiteral("太郎"));
        QCOMPARE(h[1].changes[0].after, QStringLiteral("太郎 "));
        QCOMPARE(h[1].changes[1].column, QStringLiteral("KAISYA_NAME"));
        QCOMPARE(h[1].changes[1].after, QStringLiteral("髙橋①商事"));
        // Who: the OS login and host this program told the roster.
        QCOMPARE(h[1].user, login());
        QCOMPARE(h[1].host, QSysInfo::machineHostName());
        QVERIFY(qAbs(h[1].when.secsTo(QDateTime::currentDateTime())) < 120);
        // A save that changes nothing writes nothing.
        store.update(*store.readCard(n), *store.readCard(n), &ticks);
        QCOMPARE(history::ofCard(r.db(), n).size(), 4);
        // The delete keeps the card and its categories; its links' removal is
        // not listed apart.
        store.deleteCard(n);
        h = history::ofCard(r.db(), n);
        QCOMPARE(kinds(h), QStringLiteral("D+U+I"));
        const QList<history::Deleted> d = history::deletedCards(r.db());
        QCOMPARE(d.size(), 1);
        QCOMPARE(d[0].card.text("KAISYA_NAME"), QStringLiteral("髙橋①商事"));
        QCOMPARE(d[0].categories, (QList<int>{3, 7}));
    }

    // Each version is the card exactly as it stood after its change,
    // worked back from the stored card through updates (a date, a null, a
    // blank), a category change, a delete and the card brought back.
    void versionsWorkBackFromTheCard()
    {
        TempRoster r;
        r.exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (3, '取引先')"));
        CardStore store(r.db());
        QList<card::Record> stood;
        card::Record c = cardOf(QStringLiteral("山田"), QStringLiteral("太郎"), QStringLiteral("山田商事"));
        c.set("TOROKUBI", QDate(2024, 1, 5));
        const int n = store.add(c, {}).number;
        stood << *store.readCard(n);
        c = stood.last();
        c.set("TOROKUBI", QVariant());
        c.set("C_TEL", QStringLiteral("03-1111-2222"));
        const QList<int> ticks{3};
        store.update(c, stood.last(), &ticks);
        stood << *store.readCard(n) << stood.last();  // the change, then the category
        r.exec(QStringLiteral("update T_MEISI set KAISYA_NAME = null, BIKO = '' where M_NO = %1").arg(n));
        stood << *store.readCard(n);
        store.deleteCard(n);
        history::undelete(r.db(), n);
        stood << *store.readCard(n);

        const history::Versions v = history::versionsOf(r.db(), n);
        QVERIFY(v.current);
        QVERIFY(card::sameValues(*v.current, stood.last()));
        // Newest first: R, (its category), D, U (isql), +, U, I.
        QString k;
        for (const history::Version &x : v.list)
            k += x.entry.kind;
        QCOMPARE(k, QStringLiteral("+RDU+UI"));
        QVERIFY(card::sameValues(*v.list[0].card, stood[4]));
        QVERIFY(card::sameValues(*v.list[1].card, stood[4]));
        QVERIFY(!v.list[2].card);  // deleted
        QVERIFY(card::sameValues(*v.list[3].card, stood[3]));
        QVERIFY(v.list[3].card->value("KAISYA_NAME").isNull());
        QVERIFY(card::sameValues(*v.list[4].card, stood[2]));
        QVERIFY(card::sameValues(*v.list[5].card, stood[1]));
        QVERIFY(card::sameValues(*v.list[6].card, stood[0]));
        QCOMPARE(v.list[6].card->value("TOROKUBI").toDate(), QDate(2024, 1, 5));
    }

    // The categories a card was added with are listed after its entry, also
    // when they were written as entries of their own (earlier versions) and
    // through later changes, a delete and the card brought back.
    void categoriesOfAnAdd_data()
    {
        QTest::addColumn<bool>("earlier");
        QTest::newRow("this version") << false;
        QTest::newRow("entries of an earlier version") << true;
    }
    void categoriesOfAnAdd()
    {
        QFETCH(bool, earlier);
        TempRoster r;
        addFiledCard(r);
        if (earlier)
            for (int c : {3, 7})
                r.exec(QStringLiteral("insert into T_RIREKI (R_NO, M_NO, NITIJI, RIYOSYA, TANMATU, SOSA, CAT_NO, TX_NO) "
                                      "select next value for G_RIREKI, M_NO, NITIJI, RIYOSYA, TANMATU, '+', %1, TX_NO "
                                      "from T_RIREKI where M_NO = 1 and SOSA = 'I'")
                           .arg(c));
        QCOMPARE(listed(r.db(), 1), QStringLiteral("+7 +3 I"));
        rewriteLinks(r.db(), 1, {3, 7, 9});
        rewriteLinks(r.db(), 1, {7, 9});
        QCOMPARE(listed(r.db(), 1), QStringLiteral("-3 +9 +7 +3 I"));
        CardStore(r.db()).deleteCard(1);
        QCOMPARE(listed(r.db(), 1), QStringLiteral("D -3 +9 +7 +3 I"));
        history::undelete(r.db(), 1);
        QCOMPARE(listed(r.db(), 1), QStringLiteral("+9 +7 R D -3 +9 +7 +3 I"));
        const QList<history::Entry> h = history::ofCard(r.db(), 1);
        QCOMPARE(h[0].when, h[2].when);  // the categories given with the card: its time and who
        QCOMPARE(h[0].user, h[2].user);
    }

    // Changes of a card's categories, made with a change of the card or
    // alone, by this program or as statements of another one, listed as
    // one entry each (a link taken out and put back in one transaction: none).
    void categoriesOfAChange_data()
    {
        QTest::addColumn<QStringList>("statements");  // one transaction; empty: this program's saves
        QTest::addColumn<bool>("changeCard");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a save of the card and its categories") << QStringList() << true << QStringLiteral("+9 -3 U +7 +3 I");
        QTest::newRow("a save of its categories alone") << QStringList() << false << QStringLiteral("+9 -3 +7 +3 I");
        QTest::newRow("the links, then the card")
            << QStringList{QStringLiteral("delete from T_KANREN where M_NO = 1 and CAT_NO = 3"),
                           QStringLiteral("insert into T_KANREN (M_NO, CAT_NO) values (1, 9)"),
                           QStringLiteral("update T_MEISI set C_TEL = '03-1111-2222' where M_NO = 1")}
            << true << QStringLiteral("U +9 -3 +7 +3 I");
        QTest::newRow("the card, then every link out and in again")
            << QStringList{QStringLiteral("update T_MEISI set C_TEL = '03-1111-2222' where M_NO = 1"),
                           QStringLiteral("delete from T_KANREN where M_NO = 1"),
                           QStringLiteral("insert into T_KANREN (M_NO, CAT_NO) values (1, 9)"),
                           QStringLiteral("insert into T_KANREN (M_NO, CAT_NO) values (1, 7)")}
            << true << QStringLiteral("+9 -3 U +7 +3 I");
        QTest::newRow("the card, then a link out and back")
            << QStringList{QStringLiteral("update T_MEISI set C_TEL = '03-1111-2222' where M_NO = 1"),
                           QStringLiteral("delete from T_KANREN where M_NO = 1 and CAT_NO = 3"),
                           QStringLiteral("insert into T_KANREN (M_NO, CAT_NO) values (1, 3)")}
            << true << QStringLiteral("U +7 +3 I");
    }
    void categoriesOfAChange()
    {
        QFETCH(QStringList, statements);
        QFETCH(bool, changeCard);
        QFETCH(QString, expected);
        TempRoster r;
        addFiledCard(r);
        CardStore store(r.db());
        if (statements.isEmpty()) {
            const card::Record loaded = *store.readCard(1);
            card::Record c = loaded;
            if (changeCard)
                c.set("C_TEL", QStringLiteral("03-1111-2222"));
            const QList<int> ticks{7, 9};
            store.update(c, loaded, &ticks);
        } else {
            fb::Transaction tx(r.db());
            fb::Query q(r.db(), tx);
            for (const QString &s : std::as_const(statements)) {
                q.setSql(s);
                q.exec();
                q.close();
            }
            tx.commit();
        }
        QCOMPARE(listed(r.db(), 1), expected);
        for (const history::Entry &e : history::ofCard(r.db(), 1))
            if (e.kind == QLatin1Char('U')) {  // its column alone
                QCOMPARE(e.changes.size(), 1);
                QCOMPARE(e.changes[0].column, QStringLiteral("C_TEL"));
            }
        // Deleted then: listed the same after its delete.
        store.deleteCard(1);
        QCOMPARE(listed(r.db(), 1), QStringLiteral("D ") + expected);
    }

    void rollbackLeavesNoHistory()
    {
        TempRoster r;
        fb::Transaction tx(r.db());
        fb::Query q(r.db(), tx);
        q.setSql(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE) values (5, :s)"));
        q.setParam(QStringLiteral("s"), QStringLiteral("取消"));
        q.exec();
        q.setSql(QStringLiteral("insert into T_KANREN (M_NO, CAT_NO) values (5, 1)"));
        q.exec();
        QCOMPARE(history::ofCard(r.db(), 5).size(), 0);  // not seen by another transaction
        tx.rollback();
        QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_RIREKI")).toInt(), 0);
        QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_RIREKI_KOUMOKU")).toInt(), 0);
    }

    void changeByIsqlIsRecorded()
    {
        // Another program that knows nothing of the history: the database
        // user stands for who.
        const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
        if (isql.isEmpty())
            QSKIP("isql-fb (firebird3.0-utils) is not installed");
        TempRoster r;
        CardStore(r.db()).add(cardOf(QStringLiteral("古い"), QStringLiteral("版")), {});
        r.db().close();
        QProcess p;
        p.start(isql, {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                       QStringLiteral("-password"), QStringLiteral("quartzine"), r.path()});
        QVERIFY(p.waitForStarted());
        p.write("update T_MEISI set SIMEI_ATO = 'x', TOROKUBI = '2024-01-05' where M_NO = 1;\n"
                "delete from T_KANREN where M_NO = 1;\ninsert into T_KANREN (M_NO, CAT_NO) values (1, 2);\ncommit;\n");
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        r.db().open();
        const QList<history::Entry> h = history::ofCard(r.db(), 1);
        QCOMPARE(kinds(h), QStringLiteral("+UI"));
        QCOMPARE(h[1].user, QStringLiteral("SYSDBA"));
        QCOMPARE(h[1].changes.size(), 2);
        QCOMPARE(h[1].changes[0].column, QStringLiteral("TOROKUBI"));
        QCOMPARE(history::shownValue(h[1].changes[0].column, h[1].changes[0].after), QStringLiteral("2024/01/05"));
        QCOMPARE(h[1].changes[1].after, QStringLiteral("x"));
    }

    void undelete_data()
    {
        QTest::addColumn<bool>("reused");
        QTest::newRow("number free: the old number") << false;
        QTest::newRow("number reused: a new number") << true;
    }
    void undelete()
    {
        QFETCH(bool, reused);
        TempRoster r;
        r.exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (3, '取引先')"));
        r.exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (4, '消す分類')"));
        CardStore store(r.db());
        for (int i = 1; i <= 3; ++i)
            store.add(cardOf(QStringLiteral("姓%1").arg(i), QStringLiteral("名")), {3, 4});
        const QList<renmei::Name> family{{QStringLiteral("花子"), QStringLiteral("様")}, {QStringLiteral("一郎"), QStringLiteral("くん")}};
        renmei::write(r.db(), 2, family);
        store.deleteCard(2);
        QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_RENMEI")).toInt(), 0);
        r.exec(QStringLiteral("delete from T_CATG_SIMP where CAT_NO = 4"));
        if (reused)
            QCOMPARE(store.add(cardOf(QStringLiteral("別人"), QString()), {}).number, 2);
        const history::Undeleted u = history::undelete(r.db(), 2);
        QCOMPARE(u.sameNumber, !reused);
        QCOMPARE(u.number, reused ? 4 : 2);
        QCOMPARE(store.readCard(u.number)->text("SIMEI_MAE"), QStringLiteral("姓2"));
        QCOMPARE(linksOf(r.db(), u.number), QList<int>{3});  // the categories that still exist
        QCOMPARE(renmei::read(r.db(), u.number), family);      // and its joint names
        if (reused)
            QVERIFY(renmei::read(r.db(), 2).isEmpty());
        QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_SAKUJYO_NO")).toInt(), 0);
        QVERIFY(history::deletedCards(r.db()).isEmpty());
        // Brought back, then filed under its category again.
        QVERIFY2(kinds(history::ofCard(r.db(), u.number)).startsWith(QStringLiteral("+R")),
                 qPrintable(kinds(history::ofCard(r.db(), u.number))));
        QVERIFY_THROWS_EXCEPTION(AppError, history::undelete(r.db(), 2));
    }

    void purgeAndErase()
    {
        TempRoster r;
        CardStore store(r.db());
        for (int i = 1; i <= 4; ++i)
            store.add(cardOf(QStringLiteral("姓%1").arg(i), QStringLiteral("名")), {});
        store.deleteCard(3);
        store.deleteCard(4);
        r.exec(QStringLiteral("update T_RIREKI set NITIJI = dateadd(day, -40, current_timestamp) where M_NO = 1"));
        r.exec(QStringLiteral("update T_SAKUJYO_MEISI set NITIJI = dateadd(day, -40, current_timestamp) where M_NO = 3"));
        QCOMPARE(history::retentionDays(r.db()), 1095);
        history::setRetentionDays(r.db(), 30);
        QCOMPARE(history::retentionDays(r.db()), 30);
        QCOMPARE(history::purge(r.db(), 30), 2);  // card 1's I, card 3's delete
        QCOMPARE(history::ofCard(r.db(), 1).size(), 0);
        QCOMPARE(history::ofCard(r.db(), 2).size(), 1);
        QCOMPARE(kinds(history::ofCard(r.db(), 3)), QStringLiteral("I"));
        QCOMPARE(history::deletedCards(r.db()).size(), 1);
        // Erasure: the card and everything of its number, and no entry of
        // the erasure anywhere.
        const int before = r.scalar(QStringLiteral("select count(*) from T_RIREKI")).toInt();
        QCOMPARE(history::erase(r.db(), 2), 1);
        QVERIFY(!store.readCard(2));
        QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_RIREKI")).toInt(), before - 1);
        QCOMPARE(history::erase(r.db(), 4), 2);  // a deleted card: its I and D
        QVERIFY(history::deletedCards(r.db()).isEmpty());
        QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_RIREKI where M_NO <> 3")).toInt(), 0);
        QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_SAKUJYO_NO where M_NO = 2")).toInt(), 1);
    }

    void deletedCardsKeepEveryColumn()
    {
        // T_SAKUJYO_MEISI mirrors T_MEISI column for column (type and length).
        TempRoster r;
        const QString sql = QStringLiteral(
            "select count(*) from RDB$RELATION_FIELDS a join RDB$FIELDS fa on fa.RDB$FIELD_NAME = a.RDB$FIELD_SOURCE "
            "where a.RDB$RELATION_NAME = 'T_MEISI' and not exists (select 1 from RDB$RELATION_FIELDS b "
            "join RDB$FIELDS fb on fb.RDB$FIELD_NAME = b.RDB$FIELD_SOURCE where b.RDB$RELATION_NAME = 'T_SAKUJYO_MEISI' "
            "and b.RDB$FIELD_NAME = a.RDB$FIELD_NAME and fb.RDB$FIELD_TYPE = fa.RDB$FIELD_TYPE "
            "and coalesce(fb.RDB$CHARACTER_LENGTH, 0) = coalesce(fa.RDB$CHARACTER_LENGTH, 0))");
        QCOMPARE(r.scalar(sql).toInt(), 0);
    }

    // Deleted cards kept in the earlier forms (their categories in one wide
    // BUNRUI column; the delete's entry in T_RIREKI beside the copy) stay
    // listed, readable and given back after the upgrade, a list longer than
    // the narrow column included, and keep who deleted them and when.
    void olderDeletedCardsAreConverted()
    {
        TempRoster r;
        QList<int> many;
        for (int c = 1; c <= 200; ++c) {
            r.exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (%1, '分類%1')").arg(c));
            many << c;
        }
        CardStore store(r.db());
        QCOMPARE(store.add(cardOf(QStringLiteral("山田"), QStringLiteral("太郎"), QStringLiteral("山田商事")), {3, 7}).number, 1);
        QCOMPARE(store.add(cardOf(QStringLiteral("鈴木"), QStringLiteral("花子")), many).number, 2);
        const QList<renmei::Name> family{{QStringLiteral("一郎"), QStringLiteral("様")}};
        renmei::write(r.db(), 1, family);
        store.deleteCard(1);
        store.deleteCard(2);
        // The earlier form: the lists in BUNRUI, the triggers of that version.
        const auto listOf = [](const QList<int> &l) {
            QStringList s;
            for (int c : l)
                s << QString::number(c);
            return s.join(QLatin1Char(','));
        };
        const QList<history::Entry> before = history::ofCard(r.db(), 2);
        QCOMPARE(before.value(0).kind, QLatin1Char('D'));
        r.exec(QStringLiteral("create or alter trigger T_MEISI_RIREKI for T_MEISI active after insert or update or delete "
                              "position 90 as begin end"));
        r.exec(QStringLiteral("create or alter trigger T_SAKUJYO_GAZOU for T_MEISI active after delete position 105 as begin end"));
        r.exec(QStringLiteral("insert into T_RIREKI (R_NO, M_NO, NITIJI, RIYOSYA, TANMATU, SOSA, TX_NO) "
                              "select R_NO, M_NO, NITIJI, RIYOSYA, TANMATU, 'D', TX_NO from T_SAKUJYO_MEISI"));
        r.exec(QStringLiteral("drop index IX_T_SAKUJYO_MEISI_M_NO"));
        r.exec(QStringLiteral("alter table T_SAKUJYO_MEISI drop NITIJI, drop RIYOSYA, drop TANMATU, drop TX_NO"));
        r.exec(QStringLiteral("alter table T_SAKUJYO_MEISI add BUNRUI varchar(8191) character set ascii"));
        r.exec(QStringLiteral("update T_SAKUJYO_MEISI set BUNRUI = :b where M_NO = 1"), {{QStringLiteral("b"), QStringLiteral("7,3")}});
        r.exec(QStringLiteral("update T_SAKUJYO_MEISI set BUNRUI = :b where M_NO = 2"), {{QStringLiteral("b"), listOf(many)}});
        r.exec(QStringLiteral("alter table T_SAKUJYO_MEISI drop KANREN, drop KANREN_ZOKU"));

        // Not read until converted (the readers would fail on the copies).
        QVERIFY(!history::kept(r.db()));
        const QList<roster::MissingAddition> m = roster::missingAdditions(r.db());
        QCOMPARE(m.size(), 1);
        QCOMPARE(roster::describe(m[0]), QStringLiteral("変更履歴（足りない3個）"));
        roster::addMissing(r.db(), m, rosterScriptFolder());
        QVERIFY(roster::missingAdditions(r.db()).isEmpty());
        QVERIFY(history::kept(r.db()));
        QCOMPARE(r.scalar(QStringLiteral("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'T_SAKUJYO_MEISI' "
                                         "and RDB$FIELD_NAME = 'BUNRUI'"))
                     .toInt(),
                 0);
        QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_RIREKI where SOSA = 'D'")).toInt(), 0);
        const QList<history::Entry> after = history::ofCard(r.db(), 2);
        QCOMPARE(after.value(0).kind, QLatin1Char('D'));
        QCOMPARE(after.value(0).id, before.value(0).id);
        QCOMPARE(after.value(0).when, before.value(0).when);
        QCOMPARE(after.value(0).user, before.value(0).user);
        QCOMPARE(after.value(0).host, before.value(0).host);
        // The pictures' trigger finds the copy without the entry.
        QVERIFY(!r.scalar(QStringLiteral("select RDB$TRIGGER_SOURCE from RDB$TRIGGERS where RDB$TRIGGER_NAME = 'T_SAKUJYO_GAZOU'"))
                     .toString()
                     .contains(QLatin1String("T_RIREKI")));

        const QList<history::Deleted> d = history::deletedCards(r.db());
        QCOMPARE(d.size(), 2);
        QCOMPARE(d[0].card.text("SIMEI_MAE"), QStringLiteral("鈴木"));
        QCOMPARE(d[0].categories, many);
        QCOMPARE(d[1].categories, (QList<int>{3, 7}));
        QCOMPARE(listed(r.db(), 1), QStringLiteral("D +7 +3 I"));
        QCOMPARE(history::versionsOf(r.db(), 1).list.last().card->text("KAISYA_NAME"), QStringLiteral("山田商事"));
        // Card 2 under its own number, card 1 under a new one (its number
        // taken again).
        QCOMPARE(store.add(cardOf(QStringLiteral("別人"), QString()), {}).number, 1);
        const history::Undeleted two = history::undelete(r.db(), 2);
        QVERIFY(two.sameNumber);
        QCOMPARE(store.readCard(2)->text("SIMEI_ATO"), QStringLiteral("花子"));
        QCOMPARE(linksOf(r.db(), 2), many);
        const history::Undeleted one = history::undelete(r.db(), 1);
        QVERIFY(!one.sameNumber);
        QCOMPARE(store.readCard(one.number)->text("SIMEI_ATO"), QStringLiteral("太郎"));
        QCOMPARE(linksOf(r.db(), one.number), (QList<int>{3, 7}));
        QCOMPARE(renmei::read(r.db(), one.number), family);
        QVERIFY(history::deletedCards(r.db()).isEmpty());

        // Deleted after the upgrade: kept in the new form, long lists too.
        store.deleteCard(2);
        QCOMPARE(history::deletedCards(r.db()).value(0).categories, many);
        QCOMPARE(linksOf(r.db(), history::undelete(r.db(), 2).number), many);
    }

    // A card filed under 2,000 categories: its list (8,892 characters) is
    // longer than any column could hold. The delete is still kept whole and
    // given back with every link.
    void deletedWithThousandsOfCategories()
    {
        TempRoster r;
        r.db().executeImmediate(QStringLiteral("execute block as declare i integer = 1; begin while (i <= 2000) do begin "
                                               "insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (:i, 'c' || :i); "
                                               "i = i + 1; end end"));
        QList<int> all;
        for (int c = 1; c <= 2000; ++c)
            all << c;
        CardStore store(r.db());
        QCOMPARE(store.add(cardOf(QStringLiteral("山田"), QStringLiteral("太郎")), all).number, 1);
        store.deleteCard(1);
        QCOMPARE(kinds(history::ofCard(r.db(), 1)), QStringLiteral("D") + QString(2000, u'+') + QStringLiteral("I"));
        const QList<history::Deleted> d = history::deletedCards(r.db());
        QCOMPARE(d.size(), 1);
        QCOMPARE(d[0].categories, all);
        const history::Undeleted back = history::undelete(r.db(), 1);
        QVERIFY(back.sameNumber);
        QCOMPARE(linksOf(r.db(), 1), all);
    }

    void olderRosterIsUpgraded()
    {
        // A roster of the older program: none of the additions. The registry
        // lists them, making them leaves the cards as they were.
        TempRoster r;
        r.exec(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE) values (1, 'a')"));
        for (const QString &s : {QStringLiteral("trigger T_SAKUJYO_GAZOU_DEL"), QStringLiteral("trigger T_SAKUJYO_GAZOU"),
                                 QStringLiteral("table T_SAKUJYO_GAZOU"),
                                 QStringLiteral("trigger T_MEISI_RIREKI"), QStringLiteral("trigger T_KANREN_RIREKI"),
                                 QStringLiteral("table T_RIREKI_KOUMOKU"), QStringLiteral("table T_SAKUJYO_MEISI"),
                                 QStringLiteral("table T_SAKUJYO_RENMEI"),
                                 QStringLiteral("table T_RIREKI_SETTEI"), QStringLiteral("table T_RIREKI"),
                                 QStringLiteral("sequence G_RIREKI"), QStringLiteral("index IX_T_MEISI_YOMI")})
            r.exec(QStringLiteral("drop ") + s);
        QVERIFY(!history::kept(r.db()));
        QList<roster::MissingAddition> m = roster::missingAdditions(r.db());
        QCOMPARE(m.size(), 3);
        QCOMPARE(roster::describe(m[0]), QStringLiteral("検索用の索引（足りない1個）"));
        QCOMPARE(roster::describe(m[1]), QStringLiteral("変更履歴"));
        QCOMPARE(roster::describe(m[2]), QStringLiteral("削除したカードの画像"));
        roster::addMissing(r.db(), m, rosterScriptFolder());
        QVERIFY(roster::missingAdditions(r.db()).isEmpty());
        QVERIFY(history::kept(r.db()));
        r.exec(QStringLiteral("update T_MEISI set SIMEI_MAE = 'b' where M_NO = 1"));
        QCOMPARE(kinds(history::ofCard(r.db(), 1)), QStringLiteral("U"));
        // A part made before (an upgrade that stopped) is completed.
        r.exec(QStringLiteral("drop trigger T_KANREN_RIREKI"));
        m = roster::missingAdditions(r.db());
        QCOMPARE(m.size(), 1);
        QCOMPARE(m[0].scripts, QStringList{QStringLiteral("CreateTrg_T_KANREN_RIREKI.sql")});
        roster::addMissing(r.db(), m, rosterScriptFolder());
        // The triggers of an earlier version (whose delete kept no joint
        // names) are made again with the table they now fill.
        r.exec(QStringLiteral("create or alter trigger T_MEISI_RIREKI for T_MEISI active after delete position 90 as begin end"));
        r.exec(QStringLiteral("drop table T_SAKUJYO_RENMEI"));
        m = roster::missingAdditions(r.db());
        QCOMPARE(m.size(), 1);
        QCOMPARE(m[0].scripts, (QStringList{QStringLiteral("CreateTbl_T_SAKUJYO_RENMEI.sql"), QStringLiteral("CreateTrg_T_MEISI_RIREKI.sql")}));
        roster::addMissing(r.db(), m, rosterScriptFolder());
        QVERIFY(roster::missingAdditions(r.db()).isEmpty());
        r.exec(QStringLiteral("delete from T_MEISI where M_NO = 1"));
        QCOMPARE(history::deletedCards(r.db()).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestHistory)
#include "test_history.moc"
