// Bad input across the screens, as one table per kind: every card text field
// at its column length and one character over, dates that do not parse,
// quotes and wildcards in conditions and names, characters without a code
// page 932 form in a card field, a condition, a category name and the memo,
// and a condition of 10,000 characters.
#include "app/application.h"
#include "app/catg_settei.h"
#include "app/datamodule.h"
#include "app/mainform.h"
#include "app/meisi_syokai.h"
#include "app/meisi_toroku.h"
#include "app/memo_toroku.h"
#include "app/screens.h"
#include "core/card.h"
#include "core/text.h"
#include "support/station.h"
#include "support/app_env.h"
#include "support/roster_fixture.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace {

// Delivers queued events first, then pending deleteLater deletions, so a screen opened by a menu
// command is current and widgets it dropped are gone before the test looks at them.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

fb::Database &rosterDb() { return DataModule1()->IBDatabase1; }

void exec(const QString &sql, const QVariantMap &params = {}) { execIn(rosterDb(), sql, params); }

// Reads one value in a transaction of its own: the first column of the first row, or an invalid
// QVariant when no row matches. The transaction is rolled back because nothing is written.
QVariant scalar(const QString &sql, const QVariantMap &params = {})
{
    fb::Transaction tx(rosterDb());
    fb::Query q(rosterDb(), tx);
    q.setSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.setParam(it.key(), it.value());
    q.exec();
    const QVariant v = q.next() ? q.value(0) : QVariant();
    q.close();
    tx.rollback();
    return v;
}

// Everything in the roster that a save could touch.
QByteArray digest()
{
    // One transaction serves all five reads, so the hash reflects one state of the roster. The
    // same table contents always give the same hash, and any insert, update or delete in these
    // tables changes it.
    QCryptographicHash h(QCryptographicHash::Sha256);
    fb::Transaction tx(rosterDb());
    // Each query is ordered by its key columns, so the hash does not depend on the order in which
    // the engine returns rows.
    for (const QString &sql : {QStringLiteral("select * from T_MEISI order by M_NO"),
                               QStringLiteral("select * from T_KANREN order by M_NO, CAT_NO"),
                               QStringLiteral("select * from T_SAKUJYO_NO order by M_NO"),
                               QStringLiteral("select * from T_CATG_SIMP order by CAT_NO"),
                               QStringLiteral("select * from T_BUNRUI_MEMO order by BANGO")}) {
        fb::Query q(rosterDb(), tx);
        q.setSql(sql);
        q.exec();
        while (q.next())
            for (int c = 0; c < q.columnCount(); ++c)
                h.addData(q.text(c).toUtf8() + '\x1f');
        q.close();
    }
    tx.rollback();
    return h.result();
}

// Adds a card with the given number and family name. The given name is fixed, and KAISYA_ZENGO is
// 0.
void addCard(int no, const QString &sei)
{
    exec(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE, SIMEI_ATO, KAISYA_ZENGO) values (:n, :s, :m, 0)"),
         {{"n", no}, {"s", sei}, {"m", QStringLiteral("一郎")}});
}

// A text of exactly `bytes` code page 932 bytes (full-width where even).
QString textOfBytes(int bytes)
{
    // Following the comment above, each U+6F22 is two code page 932 bytes and each 'x' is one. For
    // example, 200 gives 100 of U+6F22, and 199 gives 99 of them plus 'x'.
    return QString(bytes / 2, QChar(0x6F22)) + QString(bytes % 2, QLatin1Char('x'));  // 漢…x
}

}  // namespace

// The slots come in data-driven pairs. QtTest calls init before every data row, so each row starts
// from the same roster.
class TestBadInput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void registrationField_data();
    void registrationField();
    void inquiryField_data();
    void inquiryField();
    void conditionText_data();
    void conditionText();
    void categoryName_data();
    void categoryName();
    void memo_data();
    void memo();

private:
    // Runs a main form command through a member pointer, lets the screen settle, and returns the
    // current screen as T. The result is null when the current screen is some other type, so every
    // caller checks it with QVERIFY.
    template <typename T> T *open(void (TMainForm::*cmd)())
    {
        (m_env->mainForm()->*cmd)();
        settle();
        return qobject_cast<T *>(m_env->mainForm()->currentScreen());
    }
    // Created in initTestCase and released in cleanupTestCase, while the application object in
    // main is still alive.
    std::unique_ptr<AppEnv> m_env;
};

void TestBadInput::initTestCase()
{
    setupEmbeddedFirebird();
    m_env = std::make_unique<AppEnv>();
    m_env->start(true);
    settle();
    // Every test reads and writes this roster, so the run stops here if it did not open.
    QVERIFY(rosterDb().isOpen());
}

void TestBadInput::cleanupTestCase() { m_env.reset(); }

void TestBadInput::init()
{
    // Empties exactly the tables that digest covers before seeding, so a refused save can be
    // checked against a known starting state.
    exec(QStringLiteral("delete from T_MEISI"));
    exec(QStringLiteral("delete from T_KANREN"));
    exec(QStringLiteral("delete from T_SAKUJYO_NO"));
    exec(QStringLiteral("delete from T_CATG_SIMP"));
    exec(QStringLiteral("delete from T_BUNRUI_MEMO"));
    addCard(1, QStringLiteral("山田"));
    // Family names for the condition rows: card 2 has a quote, card 3 has a percent sign, and
    // cards 4 and 5 differ only at "_" versus "x", which shows whether "_" acts as a wildcard.
    addCard(2, QStringLiteral("O'Brien"));
    addCard(3, QStringLiteral("100%還元"));
    addCard(4, QStringLiteral("A_B"));
    addCard(5, QStringLiteral("AxB"));
    // Number 7 is listed as freed; a successful registration is expected to take it.
    exec(QStringLiteral("insert into T_SAKUJYO_NO (M_NO) values (7)"));
    exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (1, :n)"), {{"n", QStringLiteral("取引先")}});
    exec(QStringLiteral("insert into T_KANREN (M_NO, CAT_NO) values (1, 1)"));
    // Clears the messages and answers recorded by the previous row so they are not counted again.
    m_env->prompter.clear();
}

// Every text column of the card on the registration screen: at its length
// it is saved as typed; one character over, the save is refused with the
// column named and nothing at all is written (not even a freed number taken).
void TestBadInput::registrationField_data()
{
    // An empty refusal means the text is expected to be saved; otherwise the single error must
    // contain the refusal.
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal");  // part of the message; empty: saved
    const auto &cols = card::columns();
    for (int i = 0; i < cols.size(); ++i) {
        // Only text columns get the pair of length rows. For a 200-byte column, the rows hold 200
        // and 201 bytes.
        if (cols[i].type != card::ColumnType::Text)
            continue;
        // Named by the caption the user sees, the limit as the user counts it.
        const QString refusal = QStringLiteral("「%1」が長すぎます。%2").arg(card::caption(i), cp932::limitText(cols[i].bytes));
        QTest::addRow("%s at %d bytes", cols[i].name, cols[i].bytes) << i << textOfBytes(cols[i].bytes) << QString();
        QTest::addRow("%s one over", cols[i].name) << i << textOfBytes(cols[i].bytes) + QStringLiteral("x") << refusal;
    }
    const int sei = card::columnIndex(QStringLiteral("SIMEI_MAE"));
    const int biko = card::columnIndex(QStringLiteral("C_BIKO"));
    // For characters without a code page 932 form, the refusal is the first such character itself.
    QTest::newRow("emoji in a name") << sei << QStringLiteral("山😀") << QStringLiteral("😀");
    QTest::newRow("Hangul in a memo") << biko << QStringLiteral("메모") << QStringLiteral("메");
    // A quote, "_" and "%" are ordinary text in a card field and are stored unchanged.
    QTest::newRow("quote and wildcards in a name") << sei << QStringLiteral("O'_%") << QString();
    // 外字: the engine stores U+E000 (F040), refuses U+E0A4 (F0E5); neither is taken.
    QTest::newRow("外字 U+E000 in a name") << sei << QStringLiteral("山\uE000") << QStringLiteral("（外字は使えません）");
    QTest::newRow("外字 U+E0A4 in a memo") << biko << QStringLiteral("\uE0A4") << QStringLiteral("（外字は使えません）");
    const int date = card::columnIndex(QStringLiteral("TOROKUBI"));
    // Month 13 and day 45 cannot form a date; this row and the next both expect a message
    // containing 日付.
    QTest::newRow("date that does not parse") << date << QStringLiteral("2024/13/45") << QStringLiteral("日付");
    QTest::newRow("date of words") << date << QStringLiteral("昨日") << QStringLiteral("日付");
}

void TestBadInput::registrationField()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    auto *s = open<Tmeisi_toroku>(&TMainForm::torokuClick);
    QVERIFY(s);
    // Every field is blanked and the given name is set before the field under test. For the
    // SIMEI_ATO rows themselves, the next line overwrites 検査.
    QStringList texts = s->formTexts();
    for (int i = 0; i < texts.size(); ++i)
        texts[i].clear();
    texts[card::columnIndex(QStringLiteral("SIMEI_ATO"))] = QStringLiteral("検査");
    texts[column] = text;
    s->setFormTexts(texts);
    // The digest is taken after the form is filled but before the click, so only the save itself
    // can change it.
    const QByteArray before = digest();
    m_env->prompter.clear();
    // The single confirmation is answered yes, so a refusal must come from the input check and not
    // from declining.
    m_env->prompter.answers = {true};
    QTest::mouseClick(s->Button_toroku, Qt::LeftButton);
    settle();
    if (refusal.isEmpty()) {
        QCOMPARE(m_env->prompter.errors, QStringList());
        // Took the freed number 7, text stored as typed.
        QCOMPARE(scalar(QStringLiteral("select %1 from T_MEISI where M_NO = 7").arg(QString::fromLatin1(card::columns()[column].name)))
                     .toString(),
                 text);
    } else {
        QCOMPARE(m_env->prompter.errors.size(), 1);
        QVERIFY2(m_env->prompter.errors.first().contains(refusal), qPrintable(m_env->prompter.errors.first()));
        // The digest also covers T_SAKUJYO_NO, so a refused save that took number 7 would fail
        // here.
        QCOMPARE(digest(), before);
        QCOMPARE(s->formTexts().at(column), text);  // the typing stays for mending
    }
}

// The inquiry screen's detail save, refused the same way, the card unchanged.
void TestBadInput::inquiryField_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("姓 at 200 bytes") << "cxDBTextEdit_sei" << textOfBytes(200) << QString();
    QTest::newRow("姓 one over") << "cxDBTextEdit_sei" << textOfBytes(200) + QStringLiteral("x")
                                     << QStringLiteral("「姓」が長すぎます。全角100文字／半角200文字（200バイト）まで");
    QTest::newRow("mail at 80 bytes") << "cxDBTextEdit_p_mail" << QString(80, QLatin1Char('m')) << QString();
    QTest::newRow("mail one over") << "cxDBTextEdit_p_mail" << QString(81, QLatin1Char('m'))
                                       << QStringLiteral("「自宅 e-mail」が長すぎます。全角40文字／半角80文字");
    QTest::newRow("emoji in 会社メモ") << "cxDBTextEdit_c_biko" << QStringLiteral("👍") << QStringLiteral("👍");
    QTest::newRow("Hangul in 名") << "cxDBTextEdit_mei" << QStringLiteral("한국") << QStringLiteral("한");
    QTest::newRow("外字 in 名") << "cxDBTextEdit_mei" << QStringLiteral("\uE000") << QStringLiteral("（外字は使えません）");
    QTest::newRow("date that does not parse") << "cxDBDateEdit_hizuke" << "2023/02/30" << QStringLiteral("日付");
}

void TestBadInput::inquiryField()
{
    QFETCH(QString, control);
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    auto *s = open<Tmeisi_syokai>(&TMainForm::syokaiClick);
    QVERIFY(s);
    QTableView *v = s->cxGrid1DBTableView1;
    // Maps card 1 from the list model's row to the filter's proxy row, then clicks column 1 of
    // that row to select the card before SpeedButton_syusei is pressed.
    const int row = s->listFilter()->proxyRow(s->listModel()->rowOf(1));
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(row, 1)).center());
    QTest::mouseClick(s->SpeedButton_syusei, Qt::LeftButton);
    QWidget *w = s->detailControl(control);
    QVERIFY(w);
    // The detail control is either a line edit itself or a widget that contains one; the date
    // control is reached through the child.
    auto *edit = qobject_cast<QLineEdit *>(w);
    if (!edit)
        edit = w->findChild<QLineEdit *>();
    QVERIFY(edit);
    edit->setText(text);
    const QByteArray before = digest();
    m_env->prompter.answers = {true};
    QTest::mouseClick(s->SpeedButton_toroku, Qt::LeftButton);
    settle();
    if (refusal.isEmpty()) {
        QCOMPARE(m_env->prompter.errors, QStringList());
        // A save that is not refused must change something in the roster.
        QVERIFY(digest() != before);
    } else {
        QCOMPARE(m_env->prompter.errors.size(), 1);
        QVERIFY2(m_env->prompter.errors.first().contains(refusal), qPrintable(m_env->prompter.errors.first()));
        QCOMPARE(digest(), before);
        // After a refusal, the control still shows what was typed.
        QCOMPARE(s->detailText(control), text);
    }
}

// Conditions of the inquiry screen: quotes match themselves, "%" and "_"
// are wildcards, characters without a code page 932 form are named, and a
// condition of 10,000 characters finds nothing without failing.
void TestBadInput::conditionText_data()
{
    QTest::addColumn<QString>("sei");
    QTest::addColumn<QList<int>>("found");
    QTest::addColumn<QString>("refusal");
    // The quote matches itself, so only card 2 (O'Brien) is found.
    QTest::newRow("quote") << "O'" << QList<int>{2} << QString();
    QTest::newRow("lone quote") << "'" << QList<int>{} << QString();
    // "%" stands for the "00%" inside card 3's 100%還元, so only card 3 is found.
    QTest::newRow("percent is a wildcard") << "1%還" << QList<int>{3} << QString();
    // "_" matches both "_" and "x", so cards 4 (A_B) and 5 (AxB) are both found.
    QTest::newRow("underscore is a wildcard") << "A_" << QList<int>{4, 5} << QString();
    // A lone "%" lists every seeded card: 1 through 5.
    QTest::newRow("only a percent") << "%" << QList<int>{1, 2, 3, 4, 5} << QString();
    QTest::newRow("emoji") << "山😀" << QList<int>{} << "😀";
    QTest::newRow("Hangul") << "김" << QList<int>{} << "김";
    QTest::newRow("外字") << QStringLiteral("山\uE000") << QList<int>{} << QStringLiteral("外字");
    QTest::newRow("condition at the column's length") << textOfBytes(199) << QList<int>{} << QString();
    // 10,000 full-width characters are refused as too long; the single-byte row expects a message
    // that names the 「姓」 field.
    QTest::newRow("10,000 characters") << QString(10000, QChar(0x5C71)) << QList<int>{} << QStringLiteral("長すぎます");
    QTest::newRow("10,000 single-byte characters") << QString(10000, QLatin1Char('A')) << QList<int>{} << QStringLiteral("「姓」");
}

void TestBadInput::conditionText()
{
    QFETCH(QString, sei);
    QFETCH(QList<int>, found);
    QFETCH(QString, refusal);
    auto *s = open<Tmeisi_syokai>(&TMainForm::syokaiClick);
    QVERIFY(s);
    s->Edit_ken_sei->setText(sei);
    QTest::mouseClick(s->SpeedButton_kensaku_jyoken, Qt::LeftButton);
    settle();
    if (refusal.isEmpty()) {
        QVERIFY2(m_env->prompter.errors.isEmpty(), qPrintable(m_env->prompter.errors.join('\n')));
        QList<int> listed;
        // The numbers are collected in list order and compared with ascending lists, so this
        // checks order as well as membership.
        for (int r = 0; r < s->listModel()->rowCount(); ++r)
            listed << s->listModel()->mNo(r);
        QCOMPARE(listed, found);
        // The count label must agree with the number of cards found.
        QCOMPARE(s->Label_kensu->text(), QString::number(found.size()));
    } else {
        QCOMPARE(m_env->prompter.errors.size(), 1);
        QVERIFY2(m_env->prompter.errors.first().contains(refusal), qPrintable(m_env->prompter.errors.first()));
    }
    // The condition stays in the edit whether the search was refused or ran.
    QCOMPARE(s->Edit_ken_sei->text(), sei);
    // The registration screen's condition row behaves the same.
    auto *t = open<Tmeisi_toroku>(&TMainForm::torokuClick);
    QVERIFY(t);
    m_env->prompter.clear();
    t->Edit_ken[0]->setText(sei);
    QTest::mouseClick(t->SpeedButton_kensaku_jyoken, Qt::LeftButton);
    settle();
    if (refusal.isEmpty()) {
        QVERIFY2(m_env->prompter.errors.isEmpty(), qPrintable(m_env->prompter.errors.join('\n')));
        // On this screen only the row count is compared, not the card numbers.
        QCOMPARE(t->listModel()->rowCount(), found.size());
    } else {
        QCOMPARE(m_env->prompter.errors.size(), 1);
        QVERIFY2(m_env->prompter.errors.first().contains(refusal), qPrintable(m_env->prompter.errors.first()));
    }
}

// Category names on category maintenance: refused with the character
// named, nothing stored.
void TestBadInput::categoryName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("emoji") << QStringLiteral("顧客⭐") << QStringLiteral("⭐");
    QTest::newRow("Hangul") << QStringLiteral("거래처") << QStringLiteral("거");
    QTest::newRow("外字") << QStringLiteral("顧客\uE000") << QStringLiteral("\uE000");
    QTest::newRow("quote and wildcards") << QStringLiteral("O'_%") << QString();
}

void TestBadInput::categoryName()
{
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    auto *s = open<Tcatg_settei>(&TMainForm::catgClick);
    QVERIFY(s);
    // The success check reads CAT_NO 1, which is the only category init seeds.
    CatgPanel *p = s->panelOf(0);
    // Focus, select all, then insert: this replaces the existing name the way typing over it
    // would.
    p->CAT_NAME->setFocus();
    p->CAT_NAME->selectAll();
    p->CAT_NAME->insert(name);
    const QByteArray before = digest();
    m_env->prompter.clear();
    // Up to three confirmations are answered yes, so any refusal comes from the name check.
    m_env->prompter.answers = {true, true, true};
    QTest::mouseClick(s->Button_kousin, Qt::LeftButton);
    settle();
    // The refusal is looked for in both information and error messages, because either may carry
    // it.
    const QString said = (m_env->prompter.infos + m_env->prompter.errors).join('\n');
    if (refusal.isEmpty()) {
        QCOMPARE(scalar(QStringLiteral("select CAT_NAME from T_CATG_SIMP where CAT_NO = 1")).toString(), name);
    } else {
        QVERIFY2(said.contains(refusal), qPrintable(said));
        QCOMPARE(digest(), before);
    }
}

// The category memo: a character without a code page 932 form is named and
// nothing is stored.
void TestBadInput::memo_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("emoji") << QStringLiteral("年賀状😀送付") << QStringLiteral("😀");
    QTest::newRow("Hangul") << QStringLiteral("메모") << QStringLiteral("메");
    QTest::newRow("外字") << QStringLiteral("年賀状\uE000") << QStringLiteral("\uE000");
    QTest::newRow("quotes and wildcards") << QStringLiteral("'%_\"") << QString();
}

void TestBadInput::memo()
{
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    // The memo dialog is fetched and shown directly; no main form command opens it.
    auto *d = dialog<Tmemo_toroku>();
    QVERIFY(d);
    d->show();
    d->DBMemo1->setPlainText(text);
    const QByteArray before = digest();
    m_env->prompter.answers = {true};
    QTest::mouseClick(d->Button_settei, Qt::LeftButton);
    settle();
    if (refusal.isEmpty()) {
        // The stored memo is the one numbered 1, and it must match the typed text exactly.
        QCOMPARE(scalar(QStringLiteral("select BUNRUI_MEMO from T_BUNRUI_MEMO where BANGO = 1")).toString(), text);
    } else {
        const QString said = (m_env->prompter.infos + m_env->prompter.errors).join('\n');
        QVERIFY2(said.contains(refusal), qPrintable(said));
        QCOMPARE(digest(), before);
    }
    // Closes the dialog without saving so it is not left on screen for the next row.
    d->reject();
}

int main(int argc, char **argv)
{
    // The application object must exist before any widget is built; qExec then runs each slot in
    // order.
    MeisiApplication app(argc, argv);
    TestBadInput t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_bad_input.moc"
