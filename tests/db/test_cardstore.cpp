// Card save and delete with the reuse of freed numbers, against real rosters.
#include "core/cardform.h"
#include "core/shortdate.h"
#include "core/error.h"
#include "db/cardstore.h"
#include "db/firebird.h"
#include "db/links.h"
#include "support/roster_fixture.h"

#include <QLocale>
#include "support/save_faults.h"

#include <QElapsedTimer>
#include <QtTest>

#include <chrono>
#include <thread>

namespace {
// Runs one read in its own transaction and returns the first column of every row as ints. The
// transaction is rolled back after reading, so the helpers leave no transaction open to hold up
// the saves under test.
QList<int> ints(TempRoster &r, const QString &sql)
{
    fb::Transaction tx(r.db());
    fb::Query q(r.db(), tx);
    q.setSql(sql);
    q.exec();
    QList<int> out;
    while (q.next())
        out << q.value(0).toInt();
    q.close();
    tx.rollback();
    return out;
}
// Card numbers in ascending order, so comparisons with list literals do not depend on storage
// order.
QList<int> cards(TempRoster &r) { return ints(r, QStringLiteral("select M_NO from T_MEISI order by M_NO")); }
// Numbers on the freed list, ascending; the tests check here that a number given out is taken off
// the list and a deleted one is put on it.
QList<int> freed(TempRoster &r) { return ints(r, QStringLiteral("select M_NO from T_SAKUJYO_NO order by M_NO")); }
// Category numbers linked to card m, ascending; m is an int formatted into the SQL, so it needs no
// quoting.
QList<int> links(TempRoster &r, int m)
{
    return ints(r, QStringLiteral("select CAT_NO from T_KANREN where M_NO = %1 order by CAT_NO").arg(m));
}

// A record from an otherwise blank form row of kColumnCount cells with only SIMEI_MAE filled;
// tests use it where the number a save gets matters more than the content.
card::Record named(const QString &sei)
{
    QStringList t(card::kColumnCount);
    t[card::columnIndex(QStringLiteral("SIMEI_MAE"))] = sei;
    return cardform::toRecord(t, 0);
}

// 登録 over card no as it stands now (as loaded just before).
CardStore::Saved updateCard(CardStore &store, int no, card::Record r, const QList<int> &ticks)
{
    // M_NO is set on the copy so the update targets card no. The card as read now is passed as the
    // before-state; when readCard finds nothing, the new record stands in for it, which is how the
    // deleted-card tests reach update at all.
    r.set("M_NO", no);
    return store.update(r, store.readCard(no).value_or(r), &ticks);
}
}  // namespace

// Each slot builds its own TempRoster, so rows one test inserts never reach another.
class TestCardStore : public QObject {
    Q_OBJECT
private slots:
    // Runs once before any slot, since every TempRoster below needs the embedded server set up.
    void initTestCase() { setupEmbeddedFirebird(); }
    void numberChoice_data();
    void numberChoice();
    void emptyFormAddsEmptyCard();
    void recordRoundTrip();
    void updateOfDeletedCardWritesItBack_data();
    void updateOfDeletedCardWritesItBack();
    void writeFailsWholeOrNothing_data();
    void writeFailsWholeOrNothing();
    void otherProgramTakesNumbers_data();
    void otherProgramTakesNumbers();
    void untickAllLeavesNoLink();
    void deleteCardLinksAndFreedOnce();
    void deleteOfMissingCardTouchesNothing();
    void badInputWritesNothing_data();
    void badInputWritesNothing();
    void dates_data();
    void dates();
    void typedDates_data();
    void typedDates();
    void largeNumbers();
    void postalCodeOnAdd_data();
    void postalCodeOnAdd();
};

void TestCardStore::numberChoice_data()
{
    QTest::addColumn<QList<int>>("existing");
    QTest::addColumn<QList<int>>("freedNumbers");
    QTest::addColumn<QList<int>>("expected");  // numbers of successive adds
    QTest::newRow("empty roster") << QList<int>{} << QList<int>{} << QList<int>{1, 2};
    // Worked row: the first add takes the smallest freed number 3, the second 7, and with the
    // freed list then empty the third takes the highest plus one, 10 + 1 = 11.
    QTest::newRow("freed 3 and 7, highest 10") << QList<int>{1, 2, 4, 5, 6, 8, 9, 10} << QList<int>{3, 7} << QList<int>{3, 7, 11};
    // A 0 on the freed list is never handed out: with cards 1 and 2 the add gets 2 + 1 = 3, and
    // the 0 stays in the table.
    QTest::newRow("a freed 0 counts as none") << QList<int>{1, 2} << QList<int>{0} << QList<int>{3};
    QTest::newRow("highest deleted and freed: taken again") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9} << QList<int>{10}
                                                           << QList<int>{10, 11};
    // The gaps below 40000 are not filled: with no freed numbers only the highest card counts,
    // giving 40001 and then 40002.
    QTest::newRow("gaps without freed numbers: highest + 1") << QList<int>{2, 40000, 5} << QList<int>{} << QList<int>{40001, 40002};
}

void TestCardStore::numberChoice()
{
    QFETCH(QList<int>, existing);
    QFETCH(QList<int>, freedNumbers);
    QFETCH(QList<int>, expected);
    // With the descending index on M_NO that every roster gets now, and
    // without it (a roster of the older program): the same numbers.
    for (const bool withIndex : {true, false}) {
        // A fresh roster for each pass, so the pass without the index does not see the first
        // pass's cards.
        TempRoster r;
        // Without the index, max(M_NO) falls back to a full scan, which the plan check at the end
        // of the loop confirms.
        if (!withIndex)
            r.exec(QStringLiteral("drop index IX_T_MEISI_M_NO_DESC"));
        // Rows inserted directly with only M_NO, not through CardStore, stand for cards already in
        // the roster.
        for (int m : existing)
            r.exec(QStringLiteral("insert into T_MEISI (M_NO) values (:m)"), {{"m", m}});
        for (int m : freedNumbers)
            r.exec(QStringLiteral("insert into T_SAKUJYO_NO (M_NO) values (:m)"), {{"m", m}});
        CardStore store(r.db());
        QList<int> got;
        // One add per expected number on the same store, so each add must see the number the
        // previous one took.
        for (int i = 0; i < expected.size(); ++i)
            got << store.add(named(QStringLiteral("x")), {}).number;
        QCOMPARE(got, expected);
        // Every freed number given out must be gone from the freed list afterwards. The freed-0
        // row is skipped because its 0 is never taken and so remains.
        if (!freedNumbers.contains(0))
            QCOMPARE(freed(r), QList<int>{});
        // The highest number comes from the descending index, not a scan.
        fb::Transaction tx(r.db());
        // The query is only prepared for its plan and never run.
        fb::Query q(r.db(), tx);
        q.setSql(QStringLiteral("select max(M_NO) as M_NO from T_MEISI;"));
        QCOMPARE(q.plan(), withIndex ? QStringLiteral("PLAN (T_MEISI ORDER IX_T_MEISI_M_NO_DESC)") : QStringLiteral("PLAN (T_MEISI NATURAL)"));
    }
}

void TestCardStore::emptyFormAddsEmptyCard()
{
    TempRoster r;
    CardStore store(r.db());
    // Every cell of the form is empty.
    const card::Record rec = cardform::toRecord(QStringList(card::kColumnCount), 0);
    const CardStore::Saved s = store.add(rec, {});
    QCOMPARE(s.number, 1);
    QVERIFY(s.added);
    // The blanks are stored as a null date, 0 for KAISYA_ZENGO and empty strings for the text
    // columns, not as nulls.
    QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_MEISI where TOROKUBI is null and KAISYA_ZENGO = 0 and SIMEI_MAE = '' "
                                     "and P_BIKO = '' and SEX = ''"))
                 .toInt(),
             1);
}

void TestCardStore::recordRoundTrip()
{
    // Every column goes out and comes back as typed, blanks and all.
    TempRoster r;
    CardStore store(r.db());
    // Each text column gets a leading space, the first two letters of its own name and non-ASCII
    // characters, so trimming, swapped columns or a lossy character conversion would each show up
    // as a mismatch.
    QStringList t(card::kColumnCount);
    const auto &cols = card::columns();
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].type == card::ColumnType::Text)
            t[i] = QStringLiteral(" %1 髙～").arg(QString::fromLatin1(cols[i].name).left(2));
    // 29 February of a leap year must survive formatting, storage and reading back unchanged.
    t[card::columnIndex(QStringLiteral("TOROKUBI"))] = cardform::formatDate(QDate(2024, 2, 29));
    t[card::columnIndex(QStringLiteral("KAISYA_ZENGO"))] = QStringLiteral("2");
    // Ticks are given as {5, 3}; the later check expects {3, 5} only because links() sorts them.
    const int no = store.add(cardform::toRecord(t, 0), {5, 3}).number;
    const auto back = store.readCard(no);
    QVERIFY(back);
    QStringList expected = t;
    // Cell 0 of the form row holds the card number, which the add fills in, so the expected row
    // takes the number actually given.
    expected[0] = QString::number(no);
    QCOMPARE(cardform::fromRecord(*back), expected);
    QCOMPARE(links(r, no), (QList<int>{3, 5}));

    // Saved again as an update: same number, ticks rewritten.
    t[card::columnIndex(QStringLiteral("SIMEI_MAE"))] = QStringLiteral("山田");
    // updateCard re-reads the card before updating, the way the screen loads it just before
    // saving.
    const CardStore::Saved s = updateCard(store, no, cardform::toRecord(t, 0), {7});
    QCOMPARE(s.number, no);
    QVERIFY(!s.added);
    QCOMPARE(store.readCard(no)->text("SIMEI_MAE"), QStringLiteral("山田"));
    QCOMPARE(links(r, no), QList<int>{7});
    // The update must not add a row: the roster still holds only the one card.
    QCOMPARE(cards(r), QList<int>{no});
}

void TestCardStore::updateOfDeletedCardWritesItBack_data()
{
    QTest::addColumn<bool>("byDelete");  // deleted through 削除 (its number freed) or by a bare statement
    QTest::newRow("row removed") << false;
    QTest::newRow("deleted by another workstation's 削除") << true;
}

// Card 2 disappears between loading and saving, and the update must insert it again under number
// 2. When 2 was deleted through 削除, it also went onto the freed list, and writing it back must
// take it off, or the next add would be handed 2 while a card holds it.
void TestCardStore::updateOfDeletedCardWritesItBack()
{
    QFETCH(bool, byDelete);
    TempRoster r;
    CardStore store(r.db());
    store.add(named(QStringLiteral("a")), {});
    store.add(named(QStringLiteral("b")), {});
    if (byDelete)
        CardStore(r.db()).deleteCard(2);
    else
        r.exec(QStringLiteral("delete from T_MEISI where M_NO = 2"));
    updateCard(store, 2, named(QStringLiteral("b2")), {1});
    QCOMPARE(cards(r), (QList<int>{1, 2}));
    QCOMPARE(store.readCard(2)->text("SIMEI_MAE"), QStringLiteral("b2"));
    QCOMPARE(links(r, 2), QList<int>{1});
    // Written back, the number is no longer free: the next add takes 3.
    QCOMPARE(freed(r), QList<int>{});
    QCOMPARE(store.add(named(QStringLiteral("c")), {}).number, 3);
}

void TestCardStore::writeFailsWholeOrNothing_data()
{
    QTest::addColumn<QString>("operation");
    // One test row per operation savefaults knows, so each operation it lists gets its own run.
    for (const QString &op : savefaults::operations())
        QTest::newRow(qPrintable(op)) << op;
}

void TestCardStore::writeFailsWholeOrNothing()
{
    QFETCH(QString, operation);
    TempRoster r;
    int steps = 0;
    // Every string returned is a problem that savefaults::run found, printed as the failure
    // message.
    const QStringList problems = savefaults::run(r.db(), operation, &steps);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    // The step count must reach 2, so a run that did next to nothing cannot pass.
    QVERIFY(steps >= 2);
}

void TestCardStore::otherProgramTakesNumbers_data()
{
    // An older program on the same roster takes numbers itself (the freed
    // minimum, else the highest plus 1) and holds them uncommitted while this
    // save runs; then it commits, rolls back, or never ends.
    QTest::addColumn<QList<int>>("cardsBefore");
    QTest::addColumn<QList<int>>("freedBefore");
    QTest::addColumn<QString>("otherSql");  // what the other program holds
    QTest::addColumn<QString>("end");       // commit, rollback, hold
    QTest::addColumn<int>("number");        // what the save gets
    QTest::addColumn<QList<int>>("freedAfter");
    const QString card2 = QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE) values (2, 'old')");
    const QString take2 = QStringLiteral("delete from T_SAKUJYO_NO where M_NO = 2");
    // Card 2 is inserted but not yet committed by the other program; once it commits, the save
    // must not collide and gets 3. If the other program rolls back instead, the save gets 2.
    QTest::newRow("new number committed first") << QList<int>{1} << QList<int>{} << card2 << "commit" << 3 << QList<int>{};
    QTest::newRow("new number rolled back") << QList<int>{1} << QList<int>{} << card2 << "rollback" << 2 << QList<int>{};
    QTest::newRow("new number held past the wait") << QList<int>{1} << QList<int>{} << card2 << "hold" << 3 << QList<int>{};
    // The other program is taking freed number 2 off the list; this save must not take 2 as well
    // while that delete is pending, and when it is committed the save goes on to the highest plus
    // one, 3 + 1 = 4.
    QTest::newRow("freed number taken first") << QList<int>{1, 3} << QList<int>{2} << take2 << "commit" << 4 << QList<int>{};
    QTest::newRow("freed number given back") << QList<int>{1, 3} << QList<int>{2} << take2 << "rollback" << 2 << QList<int>{};
    // Freed 2 is held past the wait, so the save takes the next freed number, 5; 2 is left on the
    // list because the holding transaction is rolled back at the end.
    QTest::newRow("freed number held past the wait")
        << QList<int>{1, 3, 4} << QList<int>{2, 5} << take2 << "hold" << 5 << QList<int>{2};
    // A card written back under a freed number by an older program: the
    // stale row goes, the next number is taken.
    QTest::newRow("freed number a card holds") << QList<int>{1, 2, 3} << QList<int>{2} << QString() << "none" << 4
                                               << QList<int>{};
}

void TestCardStore::otherProgramTakesNumbers()
{
    QFETCH(QList<int>, cardsBefore);
    QFETCH(QList<int>, freedBefore);
    QFETCH(QString, otherSql);
    QFETCH(QString, end);
    QFETCH(int, number);
    QFETCH(QList<int>, freedAfter);
    TempRoster r;
    for (int m : cardsBefore)
        r.exec(QStringLiteral("insert into T_MEISI (M_NO) values (:m)"), {{"m", m}});
    for (int m : freedBefore)
        r.exec(QStringLiteral("insert into T_SAKUJYO_NO (M_NO) values (:m)"), {{"m", m}});
    // A second connection to the same roster file stands for the older program; its transaction is
    // opened and its statement run before the save starts.
    fb::Database other;
    other.setDatabaseName(r.path());
    other.setCredentials(QStringLiteral("SYSDBA"), QStringLiteral("quartzine"));
    other.open();
    {
        fb::Transaction holding(other);  // as the older program writes: snapshot, no wait
        fb::Query q(other, holding);
        if (!otherSql.isEmpty()) {
            q.setSql(otherSql);
            q.exec();
        }
        // The save runs on its own thread, because it can wait on the held row, and on this thread
        // that wait would keep the commit or rollback below from ever being sent.
        CardStore store(r.db());
        int got = 0;
        QString error;
        QElapsedTimer t;
        t.start();
        // got and error are captured by reference and read only after join.
        std::thread saving([&] {
            try {
                got = store.add(named(QStringLiteral("x")), {1}).number;
            } catch (const AppError &e) {
                error = e.message();
            }
        });
        // For commit and rollback, the other side ends after 300 ms while the save waits. For
        // hold, it ends only after the save returns, so the save must stop waiting by itself and
        // take a different number.
        if (end != QLatin1String("hold")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the save waits meanwhile
            if (end == QLatin1String("commit"))
                holding.commit();
            else
                holding.rollback();
        }
        saving.join();
        // The elapsed time is only logged, never checked.
        qInfo("saved as %d after %lld ms", got, t.elapsed());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(got, number);
        QCOMPARE(r.scalar(QStringLiteral("select SIMEI_MAE from T_MEISI where M_NO = :m"), {{"m", number}}).toString(),
                 QStringLiteral("x"));
        QCOMPARE(links(r, number), QList<int>{1});
        // In the hold case this ends the other program's transaction, so the freed list checked
        // next shows its held number given back.
        holding.rollback();
        QCOMPARE(freed(r), freedAfter);
    }
    // Closed after the block, so the holding transaction and its query are destroyed before their
    // database.
    other.close();
}

void TestCardStore::untickAllLeavesNoLink()
{
    TempRoster r;
    CardStore store(r.db());
    const int no = store.add(named(QStringLiteral("a")), {1, 2, 3}).number;
    QCOMPARE(links(r, no).size(), 3);
    // An update with an empty tick list must remove every link of the card, not keep the old ones.
    updateCard(store, no, named(QStringLiteral("a")), {});
    QCOMPARE(links(r, no), QList<int>{});
}

void TestCardStore::deleteCardLinksAndFreedOnce()
{
    TempRoster r;
    CardStore store(r.db());
    for (int i = 0; i < 10; ++i)
        store.add(named(QStringLiteral("c%1").arg(i)), {i % 3 + 1});
    r.exec(QStringLiteral("insert into T_SAKUJYO_NO (M_NO) values (10)"));  // already recorded: stays once
    // Removes card 10 and its links and records 10 as freed; since 10 was already on the list, it
    // must appear only once.
    store.deleteCard(10);
    QCOMPARE(cards(r).size(), 9);
    QCOMPARE(links(r, 10), QList<int>{});
    QCOMPARE(freed(r), QList<int>{10});
    // The highest card deleted: the next add takes its number again.
    QCOMPARE(store.add(named(QStringLiteral("n")), {}).number, 10);
    // Taking 10 again emptied the freed list, so deleting 4 leaves exactly {4}.
    store.deleteCard(4);
    QCOMPARE(freed(r), QList<int>{4});
    // No link may remain whose card is gone, across all cards and not only 4 and 10.
    QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_KANREN k where not exists (select 1 from T_MEISI m where m.M_NO = k.M_NO)")).toInt(), 0);
}

void TestCardStore::deleteOfMissingCardTouchesNothing()
{
    TempRoster r;
    CardStore store(r.db());
    // A link to card 5 while there is no card 5.
    r.exec(QStringLiteral("insert into T_KANREN (M_NO, CAT_NO) values (5, 1)"));
    // Deleting a card that does not exist must throw and must neither remove its orphan link nor
    // put 5 on the freed list.
    QVERIFY_THROWS_EXCEPTION(AppError, store.deleteCard(5));
    QCOMPARE(links(r, 5), QList<int>{1});
    QCOMPARE(freed(r), QList<int>{});
}

void TestCardStore::badInputWritesNothing_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("inMessage");
    QTest::newRow("date not a date") << "TOROKUBI" << "2024/13/45x" << "日付";
    // 101 full-width characters, one over the 100-character limit the message names.
    QTest::newRow("over-long name") << "SIMEI_MAE" << QString(101, QChar(0x5C71)) << "「姓」が長すぎます。全角100文字／半角200文字";
    // A character with no Shift-JIS form must be named in the message itself.
    QTest::newRow("no Shift-JIS form") << "SIMEI_ATO" << QStringLiteral("😀") << "😀";
    QTest::newRow("position label not a number") << "KAISYA_ZENGO" << "x" << "位置";
}

void TestCardStore::badInputWritesNothing()
{
    QFETCH(QString, column);
    QFETCH(QString, text);
    QFETCH(QString, inMessage);
    TempRoster r;
    // Cards 1 and 3 with 2 freed: a save that got as far as taking a number would take 2 and clear
    // it from the freed list, which the checks below would catch.
    r.exec(QStringLiteral("insert into T_MEISI (M_NO) values (1)"));
    r.exec(QStringLiteral("insert into T_MEISI (M_NO) values (3)"));
    r.exec(QStringLiteral("insert into T_SAKUJYO_NO (M_NO) values (2)"));
    QStringList t(card::kColumnCount);
    t[card::columnIndex(column)] = text;
    try {
        CardStore store(r.db());
        store.add(cardform::toRecord(t, 0), {1});
        QFAIL("saved");
    } catch (const AppError &e) {
        // For the date row the message must quote the text as typed; for the other rows it must
        // hold the expected phrase.
        if (column == QLatin1String("TOROKUBI"))
            QVERIFY2(e.message().contains(text), qPrintable(e.message()));
        else
            QVERIFY2(e.message().contains(inMessage), qPrintable(e.message()));
    }
    // The freed number is still free, nothing written.
    QCOMPARE(freed(r), QList<int>{2});
    QCOMPARE(cards(r), (QList<int>{1, 3}));
    QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_KANREN")).toInt(), 0);
}

void TestCardStore::dates_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("C") << "C";
    QTest::newRow("ja_JP") << "ja_JP";
    QTest::newRow("en_US") << "en_US";
}

void TestCardStore::dates()
{
    QFETCH(QString, locale);
    const QLocale saved;
    // Each row sets a different default locale, so formatting and parsing must give the same date
    // whatever the system locale is.
    QLocale::setDefault(QLocale(locale));
    const QDate d(2031, 12, 3);
    // The format-then-parse round trip must return the same date.
    QCOMPARE(cardform::parseDate(cardform::formatDate(d)).value(), d);
    // An empty text means no date, not an error.
    QVERIFY(!cardform::parseDate(QString()).has_value());
    QVERIFY_THROWS_EXCEPTION(AppError, cardform::parseDate(QStringLiteral("あした")));
    // The system's own short form with a two-digit year reads as this century.
    const QString sys = QLocale().toString(d, QLocale().dateFormat(QLocale::ShortFormat));
    QCOMPARE(cardform::parseDate(sys).value(), d);
    // The default locale is put back so later tests run under the locale they started with.
    QLocale::setDefault(saved);
}

void TestCardStore::typedDates_data()
{
    // What Japanese users type for a date; a null date means refused, and
    // the message then holds inMessage.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("inMessage");
    const QDate jan5(2024, 1, 5);
    QTest::newRow("yyyy/MM/dd") << "2024/01/05" << jan5 << "";
    QTest::newRow("yyyy/M/d") << "2024/1/5" << jan5 << "";
    QTest::newRow("hyphens") << "2024-1-5" << jan5 << "";
    QTest::newRow("dots") << "2024.1.5" << jan5 << "";
    QTest::newRow("eight digits") << "20240105" << jan5 << "";
    QTest::newRow("kanji") << "2024年1月5日" << jan5 << "";
    QTest::newRow("full-width digits") << "２０２４／１／５" << jan5 << "";
    QTest::newRow("spaces around") << " 2024/1/5 " << jan5 << "";
    QTest::newRow("two-digit year") << "24/1/5" << jan5 << "";
    QTest::newRow("令和 kanji") << "令和6年1月5日" << jan5 << "";
    QTest::newRow("R dots") << "R6.1.5" << jan5 << "";
    QTest::newRow("R slashes") << "R6/1/5" << jan5 << "";
    QTest::newRow("r lower case") << "r6.1.5" << jan5 << "";
    QTest::newRow("full-width Ｒ") << "Ｒ６．１．５" << jan5 << "";
    QTest::newRow("ligature ㋿") << "㋿6年1月5日" << jan5 << "";
    // The 元 rows read 元年 as year 1, the first year of an era; the boundary rows sit on each era's
    // first or last day.
    QTest::newRow("令和元年 first day") << "令和元年5月1日" << QDate(2019, 5, 1) << "";
    QTest::newRow("R元") << "R元.5.1" << QDate(2019, 5, 1) << "";
    QTest::newRow("H31 last day") << "H31.4.30" << QDate(2019, 4, 30) << "";
    QTest::newRow("平成元年 first day") << "平成元年1月8日" << QDate(1989, 1, 8) << "";
    QTest::newRow("昭和64 last day") << "S64.1.7" << QDate(1989, 1, 7) << "";
    QTest::newRow("昭和 kanji") << "昭和50年10月1日" << QDate(1975, 10, 1) << "";
    QTest::newRow("大正") << "T15.12.24" << QDate(1926, 12, 24) << "";
    QTest::newRow("明治") << "明治45年7月29日" << QDate(1912, 7, 29) << "";
    // Refusals: R1.4.30 lies before 令和 began, so it is refused with the era named in the message
    // rather than read as a 平成 date.
    QTest::newRow("R1.4.30 before 令和") << "R1.4.30" << QDate() << "令和の期間";
    QTest::newRow("H31.5.1 after 平成") << "H31.5.1" << QDate() << "平成の期間";
    QTest::newRow("平成元年1月7日") << "平成元年1月7日" << QDate() << "平成の期間";
    QTest::newRow("H32") << "H32.1.1" << QDate() << "平成の期間";
    // Year 0 of an era, an impossible day and an impossible month are refused as unreadable, not
    // as out of the era's range.
    QTest::newRow("year 0") << "R0.1.1" << QDate() << "日付として読めません";
    QTest::newRow("Feb 30") << "2024/2/30" << QDate() << "日付として読めません";
    QTest::newRow("month 13") << "20241305" << QDate() << "日付として読めません";
    QTest::newRow("unknown era") << "X6.1.5" << QDate() << "日付として読めません";
    QTest::newRow("mixed separators") << "2024/1-5" << QDate() << "日付として読めません";
    QTest::newRow("words") << "あした" << QDate() << "日付として読めません";
}

void TestCardStore::typedDates()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QFETCH(QString, inMessage);
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    // The guard restores the default locale even when a failing QCOMPARE returns early from the
    // slot.
    const auto restore = qScopeGuard([&] { QLocale::setDefault(saved); });
    QString why;
    // parseShortDate must give the expected date, or an invalid one for a refusal, with the reason
    // in why.
    QCOMPARE(parseShortDate(text, &why), date);
    if (date.isValid()) {
        QCOMPARE(cardform::parseDate(text).value(), date);
        // Stored and shown as always.
        QCOMPARE(cardform::formatDate(date), date.toString(QStringLiteral("yyyy/MM/dd")));
    } else {
        QVERIFY2(why.contains(inMessage) && why.contains(text), qPrintable(why));
        // parseDate must refuse the same texts, and its AppError message must be the very text
        // parseShortDate gave.
        try {
            cardform::parseDate(text);
            QFAIL("read as a date");
        } catch (const AppError &e) {
            QCOMPARE(e.message(), why);
        }
    }
}

void TestCardStore::largeNumbers()
{
    // Card numbers above 32767 load and save like any other.
    TempRoster r;
    r.exec(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE) values (40000, 'a')"));
    CardStore store(r.db());
    // With 40000 the highest card, the add takes 40000 + 1 = 40001.
    QCOMPARE(store.add(named(QStringLiteral("b")), {2}).number, 40001);
    updateCard(store, 40000, named(QStringLiteral("a2")), {1});
    QCOMPARE(store.readCard(40000)->text("SIMEI_MAE"), QStringLiteral("a2"));
    // The number read back must stay 40000 and not be cut to a smaller integer type.
    QCOMPARE(store.readCard(40000)->value("M_NO").toInt(), 40000);
    QCOMPARE(links(r, 40000), QList<int>{1});
    store.deleteCard(40000);
    // Deleting records the large number on the freed list like any other.
    QCOMPARE(freed(r), QList<int>{40000});
}

void TestCardStore::postalCodeOnAdd_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("seven digits") << "5300001" << "530-0001";
    // Full-width digits become half-width and the long vowel mark becomes the hyphen.
    QTest::newRow("full width with a long vowel mark") << "０４８ー１７２４" << "048-1724";
    QTest::newRow("as stored") << "900-8505" << "900-8505";
    // A five-digit foreign code is not a Japanese code and is stored as typed.
    QTest::newRow("foreign") << "10115" << "10115";
    QTest::newRow("empty") << "" << "";
}

// Every new card (screens, import, meisi-cli cards add) keeps a Japanese
// code as NNN-NNNN in half-width digits.
void TestCardStore::postalCodeOnAdd()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    TempRoster r;
    CardStore store(r.db());
    card::Record rec = named(QStringLiteral("山田"));
    // All three postal columns get the same text, so each must be converted on its own.
    for (const char *col : {"C_YUBIN", "C_R_YUBIN", "P_YUBIN"})
        rec.set(col, typed);
    const int no = store.add(rec, {}).number;
    const std::optional<card::Record> back = store.readCard(no);
    QVERIFY(back);
    for (const char *col : {"C_YUBIN", "C_R_YUBIN", "P_YUBIN"})
        QCOMPARE(back->text(col), stored);
}

QTEST_GUILESS_MAIN(TestCardStore)
#include "test_cardstore.moc"
