// The card form of both card screens (名簿登録 and 名簿照会's detail) as
// tables: every one of the 47 columns loaded, typed into and saved on each
// screen ('' and null kept where nothing was typed), the postal-code lookup
// of each address block on each screen, and bad input refused alike.
#include "app/application.h"
#include "app/mainform.h"
#include "app/meisi_syokai.h"
#include "app/meisi_toroku.h"
#include "app/datamodule.h"
#include "core/card.h"
#include "core/cardform.h"
#include "db/renmei.h"
#include "db/yubin_dict.h"
#include "support/app_env.h"
#include "support/station.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTabWidget>
#include <QtTest>

namespace {

// Every statement in these tests runs against the roster connection that the running application's
// data module holds, so the tests read and write what the screens see.
fb::Database &db() { return DataModule1()->IBDatabase1; }

// The documented control of each column on each screen (registration, inquiry).
struct Names {
    // Object names of the controls for one column: toroku is the name on 名簿登録 and syokai the name
    // on 名簿照会.
    const char *column, *toroku, *syokai;
};
// Entry i must describe column i of card::columns(), because every test picks its control by that
// column's index; if an entry is out of place, a row of everyColumn checks the wrong control under
// the right column name.
const Names kNames[card::kColumnCount] = {
    {"M_NO", "Label_no", "cxDBTextEdit4"},
    {"TOROKUBI", "edit_hizuke", "cxDBDateEdit_hizuke"},
    {"SIMEI_MAE", "Edit_simei_mae", "cxDBTextEdit_sei"},
    {"SIMEI_ATO", "Edit_simei_ato", "cxDBTextEdit_mei"},
    {"YOMI", "Edit_yomi", "cxDBTextEdit_yomi"},
    {"SEX", "ComboBox_sex", "cxDBComboBox_sex"},
    {"BIKO", "Edit_biko", "cxDBTextEdit_biko"},
    {"KAISYA_NAME", "Edit_kaisya_name", "cxDBTextEdit_c_syamei"},
    {"KAISYA_ZENGO", "Label_kaisya_zengo_kbn", "cxDBTextEdit_kaisya_zengo"},
    {"KAISYA_SYURUI", "Edit_kaisya_syurui", "cxDBButtonEdit_syurui"},
    {"GYOSYU_NAME", "Edit_gyosyu_name", "cxDBButtonEdit_gyosyu"},
    {"SYOZOKU_BUSYO", "Edit_syozoku", "cxDBTextEdit_syozoku"},
    {"YAKUSYOKU", "Edit_yakusyoku", "cxDBTextEdit_yakusyoku"},
    {"C_YUBIN", "Edit_c_yubin", "cxDBTextEdit_c_yubin"},
    {"C_JYUSYO_KEN", "Edit_c_jyusyo_ken", "cxDBTextEdit_c_ken"},
    {"C_JYUSYO_SI", "Edit_c_jyusyo_si", "cxDBTextEdit_c_si"},
    {"C_JYUSYO_TYO", "Edit_c_jyusyo_tyo", "cxDBTextEdit_c_tyo"},
    {"C_BANTI", "Edit_c_banti", "cxDBTextEdit_banti"},
    {"C_BILU", "Edit_c_bilu", "cxDBTextEdit_bilu"},
    {"C_TEL", "Edit_c_tel", "cxDBTextEdit_c_tel"},
    {"C_FAX", "Edit_c_fax", "cxDBTextEdit_c_fax"},
    {"C_KEITAI", "Edit_c_keitai", "cxDBTextEdit_c_keitai"},
    {"C_E_MAIL", "Edit_c_e_mail", "cxDBTextEdit_c_mail"},
    {"C_BIKO", "Edit_c_biko", "cxDBTextEdit_c_biko"},
    {"C_R_MEISYO", "Edit_c_r_meisyo", "cxDBTextEdit_c_r_meisyo"},
    {"C_R_YUBIN", "Edit_c_r_yubin", "cxDBTextEdit_c_r_yubin"},
    {"C_R_JYUSYO_KEN", "Edit_c_r_jyusyo_ken", "cxDBTextEdit_c_r_ken"},
    {"C_R_JYUSYO_SI", "Edit_c_r_jyusyo_si", "cxDBTextEdit_c_r_si"},
    {"C_R_JYUSYO_TYO", "Edit_c_r_jyusyo_tyo", "cxDBTextEdit_c_r_tyo"},
    {"C_R_BANTI", "Edit_c_r_banti", "cxDBTextEdit_c_r_banti"},
    {"C_R_BILU", "Edit_c_r_bilu", "cxDBTextEdit_c_r_bilu"},
    {"C_R_TEL", "Edit_c_r_tel", "cxDBTextEdit_c_r_tel"},
    {"C_R_FAX", "Edit_c_r_fax", "cxDBTextEdit_c_r_fax"},
    {"C_R_KEITAI", "Edit_c_r_keitai", "cxDBTextEdit_c_r_keitai"},
    {"C_R_E_MAIL", "Edit_c_r_e_mail", "cxDBTextEdit_c_r_mail"},
    {"C_R_BIKO", "Edit_c_r_biko", "cxDBTextEdit_c_r_biko"},
    {"P_YUBIN", "Edit_p_yubin", "cxDBTextEdit_p_yubin"},
    {"P_JYUSYO_KEN", "Edit_p_jyusyo_ken", "cxDBTextEdit_p_ken"},
    {"P_JYUSYO_SI", "Edit_p_jyusyo_si", "cxDBTextEdit_p_si"},
    {"P_JYUSYO_TYO", "Edit_p_jyusyo_tyo", "cxDBTextEdit_p_tyo"},
    {"P_BANTI", "Edit_p_banti", "cxDBTextEdit_p_banti"},
    {"P_BILU", "Edit_p_bilu", "cxDBTextEdit_p_bilu"},
    {"P_TEL", "Edit_p_tel", "cxDBTextEdit_p_tel"},
    {"P_FAX", "Edit_p_fax", "cxDBTextEdit_p_fax"},
    {"P_KEITAI", "Edit_p_keitai", "cxDBTextEdit_p_keitai"},
    {"P_E_MAIL", "Edit_p_e_mail", "cxDBTextEdit_p_mail"},
    {"P_BIKO", "Edit_p_biko", "cxDBTextEdit_p_biko"},
};

// Returns the control name of column index column on the screen chosen by toroku; there is no
// bounds check, so column must be below card::kColumnCount.
const char *controlName(bool toroku, int column) { return toroku ? kNames[column].toroku : kNames[column].syokai; }

// The text a control shows, whatever its kind.
QString shown(QWidget *w)
{
    // The order of these checks matters: labels, combo boxes and plain line edits answer for
    // themselves, and only then is a child QLineEdit searched for, which covers compound controls
    // such as the date and button edits; a control with none of these shows an empty string.
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *e = w->findChild<QLineEdit *>())
        return e->text();
    return {};
}

// Where the user types into the control.
QLineEdit *typingEdit(QWidget *w)
{
    // An editable combo box is typed into through its own line edit, and a non-editable one yields
    // null; callers QVERIFY the result before typing only in everyColumn.
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->lineEdit();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e;
    return w->findChild<QLineEdit *>();
}

// Card 1: every column holds a value; card 2: '' in three columns, null in
// the others, as other programs leave cards.
void fillRoster()
{
    // Both tables are emptied so every test starts from exactly cards 1 and 2 and no category
    // links.
    execIn(db(), QStringLiteral("delete from T_MEISI"));
    execIn(db(), QStringLiteral("delete from T_KANREN"));
    QStringList cols, params;
    QVariantMap values;
    for (int i = 0; i < card::kColumnCount; ++i) {
        const card::Column &c = card::columns()[i];
        const QString name = QString::fromLatin1(c.name);
        cols << name;
        params << QLatin1Char(':') + name;
        QVariant v;
        // Card 1 gets a value of the right kind in every column: number 1 for M_NO and
        // KAISYA_ZENGO, a date for date columns, 男 for SEX, a postal code such as "100-0003" for a
        // YUBIN column at index 13, and "値i" for any other column i, so each column holds a
        // different string.
        if (name == QLatin1String("M_NO"))
            v = 1;
        else if (name == QLatin1String("KAISYA_ZENGO"))
            v = 1;
        else if (c.type == card::ColumnType::Date)
            v = QDate(2021, 3, 4);
        else if (name == QLatin1String("SEX"))
            v = QStringLiteral("男");
        else if (name.endsWith(QLatin1String("YUBIN")))
            v = QStringLiteral("100-000%1").arg(i % 10);
        else
            v = QStringLiteral("値%1").arg(i);
        values.insert(name, v);
    }
    // The column list and the :name placeholders are built in the same loop, so they stay in the
    // same order as the values bound by name.
    execIn(db(), QStringLiteral("insert into T_MEISI (%1) values (%2)").arg(cols.join(','), params.join(',')), values);
    // Card 2 names only five columns: '' goes into SIMEI_ATO, C_TEL and P_BIKO, and the columns
    // left out of the insert get no value.
    execIn(db(), QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE, SIMEI_ATO, C_TEL, P_BIKO) values (2, '北', '', '', '')"));
}

QVariantList cardRow(int mNo)
{
    // Values come back in select * order, so index i lines up with column i of card::columns()
    // only if the table's column order matches it; for a card that does not exist, value(0) gives
    // an empty list.
    const QList<QVariantList> rows = rowsIn(db(), QStringLiteral("select * from T_MEISI where M_NO = :n"), {{"n", mNo}});
    return rows.value(0);
}

// Everything in the roster that a save could touch.
QByteArray digest()
{
    // SHA-256 over every value of the three tables. The order by clauses make the same content
    // hash the same, "<null>" keeps a null apart from '', and 0x1f separates adjacent values.
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const QString &sql : {QStringLiteral("select * from T_MEISI order by M_NO"),
                               QStringLiteral("select * from T_KANREN order by M_NO, CAT_NO"),
                               QStringLiteral("select * from T_SAKUJYO_NO order by M_NO")})
        for (const QVariantList &row : rowsIn(db(), sql))
            for (const QVariant &v : row)
                h.addData((v.isNull() ? QStringLiteral("<null>") : v.toString()).toUtf8() + '\x1f');
    return h.result();
}

QString textOfBytes(int bytes)
{
    QString s;
    // Builds bytes/2 characters counting up from U+3042 and wrapping after 80 steps, each taken as
    // two bytes; an odd count adds one 'a'. textOfBytes(200) gives 100 such characters, and
    // textOfBytes(5) gives two of them plus "a".
    for (int i = 0; i < bytes / 2; ++i)
        s += QChar(0x3042 + i % 80);
    if (bytes % 2)
        s += QLatin1Char('a');
    return s;
}

}  // namespace

class TestCardForm : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void everyColumn_data();
    void everyColumn();
    void untouchedCardKeepsEmptyAndNull_data();
    void untouchedCardKeepsEmptyAndNull();
    void postalCodeLookup_data();
    void postalCodeLookup();
    void badInput_data();
    void badInput();
    void postalCodeStored_data();
    void postalCodeStored();
    void jointNames_data();
    void jointNames();

private:
    // Opens the screen and loads card mNo into its form (edit mode on 名簿照会).
    Screen *openWithCard(bool toroku, int mNo);
    QWidget *control(Screen *s, bool toroku, int column);
    void save(Screen *s, bool toroku);

    // Holds the running application for the whole test run; cleanupTestCase releases it.
    std::unique_ptr<AppEnv> m_env;
};

void TestCardForm::initTestCase()
{
    // The postal-code dictionary path is set before the environment starts, so lookups on both
    // screens read the staged yubin.db.
    yubin::Dictionary::setDefaultPath(QStringLiteral(STAGE_DIR "/bin/yubin.db"));
    m_env = std::make_unique<AppEnv>();
    m_env->start(true);
}

void TestCardForm::cleanupTestCase() { m_env.reset(); }

void TestCardForm::init()
{
    // Each test function and each data row begins from the two freshly written cards.
    fillRoster();
    // Drops the messages recorded by the previous test, along with any answers and picks still
    // queued, so counts such as errors.size() cover one test only.
    m_env->prompter.clear();
    m_env->prompter.answers.clear();
    m_env->prompter.picks.clear();
}

Screen *TestCardForm::openWithCard(bool toroku, int mNo)
{
    // Opens the screen through the main form, the same way the menu does, and then works on
    // whichever screen is current.
    m_env->mainForm()->openScreen(toroku ? QStringLiteral("meisi_toroku") : QStringLiteral("meisi_syokai"));
    Screen *s = m_env->mainForm()->currentScreen();
    if (!s)
        return nullptr;
    // If the screen has no grid, or the card's row is not found, the function returns nullptr, and
    // each caller's QVERIFY(s) then fails.
    auto *view = s->findChild<QTableView *>(QStringLiteral("cxGrid1DBTableView1"));
    if (!view)
        return nullptr;
    // On 名簿照会 the list is filled only after waitForWholeList, so card 2 could otherwise be missing
    // from the rows scanned below.
    if (!toroku)
        static_cast<Tmeisi_syokai *>(s)->waitForWholeList();
    QAbstractItemModel *m = view->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        QString no = m->index(r, 0).data().toString();
        // Only the digits of the number column are compared, so the row is found however the
        // number is formatted in the grid.
        no.remove(QRegularExpression(QStringLiteral("[^0-9]")));
        if (no.toInt() != mNo)
            continue;
        const QModelIndex idx = m->index(r, 1);
        // The row is scrolled into view first so that visualRect gives a point inside the viewport
        // for the click.
        view->scrollTo(idx);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(idx).center());
        // 名簿照会 loads the card read-only; calling the 修正 handler puts the form into edit mode so
        // its controls can be typed into and saved.
        if (!toroku)
            static_cast<Tmeisi_syokai *>(s)->SpeedButton_syuseiClick();
        return s;
    }
    return nullptr;
}

QWidget *TestCardForm::control(Screen *s, bool toroku, int column)
{
    // Looks the control up by name among all of the screen's descendants; it returns nullptr when
    // the name is not there.
    return s->findChild<QWidget *>(QString::fromLatin1(controlName(toroku, column)));
}

void TestCardForm::save(Screen *s, bool toroku)
{
    // Clicked, so that a refusal reaches the general error report.
    m_env->prompter.answers = {true};
    // The two screens name their save buttons differently; clicking the button, rather than
    // calling its handler, runs the same path a user would.
    auto *b = s->findChild<QPushButton *>(toroku ? QStringLiteral("Button_toroku") : QStringLiteral("SpeedButton_toroku"));
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
    // Lets events posted by the save be handled before the test reads the database or the recorded
    // messages.
    QCoreApplication::processEvents();
}

void TestCardForm::everyColumn_data()
{
    QTest::addColumn<bool>("toroku");
    QTest::addColumn<int>("column");
    // One data row for each screen and each column, named after the column, so a failure names the
    // screen and the column.
    for (bool toroku : {true, false})
        for (int i = 0; i < card::kColumnCount; ++i)
            QTest::addRow("%s %s", toroku ? "名簿登録" : "名簿照会", card::columns()[i].name) << toroku << i;
}

// Load shows the stored value; typing into the column's control and saving
// writes that column alone, on a full card and on one of '' and nulls.
void TestCardForm::everyColumn()
{
    QFETCH(bool, toroku);
    QFETCH(int, column);
    const card::Column &col = card::columns()[column];
    const QString name = QString::fromLatin1(col.name);

    Screen *s = openWithCard(toroku, 1);
    QVERIFY(s);
    QWidget *w = control(s, toroku, column);
    QVERIFY2(w, controlName(toroku, column));
    // The value stored in column `column` of card 1, in select * order.
    const QVariant stored = cardRow(1).value(column);
    // Dates are compared in the form's own display format, and every other value as its plain
    // string; card 1's date 2021-03-04 is expected as whatever cardform::formatDate makes of it.
    const QString expected = col.type == card::ColumnType::Date ? cardform::formatDate(stored.toDate()) : stored.toString();
    QCOMPARE(shown(w), expected);
    if (name == QLatin1String("M_NO") || name == QLatin1String("KAISYA_ZENGO"))
        return;  // the number and the company type's position are not typed

    // The typed text differs from every stored value, for example "新13" for column 13. Dates are
    // typed as the Japanese-era R6.1.5 and must be stored as 2024-01-05; SEX must be one of its
    // choices, and postal codes are typed already in stored form so that no conversion changes
    // them.
    QString typed = QStringLiteral("新%1").arg(column);
    QVariant want = typed;
    if (col.type == card::ColumnType::Date) {
        typed = QStringLiteral("R6.1.5");
        want = QDate(2024, 1, 5);
    } else if (name == QLatin1String("SEX")) {
        typed = QStringLiteral("女");
        want = typed;
    } else if (name.endsWith(QLatin1String("YUBIN"))) {
        typed = QStringLiteral("530-0001");
        want = typed;
    }
    // Card 1 replaces a full value, and card 2 replaces '' or null, so the save is shown to write
    // the typed column on either kind of card.
    for (int mNo : {1, 2}) {
        if (mNo == 2) {
            // Card 2 is loaded afresh and its control is looked up again, since the screen now
            // showing it may not be the one first opened.
            s = openWithCard(toroku, 2);
            QVERIFY(s);
            w = control(s, toroku, column);
        }
        // The expected row is the current row with only the typed column changed, so comparing
        // whole rows shows that no other column was written.
        QVariantList expectRow = cardRow(mNo);
        expectRow[column] = want;
        QLineEdit *e = typingEdit(w);
        QVERIFY(e);
        e->setText(typed);
        save(s, toroku);
        QCOMPARE(m_env->prompter.errors, QStringList());
        QCOMPARE(cardRow(mNo), expectRow);
    }
}

void TestCardForm::untouchedCardKeepsEmptyAndNull_data()
{
    QTest::addColumn<bool>("toroku");
    QTest::newRow("名簿登録") << true;
    QTest::newRow("名簿照会") << false;
}

void TestCardForm::untouchedCardKeepsEmptyAndNull()
{
    QFETCH(bool, toroku);
    // Nothing is typed: saving an untouched card must leave every value as read. Card 2 shows that
    // '' stays '' and null stays null, and card 1 shows that full values survive the round trip
    // through the controls.
    for (int mNo : {1, 2}) {
        const QString before = cardRowText(db(), mNo);
        Screen *s = openWithCard(toroku, mNo);
        QVERIFY(s);
        save(s, toroku);
        QCOMPARE(m_env->prompter.errors, QStringList());
        QCOMPARE(cardRowText(db(), mNo), before);
    }
}

void TestCardForm::postalCodeLookup_data()
{
    QTest::addColumn<bool>("toroku");
    QTest::addColumn<QString>("prefix");  // of the block's columns
    QTest::addColumn<QString>("nameColumn");  // where an office's name goes
    for (bool toroku : {true, false}) {
        const char *screen = toroku ? "名簿登録" : "名簿照会";
        QTest::addRow("%s 会社", screen) << toroku << "C_" << "KAISYA_NAME";
        QTest::addRow("%s 連絡先", screen) << toroku << "C_R_" << "C_R_MEISYO";
        // The home block (自宅) has no place for an office name, so its name column is left empty
        // and the test expects only 県, 市郡町村 and 町域.
        QTest::addRow("%s 自宅", screen) << toroku << "P_" << "";
    }
}

// A typed 〒 fills 県, 市郡町村 and 町域 (an office's name and 番地 too,
// where the block has a place for the name).
void TestCardForm::postalCodeLookup()
{
    QFETCH(bool, toroku);
    QFETCH(QString, prefix);
    QFETCH(QString, nameColumn);
    Screen *s = openWithCard(toroku, 2);
    QVERIFY(s);
    auto edit = [&](const QString &column) { return typingEdit(control(s, toroku, card::columnIndex(column))); };
    QLineEdit *yubinEdit = edit(prefix + "YUBIN");
    QVERIFY(yubinEdit);
    // A block with a name place is given the code the dictionary maps to an office, whose name and
    // 番地 are then expected; the home block gets a code with an ordinary 町域.
    const QString code = nameColumn.isEmpty() ? QStringLiteral("1000005") : QStringLiteral("1008111");
    yubinEdit->setFocus();
    yubinEdit->selectAll();
    yubinEdit->insert(code);
    // Return in the postal-code edit starts the lookup.
    QTest::keyClick(yubinEdit, Qt::Key_Return);
    // No prompt or message of any kind may appear, so a code with a single match fills the block
    // without asking the user to choose.
    QCOMPARE(m_env->prompter.all, QStringList());
    QCOMPARE(edit(prefix + "JYUSYO_KEN")->text(), QStringLiteral("東京都"));
    QCOMPARE(edit(prefix + "JYUSYO_SI")->text(), QStringLiteral("千代田区"));
    if (nameColumn.isEmpty()) {
        QCOMPARE(edit(prefix + "JYUSYO_TYO")->text(), QStringLiteral("丸の内"));
    } else {
        QCOMPARE(edit(prefix + "JYUSYO_TYO")->text(), QStringLiteral("千代田"));
        QCOMPARE(edit(prefix + "BANTI")->text(), QStringLiteral("１－１"));
        QCOMPARE(edit(nameColumn)->text(), QStringLiteral("宮内庁"));
    }
}

void TestCardForm::badInput_data()
{
    QTest::addColumn<bool>("toroku");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal");
    for (bool toroku : {true, false}) {
        const char *screen = toroku ? "名簿登録" : "名簿照会";
        // 100 two-byte characters are exactly 200 bytes, which is the limit, so this row is
        // accepted and its refusal is empty; the next row adds one byte.
        QTest::addRow("%s 姓 at 200 bytes", screen) << toroku << "SIMEI_MAE" << textOfBytes(200) << QString();
        QTest::addRow("%s 姓 one over", screen) << toroku << "SIMEI_MAE" << textOfBytes(200) + QStringLiteral("x")
                                                << QStringLiteral("「姓」が長すぎます。全角100文字／半角200文字（200バイト）まで");
        // 81 single-byte characters, one over the 80 half-width limit of the home e-mail column.
        QTest::addRow("%s mail one over", screen) << toroku << "P_E_MAIL" << QString(81, QLatin1Char('m'))
                                                  << QStringLiteral("「自宅 e-mail」が長すぎます。全角40文字／半角80文字");
        QTest::addRow("%s emoji in 会社メモ", screen) << toroku << "C_BIKO" << QStringLiteral("👍") << QStringLiteral("👍");
        // U+E000 is the first private-use code point, which the message calls 外字.
        QTest::addRow("%s 外字 in 名", screen) << toroku << "SIMEI_ATO" << QStringLiteral("\uE000")
                                               << QStringLiteral("（外字は使えません）");
        // February 30 does not exist, so the text does not parse as a date; only 日付 has to appear
        // in the message.
        QTest::addRow("%s date that does not parse", screen) << toroku << "TOROKUBI" << "2023/02/30" << QStringLiteral("日付");
    }
}

// Refused with one clear message before anything is written; the typing
// stays for mending.
void TestCardForm::badInput()
{
    QFETCH(bool, toroku);
    QFETCH(QString, column);
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    Screen *s = openWithCard(toroku, 1);
    QVERIFY(s);
    QWidget *w = control(s, toroku, card::columnIndex(column));
    QVERIFY(w);
    typingEdit(w)->setText(text);
    // Taken after typing but before saving, so any write by a refused save would change the hash.
    const QByteArray before = digest();
    save(s, toroku);
    if (refusal.isEmpty()) {
        QCOMPARE(m_env->prompter.errors, QStringList());
        // An accepted text is stored exactly as typed.
        QCOMPARE(cardRow(1).value(card::columnIndex(column)).toString(), text);
    } else {
        QCOMPARE(m_env->prompter.errors.size(), 1);
        QVERIFY2(m_env->prompter.errors.first().contains(refusal), qPrintable(m_env->prompter.errors.first()));
        // Equal hashes over the card, link and deletion tables show that nothing was written
        // anywhere.
        QCOMPARE(digest(), before);
        // The control still shows the refused text, so the user can correct it instead of typing
        // it again.
        QCOMPARE(shown(w), text);
    }
}

void TestCardForm::postalCodeStored_data()
{
    QTest::addColumn<bool>("toroku");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    for (bool toroku : {true, false}) {
        const char *screen = toroku ? "名簿登録" : "名簿照会";
        // Each typed form in this group holds seven digits and is stored as NNN-NNNN in half-width
        // digits; the foreign code and the six-digit code are stored as typed.
        QTest::addRow("%s seven digits", screen) << toroku << "5300001" << "530-0001";
        QTest::addRow("%s full width", screen) << toroku << "０４８－１７２４" << "048-1724";
        QTest::addRow("%s with 〒", screen) << toroku << "〒 900-8505" << "900-8505";
        QTest::addRow("%s as stored", screen) << toroku << "530-0001" << "530-0001";
        QTest::addRow("%s foreign", screen) << toroku << "SW1A 1AA" << "SW1A 1AA";
        QTest::addRow("%s six digits", screen) << toroku << "123456" << "123456";
    }
}

// A seven-digit Japanese code is stored as NNN-NNNN in half-width digits,
// whatever way it was typed; anything else stays as typed, and a code left
// untouched stays as it was stored.
void TestCardForm::postalCodeStored()
{
    QFETCH(bool, toroku);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    // P_YUBIN is stored without the hyphen beforehand, so the test can show that a save does not
    // reformat a code nobody typed into.
    execIn(db(), QStringLiteral("update T_MEISI set P_YUBIN = '5300001' where M_NO = 1"));
    Screen *s = openWithCard(toroku, 1);
    QVERIFY(s);
    const int column = card::columnIndex(QStringLiteral("C_R_YUBIN"));
    typingEdit(control(s, toroku, column))->setText(typed);
    save(s, toroku);
    QCOMPARE(m_env->prompter.errors, QStringList());
    QCOMPARE(cardRow(1).value(column).toString(), stored);
    // The untouched home code is still in its old unhyphenated form after the save.
    QCOMPARE(cardRow(1).value(card::columnIndex(QStringLiteral("P_YUBIN"))).toString(), QStringLiteral("5300001"));
    // The form shows what was stored, and a second save changes nothing.
    if (!toroku) {
        // On 名簿照会 the same screen is checked again after the save: it must show the stored form,
        // and saving again must leave the row unchanged.
        QCOMPARE(shown(control(s, toroku, column)), stored);
        const QString before = cardRowText(db(), 1);
        save(s, toroku);
        QCOMPARE(m_env->prompter.errors, QStringList());
        QCOMPARE(cardRowText(db(), 1), before);
    }
}

int main(int argc, char **argv)
{
    // Refusals reach the general error report as in the program.
    MeisiApplication app(argc, argv);
    TestCardForm t;
    return QTest::qExec(&t, argc, argv);
}
void TestCardForm::jointNames_data()
{
    QTest::addColumn<bool>("toroku");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal");  // empty: saved
    for (bool toroku : {true, false}) {
        const char *screen = toroku ? "名簿登録" : "名簿照会";
        QTest::addRow("%s changed", screen) << toroku << QStringLiteral("花子:様;次郎") << QString();
        // An empty field is expected to save whatever renmei::fromField makes of an empty string,
        // and it is compared through that function rather than against a fixed list.
        QTest::addRow("%s emptied", screen) << toroku << QString() << QString();
        // Five names are one over the limit of four; the next row has an honorific too long to
        // keep.
        QTest::addRow("%s five names", screen) << toroku << QStringLiteral("a;b;c;d;e") << QStringLiteral("連名は 4 名まで");
        QTest::addRow("%s honorific too long", screen) << toroku << QStringLiteral("花子:ごきげんよう様")
                                                        << QStringLiteral("連名の敬称「ごきげんよう様」が長すぎます");
    }
}

// The card's joint names are shown under the name and saved with the card;
// what cannot be kept is refused before anything is written.
void TestCardForm::jointNames()
{
    QFETCH(bool, toroku);
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    // Card 1 starts with two joint names, which the edit is expected to show as name:honorific
    // pairs separated by semicolons.
    const QList<renmei::Name> stored{{QStringLiteral("花子"), QStringLiteral("様")}, {QStringLiteral("一郎"), QStringLiteral("くん")}};
    renmei::write(db(), 1, stored);
    Screen *s = openWithCard(toroku, 1);
    QVERIFY(s);
    auto *e = s->findChild<QLineEdit *>(QStringLiteral("renmei_edit"));
    QVERIFY(e);
    QVERIFY(e->isVisible());
    QCOMPARE(e->text(), QStringLiteral("花子:様;一郎:くん"));
    e->setText(typed);
    const QByteArray before = digest();
    save(s, toroku);
    if (refusal.isEmpty()) {
        QCOMPARE(m_env->prompter.errors, QStringList());
        // Saved names are compared after parsing, so "花子:様;次郎" must come back as the list
        // fromField produces from that text.
        QCOMPARE(renmei::read(db(), 1), renmei::fromField(typed));
    } else {
        QCOMPARE(m_env->prompter.errors.size(), 1);
        QVERIFY2(m_env->prompter.errors.first().contains(refusal), qPrintable(m_env->prompter.errors.first()));
        QCOMPARE(digest(), before);
        QCOMPARE(renmei::read(db(), 1), stored);
        QCOMPARE(e->text(), typed);
    }
    // Removes card 1's joint names again, so they do not carry into the next test.
    renmei::write(db(), 1, {});
}

#include "test_card_form.moc"
