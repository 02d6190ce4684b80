// 履歴 and 削除したカード through their buttons, on real rosters, with the
// scripted prompter answering.
#include "app/card_form_widget.h"
#include "app/rireki.h"
#include "app/sakujyo_meisi.h"
#include "core/card.h"
#include "core/cardform.h"
#include "db/cardstore.h"
#include "db/links.h"
#include "db/renmei.h"
#include "support/roster_fixture.h"
#include "support/scripted_prompter.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

namespace {

// Builds a card record with only the surname, given name and company columns set; every other
// column stays an empty string, so the record differs only in these three fields.
card::Record cardOf(const QString &sei, const QString &mei, const QString &kaisya)
{
    // The list is sized to the full column count up front, so each index that columnIndex returns
    // already has a slot to assign.
    QStringList t(card::kColumnCount);
    t[card::columnIndex(QStringLiteral("SIMEI_MAE"))] = sei;
    t[card::columnIndex(QStringLiteral("SIMEI_ATO"))] = mei;
    t[card::columnIndex(QStringLiteral("KAISYA_NAME"))] = kaisya;
    return cardform::toRecord(t, 0);
}

// The captions of the fields marked as changed in the version shown.
QStringList marked(const Trireki &d)
{
    // Turns the column indexes the version's form marks into their captions, in the order
    // markedColumns gives them, so a test can compare against a plain list of captions.
    QStringList out;
    for (int i : d.Form_version->markedColumns())
        out << card::caption(i);
    return out;
}

// The text a field of the version's card form shows, and its tooltip.
QLineEdit *field(const Trireki &d, const char *column)
{
    // The editor for a column may be the line edit itself or a widget holding one; in the second
    // case the first QLineEdit child is the one returned.
    QWidget *w = d.Form_version->editor(column);
    auto *e = qobject_cast<QLineEdit *>(w);
    return e ? e : w->findChild<QLineEdit *>();
}

// A roster with a card written three times: 山田商事, then a TEL, then
// 山田物産 (stood: the card after each), and its 履歴 open.
struct ThreeVersions {
    // Members are built in declaration order: the store needs the roster's connection, and n is
    // set by adding the card before the prompter exists. The tests unpack the five members by
    // structured binding, so their order must match r, store, stood, n, p.
    TempRoster r;
    CardStore store{r.db()};
    QList<card::Record> stood;
    int n = store.add(cardOf(QStringLiteral("山田"), QStringLiteral("太郎"), QStringLiteral("山田商事")), {}).number;
    ScriptedPrompter p;
    ThreeVersions()
    {
        // stood[0] is the card read back after the add, so it holds the values the store actually
        // saved. After the two writes, stood has three entries matching the three history rows.
        stood << *store.readCard(n);
        write("C_TEL", QStringLiteral("03-1111-2222"));
        write("KAISYA_NAME", QStringLiteral("山田物産"));
    }
    // Each write copies the newest stood version, changes one column, and passes the previous
    // version as the card's old state. It then appends the card as re-read from the store.
    void write(const char *column, const QString &value)
    {
        card::Record c = stood.last();
        c.set(column, value);
        store.update(c, stood.last(), nullptr);
        stood << *store.readCard(n);
    }
};

}  // namespace

class TestRireki : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setupEmbeddedFirebird(); }

    void versionsAndRestore()
    {
        ThreeVersions t;
        // Binds by reference into the fixture, so p below is the same prompter the dialog asks.
        auto &[r, store, stood, n, p] = t;
        Trireki d(r.db(), n);
        // Three writes give three rows, newest first: row 0 is the company change (変更) and row 2
        // is the add (追加). Column 4 names the field that was changed.
        QCOMPARE(d.Grid_rireki->rowCount(), 3);
        QCOMPARE(d.Grid_rireki->item(0, 3)->text(), QStringLiteral("変更"));
        QCOMPARE(d.Grid_rireki->item(2, 3)->text(), QStringLiteral("追加"));
        QCOMPARE(d.Grid_rireki->item(0, 4)->text(), card::caption("KAISYA_NAME"));
        // Newest first; the changed fields are marked, before and after side by side.
        QCOMPARE(marked(d), QStringList{card::caption("KAISYA_NAME")});
        QCOMPARE(field(d, "KAISYA_NAME")->text(), QStringLiteral("山田物産"));
        QCOMPARE(field(d, "KAISYA_NAME")->toolTip(), QStringLiteral("前の版: 山田商事"));
        QVERIFY(field(d, "KAISYA_NAME")->isReadOnly());
        QCOMPARE(field(d, "SIMEI_MAE")->toolTip(), QString());
        // Selecting row 1 shows the TEL version, so only that field is marked.
        d.Grid_rireki->setCurrentCell(1, 0);
        QCOMPARE(marked(d), QStringList{card::caption("C_TEL")});

        // The first version written back: the card is as it was added.
        d.Grid_rireki->setCurrentCell(2, 0);
        // One true answers the confirmation that the restore button asks.
        p.answers << true;
        d.Button_modosu->click();
        QVERIFY2(p.errors.isEmpty(), qPrintable(p.errors.join(QLatin1Char('\n'))));
        QCOMPARE(p.infos, QStringList{QStringLiteral("この版に戻しました。")});
        QVERIFY(d.restored());
        // Restoring row 2 writes back the card as it was added, so its values equal stood[0].
        QVERIFY(card::sameValues(*store.readCard(n), stood[0]));
        // It is a change of its own, at the top, with both fields.
        QCOMPARE(d.Grid_rireki->rowCount(), 4);
        // Relative to the newest version, the restore takes back both the TEL and the company, so
        // two fields are marked.
        QCOMPARE(marked(d).size(), 2);

        // Declined: nothing written.
        p.clear();
        d.Grid_rireki->setCurrentCell(1, 0);
        d.Button_modosu->click();
        QCOMPARE(p.asked.size(), 1);
        QVERIFY(card::sameValues(*store.readCard(n), stood[0]));
        QCOMPARE(d.Grid_rireki->rowCount(), 4);
    }

    // Another workstation changed the card after the history was shown:
    // the version is not written, the usual reload offer is made.
    void restoreRefusedOverAConcurrentChange()
    {
        ThreeVersions t;
        auto &[r, store, stood, n, p] = t;
        Trireki d(r.db(), n);
        {
            // A second connection to the same roster writes BIKO, and it closes at the end of the
            // scope. The dialog's history is now behind the stored card.
            fb::Database other;
            other.setConnectionFrom(r.db());
            other.open();
            CardStore theirs(other);
            card::Record c = *theirs.readCard(n);
            c.set("BIKO", QStringLiteral("他の端末の備考"));
            theirs.update(c, *theirs.readCard(n), nullptr);
        }
        d.Grid_rireki->setCurrentCell(2, 0);
        // The first answer confirms the restore; the second accepts the reload that is offered
        // after the refusal.
        p.answers << true << true;  // restore, then reload
        d.Button_modosu->click();
        QCOMPARE(p.asked.size(), 2);
        QVERIFY2(p.asked[1].contains(QStringLiteral("他の端末で変更")), qPrintable(p.asked[1]));
        QVERIFY(p.infos.isEmpty());
        // Nothing was restored: the other connection's BIKO and the newest company are both still
        // in the store.
        QVERIFY(!d.restored());
        QCOMPARE(store.readCard(n)->text("BIKO"), QStringLiteral("他の端末の備考"));
        QCOMPARE(store.readCard(n)->text("KAISYA_NAME"), QStringLiteral("山田物産"));
        // Reloaded: the other's change is the newest version.
        QCOMPARE(d.Grid_rireki->rowCount(), 4);
        QCOMPARE(marked(d), QStringList{card::caption("BIKO")});
    }

    void undelete_data()
    {
        QTest::addColumn<bool>("numberReused");
        QTest::newRow("number free") << false;
        QTest::newRow("number reused") << true;
    }

    void undelete()
    {
        QFETCH(bool, numberReused);
        TempRoster r;
        // Category 3 must exist so that the middle card can be filed under it, which lets the test
        // check that the link comes back.
        r.exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (3, '取引先')"));
        CardStore store(r.db());
        // Of three cards only the middle one is deleted, so the deleted-cards grid has exactly one
        // row.
        store.add(cardOf(QStringLiteral("佐藤"), QStringLiteral("一郎"), QStringLiteral("佐藤工業")), {});
        const int n = store.add(cardOf(QStringLiteral("鈴木"), QStringLiteral("花子"), QStringLiteral("鈴木商店")), {3}).number;
        store.add(cardOf(QStringLiteral("高田"), QStringLiteral("次郎"), QString()), {});
        const QList<renmei::Name> family{{QStringLiteral("一郎"), QStringLiteral("くん")}};
        // The family names stored for n must come back with the card.
        renmei::write(r.db(), n, family);
        store.deleteCard(n);
        // In the reused case the store hands the freed number n to a new card, so the undelete has
        // to choose another number.
        if (numberReused)
            QCOMPARE(store.add(cardOf(QStringLiteral("別人"), QString(), QString()), {}).number, n);

        ScriptedPrompter p;
        Tsakujyo_meisi d(r.db());
        // The grid shows the number in column 0, the surname in column 4 and the company in column
        // 6.
        QCOMPARE(d.Grid_sakujyo->rowCount(), 1);
        QCOMPARE(d.Grid_sakujyo->item(0, 0)->text(), QString::number(n));
        QCOMPARE(d.Grid_sakujyo->item(0, 4)->text(), QStringLiteral("鈴木"));
        QCOMPARE(d.Grid_sakujyo->item(0, 6)->text(), QStringLiteral("鈴木商店"));
        d.Grid_sakujyo->setCurrentCell(0, 0);
        p.answers << true;
        d.Button_modosu->click();
        QVERIFY2(p.errors.isEmpty(), qPrintable(p.errors.join(QLatin1Char('\n'))));
        QCOMPARE(d.broughtBack().size(), 1);
        const int back = d.broughtBack().first();
        // The card gets back its own number only when n is still free.
        QCOMPARE(back == n, !numberReused);
        QCOMPARE(p.infos.size(), 1);
        if (numberReused)
            QCOMPARE(p.infos[0], QStringLiteral("No %1 は他のカードが使っているため、新しい番号 No %2 で元に戻しました。").arg(n).arg(back));
        else
            QCOMPARE(p.infos[0], QStringLiteral("No %1 を元に戻しました。").arg(n));
        QCOMPARE(store.readCard(back)->text("SIMEI_MAE"), QStringLiteral("鈴木"));
        // The category link follows the card to its new number, and no T_SAKUJYO_NO row remains
        // for that number.
        QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_KANREN where M_NO = %1 and CAT_NO = 3").arg(back)).toInt(), 1);
        QCOMPARE(r.scalar(QStringLiteral("select count(*) from T_SAKUJYO_NO where M_NO = %1").arg(back)).toInt(), 0);
        QCOMPARE(renmei::read(r.db(), back), family);
        if (numberReused) {
            // The card that took n is left untouched and gains none of the restored family names.
            QCOMPARE(store.readCard(n)->text("SIMEI_MAE"), QStringLiteral("別人"));
            QVERIFY(renmei::read(r.db(), n).isEmpty());
        }
        // Once the only row is gone, the restore button is disabled.
        QCOMPARE(d.Grid_sakujyo->rowCount(), 0);
        QVERIFY(!d.Button_modosu->isEnabled());
    }
};

QTEST_MAIN(TestRireki)
#include "test_rireki.moc"
