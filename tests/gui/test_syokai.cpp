// The inquiry screen on a real roster and a real local database: opening,
// loading a card, modes, the save and its failures, counts and categories.
#include "app/kaisya_syurui.h"
#include "app/mainform.h"
#include "app/picklist_grid.h"
#include "app/screens.h"
#include "app/meisi_syokai.h"
#include "app/syokai_widgets.h"
#include "core/card.h"
#include "core/cardfields.h"
#include "core/error.h"
#include "core/search.h"
#include "db/firebird.h"
#include "db/localstore.h"
#include "app/datamodule.h"
#include "support/station.h"
#include "support/app_env.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include "core/textfold.h"
#include "db/anysearch_data.h"
#include "app/anysearch_run.h"
#include <QProgressDialog>
#include <QtTest>

namespace {

// A second workstation: its own attachment to the same roster.
using Other = Station;

// A value for every text column that tells the columns apart.
QString sample(const card::Column &c, int no)
{
    // Each text column gets a value that carries its own column name and the card number, so a
    // control bound to the wrong column shows a visibly different text. SEX alternates with the
    // number: odd numbers give 男, even ones 女.
    const QString name = QString::fromLatin1(c.name);
    if (name == QLatin1String("SEX"))
        return no % 2 ? QStringLiteral("男") : QStringLiteral("女");
    // Postal codes take the form NNN-NNNN: card 1 gives "101-0001", card 40000 gives 100 + 0 and
    // 0000, so "100-0000".
    if (name.endsWith(QLatin1String("YUBIN")))
        return QStringLiteral("%1-%2").arg(100 + no % 800).arg(no % 10000, 4, 10, QLatin1Char('0'));
    // Phone-like columns put the length of the column name in the middle and the card number at
    // the end. For example, a five-letter name on card 2 gives "03-5-2".
    if (name.endsWith(QLatin1String("TEL")) || name.endsWith(QLatin1String("FAX")) || name.endsWith(QLatin1String("KEITAI")))
        return QStringLiteral("03-%1-%2").arg(name.size()).arg(no);
    if (name.endsWith(QLatin1String("E_MAIL")))
        return QStringLiteral("%1.%2@example.jp").arg(name.toLower()).arg(no);
    // Any other text column falls through to the card number followed by the column name. This is
    // also what the detail checks expect back for every text field.
    return QStringLiteral("値%1の%2").arg(no).arg(name);
}

// Writes one card through the second workstation, with every text column filled from sample(). Any
// key in the overrides replaces the value computed for it. The statement is built from the final
// map, so it names exactly the keys that were set.
void insertCard(Other &o, int no, const QVariantMap &overrides = {})
{
    QVariantMap p;
    for (const card::Column &c : card::columns()) {
        const QString name = QString::fromLatin1(c.name);
        if (c.type == card::ColumnType::Text)
            p.insert(name, sample(c, no));
    }
    // These three keys are set after the text loop, so they replace any text value under the same
    // key. The tests rely on TOROKUBI being 2023-04-01 and KAISYA_ZENGO being 1.
    p.insert(QStringLiteral("M_NO"), no);
    p.insert(QStringLiteral("TOROKUBI"), QDate(2023, 4, 1));
    p.insert(QStringLiteral("KAISYA_ZENGO"), 1);
    // Overrides are applied last, so QVariantMap::insert replaces the generated value. The
    // long-value test uses this for SIMEI_MAE and BIKO.
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        p.insert(it.key(), it.value());
    // Both lists are filled in the same pass over the ordered map, so the i-th placeholder belongs
    // to the i-th column name. For example, BIKO gives the column BIKO and the placeholder :BIKO.
    QStringList names, marks;
    for (auto it = p.begin(); it != p.end(); ++it) {
        names << it.key();
        marks << QLatin1Char(':') + it.key();
    }
    o.exec(QStringLiteral("insert into T_MEISI (%1) values (%2)").arg(names.join(','), marks.join(',')), p);
}

}  // namespace

// Each test gets a fresh environment and roster. It drives the inquiry screen the way a user
// would, and checks the stored rows through a separate workstation, so only committed data is
// seen.
class TestSyokai : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void openingState();
    void clickLoadsEveryField();
    void longValuesAndHighNumbersSurviveASave();
    void editModeSurvivesLoadingAnotherCard();
    void declineSavePutsBackLastValues();
    void nullDateStaysNull_data();
    void nullDateStaysNull();
    void conflictingUpdateIsRefused();
    void missingCardIsWrittenBack();
    void badInputLosesNothing_data();
    void badInputLosesNothing();
    void noCardMessages();
    void countFormat();
    void categorySearchAndChecklist();
    void enterMovesFocus();
    void firstLastMoveCursorOnly();
    void enterLoadsFocusedRowAndMarksIt();
    void companyTypePick_data();
    void companyTypePick();
    void valueFilterOnHeading();
    void filterNamesByReading();
    void anyFieldSearchBox();
    void anyFieldFirstReadStopped();
    void orderByHeading();
    void largeListComesInBlocks();

private:
    // Returns the main form's current screen. It is null if that screen is not an inquiry screen,
    // which init treats as a failure.
    Tmeisi_syokai *screen() const;
    void clickRow(int mNo);
    // Returns the line edit inside a detail control, whatever kind of control holds it.
    QLineEdit *edit(const char *name) const;
    // Destroyed after m_other: cleanup drops the second attachment first, while the environment
    // whose roster it uses still exists.
    std::unique_ptr<AppEnv> m_env;
    std::unique_ptr<Other> m_other;
};

// The rows are written before the application starts, so the screen's opening search already sees
// three cards and three categories.
void TestSyokai::init()
{
    m_env = std::make_unique<AppEnv>();
    // The second workstation attaches to the same roster file the application will open.
    m_other = std::make_unique<Other>(m_env->rosterPath());
    for (int n : {1, 2, 3})
        insertCard(*m_other, n);
    // Three categories are stored, 3, 12 and 20. Category 99 is linked to card 1 but never stored
    // here.
    for (const auto &[no, name] : QList<QPair<int, QString>>{{3, QStringLiteral("取引先")}, {12, QStringLiteral("友人")},
                                                            {20, QStringLiteral("未使用")}})
        m_other->exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (:n, :m)"), {{"n", no}, {"m", name}});
    // Card 1 under 12, 3 and 99 (a category that is gone); card 2 under 3.
    for (const auto &[m, c] : QList<QPair<int, int>>{{1, 12}, {1, 3}, {1, 99}, {2, 3}})
        m_other->exec(QStringLiteral("insert into T_KANREN (M_NO, CAT_NO) values (:m, :c)"), {{"m", m}, {"c", c}});
    // Starting after the inserts matters: openingState expects a count of 3 and three unticked
    // categories without any search.
    m_env->start(true);
    QVERIFY(screen());
}

void TestSyokai::cleanup()
{
    m_other.reset();
    m_env.reset();
}

Tmeisi_syokai *TestSyokai::screen() const
{
    return qobject_cast<Tmeisi_syokai *>(m_env->mainForm()->currentScreen());
}

QLineEdit *TestSyokai::edit(const char *name) const
{
    // The detail may hold a button edit, an editable combo or a plain line edit. Each is mapped to
    // its QLineEdit; anything else gives null through qobject_cast.
    QWidget *w = screen()->detailControl(QString::fromLatin1(name));
    if (auto *b = qobject_cast<ButtonEdit *>(w))
        return b->edit();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->lineEdit();
    return qobject_cast<QLineEdit *>(w);
}

void TestSyokai::clickRow(int mNo)
{
    Tmeisi_syokai *s = screen();
    // The card number must be in the loaded list. Otherwise the helper fails the test and returns
    // before clicking.
    const int src = s->listModel()->rowOf(mNo);
    QVERIFY2(src >= 0, "card not in the list");
    // The view shows rows of the filter proxy. After an ordering or a value filter, the source row
    // and the shown row differ, so the row is mapped.
    const int row = s->listFilter()->proxyRow(src);
    QTableView *v = s->cxGrid1DBTableView1;
    // The row is scrolled into view first. The rectangle of an off-screen row lies outside the
    // viewport, and the click would miss it.
    v->scrollTo(v->model()->index(row, 1));
    const QRect r = v->visualRect(v->model()->index(row, 1));
    // A real mouse click is used, because only a click loads the detail; moving the cursor does
    // not.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, r.center());
}

void TestSyokai::openingState()
{
    Tmeisi_syokai *s = screen();
    QCOMPARE(m_env->mainForm()->current_form_name, QStringLiteral("meisi_syokai"));
    QCOMPARE(s->windowTitle(), QStringLiteral("名簿照会"));
    QCOMPARE(s->listModel()->rowCount(), 3);
    QCOMPARE(s->Label_kensu->text(), QStringLiteral("3"));
    // No card is loaded yet, so the card number is an empty optional and every detail field reads
    // empty.
    QVERIFY(!s->detailCardNumber());
    for (const cardfields::Field &f : cardfields::fields())
        QVERIFY2(s->detailText(QString::fromLatin1(f.syokai)).isEmpty(), f.syokai.constData());
    QVERIFY(!s->isEditMode());
    QVERIFY(edit("cxDBTextEdit_sei")->isReadOnly());
    QVERIFY(!s->detailControl(QStringLiteral("cxDBButtonEdit_syurui"))->isEnabled());
    QVERIFY(!s->detailControl(QStringLiteral("cxDBButtonEdit_gyosyu"))->isEnabled());
    // In read-only mode the field uses the application's default base colour, unlike the cyan
    // shown in edit mode.
    QCOMPARE(edit("cxDBTextEdit_sei")->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
    QCOMPARE(s->cxPageControl1->currentIndex(), 0);
    QCOMPARE(s->cxPageControl1->tabText(0), QStringLiteral("会社/団体(ﾒｲﾝ)"));
    QCOMPARE(s->focusWidget(), s->Edit_ken_sei);
    // The category checklist: every category, none ticked.
    QCOMPARE(s->catgModel()->items().size(), 3);
    for (const CheckGridItem &it : s->catgModel()->items())
        QVERIFY(!it.checked);
}

void TestSyokai::clickLoadsEveryField()
{
    Tmeisi_syokai *s = screen();
    clickRow(1);
    QCOMPARE(s->detailCardNumber(), std::optional<int>(1));
    int checked = 0;
    // Each detail field is looked up by its column, and only text columns are compared. Their
    // expected value is recomputed with sample() for card 1.
    for (const cardfields::Field &f : cardfields::fields()) {
        const int ci = card::columnIndex(QString::fromLatin1(f.column));
        const card::Column &c = card::columns()[ci];
        if (c.type != card::ColumnType::Text)
            continue;
        QCOMPARE(s->detailText(QString::fromLatin1(f.syokai)), sample(c, 1));
        ++checked;
    }
    // 44 text fields must match. A field dropped from the field table or bound to a non-text
    // column changes this count.
    QCOMPARE(checked, 44);
    QCOMPARE(s->detailText(QStringLiteral("cxDBTextEdit_c_r_meisyo")), sample(card::columns()[card::columnIndex("C_R_MEISYO")], 1));
    QCOMPARE(s->detailText(QStringLiteral("cxDBTextEdit4")), QStringLiteral("1"));
    QCOMPARE(s->detailText(QStringLiteral("cxDBTextEdit_kaisya_zengo")), QStringLiteral("1"));
    QVERIFY(!s->detailText(QStringLiteral("cxDBDateEdit_hizuke")).isEmpty());
    // The date is parsed back rather than compared as text, so the display format of the date edit
    // does not matter.
    QCOMPARE(NullableDateEdit::parse(s->detailText(QStringLiteral("cxDBDateEdit_hizuke")), nullptr), QDate(2023, 4, 1));
    // Categories by ascending number, the one that is gone without a name.
    const auto &k = s->kanrenzumiModel()->items();
    // Links were inserted as 12, 3, 99 but come back ordered 3, 12, 99. Category 99 has no row in
    // T_CATG_SIMP, so its name is empty.
    QCOMPARE(k.size(), 3);
    QCOMPARE(k[0].no, 3);
    QCOMPARE(k[0].name, QStringLiteral("取引先"));
    QCOMPARE(k[1].no, 12);
    QCOMPARE(k[1].name, QStringLiteral("友人"));
    QCOMPARE(k[2].no, 99);
    QCOMPARE(k[2].name, QString());
    // Only a click loads: moving the cursor leaves the detail.
    s->SpeedButton_next_pageClick();
    QCOMPARE(s->detailCardNumber(), std::optional<int>(1));
}

void TestSyokai::longValuesAndHighNumbersSurviveASave()
{
    const QString longSei = QString(100, QChar(0x5C71));  // 100 × 山: 200 bytes, the whole column
    const QString longBiko = QString(512, QChar(0x3042));  // 1,024 bytes
    // Card 40000 is added after the screen opened, so the full search is needed before it can be
    // clicked.
    insertCard(*m_other, 40000, {{"SIMEI_MAE", longSei}, {"BIKO", longBiko}});
    Tmeisi_syokai *s = screen();
    s->SpeedButton_kensaku_subeteClick();
    clickRow(40000);
    QCOMPARE(s->detailCardNumber(), std::optional<int>(40000));
    QCOMPARE(s->detailText(QStringLiteral("cxDBTextEdit_sei")), longSei);
    // One yes answer for the question the save asks. The save runs without entering edit mode.
    m_env->prompter.answers = {true};
    s->SpeedButton_torokuClick();
    QCOMPARE(m_env->prompter.errors, QStringList());
    QCOMPARE(m_env->prompter.infos.last(), QStringLiteral("登録しました。再検索により一覧表が最新になります。"));
    // Both values are read back through the other workstation. This shows that the committed row
    // holds all 100 and 512 characters.
    QCOMPARE(m_other->scalar(QStringLiteral("select SIMEI_MAE from T_MEISI where M_NO = 40000")).toString(), longSei);
    QCOMPARE(m_other->scalar(QStringLiteral("select BIKO from T_MEISI where M_NO = 40000")).toString(), longBiko);
}

void TestSyokai::editModeSurvivesLoadingAnotherCard()
{
    Tmeisi_syokai *s = screen();
    clickRow(1);
    // Edit mode is entered by a real click on the button, not by calling its handler.
    QTest::mouseClick(s->SpeedButton_syusei, Qt::LeftButton);
    QVERIFY(s->isEditMode());
    QVERIFY(!edit("cxDBTextEdit_sei")->isReadOnly());
    QVERIFY(s->detailControl(QStringLiteral("cxDBButtonEdit_gyosyu"))->isEnabled());
    // In edit mode the editable fields turn cyan, (0, 255, 255). The card-number field stays
    // read-only.
    QCOMPARE(edit("cxDBTextEdit_sei")->palette().color(QPalette::Base), QColor(0, 255, 255));
    QVERIFY(edit("cxDBTextEdit4")->isReadOnly());
    edit("cxDBTextEdit_sei")->setText(QStringLiteral("変更中"));
    // Loading card 2 while the change to card 1 is unsaved.
    clickRow(2);
    // The unsaved change is dropped without a question; the mode stays.
    QCOMPARE(m_env->prompter.asked, QStringList());
    QCOMPARE(s->detailText(QStringLiteral("cxDBTextEdit_sei")), sample(card::columns()[card::columnIndex("SIMEI_MAE")], 2));
    QVERIFY(s->isEditMode());
    QVERIFY(!edit("cxDBTextEdit_mei")->isReadOnly());
    // Leaving edit mode makes the fields read-only again and paints them white.
    QTest::mouseClick(s->SpeedButton_syusei_end, Qt::LeftButton);
    QVERIFY(edit("cxDBTextEdit_sei")->isReadOnly());
    QCOMPARE(edit("cxDBTextEdit_sei")->palette().color(QPalette::Base), QColor(Qt::white));
}

void TestSyokai::declineSavePutsBackLastValues()
{
    Tmeisi_syokai *s = screen();
    clickRow(2);
    s->SpeedButton_syuseiClick();
    // The loaded value is taken after entering edit mode, before any typing.
    const QString before = s->detailText(QStringLiteral("cxDBTextEdit_c_r_meisyo"));
    edit("cxDBTextEdit_c_r_meisyo")->setText(QStringLiteral("書きかけ"));
    // The answer to the save question is no. The field must return to the loaded value, the mode
    // must stay, and the row must be unchanged.
    m_env->prompter.answers = {false};
    QTest::mouseClick(s->SpeedButton_toroku, Qt::LeftButton);
    QCOMPARE(m_env->prompter.asked, QStringList{QStringLiteral("登録しますか？")});
    QCOMPARE(s->detailText(QStringLiteral("cxDBTextEdit_c_r_meisyo")), before);
    QVERIFY(s->isEditMode());
    QCOMPARE(m_other->scalar(QStringLiteral("select C_R_MEISYO from T_MEISI where M_NO = 2")).toString(), before);

    // Saved, then changed and declined: back to the saved value.
    edit("cxDBTextEdit_c_r_meisyo")->setText(QStringLiteral("保存する値"));
    edit("cxDBTextEdit_sei")->setText(QStringLiteral("保存姓"));
    m_env->prompter.answers = {true};
    // This save is accepted and writes both typed values.
    s->SpeedButton_torokuClick();
    QVERIFY(!s->isEditMode());  // a save ends the edit mode, white
    QCOMPARE(edit("cxDBTextEdit_sei")->palette().color(QPalette::Base), QColor(Qt::white));
    s->SpeedButton_syuseiClick();
    edit("cxDBTextEdit_c_r_meisyo")->setText(QStringLiteral("捨てる値"));
    m_env->prompter.answers = {false};
    // Declined again after a save: the value put back is the one just saved, not the one first
    // loaded.
    s->SpeedButton_torokuClick();
    QCOMPARE(s->detailText(QStringLiteral("cxDBTextEdit_c_r_meisyo")), QStringLiteral("保存する値"));
    QCOMPARE(m_other->scalar(QStringLiteral("select C_R_MEISYO from T_MEISI where M_NO = 2")).toString(),
             QStringLiteral("保存する値"));
    // The list keeps the old values until the next search.
    const QString oldSei = sample(card::columns()[card::columnIndex("SIMEI_MAE")], 2);
    // The row itself is updated, but the list row still shows card 2's inserted name until the
    // list is searched again.
    QCOMPARE(m_other->scalar(QStringLiteral("select SIMEI_MAE from T_MEISI where M_NO = 2")).toString(), QStringLiteral("保存姓"));
    QCOMPARE(s->listModel()->text(s->listModel()->rowOf(2), CardListModel::ColSei), oldSei);
    // A search of all cards rereads the list, which now shows the saved surname.
    s->SpeedButton_kensaku_subeteClick();
    QCOMPARE(s->listModel()->rowCount(), 3);
    QCOMPARE(s->listModel()->text(s->listModel()->rowOf(2), CardListModel::ColSei), QStringLiteral("保存姓"));
}

void TestSyokai::nullDateStaysNull_data()
{
    // One run stores no date, the other a fixed date; both must survive a load and a save
    // unchanged.
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("null") << QVariant();
    QTest::newRow("date") << QVariant(QDate(1999, 12, 31));
}

void TestSyokai::nullDateStaysNull()
{
    QFETCH(QVariant, stored);
    // C_BIKO is set to null in the same statement, so the null-text check at the end applies to
    // both rows.
    m_other->exec(QStringLiteral("update T_MEISI set TOROKUBI = :d, C_BIKO = null where M_NO = 3"), {{"d", stored}});
    Tmeisi_syokai *s = screen();
    // The card transaction began before the change: start afresh.
    s->close();
    // Gives the event loop 20 ms to process the close before the menu opens a new inquiry screen.
    QTest::qWait(20);
    m_env->mainForm()->syokaiClick();
    // The pointer is fetched again, since the old one belonged to the closed screen.
    s = screen();
    clickRow(3);
    // An empty date field stands for a stored null; a stored date shows some text.
    QCOMPARE(s->detailText(QStringLiteral("cxDBDateEdit_hizuke")).isEmpty(), stored.isNull());
    m_env->prompter.answers = {true};
    // Saved as loaded, without edit mode, so only the round trip of the loaded values is tested.
    s->SpeedButton_torokuClick();
    QCOMPARE(m_env->prompter.errors, QStringList());
    const QVariant after = m_other->scalar(QStringLiteral("select TOROKUBI from T_MEISI where M_NO = 3"));
    // Null must come back as null, and a date as the same date, 1999-12-31.
    QCOMPARE(after.isNull(), stored.isNull());
    if (!stored.isNull())
        QCOMPARE(after.toDate(), stored.toDate());
    // A null text stays null too.
    QVERIFY(m_other->scalar(QStringLiteral("select count(*) from T_MEISI where M_NO = 3 and C_BIKO is null")).toInt() == 1);
}

void TestSyokai::conflictingUpdateIsRefused()
{
    Tmeisi_syokai *s = screen();
    clickRow(1);
    // Another workstation changes the card and commits.
    m_other->exec(QStringLiteral("update T_MEISI set SIMEI_ATO = :v where M_NO = 1"), {{"v", QStringLiteral("他端末")}});
    s->SpeedButton_syuseiClick();
    edit("cxDBTextEdit_yakusyoku")->setText(QStringLiteral("部長"));
    // Two answers in order: yes to the save, then no to the offer to load the card again.
    m_env->prompter.answers = {true, false};
    // Refused: the card is no longer as it was shown. The user is offered to
    // load it again and declines; the typing stays.
    s->SpeedButton_torokuClick();
    // Exactly two questions, the second about loading again. On failure, every question asked is
    // printed.
    QVERIFY2(m_env->prompter.asked.size() == 2 && m_env->prompter.asked[1].contains(QStringLiteral("読み込み直しますか")),
             qPrintable(m_env->prompter.asked.join('\n')));
    QVERIFY(!m_env->prompter.infos.contains(QStringLiteral("登録しました。再検索により一覧表が最新になります。")));
    // The other workstation's value is kept, and the typed position is not stored.
    QCOMPARE(m_other->scalar(QStringLiteral("select SIMEI_ATO from T_MEISI where M_NO = 1")).toString(), QStringLiteral("他端末"));
    QCOMPARE(m_other->scalar(QStringLiteral("select YAKUSYOKU from T_MEISI where M_NO = 1")).toString(),
             sample(card::columns()[card::columnIndex("YAKUSYOKU")], 1));
    QVERIFY(s->isEditMode());
    QCOMPARE(s->detailText(QStringLiteral("cxDBTextEdit_yakusyoku")), QStringLiteral("部長"));
    // Loaded again, the card shows the other workstation's change and saves.
    clickRow(1);
    QCOMPARE(s->detailText(QStringLiteral("cxDBTextEdit_mei")), QStringLiteral("他端末"));
    // The position is typed again, since the reload dropped it. Edit mode is kept across loading a
    // card.
    edit("cxDBTextEdit_yakusyoku")->setText(QStringLiteral("部長"));
    m_env->prompter.answers = {true};
    s->SpeedButton_torokuClick();
    // The two columns are concatenated, so both are checked in one read: 他端末 followed by 部長.
    QCOMPARE(m_other->scalar(QStringLiteral("select SIMEI_ATO || YAKUSYOKU from T_MEISI where M_NO = 1")).toString(),
             QStringLiteral("他端末部長"));
}

void TestSyokai::missingCardIsWrittenBack()
{
    Tmeisi_syokai *s = screen();
    clickRow(2);
    m_env->prompter.answers = {true};
    s->SpeedButton_torokuClick();  // commits: the next read starts a new snapshot
    // Card 2 is deleted and its number registered as free, as a deletion elsewhere would leave it.
    m_other->exec(QStringLiteral("delete from T_MEISI where M_NO = 2"));
    m_other->exec(QStringLiteral("insert into T_SAKUJYO_NO (M_NO) values (2)"));
    m_env->prompter.answers = {true};
    // Saving the loaded card while its row is gone writes it back with the loaded values.
    s->SpeedButton_torokuClick();
    QCOMPARE(m_env->prompter.errors, QStringList());
    QCOMPARE(m_other->scalar(QStringLiteral("select SIMEI_MAE from T_MEISI where M_NO = 2")).toString(),
             sample(card::columns()[card::columnIndex("SIMEI_MAE")], 2));
    // Back in use, the number is no longer free for a new card.
    QCOMPARE(m_other->scalar(QStringLiteral("select count(*) from T_SAKUJYO_NO where M_NO = 2")).toInt(), 0);
}

void TestSyokai::badInputLosesNothing_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    // An impossible month and day, a surname one character over the 100 that fill the column, and
    // a character with no Shift-JIS form.
    QTest::newRow("date") << "cxDBDateEdit_hizuke" << "2023/13/45";
    QTest::newRow("too long") << "cxDBTextEdit_sei" << QString(101, QChar(0x5C71));
    QTest::newRow("no Shift-JIS form") << "cxDBTextEdit_mei" << QStringLiteral("太郎😀");
}

void TestSyokai::badInputLosesNothing()
{
    QFETCH(QString, control);
    QFETCH(QString, text);
    Tmeisi_syokai *s = screen();
    clickRow(1);
    s->SpeedButton_syuseiClick();
    // The control name is passed as Latin-1, since edit() takes the same names as the detail
    // controls.
    edit(control.toLatin1().constData())->setText(text);
    m_env->prompter.answers = {true};
    // The save throws AppError rather than reporting through the prompter.
    QVERIFY_THROWS_EXCEPTION(AppError, s->SpeedButton_torokuClick());
    // After the failure, the typed text is still in the control and the screen is still in edit
    // mode.
    QCOMPARE(s->detailText(control), text);  // the typing stays
    QVERIFY(s->isEditMode());
    // The stored row still holds the value inserted for card 1.
    QCOMPARE(m_other->scalar(QStringLiteral("select YAKUSYOKU from T_MEISI where M_NO = 1")).toString(),
             sample(card::columns()[card::columnIndex("YAKUSYOKU")], 1));
}

void TestSyokai::noCardMessages()
{
    Tmeisi_syokai *s = screen();
    // With no card loaded, both buttons show a message in click order and ask nothing.
    QTest::mouseClick(s->SpeedButton_toroku, Qt::LeftButton);
    QTest::mouseClick(s->SpeedButton_bun_sitei_hyoji, Qt::LeftButton);
    QCOMPARE(m_env->prompter.infos,
             (QStringList{QStringLiteral("明細を選択して下さい"), QStringLiteral("明細が選択されていません")}));
    QCOMPARE(m_env->prompter.asked, QStringList());
}

void TestSyokai::countFormat()
{
    // 1234 cards in one transaction.
    fb::Transaction tx(m_other->db);
    fb::Query q(m_other->db, tx);
    q.setSql(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE) values (:n, :s)"));
    for (int n = 4; n <= 1234; ++n) {
        q.setParam(QStringLiteral("n"), n);
        q.setParam(QStringLiteral("s"), QStringLiteral("佐藤"));
        q.exec();
    }
    tx.commit();
    Tmeisi_syokai *s = screen();
    // The screen opened before the insert, so its count is still 3.
    QCOMPARE(s->Label_kensu->text(), QStringLiteral("3"));
    // The count appears once the rest of the list is in.
    QTest::mouseClick(s->SpeedButton_kensaku_subete, Qt::LeftButton);
    // QTRY_COMPARE waits, since the count is set only after the last block of rows arrives. 1234
    // is shown with a thousands separator as "1,234".
    QTRY_COMPARE(s->Label_kensu->text(), QStringLiteral("1,234"));
    QCOMPARE(s->listModel()->rowCount(), 1234);
    s->Edit_ken_sei->setText(QStringLiteral("佐"));
    // Searching by the surname prefix 佐 finds cards 4 to 1234, that is 1231 cards. The three
    // sample cards have names beginning with 値.
    QTest::mouseClick(s->SpeedButton_kensaku_jyoken, Qt::LeftButton);
    QTRY_COMPARE(s->Label_kensu->text(), QStringLiteral("1,231"));
    QCOMPARE(s->listModel()->rowCount(), 1231);
}

void TestSyokai::categorySearchAndChecklist()
{
    Tmeisi_syokai *s = screen();
    // Without a tick, the search only shows a message and the list keeps its three rows.
    QTest::mouseClick(s->SpeedButton_and_kensaku, Qt::LeftButton);
    QCOMPARE(m_env->prompter.infos, QStringList{QStringLiteral("チェックされていません")});
    QCOMPARE(s->listModel()->rowCount(), 3);
    CheckGridModel *m = s->catgModel();
    // Tick by clicking the cells of 3 and 12.
    for (int i = 0; i < 2; ++i) {
        const QRect r = s->cxGrid_catg->visualRect(m->indexOf(i));
        QTest::mouseClick(s->cxGrid_catg->viewport(), Qt::LeftButton, {}, r.center());
    }
    QVERIFY(m->items()[0].checked && m->items()[1].checked);
    // AND of 3 and 12: only card 1 is under both. Card 2 is under 3 alone.
    s->SpeedButton_and_kensakuClick();
    QCOMPARE(s->Label_kensu->text(), QStringLiteral("1"));
    QCOMPARE(s->listModel()->mNo(0), 1);
    QCOMPARE(s->and_or_kbn, QStringLiteral("and"));
    // OR of 3 and 12 gives cards 1 and 2. The tick count stays 2.
    s->SpeedButton_or_kensakuClick();
    QCOMPARE(s->Label_kensu->text(), QStringLiteral("2"));
    QCOMPARE(s->catg_chk_su, 2);
    QTest::mouseClick(s->SpeedButton_chk_clr, Qt::LeftButton);
    QVERIFY(!m->items()[0].checked && !m->items()[1].checked);
    // The recorded messages are cleared, so the last check sees only the message from this search.
    m_env->prompter.clear();
    s->SpeedButton_or_kensakuClick();
    QCOMPARE(m_env->prompter.infos, QStringList{QStringLiteral("チェックされていません")});
}

void TestSyokai::enterMovesFocus()
{
    Tmeisi_syokai *s = screen();
    // The window is activated so focus changes act as in a shown window, then Return is pressed in
    // the first search box.
    s->activateWindow();
    s->Edit_ken_sei->setFocus();
    QTest::keyClick(s->Edit_ken_sei, Qt::Key_Return);
    QCOMPARE(s->focusWidget(), s->Edit_ken_mei);
}

void TestSyokai::firstLastMoveCursorOnly()
{
    Tmeisi_syokai *s = screen();
    // Next-page goes to the last of the three rows and before-page to the first. Neither loads a
    // card, and the selection follows the cursor to card 1.
    s->SpeedButton_next_pageClick();
    QCOMPARE(s->cxGrid1DBTableView1->currentIndex().row(), 2);
    s->SpeedButton_before_pageClick();
    QCOMPARE(s->cxGrid1DBTableView1->currentIndex().row(), 0);
    QVERIFY(!s->detailCardNumber());
    QCOMPARE(s->selectedCardNumbers(), QList<int>{1});
}

void TestSyokai::enterLoadsFocusedRowAndMarksIt()
{
    Tmeisi_syokai *s = screen();
    QTableView *v = s->cxGrid1DBTableView1;
    // The rows marked as the detail's card, by card number.
    auto marked = [&] {
        QList<int> out;
        for (int row = 0; row < v->model()->rowCount(); ++row)
            if (v->model()->index(row, 3).data(CardListModel::MarkedRole).toBool())
                out << v->model()->index(row, 0).data().toInt();
        return out;
    };
    QCOMPARE(marked(), QList<int>{});
    clickRow(1);
    QCOMPARE(marked(), QList<int>{1});
    // ↓ highlights the next row; the detail and its mark stay on card 1.
    s->activateWindow();
    v->setFocus();
    // Down only moves the current row: the detail and its mark stay on card 1.
    QTest::keyClick(v, Qt::Key_Down);
    QCOMPARE(v->currentIndex().row(), 1);
    QCOMPARE(s->detailCardNumber(), std::optional<int>(1));
    QCOMPARE(marked(), QList<int>{1});
    // Enter loads the highlighted row as a click does, the focus stays in the list.
    QTest::keyClick(v, Qt::Key_Down);
    // Two rows down is row 2, card 3. Return loads it as a click would.
    QTest::keyClick(v, Qt::Key_Return);
    QCOMPARE(s->detailCardNumber(), std::optional<int>(3));
    QCOMPARE(s->detailText(QStringLiteral("cxDBTextEdit_sei")), sample(card::columns()[card::columnIndex("SIMEI_MAE")], 3));
    QCOMPARE(marked(), QList<int>{3});
    QCOMPARE(QApplication::focusWidget(), v);
    QTest::keyClick(v, Qt::Key_Up);
    // Up to row 1, card 2. The keypad's Enter acts like Return.
    QTest::keyClick(v, Qt::Key_Enter);  // the keypad's
    QCOMPARE(s->detailCardNumber(), std::optional<int>(2));
    // The mark survives a new search; the marked row is painted apart.
    s->SpeedButton_kensaku_subeteClick();
    // The whole list is waited for before reading the marks, because rows arrive in blocks.
    s->waitForWholeList();
    QCOMPARE(marked(), QList<int>{2});
    // The delegate draws card 2's row apart (bold, the mark before its
    // number): its cells need more room than the same text unmarked.
    auto width = [&](int row, int column) {
        QStyleOptionViewItem o;
        o.initFrom(v);
        return v->itemDelegate()->sizeHint(o, v->model()->index(row, column)).width();
    };
    // Row 1 holds the marked card 2, and row 0 the unmarked card 1, with texts of the same length.
    QVERIFY(width(1, 0) > width(0, 0));
    QVERIFY(width(1, 1) > width(0, 1));
}

void TestSyokai::companyTypePick_data()
{
    QTest::addColumn<bool>("pick");
    QTest::newRow("picked") << true;
    QTest::newRow("closed without a pick") << false;
}

void TestSyokai::companyTypePick()
{
    QFETCH(bool, pick);
    Tmeisi_syokai *s = screen();
    clickRow(1);
    // Usable in edit mode only.
    QVERIFY(!s->detailControl(QStringLiteral("cxDBButtonEdit_syurui"))->isEnabled());
    s->SpeedButton_syuseiClick();
    QVERIFY(s->detailControl(QStringLiteral("cxDBButtonEdit_syurui"))->isEnabled());
    const QString before = s->detailText(QStringLiteral("cxDBButtonEdit_syurui"));
    // The dialog is obtained before the button is clicked, so the queued action below can act on
    // it.
    auto *d = dialog<Tkaisya_syurui>();
    QVERIFY(d);
    // Queued with zero delay, so it runs only once the event loop turns after the button's handler
    // has started. It either picks row 1 of the dialog's grid or closes the dialog without a pick.
    QTimer::singleShot(0, d, [d, pick] {
        if (pick) {
            d->DBGrid1->setCurrentIndex(d->DBGrid1->model()->index(1, 0));
            d->DBGrid1CellClick();
        } else {
            d->reject();
        }
    });
    s->cxDBButtonEdit1PropertiesButtonClick();
    if (pick) {
        // A pick fills both the company type and its before/after value into the detail, and the
        // save stores both.
        QVERIFY(!d->out_kaisya_syurui.isEmpty());
        QCOMPARE(s->detailText(QStringLiteral("cxDBButtonEdit_syurui")), d->out_kaisya_syurui);
        QCOMPARE(s->detailText(QStringLiteral("cxDBTextEdit_kaisya_zengo")), QString::number(d->out_zengo_kbn));
        m_env->prompter.answers = {true};
        s->SpeedButton_torokuClick();
        QCOMPARE(m_other->scalar(QStringLiteral("select KAISYA_SYURUI from T_MEISI where M_NO = 1")).toString(), d->out_kaisya_syurui);
        QCOMPARE(m_other->scalar(QStringLiteral("select KAISYA_ZENGO from T_MEISI where M_NO = 1")).toInt(), d->out_zengo_kbn);
    } else {
        // Closed without a pick: the type is unchanged, and the before/after value keeps the 1
        // stored for card 1.
        QCOMPARE(s->detailText(QStringLiteral("cxDBButtonEdit_syurui")), before);
        QCOMPARE(s->detailText(QStringLiteral("cxDBTextEdit_kaisya_zengo")), QStringLiteral("1"));
    }
}

void TestSyokai::filterNamesByReading()
{
    // Code-point order would give 佐藤, 渡辺, 阿部; a user looks for them in
    // the order of their readings.
    const QList<QStringList> cards = {{QStringLiteral("渡辺"), QStringLiteral("ﾜﾀﾅﾍﾞ ﾀﾛｳ")},
                                      {QStringLiteral("阿部"), QStringLiteral("ｱﾍﾞ ﾊﾅｺ")},
                                      {QStringLiteral("佐藤"), QStringLiteral("ｻﾄｳ ｼﾞﾛｳ")}};
    // Cards 1 to 3 get 渡辺, 阿部 and 佐藤 with their readings. By reading, the order is ｱﾍﾞ, ｻﾄｳ,
    // ﾜﾀﾅﾍﾞ.
    for (int i = 0; i < cards.size(); ++i)
        m_other->exec(QStringLiteral("update T_MEISI set SIMEI_MAE = :s, YOMI = :y where M_NO = :n"),
                      {{"s", cards[i][0]}, {"y", cards[i][1]}, {"n", i + 1}});
    Tmeisi_syokai *s = screen();
    s->SpeedButton_kensaku_subeteClick();
    // The distinct values come from the whole list, so the list is waited for first.
    s->waitForWholeList();
    QCOMPARE(s->listFilter()->distinctValues(CardListModel::ColSei),
             (QStringList{QStringLiteral("阿部"), QStringLiteral("佐藤"), QStringLiteral("渡辺")}));
}

void TestSyokai::anyFieldSearchBox()
{
    // The any-field search keeps its cache in a temporary folder for this test only. The folder
    // setting is cleared at the end.
    QTemporaryDir cache;
    anysearch::Data::setCacheFolder(cache.path());
    // The character-variant table is loaded from the staged file; the variant checkbox depends on
    // it.
    QVERIFY(textfold::loadKanjiVariants(QStringLiteral(STAGE_DIR "/bin/itaiji.txt")));
    m_other->exec(QStringLiteral("update T_MEISI set SIMEI_MAE = :s, YOMI = :y where M_NO = 1"),
                  {{"s", QStringLiteral("髙橋")}, {"y", QStringLiteral("ﾀｶﾊｼ ｲﾁﾛｳ")}});
    Tmeisi_syokai *s = screen();
    // Types the words, sets the variant checkbox, clicks the search and returns the listed card
    // numbers in list order.
    const auto find = [&](const QString &words, bool variants) {
        s->Edit_ken_zen->setText(words);
        s->CheckBox_itaiji->setChecked(variants);
        QTest::mouseClick(s->SpeedButton_kensaku_zen, Qt::LeftButton);
        QList<int> nos;
        for (int r = 0; r < s->listModel()->rowCount(); ++r)
            nos << s->listModel()->mNo(r);
        return nos;
    };
    // The hiragana reading matches the half-width katakana reading of card 1, and the match column
    // names the reading field.
    QCOMPARE(find(QStringLiteral("たかはし"), true), QList<int>{1});
    QCOMPARE(s->Label_kensu->text(), QStringLiteral("1"));
    QCOMPARE(s->listModel()->headerData(CardListModel::ColMatch, Qt::Horizontal).toString(), QStringLiteral("一致した項目"));
    QCOMPARE(s->listModel()->index(0, CardListModel::ColMatch).data().toString(), QStringLiteral("読み"));
    // With variants on, 高橋 matches the stored 髙橋, and the match column names the name field.
    QCOMPARE(find(QStringLiteral("高橋"), true), QList<int>{1});
    QCOMPARE(s->listModel()->index(0, CardListModel::ColMatch).data().toString(), QStringLiteral("氏名"));
    // Without variants, 高橋 finds nothing and the count reads 0.
    QCOMPARE(find(QStringLiteral("高橋"), false), QList<int>{});
    QCOMPARE(s->Label_kensu->text(), QStringLiteral("0"));
    // Another workstation's change is found by the next search.
    m_other->exec(QStringLiteral("update T_MEISI set SIMEI_MAE = :s where M_NO = 3"), {{"s", QStringLiteral("高田")}});
    // Card 3 is renamed 高田 by the other workstation. 高 then finds card 1 through the variant and
    // card 3 directly.
    QCOMPARE(find(QStringLiteral("高"), true), (QList<int>{1, 3}));
    // The prefix searches keep their nine columns.
    s->SpeedButton_kensaku_subeteClick();
    s->waitForWholeList();
    QCOMPARE(s->listModel()->columnCount(), int(CardListModel::ColumnCount));
    // An empty search box only shows a message. The list keeps the three rows of the previous
    // search.
    QCOMPARE(find(QString(), true).size(), 3);
    QVERIFY(m_env->prompter.infos.contains(QStringLiteral("探す言葉を入力して下さい")));
    anysearch::Data::setCacheFolder(QString());
}

// The first any-field search of a roster reads every card on a thread of its
// own; its box's 中止 leaves the list empty and the next search whole.
void TestSyokai::anyFieldFirstReadStopped()
{
    QTemporaryDir cache;
    anysearch::Data::setCacheFolder(cache.path());
    // A delay of 0 makes the progress box show at once. The scope guard restores 400 and the cache
    // folder even when a check returns early.
    anysearch::setProgressDelay(0);
    const auto restore = qScopeGuard([] {
        anysearch::setProgressDelay(400);
        anysearch::Data::setCacheFolder(QString());
    });
    // Adds 20000 cards, numbered 101 to 20100, all named ABC. The cross join of a system table
    // only supplies enough rows for first 20000.
    m_other->exec(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE) select first 20000 100 + row_number() over (), "
                                 "'ABC' from RDB$TYPES a cross join RDB$TYPES b"));
    // Stands in for the user: 中止 as soon as the box shows.
    struct Canceller : QObject {
        // Counts the progress boxes shown and clicks the box's 中止 button as soon as it shows.
        // Returning false lets every event go on.
        int shown = 0;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::Show)
                if (auto *box = qobject_cast<QProgressDialog *>(o)) {
                    ++shown;
                    if (auto *stop = box->findChild<QPushButton *>(); stop && stop->text() == QStringLiteral("中止"))
                        stop->click();
                }
            return false;
        }
    } canceller;
    Tmeisi_syokai *s = screen();
    s->Edit_ken_zen->setText(QStringLiteral("abc"));
    // The filter is installed only around the first search, so the second search runs without it.
    qApp->installEventFilter(&canceller);
    QTest::mouseClick(s->SpeedButton_kensaku_zen, Qt::LeftButton);
    qApp->removeEventFilter(&canceller);
    // Exactly one box is shown. After the stop, the list is empty, the count is blank and no error
    // is reported.
    QCOMPARE(canceller.shown, 1);
    QCOMPARE(s->listModel()->rowCount(), 0);
    QVERIFY(s->Label_kensu->text().isEmpty());
    QVERIFY(m_env->prompter.errors.isEmpty());
    // The next search, with no one stopping it, reads to the end and lists all 20000 ABC cards.
    QTest::mouseClick(s->SpeedButton_kensaku_zen, Qt::LeftButton);
    QCOMPARE(s->listModel()->rowCount(), 20000);
}

void TestSyokai::orderByHeading()
{
    const QList<QStringList> cards = {{QStringLiteral("渡辺"), QStringLiteral("ﾜﾀﾅﾍﾞ ﾀﾛｳ"), QStringLiteral("03-1111-0100")},
                                      {QStringLiteral("阿部"), QStringLiteral("ｱﾍﾞ ﾊﾅｺ"), QStringLiteral("(03)1111-0009")},
                                      {QStringLiteral("佐藤"), QStringLiteral("ｻﾄｳ ｼﾞﾛｳ"), QStringLiteral("")}};
    for (int i = 0; i < cards.size(); ++i)
        m_other->exec(QStringLiteral("update T_MEISI set SIMEI_MAE = :s, YOMI = :y, C_TEL = :t where M_NO = :n"),
                      {{"s", cards[i][0]}, {"y", cards[i][1]}, {"t", cards[i][2]}, {"n", i + 1}});
    Tmeisi_syokai *s = screen();
    s->SpeedButton_kensaku_subeteClick();
    s->waitForWholeList();
    // Waits while an ordering is still running, handles what is left in the event queue, then
    // returns the shown texts of one column joined by spaces.
    const auto column = [&](int c) {
        while (s->isOrdering())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        QStringList l;
        for (int r = 0; r < s->listFilter()->rowCount(); ++r)
            l << s->listFilter()->index(r, c).data().toString();
        return l.join(QLatin1Char(' '));
    };
    // Emitting the header signal stands for a click on the heading. The first click orders by
    // reading, the second reverses it.
    emit s->m_header->sectionClicked(CardListModel::ColSei);
    QCOMPARE(column(CardListModel::ColSei), QStringLiteral("阿部 佐藤 渡辺"));
    emit s->m_header->sectionClicked(CardListModel::ColSei);
    QCOMPARE(column(CardListModel::ColSei), QStringLiteral("渡辺 佐藤 阿部"));
    // Phone numbers as numbers, the card without one last.
    emit s->m_header->sectionClicked(CardListModel::ColTel);
    QCOMPARE(column(CardListModel::ColNo), QStringLiteral("2 1 3"));
    // The order stays for the next search of the screen.
    emit s->m_header->sectionClicked(CardListModel::ColYomi);
    s->SpeedButton_kensaku_subeteClick();
    s->waitForWholeList();
    QCOMPARE(column(CardListModel::ColSei), QStringLiteral("阿部 佐藤 渡辺"));
}

void TestSyokai::valueFilterOnHeading()
{
    // Card 2's industry becomes 建設業, and the other two keep their sample values, so the column has
    // three distinct values.
    m_other->exec(QStringLiteral("update T_MEISI set GYOSYU_NAME = :g where M_NO = 2"), {{"g", QStringLiteral("建設業")}});
    Tmeisi_syokai *s = screen();
    s->SpeedButton_kensaku_subeteClick();
    FilterHeader *h = s->m_header;
    // Only some headings carry a value filter: industry does, phone and number do not.
    QVERIFY(h->isFilterable(CardListModel::ColGyosyu));
    QVERIFY(!h->isFilterable(CardListModel::ColTel));
    QVERIFY(!h->isFilterable(CardListModel::ColNo));
    // The click lands on the filter button drawn in the industry heading, which opens the popup.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, h->buttonRect(CardListModel::ColGyosyu).center());
    auto *popup = s->findChild<ValueFilterPopup *>(QStringLiteral("filter_popup"));
    QVERIFY(popup);
    QListWidget *l = popup->list();
    QCOMPARE(l->count(), 4);  // (すべて) and the three distinct values
    for (int i = 1; i < l->count(); ++i)
        if (l->item(i)->text() != QStringLiteral("建設業"))
            l->item(i)->setCheckState(Qt::Unchecked);
    QCOMPARE(l->item(0)->checkState(), Qt::Unchecked);
    // Every row selected before the filter: the rows it hides leave the
    // selection, so that a print of the selection reaches only what is shown.
    s->cxGrid1DBTableView1->selectAll();
    QCOMPARE(s->selectedCardNumbers(), (QList<int>{1, 2, 3}));
    QTest::mouseClick(popup->findChild<QPushButton *>(QStringLiteral("filter_ok")), Qt::LeftButton);
    QCOMPARE(s->listFilter()->rowCount(), 1);
    QCOMPARE(s->selectedCardNumbers(), QList<int>{2});
    QCOMPARE(s->listModel()->mNo(s->listFilter()->sourceRow(0)), 2);
    // 件数 follows the rows shown; the search's count stays in the tooltip.
    QCOMPARE(s->Label_kensu->text(), QStringLiteral("1"));
    // The tooltip still carries the search's count of 3, while the label shows the 1 row left by
    // the filter.
    QVERIFY(s->Label_kensu->toolTip().contains(QStringLiteral("3")));
    // A new search shows the whole result again.
    s->SpeedButton_kensaku_subeteClick();
    QCOMPARE(s->listFilter()->rowCount(), 3);
    QCOMPARE(s->Label_kensu->text(), QStringLiteral("3"));
}

// A list larger than the first screenful: the rest arrives in blocks while
// the window takes input, and whatever needs the whole result waits for it.
void TestSyokai::largeListComesInBlocks()
{
    {
        fb::Transaction tx(m_other->db);
        fb::Query q(m_other->db, tx);
        // Parameter checking is off, so :i inside the execute block is left to the server rather
        // than taken as a client parameter. Cards 4 to 300 get SEI(i mod 7) and MEI(i).
        q.setParamCheck(false);
        q.setSql(QStringLiteral(
            "execute block as declare i int = 4; begin while (i <= 300) do begin "
            "insert into T_MEISI (M_NO, SIMEI_MAE, SIMEI_ATO) values (:i, 'SEI' || mod(:i, 7), 'MEI' || :i); "
            "i = i + 1; end end"));
        q.exec();
        tx.commit();
    }
    Tmeisi_syokai *s = screen();
    // Blocks of 16 rows make the 300-card result arrive in many pieces.
    s->listLoader()->setBlockRows(16);
    QTableView *v = s->cxGrid1DBTableView1;
    // Maps a shown row to its card number through the filter and the list model.
    auto cardAt = [s](int proxyRow) { return s->listModel()->mNo(s->listFilter()->sourceRow(proxyRow)); };

    // The same cards in the same order, byte for byte, as a read in one go.
    s->SpeedButton_kensaku_subeteClick();
    // Right after the click, at least the first screenful is in, while the rest may still be
    // loading.
    QVERIFY(s->listModel()->rowCount() >= 50);
    QCOMPARE(cardAt(0), 1);
    // Going to the last card waits for the whole result: the cursor is on card 300, loading has
    // ended and the count reads 300.
    s->SpeedButton_next_pageClick();  // 最後へ: the last card of the whole result
    QCOMPARE(cardAt(v->currentIndex().row()), 300);
    QVERIFY(!s->listLoader()->isLoading());
    QCOMPARE(s->Label_kensu->text(), QStringLiteral("300"));
    {
        // A second model is filled in one go with the same search, as a reference. Every cell from
        // the surname column on must match byte for byte, nulls included.
        CardListModel whole;
        fb::Transaction tx(m_other->db);
        fb::Query q(m_other->db, tx);
        cardlist::bind(q, search::allCards().list);
        q.exec();
        whole.fill(q);
        QCOMPARE(s->listModel()->rowCount(), whole.rowCount());
        for (int r = 0; r < whole.rowCount(); ++r) {
            QCOMPARE(s->listModel()->mNo(r), whole.mNo(r));
            for (int c = CardListModel::ColSei; c < CardListModel::ColumnCount; ++c) {
                QCOMPARE(s->listModel()->rawCell(r, c).toByteArray(), whole.rawCell(r, c).toByteArray());
                QCOMPARE(s->listModel()->isNull(r, c), whole.isNull(r, c));
            }
        }
    }

    // A search started while another is still coming in replaces it whole.
    s->SpeedButton_kensaku_subeteClick();
    s->Edit_ken_sei->setText(QStringLiteral("SEI3"));
    s->SpeedButton_kensaku_jyokenClick();
    s->listLoader()->waitForEnd();
    QList<int> sei3;
    for (int i = 4; i <= 300; ++i)
        if (i % 7 == 3)
            sei3 << i;
    QList<int> listed;
    for (int r = 0; r < s->listFilter()->rowCount(); ++r)
        listed << cardAt(r);
    QCOMPARE(listed, sei3);
    QCOMPARE(s->Label_kensu->text(), QString::number(sei3.size()));

    // The value filter offers and filters the values of every card.
    s->SpeedButton_jyoken_clrClick();
    s->SpeedButton_kensaku_subeteClick();
    FilterHeader *h = s->m_header;
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, h->buttonRect(CardListModel::ColSei).center());
    auto *popup = s->findChild<ValueFilterPopup *>(QStringLiteral("filter_popup"));
    QVERIFY(popup);
    QListWidget *l = popup->list();
    // Cards 1 to 3 have their own sample surnames, and cards 4 to 300 give SEI0 to SEI6, plus the
    // "all" item.
    QCOMPARE(l->count(), 1 + 3 + 7);  // (すべて), the three first cards, SEI0 .. SEI6
    for (int i = 1; i < l->count(); ++i)
        if (l->item(i)->text() != QStringLiteral("SEI3"))
            l->item(i)->setCheckState(Qt::Unchecked);
    QTest::mouseClick(popup->findChild<QPushButton *>(QStringLiteral("filter_ok")), Qt::LeftButton);
    QCOMPARE(s->listFilter()->rowCount(), sei3.size());
    // The filter keeps the same 42 cards in order, the last being 297.
    QCOMPARE(cardAt(sei3.size() - 1), 297);

    // Selecting all takes every card, and so do the postcard rows.
    s->SpeedButton_kensaku_subeteClick();
    v->setFocus();
    // Ctrl+A in the list selects all 300 cards. Extracting the postcard rows then writes one
    // JYUSYO_ATESAKI row per card.
    QTest::keyClick(v, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(s->selectedCardNumbers().size(), 300);
    s->Common_Insatu_tyusyutu();
    LocalTable atesaki(DataModule1()->DBISAMDatabase1, QStringLiteral("JYUSYO_ATESAKI"));
    QCOMPARE(atesaki.count(), 300);
}

QTEST_MAIN(TestSyokai)
#include "test_syokai.moc"
