// The registration screen 名簿登録 on a real roster and local database.
#include "app/application.h"
#include "app/datamodule.h"
#include "app/meisi_toroku.h"
#include "app/show_whole.h"
#include "app/syokai_widgets.h"
#include "core/card.h"
#include "core/cardform.h"
#include "core/textfold.h"
#include "db/anysearch_data.h"
#include "db/cardlist.h"
#include "db/firebird.h"
#include "support/station.h"
#include "support/app_env.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QtTest>

namespace {
// Every helper in this file reaches the database through this one accessor, so the rows the setup
// writes and the rows the checks read come from the same database object the data module holds.
fb::Database &db() { return DataModule1()->IBDatabase1; }

// Runs one statement with named parameters and returns nothing; the setup uses it for the deletes
// and inserts that shape the roster.
void exec(const QString &sql, const QVariantMap &params = {}) { execIn(db(), sql, params); }

// Reads the first column of every result row as an int, in a transaction of its own. An empty
// result gives an empty list, and a count(*) gives a one-element list, which is why the checks
// compare against lists such as QList<int>{5}.
QList<int> ints(const QString &sql)
{
    fb::Transaction tx(db());
    fb::Query q(db(), tx);
    q.setSql(sql);
    q.exec();
    QList<int> out;
    while (q.next())
        out << q.value(0).toInt();
    q.close();
    // The query only reads, so rolling back ends the transaction without writing anything.
    tx.rollback();
    return out;
}

// The number label's Window colour tells a loaded card from a new one; the checks compare it with
// Tmeisi_toroku::kNewColor and kLoadedColor.
QColor labelColor(QLabel *l) { return l->palette().color(QPalette::Window); }

// fillRoster picks from these tables by the card's index i. For example, i = 1 (card 2) takes
// kSei[1] 山本, kMei[0] 太郎 and kKaisya[1] 東都物産. i = 5 (card 10) takes kSei[5] 高橋 and kKaisya[0]
// ABC商事. Many expected values below are these entries.
const char *const kSei[] = {"山田", "山本", "小山", "佐藤", "鈴木", "高橋", "田中", "伊藤", "渡辺", "中村"};
const char *const kMei[] = {"太郎", "花子", "一郎", "美咲", "健", "由美", "翔太", "陽子", "大輔", "恵"};
const char *const kSi[] = {"千代田区", "横浜市", "大阪市", "名古屋市", "札幌市"};
const char *const kKaisya[] = {"ABC商事", "東都物産", "みらい工業", "北斗建設", "さくら印刷"};
const char *const kGyosyu[] = {"商社", "製造業", "建設業", "印刷業", "小売業"};
}  // namespace

// Each slot runs on a fresh five-card roster and a new screen, both built in init and destroyed in
// cleanup. m_env's prompter supplies the queued answers and choices to the screen's questions, and
// records what was asked, informed and reported as errors, so each slot can check the dialogue as
// well as the tables.
class TestToroku : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the first slot: it starts the application environment that every slot
    // shares.
    void initTestCase();
    // Runs before every slot, so no slot depends on what an earlier one saved or deleted.
    void init();
    void cleanup();
    void opening();
    void clickLoadsCard();
    void emptyFormAdds();
    void copyWithNewAndOverwriteWithClear();
    void declineLeavesEverything_data();
    void declineLeavesEverything();
    void deletePositionsOnNext();
    void deleteWithoutCard();
    void messageClearedOnFocusLeave();
    void conditionSearch();
    void takenNumberIsReplacedByNext();
    void unencodableConditionThenSave();
    void duplicateOnAdd_data();
    void duplicateOnAdd();
    void duplicateThroughCandidates_data();
    void duplicateThroughCandidates();
    void fieldsShowWhatTheyHold();
    void listWholeInWidth_data();
    void listWholeInWidth();
    void updateOverAnotherWorkstationsChange_data();
    void updateOverAnotherWorkstationsChange();
    void unchangedFieldsKeepStoredValues();
    void typingAfterFocusReplacesSei_data();
    void typingAfterFocusReplacesSei();
    void listReadInBlocks();
    void anyFieldBox_data();
    void anyFieldBox();
    void anyFieldListAfterSave();
    void orderByHeading();

private:
    // Replaces the roster with n cards. It is public to the slots, so a slot can ask for a larger
    // roster than the five init gives.
    void fillRoster(int n);
    // Clicks a row in the view's own row numbering, which may differ from the list model's row
    // when a filter sits between them.
    void clickRow(int row);
    // Returns null when the named control is not a QLineEdit; callers that use the result at once
    // expect the name to be right.
    QLineEdit *edit(const char *name) const { return qobject_cast<QLineEdit *>(m_screen->control(QString::fromLatin1(name))); }
    // Lives for the whole run; m_screen instead is rebuilt for each slot.
    std::unique_ptr<AppEnv> m_env;
    Tmeisi_toroku *m_screen = nullptr;
};

void TestToroku::initTestCase()
{
    m_env = std::make_unique<AppEnv>();
    m_env->start(false);
}

// Empties the card, link, freed-number and category tables. It then writes eight categories and n
// cards numbered 2, 4, …, 2n, all in one transaction, and links card 2 to categories 3 and 12.
// Every card gets the reading ﾔﾏﾀﾞ, the company-name flag 1, and the phone 03-(1000+i)-(2000+i).
// For example, card 10 (i = 5) gets 03-1005-2005.
void TestToroku::fillRoster(int n)
{
    exec(QStringLiteral("delete from T_MEISI"));
    exec(QStringLiteral("delete from T_KANREN"));
    // Emptying the freed numbers means the next add takes one past the highest card, 11 for the
    // five-card roster, as the slots expect.
    exec(QStringLiteral("delete from T_SAKUJYO_NO"));
    exec(QStringLiteral("delete from T_CATG_SIMP"));
    const char *const cats[] = {"取引先", "顧客", "友人", "年賀状", "暑中見舞", "協力会社", "同窓会", "町内会"};
    // The category numbers are (i+1)*3, so 3, 6, …, 24. The link to category 12 therefore points
    // at 顧客's successor slot, the fourth entry, 年賀状.
    for (int i = 0; i < 8; ++i)
        exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (:n, :m)"),
             {{"n", (i + 1) * 3}, {"m", QString::fromUtf8(cats[i])}});
    fb::Transaction tx(db());
    fb::Query q(db(), tx);
    q.setSql(QStringLiteral("insert into T_MEISI (M_NO, TOROKUBI, SIMEI_MAE, SIMEI_ATO, YOMI, C_JYUSYO_SI, C_JYUSYO_TYO, "
                            "KAISYA_NAME, GYOSYU_NAME, C_TEL, C_R_MEISYO, KAISYA_ZENGO) values (:M_NO, :D, :S, :A, :Y, :SI, :TYO, :K, :G, "
                            ":T, :R, 1)"));
    // Only even numbers are used, so the odd numbers between them are gaps that a card inserted
    // later can take, as card 101 and card 12 do.
    for (int i = 1; i <= n; ++i) {
        q.setParam(QStringLiteral("M_NO"), i * 2);  // even numbers, so that gaps exist
        q.setParam(QStringLiteral("D"), QDate(2020, 1, 1).addDays(i));
        q.setParam(QStringLiteral("S"), QString::fromUtf8(kSei[i % 10]));
        // The given name changes only every ten cards, so the five default cards all carry 太郎
        // (kMei[0]).
        q.setParam(QStringLiteral("A"), QString::fromUtf8(kMei[(i / 10) % 10]));
        q.setParam(QStringLiteral("Y"), QStringLiteral("ﾔﾏﾀﾞ"));
        q.setParam(QStringLiteral("SI"), QString::fromUtf8(kSi[i % 5]));
        q.setParam(QStringLiteral("TYO"), QStringLiteral("%1丁目").arg(i % 9 + 1));
        q.setParam(QStringLiteral("K"), QString::fromUtf8(kKaisya[i % 5]));
        q.setParam(QStringLiteral("G"), QString::fromUtf8(kGyosyu[(i / 3) % 5]));
        q.setParam(QStringLiteral("T"), QStringLiteral("03-%1-%2").arg(1000 + i).arg(2000 + i));
        q.setParam(QStringLiteral("R"), QStringLiteral("本社受付"));
        q.exec();
    }
    // A single commit stores every card, so a failure in one insert leaves none of them behind.
    tx.commit();
    // Only card 2 gets category links. clickLoadsCard expects exactly categories 3 and 12 ticked,
    // and declineLeavesEverything expects exactly two link rows.
    exec(QStringLiteral("insert into T_KANREN (M_NO, CAT_NO) values (2, 3)"));
    exec(QStringLiteral("insert into T_KANREN (M_NO, CAT_NO) values (2, 12)"));
}

void TestToroku::init()
{
    // Also resets the prompter, both its records and the queued answers, so a slot's expectations
    // about what was asked start from nothing.
    fillRoster(5);  // cards 2, 4, 6, 8, 10
    m_env->prompter.clear();
    m_env->prompter.answers.clear();
    m_screen = new Tmeisi_toroku;
    // A fixed size gives every slot the same layout; only the slots that check layout resize the
    // screen.
    m_screen->resize(1360, 860);
    m_screen->show();
    // Lets the events queued by show() run before the slot starts to act on the screen.
    QCoreApplication::processEvents();
}

void TestToroku::cleanup()
{
    m_screen->close();
    delete m_screen;  // the close contract may have destroyed it already
    m_screen = nullptr;
    // Lets events posted while closing run before the next slot's init builds another screen.
    QCoreApplication::processEvents();
}

void TestToroku::clickRow(int row)
{
    // Column 1 is clicked. After scrollTo the row's visualRect lies inside the viewport, so the
    // click lands on the cell even for a row far down a long list. A real mouse click is used, so
    // the screen's own click handling loads the card.
    QTableView *v = m_screen->cxGrid1DBTableView1;
    const QModelIndex idx = v->model()->index(row, 1);
    v->scrollTo(idx);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(idx).center());
}

// Checks the state on opening. The list holds all five cards and the focus is on card 2, but no
// card is loaded: the number label is empty and in the new colour. All eight categories are
// unticked with a count of 0, and the date is empty.
void TestToroku::opening()
{
    QCOMPARE(m_screen->windowTitle(), QStringLiteral("名簿登録"));
    QCOMPARE(m_screen->listModel()->rowCount(), 5);
    QCOMPARE(m_screen->focusedCard(), 2);
    QCOMPARE(m_screen->Label_no->text(), QString());
    QCOMPARE(labelColor(m_screen->Label_no), Tmeisi_toroku::kNewColor);
    QCOMPARE(m_screen->PageControl1->currentIndex(), 0);
    QCOMPARE(m_screen->PageControl1->tabText(2), QStringLiteral("自宅"));
    QCOMPARE(m_screen->tickModel()->items().size(), 8);
    for (const CheckGridItem &it : m_screen->tickModel()->items())
        QVERIFY(!it.checked);
    QCOMPARE(m_screen->Label_chk_su->text(), QStringLiteral("0"));
    QCOMPARE(m_screen->edit_hizuke->text(), QString());
    QCOMPARE(m_screen->listModel()->headerData(7, Qt::Horizontal).toString(), QStringLiteral("会社TEL"));
}

void TestToroku::clickLoadsCard()
{
    // Row 0 is card 2. Its values are the i = 1 entries from fillRoster, with the registration
    // date 2020-01-01 plus one day.
    clickRow(0);
    QCOMPARE(m_screen->Label_no->text(), QStringLiteral("2"));
    QCOMPARE(labelColor(m_screen->Label_no), Tmeisi_toroku::kLoadedColor);
    auto text = [this](const char *n) { return qobject_cast<QLineEdit *>(m_screen->control(QString::fromLatin1(n)))->text(); };
    QCOMPARE(text("Edit_simei_mae"), QString::fromUtf8(kSei[1]));
    QCOMPARE(text("Edit_c_r_meisyo"), QStringLiteral("本社受付"));
    QCOMPARE(text("edit_hizuke"), cardform::formatDate(QDate(2020, 1, 2)));
    QCOMPARE(m_screen->Label_kaisya_zengo_kbn->text(), QStringLiteral("1"));
    // The count shows card 2's two stored links, 3 and 12.
    QCOMPARE(m_screen->Label_chk_su->text(), QStringLiteral("2"));
    QList<int> ticked;
    for (const CheckGridItem &it : m_screen->tickModel()->items())
        if (it.checked)
            ticked << it.no;
    QCOMPARE(ticked, (QList<int>{3, 12}));
    // Ticking does not change the count shown.
    m_screen->tickModel()->setChecked(0, false);
    QCOMPARE(m_screen->Label_chk_su->text(), QStringLiteral("2"));
    // Keyboard moves do not load a card.
    m_screen->SpeedButton_next_pageClick();
    // The next-page button goes to the last card, 10 of the five cards.
    QCOMPARE(m_screen->focusedCard(), 10);
    QCOMPARE(m_screen->Label_no->text(), QStringLiteral("2"));
}

void TestToroku::emptyFormAdds()
{
    // The date edit is cleared as well, so that the stored row's TOROKUBI is null.
    m_screen->Button_clrClick();
    m_screen->edit_hizuke->clear();
    // Each question the screen asks takes the next queued answer, so one true confirms exactly one
    // question.
    m_env->prompter.answers = {true};
    QTest::mouseClick(m_screen->Button_toroku, Qt::LeftButton);
    QCOMPARE(m_env->prompter.asked, QStringList{QStringLiteral("追加登録します。よろしいですか？")});
    QVERIFY2(m_env->prompter.errors.isEmpty(), qPrintable(m_env->prompter.errors.join('\n')));
    QCOMPARE(m_screen->Label_msg->text(), QStringLiteral("追加しました"));
    // The cleared form is stored as empty text with the company-name flag 0. The number is 11, one
    // past the highest card, because no freed number is waiting.
    QCOMPARE(ints(QStringLiteral("select M_NO from T_MEISI where TOROKUBI is null and KAISYA_ZENGO = 0 and SIMEI_MAE = ''")),
             QList<int>{11});
    QCOMPARE(m_screen->focusedCard(), 11);  // the list stands on the saved card
    QCOMPARE(m_screen->Label_no->text(), QString());
    QCOMPARE(labelColor(m_screen->Label_no), Tmeisi_toroku::kNewColor);
}

// 新規 on loaded card 2 keeps the form's contents, stamps today's date and marks the form new. The
// save then meets the duplicate check: choice button 0 registers anyway as card 11. That card gets
// card 2's category links 3 and 12, and the same name and reception desk.
void TestToroku::copyWithNewAndOverwriteWithClear()
{
    clickRow(0);
    m_screen->Button_sinkiClick();
    QCOMPARE(m_screen->edit_hizuke->text(), cardform::formatDate(QDate::currentDate()));
    QCOMPARE(labelColor(m_screen->Label_no), Tmeisi_toroku::kNewColor);
    m_env->prompter.answers = {true};
    // The copy is a likely duplicate of card 2: registered anyway.
    m_env->prompter.choices = {{0, 0}};
    m_screen->Button_torokuClick();
    QCOMPARE(m_env->prompter.chosenRows.size(), 1);
    QCOMPARE(m_env->prompter.chosenRows[0].value(0).value(0), QStringLiteral("2"));
    QCOMPARE(ints(QStringLiteral("select CAT_NO from T_KANREN where M_NO = 11 order by CAT_NO")), (QList<int>{3, 12}));
    QCOMPARE(qobject_cast<QLineEdit *>(m_screen->control(QStringLiteral("Edit_c_r_meisyo")))->text(), QStringLiteral("本社受付"));
    QCOMPARE(ints(QStringLiteral("select count(*) from T_MEISI a join T_MEISI b on a.SIMEI_MAE = b.SIMEI_MAE and "
                                 "a.C_R_MEISYO = b.C_R_MEISYO where a.M_NO = 2 and b.M_NO = 11")),
             QList<int>{1});

    // 入力ｸﾘｱ on a loaded card keeps its number: 登録 overwrites it with the empty form.
    clickRow(1);
    QCOMPARE(m_screen->Label_no->text(), QStringLiteral("4"));
    // Because the number stays, the save that follows is an update: the question asked is 修正登録,
    // not 追加登録.
    m_screen->Button_clrClick();
    QCOMPARE(m_screen->Label_no->text(), QStringLiteral("4"));
    m_env->prompter.answers = {true};
    m_screen->Button_torokuClick();
    QCOMPARE(m_env->prompter.asked.last(), QStringLiteral("修正登録します。よろしいですか？"));
    QCOMPARE(m_screen->Label_msg->text(), QStringLiteral("更新しました"));
    QCOMPARE(ints(QStringLiteral("select M_NO from T_MEISI where SIMEI_MAE = '' and TOROKUBI is null and KAISYA_ZENGO = 0")),
             QList<int>{4});
    QCOMPARE(m_screen->focusedCard(), 4);
}

void TestToroku::declineLeavesEverything_data()
{
    // One row declines a save and one row declines a delete; both should leave every table and the
    // message as they were.
    QTest::addColumn<bool>("del");
    QTest::newRow("save declined") << false;
    QTest::newRow("delete declined") << true;
}

void TestToroku::declineLeavesEverything()
{
    QFETCH(bool, del);
    // A freed number is planted so the check can show that a declined add did not use it.
    exec(QStringLiteral("insert into T_SAKUJYO_NO (M_NO) values (3)"));
    clickRow(0);
    if (!del)
        m_screen->Button_sinkiClick();
    m_env->prompter.answers = {false};
    if (del)
        m_screen->Button_delClick();
    else
        m_screen->Button_torokuClick();
    // Only the confirmation is asked: declining ends the action before any duplicate box or other
    // question.
    QCOMPARE(m_env->prompter.asked.size(), 1);
    QCOMPARE(ints(QStringLiteral("select M_NO from T_SAKUJYO_NO")), QList<int>{3});
    QCOMPARE(ints(QStringLiteral("select M_NO from T_MEISI order by M_NO")), (QList<int>{2, 4, 6, 8, 10}));
    QCOMPARE(ints(QStringLiteral("select count(*) from T_KANREN")), QList<int>{2});
    QCOMPARE(m_screen->Label_msg->text(), QString());
}

void TestToroku::deletePositionsOnNext()
{
    // Deleting card 4 moves the focus to the next card, 6, and leaves the form unloaded but still
    // filled.
    clickRow(1);  // card 4
    m_env->prompter.answers = {true};
    m_screen->Button_delClick();
    QCOMPARE(m_env->prompter.asked, QStringList{QStringLiteral("削除しますか？")});
    QCOMPARE(m_screen->Label_msg->text(), QStringLiteral("削除しました"));
    QCOMPARE(m_screen->focusedCard(), 6);
    QCOMPARE(m_screen->Label_no->text(), QString());
    QCOMPARE(labelColor(m_screen->Label_no), Tmeisi_toroku::kNewColor);
    // The form keeps the deleted card's contents.
    QCOMPARE(qobject_cast<QLineEdit *>(m_screen->control(QStringLiteral("Edit_c_r_meisyo")))->text(), QStringLiteral("本社受付"));
    // The highest card: the list stands on the new last card.
    m_screen->SpeedButton_next_pageClick();
    // The last view row is card 10, the highest card. With no next card, deleting it moves the
    // focus back to 8.
    clickRow(m_screen->cxGrid1DBTableView1->model()->rowCount() - 1);
    QCOMPARE(m_screen->Label_no->text(), QStringLiteral("10"));
    m_env->prompter.answers = {true};
    m_screen->Button_delClick();
    QCOMPARE(m_screen->focusedCard(), 8);
    // Both deleted numbers are now freed: 4 and 10.
    QCOMPARE(ints(QStringLiteral("select M_NO from T_SAKUJYO_NO order by M_NO")), (QList<int>{4, 10}));
    // The next add takes the smallest freed number.
    m_env->prompter.answers = {true};
    // The form still holds card 10's contents but is unloaded, so saving adds a card. It takes 4,
    // the smaller of the freed numbers 4 and 10.
    m_screen->Button_torokuClick();
    QCOMPARE(m_screen->focusedCard(), 4);
}

void TestToroku::deleteWithoutCard()
{
    // No card is loaded after opening. The delete only informs the user: it asks no question and
    // removes no row.
    m_screen->Button_delClick();
    QCOMPARE(m_env->prompter.infos, QStringList{QStringLiteral("削除データを選択して下さい")});
    QVERIFY(m_env->prompter.asked.isEmpty());
    QCOMPARE(ints(QStringLiteral("select count(*) from T_MEISI")), QList<int>{5});
}

void TestToroku::messageClearedOnFocusLeave()
{
    m_screen->activateWindow();
    // The save button holds the focus when the message appears, so the focus-out event sent below
    // is the one that leaves it.
    m_screen->Button_toroku->setFocus();
    m_env->prompter.answers = {true};
    m_screen->Button_torokuClick();
    QCOMPARE(m_screen->Label_msg->text(), QStringLiteral("追加しました"));
    // The button loses the focus (sent directly: window activation differs
    // between display servers).
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(m_screen->Button_toroku, &out);
    QCOMPARE(m_screen->Label_msg->text(), QString());
}

void TestToroku::conditionSearch()
{
    // Condition 0 with 山 lists card 2 alone, so 小山 (card 4), which holds 山 second, does not match.
    m_screen->Edit_ken[0]->setText(QStringLiteral("山"));
    m_screen->SpeedButton_kensaku_jyokenClick();
    QList<int> got;
    for (int r = 0; r < m_screen->listModel()->rowCount(); ++r)
        got << m_screen->listModel()->mNo(r);
    QCOMPARE(got, (QList<int>{2}));  // 山本 (card 2); 小山 not
    // Clearing the conditions only empties the edits: the list keeps its single row until a search
    // runs again.
    m_screen->SpeedButton_jyoken_clrClick();
    QCOMPARE(m_screen->Edit_ken[0]->text(), QString());
    QCOMPARE(m_screen->listModel()->rowCount(), 1);  // not searched again
    // 全て表示 reads every card regardless of the conditions.
    m_screen->SpeedButton_kensaku_subeteClick();
    QCOMPARE(m_screen->listModel()->rowCount(), 5);
}

void TestToroku::takenNumberIsReplacedByNext()
{
    // The number handed out is taken already (here: a freed 6 that another
    // workstation has used again): the save takes the next number by itself.
    exec(QStringLiteral("insert into T_SAKUJYO_NO (M_NO) values (6)"));
    m_screen->Edit_simei_mae->setText(QStringLiteral("競合"));
    m_env->prompter.answers = {true};
    // The click runs inside MeisiApplication::guarded, as a handler does in the application; the
    // check that follows expects no error to have been recorded.
    MeisiApplication::guarded([this] { m_screen->Button_torokuClick(); });
    QVERIFY2(m_env->prompter.errors.isEmpty(), qPrintable(m_env->prompter.errors.join('\n')));
    QCOMPARE(m_screen->Label_msg->text(), QStringLiteral("追加しました"));
    // Freed 6 is offered but card 6 exists, so the new card ends at 11. The freed-number table is
    // empty afterwards, and no link row is left without its card.
    QCOMPARE(ints(QStringLiteral("select M_NO from T_MEISI order by M_NO")), (QList<int>{2, 4, 6, 8, 10, 11}));
    QCOMPARE(rowsIn(db(), QStringLiteral("select M_NO from T_MEISI where SIMEI_MAE = :s"), {{"s", QStringLiteral("競合")}}),
             QList<QVariantList>{{11}});
    QCOMPARE(ints(QStringLiteral("select count(*) from T_SAKUJYO_NO")), QList<int>{0});
    QCOMPARE(m_screen->focusedCard(), 11);
    QCOMPARE(ints(QStringLiteral("select count(*) from T_KANREN k where not exists (select 1 from T_MEISI m where m.M_NO = k.M_NO)")),
             QList<int>{0});
}

void TestToroku::duplicateOnAdd_data()
{
    // 0 is このまま登録する, 1 キャンセル, 2 登録済みのカードを開く, in the order the box shows them; -1 closes the box
    // without a button.
    QTest::addColumn<int>("button");
    QTest::addColumn<QList<int>>("cards");  // afterwards
    QTest::addColumn<QString>("labelNo");
    QTest::addColumn<QString>("simeiMae");  // in the form afterwards
    const QList<int> before{2, 4, 6, 8, 10};
    // Only registering anyway adds card 11. Only opening the existing card loads card 2 and
    // replaces the typed name with 山本.
    QTest::newRow("register anyway") << 0 << (before + QList<int>{11}) << QString() << QStringLiteral("別名");
    QTest::newRow("cancel") << 1 << before << QString() << QStringLiteral("別名");
    QTest::newRow("box closed") << -1 << before << QString() << QStringLiteral("別名");
    QTest::newRow("open the existing card") << 2 << before << QStringLiteral("2") << QString::fromUtf8(kSei[1]);
}

void TestToroku::duplicateOnAdd()
{
    QFETCH(int, button);
    QFETCH(QList<int>, cards);
    QFETCH(QString, labelNo);
    QFETCH(QString, simeiMae);
    m_screen->Button_clrClick();
    m_screen->Edit_simei_mae->setText(QStringLiteral("別名"));
    // Card 2's phone, written otherwise.
    qobject_cast<QLineEdit *>(m_screen->control(QStringLiteral("Edit_c_tel")))->setText(QStringLiteral("(03)1001-2001"));
    m_env->prompter.answers = {true};
    m_env->prompter.choices = {{button, 0}};
    m_screen->Button_torokuClick();
    QVERIFY2(m_env->prompter.errors.isEmpty(), qPrintable(m_env->prompter.errors.join('\n')));
    QCOMPARE(m_env->prompter.chosenRows.size(), 1);
    // A candidate row holds the number, the family and given name joined by a space, the company,
    // and the reason: here 2, 山本 太郎, 東都物産 and 電話.
    QCOMPARE(m_env->prompter.chosenRows[0],
             (QList<QStringList>{{"2", QString::fromUtf8(kSei[1]) + " " + QString::fromUtf8(kMei[0]), QString::fromUtf8(kKaisya[1]), "電話"}}));
    QCOMPARE(m_env->prompter.chosenButtons[0], (QStringList{"このまま登録する", "キャンセル", "登録済みのカードを開く"}));
    QCOMPARE(ints(QStringLiteral("select M_NO from T_MEISI order by M_NO")), cards);
    QCOMPARE(m_screen->Label_no->text(), labelNo);
    QCOMPARE(m_screen->Edit_simei_mae->text(), simeiMae);
    if (button == 2) {
        QCOMPARE(m_screen->focusedCard(), 2);
        return;
    }

    // A card that matches nothing is saved without the box.
    m_screen->Button_clrClick();
    m_screen->Edit_simei_mae->setText(QStringLiteral("初めての人"));
    m_env->prompter.answers = {true};
    m_screen->Button_torokuClick();
    // chosenRows still holds one entry, so the box did not open for this second save.
    QCOMPARE(m_env->prompter.chosenRows.size(), 1);
    QCOMPARE(m_screen->Label_msg->text(), QStringLiteral("追加しました"));
}

void TestToroku::unencodableConditionThenSave()
{
    // A condition without a Shift-JIS form is refused before it becomes the
    // list statement, so the saves after it report no failure and a second
    // click stores nothing twice.
    m_screen->Edit_ken[0]->setText(QStringLiteral("山😀"));
    // One error is reported and it names the character that could not be encoded; the list keeps
    // its five rows.
    MeisiApplication::guarded([this] { m_screen->SpeedButton_kensaku_jyokenClick(); });
    QCOMPARE(m_env->prompter.errors.size(), 1);
    QVERIFY2(m_env->prompter.errors.first().contains(QStringLiteral("😀")), qPrintable(m_env->prompter.errors.first()));
    QCOMPARE(m_screen->listModel()->rowCount(), 5);
    m_env->prompter.clear();
    m_screen->Button_clrClick();
    m_screen->Edit_simei_mae->setText(QStringLiteral("後から"));
    m_env->prompter.answers = {true};
    // The save after the refused condition adds card 11 once and reports no error.
    MeisiApplication::guarded([this] { m_screen->Button_torokuClick(); });
    QCOMPARE(m_env->prompter.errors, QStringList());
    QCOMPARE(m_screen->Label_msg->text(), QStringLiteral("追加しました"));
    QCOMPARE(rowsIn(db(), QStringLiteral("select M_NO from T_MEISI where SIMEI_MAE = :s"), {{"s", QStringLiteral("後から")}}),
             QList<QVariantList>{{11}});
    QCOMPARE(m_screen->focusedCard(), 11);
}

void TestToroku::duplicateThroughCandidates_data()
{
    // Card 101 of a roster that holds other cards as well (some share its
    // first letter or its area code); the new card matches it by the rules
    // although the columns are written otherwise.
    QTest::addColumn<QVariantMap>("stored");
    // The typed map's keys are column names; each value goes into the edit named Edit_ plus the
    // lowercased key.
    QTest::addColumn<QVariantMap>("typed");
    // The reason is the fourth cell of the candidate row, 電話, メール, 氏名・会社 or 名前・住所.
    QTest::addColumn<QString>("reason");
    QTest::newRow("name and company, other widths and kana")
        << QVariantMap{{"SIMEI_MAE", "ﾔﾏﾀﾞ"}, {"SIMEI_ATO", "ﾀﾛｳ"}, {"KAISYA_NAME", "株式会社ＡＢＣ"}}
        << QVariantMap{{"SIMEI_MAE", "やまだ"}, {"SIMEI_ATO", "たろう"}, {"KAISYA_NAME", "ABC"}} << "氏名・会社";
    QTest::newRow("name kept whole in the given name")
        << QVariantMap{{"SIMEI_ATO", "Ｊｏｈｎ Ｓｍｉｔｈ"}, {"KAISYA_NAME", "Acme"}}
        << QVariantMap{{"SIMEI_MAE", "john"}, {"SIMEI_ATO", "smith"}, {"KAISYA_NAME", "ACME"}} << "氏名・会社";
    QTest::newRow("mail, names sharing the first letter")
        << QVariantMap{{"SIMEI_MAE", "山崎"}, {"SIMEI_ATO", "一"}, {"P_E_MAIL", "Taro@Example.jp"}}
        << QVariantMap{{"SIMEI_MAE", "山口"}, {"SIMEI_ATO", "二"}, {"C_E_MAIL", "taro@example.jp"}} << "メール";
    QTest::newRow("mobile kept as the company phone")
        << QVariantMap{{"SIMEI_MAE", "佐々木"}, {"C_TEL", "090-1234-5678"}}
        << QVariantMap{{"SIMEI_MAE", "別人"}, {"C_KEITAI", "09012345678"}} << "電話";
    QTest::newRow("full-width phone with parentheses")
        << QVariantMap{{"SIMEI_MAE", "佐々木"}, {"C_TEL", "０３（５５５５）１２３４"}}
        << QVariantMap{{"SIMEI_MAE", "別人"}, {"P_TEL", "03-5555-1234"}} << "電話";
    QTest::newRow("no name, company with its type word, same address")
        << QVariantMap{{"KAISYA_NAME", "みらい(株)"}, {"C_JYUSYO_SI", "大阪市北区"}, {"C_JYUSYO_TYO", "梅田"}}
        << QVariantMap{{"KAISYA_NAME", "株式会社ミライ"}, {"C_JYUSYO_SI", "大阪市北区"}, {"C_JYUSYO_TYO", "梅田"}} << "名前・住所";
    // Found by `meisi-cli duplicates` but missed by 登録 before the key table.
    QTest::newRow("mail in other case, nothing else shared")
        << QVariantMap{{"SIMEI_MAE", "一"}, {"C_E_MAIL", "u0@example.co.jp"}}
        << QVariantMap{{"SIMEI_MAE", "別人"}, {"C_E_MAIL", "U0@Example.CO.JP"}} << "メール";
    QTest::newRow("another card's home phone")
        << QVariantMap{{"SIMEI_MAE", "一"}, {"P_TEL", "045-111-2222"}}
        << QVariantMap{{"SIMEI_MAE", "別人"}, {"C_TEL", "045(111)2222"}} << "電話";
}

void TestToroku::duplicateThroughCandidates()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QVariantMap, typed);
    QFETCH(QString, reason);
    // Builds an insert of card 101 from the stored map. QVariantMap iterates in key order, so for
    // the first data row the statement reads (M_NO,TOROKUBI,KAISYA_NAME,SIMEI_ATO,SIMEI_MAE), with
    // matching parameter marks.
    QStringList cols{"M_NO", "TOROKUBI"};
    QStringList marks{":M_NO", ":D"};
    QVariantMap params{{"M_NO", 101}, {"D", QDate(2024, 4, 1)}};
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        cols << it.key();
        marks << ":" + it.key();
        params.insert(it.key(), it.value());
    }
    exec(QStringLiteral("insert into T_MEISI (%1) values (%2)").arg(cols.join(','), marks.join(',')), params);

    m_screen->Button_clrClick();
    for (auto it = typed.cbegin(); it != typed.cend(); ++it) {
        // For example, the key C_E_MAIL finds Edit_c_e_mail. A key with no such edit fails here,
        // naming the key.
        auto *e = qobject_cast<QLineEdit *>(m_screen->control("Edit_" + it.key().toLower()));
        QVERIFY2(e, qPrintable(it.key()));
        e->setText(it.value().toString());
    }
    m_env->prompter.answers = {true};
    // Button 1 cancels, so nothing is added: the table still holds the five cards plus 101.
    m_env->prompter.choices = {{1, 0}};
    m_screen->Button_torokuClick();
    QVERIFY2(m_env->prompter.errors.isEmpty(), qPrintable(m_env->prompter.errors.join('\n')));
    QCOMPARE(m_env->prompter.chosenRows.size(), 1);
    const QList<QStringList> rows = m_env->prompter.chosenRows[0];
    // Exactly one candidate row, card 101: none of the five roster cards matches the typed values.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value(0), QStringLiteral("101"));
    QCOMPARE(rows[0].value(3), reason);
    QCOMPARE(ints(QStringLiteral("select count(*) from T_MEISI")), QList<int>{6});
}

// Fields grow with the window, a loaded value shows from its start, and a
// value cut by its field shows whole in the tooltip.
void TestToroku::fieldsShowWhatTheyHold()
{
    // The filter is installed on the whole application for the length of this slot and removed at
    // the end.
    ShowWhole whole;
    qApp->installEventFilter(&whole);
    const QString mail = QStringLiteral("ichiro.takahashi.sales-department@very-long-company-name.example.co.jp");
    const QString tel = QStringLiteral("03-3333-3333 内線4567");
    // Card 2 gets a mail address and phone long enough to be cut by a narrow field; the list is
    // then read again so the click loads the new values.
    exec(QStringLiteral("update T_MEISI set C_E_MAIL = :m, C_TEL = :t where M_NO = 2"), {{"m", mail}, {"t", tel}});
    m_screen->resize(1366, 768);
    QCoreApplication::processEvents();
    m_screen->SpeedButton_kensaku_subeteClick();
    clickRow(0);
    auto *mailEdit = m_screen->findChild<QLineEdit *>(QStringLiteral("Edit_c_e_mail"));
    auto *telEdit = m_screen->findChild<QLineEdit *>(QStringLiteral("Edit_c_tel"));
    auto *sex = m_screen->findChild<QComboBox *>(QStringLiteral("ComboBox_sex"));
    QVERIFY(mailEdit && telEdit && sex);
    QCOMPARE(mailEdit->text(), mail);
    m_screen->PageControl1->setCurrentIndex(0);
    // Grabbing paints the window, so the cursor positions checked next are the ones after
    // painting.
    m_screen->grab();  // painted as the user sees it
    QCOMPARE(mailEdit->cursorPosition(), 0);
    QCOMPARE(telEdit->cursorPosition(), 0);
    QVERIFY2(sex->width() >= 60, qPrintable(QString::number(sex->width())));
    const int narrow = mailEdit->width();
    // The tooltip check runs only when the address is wider than the field, because only then is
    // the text cut.
    if (mailEdit->fontMetrics().horizontalAdvance(mail) > mailEdit->contentsRect().width())
        QCOMPARE(ShowWhole::cutTextAt(mailEdit, QPoint(2, 2)), mail);
    // A field whose text fits gives no tooltip text.
    QCOMPARE(ShowWhole::cutTextAt(m_screen->findChild<QLineEdit *>(QStringLiteral("Edit_simei_mae")), QPoint(2, 2)), QString());

    m_screen->resize(1920, 1080);
    QCoreApplication::processEvents();
    // Widening the window from 1366 to 1920 pixels must widen the mail field by more than 100
    // pixels.
    QVERIFY2(mailEdit->width() > narrow + 100, qPrintable(QStringLiteral("%1 -> %2").arg(narrow).arg(mailEdit->width())));
    // The fields of a row fill it: no half-empty window.
    QWidget *page = m_screen->PageControl1->currentWidget();
    QVERIFY(mailEdit->geometry().right() > page->width() * 3 / 4);
    qApp->removeEventFilter(&whole);
}


void TestToroku::updateOverAnotherWorkstationsChange_data()
{
    // Both rows start with the same refused save; they differ in the answer to the reload
    // question.
    QTest::addColumn<bool>("reload");
    QTest::newRow("reload declined: the typing stays") << false;
    QTest::newRow("reloaded, then saved") << true;
}

void TestToroku::updateOverAnotherWorkstationsChange()
{
    QFETCH(bool, reload);
    // Workstation A (this screen) loads card 2; workstation B, with an
    // attachment of its own, changes its 名 and commits.
    clickRow(0);
    QCOMPARE(m_screen->Label_no->text(), QStringLiteral("2"));
    // A second attachment on the same database, so B's committed change is not made through this
    // screen's connection.
    Station b(db().databaseName());
    b.exec(QStringLiteral("update T_MEISI set SIMEI_ATO = :v where M_NO = 2"), {{"v", QStringLiteral("次郎")}});
    // A edits only 備考 and presses 登録: refused, B's 名 kept.
    edit("Edit_biko")->setText(QStringLiteral("A の備考"));
    // The first answer confirms the update; the second answers the question about the other
    // workstation's change.
    m_env->prompter.answers = {true, reload};
    MeisiApplication::guarded([this] { m_screen->Button_torokuClick(); });
    QVERIFY2(m_env->prompter.errors.isEmpty(), qPrintable(m_env->prompter.errors.join('\n')));
    QCOMPARE(m_env->prompter.asked.size(), 2);
    QVERIFY2(m_env->prompter.asked[1].contains(QStringLiteral("他の端末で変更")) &&
                 m_env->prompter.asked[1].contains(QStringLiteral("読み込み直しますか")),
             qPrintable(m_env->prompter.asked[1]));
    // The refused save wrote nothing: the row still holds B's 次郎 and a null 備考.
    QCOMPARE(b.scalar(QStringLiteral("select SIMEI_ATO || '/' || coalesce(BIKO, '<null>') from T_MEISI where M_NO = 2")).toString(),
             QStringLiteral("次郎/<null>"));
    QCOMPARE(m_screen->Label_msg->text(), QString());
    QCOMPARE(m_screen->Label_no->text(), QStringLiteral("2"));
    if (!reload) {
        QCOMPARE(edit("Edit_biko")->text(), QStringLiteral("A の備考"));
        // Declined: the form keeps A's typing and the old given name 太郎 (kMei[0]).
        QCOMPARE(edit("Edit_simei_ato")->text(), QString::fromUtf8(kMei[0]));
        // Refused again, however often it is pressed.
        m_env->prompter.clear();
        m_env->prompter.answers = {true, false};
        m_screen->Button_torokuClick();
        // Two questions again, confirmation then reload, and B's value still stands.
        QCOMPARE(m_env->prompter.asked.size(), 2);
        QCOMPARE(b.scalar(QStringLiteral("select SIMEI_ATO from T_MEISI where M_NO = 2")).toString(), QStringLiteral("次郎"));
        return;
    }
    // Reloaded: B's 名 on the form; A's 備考 typed again is saved beside it.
    QCOMPARE(edit("Edit_simei_ato")->text(), QStringLiteral("次郎"));
    edit("Edit_biko")->setText(QStringLiteral("A の備考"));
    m_env->prompter.clear();
    m_env->prompter.answers = {true};
    m_screen->Button_torokuClick();
    QCOMPARE(m_screen->Label_msg->text(), QStringLiteral("更新しました"));
    QCOMPARE(b.scalar(QStringLiteral("select SIMEI_ATO || '/' || BIKO from T_MEISI where M_NO = 2")).toString(),
             QStringLiteral("次郎/A の備考"));
}

void TestToroku::unchangedFieldsKeepStoredValues()
{
    // Card 12: nulls in most columns, '' in some, as other programs leave it.
    exec(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE, SIMEI_ATO, C_TEL, YOMI) values (12, '北', '', '', null)"));
    m_screen->SpeedButton_kensaku_subeteClick();
    clickRow(5);
    QCOMPARE(m_screen->Label_no->text(), QStringLiteral("12"));
    // cardRowText renders all columns, so an unchanged save must leave every column, nulls and
    // empty texts alike, exactly as stored.
    const QString before = cardRowText(db(), 12);
    m_env->prompter.answers = {true};
    m_screen->Button_torokuClick();
    QCOMPARE(m_screen->Label_msg->text(), QStringLiteral("更新しました"));
    QCOMPARE(cardRowText(db(), 12), before);

    // Edited fields are written, the others stay exactly.
    clickRow(5);
    edit("Edit_yakusyoku")->setText(QStringLiteral("部長"));
    edit("Edit_simei_ato")->setText(QStringLiteral("一"));
    m_env->prompter.answers = {true};
    m_screen->Button_torokuClick();
    QString want = before;
    // The expected row is the stored row with only the two edited cells replaced by their quoted
    // new values, at the positions card::columnIndex gives.
    const int yakusyoku = card::columnIndex(QStringLiteral("YAKUSYOKU"));
    QStringList cells = want.split(QLatin1Char(','));
    cells[yakusyoku] = QStringLiteral("'部長'");
    cells[card::columnIndex(QStringLiteral("SIMEI_ATO"))] = QStringLiteral("'一'");
    QCOMPARE(cardRowText(db(), 12), cells.join(QLatin1Char(',')));

    // 入力ｸﾘｱ then 登録 writes the empty form: what showed a text is ''.
    clickRow(5);
    m_screen->Button_clrClick();
    m_env->prompter.answers = {true};
    m_screen->Button_torokuClick();
    // After 入力ｸﾘｱ the name, given name and job title come back as empty text and the company-name
    // flag as 0.
    QCOMPARE(rowsIn(db(), QStringLiteral("select SIMEI_MAE, SIMEI_ATO, YAKUSYOKU, KAISYA_ZENGO from T_MEISI where M_NO = 12")),
             (QList<QVariantList>{{QString(), QString(), QString(), 0}}));
}

void TestToroku::typingAfterFocusReplacesSei_data()
{
    // Each row names the button pressed after loading card 2; both should put the focus on the
    // family-name edit.
    QTest::addColumn<QString>("button");
    QTest::newRow("新規") << "Button_sinki";
    QTest::newRow("入力ｸﾘｱ") << "Button_clr";
}

void TestToroku::typingAfterFocusReplacesSei()
{
    QFETCH(QString, button);
    clickRow(0);
    QCOMPARE(m_screen->Edit_simei_mae->text(), QString::fromUtf8(kSei[1]));
    QApplication::setActiveWindow(m_screen);
    QTest::mouseClick(m_screen->findChild<QPushButton *>(button), Qt::LeftButton);
    // The button leaves the focus on the family-name edit, ready for typing.
    QCOMPARE(QApplication::focusWidget(), m_screen->Edit_simei_mae);
    // Typed as Japanese is typed: the input method commits the text.
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("田中"));
    QApplication::sendEvent(QApplication::focusWidget(), &typed);
    // The committed text replaces 山本 rather than being added to it.
    QCOMPARE(m_screen->Edit_simei_mae->text(), QStringLiteral("田中"));
    m_env->prompter.answers = {true};
    m_env->prompter.choices = {{0, 0}};  // a likely duplicate of card 2 (same phone): registered anyway
    m_screen->Button_torokuClick();
    QVERIFY2(m_env->prompter.errors.isEmpty(), qPrintable(m_env->prompter.errors.join('\n')));
    // 新規 makes the form new, so the save adds card 11. 入力ｸﾘｱ keeps the loaded number, so the save
    // updates card 2.
    const int saved = button == QLatin1String("Button_sinki") ? 11 : 2;
    QCOMPARE(rowsIn(db(), QStringLiteral("select SIMEI_MAE from T_MEISI where M_NO = :n"), {{"n", saved}}),
             QList<QVariantList>{{QStringLiteral("田中")}});
}

void TestToroku::listWholeInWidth_data()
{
    // Heights are less than the screen's, leaving room for the parts of the desktop above the
    // window.
    QTest::addColumn<QSize>("size");
    QTest::newRow("1366x768") << QSize(1366, 745);  // maximised under the menu bar
    QTest::newRow("1920x1080") << QSize(1920, 1055);
}

// Every list column, the last (名前読み) too, and the condition edit above
// it are whole in the window's width, without scrolling sideways.
void TestToroku::listWholeInWidth()
{
    QFETCH(QSize, size);
    m_screen->resize(size);
    QCoreApplication::processEvents();
    QTableView *v = m_screen->cxGrid1DBTableView1;
    QHeaderView *h = m_screen->listHeader();
    const int last = CardListModel::ColYomi;
    // A scroll maximum of 0 means the list cannot scroll sideways.
    QCOMPARE(v->horizontalScrollBar()->maximum(), 0);
    QVERIFY2(h->sectionViewportPosition(last) + h->sectionSize(last) <= v->viewport()->width(),
             qPrintable(QStringLiteral("%1+%2 > %3").arg(h->sectionViewportPosition(last)).arg(h->sectionSize(last)).arg(v->viewport()->width())));
    for (int c = 0; c < CardListModel::ColumnCount; ++c) {
        const QString caption = v->model()->headerData(c, Qt::Horizontal).toString();
        // Every heading caption must be narrower than its section, so no caption is cut.
        QVERIFY2(h->fontMetrics().horizontalAdvance(caption) < h->sectionSize(c), qPrintable(caption));
    }
    QLineEdit *yomi = m_screen->Edit_ken[search::kConditionCount - 1];
    QCOMPARE(yomi->objectName(), QStringLiteral("Edit_ken_yomi"));
    QVERIFY(yomi->isVisible());
    QVERIFY2(yomi->geometry().right() < yomi->parentWidget()->width(),
             qPrintable(QStringLiteral("%1 >= %2").arg(yomi->geometry().right()).arg(yomi->parentWidget()->width())));
    // The reading condition must be wide enough for a full name written in half-width kana.
    QVERIFY(yomi->width() >= yomi->fontMetrics().horizontalAdvance(QStringLiteral("ﾀｶﾊｼ ｲﾁﾛｳ")));
}

// The list comes in blocks on an attachment of its own, and is the same
// list, card for card and byte for byte, as a read in one go; the refresh
// after a save stands on the saved card however far down it is.
void TestToroku::listReadInBlocks()
{
    // 300 cards numbered 2 to 600. Blocks of 16 rows force many reads before the list is complete.
    fillRoster(300);  // cards 2, 4, ..., 600
    m_screen->listLoader()->setBlockRows(16);
    m_screen->SpeedButton_kensaku_subeteClick();
    // Only part of the list may be read when this check runs, so it asks for at least 50 rows, not
    // all 300.
    QVERIFY(m_screen->listModel()->rowCount() >= 50);
    QCOMPARE(m_screen->focusedCard(), 2);
    // Going to the last card requires the whole result, so the loader must have finished when the
    // focus is on 600.
    m_screen->SpeedButton_next_pageClick();  // 最後へ: the last card of the whole result
    QCOMPARE(m_screen->focusedCard(), 600);
    QVERIFY(!m_screen->listLoader()->isLoading());
    {
        // Fills a second model from one query with the same statement the screen uses for all
        // cards, to compare against the list read in blocks.
        CardListModel whole;
        fb::Transaction tx(db());
        fb::Query q(db(), tx);
        cardlist::bind(q, search::torokuAllCards());
        q.exec();
        whole.fill(q);
        QCOMPARE(m_screen->listModel()->rowCount(), whole.rowCount());
        for (int r = 0; r < whole.rowCount(); ++r) {
            QCOMPARE(m_screen->listModel()->mNo(r), whole.mNo(r));
            for (int c = CardListModel::ColSei; c < CardListModel::ColumnCount; ++c)
                QCOMPARE(m_screen->listModel()->rawCell(r, c).toByteArray(), whole.rawCell(r, c).toByteArray());
        }
        q.close();
        tx.rollback();
    }
    // A new card takes the next number and the list stands on it.
    m_screen->Button_clrClick();
    m_screen->Edit_simei_mae->setText(QStringLiteral("末尾"));
    m_env->prompter.answers = {true};
    // The new card is 601, one past the highest card 600. The list stands on it although it is
    // last among 301 rows.
    m_screen->Button_torokuClick();
    QVERIFY2(m_env->prompter.errors.isEmpty(), qPrintable(m_env->prompter.errors.join('\n')));
    QCOMPARE(m_screen->focusedCard(), 601);
    // Deleting a card in the middle: the list stands on the next one.
    clickRow(m_screen->listFilter()->proxyRow(m_screen->listModel()->rowOf(300)));
    QCOMPARE(m_screen->Label_no->text(), QStringLiteral("300"));
    m_env->prompter.answers = {true};
    m_screen->Button_delClick();
    QCOMPARE(m_screen->focusedCard(), 302);
    m_screen->listLoader()->waitForEnd();
    // 300 rows again: the 300 cards, plus 601, minus the deleted 300.
    QCOMPARE(m_screen->listModel()->rowCount(), 300);
}

void TestToroku::anyFieldBox_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<bool>("variants");
    QTest::addColumn<QList<int>>("cards");
    // cards 2 山本 東都物産, 4 小山 みらい工業, 6 佐藤 北斗建設, 8 鈴木 さくら印刷, 10 高橋 ABC商事
    QTest::newRow("width and case") << QStringLiteral("ａｂｃ") << true << QList<int>{10};
    // Every card's reading is ﾔﾏﾀﾞ, so the hiragana やまだ lists all five.
    QTest::newRow("reading in hiragana") << QStringLiteral("やまだ") << true << QList<int>{2, 4, 6, 8, 10};
    // These are the digits of card 10's phone, 03-1005-2005.
    QTest::newRow("phone by its digits") << QStringLiteral("0310052005") << true << QList<int>{10};
    QTest::newRow("middle of a field") << QStringLiteral("物産") << true << QList<int>{2};
    // Both words must match one card: only card 4 has 小山 and みらい工業.
    QTest::newRow("two words") << QStringLiteral("山 工業") << true << QList<int>{4};
    QTest::newRow("old kanji form") << QStringLiteral("髙橋") << true << QList<int>{10};
    QTest::newRow("old kanji form, variants off") << QStringLiteral("髙橋") << false << QList<int>{};
}

// The box of every field on registration's list, through the screen's own
// controls: the cards found, where each was found, a click loads it.
void TestToroku::anyFieldBox()
{
    QFETCH(QString, words);
    QFETCH(bool, variants);
    QFETCH(QList<int>, cards);
    // The any-field data is cached in a temporary folder; the guard sets the folder back to empty
    // when the slot ends, even on a failed check.
    QTemporaryDir cache;
    anysearch::Data::setCacheFolder(cache.path());
    const auto restore = qScopeGuard([] { anysearch::Data::setCacheFolder(QString()); });
    // Variant matching needs the variant table loaded first; 髙橋 reaches 高橋 only through it.
    QVERIFY(textfold::loadKanjiVariants(QStringLiteral(STAGE_DIR "/bin/itaiji.txt")));
    m_screen->Edit_ken_zen->setText(words);
    m_screen->CheckBox_itaiji->setChecked(variants);
    QTest::mouseClick(m_screen->SpeedButton_kensaku_zen, Qt::LeftButton);
    QList<int> listed;
    // Listed cards are read in the view's order, each filter row mapped back to its model row.
    for (int r = 0; r < m_screen->listFilter()->rowCount(); ++r)
        listed << m_screen->listModel()->mNo(m_screen->listFilter()->sourceRow(r));
    QCOMPARE(listed, cards);
    QCOMPARE(m_screen->listModel()->headerData(CardListModel::ColMatch, Qt::Horizontal).toString(),
             QStringLiteral("一致した項目"));
    if (cards.isEmpty())
        return;
    // The first listed card shows which of its fields matched.
    QVERIFY(!m_screen->listModel()->index(0, CardListModel::ColMatch).data().toString().isEmpty());
    clickRow(0);
    QCOMPARE(m_screen->Label_no->text(), QString::number(cards.first()));
    // 全て表示 goes back to the nine columns and every card.
    m_screen->SpeedButton_kensaku_subeteClick();
    QCOMPARE(m_screen->listModel()->columnCount(), int(CardListModel::ColumnCount));
    QCOMPARE(m_screen->listModel()->rowCount(), 5);
}

// After a save the list reads the same words again (a card changed so that
// it no longer matches leaves it) and stands on the saved card.
void TestToroku::anyFieldListAfterSave()
{
    QTemporaryDir cache;
    anysearch::Data::setCacheFolder(cache.path());
    const auto restore = qScopeGuard([] { anysearch::Data::setCacheFolder(QString()); });
    // Every card's reading is ﾔﾏﾀﾞ, so all five are listed before the save.
    m_screen->Edit_ken_zen->setText(QStringLiteral("ﾔﾏﾀﾞ"));
    m_screen->SpeedButton_kensaku_zenClick();
    QCOMPARE(m_screen->listModel()->rowCount(), 5);
    clickRow(2);
    QCOMPARE(m_screen->Label_no->text(), QStringLiteral("6"));
    // Card 6's reading becomes ｻﾄｳ, so after saving it no longer matches the words.
    qobject_cast<QLineEdit *>(m_screen->control(QStringLiteral("Edit_yomi")))->setText(QStringLiteral("ｻﾄｳ"));
    m_env->prompter.answers = {true};
    m_screen->Button_torokuClick();
    QVERIFY2(m_env->prompter.errors.isEmpty(), qPrintable(m_env->prompter.errors.join('\n')));
    QList<int> listed;
    for (int r = 0; r < m_screen->listModel()->rowCount(); ++r)
        listed << m_screen->listModel()->mNo(r);
    QCOMPARE(listed, (QList<int>{2, 4, 8, 10}));
    // The list is still a search result: its columns run up to and including the match column.
    QCOMPARE(m_screen->listModel()->columnCount(), int(CardListModel::ColMatch) + 1);
    QCOMPARE(m_screen->focusedCard(), 8);  // the saved card's place: the next card
    m_screen->Edit_ken_zen->clear();
    // Searching with no words only informs the user.
    m_screen->SpeedButton_kensaku_zenClick();
    QVERIFY(m_env->prompter.infos.contains(QStringLiteral("探す言葉を入力して下さい")));
}

// A heading click orders registration's list too, and the order is kept
// for the next read.
void TestToroku::orderByHeading()
{
    // Waits while the screen is still ordering, pumping events in 10 ms slices, then returns one
    // column of the view's rows joined by spaces.
    const auto column = [this](int c) {
        while (m_screen->isOrdering())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        QStringList l;
        for (int r = 0; r < m_screen->listFilter()->rowCount(); ++r)
            l << m_screen->listFilter()->index(r, c).data().toString();
        return l.join(QLatin1Char(' '));
    };
    emit m_screen->listHeader()->sectionClicked(CardListModel::ColNo);
    QCOMPARE(column(CardListModel::ColNo), QStringLiteral("2 4 6 8 10"));
    // A second click on the same heading reverses the order.
    emit m_screen->listHeader()->sectionClicked(CardListModel::ColNo);
    QCOMPARE(column(CardListModel::ColNo), QStringLiteral("10 8 6 4 2"));
    // Reading the list again keeps the descending order the heading chose.
    m_screen->SpeedButton_kensaku_subeteClick();
    QCOMPARE(column(CardListModel::ColNo), QStringLiteral("10 8 6 4 2"));
    // Phone digits rise with the card number, 0310012001 for card 2 up to 0310052005 for card 10,
    // so ordering by phone gives ascending card numbers.
    emit m_screen->listHeader()->sectionClicked(CardListModel::ColTel);  // by the phone's digits
    QCOMPARE(column(CardListModel::ColNo), QStringLiteral("2 4 6 8 10"));
}

// QTEST_MAIN builds the application object and runs every private slot; the moc file is included
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestToroku)
#include "test_toroku.moc"
