// The pick-list dialogs: date popup, industry list, phone list and
// company-type list, driven through their controls on a real roster.
#include "app/application.h"
#include "app/datamodule.h"
#include "app/gyosyu_sentaku.h"
#include "app/hiduke_pop.h"
#include "app/kaisya_syurui.h"
#include "app/picklist_grid.h"
#include "app/screens.h"
#include "app/tel_sentaku.h"
#include "core/shortdate.h"
#include "support/station.h"
#include "support/app_env.h"
#include "support/roster_fixture.h"

#include <QCalendarWidget>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// The roster database that the data module holds. Seeding, reading and checking all go through it,
// so they see the same database that the dialogs show.
fb::Database &rosterDb() { return DataModule1()->IBDatabase1; }

// Runs one statement on the roster with named parameters. The default empty map serves statements
// that have no placeholders.
void exec(const QString &sql, const QVariantMap &params = {}) { execIn(rosterDb(), sql, params); }

// Every row of a select, columns joined by '|'.
QStringList rows(const QString &sql)
{
    // Each call opens its own transaction and rolls it back at the end. A check only reads, so it
    // leaves nothing pending behind it.
    fb::Transaction tx(rosterDb());
    fb::Query q(rosterDb(), tx);
    q.setSql(sql);
    q.exec();
    QStringList out;
    while (q.next()) {
        QStringList cols;
        for (int c = 0; c < q.columnCount(); ++c)
            cols << q.text(c);
        // For example, a row with the name 農業 and an empty reading comes out as "農業|", which is
        // the form the industry checks expect.
        out << cols.join(QLatin1Char('|'));
    }
    q.close();
    tx.rollback();
    return out;
}

// Ordered by name, so two snapshots taken before and after a dialog's edits compare equal when
// nothing reached the table, whatever the insertion order was.
QStringList industries() { return rows(QStringLiteral("select GYOSYU_NAME, GYOSYU_YOMI from T_GYOSYU order by GYOSYU_NAME")); }
// Ordered by the number text, so seeding 03, 06-6 and then adding 052 reads back as 03, 052, 06-6.
QStringList phones() { return rows(QStringLiteral("select KENSAKU_TEL from T_KENSAKU_TEL order by KENSAKU_TEL")); }

void seedIndustries()
{
    // Clearing the table first means every case starts from exactly these four industries,
    // whatever an earlier case committed.
    exec(QStringLiteral("delete from T_GYOSYU"));
    // Four names with their readings. The dialog lists them as 運輸, 建設, 小売, 製造, which is the order
    // that the focus checks rely on.
    const QList<QPair<QString, QString>> rows = {{QStringLiteral("建設"), QStringLiteral("ケンセツ")},
                                                 {QStringLiteral("小売"), QStringLiteral("コウリ")},
                                                 {QStringLiteral("製造"), QStringLiteral("セイゾウ")},
                                                 {QStringLiteral("運輸"), QStringLiteral("ウンユ")}};
    for (const auto &[n, y] : rows)
        exec(QStringLiteral("insert into T_GYOSYU (GYOSYU_NAME, GYOSYU_YOMI) values (:n, :y)"),
             {{QStringLiteral("n"), n}, {QStringLiteral("y"), y}});
}

void seedPhones(const QStringList &tels)
{
    // Replaces the whole table with the given numbers. An empty list leaves the table empty.
    exec(QStringLiteral("delete from T_KENSAKU_TEL"));
    for (const QString &t : tels)
        exec(QStringLiteral("insert into T_KENSAKU_TEL (KENSAKU_TEL) values (:t)"), {{QStringLiteral("t"), t}});
}

// Reads the name of the grid's current row from the dialog's model by field name, not from the
// cell text. It returns an empty string when no row is current.
QString focusedName(Tgyosyu_sentaku *d)
{
    const QModelIndex cur = d->cxGrid1DBTableView1->currentIndex();
    return cur.isValid() ? d->model()->fieldValue(cur.row(), QStringLiteral("GYOSYU_NAME")).toString() : QString();
}

void clickCell(QAbstractItemView *view, const QModelIndex &index)
{
    // Scrolling comes first because the visual rect of a row that is off screen lies outside the
    // viewport, and the click would miss it.
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

}  // namespace

// QtTest runs these slots in order. Each _data slot supplies the rows for the test of the same
// name, and init runs before every row.
class TestPicklists : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void datePopupNoDate_data();
    void datePopupNoDate();
    void datePopupOpensOnTypedDate_data();
    void datePopupOpensOnTypedDate();
    void datePopupPicksByDoubleClick_data();
    void datePopupPicksByDoubleClick();

    void industryFocusesHandedName_data();
    void industryFocusesHandedName();
    void industryModoruReturnsHandedName();
    void industryAddedRowPickedThenDiscarded();
    void industryDeleteThenModoruChangesNothing();
    void industryTorokuSendsAndKeepsListOpen();
    void industryExistingKeyReachesErrorReport();
    void industryRowWithoutNameIsRefused();
    void industryCharacterKeyPicks_data();
    void industryCharacterKeyPicks();
    void industryShowStartsAfresh();

    void phoneTorokuReturnsHandedText();
    void phoneDoubleClickPicks();
    void phoneDeleteAsksFirst();
    void phoneCloseDiscards();

    void companyTypeWithoutPick();
    void companyTypePickByClickAndKey_data();
    void companyTypePickByClickAndKey();

    void screenshots();

private:
    // Created once in initTestCase and dropped in cleanupTestCase. The dialogs reached through
    // dialog<> outlive each case, so whatever one case leaves in their in_ and out_ fields is what
    // the next show must reset.
    std::unique_ptr<AppEnv> m_env;
};

void TestPicklists::initTestCase()
{
    // Runs before the environment starts, because starting opens the roster that the next check
    // expects to be open.
    setupEmbeddedFirebird();
    m_env = std::make_unique<AppEnv>();
    // False starts the workstation without showing it. The postcard tests pass the same flag
    // through their own start(show).
    m_env->start(false);
    QVERIFY(rosterDb().isOpen());
    // Every industry case fetches this dialog, so the suite stops here if it cannot be reached.
    QVERIFY(dialog<Tgyosyu_sentaku>());
}

void TestPicklists::cleanupTestCase() { m_env.reset(); }

void TestPicklists::init()
{
    // Clears the prompter's record and any scripted answers, so counts such as asked.size() refer
    // to the current row only.
    m_env->prompter.clear();
    m_env->prompter.answers.clear();
    // Some rows set a Japanese default locale. Resetting to C keeps that setting from carrying
    // into the next row.
    QLocale::setDefault(QLocale::c());
}

// ---- date popup ----

void TestPicklists::datePopupNoDate_data()
{
    // Three texts that the popup cannot read as a date: nothing at all, words, and digits that
    // give no real day (month 13).
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("not a date") << QStringLiteral("あした");
    QTest::newRow("no such day") << QStringLiteral("45/13/21");
}

void TestPicklists::datePopupNoDate()
{
    QFETCH(QString, text);
    auto *d = dialog<Thiduke_pop>();
    d->in_hiduke = text;
    // A non-null date set before show. The final isNull check then proves that the popup drops an
    // earlier pick instead of returning it.
    d->out_hiduke = QDate(2000, 1, 1);  // left over from an earlier pick
    d->show();
    // With no readable date, the calendar selects today and shows today's month.
    QCOMPARE(d->MonthCalendar1->selectedDate(), QDate::currentDate());
    QCOMPARE(d->MonthCalendar1->yearShown(), QDate::currentDate().year());
    QCOMPARE(d->MonthCalendar1->monthShown(), QDate::currentDate().month());
    // Closing by the close box is no pick, so out_hiduke must stay null.
    d->close();  // the close box
    QVERIFY(!d->isVisible());
    QVERIFY(d->out_hiduke.isNull());
}

void TestPicklists::datePopupPicksByDoubleClick_data()
{
    // Each row writes its date in the locale given and expects the popup to read it back under
    // that same default locale.
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QDate>("date");
    QTest::newRow("C locale, two-digit year") << QLocale::c() << QDate(2021, 3, 4);
    QTest::newRow("C locale, last century") << QLocale::c() << QDate(1987, 12, 31);
    QTest::newRow("Japanese") << QLocale(QLocale::Japanese, QLocale::Japan) << QDate(2019, 5, 1);
}

void TestPicklists::datePopupOpensOnTypedDate_data()
{
    // Typed forms that the popup reads, including era letters and era kanji, each with the
    // Gregorian date it must land on. The last row is not taken as a date, so the popup falls back
    // to today.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("date");
    QTest::newRow("no zeros") << "2024/1/5" << QDate(2024, 1, 5);
    QTest::newRow("eight digits") << "20230705" << QDate(2023, 7, 5);
    QTest::newRow("era letter") << "R6.1.5" << QDate(2024, 1, 5);
    QTest::newRow("era kanji, first year") << "平成元年1月8日" << QDate(1989, 1, 8);
    QTest::newRow("not a date: today") << "R1.4.30" << QDate::currentDate();
}

void TestPicklists::datePopupOpensOnTypedDate()
{
    QFETCH(QString, typed);
    QFETCH(QDate, date);
    // Set for every row here, because the era forms are read under the Japanese locale. init puts
    // C back afterwards.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    auto *d = dialog<Thiduke_pop>();
    d->in_hiduke = typed;
    d->show();
    QCOMPARE(d->MonthCalendar1->selectedDate(), date);
    // The shown year and month are checked as well, because a calendar can select a date while
    // still showing another month.
    QCOMPARE(d->MonthCalendar1->yearShown(), date.year());
    QCOMPARE(d->MonthCalendar1->monthShown(), date.month());
    d->close();
}

void TestPicklists::datePopupPicksByDoubleClick()
{
    QFETCH(QLocale, locale);
    QFETCH(QDate, date);
    QLocale::setDefault(locale);
    auto *d = dialog<Thiduke_pop>();
    // shortDateText writes the date as the application would under the current default locale, so
    // each row checks that the popup reads back what the application writes.
    d->in_hiduke = shortDateText(date);
    d->show();
    QCOMPARE(d->MonthCalendar1->selectedDate(), date);
    // Move to the next day and double-click it.
    const QDate next = date.addDays(1);
    // Moves the selection through the API. The double click below must then land on the cell of
    // that day.
    d->MonthCalendar1->setSelectedDate(next);
    // The day grid of QCalendarWidget is an internal QTableView child. It is found by type.
    QTableView *days = d->MonthCalendar1->findChild<QTableView *>();
    QVERIFY(days);
    QModelIndex cell;
    // The outer loop stops once a cell is found. The calendar selects a single day, so at most one
    // cell matches.
    for (int r = 0; r < days->model()->rowCount() && !cell.isValid(); ++r)
        for (int c = 0; c < days->model()->columnCount(); ++c)
            if (days->selectionModel()->isSelected(days->model()->index(r, c)))
                cell = days->model()->index(r, c);
    QVERIFY(cell.isValid());
    // A double click on the day picks it: the popup hides and out_hiduke holds the day.
    QTest::mouseDClick(days->viewport(), Qt::LeftButton, {}, days->visualRect(cell).center());
    QVERIFY(!d->isVisible());
    QCOMPARE(d->out_hiduke, next);

    // The next show starts from no date again.
    d->in_hiduke.clear();
    d->show();
    // out_hiduke is null at show again, so a pick from an earlier show never passes for the
    // current one.
    QVERIFY(d->out_hiduke.isNull());
    d->close();
}

// ---- industry list ----

void TestPicklists::industryFocusesHandedName_data()
{
    QTest::addColumn<QString>("handed");
    // The name handed in, and the row expected to be current after show. A name that is not found,
    // including a mere prefix, leaves the last row current; an empty name leaves the first row
    // current.
    QTest::addColumn<QString>("focused");
    // Shown in order of reading: 運輸, 建設, 小売, 製造.
    QTest::newRow("in the table") << QStringLiteral("小売") << QStringLiteral("小売");
    QTest::newRow("first row") << QStringLiteral("運輸") << QStringLiteral("運輸");
    QTest::newRow("not in the table: last row") << QStringLiteral("農業") << QStringLiteral("製造");
    QTest::newRow("prefix only is no match") << QStringLiteral("小") << QStringLiteral("製造");
    QTest::newRow("empty: first row") << QString() << QStringLiteral("運輸");
}

void TestPicklists::industryFocusesHandedName()
{
    QFETCH(QString, handed);
    QFETCH(QString, focused);
    seedIndustries();
    auto *d = dialog<Tgyosyu_sentaku>();
    d->in_gyosyu_name = handed;
    d->show();
    QCOMPARE(d->model()->rowCount(), 4);
    // The model holds all four rows in reading order, so row 0 is 運輸.
    QCOMPARE(d->model()->fieldValue(0, QStringLiteral("GYOSYU_NAME")).toString(), QStringLiteral("運輸"));
    QCOMPARE(focusedName(d), focused);
    // out_gyosyu_name starts as the handed name. Leaving without a pick therefore returns what was
    // handed in, and the check after close confirms it.
    QCOMPARE(d->out_gyosyu_name, handed);
    d->close();
    QCOMPARE(d->out_gyosyu_name, handed);
}

void TestPicklists::industryModoruReturnsHandedName()
{
    seedIndustries();
    auto *d = dialog<Tgyosyu_sentaku>();
    d->in_gyosyu_name = QStringLiteral("建設");
    d->show();
    // Moving the current row is no pick. 戻る still returns the handed name, not the name of the row
    // under focus.
    d->cxGrid1DBTableView1->setCurrentIndex(d->model()->index(3, 0));  // moved elsewhere
    QTest::mouseClick(d->cxButton_modoru, Qt::LeftButton);
    QVERIFY(!d->isVisible());
    QCOMPARE(d->out_gyosyu_name, QStringLiteral("建設"));
}

void TestPicklists::industryAddedRowPickedThenDiscarded()
{
    seedIndustries();
    const QStringList before = industries();
    auto *d = dialog<Tgyosyu_sentaku>();
    d->in_gyosyu_name = QStringLiteral("建設");
    d->show();
    QTest::mouseClick(d->cxButton_add, Qt::LeftButton);
    // The four seeded rows plus the one just added, which becomes row 4.
    QCOMPARE(d->model()->rowCount(), 5);
    // 業種追加 opens the new row's name for typing.
    auto *editor = qobject_cast<QLineEdit *>(d->cxGrid1DBTableView1->indexWidget(d->model()->index(4, 0)));
    QVERIFY(editor);
    editor->setText(QStringLiteral("農業"));
    // Picked at once with the row's 選択 button, the editor still open.
    clickCell(d->cxGrid1DBTableView1, d->model()->index(4, Tgyosyu_sentaku::ColPick));
    QVERIFY(!d->isVisible());
    QCOMPARE(d->out_gyosyu_name, QStringLiteral("農業"));
    // The dialog returned the typed name, yet the table matches the earlier snapshot: the added
    // row was never written.
    QCOMPARE(industries(), before);
}

void TestPicklists::industryDeleteThenModoruChangesNothing()
{
    seedIndustries();
    const QStringList before = industries();
    auto *d = dialog<Tgyosyu_sentaku>();
    d->in_gyosyu_name = QStringLiteral("小売");
    d->show();
    // The current row (小売, the handed name) leaves the model without a question. 戻る then discards
    // the deletion.
    QTest::mouseClick(d->cxButton_del, Qt::LeftButton);
    QVERIFY(m_env->prompter.asked.isEmpty());  // no question
    QCOMPARE(d->model()->rowCount(), 3);
    QTest::mouseClick(d->cxButton_modoru, Qt::LeftButton);
    QCOMPARE(industries(), before);
    QCOMPARE(d->out_gyosyu_name, QStringLiteral("小売"));
}

// A deletion, an added row and a changed reading all go out with one 登録. The dialog reports
// success once and stays open with four rows.
void TestPicklists::industryTorokuSendsAndKeepsListOpen()
{
    seedIndustries();
    // A card holds the industry name as text.
    exec(QStringLiteral("delete from T_MEISI where M_NO = 9001"));
    exec(QStringLiteral("insert into T_MEISI (M_NO, GYOSYU_NAME) values (9001, :g)"), {{QStringLiteral("g"), QStringLiteral("小売")}});
    auto *d = dialog<Tgyosyu_sentaku>();
    d->in_gyosyu_name = QStringLiteral("小売");
    d->show();
    QTest::mouseClick(d->cxButton_del, Qt::LeftButton);  // 小売 goes
    QTest::mouseClick(d->cxButton_add, Qt::LeftButton);
    // After the deletion the model holds three rows, so the added row is index 3.
    auto *editor = qobject_cast<QLineEdit *>(d->cxGrid1DBTableView1->indexWidget(d->model()->index(3, 0)));
    QVERIFY(editor);
    // The text is still in the editor when 登録 is pressed. The expected table holds 農業 with an
    // empty reading, so 登録 takes the editor's text.
    editor->setText(QStringLiteral("農業"));  // still in the editor when 登録 is pressed
    // After the deletion the rows are 運輸, 建設, 製造, so row 1 column 1 is the reading of 建設.
    d->model()->setData(d->model()->index(1, 1), QStringLiteral("ケンセツギョウ"));  // 建設's reading
    QTest::mouseClick(d->cxButton_upd, Qt::LeftButton);
    QVERIFY(m_env->prompter.errors.isEmpty());
    QCOMPARE(m_env->prompter.infos, QStringList{QStringLiteral("登録しました")});
    QVERIFY(d->isVisible());
    QCOMPARE(d->model()->rowCount(), 4);
    QCOMPARE(industries(), (QStringList{QStringLiteral("運輸|ウンユ"), QStringLiteral("建設|ケンセツギョウ"),
                                        QStringLiteral("製造|セイゾウ"), QStringLiteral("農業|")}));
    // Sent and committed: closing now keeps it.
    d->close();
    QCOMPARE(industries().size(), 4);
    QVERIFY(industries().contains(QStringLiteral("農業|")));
    // Deleting the industry left the card as it was.
    QCOMPARE(rows(QStringLiteral("select GYOSYU_NAME from T_MEISI where M_NO = 9001")), QStringList{QStringLiteral("小売")});
    // Removes the card again so that later cases do not see it.
    exec(QStringLiteral("delete from T_MEISI where M_NO = 9001"));
}

// A duplicate name on 登録 gives exactly one error and no success message. The row keeps its typed
// values so the user can mend it, and the table stays as it was.
void TestPicklists::industryExistingKeyReachesErrorReport()
{
    seedIndustries();
    const QStringList before = industries();
    auto *d = dialog<Tgyosyu_sentaku>();
    d->show();
    QTest::mouseClick(d->cxButton_add, Qt::LeftButton);
    d->cxGrid1DBTableView1->post();
    d->model()->setData(d->model()->index(4, 0), QStringLiteral("建設"));  // exists already
    d->model()->setData(d->model()->index(4, 1), QStringLiteral("ケン"));
    QTest::mouseClick(d->cxButton_upd, Qt::LeftButton);
    QCOMPARE(m_env->prompter.errors.size(), 1);
    QVERIFY(m_env->prompter.infos.isEmpty());
    QVERIFY(d->isVisible());
    QCOMPARE(d->model()->rowCount(), 5);
    QCOMPARE(d->model()->fieldValue(4, QStringLiteral("GYOSYU_YOMI")).toString(), QStringLiteral("ケン"));
    // The failed 登録 left the table as in the snapshot.
    QCOMPARE(industries(), before);

    // Mended in place, the same 登録 goes through.
    d->model()->setData(d->model()->index(4, 0), QStringLiteral("建設機械"));
    QTest::mouseClick(d->cxButton_upd, Qt::LeftButton);
    QCOMPARE(m_env->prompter.infos, QStringList{QStringLiteral("登録しました")});
    // The reading typed before the failure is still in the model, so the mended row goes out as
    // "建設機械|ケン".
    QVERIFY(industries().contains(QStringLiteral("建設機械|ケン")));
    d->close();
}

// A deletion plus an added row with a reading but no name. 登録 refuses with the message, and the
// deletion does not go out either.
void TestPicklists::industryRowWithoutNameIsRefused()
{
    seedIndustries();
    const QStringList before = industries();
    auto *d = dialog<Tgyosyu_sentaku>();
    d->show();
    QTest::mouseClick(d->cxButton_del, Qt::LeftButton);
    QTest::mouseClick(d->cxButton_add, Qt::LeftButton);
    d->cxGrid1DBTableView1->post();
    // After the deletion three rows remain, so the added row is index 3.
    d->model()->setData(d->model()->index(3, 1), QStringLiteral("ノウギョウ"));  // a reading, no name
    QTest::mouseClick(d->cxButton_upd, Qt::LeftButton);
    QCOMPARE(m_env->prompter.errors, QStringList{QStringLiteral("業種名を入力してください。")});
    QVERIFY(d->isVisible());
    QCOMPARE(d->model()->rowCount(), 4);
    QCOMPARE(industries(), before);  // the deletion did not go out either
    d->close();
}

void TestPicklists::industryCharacterKeyPicks_data()
{
    // Keys that carry text. Each one picks the current row. Enter carries "\r".
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("letter") << int(Qt::Key_A) << QStringLiteral("a");
    QTest::newRow("Enter") << int(Qt::Key_Return) << QStringLiteral("\r");
    QTest::newRow("space") << int(Qt::Key_Space) << QStringLiteral(" ");
}

void TestPicklists::industryCharacterKeyPicks()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    seedIndustries();
    auto *d = dialog<Tgyosyu_sentaku>();
    d->in_gyosyu_name = QStringLiteral("建設");
    d->show();
    // Arrows move without picking.
    QTest::keyClick(d->cxGrid1DBTableView1, Qt::Key_Down);
    QVERIFY(d->isVisible());
    QCOMPARE(focusedName(d), QStringLiteral("小売"));
    // The event is built with both key and text, as a keyboard sends them. sendEvent delivers it
    // at once, so the checks right after it see the result.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(d->cxGrid1DBTableView1, &press);
    QVERIFY(!d->isVisible());
    QCOMPARE(d->out_gyosyu_name, QStringLiteral("小売"));
}

void TestPicklists::industryShowStartsAfresh()
{
    seedIndustries();
    auto *d = dialog<Tgyosyu_sentaku>();
    d->in_gyosyu_name = QStringLiteral("建設");
    d->show();
    // The added row is left unsent when the dialog closes.
    QTest::mouseClick(d->cxButton_add, Qt::LeftButton);
    d->close();
    // Someone else adds an industry meanwhile.
    exec(QStringLiteral("insert into T_GYOSYU (GYOSYU_NAME, GYOSYU_YOMI) values ('卸売', 'オロシウリ')"));
    d->in_gyosyu_name = QStringLiteral("卸売");
    d->show();
    // Four seeded rows plus 卸売. The added row from the last show is gone and the table was read
    // anew.
    QCOMPARE(d->model()->rowCount(), 5);
    QCOMPARE(focusedName(d), QStringLiteral("卸売"));
    QCOMPARE(d->out_gyosyu_name, QStringLiteral("卸売"));
    d->close();
}

// ---- phone list ----

void TestPicklists::phoneTorokuReturnsHandedText()
{
    // 登録 writes the new number and closes the dialog. The result is still the handed text, not the
    // new row.
    seedPhones({QStringLiteral("03"), QStringLiteral("06-6")});
    auto *d = dialog<Ttel_sentaku>();
    d->in_tel = QStringLiteral("045");
    d->show();
    QCOMPARE(d->model()->rowCount(), 2);
    // Down on the last row opens a new one; type into it.
    d->DBGrid1->setCurrentIndex(d->model()->index(1, 0));
    // Down on the last row appends a new row to the model.
    QTest::keyClick(d->DBGrid1, Qt::Key_Down);
    QCOMPARE(d->model()->rowCount(), 3);
    // The key 0 opens the editor with 0 already in it. The 52 typed next completes the new number
    // "052".
    QTest::keyClick(d->DBGrid1, Qt::Key_0, Qt::NoModifier);  // typing starts the editor
    QVERIFY(d->DBGrid1->isEditing());
    QWidget *editor = d->DBGrid1->indexWidget(d->DBGrid1->currentIndex());
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("52"));
    QTest::mouseClick(d->SpeedButton_toroku, Qt::LeftButton);
    QVERIFY(m_env->prompter.errors.isEmpty());
    QVERIFY(!d->isVisible());
    QCOMPARE(d->out_tel, QStringLiteral("045"));
    // The table in text order: the new "052" sorts between 03 and 06-6.
    QCOMPARE(phones(), (QStringList{QStringLiteral("03"), QStringLiteral("052"), QStringLiteral("06-6")}));
}

void TestPicklists::phoneDoubleClickPicks()
{
    seedPhones({QStringLiteral("03"), QStringLiteral("06-6"), QStringLiteral("092")});
    auto *d = dialog<Ttel_sentaku>();
    d->in_tel = QStringLiteral("045");
    d->show();
    // The row is found by value, so the model's order is not assumed. The seeded values are
    // unique, so at most one row matches.
    int row = -1;
    for (int r = 0; r < d->model()->rowCount(); ++r)
        if (d->model()->fieldValue(r, QStringLiteral("KENSAKU_TEL")).toString() == QStringLiteral("06-6"))
            row = r;
    QVERIFY(row >= 0);
    const QModelIndex idx = d->model()->index(row, 0);
    // A single click at the cell's centre makes the row current, and the double click at the same
    // point picks it.
    QTest::mouseClick(d->DBGrid1->viewport(), Qt::LeftButton, {}, d->DBGrid1->visualRect(idx).center());
    QTest::mouseDClick(d->DBGrid1->viewport(), Qt::LeftButton, {}, d->DBGrid1->visualRect(idx).center());
    QVERIFY(!d->isVisible());
    QCOMPARE(d->out_tel, QStringLiteral("06-6"));
}

void TestPicklists::phoneDeleteAsksFirst()
{
    seedPhones({QStringLiteral("03"), QStringLiteral("06-6")});
    auto *d = dialog<Ttel_sentaku>();
    d->in_tel = QString();
    d->show();
    d->DBGrid1->setCurrentIndex(d->model()->index(0, 0));
    // One answer is used per question. This No keeps the row.
    m_env->prompter.answers = {false};
    QTest::keyClick(d->DBGrid1, Qt::Key_Delete);
    // The first Delete asked once, and the model still holds both rows.
    QCOMPARE(m_env->prompter.asked.size(), 1);
    QCOMPARE(d->model()->rowCount(), 2);
    // Yes to the second Delete removes row 0 from the model only. The table changes only after 登録
    // below.
    m_env->prompter.answers = {true};
    QTest::keyClick(d->DBGrid1, Qt::Key_Delete);
    QCOMPARE(d->model()->rowCount(), 1);
    QTest::mouseClick(d->SpeedButton_toroku, Qt::LeftButton);
    QCOMPARE(phones().size(), 1);
}

void TestPicklists::phoneCloseDiscards()
{
    seedPhones({QStringLiteral("03"), QStringLiteral("06-6")});
    auto *d = dialog<Ttel_sentaku>();
    d->in_tel = QStringLiteral("03");
    d->show();
    // Changes row 0 from 03 to 011 in the model only.
    d->model()->setData(d->model()->index(0, 0), QStringLiteral("011"));
    m_env->prompter.answers = {true};
    d->DBGrid1->setCurrentIndex(d->model()->index(1, 0));
    // The deletion of row 1 is confirmed by the scripted Yes.
    QTest::keyClick(d->DBGrid1, Qt::Key_Delete);
    // Closing discards both the edit and the deletion. The table keeps its two numbers, and
    // out_tel keeps the handed text.
    d->close();
    QCOMPARE(d->out_tel, QStringLiteral("03"));
    QCOMPARE(phones(), (QStringList{QStringLiteral("03"), QStringLiteral("06-6")}));
}

// ---- company-type list ----

void TestPicklists::companyTypeWithoutPick()
{
    auto *d = dialog<Tkaisya_syurui>();
    // Values from an earlier pick. show resets them to an empty type and 0, so a close without a
    // pick returns those.
    d->out_kaisya_syurui = QStringLiteral("株式会社");  // an earlier pick
    d->out_zengo_kbn = 2;
    d->show();
    QVERIFY(d->model()->rowCount() > 0);
    QCOMPARE(d->out_kaisya_syurui, QString());
    QCOMPARE(d->out_zengo_kbn, 0);
    // Down moves the current row but is no pick, so the values stay reset after close.
    QTest::keyClick(d->DBGrid1, Qt::Key_Down);  // moving is no pick
    d->close();
    QCOMPARE(d->out_kaisya_syurui, QString());
    QCOMPARE(d->out_zengo_kbn, 0);
}

void TestPicklists::companyTypePickByClickAndKey_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<int>("row");
    // The row index is picked either by a click on it or by that many Down presses followed by
    // Enter.
    QTest::newRow("click, third row") << false << 2;
    QTest::newRow("click, second row") << false << 1;
    QTest::newRow("Enter, fourth row") << true << 3;
}

void TestPicklists::companyTypePickByClickAndKey()
{
    QFETCH(bool, byKey);
    QFETCH(int, row);
    // The grid lists the rows as the database returns them.
    const QStringList expected = rows(QStringLiteral("select KAISYA_SYURUI, ZENGO_KBN from T_KAISYA_SYURUI"));
    // The chosen row must exist in the table data.
    QVERIFY(expected.size() > row);
    auto *d = dialog<Tkaisya_syurui>();
    d->show();
    QStringList shown;
    for (int r = 0; r < d->model()->rowCount(); ++r)
        shown << d->model()->fieldValue(r, QStringLiteral("KAISYA_SYURUI")).toString() + QLatin1Char('|') +
                     d->model()->fieldValue(r, QStringLiteral("ZENGO_KBN")).toString();
    QCOMPARE(shown, expected);
    // The word and its position as the user reads it: 株式会社 is listed
    // twice, once 前 and once 後.
    const QAbstractItemModel *grid = d->DBGrid1->model();
    QCOMPARE(grid->columnCount(), 2);
    QCOMPARE(grid->headerData(0, Qt::Horizontal).toString(), QStringLiteral("会社種類"));
    QCOMPARE(grid->headerData(1, Qt::Horizontal).toString(), QStringLiteral("前後"));
    QStringList seen;
    for (int r = 0; r < grid->rowCount(); ++r)
        seen << grid->index(r, 0).data().toString() + QLatin1Char('|') + grid->index(r, 1).data().toString();
    QStringList readable = expected;
    // For example, "株式会社|1" becomes "株式会社|前" and "株式会社|2" becomes "株式会社|後".
    readable.replaceInStrings(QStringLiteral("|1"), QStringLiteral("|前")).replaceInStrings(QStringLiteral("|2"), QStringLiteral("|後"));
    QCOMPARE(seen, readable);
    QVERIFY(seen.contains(QStringLiteral("株式会社|前")) && seen.contains(QStringLiteral("株式会社|後")));
    if (byKey) {
        // The Down presses start from row 0, so after `row` presses the current row is index
        // `row`.
        for (int i = 0; i < row; ++i)
            QTest::keyClick(d->DBGrid1, Qt::Key_Down);
        QTest::keyClick(d->DBGrid1, Qt::Key_Return);
    } else {
        // A single click on the view's cell is enough to pick.
        clickCell(d->DBGrid1, d->DBGrid1->model()->index(row, 0));
    }
    QVERIFY(!d->isVisible());
    // The picked values joined as in `expected`, for example "株式会社|2".
    QCOMPARE(d->out_kaisya_syurui + QLatin1Char('|') + QString::number(d->out_zengo_kbn), expected[row]);
}

void TestPicklists::screenshots()
{
    const QString dir = qEnvironmentVariable("MEISI_SHOTS");
    // Writes no images unless MEISI_SHOTS names a folder.
    if (dir.isEmpty())
        QSKIP("MEISI_SHOTS names no folder");
    QDir().mkpath(dir);
    seedIndustries();
    // A fifth, longer row. The row added below therefore becomes index 5.
    exec(QStringLiteral("insert into T_GYOSYU (GYOSYU_NAME, GYOSYU_YOMI) values ('情報通信・ソフトウェア開発', 'ジョウホウツウシン')"));
    auto *g = dialog<Tgyosyu_sentaku>();
    g->in_gyosyu_name = QStringLiteral("小売");
    g->show();
    QVERIFY(QTest::qWaitForWindowExposed(g));
    QTest::mouseClick(g->cxButton_add, Qt::LeftButton);
    // Only when the editor exists, so a missing editor spoils the picture but does not fail the
    // case.
    if (auto *editor = qobject_cast<QLineEdit *>(g->cxGrid1DBTableView1->indexWidget(g->model()->index(5, 0))))
        editor->setText(QStringLiteral("農業"));
    // A short wait lets the typed text paint before the grab.
    QTest::qWait(100);
    QVERIFY(g->grab().save(dir + QStringLiteral("/gyosyu_sentaku.png")));
    g->close();

    seedPhones({QStringLiteral("03"), QStringLiteral("06-6"), QStringLiteral("092-7")});
    auto *t = dialog<Ttel_sentaku>();
    t->show();
    QVERIFY(QTest::qWaitForWindowExposed(t));
    QVERIFY(t->grab().save(dir + QStringLiteral("/tel_sentaku.png")));
    t->close();

    auto *k = dialog<Tkaisya_syurui>();
    k->show();
    QVERIFY(QTest::qWaitForWindowExposed(k));
    QVERIFY(k->grab().save(dir + QStringLiteral("/kaisya_syurui.png")));
    k->close();

    auto *h = dialog<Thiduke_pop>();
    h->in_hiduke.clear();
    h->show();
    QVERIFY(QTest::qWaitForWindowExposed(h));
    QVERIFY(h->grab().save(dir + QStringLiteral("/hiduke_pop.png")));
    h->close();
}

int main(int argc, char **argv)
{
    // The program's own application object: errors of a click reach the
    // general error report (the scripted prompter).
    MeisiApplication app(argc, argv);
    // qExec runs every private slot in order under the application object created above.
    TestPicklists t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_picklists.moc"
