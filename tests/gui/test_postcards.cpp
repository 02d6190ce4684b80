// Postcard printing from the inquiry screen on a real roster, a real local
// database and the delivered report project: the extraction under its
// progress box (stop, errors, a busy screen), the sender and options
// dialogs, and the postcards rendered to PDF.
#include "core/envfile.h"
#include "core/postcard_params.h"
#include "core/profile.h"
#include "app/application.h"
#include "app/datamodule.h"
#include "app/mainform.h"
#include "app/atena_insatu.h"
#include "app/meisi_syokai.h"
#include "app/postcard_dialogs.h"
#include "app/printer_paper.h"
#include "app/screens.h"
#include "core/text.h"
#include "db/firebird.h"
#include "db/localstore.h"

#include <QSqlError>
#include <QSqlQuery>
#include "db/postcard_extract.h"
#include "report/calibration.h"
#include "report/reportrender.h"
#include "support/pdf_read.h"
#include "support/station.h"
#include "support/app_env.h"
#include "support/roster_fixture.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTimer>
#include <QtTest>

namespace {

// The full-width space. Composed names use it between their parts, so a row for a card that is
// gone holds two of them before 様.
const QString kZs = QStringLiteral("　");

// A second workstation that registers the cards.
using Other = Station;

// One card as UTF-8 literals. addCards overwrites `no` when people repeat.
struct Person {
    int no;
    const char *mae, *ato, *yubin, *ken, *si, *tyo, *banti, *bilu;
};

// Real-looking addresses, each block kind once.
const Person kPeople[3] = {
    {1, "佐藤", "健一", "100-0005", "東京都", "千代田区", "丸の内", "2-7-3", "東京ビルディング12F"},
    {2, "鈴木", "ﾊﾅｺ", "5300001", "大阪府", "大阪市北区", "梅田", "3ノ1ノ1", ""},
    {3, "髙橋", "誠", "060-0042", "北海道", "札幌市中央区", "大通西", "4-1", "道銀ビル"},
};

// The column map that insertCard takes. The company block comes from the person. Every card shares
// one home block whose P_BANTI comes from the number: card 3 gives "30".
QVariantMap personValues(const Person &p)
{
    return {{"M_NO", p.no},
            {"SIMEI_MAE", QString::fromUtf8(p.mae)},
            {"SIMEI_ATO", QString::fromUtf8(p.ato)},
            {"C_YUBIN", QString::fromUtf8(p.yubin)},
            {"C_JYUSYO_KEN", QString::fromUtf8(p.ken)},
            {"C_JYUSYO_SI", QString::fromUtf8(p.si)},
            {"C_JYUSYO_TYO", QString::fromUtf8(p.tyo)},
            {"C_BANTI", QString::fromUtf8(p.banti)},
            {"C_BILU", QString::fromUtf8(p.bilu)},
            {"P_YUBIN", QStringLiteral("2310023")},
            {"P_JYUSYO_KEN", QStringLiteral("神奈川県")},
            {"P_JYUSYO_SI", QStringLiteral("横浜市中区")},
            {"P_JYUSYO_TYO", QStringLiteral("山下町")},
            {"P_BANTI", QStringLiteral("%1").arg(p.no * 10)}};
}

// Starts an external tool and returns its standard output. If the tool cannot start, the result is
// empty, so the parsing below finds nothing. It waits without a time limit.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted())
        return {};
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString &pdf)
{
    // Reads the "Pages: N" line of pdfinfo. It gives -1 when there is no such line, as for a file
    // that does not exist.
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QSizeF pageSizeMm(const QString &pdf, int n)
{
    const QString out = run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QString::number(n), QStringLiteral("-l"),
                                                        QString::number(n), pdf});
    // pdfinfo reports points, and mm = pt × 25.4 / 72. For example, 595.28 × 841.89 pt is about
    // 210 × 297 mm. Callers compare after toSize, which rounds to whole millimetres.
    const auto m = QRegularExpression(QStringLiteral("Page\\s+%1 size:\\s+([\\d.]+) x ([\\d.]+) pts").arg(n)).match(out);
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble() * 25.4 / 72, m.captured(2).toDouble() * 25.4 / 72) : QSizeF();
}

// The page's text without blanks, so that layout spacing does not matter.
QString pageText(const QString &pdf, int n)
{
    // pdftotext is limited to page n, keeps the layout, and writes to standard output ("-").
    const QString t = run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(n), QStringLiteral("-l"),
                                                        QString::number(n), QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QString out;
    for (QChar c : t)
        if (!c.isSpace())
            out.append(c);
    return out;
}

QString squeeze(const QString &s)
{
    QString out;
    for (QChar c : s)
        if (!c.isSpace())
            out.append(c);
    return out;
}

// A sheet name or an envelope key chosen in the label and envelope dialog.
void choosePaper(Tatena_insatu *d, const QString &paper)
{
    // A name that envelope::kindOf does not know is taken as a label sheet. The combo moves to the
    // item whose data equals the name; findData gives -1, and no selection, when there is none.
    const bool label = !envelope::kindOf(paper);
    (label ? d->Radio_label : d->Radio_futo)->setChecked(true);
    QComboBox *c = label ? d->Combo_sheet : d->Combo_futo;
    c->setCurrentIndex(c->findData(paper));
}

}  // namespace

// init and cleanup build a new workstation for every row. m_other writes cards into the same
// roster as a second workstation, and the report output goes to m_pdf.
class TestPostcards : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noSelectionAndDeclined();
    void labelsAndEnvelopes_data();
    void labelsAndEnvelopes();
    void calibrationPages_data();
    void calibrationPages();
    void printerPaperChecked_data();
    void printerPaperChecked();
    void mediumChosenInTheOptions_data();
    void mediumChosenInTheOptions();
    void stopAfterKCards_data();
    void stopAfterKCards();
    void errorInTheMiddle();
    void busyScreenCannotBeClosed();
    void progressUpdates_data();
    void progressUpdates();
    void missingCardStillGivesARow();
    void writeFailsMidway_data();
    void writeFailsMidway();
    void rowsStoredAsComposed_data();
    void rowsStoredAsComposed();
    void threeCardsToPdf();
    void prefectureMismatchShownBeforePrinting();
    void emptyParametersPrintNothing();
    void rightAfterStartOnlyEmptyNameAndAddress();
    void optionsCancelKeepsConfirmedChoice();
    void layoutChoiceKeptPerWorkstation();
    void tableOfAnOlderVersion();
    void cardsWithoutAddress_data();
    void cardsWithoutAddress();
    void senderSetAndBack();
    void senderRefusesWhatDoesNotFit_data();
    void senderRefusesWhatDoesNotFit();
    void senderTableRecovery_data();
    void senderTableRecovery();
    void brokenProject_data();
    void brokenProject();

private:
    // The main form's current screen as the inquiry screen. It is null while another screen is
    // current.
    Tmeisi_syokai *screen() const { return qobject_cast<Tmeisi_syokai *>(m_env->mainForm()->currentScreen()); }
    void addCards(int count);  // cards 1..count with the three people repeated
    void selectCards(const QList<int> &nos);
    void refreshList();
    QList<LocalRow> atesakiRows();
    // Runs the print as the event loop would, answering Yes; false when it
    // ended in the general error report.
    bool print(bool yes = true);
    // Shows the dialog through fn (which execs it) and runs act once it is up.
    void whileShown(const std::function<void()> &act, const std::function<void()> &open);
    void setSender(const QStringList &values);
    // Runs print, filling the label and envelope dialog when it comes up
    // (after the extraction's progress box), then 印刷; whether it came up.
    bool answerAtenaDialog(const std::function<void(Tatena_insatu *)> &fill, const std::function<void()> &print);
    // The progress box that the extraction shows. The stop and progress tests connect to its bar.
    Tsyorityu_msg *box() const { return dialog<Tsyorityu_msg>(); }
    // The workstation with the delivered report project.
    void start(bool show = true)
    {
        m_env->start(show);
        // Set after the environment starts, so every print uses the delivered project.
        // brokenProject points it elsewhere.
        m_env->dataModule()->report_project_path = QStringLiteral(STAGE_DIR "/bin/rave/Project_meisi.rav");
    }

    std::unique_ptr<AppEnv> m_env;
    std::unique_ptr<Other> m_other;
    QString m_pdf;
};

// The embedded server is set up once for all rows.
void TestPostcards::initTestCase() { setupEmbeddedFirebird(); }

void TestPostcards::init()
{
    m_env = std::make_unique<AppEnv>();
    // Opens the same roster path as the workstation, so cards inserted here show up on the inquiry
    // screen.
    m_other = std::make_unique<Other>(m_env->rosterPath());
    m_pdf = m_env->dir() + QStringLiteral("/hagaki.pdf");
    // The report output writes to this file. Checking whether it exists tells whether anything was
    // printed.
    qputenv("MEISI_REPORT_PDF", m_pdf.toUtf8());
}

void TestPostcards::cleanup()
{
    // The variable goes first, then the second workstation, then the environment whose roster it
    // opened.
    qunsetenv("MEISI_REPORT_PDF");
    m_other.reset();
    m_env.reset();
}

void TestPostcards::addCards(int count)
{
    for (int n = 1; n <= count; ++n) {
        // The people repeat in turn: cards 1 to 10 take people 0, 1, 2, 0, 1, 2, and so on.
        Person p = kPeople[(n - 1) % 3];
        p.no = n;
        m_other->insertCard(personValues(p));
    }
}

void TestPostcards::refreshList()
{
    // Calls the screen's show-all handler directly, so cards inserted by m_other since the list
    // was read appear.
    screen()->SpeedButton_kensaku_subeteClick();
}

void TestPostcards::selectCards(const QList<int> &nos)
{
    Tmeisi_syokai *s = screen();
    QTableView *v = s->cxGrid1DBTableView1;
    v->clearSelection();
    for (int no : nos) {
        // Maps the card number to its source row, then through the filter proxy to the view's row,
        // and selects the whole row.
        const int src = s->listModel()->rowOf(no);
        // A failed QVERIFY2 here returns from this helper only. The calling test goes on, with the
        // failure recorded.
        QVERIFY2(src >= 0, "card not listed");
        v->selectionModel()->select(v->model()->index(s->listFilter()->proxyRow(src), 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // The screen must report as many selected cards as were asked for.
    QCOMPARE(s->selectedCardNumbers().size(), nos.size());
}

QList<LocalRow> TestPostcards::atesakiRows()
{
    // Reads the local table anew on each call, so every check sees the rows as they stand now.
    LocalTable t(m_env->dataModule()->DBISAMDatabase1, QStringLiteral("JYUSYO_ATESAKI"));
    return t.rows();
}

bool TestPostcards::print(bool yes)
{
    // The scripted answer covers the first question. guarded runs the click as the application
    // would, catching what reaches the general error report.
    m_env->prompter.answers = {yes};
    return MeisiApplication::guarded([this] { screen()->cxButton_hagaki_insatuClick(); });
}

void TestPostcards::whileShown(const std::function<void()> &act, const std::function<void()> &open)
{
    bool ran = false;
    // The zero-time timer runs act once the event loop turns, which happens inside the modal exec
    // that `open` starts. `ran` catches an open that returned without running a loop.
    QTimer::singleShot(0, [&] {
        act();
        ran = true;
    });
    open();
    QVERIFY(ran);
}

// The dialog appears only after the extraction's progress box. A single zero timer cannot target
// that moment, so it is polled every 20 ms.
bool TestPostcards::answerAtenaDialog(const std::function<void(Tatena_insatu *)> &fill, const std::function<void()> &print)
{
    bool shown = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *d = qobject_cast<Tatena_insatu *>(QApplication::activeModalWidget());
        // `shown` keeps the dialog from being filled twice, and the timer stops on the first
        // sighting.
        if (!d || shown)
            return;
        shown = true;
        poll.stop();
        fill(d);
        d->findChild<QPushButton *>(QStringLiteral("Button_insatu"))->click();
        // A dialog that refused the choice stays open. reject closes it so the print call can
        // return.
        if (d->isVisible())
            d->reject();  // refused: the message says why
    });
    poll.start();
    print();
    return shown;
}

void TestPostcards::setSender(const QStringList &values)
{
    Tsasidasinin_settei *d = dialog<Tsasidasinin_settei>();
    whileShown(
        [&] {
            const QList<QLineEdit *> f = d->fields();
            // values.value(i) gives an empty text past the list's end, so a three-item list clears
            // fields 3 to 6.
            for (int i = 0; i < 7; ++i)
                f[i]->setText(values.value(i));
            d->cxButton_settei->click();
            // A refused 設定 leaves the dialog open. 戻る closes it, and the info check below reports
            // why.
            if (d->isVisible())
                d->cxButton_modoru->click();  // refused: the messages tell why
        },
        [this] { screen()->cxButton_sasidasinin->click(); });
    QVERIFY2(m_env->prompter.infos.isEmpty(), qPrintable(m_env->prompter.infos.join('\n')));
}

// ---------------------------------------------------------------- extraction

void TestPostcards::noSelectionAndDeclined()
{
    addCards(3);
    start();
    refreshList();
    // No selection: the print stops with an info message and asks nothing.
    screen()->cxGrid1DBTableView1->clearSelection();
    QVERIFY(print());
    QCOMPARE(m_env->prompter.infos, QStringList{QStringLiteral("明細を一件以上選択して下さい")});
    QVERIFY(m_env->prompter.asked.isEmpty());

    m_env->prompter.clear();
    selectCards({1, 2});
    // False means No to the question. print still returns true, because no error report was
    // reached.
    QVERIFY(print(false));
    // The question says how many cards will print.
    QCOMPARE(m_env->prompter.asked, QStringList{QStringLiteral("選択の明細をはがき印刷します。よろしいですか？\n（2 件）")});
    QVERIFY(m_env->prompter.infos.isEmpty());
    // Declined: nothing was extracted, nothing was printed, and focus is back on the grid.
    QVERIFY(atesakiRows().isEmpty());
    QVERIFY(!QFile::exists(m_pdf));
    QCOMPARE(screen()->window()->focusWidget(), screen()->cxGrid1DBTableView1);
}

void TestPostcards::labelsAndEnvelopes_data()
{
    QTest::addColumn<QString>("paper");  // a sheet or an envelope key
    QTest::addColumn<QString>("custom");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("back");
    QTest::addColumn<QSizeF>("pageMm");
    // A substring of the expected error. When it is empty, the print must succeed.
    QTest::addColumn<QString>("refusal");
    QTest::newRow("A4-12 from the 3rd label") << "A4-12" << QString() << 3 << false << QSizeF(210, 297) << QString();
    QTest::newRow("own sheet") << "custom" << "3x6,64x40,20,9,64,42" << 1 << false << QSizeF(210, 297) << QString();
    QTest::newRow("own sheet off the page") << "custom" << "3x6,80x40,20,9,80,42" << 1 << false << QSizeF()
                                            << QStringLiteral("A4");
    // Label 11 is out of range on a sheet of ten.
    QTest::newRow("A4-10 start beyond the sheet") << "A4-10" << QString() << 11 << false << QSizeF() << QStringLiteral("1～10");
    QTest::newRow("長形3号") << "naga3" << QString() << 1 << false << QSizeF(120, 235) << QString();
    QTest::newRow("角形2号, the back") << "kaku2" << QString() << 1 << true << QSizeF(240, 332) << QString();
}

// ラベル・封筒 of the postcard group: the selection extracted as for
// postcards, the paper chosen in the dialog, the pages through the report
// output; a choice that cannot print is said and nothing is printed.
void TestPostcards::labelsAndEnvelopes()
{
    QFETCH(QString, paper);
    QFETCH(QString, custom);
    QFETCH(int, start);
    QFETCH(bool, back);
    QFETCH(QSizeF, pageMm);
    QFETCH(QString, refusal);
    addCards(3);
    this->start();
    // The sender is set first, so the back of an envelope has postal digits to print.
    setSender({QStringLiteral("山田商事"), QStringLiteral("100-0001"), QStringLiteral("東京都千代田区千代田1-1")});
    refreshList();
    selectCards({1, 2, 3});
    m_env->prompter.clear();
    m_env->prompter.answers = {true};
    const bool shown = answerAtenaDialog(
        [&](Tatena_insatu *d) {
            choosePaper(d, paper);
            d->Edit_custom->setText(custom);
            d->Spin_start->setValue(start);
            d->Check_ura->setChecked(back);
            // The x offset of 1.5 is checked at the end as kept per paper kind.
            d->Spin_x->setValue(1.5);
        },
        [this] { QVERIFY(MeisiApplication::guarded([this] { screen()->cxButton_atena->click(); })); });
    QVERIFY(shown);
    // value(0) gives an empty text when nothing was asked, so the comparison fails instead of
    // indexing past the end.
    QCOMPARE(m_env->prompter.asked.value(0), QStringLiteral("選択の明細を宛名ラベル・封筒に印刷します。よろしいですか？\n（3 件）"));
    // A choice that cannot print gives one error containing the expected text, and no file.
    if (!refusal.isEmpty()) {
        QCOMPARE(m_env->prompter.errors.size(), 1);
        QVERIFY2(m_env->prompter.errors[0].contains(refusal), qPrintable(m_env->prompter.errors[0]));
        QVERIFY(!QFile::exists(m_pdf));
        return;
    }
    QVERIFY2(m_env->prompter.errors.isEmpty(), qPrintable(m_env->prompter.errors.join('\n')));
    QVERIFY(QFile::exists(m_pdf));
    // Compared in whole millimetres after rounding.
    QCOMPARE(pageSizeMm(m_pdf, 1).toSize(), pageMm.toSize());
    const QString text = pageText(m_pdf, 1);
    if (!envelope::kindOf(paper)) {
        // One sheet holds the three labels.
        QCOMPARE(pdfPages(m_pdf), 1);
        for (const Person &p : kPeople)
            QVERIFY2(text.contains(QString::fromUtf8(p.mae)), qPrintable(text));
    } else {
        // One envelope per card: the first card's postal digits in its boxes,
        // or the sender's on the back.
        QCOMPARE(pdfPages(m_pdf), 3);
        // The front shows the first card's digits, "1000005" from "100-0005". The back shows the
        // sender's, "1000001" from "100-0001".
        QVERIFY2(text.contains(back ? QStringLiteral("1000001") : QStringLiteral("1000005")), qPrintable(text));
    }
    // The workstation keeps the offset of the paper kind, and its own sheet.
    const QString key = envelope::kindOf(paper) ? envelope::offsetKey(*envelope::kindOf(paper)) : labels::kOffsetKey;
    // Only x was changed in the dialog, so the stored offset is (1.5, 0).
    QCOMPARE(env::file().read(postcard::kSettingsSection, key), postcard::formatOffset(1.5, 0));
    if (!custom.isEmpty())
        QCOMPARE(env::file().read(labels::kSettingsSection, labels::kCustomKey), custom);
}

void TestPostcards::calibrationPages_data()
{
    QTest::addColumn<QString>("paper");  // a sheet, or an envelope key
    QTest::addColumn<QString>("custom");
    QTest::addColumn<bool>("yoko");
    QTest::addColumn<QSizeF>("pageMm");
    QTest::newRow("A4-12") << "A4-12" << QString() << false << QSizeF(210, 297);
    QTest::newRow("A4-44") << "A4-44" << QString() << false << QSizeF(210, 297);
    QTest::newRow("own sheet") << "custom" << "3x6,64x40,20,9,64,42" << false << QSizeF(210, 297);
    QTest::newRow("長形3号") << "naga3" << QString() << false << QSizeF(120, 235);
    QTest::newRow("長形4号") << "naga4" << QString() << false << QSizeF(90, 205);
    QTest::newRow("角形2号 across") << "kaku2" << QString() << true << QSizeF(240, 332);
}

// 調整用印刷 of the label and envelope dialog: the page of the paper kind
// chosen, its crosses, scales and labels or postal-code boxes where they
// belong, all moved by the offset shown.
void TestPostcards::calibrationPages()
{
    QFETCH(QString, paper);
    QFETCH(QString, custom);
    QFETCH(bool, yoko);
    QFETCH(QSizeF, pageMm);
    start(false);
    // The dialog is built directly and never shown. Clicking Button_kousei writes the one-page
    // calibration PDF to m_pdf.
    Tatena_insatu d;
    const envelope::Kind *kind = envelope::kindOf(paper);
    choosePaper(&d, paper);
    d.Edit_custom->setText(custom);
    d.Combo_layout->setCurrentIndex(yoko ? 1 : 0);
    // The offset moves each cross by 2 and 3 mm, far more than the radius checked below. So the
    // two checks on each cross cannot both pass by chance.
    const QPointF off(2.0, 3.0);
    d.Spin_x->setValue(off.x());
    d.Spin_y->setValue(off.y());
    d.Button_kousei->click();
    QVERIFY2(m_env->prompter.errors.isEmpty(), qPrintable(m_env->prompter.errors.join('\n')));
    QCOMPARE(pdfread::pages(m_pdf), 1);
    QCOMPARE(pdfread::pageSizeMm(m_pdf, 1).toSize(), pageMm.toSize());
    // Saves an image of the page only when MEISI_SHOT_DIR names a folder.
    if (const QString dir = qEnvironmentVariable("MEISI_SHOT_DIR"); !dir.isEmpty())
        pdfread::image(m_pdf, 1, 60).save(dir + QStringLiteral("/kousei_%1.png").arg(paper));

    // The crosses' centres moved by the offset: ink there, none where they
    // would be without it.
    constexpr int dpi = 150;
    const QImage img = pdfread::image(m_pdf, 1, dpi);
    QVERIFY(!img.isNull());
    // Each cross needs ink near its centre plus the offset, and none near the centre itself.
    for (const QPointF &p : mailing::crossCentres(pageMm)) {
        QVERIFY2(pdfread::inkNear(img, dpi, p + off, 0.3), qPrintable(QStringLiteral("no cross at %1,%2").arg(p.x()).arg(p.y())));
        QVERIFY2(!pdfread::inkNear(img, dpi, p, 0.3), qPrintable(QStringLiteral("ink at %1,%2").arg(p.x()).arg(p.y())));
    }

    const QList<pdfread::Word> words = pdfread::words(m_pdf, 1);
    // True when a word with this text has a box centre less than 1 mm from the given point moved
    // by the offset.
    auto wordAt = [&](const QString &text, QPointF centre) {
        for (const pdfread::Word &w : words)
            if (w.text == text && QLineF(w.mm.center(), centre + off).length() < 1.0)
                return true;
        return false;
    };
    // The scales' figures: 5 10 15 mm from the left and from the top edge.
    for (int i : {5, 10, 15}) {
        // The figures 5, 10 and 15 lie that many millimetres along each edge, at a fixed distance
        // from the scale line.
        QVERIFY2(wordAt(QString::number(i), QPointF(i, mailing::kScaleAt + 6)), qPrintable(QStringLiteral("left scale %1").arg(i)));
        QVERIFY2(wordAt(QString::number(i), QPointF(mailing::kScaleAt + 6.5, i)), qPrintable(QStringLiteral("top scale %1").arg(i)));
    }
    if (!kind) {
        // Every label's number in its corner, as the start position counts
        // them (but where the words cover it).
        const mailing::Job job = d.job();
        // Label numbers run from 1 to perSheet. Slots whose number box overlaps the text area are
        // skipped, since the page's words cover them there.
        for (int slot = 0; slot < job.sheet->perSheet(); ++slot) {
            const QRectF number = mailing::numberRect(job.sheet->label(slot));
            if (!number.intersects(mailing::textArea(pageMm)))
                QVERIFY2(wordAt(QString::number(slot + 1), number.center()), qPrintable(QStringLiteral("label %1").arg(slot + 1)));
        }
    } else {
        // The postal-code boxes where the front prints the digits; none across.
        const QList<double> lefts = envelope::boxLefts(*kind);
        // The box numbers run from 1 to n. Each must be found in its box on an upright envelope
        // and must be absent when it lies across (yoko).
        for (int i = 0; i < lefts.size(); ++i) {
            const QRectF box(lefts[i], envelope::kBoxTop, envelope::kBoxWidth, envelope::kBoxHeight);
            QCOMPARE(wordAt(QString::number(i + 1), box.center()), !yoko);
        }
    }
    const QString text = pageText(m_pdf, 1);
    // The page's title and the offset as shown, "2.0,3.0".
    QVERIFY2(text.contains(QStringLiteral("印刷位置の調整用")) && text.contains(QStringLiteral("2.0,3.0")), qPrintable(text));
}

void TestPostcards::printerPaperChecked_data()
{
    QTest::addColumn<QString>("paper");  // postcard, a sheet or an envelope key
    QTest::addColumn<int>("printerPaper");  // QPageSize::PageSizeId
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("named");  // in the question; empty: not asked
    const QString hagaki = QStringLiteral("はがき（100 × 148 mm）"), a4 = QStringLiteral("A4（210 × 297 mm）");
    QTest::newRow("postcards, A4 in the printer, stopped") << "postcard" << int(QPageSize::A4) << false << QStringList{a4, hagaki};
    QTest::newRow("postcards, A4 in the printer, printed") << "postcard" << int(QPageSize::A4) << true << QStringList{a4, hagaki};
    QTest::newRow("postcards on postcards") << "postcard" << int(QPageSize::Postcard) << false << QStringList{};
    QTest::newRow("labels, Letter in the printer") << "A4-12" << int(QPageSize::Letter) << false
                                                   << QStringList{QStringLiteral("Letter"), a4};
    QTest::newRow("labels on A4") << "A4-44" << int(QPageSize::A4) << false << QStringList{};
    QTest::newRow("長形4号, 長形3号 in the printer") << "naga4" << int(QPageSize::EnvelopeChou3) << false
                                                  << QStringList{QStringLiteral("長形3号（120 × 235 mm）"), QStringLiteral("長形4号（90 × 205 mm）")};
    QTest::newRow("長形3号 on 長形3号") << "naga3" << int(QPageSize::EnvelopeChou3) << false << QStringList{};
    QTest::newRow("角形2号, A4 in the printer") << "kaku2" << int(QPageSize::A4) << false
                                                << QStringList{a4, QStringLiteral("角形2号（240 × 332 mm）")};
}

// A printer whose paper is not the paper of the print: said before anything
// is printed, naming both; the user goes on or stops. The printer here
// writes a PDF file; its page size is the paper it has.
void TestPostcards::printerPaperChecked()
{
    QFETCH(QString, paper);
    QFETCH(int, printerPaper);
    QFETCH(bool, answer);
    QFETCH(QStringList, named);
    // A postcard definition is built by hand as 100 × 148 mm with one text item. The other papers
    // use the calibration report of their job.
    ReportDefinition def;
    if (paper == QLatin1String("postcard")) {
        def.name = QStringLiteral("hagaki");
        def.pageMm = QSizeF(100, 148);
        ReportItem t;
        t.value = QStringLiteral("はがき");
        t.rect = QRectF(10, 10, 80, 10);
        def.pageItems.append(t);
    } else {
        mailing::Job job;
        if (const envelope::Kind *k = envelope::kindOf(paper))
            job.kind = k;
        else
            job.sheet = labels::parseSheet(paper);
        def = mailing::calibrationReport(job);
    }
    const ReportRenderer renderer(def, nullptr, {}, QDate::currentDate());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_pdf);
    // The printer's paper comes from the row. A question is expected only when it differs from the
    // definition's page.
    printer.setPageSize(QPageSize(QPageSize::PageSizeId(printerPaper)));
    m_env->prompter.answers = {answer};
    const printerpaper::Result r = printerpaper::print(printer, renderer);

    // Printed when nothing was asked or the answer was Yes.
    const bool printed = named.isEmpty() || answer;
    QCOMPARE(r, printed ? printerpaper::Result::Printed : printerpaper::Result::Stopped);
    QCOMPARE(m_env->prompter.asked.size(), named.isEmpty() ? 0 : 1);
    for (const QString &n : named)
        QVERIFY2(m_env->prompter.asked[0].contains(n), qPrintable(m_env->prompter.asked[0]));
    QCOMPARE(QFile::exists(m_pdf), printed);
    if (printed)  // on the print's own paper, whatever the printer said
        QCOMPARE(pdfread::pageSizeMm(m_pdf, 1).toSize(), def.pageMm.toSize());
}

void TestPostcards::mediumChosenInTheOptions_data()
{
    QTest::addColumn<int>("medium");  // the options' 印刷する用紙
    QTest::addColumn<QString>("paper");
    // The fourth card's building text, repeated four times, is too long for any label.
    QTest::addColumn<bool>("tooLong");  // a fourth card whose address no label holds
    QTest::addColumn<QString>("question");
    QTest::addColumn<QSizeF>("pageMm");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("seen");  // on the first page
    QTest::newRow("labels") << int(Tinsatu_opt::kBaitaiLabel) << "A4-12" << false
                            << QStringLiteral("選択の明細を宛名ラベルに印刷します。よろしいですか？\n（3 件）") << QSizeF(210, 297) << 1
                            << QStringLiteral("佐藤健一様");
    QTest::newRow("envelopes") << int(Tinsatu_opt::kBaitaiFuto) << "naga4" << false
                               << QStringLiteral("選択の明細を封筒に印刷します。よろしいですか？\n（3 件）") << QSizeF(90, 205) << 3
                               << QStringLiteral("1000005");
    QTest::newRow("labels, one that does not fit") << int(Tinsatu_opt::kBaitaiLabel) << "A4-44" << true
                                                   << QStringLiteral("選択の明細を宛名ラベルに印刷します。よろしいですか？\n（4 件）") << QSizeF() << 0
                                                   << QString();
}

// 印刷 of the postcard group prints on the paper the options chose: the
// label and envelope dialog comes up with that paper, the pages go the same
// way as from ラベル・封筒, and a text that its label cannot hold is said
// before anything is printed.
void TestPostcards::mediumChosenInTheOptions()
{
    QFETCH(int, medium);
    QFETCH(QString, paper);
    QFETCH(bool, tooLong);
    QFETCH(QString, question);
    QFETCH(QSizeF, pageMm);
    QFETCH(int, pages);
    QFETCH(QString, seen);
    addCards(3);
    QList<int> cards{1, 2, 3};
    if (tooLong) {
        Person p = kPeople[0];
        p.no = 4;
        QVariantMap v = personValues(p);
        v[QStringLiteral("SIMEI_MAE")] = QStringLiteral("長谷川");
        v[QStringLiteral("C_BILU")] = QStringLiteral("丸の内センタービルディング北館東棟").repeated(4);
        m_other->insertCard(v);
        cards << 4;
    }
    start();
    refreshList();
    selectCards(cards);
    Tinsatu_opt *opt = dialog<Tinsatu_opt>();
    whileShown(
        [&] {
            opt->baitaiItems->button(medium)->click();
            // The postcard's own layout choice is disabled once a label or envelope medium is
            // picked.
            QVERIFY(!opt->cxRadioGroup_layout->isEnabled());  // the postcard's own
            // cxButton1 confirms, so opt->baitai then holds the chosen medium.
            opt->cxButton1->click();
        },
        [this] { screen()->cxButton_opt->click(); });
    QCOMPARE(opt->baitai, medium);

    m_env->prompter.clear();
    bool preset = false;
    const bool shown = answerAtenaDialog(
        [&](Tatena_insatu *d) {
            // Recorded before choosePaper changes the radios, so it shows what the dialog came up
            // with.
            preset = (medium == Tinsatu_opt::kBaitaiLabel ? d->Radio_label : d->Radio_futo)->isChecked();
            choosePaper(d, paper);
        },
        [this] { print(); });
    QVERIFY(shown);
    QVERIFY(preset);
    QCOMPARE(m_env->prompter.asked.value(0), question);
    // The error counts the labels that do not fit and names the card, and nothing is printed.
    if (tooLong) {
        QCOMPARE(m_env->prompter.errors.size(), 1);
        const QString e = m_env->prompter.errors[0];
        QVERIFY2(e.contains(QStringLiteral("ラベルに収まらない宛先が 1 件")) && e.contains(QStringLiteral("長谷川")), qPrintable(e));
        QVERIFY(!QFile::exists(m_pdf));
        return;
    }
    QVERIFY2(m_env->prompter.errors.isEmpty(), qPrintable(m_env->prompter.errors.join('\n')));
    QCOMPARE(pdfread::pages(m_pdf), pages);
    QCOMPARE(pdfread::pageSizeMm(m_pdf, 1).toSize(), pageMm.toSize());
    QVERIFY2(pageText(m_pdf, 1).contains(seen), qPrintable(pageText(m_pdf, 1)));
}

void TestPostcards::stopAfterKCards_data()
{
    QTest::addColumn<int>("k");
    QTest::newRow("after 1") << 1;
    QTest::newRow("after 4") << 4;
    QTest::newRow("after 9 of 10") << 9;
}

void TestPostcards::stopAfterKCards()
{
    QFETCH(int, k);
    addCards(10);
    start();
    refreshList();
    selectCards({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // With 10 cards the bar moves by 2 on every card: at 2k card k is being written.
    bool screenWasDisabled = false, boxWasShown = false;
    QString label;
    // Fires on every change of the bar. It acts only when the bar reaches 2k, while the progress
    // box is still up.
    connect(box()->ProgressBar1, &QProgressBar::valueChanged, this, [&](int v) {
        if (v != 2 * k)
            return;
        screenWasDisabled = !screen()->isEnabled();
        boxWasShown = box()->isVisible();
        label = box()->cxLabel_msg->text();
        // Clicking cxButton_bunrui_sitei stops the extraction: tyusi becomes 1 and the cancel
        // message is shown.
        QTest::mouseClick(box()->cxButton_bunrui_sitei, Qt::LeftButton);
    });
    QVERIFY(print());
    QVERIFY(screenWasDisabled);
    QVERIFY(boxWasShown);
    QCOMPARE(label, QStringLiteral("印刷用データの作成中"));
    QCOMPARE(box()->tyusi, (unsigned char)1);
    QCOMPARE(m_env->prompter.infos, QStringList{QStringLiteral("処理を取消ました。")});
    // Exactly k rows are kept. The last one has a name, so the stop takes effect between cards,
    // not in the middle of a row.
    QCOMPARE(atesakiRows().size(), k);
    QCOMPARE(atesakiRows().last().value(QStringLiteral("SEIMEI")).toString().isEmpty(), false);
    QVERIFY(!QFile::exists(m_pdf));
    QVERIFY(!box()->isVisible());
    QVERIFY(screen()->isEnabled());
    QCOMPARE(screen()->window()->focusWidget(), screen()->cxGrid1DBTableView1);
}

void TestPostcards::errorInTheMiddle()
{
    addCards(10);
    start();
    refreshList();
    selectCards({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // The roster connection goes away while card 4 is being read.
    connect(box()->ProgressBar1, &QProgressBar::valueChanged, this, [this](int v) {
        // The bar reaches 8 on the fourth card, so cards 1 to 3 are already written.
        if (v == 8)
            m_env->dataModule()->IBDatabase1.close();
    });
    QVERIFY(!print());
    QCOMPARE(m_env->prompter.errors.size(), 1);
    QVERIFY(!box()->isVisible());
    QVERIFY(screen()->isEnabled());
    // After the error report, the screen is enabled again and no longer marks itself as
    // extracting.
    QVERIFY(!screen()->isExtracting());
    QCOMPARE(atesakiRows().size(), 3);  // those before the failure
    QVERIFY(!QFile::exists(m_pdf));
    // The screen closes again once the command is over.
    m_env->dataModule()->IBDatabase1.open();
    // Switching screens works again now that the command is over.
    m_env->mainForm()->torokuClick();
    QCOMPARE(m_env->mainForm()->current_form_name, QStringLiteral("meisi_toroku"));
}

void TestPostcards::busyScreenCannotBeClosed()
{
    addCards(10);
    start();
    refreshList();
    selectCards({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    Tmeisi_syokai *s = screen();
    bool stillOpen = false;
    connect(box()->ProgressBar1, &QProgressBar::valueChanged, this, [&](int v) {
        if (v != 4)
            return;
        // Both screen changes are tried at bar 4, mid-extraction. Neither takes effect, and the
        // inquiry screen stays current.
        m_env->mainForm()->torokuClick();
        m_env->mainForm()->catgClick();
        stillOpen = m_env->mainForm()->currentScreen() == s &&
                    m_env->mainForm()->current_form_name == QStringLiteral("meisi_syokai");
    });
    QVERIFY(print());
    QVERIFY(stillOpen);
    // Despite the attempts, all ten rows were written and ten postcards printed.
    QCOMPARE(atesakiRows().size(), 10);
    QCOMPARE(pdfPages(m_pdf), 10);
    QCOMPARE(box()->ProgressBar1->value(), 100);
    m_env->mainForm()->torokuClick();
    QCOMPARE(m_env->mainForm()->current_form_name, QStringLiteral("meisi_toroku"));
}

void TestPostcards::progressUpdates_data()
{
    QTest::addColumn<int>("cards");
    // For example, 10 cards give the positions 2, 4, …, 20 and then the final 100. The rows with
    // 50 and 100 cards advance less often, and the counts given here are what the extraction must
    // produce.
    QTest::addColumn<int>("advances");  // steps of 2 before the final 100
    QTest::newRow("none: the table emptied") << 0 << 0;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("10: every card") << 10 << 10;
    QTest::newRow("50: every second") << 50 << 25;
    QTest::newRow("100: every third") << 100 << 33;
    QTest::newRow("1000") << 1000 << 47;
}

void TestPostcards::progressUpdates()
{
    QFETCH(int, cards);
    QFETCH(int, advances);
    start(false);
    // Cards that are not in the roster still give rows.
    QList<int> nos;
    for (int i = 1; i <= cards; ++i)
        nos << i;
    // The rows of an earlier extraction go.
    postcard::extractAddressRows(m_env->dataModule()->IBDatabase1, m_env->dataModule()->DBISAMDatabase1, {7, 8, 9}, {});
    QList<int> positions;
    postcard::ExtractHooks hooks;
    hooks.progress = [&](int p) { positions << p; };
    const auto r = postcard::extractAddressRows(m_env->dataModule()->IBDatabase1, m_env->dataModule()->DBISAMDatabase1, nos,
                                                {}, hooks);
    QCOMPARE(r.rows, cards);
    QVERIFY(!r.stopped);
    QCOMPARE(positions.size(), advances + 1);
    QCOMPARE(positions.last(), 100);
    // Each advance moves the bar by 2, capped at 100.
    for (int i = 0; i < advances; ++i)
        QCOMPARE(positions[i], std::min(2 * (i + 1), 100));
    QCOMPARE(atesakiRows().size(), cards);
}

void TestPostcards::missingCardStillGivesARow()
{
    addCards(3);
    start();
    refreshList();
    selectCards({1, 2, 3});
    // Deleted elsewhere after the list was read.
    m_other->exec(QStringLiteral("delete from T_MEISI where M_NO = 2"));
    QVERIFY(print());
    const QList<LocalRow> rows = atesakiRows();
    QCOMPARE(rows.size(), 3);
    // The row for the missing card: empty name parts joined by full-width spaces before 様, 〒
    // alone, and no address.
    QCOMPARE(rows[1].value(QStringLiteral("SEIMEI")).toString(), kZs + kZs + QStringLiteral("様"));
    QCOMPARE(rows[1].value(QStringLiteral("YOKO_YUBIN_NO")).toString(), QStringLiteral("〒"));
    QCOMPARE(rows[1].value(QStringLiteral("JYUSYO1")).toString(), QString());
    QCOMPARE(rows[2].value(QStringLiteral("SEIMEI")).toString(), QStringLiteral("髙橋　誠　様"));
    QCOMPARE(pdfPages(m_pdf), 3);
}

// A row that cannot be written ends the extraction with the local
// database's error; the rows before it stay, the cards after it give none.
void TestPostcards::writeFailsMidway_data()
{
    QTest::addColumn<int>("cards");
    QTest::addColumn<int>("written");
    QTest::newRow("the sixth of 10") << 10 << 5;
    QTest::newRow("the 131st of 500") << 500 << 130;
    QTest::newRow("the last of 64") << 64 << 63;
}

void TestPostcards::writeFailsMidway()
{
    QFETCH(int, cards);
    QFETCH(int, written);
    start(false);
    LocalStore &local = m_env->dataModule()->DBISAMDatabase1;
    // A trigger body holds a semicolon: past the store's statement splitting.
    QSqlQuery trigger(local.database());
    // The trigger aborts any insert once the table holds `written` rows. For example, with 5 the
    // sixth card's row fails with the trigger's message.
    QVERIFY2(trigger.exec(QStringLiteral("CREATE TRIGGER full_up BEFORE INSERT ON JYUSYO_ATESAKI"
                                         " WHEN (SELECT count(*) FROM JYUSYO_ATESAKI) >= %1"
                                         " BEGIN SELECT RAISE(ABORT, 'no room left'); END")
                              .arg(written)),
             qPrintable(trigger.lastError().text()));
    QList<int> nos;
    for (int i = 1; i <= cards; ++i)
        nos << i;  // cards that are not in the roster still give rows
    QString error;
    try {
        // The failure arrives as an AppError, which carries the local database's message.
        postcard::extractAddressRows(m_env->dataModule()->IBDatabase1, local, nos, {});
    } catch (const AppError &e) {
        error = e.message();
    }
    QVERIFY2(error.contains(QStringLiteral("no room left")), qPrintable(error));
    QCOMPARE(atesakiRows().size(), written);
    // The local database takes the next extraction.
    QVERIFY(trigger.exec(QStringLiteral("DROP TRIGGER full_up")));
    const auto r = postcard::extractAddressRows(m_env->dataModule()->IBDatabase1, local, nos, {});
    QCOMPARE(r.rows, cards);
    QCOMPARE(atesakiRows().size(), cards);
}

// Every column of every row holds what the composition gives, null and
// empty kept apart, also for values with quotes, backslashes, half-width
// kana and kanji of the IBM rows, a company without a person and a card
// that is gone.
void TestPostcards::rowsStoredAsComposed_data()
{
    QTest::addColumn<int>("kenInsatu");
    QTest::addColumn<int>("insatuJyusyo");
    QTest::addColumn<bool>("withCompany");
    QTest::newRow("company block") << 0 << 0 << false;
    QTest::newRow("home block, no prefecture, with the company") << 1 << 2 << true;
}

void TestPostcards::rowsStoredAsComposed()
{
    QFETCH(int, kenInsatu);
    QFETCH(int, insatuJyusyo);
    QFETCH(bool, withCompany);
    const QList<QVariantMap> cards = {
        {{"M_NO", 1}, {"SIMEI_MAE", "O'Brien"}, {"SIMEI_ATO", "\"Tom\" \\"}, {"C_YUBIN", "100-0005"},
         {"C_JYUSYO_KEN", "東京都"}, {"C_JYUSYO_SI", "千代田区"}, {"C_JYUSYO_TYO", "丸の内1丁目"}, {"C_BANTI", "1-2'3"},
         {"C_BILU", "ﾋﾞﾙ 'A' ①"}, {"P_YUBIN", "２３１００２３"}, {"P_JYUSYO_KEN", "神奈川県"},
         {"P_JYUSYO_SI", "横浜市中区"}, {"P_JYUSYO_TYO", "山下町"}, {"P_BANTI", "10ﾉ3"}, {"P_BILU", "髙﨑ハイツ 101"},
         {"KAISYA_NAME", "ｱｲ'ｳ"}, {"KAISYA_SYURUI", "株式会社"}, {"KAISYA_ZENGO", 1}},
        {{"M_NO", 2}, {"KAISYA_NAME", "東京商事"}, {"KAISYA_SYURUI", "(有)"}, {"KAISYA_ZENGO", 2},
         {"C_YUBIN", "5300001"}, {"C_JYUSYO_KEN", "大阪府"}, {"C_JYUSYO_SI", "大阪市北区"}, {"C_JYUSYO_TYO", "梅田"},
         {"SYOZOKU_BUSYO", "営業部"}, {"YAKUSYOKU", "部長"}},
    };
    for (const QVariantMap &c : cards)
        m_other->insertCard(c);
    start(false);
    postcard::PrintOptions opt;
    opt.kenInsatu = kenInsatu;
    opt.insatuJyusyo = insatuJyusyo;
    opt.withCompany = withCompany;
    const auto r = postcard::extractAddressRows(m_env->dataModule()->IBDatabase1, m_env->dataModule()->DBISAMDatabase1,
                                                {2, 3, 1}, opt);
    QCOMPARE(r.rows, 3);
    const QList<LocalRow> rows = atesakiRows();
    QCOMPARE(rows.size(), 3);
    // The six column names of the chosen block, in the order postal code, prefecture, city, town,
    // block number, building.
    const QStringList block = postcard::blockColumns(insatuJyusyo);
    const QList<QVariantMap> expectedFrom = {cards[1], QVariantMap{}, cards[0]};
    for (int n = 0; n < 3; ++n) {
        const QVariantMap &c = expectedFrom[n];
        auto v = [&c](const QString &col) { return c.value(col).toString(); };
        postcard::AddressSource src;
        src.simeiMae = v("SIMEI_MAE");
        src.simeiAto = v("SIMEI_ATO");
        src.yubin = v(block[0]);
        src.ken = v(block[1]);
        src.si = v(block[2]);
        src.tyo = v(block[3]);
        src.banti = v(block[4]);
        src.bilu = v(block[5]);
        src.kaisyaName = v("KAISYA_NAME");
        src.kaisyaSyurui = v("KAISYA_SYURUI");
        src.kaisyaZengo = c.value("KAISYA_ZENGO").toInt();
        src.busyo = v("SYOZOKU_BUSYO");
        src.yakusyoku = v("YAKUSYOKU");
        // The expected row is composed from the same source and options, so the check is that
        // storage changes nothing.
        const postcard::AddressRow want = postcard::composeAddressRow(src, opt);
        for (int i = 0; i < postcard::AddressRow::kColumnCount; ++i) {
            const QString name = postcard::AddressRow::columnName(i);
            const QVariant got = rows[n].value(name);
            const QString what = QStringLiteral("row %1 %2: %3").arg(n).arg(name, got.toString());
            // Null and empty are compared separately, because toString gives "" for both.
            QVERIFY2(got.isNull() == want.value(i).isNull(), qPrintable(what));
            QVERIFY2(got.toString() == want.value(i), qPrintable(what + QStringLiteral(" != ") + want.value(i)));
        }
    }
    // Spot checks that the composition above is not empty by mistake.
    QCOMPARE(rows[0].value(QStringLiteral("SEIMEI")).toString(), QStringLiteral("東京商事（有）　御中"));
    // The half-width letters and the apostrophe are stored in full width.
    QVERIFY(rows[2].value(QStringLiteral("SEIMEI")).toString().startsWith(QStringLiteral("Ｏ＇Ｂｒｉｅｎ")));
}

// ---------------------------------------------------------------- the report

void TestPostcards::prefectureMismatchShownBeforePrinting()
{
    addCards(3);
    // Card 2's code (530-0001) lies in 大阪府; card 3 has no prefecture.
    m_other->exec(QStringLiteral("update T_MEISI set C_JYUSYO_KEN = :k where M_NO = 2"), {{"k", QStringLiteral("東京都")}});
    m_other->exec(QStringLiteral("update T_MEISI set C_JYUSYO_KEN = null where M_NO = 3"));
    start();
    refreshList();
    selectCards({1, 2, 3});
    // The question names the card, so that the user can mend it.
    const QString question = QStringLiteral("〒と県が合わない宛先が 1 件あります。\n"
                                            "・No.2 鈴木　ﾊﾅｺ（〒5300001 東京都）\n"
                                            "このまま印刷しますか？");
    // Yes to the print question, No to the mismatch question.
    m_env->prompter.answers = {true, false};
    QVERIFY(MeisiApplication::guarded([this] { screen()->cxButton_hagaki_insatuClick(); }));
    QCOMPARE(m_env->prompter.asked.size(), 2);
    QCOMPARE(m_env->prompter.asked[1], question);
    // Only card 2 counts as a mismatch; card 3, which has no prefecture, does not.
    QCOMPARE(screen()->yubinMismatches(), 1);
    QVERIFY(!QFile::exists(m_pdf));  // declined: nothing printed
    // Declined, yet the rows were extracted: the mismatch question comes after the extraction.
    QCOMPARE(atesakiRows().size(), 3);

    m_env->prompter.clear();
    m_env->prompter.answers = {true, true};
    QVERIFY(MeisiApplication::guarded([this] { screen()->cxButton_hagaki_insatuClick(); }));
    QCOMPARE(m_env->prompter.asked.value(1), question);
    QCOMPARE(pdfPages(m_pdf), 3);
}

void TestPostcards::threeCardsToPdf()
{
    addCards(3);
    start();
    refreshList();
    setSender({QStringLiteral("株式会社みなと商事"), QStringLiteral("105-0011"), QStringLiteral("東京都港区芝公園4-2-8"),
               QStringLiteral("芝公園ビル3F"), QStringLiteral("０３－５４３２－１０９８"), QStringLiteral("03-5432-1099"),
               QStringLiteral("info@minato.example.jp")});
    selectCards({1, 2, 3});
    QVERIFY(print());
    QVERIFY2(m_env->prompter.errors.isEmpty(), qPrintable(m_env->prompter.errors.join('\n')));
    QCOMPARE(pdfPages(m_pdf), 3);
    // Copies the PDF out only when POSTCARD_PDF_KEEP names a path.
    if (const QByteArray keep = qgetenv("POSTCARD_PDF_KEEP"); !keep.isEmpty())
        QFile::copy(m_pdf, QString::fromLocal8Bit(keep));

    // The half-width kana name is printed in full width.
    const QStringList recipients = {QStringLiteral("佐藤　健一　様"), QStringLiteral("鈴木　ハナコ　様"), QStringLiteral("髙橋　誠　様")};
    const QStringList digits = {QStringLiteral("1000005"), QStringLiteral("5300001"), QStringLiteral("0600042")};
    // The horizontal card prints the horizontal lines: block numbers in full width, ノ as "－".
    const QStringList lines = {QStringLiteral("東京都千代田区丸の内２－７－３"), QStringLiteral("大阪府大阪市北区梅田３－１－１"),
                               QStringLiteral("北海道札幌市中央区大通西４－１")};
    for (int page = 1; page <= 3; ++page) {
        const QSizeF mm = pageSizeMm(m_pdf, page);
        // Each page must be within 0.5 mm of 100 × 148 mm.
        QVERIFY2(qAbs(mm.width() - 100) < 0.5 && qAbs(mm.height() - 148) < 0.5, qPrintable(QStringLiteral("%1 x %2").arg(mm.width()).arg(mm.height())));
        const QString text = pageText(m_pdf, page);
        QVERIFY2(text.contains(squeeze(recipients[page - 1])), qPrintable(text));
        QVERIFY2(text.contains(digits[page - 1]), qPrintable(text));
        QVERIFY2(text.contains(lines[page - 1]), qPrintable(text));
        // pageText removes blanks, so each label runs into its value, as in "TEL03-5432-1098".
        for (const QString &sender : {QStringLiteral("〒105-0011"), QStringLiteral("株式会社みなと商事"),
                                      QStringLiteral("東京都港区芝公園4-2-8"), QStringLiteral("芝公園ビル3F"),
                                      QStringLiteral("TEL03-5432-1098"), QStringLiteral("FAX03-5432-1099"),
                                      QStringLiteral("Mailinfo@minato.example.jp")})
            QVERIFY2(text.contains(sender), qPrintable(sender + QStringLiteral(" missing in ") + text));
    }
    // The full-width phone is held as typed and kept in the table in half width.
    QCOMPARE(dialog<Tsasidasinin_settei>()->sender.tel, QStringLiteral("０３－５４３２－１０９８"));
    LocalTable sender(m_env->dataModule()->DBISAMDatabase1, QStringLiteral("SASIDASININ"));
    QCOMPARE(sender.rows().first().value(QStringLiteral("TEL")).toString(), QStringLiteral("03-5432-1098"));
    // JYUSYO_ATESAKI keeps the rows after printing.
    QCOMPARE(atesakiRows().size(), 3);
}

void TestPostcards::emptyParametersPrintNothing()
{
    addCards(1);
    start();
    refreshList();
    // The postal code, phones and mail are left empty. Their labels, such as TEL and 〒, must not
    // print either.
    setSender({QStringLiteral("山本商店"), QString(), QStringLiteral("京都市下京区四条通1-1"), QString(), QString(), QString(), QString()});
    selectCards({1});
    QVERIFY(print());
    const QString text = pageText(m_pdf, 1);
    QVERIFY(text.contains(QStringLiteral("山本商店")));
    QVERIFY(text.contains(QStringLiteral("京都市下京区四条通1-1")));
    for (const QString &absent : {QStringLiteral("TEL"), QStringLiteral("FAX"), QStringLiteral("Mail"), QStringLiteral("〒")})
        QVERIFY2(!text.contains(absent), qPrintable(absent));
}

void TestPostcards::rightAfterStartOnlyEmptyNameAndAddress()
{
    addCards(1);
    // A sender stored in an earlier run.
    {
        // A separate store on the local folder writes a sender row and closes before the
        // workstation starts.
        LocalStore store(QStringLiteral("earlier_run"));
        store.setFolder(m_env->localDbPath());
        store.open();
        LocalTable t(store, QStringLiteral("SASIDASININ"));
        t.append({{"SASIDASININ", QStringLiteral("前回の差出人")}, {"YUBIN", QStringLiteral("999-9999")},
                  {"JYUSYO1", QStringLiteral("前回の住所")}, {"TEL", QStringLiteral("01-2345-6789")}});
        store.close();
    }
    start();
    refreshList();
    selectCards({1});
    QVERIFY(print());
    const postcard::SenderValues held = dialog<Tsasidasinin_settei>()->sender;
    QStringList names, values;
    for (const auto &[n, v] : postcard::reportParams(held)) {
        names << n;
        values << v;
    }
    // Right after start, only the three name and address parameters exist, all empty. The stored
    // row is not read until the dialog sets a sender.
    QCOMPARE(names, (QStringList{"prm_atena", "prm_jyusyo1", "prm_jyusyo2"}));
    QCOMPARE(values, QStringList(3));
    const QString text = pageText(m_pdf, 1);
    for (const QString &absent : {QStringLiteral("前回"), QStringLiteral("999-9999"), QStringLiteral("TEL")})
        QVERIFY2(!text.contains(absent), qPrintable(absent));
    QVERIFY(text.contains(QStringLiteral("佐藤健一様")));
}

void TestPostcards::optionsCancelKeepsConfirmedChoice()
{
    addCards(1);
    start();
    refreshList();
    selectCards({1});
    Tinsatu_opt *d = dialog<Tinsatu_opt>();
    auto open = [this] { screen()->cxButton_opt->click(); };
    QCOMPARE(d->kenItemIndex(), 0);
    QCOMPARE(d->jyusyoItemIndex(), 0);
    whileShown(
        [&] {
            d->jyusyoItems->button(2)->click();
            d->kenItems->button(1)->click();
            // cxButton2 cancels, so the confirmed values stay 0 and the print uses the company
            // block.
            d->cxButton2->click();
        },
        open);
    QCOMPARE(d->insatu_jyusyo, 0);
    QCOMPARE(d->ken_insatu, 0);
    QVERIFY(print());
    QCOMPARE(atesakiRows().first().value(QStringLiteral("JYUSYO1")).toString(), QStringLiteral("東京都千代田区丸の内2-7-3"));

    // Shown again: the cancelled choice; confirmed this time.
    int shownJyusyo = -1, shownKen = -1;
    whileShown(
        [&] {
            shownJyusyo = d->jyusyoItemIndex();
            shownKen = d->kenItemIndex();
            d->cxButton1->click();
        },
        open);
    // Shown again, the dialog has the buttons as the cancelled choice left them. Confirming now
    // applies them.
    QCOMPARE(shownJyusyo, 2);
    QCOMPARE(shownKen, 1);
    QCOMPARE(d->insatu_jyusyo, 2);
    QCOMPARE(d->ken_insatu, 1);
    QVERIFY(print());
    // The home block without the prefecture, with P_BANTI "10" for card 1.
    QCOMPARE(atesakiRows().first().value(QStringLiteral("JYUSYO1")).toString(), QStringLiteral("横浜市中区山下町10"));
    QCOMPARE(atesakiRows().first().value(QStringLiteral("YOKO_YUBIN_NO")).toString(), QStringLiteral("〒2310023"));
}

// 縦書き, 先生, the company lines and the offset, set in the options, kept in
// the environment file (a new run reads them back) and used by the print.
void TestPostcards::layoutChoiceKeptPerWorkstation()
{
    addCards(1);
    start();
    refreshList();
    selectCards({1});
    Tinsatu_opt *d = dialog<Tinsatu_opt>();
    QCOMPARE(d->settings.layout, postcard::Layout::Yoko);  // the default stays horizontal
    whileShown(
        [&] {
            d->layoutItems->button(1)->click();
            d->cxComboBox_keisyo->setCurrentText(QStringLiteral("先生"));
            d->cxCheckBox_kaisya->setChecked(true);
            d->cxSpinEdit_offset_x->setValue(1.5);
            d->cxSpinEdit_offset_y->setValue(-1.0);
            if (const QString dir = qEnvironmentVariable("MEISI_SHOT_DIR"); !dir.isEmpty())
                d->grab().save(dir + QStringLiteral("/insatu_opt.png"));
            d->cxButton1->click();
        },
        [this] { screen()->cxButton_opt->click(); });
    const ProfileFile env = TDataModule1::environment();
    QCOMPARE(env.read(QStringLiteral("印刷オプション"), QStringLiteral("LAYOUT")), QStringLiteral("1"));
    QCOMPARE(env.read(QStringLiteral("印刷オプション"), QStringLiteral("KEISYO")), QStringLiteral("先生"));
    QCOMPARE(env.read(QStringLiteral("印刷オプション"), QStringLiteral("OFFSET")), QStringLiteral("1.5,-1.0"));
    // A fresh dialog reads the settings from the environment file, as the next run would.
    const postcard::PrintSettings again = Tinsatu_opt().settings;  // as the next run reads them
    QCOMPARE(again.layout, postcard::Layout::Tate);
    QCOMPARE(again.keisyo, QStringLiteral("先生"));
    QVERIFY(again.withCompany);
    QCOMPARE(again.offsetX, 1.5);

    QVERIFY(print());
    QVERIFY2(m_env->prompter.errors.isEmpty(), qPrintable(m_env->prompter.errors.join('\n')));
    QCOMPARE(atesakiRows().first().value(QStringLiteral("SEIMEI")).toString(), QStringLiteral("佐藤　健一　先生"));
    // Vertical: 佐 above 藤 in one column; 先生 at its foot.
    QProcess text;
    // -bbox writes each word with its box as HTML. box returns the top-left corner of the first
    // word equal to w, or (-1, -1) when there is none.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), m_pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(-1));
    const QString html = QString::fromUtf8(text.readAllStandardOutput());
    auto box = [&html](const QString &w) {
        const auto m = QRegularExpression(QStringLiteral("xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"[^>]*>%1<").arg(w)).match(html);
        return m.hasMatch() ? QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QPointF(-1, -1);
    };
    const QPointF sa = box(QStringLiteral("佐")), to = box(QStringLiteral("藤")), sei = box(QStringLiteral("生"));
    QVERIFY(sa.x() > 0 && to.x() > 0 && sei.x() > 0);
    // All three characters share one x within 1 pt, and their y grows down the page.
    QVERIFY(qAbs(sa.x() - to.x()) < 1 && qAbs(sa.x() - sei.x()) < 1);
    QVERIFY(sa.y() < to.y() && to.y() < sei.y());
}

// A workstation whose JYUSYO_ATESAKI an older version made (before
// 実行環境初期化 rebuilds it): printing adds the missing columns and works.
void TestPostcards::tableOfAnOlderVersion()
{
    addCards(1);
    start();
    LocalStore &store = m_env->dataModule()->DBISAMDatabase1;
    store.exec(QStringLiteral("DROP TABLE JYUSYO_ATESAKI"));
    // The rebuilt table has fourteen columns and no ATENA. After printing, ATENA exists and holds
    // the name.
    store.exec(QStringLiteral(
        "CREATE TABLE \"JYUSYO_ATESAKI\" (\"YUBIN_NO1\" CHAR(1), \"YUBIN_NO2\" CHAR(1), \"YUBIN_NO3\" CHAR(1), "
        "\"YUBIN_NO4\" CHAR(1), \"YUBIN_NO5\" CHAR(1), \"YUBIN_NO6\" CHAR(1), \"YUBIN_NO7\" CHAR(1), \"SEIMEI\" CHAR(100), "
        "\"JYUSYO1\" CHAR(100), \"JYUSYO2\" CHAR(100), \"JYUSYO3\" CHAR(100), \"YOKO_YUBIN_NO\" CHAR(20), "
        "\"YOKO_JYUSYO1\" CHAR(100), \"YOKO_JYUSYO2\" CHAR(100))"));
    refreshList();
    selectCards({1});
    QVERIFY(print());
    QVERIFY2(m_env->prompter.errors.isEmpty(), qPrintable(m_env->prompter.errors.join('\n')));
    QCOMPARE(pdfPages(m_pdf), 1);
    QCOMPARE(atesakiRows().first().value(QStringLiteral("ATENA")).toString(), QStringLiteral("佐藤　健一"));
}

// A card whose chosen address is empty: counted, and left out unless the
// user says No.
void TestPostcards::cardsWithoutAddress_data()
{
    QTest::addColumn<bool>("leaveOut");
    QTest::addColumn<int>("pages");
    QTest::newRow("left out (the default answer)") << true << 2;
    QTest::newRow("printed with the name alone") << false << 3;
}

void TestPostcards::cardsWithoutAddress()
{
    QFETCH(bool, leaveOut);
    QFETCH(int, pages);
    addCards(2);
    m_other->insertCard({{"M_NO", 3}, {"SIMEI_MAE", QStringLiteral("住所無")}, {"SIMEI_ATO", QStringLiteral("一郎")}});
    start();
    refreshList();
    selectCards({1, 2, 3});
    // Yes to the print question. The second answer decides whether the card without an address is
    // left out.
    m_env->prompter.answers = {true, leaveOut};
    QVERIFY(MeisiApplication::guarded([this] { screen()->cxButton_hagaki_insatuClick(); }));
    QCOMPARE(m_env->prompter.asked.size(), 2);
    // The second question counts one card without an address.
    QVERIFY2(m_env->prompter.asked.at(1).contains(QStringLiteral("1 件")), qPrintable(m_env->prompter.asked.at(1)));
    QCOMPARE(pdfPages(m_pdf), pages);
}

// ---------------------------------------------------------------- sender dialog

void TestPostcards::senderSetAndBack()
{
    start();
    Tsasidasinin_settei *d = dialog<Tsasidasinin_settei>();
    QCOMPARE(d->windowTitle(), QStringLiteral("差出人設定"));
    const QStringList first = {QStringLiteral("田中一郎"), QStringLiteral("150-0001"), QStringLiteral("渋谷区神宮前1-1-1"),
                               QStringLiteral("神宮前ハイツ101"), QStringLiteral("03-1111-2222"), QString(), QStringLiteral("t@example.jp")};
    setSender(first);
    QCOMPARE(d->sender.sasidasinin, first[0]);
    QCOMPARE(d->sender.jyusyo2, first[3]);
    QCOMPARE(d->sender.mail, first[6]);

    // 戻る after editing: neither the values nor the row change; Enter moves on.
    QStringList shown;
    QWidget *afterEnter = nullptr;
    whileShown(
        [&] {
            for (QLineEdit *e : d->fields())
                shown << e->text();
            d->cxDBTextEdit_sasidasinin->setFocus();
            d->cxDBTextEdit_sasidasinin->setText(QStringLiteral("別人"));
            // Enter moves focus to the postal-code field; it does not submit.
            QTest::keyClick(d->cxDBTextEdit_sasidasinin, Qt::Key_Return);
            afterEnter = QApplication::focusWidget();
            // 戻る after the edit keeps both the held sender and the stored row.
            d->cxButton_modoru->click();
        },
        [this] { screen()->cxButton_sasidasinin->click(); });
    QCOMPARE(shown, first);
    QCOMPARE(afterEnter, d->cxDBTextEdit_yubin);
    QCOMPARE(d->sender.sasidasinin, first[0]);
    LocalTable t(m_env->dataModule()->DBISAMDatabase1, QStringLiteral("SASIDASININ"));
    QCOMPARE(t.rows().size(), 1);
    QCOMPARE(t.rows().first().value(QStringLiteral("SASIDASININ")).toString(), first[0]);

    // A second 設定 replaces the one row.
    QStringList second = first;
    second[0] = QStringLiteral("田中次郎");
    // The second 設定 replaces the one row instead of adding another.
    setSender(second);
    QCOMPARE(t.rows().size(), 1);
    QCOMPARE(t.rows().first().value(QStringLiteral("SASIDASININ")).toString(), second[0]);
    QCOMPARE(d->sender.sasidasinin, second[0]);
}

void TestPostcards::senderRefusesWhatDoesNotFit_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // The limits are counted in bytes of code page 932, where a full-width character takes 2
    // bytes. Eleven full-width characters give 22 bytes, over the limit of 20.
    QTest::newRow("name of 22 bytes") << 0 << QStringLiteral("株式会社日本橋商事販売") << QStringLiteral("「差出人」が長すぎます。全角10文字／半角20文字（20バイト）まで入力できます（入力は22バイト）。");
    QTest::newRow("postal code of 9 bytes") << 1 << QStringLiteral("123-45678") << QStringLiteral("「〒」が長すぎます。全角4文字／半角8文字（8バイト）まで入力できます（入力は9バイト）。");
    // Seventeen characters still take 17 bytes after conversion to half width, which is over the
    // limit of 15.
    QTest::newRow("phone too long even in half width") << 4 << QStringLiteral("０３－１２３４－５６７８－９９９９")
                                                       << QStringLiteral("「ＴＥＬ」が長すぎます。全角7文字／半角15文字（15バイト）まで入力できます（入力は17バイト）。");
    QTest::newRow("character outside code page 932") << 2 << QStringLiteral("港区😀") << QStringLiteral("住所１に使えない文字「😀」があります。");
}

void TestPostcards::senderRefusesWhatDoesNotFit()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    start();
    Tsasidasinin_settei *d = dialog<Tsasidasinin_settei>();
    bool openAfter = false;
    QString kept;
    whileShown(
        [&] {
            // A valid name is filled in, so only the field under test can cause the refusal.
            d->fields()[0]->setText(QStringLiteral("差出人"));
            d->fields()[field]->setText(text);
            d->cxButton_settei->click();
            openAfter = d->isVisible();
            kept = d->fields()[field]->text();
            d->cxButton_modoru->click();
        },
        [this] { screen()->cxButton_sasidasinin->click(); });
    // Refused: the dialog stays open, the text is kept, one message is shown, and neither the held
    // values nor the table change.
    QVERIFY(openAfter);
    QCOMPARE(kept, text);
    QCOMPARE(m_env->prompter.infos, QStringList{message});
    QVERIFY(d->sender.sasidasinin.isEmpty());
    LocalTable t(m_env->dataModule()->DBISAMDatabase1, QStringLiteral("SASIDASININ"));
    QVERIFY(t.rows().isEmpty());
}

void TestPostcards::senderTableRecovery_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("table missing") << QStringLiteral("drop table SASIDASININ");
    // Two statements separated by ";", run by one exec call.
    QTest::newRow("table lacking a field") << QStringLiteral(
        "drop table SASIDASININ; create table SASIDASININ (SASIDASININ CHAR(20), YUBIN CHAR(8))");
}

void TestPostcards::senderTableRecovery()
{
    QFETCH(QString, damage);
    start();
    m_env->dataModule()->DBISAMDatabase1.exec(damage);
    Tsasidasinin_settei *d = dialog<Tsasidasinin_settei>();
    QStringList shown;
    whileShown(
        [&] {
            for (QLineEdit *e : d->fields())
                shown << e->text();
        },
        [&] {
            // Opened as the screen does; closed by 戻る once looked at.
            QTimer::singleShot(0, d, [d] { d->cxButton_modoru->click(); });
            screen()->cxButton_sasidasinin->click();
        });
    // All seven fields are empty, and no message of any kind was shown.
    QCOMPARE(shown, QStringList(7));
    QVERIFY2(m_env->prompter.all.isEmpty(), qPrintable(m_env->prompter.all.join('\n')));
    setSender({QStringLiteral("回復後"), QString(), QStringLiteral("住所"), QString(), QString(), QString(), QString()});
    LocalTable t(m_env->dataModule()->DBISAMDatabase1, QStringLiteral("SASIDASININ"));
    QCOMPARE(t.rows().size(), 1);
    QCOMPARE(t.rows().first().value(QStringLiteral("JYUSYO1")).toString(), QStringLiteral("住所"));
}

void TestPostcards::brokenProject_data()
{
    // Empty content means no file is written at all.
    QTest::addColumn<QByteArray>("content");  // empty: no file at all
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << QByteArray() << QStringLiteral("レポートプロジェクトファイルが見つかりません。");
    QTest::newRow("not JSON") << QByteArray("{ \"reports\": [") << QStringLiteral("Project_meisi.rav");
}

void TestPostcards::brokenProject()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    addCards(2);
    start();
    const QString rav = m_env->dir() + QStringLiteral("/rave/Project_meisi.rav");
    QDir().mkpath(m_env->dir() + QStringLiteral("/rave"));
    if (!content.isEmpty()) {
        QFile f(rav);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    m_env->dataModule()->report_project_path = rav;
    refreshList();
    selectCards({1, 2});
    QVERIFY(!print());
    QCOMPARE(m_env->prompter.errors.size(), 1);
    QVERIFY2(m_env->prompter.errors.first().contains(message), qPrintable(m_env->prompter.errors.first()));
    // The extraction runs before the project is read. Both rows are written, then the error is
    // reported and nothing is printed.
    QCOMPARE(atesakiRows().size(), 2);
    QVERIFY(!QFile::exists(m_pdf));
    QVERIFY(screen()->isEnabled());
}

// Creates the application and runs the slots in order.
QTEST_MAIN(TestPostcards)
#include "test_postcards.moc"
