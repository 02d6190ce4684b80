// The category update plan: which statements for which rows, in which order,
// and what the roster holds after running it (a real roster from the
// delivered scripts).
#include "core/catg_plan.h"
#include "db/catg_update.h"
#include "support/roster_fixture.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

using catg::WorkRow;

namespace {

// "no|name|ticked|no as loaded"
QList<WorkRow> parseRows(const QStringList &lines)
{
    // Splits each line on '|' into number, name, ticked flag and number as loaded; only "1" counts
    // as ticked. The format has no escaping, so test names must not contain '|'.
    QList<WorkRow> rows;
    for (const QString &s : lines) {
        const QStringList f = s.split(QLatin1Char('|'));
        WorkRow r;
        r.catNo = f[0].toInt();
        r.catName = f[1];
        r.sakujyo = f[2] == QLatin1String("1");
        r.catNoMae = f[3].toInt();
        rows.append(r);
    }
    return rows;
}

// Each statement in short: "C-3" delete category 3, "L-3" delete its links,
// "C 3>T1" category 3 to the first temporary, "C T1>5 name" category written
// with number 5 and its name, "L 3>5" links moved, "C+7 name" insert.
QStringList shortForm(const catg::Plan &plan)
{
    QStringList out;
    // Each negative number, a temporary, is renamed T1, T2, … in order of first appearance, so
    // plans compare without depending on the exact temporary values.
    QHash<QString, QString> temps;
    auto n = [&temps](const QString &s) {
        // Non-negative numbers are real category numbers and pass through unchanged.
        if (!s.startsWith(QLatin1Char('-')))
            return s;
        if (!temps.contains(s))
            temps.insert(s, QStringLiteral("T%1").arg(temps.size() + 1));
        return temps.value(s);
    };
    // The patterns follow the exact spacing of the generated statements; \s+ covers the padded
    // gaps after the table or column name.
    static const QRegularExpression del(QStringLiteral("^delete from (T_CATG_SIMP|T_KANREN)\\s+where CAT_NO =(-?\\d+) ;$"));
    static const QRegularExpression upd(QStringLiteral("^update (T_CATG_SIMP|T_KANREN) set CAT_NO\\s+= (-?\\d+)(,CAT_NAME.*)? where CAT_NO = (-?\\d+) ;$"));
    static const QRegularExpression ins(QStringLiteral("^insert into T_CATG_SIMP \\(CAT_NO,CAT_NAME,CAT_RYAKUSYO,USER_BUNRUI\\) values \\((\\d+),:CAT_NAME,:CAT_RYAKUSYO,:USER_BUNRUI\\);$"));
    for (const catg::Statement &s : plan.statements) {
        const QString name = s.params.value(QStringLiteral("CAT_NAME")).toString();
        const bool cat = s.target == catg::Target::Categories;
        // Each statement must run under the transaction for its table; a mismatch returns a
        // one-entry list that cannot equal any expected plan.
        if (auto m = del.match(s.sql); m.hasMatch()) {
            if ((m.captured(1) == QLatin1String("T_CATG_SIMP")) != cat)
                return {QStringLiteral("wrong transaction: ") + s.sql};
            out << QStringLiteral("%1-%2").arg(cat ? QStringLiteral("C") : QStringLiteral("L"), m.captured(2));
        } else if (auto m = upd.match(s.sql); m.hasMatch()) {
            if ((m.captured(1) == QLatin1String("T_CATG_SIMP")) != cat)
                return {QStringLiteral("wrong transaction: ") + s.sql};
            // Capture 4 is the number in the where clause (old), capture 2 the number set (new),
            // printed as old>new.
            QString t = QStringLiteral("%1 %2>%3").arg(cat ? QStringLiteral("C") : QStringLiteral("L"), n(m.captured(4)), n(m.captured(2)));
            // A non-empty capture 3 means the update also writes the name, so the name parameter
            // is shown.
            if (!m.captured(3).isEmpty())
                t += QLatin1Char(' ') + name;
            out << t;
        } else if (auto m = ins.match(s.sql); m.hasMatch() && cat) {
            out << QStringLiteral("C+%1 %2").arg(m.captured(1), name);
        } else {
            // Unrecognised statements are kept in the output, so a failing comparison shows them.
            out << QStringLiteral("unexpected: ") + s.sql;
        }
    }
    return out;
}

}  // namespace

// One roster is shared by all slots; each data-driven test reseeds it first.
class TestCatgPlan : public QObject {
    Q_OBJECT
private:
    // Created in initTestCase and destroyed in cleanupTestCase.
    std::unique_ptr<TempRoster> m_roster;

    // "no:name" categories and "card:no" links.
    void seed(const QStringList &cats, const QStringList &links)
    {
        // Both tables are emptied first so rows from earlier rows or tests cannot leak in.
        m_roster->exec(QStringLiteral("delete from T_CATG_SIMP"));
        m_roster->exec(QStringLiteral("delete from T_KANREN"));
        for (const QString &c : cats) {
            const QStringList f = c.split(QLatin1Char(':'));
            // The short name is 略 plus the number, so catsAfter shows which original category a
            // row came from after renumbering.
            m_roster->exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME, CAT_RYAKUSYO) values (:n, :name, :r)"),
                           {{QStringLiteral("n"), f[0].toInt()}, {QStringLiteral("name"), f[1]},
                            {QStringLiteral("r"), QStringLiteral("略") + f[0]}});
        }
        for (const QString &l : links) {
            const QStringList f = l.split(QLatin1Char(':'));
            m_roster->exec(QStringLiteral("insert into T_KANREN (M_NO, CAT_NO) values (:m, :c)"),
                           {{QStringLiteral("m"), f[0].toInt()}, {QStringLiteral("c"), f[1].toInt()}});
        }
    }

    QStringList categories()
    {
        fb::Transaction tx(m_roster->db());
        fb::Query q(m_roster->db(), tx);
        q.setSql(QStringLiteral("select CAT_NO, CAT_NAME, CAT_RYAKUSYO from T_CATG_SIMP order by CAT_NO"));
        q.exec();
        QStringList out;
        while (q.next())
            out << QStringLiteral("%1:%2:%3").arg(q.value(0).toInt()).arg(q.text(1), q.text(2));
        return out;
    }

    QStringList links()
    {
        fb::Transaction tx(m_roster->db());
        fb::Query q(m_roster->db(), tx);
        q.setSql(QStringLiteral("select M_NO, CAT_NO from T_KANREN order by M_NO, CAT_NO"));
        q.exec();
        QStringList out;
        while (q.next())
            out << QStringLiteral("%1:%2").arg(q.value(0).toInt()).arg(q.value(1).toInt());
        return out;
    }

private slots:
    void initTestCase() { m_roster = std::make_unique<TempRoster>(); }
    void cleanupTestCase() { m_roster.reset(); }

    void plan_data()
    {
        QTest::addColumn<QStringList>("cats");      // roster before: "no:name"
        QTest::addColumn<QStringList>("lnks");      // links before: "card:no"
        QTest::addColumn<QStringList>("rows");      // work rows after editing
        QTest::addColumn<int>("refusedRow");
        QTest::addColumn<QStringList>("plan");
        QTest::addColumn<QStringList>("catsAfter");  // "no:name:short name"
        QTest::addColumn<QStringList>("lnksAfter");

        QTest::newRow("rename, same number")
            << QStringList{"3:営業", "4:総務"} << QStringList{"1:3", "2:4"}
            << QStringList{"3|営業部|0|3", "4|総務|0|4"} << -1
            << QStringList{"C 3>3 営業部", "L 3>3", "C 4>4 総務", "L 4>4"}
            << QStringList{"3:営業部:略3", "4:総務:略4"} << QStringList{"1:3", "2:4"};
        QTest::newRow("added without a number")
            << QStringList{"3:営業"} << QStringList{"1:3"}
            << QStringList{"0|新しい分類|0|0", "3|営業|0|3"} << -1
            << QStringList{"C 3>3 営業", "L 3>3"}
            << QStringList{"3:営業:略3"} << QStringList{"1:3"};
        // A ticked row keeping number 3 while another row also takes 3 is refused at row 1; the
        // plan is empty and the roster unchanged.
        QTest::newRow("ticked number given to another row")
            << QStringList{"3:営業", "5:総務"} << QStringList{"1:3", "1:5"}
            << QStringList{"3|営業|1|3", "3|総務|0|5"} << 1
            << QStringList{}
            << QStringList{"3:営業:略3", "5:総務:略5"} << QStringList{"1:3", "1:5"};
        // Two rows with the same name, both kept, are inserted with empty short names.
        QTest::newRow("same name twice (answered Yes)")
            << QStringList{} << QStringList{}
            << QStringList{"1|取引先|0|0", "2|取引先|0|0"} << -1
            << QStringList{"C+1 取引先", "C+2 取引先"}
            << QStringList{"1:取引先:", "2:取引先:"} << QStringList{};
        // A row whose number was cleared to 0 gets no statement, so category 3 and its link stay
        // as they were.
        QTest::newRow("number cleared to 0")
            << QStringList{"3:営業", "4:総務"} << QStringList{"1:3"}
            << QStringList{"0|営業改|0|3", "4|総務|0|4"} << -1
            << QStringList{"C 4>4 総務", "L 4>4"}
            << QStringList{"3:営業:略3", "4:総務:略4"} << QStringList{"1:3"};
        QTest::newRow("cleared number taken by another row")
            << QStringList{"3:営業", "5:総務"} << QStringList{"1:3", "2:5"}
            << QStringList{"0|営業|0|3", "3|総務|0|5"} << 1
            << QStringList{}
            << QStringList{"3:営業:略3", "5:総務:略5"} << QStringList{"1:3", "2:5"};
        // Quotes pass as parameters untouched; the doubled quote in it''s is stored doubled.
        QTest::newRow("quote in a name")
            << QStringList{"3:営業"} << QStringList{}
            << QStringList{"3|O'Neil's|0|3", "7|it''s|0|0"} << -1
            << QStringList{"C 3>3 O'Neil's", "L 3>3", "C+7 it''s"}
            << QStringList{"3:O'Neil's:略3", "7:it''s:"} << QStringList{};
        QTest::newRow("empty roster")
            << QStringList{} << QStringList{} << QStringList{} << -1 << QStringList{}
            << QStringList{} << QStringList{};
        QTest::newRow("delete with links")
            << QStringList{"3:営業", "5:総務"} << QStringList{"1:3", "1:5", "2:3"}
            << QStringList{"3|営業|1|3", "5|総務|0|5"} << -1
            << QStringList{"C-3", "L-3", "C 5>5 総務", "L 5>5"}
            << QStringList{"5:総務:略5"} << QStringList{"1:5"};
        // Both numbers are in use, so each category and its links first move to a temporary, then
        // each temporary to its target; moving 3 straight to 5 would collide with 5.
        QTest::newRow("exchange 3 and 5")
            << QStringList{"3:営業", "5:総務"} << QStringList{"1:3", "2:5", "3:3", "3:5"}
            << QStringList{"5|営業|0|3", "3|総務|0|5"} << -1
            << QStringList{"C 3>T1", "L 3>T1", "C 5>T2", "L 5>T2", "C T1>5 営業", "L T1>5", "C T2>3 総務", "L T2>3"}
            << QStringList{"3:総務:略5", "5:営業:略3"} << QStringList{"1:5", "2:3", "3:3", "3:5"};
        QTest::newRow("shift 1,2,3 to 2,3,4")
            << QStringList{"1:A", "2:B", "3:C"} << QStringList{"10:1", "10:3", "11:2", "12:3"}
            << QStringList{"2|A|0|1", "3|B|0|2", "4|C|0|3"} << -1
            << QStringList{"C 1>T1", "L 1>T1", "C 2>T2", "L 2>T2", "C 3>T3", "L 3>T3",
                           "C T1>2 A", "L T1>2", "C T2>3 B", "L T2>3", "C T3>4 C", "L T3>4"}
            << QStringList{"2:A:略1", "3:B:略2", "4:C:略3"} << QStringList{"10:2", "10:4", "11:3", "12:4"};
        // The ticked row 5 is deleted with its links first, and only then does 3 move through a
        // temporary to 5. Card 1's link to the old 5 goes with the delete, and card 2's link to 5
        // is gone too.
        QTest::newRow("number of a later ticked row taken over")
            << QStringList{"3:営業", "5:総務"} << QStringList{"1:3", "1:5", "2:5"}
            << QStringList{"5|営業|0|3", "0|総務|1|5"} << -1
            << QStringList{"C-5", "L-5", "C 3>T1", "L 3>T1", "C T1>5 営業", "L T1>5"}
            << QStringList{"5:営業:略3"} << QStringList{"1:5"};
        // Category 3 is moved to 8 before the new row is inserted under the now free number 3.
        QTest::newRow("new row on a freed number")
            << QStringList{"3:営業"} << QStringList{"1:3"}
            << QStringList{"3|新規|0|0", "8|営業|0|3"} << -1
            << QStringList{"C 3>T1", "L 3>T1", "C T1>8 営業", "L T1>8", "C+3 新規"}
            << QStringList{"3:新規:", "8:営業:略3"} << QStringList{"1:8"};
    }

    void plan()
    {
        QFETCH(QStringList, cats);
        QFETCH(QStringList, lnks);
        QFETCH(QStringList, rows);
        QFETCH(int, refusedRow);
        QFETCH(QStringList, plan);
        QFETCH(QStringList, catsAfter);
        QFETCH(QStringList, lnksAfter);

        // Each row reseeds the shared roster before planning.
        seed(cats, lnks);
        // The rows as the screen holds them: loaded, then edited.
        fb::Transaction txRead(m_roster->db());
        const QList<WorkRow> loaded = catg::loadCategories(m_roster->db(), txRead);
        QList<WorkRow> work = parseRows(rows);
        for (WorkRow &w : work)
            for (const WorkRow &l : loaded)
                if (w.catNoMae != 0 && l.catNoMae == w.catNoMae) {
                    w.catRyakusyo = l.catRyakusyo;
                    w.userBunrui = l.userBunrui;
                }

        const catg::Plan p = catg::planUpdate(work);
        QCOMPARE(p.refusedRow, refusedRow);
        QCOMPARE(shortForm(p), plan);
        // The refusal text is checked only when it is the duplicate-number message.
        if (refusedRow == 1 && p.refusal.startsWith(QStringLiteral("カテゴリＮＯが重複")))
            QCOMPARE(p.refusal, QStringLiteral("カテゴリＮＯが重複しています。)"));

        fb::Transaction txCat(m_roster->db());
        // A refused plan must make runPlan throw; either way txCat must end inactive, and the
        // roster is compared afterwards.
        if (p.refused())
            QVERIFY_THROWS_EXCEPTION(AppError, catg::runPlan(m_roster->db(), txCat, p));
        else
            catg::runPlan(m_roster->db(), txCat, p);
        QVERIFY(!txCat.isActive());
        QCOMPARE(categories(), catsAfter);
        QCOMPARE(links(), lnksAfter);
    }

    // The texts as the screen sends them: spacing kept, values as parameters.
    void statementTexts()
    {
        // Category 3 keeps its number under a new name, 9 is new and 4 is ticked: the deletes come
        // first, then the update of 3 and its links, then the insert.
        QList<WorkRow> rows = parseRows({"3|a'b|0|3", "9|新|0|0", "4|x|1|4"});
        rows[0].catRyakusyo = QStringLiteral("略");
        const catg::Plan p = catg::planUpdate(rows);
        QCOMPARE(p.statements.size(), 5);
        QCOMPARE(p.statements[0].sql, QStringLiteral("delete from T_CATG_SIMP where CAT_NO =4 ;"));
        // The two spaces before "where" are part of the expected text.
        QCOMPARE(p.statements[1].sql, QStringLiteral("delete from T_KANREN  where CAT_NO =4 ;"));
        QCOMPARE(p.statements[2].sql,
                 QStringLiteral("update T_CATG_SIMP set CAT_NO       = 3,CAT_NAME     = :CAT_NAME,CAT_RYAKUSYO = :CAT_RYAKUSYO,"
                                "USER_BUNRUI  = :USER_BUNRUI where CAT_NO = 3 ;"));
        QCOMPARE(p.statements[2].params.value(QStringLiteral("CAT_NAME")).toString(), QStringLiteral("a'b"));
        QCOMPARE(p.statements[2].params.value(QStringLiteral("CAT_RYAKUSYO")).toString(), QStringLiteral("略"));
        QCOMPARE(p.statements[3].sql, QStringLiteral("update T_KANREN set CAT_NO       = 3 where CAT_NO = 3 ;"));
        QCOMPARE(p.statements[4].sql,
                 QStringLiteral("insert into T_CATG_SIMP (CAT_NO,CAT_NAME,CAT_RYAKUSYO,USER_BUNRUI) values (9,:CAT_NAME,:CAT_RYAKUSYO,:USER_BUNRUI);"));
    }

    // Temporaries never meet a number in use, even negative ones.
    void temporariesAvoidKnownNumbers()
    {
        // Numbers at the bottom of the negative range; the new row (0 as loaded) needs no
        // temporary, so only the other two rows get one.
        const QList<WorkRow> rows = parseRows({"-32767|a|0|-32768", "-32768|b|0|-32767", "-32766|c|0|0"});
        const catg::Plan p = catg::planUpdate(rows);
        static const QRegularExpression tmp(QStringLiteral("^update T_CATG_SIMP set CAT_NO\\s+= (-?\\d+) where"));
        QList<int> temps;
        for (const catg::Statement &s : p.statements)
            if (auto m = tmp.match(s.sql); m.hasMatch())
                temps << m.captured(1).toInt();
        // The temporaries must be -32765 and -32764, neither of which any row uses as a current or
        // loaded number.
        QCOMPARE(temps, (QList<int>{-32765, -32764}));
    }

    // A statement the server refuses: both transactions rolled back, the
    // roster exactly as before, the server's message passed on.
    void failingStatementRollsBackBoth_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("message");
        // The exchange runs first, then the long name fails.
        QTest::newRow("name over 50 bytes")
            << QStringList{"5|営業|0|3", "3|総務|0|5", "0|x|0|0", QStringLiteral("9|%1|0|0").arg(QString(26, QChar(0x5206)))}
            << QStringLiteral("truncation");
        // 7 is taken meanwhile by another workstation.
        QTest::newRow("number taken meanwhile")
            << QStringList{"5|営業|0|3", "3|総務|0|5", "7|新|0|0"} << QStringLiteral("PRIMARY");
    }

    void failingStatementRollsBackBoth()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, message);
        seed({"3:営業", "5:総務"}, {"1:3", "2:5", "3:3", "3:5"});
        const QStringList linksBefore = links();
        // Category 7 is inserted directly, as another workstation would, so the plan's insert of 7
        // hits the primary key.
        if (QTest::currentDataTag() == QLatin1String("number taken meanwhile")) {
            m_roster->exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (7, 'other')"));
        }
        // Read after that insert, so the comparison expects the other workstation's 7 to remain
        // while everything the plan did is undone.
        const QStringList catsMeanwhile = categories();

        const catg::Plan p = catg::planUpdate(parseRows(rows));
        QVERIFY(!p.refused());
        fb::Transaction txCat(m_roster->db());
        QString error;
        try {
            catg::runPlan(m_roster->db(), txCat, p);
        } catch (const AppError &e) {
            error = e.message();
        }
        // Only a fragment of the server's message is matched, ignoring case.
        QVERIFY2(error.contains(message, Qt::CaseInsensitive), qPrintable(error));
        QVERIFY(!txCat.isActive());
        QCOMPARE(categories(), catsMeanwhile);
        QCOMPARE(links(), linksBefore);
    }

    void duplicateNumberRow_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("row");
        QTest::newRow("distinct") << QStringList{"1|a|0|1", "2|b|0|2"} << -1;
        QTest::newRow("zeros are skipped") << QStringList{"0|a|0|1", "0|b|0|2", "0|c|0|0"} << -1;
        // A ticked row's number still counts: the third row repeats 1 from the ticked first row,
        // giving index 2.
        QTest::newRow("ticked rows count") << QStringList{"1|a|1|1", "2|b|0|2", "1|c|0|0"} << 2;
        // The first repeat found is the second 5 at index 2, not the later repeat of 4 at index 3.
        QTest::newRow("first repeat") << QStringList{"4|a|0|1", "5|b|0|2", "5|c|0|0", "4|d|0|0"} << 2;
    }

    void duplicateNumberRow()
    {
        QFETCH(QStringList, rows);
        QFETCH(int, row);
        QCOMPARE(catg::duplicateNumberRow(parseRows(rows)), row);
    }

    // What the screen loads: every category with its use count, by number.
    void loadCategories()
    {
        // Seeded out of number order so the result checks the ordering; category 3 has two links,
        // hence a use count of 2.
        seed({"5:総務", "3:営業"}, {"1:3", "2:3", "2:5"});
        m_roster->exec(QStringLiteral("update T_CATG_SIMP set CAT_RYAKUSYO = null where CAT_NO = 5"));
        fb::Transaction tx(m_roster->db());
        const QList<WorkRow> rows = catg::loadCategories(m_roster->db(), tx);
        // loadCategories ends the transaction it was given.
        QVERIFY(!tx.isActive());
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].catNo, 3);
        QCOMPARE(rows[0].catNoMae, 3);
        QCOMPARE(rows[0].catName, QStringLiteral("営業"));
        QCOMPARE(rows[0].siyoKensu, 2);
        QCOMPARE(rows[1].catNo, 5);
        QCOMPARE(rows[1].siyoKensu, 1);
        QVERIFY(rows[1].catRyakusyo.isNull());
        // A null short name stays null through an update.
        const catg::Plan p = catg::planUpdate(rows);
        fb::Transaction a(m_roster->db());
        catg::runPlan(m_roster->db(), a, p);
        QVERIFY(m_roster->scalar(QStringLiteral("select CAT_RYAKUSYO from T_CATG_SIMP where CAT_NO = 5")).isNull());
    }
};

QTEST_GUILESS_MAIN(TestCatgPlan)
#include "test_catg_plan.moc"
