// The cached row set against a real roster: sending additions, key changes
// and deletions through the row statements, refusals that keep the edits,
// commit keeping the list, rollback discarding.
#include "core/error.h"
#include "db/row_statements.h"
#include "db/rowset.h"
#include "db/rowsetmodel.h"
#include "support/roster_fixture.h"

#include <QtTest>

namespace {

// Rows come back ordered by reading, not by insertion or name, which readsInStatementOrder relies
// on.
const QString kSelect = QStringLiteral("select * from T_GYOSYU order by GYOSYU_YOMI;");

// name -> reading, as committed in the roster
QMap<QString, QString> industries(TempRoster &r)
{
    // Reads through a transaction of its own, so only what other transactions have committed
    // shows. It rolls back because it only reads.
    fb::Transaction tx(r.db());
    fb::Query q(r.db(), tx);
    q.setSql(QStringLiteral("select GYOSYU_NAME, GYOSYU_YOMI from T_GYOSYU"));
    q.exec();
    QMap<QString, QString> m;
    while (q.next())
        m.insert(q.text(0), q.text(1));
    q.close();
    tx.rollback();
    return m;
}

void seed(TempRoster &r, const QList<QPair<QString, QString>> &rows)
{
    for (const auto &[name, yomi] : rows)
        r.exec(QStringLiteral("insert into T_GYOSYU (GYOSYU_NAME, GYOSYU_YOMI) values (:n, :y)"),
               {{QStringLiteral("n"), name}, {QStringLiteral("y"), yomi}});
}

// Searches current values, edits included, and returns the first match, or -1 when no row has that
// name.
int rowOf(const fb::RowSet &rs, const QString &name)
{
    for (int i = 0; i < rs.rowCount(); ++i)
        if (rs.value(i, QStringLiteral("GYOSYU_NAME")).toString() == name)
            return i;
    return -1;
}

// tx is declared before rs, so it is built first and rs gets a live transaction. Destruction runs
// in reverse, so rs goes before tx.
struct Gyosyu {
    fb::Transaction tx;
    fb::RowSet rs;
    explicit Gyosyu(fb::Database &db) : tx(db), rs(db, tx)
    {
        rs.setSelectSql(kSelect);
        rs.setStatements(roster::rowStatements(QStringLiteral("T_GYOSYU")));
        // Limits of 50 with a label. refusedValueSendsNothing expects the label in the message for
        // a value that is too long.
        rs.setColumnLimit(QStringLiteral("GYOSYU_NAME"), 50, QStringLiteral("業種名"));
        rs.setColumnLimit(QStringLiteral("GYOSYU_YOMI"), 50, QStringLiteral("ヨミ"));
    }
};

}  // namespace

class TestRowSet : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        setupEmbeddedFirebird();
        // One roster serves every case in the class. init empties the table before each case, and
        // cleanupTestCase drops the roster.
        m_roster = std::make_unique<TempRoster>();
    }
    void cleanupTestCase() { m_roster.reset(); }
    // Each case starts from an empty industry table.
    void init() { m_roster->exec(QStringLiteral("delete from T_GYOSYU")); }

    void addRenameDeleteSend();
    void readsInStatementOrder();
    void refusedKeyKeepsEdits();
    void refusedValueSendsNothing_data();
    void refusedValueSendsNothing();
    void keysWithAwkwardTextFindTheirRow_data();
    void keysWithAwkwardTextFindTheirRow();
    void commitRetainingKeepsListAndTransaction();
    void rollbackDiscards();
    void blankAppendedRowIsNotSent();
    void rowGoneUnderneathIsReported();
    void cancelUpdatesRestoresRows();
    void modelEditsReachTheRowSet();

private:
    std::unique_ptr<TempRoster> m_roster;
};

void TestRowSet::addRenameDeleteSend()
{
    TempRoster &r = *m_roster;
    seed(r, {{QStringLiteral("建設"), QStringLiteral("ケンセツ")},
             {QStringLiteral("小売"), QStringLiteral("コウリ")},
             {QStringLiteral("製造"), QStringLiteral("セイゾウ")}});
    Gyosyu g(r.db());
    g.rs.open();
    QCOMPARE(g.rs.rowCount(), 3);

    // Three pending edits of different kinds: an addition, a change to the key of a read row, and
    // a deletion.
    const int a = g.rs.appendRow();
    g.rs.setValue(a, QStringLiteral("GYOSYU_NAME"), QStringLiteral("運輸"));
    g.rs.setValue(a, QStringLiteral("GYOSYU_YOMI"), QStringLiteral("ウンユ"));
    const int k = rowOf(g.rs, QStringLiteral("小売"));
    g.rs.setValue(k, QStringLiteral("GYOSYU_NAME"), QStringLiteral("小売業"));  // the key itself
    g.rs.deleteRow(rowOf(g.rs, QStringLiteral("製造")));
    QVERIFY(g.rs.hasPendingChanges());
    // Nothing reaches the roster before the send.
    QCOMPARE(industries(r).size(), 3);

    // The send clears the pending state, but only the commit makes the rows visible to the
    // separate read in industries.
    g.rs.applyUpdates();
    QVERIFY(!g.rs.hasPendingChanges());
    g.rs.commit();

    const QMap<QString, QString> expected{{QStringLiteral("建設"), QStringLiteral("ケンセツ")},
                                          {QStringLiteral("小売業"), QStringLiteral("コウリ")},
                                          {QStringLiteral("運輸"), QStringLiteral("ウンユ")}};
    QCOMPARE(industries(r), expected);

    // The sent rows are now "as read": a second rename finds the new key.
    g.rs.setValue(rowOf(g.rs, QStringLiteral("小売業")), QStringLiteral("GYOSYU_NAME"), QStringLiteral("小売"));
    g.rs.applyUpdates();
    g.rs.commit();
    QVERIFY(industries(r).contains(QStringLiteral("小売")));
    QVERIFY(!industries(r).contains(QStringLiteral("小売業")));
}

void TestRowSet::readsInStatementOrder()
{
    TempRoster &r = *m_roster;
    // The readings ウ, ア and イ sort as ア, イ, ウ, so the names come back C, A, B rather than in
    // insertion or name order.
    seed(r, {{QStringLiteral("B"), QStringLiteral("ウ")}, {QStringLiteral("C"), QStringLiteral("ア")},
             {QStringLiteral("A"), QStringLiteral("イ")}});
    Gyosyu g(r.db());
    g.rs.open();
    QStringList names;
    for (int i = 0; i < g.rs.rowCount(); ++i)
        names << g.rs.value(i, 0).toString();
    QCOMPARE(names, (QStringList{QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")}));
    // select * yields exactly the table's two columns, in table order.
    QCOMPARE(g.rs.columnNames(), (QStringList{QStringLiteral("GYOSYU_NAME"), QStringLiteral("GYOSYU_YOMI")}));
}

void TestRowSet::refusedKeyKeepsEdits()
{
    TempRoster &r = *m_roster;
    seed(r, {{QStringLiteral("建設"), QStringLiteral("ケンセツ")}, {QStringLiteral("小売"), QStringLiteral("コウリ")}});
    Gyosyu g(r.db());
    g.rs.open();
    // A rename that would succeed, then an addition the key refuses.
    g.rs.setValue(rowOf(g.rs, QStringLiteral("建設")), QStringLiteral("GYOSYU_YOMI"), QStringLiteral("ケンセツギョウ"));
    // The appended 小売 duplicates an existing key, so the send is refused after the reading change
    // has already gone out.
    const int a = g.rs.appendRow();
    g.rs.setValue(a, QStringLiteral("GYOSYU_NAME"), QStringLiteral("小売"));
    g.rs.setValue(a, QStringLiteral("GYOSYU_YOMI"), QStringLiteral("コウリ2"));

    bool refused = false;
    try {
        g.rs.applyUpdates();
    } catch (const AppError &e) {
        refused = true;
        QVERIFY2(!e.message().isEmpty(), "the server's message is carried");
    }
    QVERIFY(refused);
    // Every edit is still pending, the appended row still there.
    QVERIFY(g.rs.hasPendingChanges());
    // Two rows read plus the appended one, which is still marked as appended.
    QCOMPARE(g.rs.rowCount(), 3);
    QVERIFY(g.rs.isAppended(a));
    QCOMPARE(g.rs.value(a, QStringLiteral("GYOSYU_YOMI")).toString(), QStringLiteral("コウリ2"));
    // The rename that went out before the refusal was taken back with it.
    g.rs.commitRetaining();
    QCOMPARE(industries(r).value(QStringLiteral("建設")), QStringLiteral("ケンセツ"));

    // Mended, the same send goes through.
    g.rs.setValue(a, QStringLiteral("GYOSYU_NAME"), QStringLiteral("小売(通販)"));
    g.rs.applyUpdates();
    g.rs.commit();
    const auto m = industries(r);
    QCOMPARE(m.value(QStringLiteral("建設")), QStringLiteral("ケンセツギョウ"));
    QCOMPARE(m.value(QStringLiteral("小売(通販)")), QStringLiteral("コウリ2"));
    QCOMPARE(m.size(), 3);
}

void TestRowSet::refusedValueSendsNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mentions");
    // Each of the 26 characters takes two bytes in code page 932, so 52 bytes exceed the 50-byte
    // limit and the message names the column's label.
    QTest::newRow("26 double-byte characters") << QString(26, QChar(0x696D)) << QStringLiteral("業種名");
    // This text has no code page 932 form, and the message quotes its first character.
    QTest::newRow("no code page 932 form") << QStringLiteral("한국") << QStringLiteral("한");
}

void TestRowSet::refusedValueSendsNothing()
{
    QFETCH(QString, name);
    QFETCH(QString, mentions);
    TempRoster &r = *m_roster;
    seed(r, {{QStringLiteral("建設"), QStringLiteral("ケンセツ")}});
    Gyosyu g(r.db());
    g.rs.open();
    // The deletion is queued before the bad addition. Since the table still has one row after the
    // commit, a refused send sends none of its edits.
    g.rs.deleteRow(0);
    const int a = g.rs.appendRow();
    g.rs.setValue(a, 0, name);
    try {
        g.rs.applyUpdates();
        QFAIL("the value was sent");
    } catch (const AppError &e) {
        QVERIFY2(e.message().contains(mentions), qPrintable(e.message()));
    }
    QCOMPARE(g.rs.value(a, 0).toString(), name);
    QVERIFY(g.rs.hasPendingChanges());
    g.rs.commit();
    QCOMPARE(industries(r).size(), 1);  // the deletion did not go either
}

void TestRowSet::keysWithAwkwardTextFindTheirRow_data()
{
    QTest::addColumn<QString>("name");
    // Each row's key has text that could be misread if written into statement text: quotes, LIKE
    // wildcards, IBM extension kanji, wave dash, circled digits.
    QTest::newRow("quote") << QStringLiteral("O'Reilly's");
    QTest::newRow("percent and underscore") << QStringLiteral("100%_卸");
    QTest::newRow("IBM extension kanji") << QStringLiteral("髙﨑商店");
    QTest::newRow("wave dash and circled digit") << QStringLiteral("①～③");
    // 25 two-byte characters make exactly 50 bytes, the limit, so this key is accepted.
    QTest::newRow("25 double-byte characters") << QString(25, QChar(0x5546));
}

void TestRowSet::keysWithAwkwardTextFindTheirRow()
{
    QFETCH(QString, name);
    TempRoster &r = *m_roster;
    seed(r, {{QStringLiteral("建設"), QStringLiteral("ケンセツ")}});
    {
        // Each block builds its own Gyosyu, so the second block reads the row back from the roster
        // and not from the first row set's cache.
        Gyosyu g(r.db());
        g.rs.open();
        const int a = g.rs.appendRow();
        g.rs.setValue(a, 0, name);
        g.rs.setValue(a, 1, QStringLiteral("ア"));
        g.rs.applyUpdates();
        g.rs.commit();
    }
    QVERIFY(industries(r).contains(name));
    {
        // Read back, then change the reading and delete: both find the row
        // by its key as read.
        Gyosyu g(r.db());
        g.rs.open();
        const int row = rowOf(g.rs, name);
        QVERIFY(row >= 0);
        g.rs.setValue(row, 1, QStringLiteral("イ"));
        g.rs.applyUpdates();
        g.rs.commit();
        QCOMPARE(industries(r).value(name), QStringLiteral("イ"));
        // Reopened so the row is looked up afresh before the deletion is sent.
        g.rs.open();
        g.rs.deleteRow(rowOf(g.rs, name));
        g.rs.applyUpdates();
        g.rs.commit();
    }
    QVERIFY(!industries(r).contains(name));
    QCOMPARE(industries(r).size(), 1);
}

void TestRowSet::commitRetainingKeepsListAndTransaction()
{
    TempRoster &r = *m_roster;
    seed(r, {{QStringLiteral("建設"), QStringLiteral("ケンセツ")}});
    Gyosyu g(r.db());
    g.rs.open();
    const int a = g.rs.appendRow();
    g.rs.setValue(a, 0, QStringLiteral("金融"));
    g.rs.applyUpdates();
    g.rs.commitRetaining();
    // After commitRetaining the transaction and the open row set remain, with the appended row
    // still in place.
    QVERIFY(g.tx.isActive());
    QVERIFY(g.rs.isOpen());
    QCOMPARE(g.rs.rowCount(), 2);
    QCOMPARE(g.rs.value(a, 0).toString(), QStringLiteral("金融"));
    QVERIFY(industries(r).contains(QStringLiteral("金融")));  // committed: others see it

    // Going on from where it stands: the row just added can be renamed.
    g.rs.setValue(a, 0, QStringLiteral("金融・保険"));
    // The rename of the just-committed row is sent, then rolled back. Rollback closes the row set,
    // and the roster keeps 金融.
    g.rs.applyUpdates();
    g.rs.rollback();
    QVERIFY(!g.rs.isOpen());
    const auto m = industries(r);
    QVERIFY(m.contains(QStringLiteral("金融")));
    QVERIFY(!m.contains(QStringLiteral("金融・保険")));
}

void TestRowSet::rollbackDiscards()
{
    TempRoster &r = *m_roster;
    seed(r, {{QStringLiteral("建設"), QStringLiteral("ケンセツ")}, {QStringLiteral("小売"), QStringLiteral("コウリ")}});
    const auto before = industries(r);
    Gyosyu g(r.db());
    g.rs.open();
    g.rs.deleteRow(0);
    const int a = g.rs.appendRow();
    g.rs.setValue(a, 0, QStringLiteral("医療"));
    g.rs.applyUpdates();  // sent but not committed
    g.rs.rollback();
    // Rollback drops every cached row and ends the transaction, and the roster is as it was
    // before.
    QCOMPARE(g.rs.rowCount(), 0);
    QVERIFY(!g.tx.isActive());
    QCOMPARE(industries(r), before);
    // A new open reads the roster as it is.
    g.rs.open();
    QCOMPARE(g.rs.rowCount(), 2);
}

void TestRowSet::blankAppendedRowIsNotSent()
{
    TempRoster &r = *m_roster;
    Gyosyu g(r.db());
    g.rs.open();
    const int a = g.rs.appendRow();
    g.rs.setValue(a, 0, QString());  // typed and cleared
    // Clearing the only value typed into an appended row leaves no pending change, so nothing is
    // sent and the row stays in the set.
    QVERIFY(!g.rs.hasPendingChanges());
    g.rs.applyUpdates();
    g.rs.commit();
    QCOMPARE(industries(r).size(), 0);
    QCOMPARE(g.rs.rowCount(), 1);  // still on the screen, to be filled in later
}

void TestRowSet::rowGoneUnderneathIsReported()
{
    TempRoster &r = *m_roster;
    seed(r, {{QStringLiteral("建設"), QStringLiteral("ケンセツ")}});
    Gyosyu g(r.db());
    g.rs.open();
    g.rs.commit();
    // Another workstation deletes the row.
    r.exec(QStringLiteral("delete from T_GYOSYU"));
    g.rs.setValue(0, 1, QStringLiteral("ケン"));
    // The update finds no row with the key as read and throws, and the edit stays pending.
    QVERIFY_THROWS_EXCEPTION(AppError, g.rs.applyUpdates());
    QVERIFY(g.rs.hasPendingChanges());
}

void TestRowSet::cancelUpdatesRestoresRows()
{
    TempRoster &r = *m_roster;
    seed(r, {{QStringLiteral("建設"), QStringLiteral("ケンセツ")}, {QStringLiteral("小売"), QStringLiteral("コウリ")}});
    Gyosyu g(r.db());
    g.rs.open();
    g.rs.setValue(0, 1, QStringLiteral("X"));
    g.rs.deleteRow(1);
    g.rs.appendRow();
    // Undoes the value edit, the deletion and the addition alike, so the row count and values
    // match what was read.
    g.rs.cancelUpdates();
    QCOMPARE(g.rs.rowCount(), 2);
    QVERIFY(!g.rs.hasPendingChanges());
    QCOMPARE(g.rs.value(0, 1).toString(), g.rs.oldValue(0, 1).toString());
    QVERIFY(g.rs.value(0, 1).toString() != QStringLiteral("X"));
}

void TestRowSet::modelEditsReachTheRowSet()
{
    TempRoster &r = *m_roster;
    seed(r, {{QStringLiteral("建設"), QStringLiteral("ケンセツ")}});
    Gyosyu g(r.db());
    // Each column gives a field, a header and whether it is editable. The third column has no
    // field behind it and cannot be edited.
    fb::RowSetModel m(g.rs, {{QStringLiteral("GYOSYU_NAME"), QStringLiteral("業種名"), true},
                             {QStringLiteral("GYOSYU_YOMI"), QStringLiteral("ヨミ"), true},
                             {QString(), QStringLiteral("選択"), false}});
    m.open();
    QCOMPARE(m.rowCount(), 1);
    QCOMPARE(m.columnCount(), 3);
    QCOMPARE(m.headerData(1, Qt::Horizontal).toString(), QStringLiteral("ヨミ"));
    QVERIFY(!(m.flags(m.index(0, 2)) & Qt::ItemIsEditable));
    const int a = m.appendRow();
    QVERIFY(m.setData(m.index(a, 0), QStringLiteral("農業")));
    QVERIFY(m.setData(m.index(a, 1), QStringLiteral("ノウギョウ")));
    // The model's count drops to 1, so a deleted row is no longer shown. Sending through g.rs
    // shows that the model's edits went to the row set.
    m.deleteRow(0);
    QCOMPARE(m.rowCount(), 1);
    g.rs.applyUpdates();
    g.rs.commit();
    const QMap<QString, QString> expected{{QStringLiteral("農業"), QStringLiteral("ノウギョウ")}};
    QCOMPARE(industries(r), expected);
}

QTEST_GUILESS_MAIN(TestRowSet)
#include "test_rowset.moc"
