// The report engine and the delivered report project: real pages rendered to
// PDF from real SQLite tables, read back with poppler's tools.
#include "core/address_row.h"
#include "core/error.h"
#include "core/postcard_params.h"
#include "report/envelope.h"
#include "report/labelsheet.h"
#include "report/reportdata.h"
#include "app/reportpreview.h"
#include "report/reportproject.h"
#include "report/textflow.h"
#include "support/pdf_read.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// The project path carries no extension; opening it relies on ReportProject adding ".rav" to a
// bare name, and the copies elsewhere in this file add ".rav" themselves. SOURCE_DIR is pasted in
// by adjacent string-literal concatenation, so it must be a quoted macro.
const QString kProject = QStringLiteral(SOURCE_DIR "/dist/tamsel/bin/rave/Project_meisi");

// One test row for JYUSYO_ATESAKI as plain strings; fillAtesaki spreads it over the table's
// columns and derives the YOKO_ columns from it.
struct Atesaki {
    QString yubin;  // up to seven characters, one per YUBIN_NO field
    QString seimei, jyusyo1, jyusyo2, jyusyo3;
};

using Word = pdfread::Word;

// Runs a poppler tool through pdfread::tool and reads whatever it returns as UTF-8 text.
QString run(const QString &program, const QStringList &args) { return QString::fromUtf8(pdfread::tool(program, args)); }

int pdfPages(const QString &pdf) { return pdfread::pages(pdf); }

// Page size in millimetres, as pdfinfo reports it for page n.
QSizeF pdfPageSizeMm(const QString &pdf, int n) { return pdfread::pageSizeMm(pdf, n); }

// The -f and -l options both get n, which limits the extraction to that one page. -layout keeps
// the text in its printed arrangement, and "-" sends the text to standard output so that run() can
// return it.
QString pageText(const QString &pdf, int n)
{
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(n), QStringLiteral("-l"),
                                             QString::number(n), QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

// Text without any blank, so that layout spacing does not matter.
QString squeeze(const QString &s)
{
    QString out;
    for (QChar c : s)
        if (!c.isSpace())
            out.append(c);
    return out;
}

// Each Word pairs its text with a rectangle in millimetres (mm), which is what every position
// check in this file compares.
QList<Word> pageWords(const QString &pdf, int n) { return pdfread::words(pdf, n); }

// An address as Japan Post writes it, split into the fields of a card:
// prefecture, city (with its ward or county town), town, block number, building.
postcard::AddressSource splitAddress(const QString &yubin, const QString &address, const QString &name)
{
    // The groups are, in order: a prefecture (one of four fixed names, or two or three characters
    // before 県); a municipality, tried as a county plus town or village, then a city plus ward,
    // then the shortest run ending in 市, 区, 町 or 村; the non-digit rest; an optional number run;
    // everything after it. For example, "東京都千代田区千代田１－１" gives 東京都 / 千代田区 / 千代田 / １－１ / empty.
    static const QRegularExpression re(QStringLiteral(
        "^(東京都|北海道|京都府|大阪府|.{2,3}県)(.+?郡.+?[町村]|.+?市.+?区|.+?[市区町村])([^0-9０-９]*)"
        "([0-9０-９][0-9０-９−－ー\\-丁目番地号の]*)?(.*)$"));
    const auto m = re.match(address);
    postcard::AddressSource s;
    s.yubin = yubin;
    s.simeiMae = name;
    // An address that does not start with a prefecture the pattern knows is kept whole in tyo, so
    // no text is lost. The other fields stay empty.
    if (!m.hasMatch()) {
        s.tyo = address;
        return s;
    }
    s.ken = m.captured(1);
    s.si = m.captured(2);
    s.tyo = m.captured(3);
    s.banti = m.captured(4);
    s.bilu = m.captured(5);
    return s;
}

// The three longest office addresses of the packaged postal dictionary
// (EUC-JIS-2004), then long addresses as offices type them.
QList<postcard::AddressSource> longAddressCards()
{
    QList<postcard::AddressSource> cards;
    // iconv turns the dictionary into UTF-8. waitForFinished(-1) waits with no time limit. If
    // iconv or the dictionary file is absent, the output is empty, no entries are read, and only
    // the two hand-built cards below are returned.
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("EUC-JISX0213"), QStringLiteral("-t"),
                                          QStringLiteral("UTF-8"), QStringLiteral("/usr/share/skk/SKK-JISYO.office.zipcode")});
    iconv.waitForFinished(-1);
    struct Entry {
        QString yubin, address, name;
    };
    QList<Entry> entries;
    // Lines starting with ';' are skipped, and so are lines without a blank. Text before the first
    // blank is the key. The rest is split into '/'-separated candidates. Each candidate is cut at
    // its first ';', then split at " @ ": the part before it is the name and the part after it is
    // the address.
    for (const QString &line : QString::fromUtf8(iconv.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char(';')) || !line.contains(QLatin1Char(' ')))
            continue;
        const QString key = line.section(QLatin1Char(' '), 0, 0);
        for (const QString &cand : line.section(QLatin1Char(' '), 1).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            const QString c = cand.section(QLatin1Char(';'), 0, 0);
            const qsizetype at = c.indexOf(QStringLiteral(" @ "));
            // at > 0 requires a non-empty name before the separator, and at + 3 skips the three
            // characters of " @ ".
            if (at > 0)
                entries.append({key, c.mid(at + 3), c.left(at)});
        }
    }
    // Sorting is by address length, longest first. The sort is stable, so equal lengths keep their
    // file order and the same three entries are chosen on every run.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.address.size() > b.address.size(); });
    if (entries.size() < 3)
        qWarning("the office postal dictionary is missing (skkdic-extra; scripts/deps.sh installs it)");
    // Only the first three entries become cards. Their simeiMae and simeiAto are then replaced by
    // fixed strings, so the name taken from the dictionary does not reach the card.
    for (qsizetype i = 0; i < entries.size() && i < 3; ++i) {
        postcard::AddressSource s = splitAddress(entries[i].yubin, entries[i].address, entries[i].name);
        s.simeiMae = QStringLiteral("総務部長");
        s.simeiAto = QStringLiteral("様方");
        cards.append(s);
    }
    postcard::AddressSource osaka;
    osaka.yubin = QStringLiteral("5300005");
    osaka.ken = QStringLiteral("大阪府");
    osaka.si = QStringLiteral("大阪市北区");
    osaka.tyo = QStringLiteral("中之島三丁目中之島フェスティバルタワー・ウエスト前通り東入ル南側");
    osaka.banti = QStringLiteral("2-4");
    osaka.bilu = QStringLiteral("中之島フェスティバルタワー・ウエスト 21F (大阪北郵便局私書箱第14号)");
    osaka.simeiMae = QStringLiteral("長谷川");
    osaka.simeiAto = QStringLiteral("左右衛門之丞太郎兵衛");
    cards.append(osaka);
    postcard::AddressSource town;
    town.yubin = QStringLiteral("1000001");
    town.ken = QStringLiteral("東京都");
    town.si = QStringLiteral("千代田区");
    // 50 characters: the longest town a card holds.
    town.tyo = QStringLiteral("千代田一丁目皇居外苑北の丸公園内旧近衛師団司令部庁舎東京国立近代美術館工芸館跡地北側通用門前");
    // Pads the town with repeats of one kanji up to exactly 50 characters. The literal above has
    // 46 characters, so four are added.
    town.tyo += QString(50 - town.tyo.size(), QChar(u'東'));
    town.banti = QStringLiteral("1-1-1");
    town.bilu = QStringLiteral("ＡＢＣビルディング　１２０３号室");
    town.simeiMae = QStringLiteral("髙橋");
    town.simeiAto = QStringLiteral("﨑子");
    cards.append(town);
    return cards;
}

// Returns the first word whose whole text is equal to the given text, or nullptr when none is.
// Partial matches do not count.
const Word *findWord(const QList<Word> &words, const QString &text)
{
    for (const Word &w : words)
        if (w.text == text)
            return &w;
    return nullptr;
}

// The label sheets as the README's table gives them: name -> columns, rows,
// label width and height, top and left margin, pitch across and down (mm),
// smallest text (pt).
QMap<QString, QList<double>> readmeSheets()
{
    // A README that cannot be opened gives an empty map. labelSheets_data then fails on the count
    // comparison, not here.
    QFile f(QStringLiteral(SOURCE_DIR "/README.md"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Matches one table row of the README, written as name, columns × rows, width × height, then
    // four millimetre columns and a size in pt. Captures 2 to 10 are stored in that order, nine
    // numbers in all, which is the order labelSheets compares against the program's sheet.
    static const QRegularExpression row(QStringLiteral(
        "^\\| (A4-\\d+) \\| (\\d+) × (\\d+) \\| ([\\d.]+) × ([\\d.]+) \\| ([\\d.]+) \\| ([\\d.]+) \\| ([\\d.]+) \\| ([\\d.]+) \\| (\\d+) pt \\|"));
    QMap<QString, QList<double>> out;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const auto m = row.match(line);
        if (!m.hasMatch())
            continue;
        QList<double> v;
        for (int i = 2; i <= 10; ++i)
            v.append(m.captured(i).toDouble());
        out.insert(m.captured(1), v);
    }
    return out;
}


// Only an AppError is caught, and its message is returned. An empty result means f finished
// without one, which is how the callers test for success. Any other exception passes through.
QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const AppError &e) {
        return e.message();
    }
    return {};
}

}  // namespace

// Every test shares one SQLite file in a temporary directory, reached through the named connection
// "test_report". Each test refills the tables it reads before printing. The two ReportConnection
// members stay alive for the whole run under the names that the reports and labelReport refer to.
class TestReport : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QSqlDatabase m_db;
    std::unique_ptr<ReportConnection> m_atesaki, m_catg;

    QString tmp(const QString &name) const { return m_dir.filePath(name); }

    // QVERIFY2 inside this helper returns only from the helper. A failed prepare or exec marks the
    // test failed, but the caller goes on running. Values are bound by position in list order.
    void exec(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q(m_db);
        QVERIFY2(q.prepare(sql), qPrintable(q.lastError().text()));
        for (const QVariant &v : values)
            q.addBindValue(v);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }

    // Empties the table first, so a page count always equals the rows given here. Each of the
    // seven characters of yubin goes to its own YUBIN_NO column, and a shorter code leaves the
    // later columns as QString(). For the second row of threeCards, "5300001" gives
    // '5','3','0','0','0','0','1', YOKO_YUBIN_NO becomes "〒5300001", and YOKO_JYUSYO1 becomes
    // jyusyo1 joined to jyusyo2.
    void fillAtesaki(const QList<Atesaki> &rows)
    {
        exec(QStringLiteral("delete from JYUSYO_ATESAKI"));
        for (const Atesaki &r : rows) {
            QVariantList v;
            for (int i = 0; i < 7; ++i)
                v.append(i < r.yubin.size() ? QString(r.yubin.at(i)) : QString());
            v << r.seimei << r.jyusyo1 << r.jyusyo2 << r.jyusyo3 << QStringLiteral("〒") + r.yubin << r.jyusyo1 + r.jyusyo2
              << r.jyusyo3;
            exec(QStringLiteral("insert into JYUSYO_ATESAKI (YUBIN_NO1, YUBIN_NO2, YUBIN_NO3, YUBIN_NO4, YUBIN_NO5, YUBIN_NO6, "
                                "YUBIN_NO7, SEIMEI, JYUSYO1, JYUSYO2, JYUSYO3, YOKO_YUBIN_NO, YOKO_JYUSYO1, YOKO_JYUSYO2) "
                                "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                 v);
        }
    }

    // Rows as the extraction composes them.
    void fillComposed(const QList<postcard::AddressRow> &rows)
    {
        // The insert names only the columns the row reports, so rows with different column sets
        // can share the table. A column a row leaves out takes the table's default.
        exec(QStringLiteral("delete from JYUSYO_ATESAKI"));
        for (const postcard::AddressRow &row : rows) {
            QStringList names, marks;
            QVariantList v;
            for (const auto &[name, value] : row.columns()) {
                names << name;
                marks << QStringLiteral("?");
                v << value;
            }
            exec(QStringLiteral("insert into JYUSYO_ATESAKI (%1) values (%2)")
                     .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                 v);
        }
    }

    // The six operations in the order the printing screens use them.
    void printPostcards(const QString &pdf, const QList<std::pair<QString, QString>> &params,
                        const QString &report = QStringLiteral("Report_hagaki_yokogaki"), QPointF offset = {})
    {
        // A fresh project per call, so nothing set in one print carries over to the next.
        // Parameters are applied in list order. When a name appears twice, the later value is the
        // one printed, as the long-address test relies on. The default offset {} is (0, 0), which
        // leaves positions unmoved.
        ReportProject project;
        project.setProjectFile(kProject);
        project.open();
        for (const auto &[name, value] : params)
            project.setParam(name, value);
        project.setOffsetMm(offset);
        project.selectReport(report);
        project.setOutputPdf(pdf);
        project.execute();
        project.close();
    }

    static QList<std::pair<QString, QString>> fullSender()
    {
        // Seven sender parameters. Tests search each printed page for every value, squeezed, so
        // the values must stay distinct enough to be found on their own.
        return {{QStringLiteral("prm_yubin"), QStringLiteral("〒150-0002")},
                {QStringLiteral("prm_atena"), QStringLiteral("鈴木　一郎")},
                {QStringLiteral("prm_jyusyo1"), QStringLiteral("渋谷区渋谷２－２１－１")},
                {QStringLiteral("prm_jyusyo2"), QStringLiteral("渋谷ビル５Ｆ")},
                {QStringLiteral("prm_tel"), QStringLiteral("TEL 03-1234-5678")},
                {QStringLiteral("prm_fax"), QStringLiteral("FAX 03-1234-5679")},
                {QStringLiteral("prm_mail"), QStringLiteral("Mail suzuki@example.jp")}};
    }

    static QList<Atesaki> threeCards()
    {
        // The first row fills only jyusyo1, the second fills all three lines, and the third fills
        // two. This covers empty address lines. The surnames differ, so a row printed on the wrong
        // page shows up.
        return {{QStringLiteral("1000001"), QStringLiteral("山田　太郎　様"), QStringLiteral("東京都千代田区千代田１－１"), QString(), QString()},
                {QStringLiteral("5300001"), QStringLiteral("佐藤　花子　様"), QStringLiteral("大阪府大阪市北区梅田三丁目"),
                 QStringLiteral("1-2-3"), QStringLiteral("梅田センタービル１２Ｆ")},
                {QStringLiteral("0600042"), QStringLiteral("高橋　ケンイチ　様"), QStringLiteral("北海道札幌市中央区大通西４"),
                 QStringLiteral("さっぽろビル"), QString()}};
    }

    // Categories as the maintenance screen leaves them: every 17th ticked
    // for deletion, the 60th without a number.
    void fillCategories(const QStringList &names)
    {
        // The seven values are bound by position, so their order follows the table's column order
        // in the delivered SQL script. For i = 17 the row is (17, name, '', '', 1, true, 17),
        // since 17 * 3 % 50 = 1. Row 60 gets 0 in both its first and last column.
        exec(QStringLiteral("delete from catg_itiran"));
        for (int i = 1; i <= names.size(); ++i)
            exec(QStringLiteral("insert into catg_itiran values (?,?,?,?,?,?,?)"),
                 {i == 60 ? 0 : i, names.at(i - 1), QString(), QString(), i * 3 % 50, i % 17 == 0, i == 60 ? 0 : i});
    }

    void printCategories(const QString &pdf)
    {
        ReportProject project;
        project.setProjectFile(kProject);
        project.open();
        project.selectReport(QStringLiteral("Report_categori"));
        project.setOutputPdf(pdf);
        project.execute();
        project.close();
    }

private slots:
    // A named connection keeps this database apart from Qt's default connection. The tables come
    // from the delivered SQL scripts, so the reports run against the same columns the workstation
    // has.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test_report"));
        m_db.setDatabaseName(tmp(QStringLiteral("local.sqlite")));
        QVERIFY(m_db.open());
        // The tables as the workstation's local database creates them.
        for (const QString &table : {QStringLiteral("JYUSYO_ATESAKI"), QStringLiteral("catg_itiran")}) {
            QFile script(QStringLiteral(SOURCE_DIR "/dist/tamsel/LocalDb/SQL/%1.sql").arg(table));
            QVERIFY2(script.open(QIODevice::ReadOnly), qPrintable(script.fileName()));
            // Each script is run as one prepared statement through exec, so a failure names the
            // file through the QVERIFY2 inside exec.
            exec(QString::fromUtf8(script.readAll()));
        }
        m_atesaki = std::make_unique<ReportConnection>(
            QStringLiteral("RvDataSetConnection_atesaki"),
            std::make_shared<SqliteTableSource>(m_db, QStringLiteral("JYUSYO_ATESAKI")));
        m_catg = std::make_unique<ReportConnection>(QStringLiteral("RvDataSetConnection1"),
                                                    std::make_shared<SqliteTableSource>(m_db, QStringLiteral("catg_itiran")));
        // The environment variable and the default output are both cleared. A print that names no
        // destination then opens the preview, as previewByDefault expects. environmentNamesPdf
        // sets the variable only for its own print.
        qunsetenv("MEISI_REPORT_PDF");
        ReportProject::setDefaultOutputPdf({});
    }

    // Three cards: three postcard pages in the order of the rows, each with its
    // own recipient, address lines, digits and the sender.
    void postcardPages()
    {
        fillAtesaki(threeCards());
        const QString pdf = tmp(QStringLiteral("hagaki.pdf"));
        printPostcards(pdf, fullSender());
        QCOMPARE(pdfPages(pdf), 3);
        const QList<Atesaki> rows = threeCards();
        for (int n = 1; n <= 3; ++n) {
            // The PDF page box is kept in whole points (284 x 419 pt).
            const QSizeF size = pdfPageSizeMm(pdf, n);
            QVERIFY2(qAbs(size.width() - 100) < 0.2 && qAbs(size.height() - 148) < 0.2,
                     qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
            // The page text is squeezed, and each expected line is squeezed too, so a difference
            // in spacing between cells and columns cannot fail the match.
            const QString text = squeeze(pageText(pdf, n));
            const Atesaki &r = rows.at(n - 1);
            for (const QString &line : {r.seimei, r.jyusyo1, r.jyusyo2, r.jyusyo3})
                QVERIFY2(text.contains(squeeze(line)), qPrintable(line + QStringLiteral(" / ") + text));
            for (const auto &[name, value] : fullSender())
                QVERIFY2(text.contains(squeeze(value)), qPrintable(value));
            const QList<Word> words = pageWords(pdf, n);
            QString digits;
            // Only the postal digits are drawn above 25 mm. Joining the words found there, in the
            // order pdfread returns them, must give the row's code, for example "1000001".
            for (const Word &w : words)
                if (w.mm.top() < 25)
                    digits += w.text;
            QCOMPARE(digits, r.yubin);
        }
        // No other row's recipient strays onto page 1.
        QVERIFY(!pageText(pdf, 1).contains(QStringLiteral("佐藤")));
    }

    // Each digit sits centred in its pre-printed box; the recipient is centred
    // and large; the sender is small at the lower left.
    void postcardLayout()
    {
        fillAtesaki({{QStringLiteral("1234567"), QStringLiteral("山田　太郎　様"), QStringLiteral("東京都千代田区千代田１－１"),
                      QString(), QString()}});
        const QString pdf = tmp(QStringLiteral("layout.pdf"));
        printPostcards(pdf, fullSender());
        const QList<Word> words = pageWords(pdf, 1);
        // The left edges of the seven boxes, in mm. The boxes are 5.7 mm wide, so each digit's
        // centre should lie at left + 2.85, for example 47.15 mm for the first box, within 0.4 mm.
        // The code 1234567 has no repeated digit, so findWord locates box i by the digit i + 1.
        const double lefts[7] = {44.3, 51.3, 58.3, 65.9, 72.7, 79.5, 86.3};
        for (int i = 0; i < 7; ++i) {
            const Word *w = findWord(words, QString::number(i + 1));
            QVERIFY2(w, qPrintable(QStringLiteral("digit %1").arg(i + 1)));
            QVERIFY2(qAbs(w->mm.center().x() - (lefts[i] + 5.7 / 2)) < 0.4,
                     qPrintable(QStringLiteral("digit %1 at %2 mm").arg(i + 1).arg(w->mm.center().x())));
            // The digit must stay inside the 12 to 20 mm band and be centred near 16 mm.
            QVERIFY(w->mm.top() >= 12.0 && w->mm.bottom() <= 20.0);
            QVERIFY(qAbs(w->mm.center().y() - 16.0) < 1.0);
        }
        const Word *name = findWord(words, QStringLiteral("山田"));
        const Word *sama = findWord(words, QStringLiteral("様"));
        QVERIFY(name && sama);
        // The centre is taken from the left edge of the first word to the right edge of the
        // honorific, and compared with 50 mm, half the card's width.
        QVERIFY2(qAbs((name->mm.left() + sama->mm.right()) / 2 - 50) < 2, "recipient centred");
        QVERIFY2(name->mm.height() > 6, "recipient large");
        const Word *address = findWord(words, QStringLiteral("東京都千代田区千代田１－１"));
        QVERIFY(address);
        // The address must sit below the digit band and end above the name. Its right edge must
        // stay inside 97 mm, which leaves a 3 mm margin.
        QVERIFY(address->mm.top() > 20 && address->mm.bottom() < name->mm.top());
        QVERIFY(address->mm.right() < 97);
        const Word *sender = findWord(words, QStringLiteral("鈴木"));
        const Word *mail = findWord(words, QStringLiteral("suzuki@example.jp"));
        QVERIFY(sender && mail);
        // The sender block is below 100 mm, left of 70 mm, and set at less than half the
        // recipient's text height. The mail line is its lowest line and stays 2 mm clear of the
        // card's 148 mm bottom edge.
        QVERIFY(sender->mm.top() > 100 && sender->mm.right() < 70 && sender->mm.height() < name->mm.height() / 2);
        QVERIFY(mail->mm.bottom() < 146 && mail->mm.top() > sender->mm.top());
    }

    // The longest lines the columns hold are drawn smaller, never past the card's edge.
    void longLinesStayOnTheCard()
    {
        // The name is 45 characters: three kanji, forty repeats of U+3042, a full-width blank and
        // the honorific. Each address line is 50 repeats of one kanji.
        const QString name = QStringLiteral("長谷川") + QString(40, QChar(0x3042)) + QStringLiteral("　様");
        const QString address = QString(50, QChar(0x6771));
        fillAtesaki({{QStringLiteral("1000001"), name, address, address, address}});
        const QString pdf = tmp(QStringLiteral("long.pdf"));
        auto sender = fullSender();
        // A second prm_jyusyo1 is appended. Being later, it replaces the sender address from
        // fullSender with 25 repeated characters.
        sender.append({QStringLiteral("prm_jyusyo1"), QString(25, QChar(0x897F))});
        printPostcards(pdf, sender);
        const QList<Word> words = pageWords(pdf, 1);
        QVERIFY(!words.isEmpty());
        // Every word must fall within 3 to 97 mm across and end by 146 mm down. This is the card's
        // 100 × 148 mm less a small margin.
        for (const Word &w : words)
            QVERIFY2(w.mm.left() >= 3 && w.mm.right() <= 97 && w.mm.bottom() <= 146,
                     qPrintable(QStringLiteral("%1: %2-%3 mm").arg(w.text).arg(w.mm.left()).arg(w.mm.right())));
        // The squeezed full name must appear whole. This shows it was set smaller rather than cut
        // off.
        QVERIFY(squeeze(pageText(pdf, 1)).contains(squeeze(name)));
    }

    // Real long addresses: the three longest office addresses of Japan
    // Post's data (the packaged SKK dictionary), the long line that once
    // printed at 4.9 pt and a town of 50 characters. Every character reaches
    // the page, in order, every glyph at least 9 pt, all on the card.
    void longRealAddressesWholeAndLegible()
    {
        const QList<postcard::AddressSource> cards = longAddressCards();
        // Five cards means the dictionary gave its three entries. Without it, the test stops here.
        QVERIFY(cards.size() >= 5);
        QList<postcard::AddressRow> rows;
        // Rows are composed with default options, the same way the extraction composes them, so
        // the fields under test are yokoJyusyo1, yokoJyusyo2 and seimei.
        for (const postcard::AddressSource &c : cards)
            rows.append(postcard::composeAddressRow(c, postcard::PrintOptions{}));
        fillComposed(rows);
        const QString pdf = tmp(QStringLiteral("long_real.pdf"));
        auto sender = fullSender();
        sender.append({QStringLiteral("prm_jyusyo1"), QStringLiteral("東京都千代田区霞が関一丁目三番一号中央合同庁舎第四号館（別館）")});
        sender.append({QStringLiteral("prm_mail"), QStringLiteral("Mail soumu-kakari.daihyou@example-company.co.jp")});
        printPostcards(pdf, sender);
        QCOMPARE(pdfPages(pdf), int(rows.size()));
        for (int n = 1; n <= rows.size(); ++n) {
            const postcard::AddressRow &row = rows.at(n - 1);
            const QList<Word> words = pageWords(pdf, n);
            // The digits are 15 pt: their box height gives the font's height per point.
            const Word *digit = nullptr;
            for (const Word &w : words)
                if (w.mm.top() < 22)
                    digit = &w;
            QVERIFY(digit);
            const double mmPerPt = digit->mm.height() / 15.0;
            QString address, name;
            double addressBottom = 0, nameTop = 1000;
            for (const Word &w : words) {
                const double pt = w.mm.height() / mmPerPt;
                QVERIFY2(pt >= 8.95, qPrintable(QStringLiteral("page %1: %2 at %3 pt").arg(n).arg(w.text).arg(pt, 0, 'f', 2)));
                QVERIFY2(w.mm.left() >= 3 && w.mm.right() <= 97 && w.mm.bottom() <= 146,
                         qPrintable(QStringLiteral("page %1: %2 off the card").arg(n).arg(w.text)));
                // Words starting between 22 and 63 mm are counted as address, and between 63 and
                // 95 mm as name. Joined in reading order, the address must equal the row's two
                // address lines squeezed. This proves no character was dropped or reordered.
                if (w.mm.top() >= 22 && w.mm.top() < 63) {
                    address += w.text;
                    addressBottom = std::max(addressBottom, w.mm.bottom());
                } else if (w.mm.top() >= 63 && w.mm.top() < 95) {
                    name += w.text;
                    nameTop = std::min(nameTop, w.mm.top());
                }
            }
            QCOMPARE(address, squeeze(row.yokoJyusyo1 + row.yokoJyusyo2));
            QCOMPARE(name, squeeze(row.seimei));
            // The lowest address edge must be above the highest name edge, so long addresses
            // cannot overlap the name.
            QVERIFY2(addressBottom < nameTop, qPrintable(QStringLiteral("page %1: address runs into the name").arg(n)));
            QMap<QString, QString> last;  // a parameter set twice keeps its last value
            for (const auto &[param, value] : sender)
                last.insert(param, value);
            const QString text = squeeze(pageText(pdf, n));
            for (const QString &value : last)
                QVERIFY2(text.contains(squeeze(value)), qPrintable(value));
        }
        // With MEISI_SHOT_DIR set, the pages are also rendered to PNG at 100 dpi for inspection.
        // pdftoppm adds the page number to the given prefix.
        if (const QString dir = qEnvironmentVariable("MEISI_SHOT_DIR"); !dir.isEmpty()) {
            QDir().mkpath(dir);
            run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"), pdf,
                                             dir + QStringLiteral("/report_hagaki_long")});
        }
    }

    // The vertical card: the address in columns at the right with kanji
    // numerals, the name one large column at the centre read top to bottom
    // with the honorific at its foot, company lines between them, the
    // postal digits in their boxes and the sender's digits in the sender
    // boxes at the lower left.
    void tategaki()
    {
        postcard::AddressSource person;
        person.simeiMae = QStringLiteral("髙橋");
        person.simeiAto = QStringLiteral("﨑子");
        person.yubin = QStringLiteral("1500002");
        person.ken = QStringLiteral("東京都");
        person.si = QStringLiteral("渋谷区");
        person.tyo = QStringLiteral("渋谷");
        person.banti = QStringLiteral("2-21-1");
        person.bilu = QStringLiteral("ヒカリエ 12F");
        person.kaisyaName = QStringLiteral("テスト商事");
        person.kaisyaSyurui = QStringLiteral("株式会社");
        person.kaisyaZengo = 1;
        person.busyo = QStringLiteral("営業部");
        person.yakusyoku = QStringLiteral("部長");
        postcard::AddressSource company;
        company.kaisyaName = QStringLiteral("みなとサービス");
        company.kaisyaSyurui = QStringLiteral("有限会社");
        company.kaisyaZengo = 2;
        company.yubin = QStringLiteral("5300001");
        company.ken = QStringLiteral("大阪府");
        company.si = QStringLiteral("大阪市北区");
        company.tyo = QStringLiteral("梅田三丁目");
        company.banti = QStringLiteral("1ノ3");
        company.bilu = QStringLiteral("ノースゲートビルディング２０Ｆ");
        postcard::PrintOptions opt;
        opt.withCompany = true;
        // One person with a company written before the name (kaisyaZengo 1), and one company-only
        // row with its company type after the name (kaisyaZengo 2). withCompany brings the company
        // lines onto the card.
        const QList<postcard::AddressRow> rows = {postcard::composeAddressRow(person, opt),
                                                  postcard::composeAddressRow(company, opt)};
        // With no person's name, the composed row is the company name followed by 御中 instead of a
        // person's honorific.
        QCOMPARE(rows[1].seimei, QStringLiteral("みなとサービス有限会社　御中"));
        fillComposed(rows);
        auto sender = fullSender();
        // The layout parameters from senderLayoutParams are appended after fullSender's. The
        // sender's code is given as "150-0002", and the sender boxes must show it as 1500002.
        for (const auto &p : postcard::senderLayoutParams({QStringLiteral("鈴木　一郎"), QStringLiteral("150-0002"),
                                                            QStringLiteral("渋谷区渋谷２－２１－１"), QStringLiteral("渋谷ビル５Ｆ"),
                                                            QString(), QString(), QString()}))
            sender.append(p);
        const QString pdf = tmp(QStringLiteral("tate.pdf"));
        printPostcards(pdf, sender, QStringLiteral("Report_hagaki_tategaki"));
        if (const QString dir = qEnvironmentVariable("MEISI_SHOT_DIR"); !dir.isEmpty()) {
            QDir().mkpath(dir);
            run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"), pdf,
                                             dir + QStringLiteral("/report_hagaki_tate")});
        }
        // Only when screenshots are wanted, the same rows are printed on the horizontal report as
        // well. It reuses the directory created just above.
        if (const QString dir = qEnvironmentVariable("MEISI_SHOT_DIR"); !dir.isEmpty()) {
            // The same cards on the horizontal card, company lines above the name.
            const QString yoko = tmp(QStringLiteral("yoko_company.pdf"));
            printPostcards(yoko, sender);
            run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"), yoko,
                                             dir + QStringLiteral("/report_hagaki_yoko_company")});
        }
        // MEISI_KEEP_PDF names a file that receives a copy of the vertical PDF.
        if (qEnvironmentVariableIsSet("MEISI_KEEP_PDF"))
            QFile::copy(pdf, qEnvironmentVariable("MEISI_KEEP_PDF"));
        QCOMPARE(pdfPages(pdf), 2);
        const QStringList names = {QStringLiteral("髙橋　﨑子　様"), QStringLiteral("みなとサービス有限会社　御中")};
        const QStringList digits = {QStringLiteral("1500002"), QStringLiteral("5300001")};
        for (int n = 1; n <= 2; ++n) {
            const QList<Word> words = pageWords(pdf, n);
            // The postal digits, each in its box.
            const double lefts[7] = {44.3, 51.3, 58.3, 65.9, 72.7, 79.5, 86.3};
            QString top;
            // Every word ending above 22 mm must lie inside one of the seven boxes, allowing 0.2
            // mm on each side. So a right edge up to l + 5.9 and a vertical span of 11.8 to 20.2
            // mm pass.
            for (const Word &w : words)
                if (w.mm.bottom() < 22) {
                    top += w.text;
                    bool inBox = false;
                    for (double l : lefts)
                        inBox = inBox || (w.mm.left() >= l - 0.2 && w.mm.right() <= l + 5.9 && w.mm.top() >= 11.8 && w.mm.bottom() <= 20.2);
                    QVERIFY2(inBox, qPrintable(w.text));
                }
            QCOMPARE(top, digits[n - 1]);
            // The sender's digits in the sender boxes at the lower left.
            QString bottom;
            // The sender boxes are the area below 127 mm and left of 36 mm. Their text must fall
            // in the 128 to 134.4 mm band and read 1500002 on both pages, since the sender is the
            // same.
            for (const Word &w : words)
                if (w.mm.top() > 127 && w.mm.right() < 36) {
                    bottom += w.text;
                    QVERIFY2(w.mm.bottom() <= 134.4 && w.mm.top() >= 128.0, qPrintable(w.text));
                }
            QCOMPARE(bottom, QStringLiteral("1500002"));
            // The name: one column at the centre, top to bottom, honorific last.
            QString column;
            double x = -1, y = 0;
            for (const QChar c : names[n - 1]) {
                // Blanks, and vertical forms, which carry no text in the PDF.
                if (c == QChar(0x3000) || c == QChar(0x30FC))
                    continue;
                const Word *w = nullptr;
                for (const Word &cand : words)
                    if (cand.text == QString(c) && cand.mm.center().x() > 36 && cand.mm.center().x() < 58 && cand.mm.top() > y)
                        if (!w || cand.mm.top() < w->mm.top())
                            w = &cand;
                QVERIFY2(w, qPrintable(QStringLiteral("page %1: %2 not in the name column").arg(n).arg(c)));
                if (x < 0)
                    x = w->mm.center().x();
                QVERIFY2(qAbs(w->mm.center().x() - x) < 0.5, qPrintable(QString(c)));
                QVERIFY2(w->mm.height() > 6, "the name is large");
                y = w->mm.top();
                column += c;
            }
            // The name column's centre must be within 3 mm of 47 mm.
            QVERIFY2(qAbs(x - 47) < 3, qPrintable(QStringLiteral("name column at %1 mm").arg(x)));
            // Address glyphs: at the right, at least 9 pt, numbers in kanji.
            QString address;
            // Address glyphs are the words right of 70 mm and below the digits. 9 pt is 9 × 25.4 /
            // 72 = 3.175 mm, so with the 1% allowance each must be at least about 3.14 mm tall.
            for (const Word &w : words)
                if (w.mm.left() > 70 && w.mm.top() > 22) {
                    address += w.text;
                    QVERIFY2(w.mm.height() >= 9 * 25.4 / 72 * 0.99, qPrintable(w.text));
                }
            // No Arabic or full-width digit may appear unless a full-width Ｆ is also present in
            // the address text.
            QVERIFY2(!address.contains(QRegularExpression(QStringLiteral("[0-9０-９]")))
                         || address.contains(QStringLiteral("Ｆ")),
                     qPrintable(address));
            // Page 1 must show 二, which comes from the block number 2-21-1 in kanji. Page 2 must
            // show 三, which appears in 梅田三丁目.
            QVERIFY2(address.contains(n == 1 ? QStringLiteral("二") : QStringLiteral("三")), qPrintable(address));
        }
    }

    // Where lines of real addresses may end: never inside a number or between
    // a number and its counter, never inside a word that a blank follows,
    // never between a number and its unit. Every width from the longest
    // kept piece up to the whole text.
    void lineBreaks_data()
    {
        QTest::addColumn<QString>("text");
        // Each data row gives a text and the pieces inside which no line may end. The row names
        // are the failure labels.
        QTest::addColumn<QStringList>("kept");  // pieces no line may end inside
        QTest::newRow("私書箱第１２号") << QStringLiteral("中之島フェスティバルタワー・ウエスト２１階（大阪北郵便局私書箱第１２号）")
                                   << QStringList{QStringLiteral("２１階"), QStringLiteral("第１２号）")};
        QTest::newRow("ウエスト 21F") << QStringLiteral("中之島フェスティバルタワー・ウエスト　２１Ｆ（大阪北郵便局私書箱第１４号）")
                                   << QStringList{QStringLiteral("ウエスト"), QStringLiteral("２１Ｆ"), QStringLiteral("第１４号）")};
        QTest::newRow("丁目 番地 号") << QStringLiteral("大阪府大阪市北区梅田三丁目１２番地３４号梅田センタービル２０階")
                                   << QStringList{QStringLiteral("三丁目"), QStringLiteral("１２番地"), QStringLiteral("３４号"),
                                                  QStringLiteral("２０階")};
        QTest::newRow("block number") << QStringLiteral("東京都渋谷区渋谷２－２１－１渋谷ヒカリエ１２Ｆ")
                                      << QStringList{QStringLiteral("２－２１－１"), QStringLiteral("１２Ｆ")};
        // The minus sign of Japan Post's data between the numbers.
        QTest::newRow("minus sign") << QStringLiteral("埼玉県さいたま市浦和区針ヶ谷４丁目２−２０住友生命浦和テクノシティービル５Ｆ")
                                    << QStringList{QStringLiteral("４丁目"), QStringLiteral("２−２０"), QStringLiteral("５Ｆ")};
        QTest::newRow("kanji block number") << QStringLiteral("東京都千代田区霞が関一―三―一中央合同庁舎第四号館")
                                            << QStringList{QStringLiteral("一―三―一"), QStringLiteral("第四号館")};
        QTest::newRow("ビルディング 号室") << QStringLiteral("ＡＢＣビルディング　１２０３号室")
                                       << QStringList{QStringLiteral("ビルディング"), QStringLiteral("１２０３号室")};
        QTest::newRow("10 mm") << QStringLiteral("十字の中心は、はがきの端から 10 mm（中央は左から 50 mm、上から 74 mm）の位置です。")
                               << QStringList{QStringLiteral("10 mm"), QStringLiteral("50 mm"), QStringLiteral("74 mm")};
    }

    void lineBreaks()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, kept);
        // Widths run from one more than the longest kept piece up to one less than the text's
        // length. For the first row, the longest piece, "第１２号）", has 5 characters, so widths 6 and
        // up are tried.
        qsizetype longest = 0;
        for (const QString &k : kept)
            longest = std::max(longest, k.size());
        for (qsizetype fit = longest + 1; fit < text.size(); ++fit) {
            QList<qsizetype> ends;
            for (qsizetype start = 0; start < text.size();) {
                // lineEnd must move forward and return a line no longer than fit. Without forward
                // progress the loop would never end. skipBlanks then gives the next line's start
                // after any blanks at the break.
                const qsizetype end = textflow::lineEnd(text, start, fit);
                QVERIFY(end > start && end - start <= fit);
                ends.append(end);
                start = textflow::skipBlanks(text, end);
            }
            // A break at position end falls strictly inside a piece when it lies between the
            // piece's first and last character. Breaks exactly at either edge are allowed. Only
            // the first occurrence of each piece is checked, and the message shows the text split
            // at the offending break.
            for (const QString &k : kept) {
                const qsizetype at = text.indexOf(k);
                QVERIFY2(at >= 0, qPrintable(k));
                for (qsizetype end : ends)
                    QVERIFY2(end <= at || end >= at + k.size(),
                             qPrintable(QStringLiteral("%1 characters: 「%2／%3」").arg(fit).arg(text.left(end), text.mid(end))));
            }
        }
    }

    // A company addressed by itself, with a long name and no blank: wrapped
    // at the size of a name, not shrunk to the size of the address.
    void longCompanyNameWrapped()
    {
        postcard::AddressSource company;
        company.kaisyaName = QStringLiteral("ジャパンエレクトロニクスインターナショナルホールディングス");
        company.kaisyaSyurui = QStringLiteral("株式会社");
        company.kaisyaZengo = 1;
        company.yubin = QStringLiteral("1000005");
        company.ken = QStringLiteral("東京都");
        company.si = QStringLiteral("千代田区");
        company.tyo = QStringLiteral("丸の内");
        company.banti = QStringLiteral("1-1-1");
        // Default options, so the row is addressed to the company alone, and seimei carries the
        // long company name.
        const postcard::AddressRow row = postcard::composeAddressRow(company, postcard::PrintOptions{});
        fillComposed({row});
        const QString pdf = tmp(QStringLiteral("company.pdf"));
        printPostcards(pdf, fullSender());
        const QList<Word> words = pageWords(pdf, 1);
        // The first word reading "1" is taken as a 15 pt postal digit to give mm per pt, as in the
        // long-address test.
        const Word *digit = findWord(words, QStringLiteral("1"));
        QVERIFY(digit);
        const double mmPerPt = digit->mm.height() / 15.0;
        QString name;
        // Every word in the name band must reach 14 pt, allowing 2%. It must also stay within 3 to
        // 97 mm. Joined, the words must equal the squeezed seimei, so wrapping kept every
        // character.
        for (const Word &w : words)
            if (w.mm.top() >= 63 && w.mm.top() < 95) {
                name += w.text;
                QVERIFY2(w.mm.height() / mmPerPt >= 14 * 0.98, qPrintable(QStringLiteral("%1 at %2 pt").arg(w.text).arg(w.mm.height() / mmPerPt)));
                QVERIFY(w.mm.left() >= 3 && w.mm.right() <= 97);
            }
        QCOMPARE(name, squeeze(row.seimei));
    }

    // The vertical card as users found it: the sender's TEL, FAX and mail
    // printed; vertical forms (ー, brackets, small kana) searchable as
    // text; ASCII quotes in their vertical forms; a short name spread over
    // the name column.
    void tategakiRoughEdges()
    {
        postcard::AddressSource person;
        person.simeiMae = QStringLiteral("林");
        person.simeiAto = QStringLiteral("一");
        person.yubin = QStringLiteral("5300001");
        person.ken = QStringLiteral("大阪府");
        person.si = QStringLiteral("大阪市北区");
        person.tyo = QStringLiteral("梅田");
        person.banti = QStringLiteral("3-1-1");
        person.bilu = QStringLiteral("ノースゲートビルディング（ショップ）");
        // ASCII double quotes in a company name, which the vertical card must not print as they
        // are.
        person.kaisyaName = QStringLiteral("\"ミナト\"サービス");
        person.kaisyaSyurui = QStringLiteral("株式会社");
        person.kaisyaZengo = 2;
        postcard::PrintOptions opt;
        opt.withCompany = true;
        const postcard::AddressRow row = postcard::composeAddressRow(person, opt);
        fillComposed({row});
        auto sender = fullSender();
        for (const auto &p : postcard::senderLayoutParams({QStringLiteral("鈴木　一郎"), QStringLiteral("150-0002"),
                                                            QStringLiteral("渋谷区渋谷２－２１－１"), QStringLiteral("渋谷ビル５Ｆ"),
                                                            QStringLiteral("03-1234-5678"), QStringLiteral("03-1234-5679"),
                                                            QStringLiteral("suzuki@example.jp")}))
            sender.append(p);
        const QString pdf = tmp(QStringLiteral("tate_rough.pdf"));
        printPostcards(pdf, sender, QStringLiteral("Report_hagaki_tategaki"));
        if (const QString dir = qEnvironmentVariable("MEISI_SHOT_DIR"); !dir.isEmpty()) {
            QDir().mkpath(dir);
            run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"), pdf,
                                             dir + QStringLiteral("/report_hagaki_tate_rough")});
        }
        // What a search in the PDF finds: the text in the order it is drawn
        // (pdftotext -raw; its layout modes read upright glyphs across columns).
        const QString text = squeeze(run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")}));
        for (const QString &s : {QStringLiteral("サービス"), QStringLiteral("ノースゲートビルディング"), QStringLiteral("（ショップ）"),
                                 QStringLiteral("TEL03-1234-5678"), QStringLiteral("FAX03-1234-5679"),
                                 QStringLiteral("Mailsuzuki@example.jp")})
            QVERIFY2(text.contains(s), qPrintable(s + QStringLiteral(" / ") + text));
        // The quotes must come out as 〝ミナト〟. Neither the ASCII quote nor the full-width U+FF02 may
        // remain anywhere in the text.
        QVERIFY2(text.contains(QStringLiteral("〝ミナト〟")) && !text.contains(QLatin1Char('"')) && !text.contains(QChar(0xFF02)),
                 qPrintable(text));
        // 林　一　様 over most of the name column (30 to 126 mm).
        const QList<Word> words = pageWords(pdf, 1);
        const Word *first = nullptr, *last = nullptr;
        // Only large glyphs in the name column are counted, so a 林 or 様 elsewhere on the card is
        // ignored. The three-glyph name must begin above 34 mm and end below 110 mm, which shows
        // it is spread over the column.
        for (const Word &w : words)
            if (w.mm.center().x() > 36 && w.mm.center().x() < 58 && w.mm.height() > 6) {
                if (w.text == QStringLiteral("林"))
                    first = &w;
                if (w.text == QStringLiteral("様"))
                    last = &w;
            }
        QVERIFY(first && last);
        QVERIFY2(first->mm.top() < 34 && last->mm.bottom() > 110,
                 qPrintable(QStringLiteral("name from %1 to %2 mm").arg(first->mm.top()).arg(last->mm.bottom())));
    }

    // Every sheet of the README's table: the sheets as the program knows
    // them; every label's text inside its rectangle, whole and at least the
    // sheet's smallest size; the start position honoured; a second sheet for
    // what the first cannot take.
    void labelSheets_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("tate");
        // The README table and the program's list must have the same number of sheets, so a sheet
        // added to one but not the other fails here.
        const QMap<QString, QList<double>> table = readmeSheets();
        QCOMPARE(table.size(), labels::standardSheets().size());
        for (const labels::Sheet &s : labels::standardSheets()) {
            // Every sheet starts printing at label 3. Sheets that labels::tallEnoughForTate
            // accepts also get a vertical row starting at label 2.
            QTest::newRow(qPrintable(s.name)) << s.name << 3 << false;
            if (labels::tallEnoughForTate(s))
                QTest::newRow(qPrintable(s.name + QStringLiteral(" tate"))) << s.name << 2 << true;
        }
        QTest::newRow("custom") << QStringLiteral("custom:3x6,64x40,20,9,64,42") << 1 << false;
        QTest::newRow("custom tate") << QStringLiteral("custom:2x4,90x60,20,15,90,60") << 1 << true;
    }

    void labelSheets()
    {
        QFETCH(QString, sheet);
        QFETCH(int, start);
        QFETCH(bool, tate);
        const labels::Sheet s = labels::parseSheet(sheet);
        // Custom sheets are not in the README. For known sheets, the nine README numbers must
        // match the program's exactly: columns, rows, size, margins, pitch and smallest size.
        if (s.name != QLatin1String("custom")) {
            const QList<double> v = readmeSheets().value(s.name);
            QCOMPARE(v.size(), 9);
            const QList<double> known = {double(s.columns), double(s.rows), s.width, s.height, s.top, s.left, s.pitchX, s.pitchY,
                                         s.minPt()};
            for (int i = 0; i < 9; ++i)
                QVERIFY2(qAbs(v[i] - known[i]) < 1e-6, qPrintable(QStringLiteral("README column %1: %2, program %3").arg(i).arg(v[i]).arg(known[i])));
        }
        // Long real addresses and short ones, persons and companies.
        QList<postcard::AddressRow> rows;
        const QList<postcard::AddressSource> longOnes = longAddressCards();
        postcard::PrintOptions opt;
        // One row more than a sheet holds, so the last rows spill onto a second sheet. On sheets
        // of 24 labels or fewer, every fifth row is one of the first three long cards, cycling 0,
        // 1, 2. Every fourth row has no person's name, so it becomes a company-only label. Odd
        // rows carry a building line.
        for (int i = 0; rows.size() < s.perSheet() + 1; ++i) {
            postcard::AddressSource a;
            if (s.perSheet() <= 24 && i % 5 == 4 && !longOnes.isEmpty()) {
                a = longOnes.at((i / 5) % 3);
            } else {
                a.simeiMae = i % 4 == 3 ? QString() : QStringLiteral("山田");
                a.simeiAto = i % 4 == 3 ? QString() : QStringLiteral("太郎%1").arg(i);
                a.kaisyaName = QStringLiteral("みなとサービス");
                a.kaisyaSyurui = QStringLiteral("株式会社");
                a.kaisyaZengo = 1;
                a.yubin = QStringLiteral("150-0002");
                a.ken = QStringLiteral("東京都");
                a.si = QStringLiteral("渋谷区");
                a.tyo = QStringLiteral("渋谷");
                a.banti = QStringLiteral("2-21-%1").arg(i + 1);
                a.bilu = i % 2 ? QStringLiteral("渋谷ヒカリエ 12F") : QString();
            }
            rows.append(postcard::composeAddressRow(a, opt));
        }
        fillComposed(rows);
        ReportProject project;
        project.setProjectFile(kProject);
        project.open();
        // The report is built again without a connection only to read its name for selectReport.
        // This relies on the name not depending on the connection.
        project.addReport(labels::labelReport(s, start, QStringLiteral("RvDataSetConnection_atesaki"), tate));
        project.selectReport(labels::labelReport(s, start, QString(), tate).name);
        // Before printing, no row may be reported as too large for its label.
        QCOMPARE(project.rowsThatDoNotFit(), QList<int>{});
        const QString pdf = tmp(QStringLiteral("labels.pdf"));
        project.setOutputPdf(pdf);
        project.execute();
        // Pages = ceil((start − 1 + rows) / perSheet). For example, perSheet 12, start 3 and 13
        // rows give (2 + 13 + 11) / 12 = 2.
        const int pages = (start - 1 + int(rows.size()) + s.perSheet() - 1) / s.perSheet();
        QCOMPARE(pdfPages(pdf), pages);
        // The screenshot is skipped for A4-44. Vertical labels are rendered at 100 dpi and the
        // others at 60, for the first page only.
        if (const QString dir = qEnvironmentVariable("MEISI_SHOT_DIR"); !dir.isEmpty() && s.name != QLatin1String("A4-44")) {
            QDir().mkpath(dir);
            run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(tate ? 100 : 60), QStringLiteral("-f"),
                                             QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), pdf,
                                             dir + QStringLiteral("/report_labels_%1%2").arg(s.name.toLower().replace('-', '_'), tate ? QStringLiteral("_tate") : QString())});
        }
        // The postcard's digits are 15 pt IPA Mincho: their box height per point.
        double mmPerPt = 0;
        {
            // A one-row postcard is printed only to measure the font's mm per pt from a 15 pt
            // digit. Refilling the table here does not affect the label PDF, which was already
            // written.
            fillAtesaki({{QStringLiteral("1234567"), QStringLiteral("山田"), QString(), QString(), QString()}});
            const QString card = tmp(QStringLiteral("measure.pdf"));
            printPostcards(card, {});
            const Word *digit = findWord(pageWords(card, 1), QStringLiteral("1"));
            QVERIFY(digit);
            mmPerPt = digit->mm.height() / 15.0;
        }
        QMap<int, QList<Word>> byRow;
        for (int page = 1; page <= pages; ++page) {
            const QSizeF size = pdfPageSizeMm(pdf, page);
            QVERIFY2(qAbs(size.width() - 210) < 0.4 && qAbs(size.height() - 297) < 0.4, "A4");
            for (const Word &w : pageWords(pdf, page)) {
                int slot = -1;
                // The slot is the label rectangle that holds the word's centre. The whole word box
                // must then lie within that label, allowing 0.05 mm, and be at least 97% of the
                // sheet's smallest size.
                for (int k = 0; k < s.perSheet(); ++k)
                    if (s.label(k).contains(w.mm.center()))
                        slot = k;
                QVERIFY2(slot >= 0, qPrintable(QStringLiteral("%1 outside every label").arg(w.text)));
                QVERIFY2(s.label(slot).adjusted(-0.05, -0.05, 0.05, 0.05).contains(w.mm),
                         qPrintable(QStringLiteral("%1 crosses its label's edge").arg(w.text)));
                QVERIFY2(w.mm.height() / mmPerPt >= s.minPt() * 0.97,
                         qPrintable(QStringLiteral("%1 at %2 pt").arg(w.text).arg(w.mm.height() / mmPerPt)));
                // The slot is mapped back to a row by removing the skipped labels. With start 3
                // and perSheet 12, slot 2 of page 1 is row 0 and slot 0 of page 2 is row 10.
                const int row = (page - 1) * s.perSheet() + slot - (start - 1);
                QVERIFY2(row >= 0 && row < rows.size(), qPrintable(QStringLiteral("%1 in slot %2 of page %3").arg(w.text).arg(slot).arg(page)));
                byRow[row].append(w);
            }
        }
        // Each row must have printed on some label, since byRow has one key per row that received
        // words.
        QCOMPARE(byRow.size(), rows.size());
        for (auto it = byRow.begin(); it != byRow.end(); ++it) {
            QList<Word> words = it.value();
            // Across: lines down the label. Vertical: the 〒 line across the
            // top, then the columns from the right, each read downwards.
            auto across = [](const Word &w) { return w.mm.width() > w.mm.height() * 1.5; };
            std::sort(words.begin(), words.end(), [&](const Word &a, const Word &b) {
                if (tate && across(a) != across(b))
                    return across(a);
                if (tate && !across(a))
                    return qAbs(a.mm.center().x() - b.mm.center().x()) > 1.0 ? a.mm.center().x() > b.mm.center().x()
                                                                             : a.mm.top() < b.mm.top();
                return qAbs(a.mm.top() - b.mm.top()) > 0.5 ? a.mm.top() < b.mm.top() : a.mm.left() < b.mm.left();
            });
            QString text;
            for (const Word &w : words)
                text += w.text;
            const postcard::AddressRow &r = rows.at(it.key());
            if (tate) {
                // The font's one dash glyph reads back as — for the ― drawn.
                text.replace(QChar(0x2014), QChar(0x2015));
                // The vertical label is compared with the tate address fields, and the horizontal
                // one below with the yoko fields. In both cases the fields are followed by
                // company, department, title and name, all squeezed.
                QCOMPARE(text, squeeze(r.yokoYubinNo + r.tateJyusyo1 + r.tateJyusyo2 + r.kaisya + r.busyo + r.yakusyoku + r.seimei));
            } else {
                QCOMPARE(text, squeeze(r.yokoYubinNo + r.yokoJyusyo1 + r.yokoJyusyo2 + r.kaisya + r.busyo + r.yakusyoku + r.seimei));
            }
        }
    }

    // A label whose text cannot fit at the smallest size is told before
    // printing, by its row; sheets that are no sheets are refused.
    void labelsThatDoNotFit()
    {
        // The fourth card is the hand-built Osaka one when the dictionary gave its three. It gets
        // a long company, department and title on top, enough not to fit an A4-44 label.
        postcard::AddressSource a = longAddressCards().value(3);
        a.kaisyaName = QStringLiteral("ジャパンエレクトロニクスインターナショナルホールディングス");
        a.kaisyaSyurui = QStringLiteral("株式会社");
        a.busyo = QStringLiteral("営業本部第一営業部東日本営業課");
        a.yakusyoku = QStringLiteral("課長代理");
        postcard::PrintOptions opt;
        opt.withCompany = true;
        postcard::AddressSource small;
        small.simeiMae = QStringLiteral("林");
        small.yubin = QStringLiteral("1000001");
        small.ken = QStringLiteral("東京都");
        fillComposed({postcard::composeAddressRow(small, opt), postcard::composeAddressRow(a, opt)});
        ReportProject project;
        project.setProjectFile(kProject);
        project.open();
        const labels::Sheet s = labels::parseSheet(QStringLiteral("A4-44"));
        project.addReport(labels::labelReport(s, 1, QStringLiteral("RvDataSetConnection_atesaki")));
        project.selectReport(labels::labelReport(s, 1, QString()).name);
        // Rows are numbered from zero, so the short first row fits and only the second is
        // reported.
        QCOMPARE(project.rowsThatDoNotFit(), QList<int>{1});

        // Each of these sheet texts must be refused with an AppError whose message starts with the
        // given prefix.
        for (const QString &bad : {QStringLiteral("A4-13"), QStringLiteral("custom:3x8,70x40,0,0,70,40"),
                                   QStringLiteral("custom:2x2,90x40,10,10,80,40"), QStringLiteral("custom:2x")})
            QVERIFY2(errorOf([&] { labels::parseSheet(bad); }).startsWith(QStringLiteral("ラベルの用紙")), qPrintable(bad));
        // customText gives back the sheet's numbers without the "custom:" prefix, in the form they
        // were parsed from.
        QCOMPARE(labels::customText(labels::parseSheet(QStringLiteral("custom:3x6,64x40,20,9,64,42"))),
                 QStringLiteral("3x6,64x40,20,9,64,42"));
    }

    // Envelopes: the page of the envelope's own size; on the front the
    // postal digits in their boxes, the name and the marking; on the back the
    // sender and its digits, and nothing of the addressee.
    void envelopes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("tate");
        QTest::addColumn<bool>("back");
        // Every envelope kind is tested vertical, front and back. Only kaku2 is also tested
        // horizontal.
        for (const envelope::Kind &k : envelope::kinds()) {
            QTest::newRow(qPrintable(k.key + QStringLiteral(" front"))) << k.key << true << false;
            QTest::newRow(qPrintable(k.key + QStringLiteral(" back"))) << k.key << true << true;
        }
        QTest::newRow("kaku2 yoko front") << QStringLiteral("kaku2") << false << false;
        QTest::newRow("kaku2 yoko back") << QStringLiteral("kaku2") << false << true;
    }

    void envelopes()
    {
        QFETCH(QString, kind);
        QFETCH(bool, tate);
        QFETCH(bool, back);
        // kindOf is dereferenced directly, so every key in the data must be one that
        // envelope::kinds() knows.
        const envelope::Kind &k = *envelope::kindOf(kind);
        postcard::AddressSource person;
        person.simeiMae = QStringLiteral("山田");
        person.simeiAto = QStringLiteral("太郎");
        person.yubin = QStringLiteral("5300001");
        person.ken = QStringLiteral("大阪府");
        person.si = QStringLiteral("大阪市北区");
        person.tyo = QStringLiteral("梅田");
        person.banti = QStringLiteral("3-1-1");
        person.bilu = QStringLiteral("ノースゲートビルディング２０Ｆ");
        person.kaisyaName = QStringLiteral("みなとサービス");
        person.kaisyaSyurui = QStringLiteral("株式会社");
        person.kaisyaZengo = 1;
        person.busyo = QStringLiteral("経理部");
        postcard::PrintOptions opt;
        opt.withCompany = true;
        fillComposed({postcard::composeAddressRow(person, opt)});
        auto sender = fullSender();
        for (const auto &p : postcard::senderLayoutParams({QStringLiteral("鈴木　一郎"), QStringLiteral("150-0002"),
                                                            QStringLiteral("渋谷区渋谷２－２１－１"), QStringLiteral("渋谷ビル５Ｆ"),
                                                            QString(), QString(), QString()}))
            sender.append(p);
        ReportProject project;
        project.setProjectFile(kProject);
        project.open();
        // The front carries the marking "請求書在中". The back takes the sender parameters set below.
        const ReportDefinition def = back ? envelope::backReport(k, tate, QStringLiteral("RvDataSetConnection_atesaki"))
                                          : envelope::frontReport(k, tate, QStringLiteral("請求書在中"), QStringLiteral("RvDataSetConnection_atesaki"));
        project.addReport(def);
        for (const auto &[name, value] : sender)
            project.setParam(name, value);
        project.selectReport(def.name);
        // Nothing may be reported as too large before printing.
        QCOMPARE(project.rowsThatDoNotFit(), QList<int>{});
        const QString pdf = tmp(QStringLiteral("envelope.pdf"));
        project.setOutputPdf(pdf);
        project.execute();
        if (const QString dir = qEnvironmentVariable("MEISI_SHOT_DIR"); !dir.isEmpty()) {
            QDir().mkpath(dir);
            run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("40"), pdf,
                                             dir + QStringLiteral("/report_%1").arg(def.name.toLower())});
        }
        QCOMPARE(pdfPages(pdf), 1);
        const QSizeF size = pdfPageSizeMm(pdf, 1);
        // The page must be the envelope's own size, within 0.4 mm, and every word must lie on it.
        QVERIFY2(qAbs(size.width() - k.mm.width()) < 0.4 && qAbs(size.height() - k.mm.height()) < 0.4,
                 qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
        const QList<Word> words = pageWords(pdf, 1);
        const QString text = squeeze(run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")}));
        for (const Word &w : words)
            QVERIFY2(QRectF(QPointF(0, 0), k.mm).contains(w.mm), qPrintable(w.text));
        // The back must show the sender and nothing of the addressee. Its postal digits are read
        // from the bottom 25 mm of the left half, except on a horizontal kaku2, where the code is
        // printed as one text "〒150-0002".
        if (back) {
            QVERIFY2(text.contains(QStringLiteral("鈴木")) && !text.contains(QStringLiteral("山田")), qPrintable(text));
            if (tate || k.size != envelope::Size::Kaku2) {
                QString digits;
                for (const Word &w : words)
                    if (w.mm.top() > k.mm.height() - 25 && w.mm.left() < k.mm.width() / 2)
                        digits += w.text;
                QCOMPARE(digits, QStringLiteral("1500002"));
            } else {
                QVERIFY(text.contains(QStringLiteral("〒150-0002")));
            }
            return;
        }
        // The front must not show the sender. The name is checked one character at a time, since
        // vertical setting can split it into separate words.
        QVERIFY2(!text.contains(QStringLiteral("鈴木")), qPrintable(text));
        for (const QString &c : {QStringLiteral("山"), QStringLiteral("田"), QStringLiteral("太"), QStringLiteral("郎"), QStringLiteral("様")})
            QVERIFY2(text.contains(c), qPrintable(c));
        QVERIFY2(text.contains(QStringLiteral("請求書在中")), qPrintable(text));
        if (tate || k.size != envelope::Size::Kaku2) {
            const QList<double> lefts = envelope::boxLefts(k);
            QString top;
            for (const Word &w : words)
                if (w.mm.bottom() < envelope::kBoxTop + envelope::kBoxHeight + 1) {
                    top += w.text;
                    bool inBox = false;
                    for (double l : lefts)
                        inBox = inBox || QRectF(l - 0.2, envelope::kBoxTop - 0.2, envelope::kBoxWidth + 0.4, envelope::kBoxHeight + 0.4).contains(w.mm);
                    QVERIFY2(inBox, qPrintable(w.text));
                }
            QCOMPARE(top, QStringLiteral("5300001"));
            // The rightmost box must end at least 7.9 mm from the envelope's right edge.
            QVERIFY2(lefts.last() + envelope::kBoxWidth <= k.mm.width() - 7.9, "boxes on the envelope");
        } else {
            QVERIFY(text.contains(QStringLiteral("〒5300001")));
        }
    }

    // The printer's offset moves every position of the page, in both layouts.
    void offsetMovesEverything_data()
    {
        QTest::addColumn<QString>("report");
        QTest::newRow("yoko") << QStringLiteral("Report_hagaki_yokogaki");
        QTest::newRow("tate") << QStringLiteral("Report_hagaki_tategaki");
    }

    void offsetMovesEverything()
    {
        QFETCH(QString, report);
        // A single row, the second card, so each PDF has one page to compare.
        fillAtesaki(threeCards().mid(1, 1));
        const QString plain = tmp(QStringLiteral("plain.pdf")), moved = tmp(QStringLiteral("moved.pdf"));
        printPostcards(plain, fullSender(), report);
        printPostcards(moved, fullSender(), report, QPointF(2.5, -1.5));
        // Words are paired by index, which assumes both PDFs list them in the same order. The text
        // check on each pair confirms this.
        const QList<Word> a = pageWords(plain, 1), b = pageWords(moved, 1);
        QVERIFY(a.size() > 10);
        QCOMPARE(a.size(), b.size());
        for (qsizetype i = 0; i < a.size(); ++i) {
            QCOMPARE(b[i].text, a[i].text);
            // Every centre must move by (2.5, −1.5) mm within 0.05 mm, so a negative y moves text
            // up the page.
            const QPointF d = b[i].mm.center() - a[i].mm.center();
            QVERIFY2(qAbs(d.x() - 2.5) < 0.05 && qAbs(d.y() + 1.5) < 0.05,
                     qPrintable(QStringLiteral("%1 moved by %2, %3").arg(a[i].text).arg(d.x()).arg(d.y())));
        }
    }

    // The calibration page: its marks' captions and the offset in use.
    void calibrationPage()
    {
        ReportProject project;
        project.setProjectFile(kProject);
        project.open();
        // The offset is set as the parameter prm_offset rather than through setOffsetMm, and the
        // page must print the same text back.
        project.setParam(QStringLiteral("prm_offset"), QStringLiteral("1.0,-0.5"));
        project.selectReport(QStringLiteral("Report_hagaki_kousei"));
        const QString pdf = tmp(QStringLiteral("kousei.pdf"));
        project.setOutputPdf(pdf);
        project.execute();
        QCOMPARE(pdfPages(pdf), 1);
        if (const QString dir = qEnvironmentVariable("MEISI_SHOT_DIR"); !dir.isEmpty())
            run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"), pdf,
                                             dir + QStringLiteral("/report_hagaki_kousei")});
        const QString text = squeeze(pageText(pdf, 1));
        QVERIFY2(text.contains(QStringLiteral("印刷位置の調整用")) && text.contains(QStringLiteral("1.0,-0.5")), qPrintable(text));
    }

    // A parameter that is not set, or set empty, prints nothing, and the
    // sender block closes up around it.
    void parameters_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // The three names set to empty and the four never set must all print nothing. No sender
        // line remains, so the bottom position check is skipped for this row.
        QTest::newRow("right after start: three empty, four not set")
            << QStringList{"prm_atena", "prm_jyusyo1", "prm_jyusyo2"} << QStringList{"", "", ""} << QStringList{}
            << QStringList{"〒", "TEL", "FAX", "Mail"};
        QTest::newRow("no postal code, phone only")
            << QStringList{"prm_atena", "prm_jyusyo1", "prm_jyusyo2", "prm_tel"}
            << QStringList{"鈴木　一郎", "", "", "TEL 03-1111-2222"} << QStringList{"鈴木一郎", "TEL03-1111-2222"}
            << QStringList{"〒", "FAX", "Mail"};
        // Parameter names differing only in case must still reach the report.
        QTest::newRow("names in another case")
            << QStringList{"PRM_YUBIN", "Prm_Atena"} << QStringList{"〒150-0002", "鈴木　一郎"}
            << QStringList{"〒150-0002", "鈴木一郎"} << QStringList{"TEL"};
    }

    void parameters()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, values);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        fillAtesaki({threeCards().first()});
        QList<std::pair<QString, QString>> params;
        for (int i = 0; i < names.size(); ++i)
            params.append({names.at(i), values.at(i)});
        const QString pdf = tmp(QStringLiteral("params.pdf"));
        printPostcards(pdf, params);
        const QString text = squeeze(pageText(pdf, 1));
        QVERIFY(text.contains(QStringLiteral("山田太郎様")));
        for (const QString &s : present)
            QVERIFY2(text.contains(s), qPrintable(s));
        for (const QString &s : absent)
            QVERIFY2(!text.contains(s), qPrintable(s));
        // The last printed sender line sits at the block's bottom, not where
        // the missing lines would have put it.
        const QList<Word> words = pageWords(pdf, 1);
        // The lowest edge among words below 100 mm must land between 136 and 141 mm. This holds
        // whichever lines are present, because the block closes up toward its bottom.
        double lowest = 0;
        for (const Word &w : words)
            if (w.mm.top() > 100)
                lowest = std::max(lowest, w.mm.bottom());
        if (!present.isEmpty())
            QVERIFY2(lowest > 136 && lowest < 141, qPrintable(QString::number(lowest)));
    }

    // Parameters belong to one opening of the project: a later print that
    // does not set them prints none of them.
    void parametersForgottenOnClose()
    {
        fillAtesaki({threeCards().first()});
        ReportProject project;
        project.setProjectFile(kProject);
        // The first opening sets prm_tel. The second opening sets no parameter, and its run must
        // print none of them.
        project.open();
        project.setParam(QStringLiteral("prm_tel"), QStringLiteral("TEL 03-1234-5678"));
        project.selectReport(QStringLiteral("Report_hagaki_yokogaki"));
        project.setOutputPdf(tmp(QStringLiteral("first.pdf")));
        project.execute();
        project.close();
        project.open();
        project.selectReport(QStringLiteral("Report_hagaki_yokogaki"));
        project.execute();
        project.close();
        QVERIFY(!pageText(tmp(QStringLiteral("first.pdf")), 1).contains(QStringLiteral("TEL")));
    }

    void projectFileName_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expected");
        // ".rav" is added only when the file name itself has no extension. A dot in a folder name
        // does not count, and other extensions are kept.
        QTest::newRow("bare name") << "/x/rave/Project_meisi" << "/x/rave/Project_meisi.rav";
        QTest::newRow("with extension") << "/x/rave/Project_meisi.rav" << "/x/rave/Project_meisi.rav";
        QTest::newRow("other extension") << "/x/rave/Project_meisi.json" << "/x/rave/Project_meisi.json";
        QTest::newRow("dot only in a folder") << "/x/v1.2/Project_meisi" << "/x/v1.2/Project_meisi.rav";
        // The Windows path, doubled separator included, keeps its form and only gains the
        // extension.
        QTest::newRow("windows path") << "C:\\tamsel\\bin\\\\rave\\Project_meisi" << "C:\\tamsel\\bin\\\\rave\\Project_meisi.rav";
    }

    void projectFileName()
    {
        QFETCH(QString, given);
        QFETCH(QString, expected);
        ReportProject project;
        project.setProjectFile(given);
        QCOMPARE(project.projectFile(), expected);
    }

    // The program builds the path with backslashes and "Rave" or "rave"; both
    // name the delivered file.
    void projectPathAsTheProgramWritesIt()
    {
        // The delivered project is copied under a temporary bin/rave directory so that both
        // spellings below point at a real file.
        const QString dir = tmp(QStringLiteral("bin/rave"));
        QVERIFY(QDir().mkpath(dir));
        QFile::remove(dir + QStringLiteral("/Project_meisi.rav"));
        QVERIFY(QFile::copy(kProject + QStringLiteral(".rav"), dir + QStringLiteral("/Project_meisi.rav")));
        // One path writes "Rave" with backslashes, the other writes "rave" with no extension. Both
        // must open without an AppError and list the four reports in their delivered order.
        for (const QString &path : {tmp(QStringLiteral("bin/")) + QStringLiteral("\\Rave\\Project_meisi.rav"),
                                    tmp(QStringLiteral("bin/")) + QStringLiteral("\\rave\\Project_meisi")}) {
            ReportProject project;
            project.setProjectFile(path);
            QCOMPARE(errorOf([&] { project.open(); }), QString());
            QCOMPARE(project.reportNames(), (QStringList{"Report_hagaki_yokogaki", "Report_hagaki_tategaki",
                                                          "Report_hagaki_kousei", "Report_categori"}));
        }
    }

    // A missing or broken project, or a report that cannot run, ends the
    // print with a message that says what is wrong, and writes no file.
    void projectErrors_data()
    {
        // A null QByteArray means no file is written, while QByteArray("") writes an empty one.
        // The data relies on this difference.
        QTest::addColumn<QByteArray>("content");  // null: no file at all
        QTest::addColumn<QString>("report");
        QTest::addColumn<QStringList>("expected");
        const QByteArray okHead = "{\"format\":\"meisi-report-project\",\"version\":1,\"reports\":[";
        QTest::newRow("missing file") << QByteArray() << "Report_categori"
                                      << QStringList{"レポートプロジェクトファイルが見つかりません", "broken.rav"};
        // The parse error falls on the fourth line of this text, which the message must name.
        QTest::newRow("broken JSON") << QByteArray("{\n\"format\": \"meisi-report-project\",\n\"reports\": [\n{\"name\": }")
                                     << "Report_categori"
                                     << QStringList{"レポートプロジェクトファイルを読み込めません", "4 行目", "broken.rav"};
        QTest::newRow("empty file") << QByteArray("") << "Report_categori"
                                    << QStringList{"レポートプロジェクトファイルを読み込めません"};
        QTest::newRow("not a report project") << QByteArray("{\"reports\": []}") << "Report_categori"
                                              << QStringList{"内容が正しくありません", "format"};
        QTest::newRow("page size not a number")
            << okHead + "{\"name\":\"R\",\"page\":{\"width\":\"a\",\"height\":10}}]}" << "R"
            << QStringList{"内容が正しくありません", "reports[0](R).page.width", "数値ではありません"};
        QTest::newRow("unknown item type")
            << okHead + "{\"name\":\"R\",\"page\":{\"width\":100,\"height\":100},\"pageItems\":[{\"type\":\"circle\"}]}]}"
            << "R" << QStringList{"pageItems[0].type", "circle"};
        QTest::newRow("misspelt key")
            << okHead + "{\"name\":\"R\",\"page\":{\"width\":100,\"height\":100},\"pageItems\":[{\"type\":\"text\",\"txt\":\"a\",\"x\":1,\"y\":1,\"w\":1,\"h\":1}]}]}"
            << "R" << QStringList{"「txt」"};
        // "=delivered" is a marker: the delivered project is copied in, and only the report name
        // is wrong.
        QTest::newRow("unknown report") << QByteArray("=delivered") << "Report_nai"
                                        << QStringList{"レポート「Report_nai」がレポートプロジェクトにありません"};
        QTest::newRow("connection not registered")
            << okHead + "{\"name\":\"R\",\"page\":{\"width\":100,\"height\":100},\"dataConnection\":\"RvNone\",\"detail\":{\"mode\":\"pagePerRow\",\"items\":[]}}]}"
            << "R" << QStringList{"データ接続「RvNone」がありません"};
        QTest::newRow("field not in the table")
            << okHead + "{\"name\":\"R\",\"page\":{\"width\":100,\"height\":100},\"dataConnection\":\"RvDataSetConnection1\",\"detail\":{\"mode\":\"pagePerRow\",\"items\":[{\"type\":\"field\",\"field\":\"CAT_MEI\",\"x\":1,\"y\":1,\"w\":10,\"h\":5}]}}]}"
            << "R" << QStringList{"データ接続「RvDataSetConnection1」に項目「CAT_MEI」がありません"};
    }

    void projectErrors()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, report);
        QFETCH(QStringList, expected);
        fillAtesaki(threeCards());
        // One category row, so a report over catg_itiran has data and fails only for the reason
        // the data row gives.
        exec(QStringLiteral("delete from catg_itiran"));
        exec(QStringLiteral("insert into catg_itiran values (1, '取引先', '', '', 3, 0, 1)"));
        const QString file = tmp(QStringLiteral("broken.rav"));
        // Leftovers from the previous row are removed, so the file and the PDF reflect this row
        // alone.
        QFile::remove(file);
        if (content == "=delivered")
            QVERIFY(QFile::copy(kProject + QStringLiteral(".rav"), file));
        else if (!content.isNull()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const QString pdf = tmp(QStringLiteral("never.pdf"));
        QFile::remove(pdf);
        ReportProject project;
        // All steps run inside errorOf. The first step that throws ends the sequence, and its
        // message is what the expected pieces are matched against.
        const QString message = errorOf([&] {
            project.setProjectFile(file);
            project.open();
            project.setParam(QStringLiteral("prm_atena"), QString());
            project.selectReport(report);
            project.setOutputPdf(pdf);
            project.execute();
        });
        for (const QString &s : expected)
            QVERIFY2(message.contains(s), qPrintable(message));
        // No PDF may be written when the print fails.
        QVERIFY(!QFile::exists(pdf));
        // The address rows stay for a later print.
        QSqlQuery q(QStringLiteral("select count(*) from JYUSYO_ATESAKI"), m_db);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 3);
    }

    // An A4 list over as many pages as it needs (one for an empty list), every
    // page with the title, the date, the headings and its number, every row
    // once and in order.
    void categoryList_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("minPages");
        QTest::addColumn<int>("maxPages");
        // An empty list still gives one page. About 120 rows may take three or four pages.
        QTest::newRow("no categories") << 0 << 1 << 1;
        QTest::newRow("a few") << 5 << 1 << 1;
        QTest::newRow("about 120") << 120 << 3 << 4;
    }

    void categoryList()
    {
        QFETCH(int, rows);
        QFETCH(int, minPages);
        QFETCH(int, maxPages);
        QStringList names;
        for (int i = 1; i <= rows; ++i)
            names.append(QStringLiteral("分類%1番").arg(i));
        fillCategories(names);
        // fillCategories ticks every seventeenth row. For 120 rows that is 17, 34, … 119, seven
        // marks. For 0 or 5 rows it is none.
        const int ticked = rows / 17;
        const QString pdf = tmp(QStringLiteral("catg.pdf"));
        printCategories(pdf);

        const int pages = pdfPages(pdf);
        QVERIFY2(pages >= minPages && pages <= maxPages, qPrintable(QString::number(pages)));
        QString all;
        int marks = 0;
        // The page is expected to carry today's date in yyyy/MM/dd form.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
        for (int n = 1; n <= pages; ++n) {
            const QSizeF size = pdfPageSizeMm(pdf, n);
            QVERIFY(qAbs(size.width() - 210) < 0.2 && qAbs(size.height() - 297) < 0.2);
            const QString text = pageText(pdf, n);
            const QString flat = squeeze(text);
            // Each page must show the title, the headings (squeezed together), the date and
            // "n/pages".
            for (const QString &s : {QStringLiteral("分類一覧"), QStringLiteral("削除Ｎｏ分類名使用数"), today,
                                     QStringLiteral("%1/%2").arg(n).arg(pages)})
                QVERIFY2(flat.contains(s), qPrintable(QStringLiteral("page %1: %2").arg(n).arg(s)));
            marks += int(text.count(QStringLiteral("○")));
            all += flat;
        }
        QCOMPARE(marks, ticked);
        qsizetype from = 0;
        // Each category's number, name and use count must appear together, in row order. The
        // search starts after the previous match. For the first row that is "1分類1番3". Row 60 has
        // no number.
        for (int i = 0; i < names.size(); ++i) {
            // Number, name and use count on one line.
            const QString line = (i + 1 == 60 ? QString() : QString::number(i + 1)) + names.at(i)
                               + QString::number((i + 1) * 3 % 50);
            const qsizetype at = all.indexOf(line, from);
            QVERIFY2(at >= 0, qPrintable(line));
            from = at + line.size();
        }
    }

    // An empty address table prints no postcard and says so.
    void noRowsNoPostcards()
    {
        fillAtesaki({});
        const QString pdf = tmp(QStringLiteral("none.pdf"));
        QFile::remove(pdf);
        ReportProject project;
        project.setProjectFile(kProject);
        project.open();
        project.selectReport(QStringLiteral("Report_hagaki_yokogaki"));
        project.setOutputPdf(pdf);
        // An empty table makes execute throw with this exact message, and no file may be written.
        QCOMPARE(errorOf([&] { project.execute(); }), QStringLiteral("印刷するデータがありません。"));
        QVERIFY(!QFile::exists(pdf));
    }

    void unknownPrinter()
    {
        fillAtesaki(threeCards());
        ReportProject project;
        project.setProjectFile(kProject);
        project.open();
        project.selectReport(QStringLiteral("Report_hagaki_yokogaki"));
        project.setOutputPrinter(QStringLiteral("no_such_printer"));
        // An unknown printer name must end the print with a message naming it.
        QCOMPARE(errorOf([&] { project.execute(); }), QStringLiteral("プリンタ「no_such_printer」が見つかりません。"));
    }

    // Without a destination the preview opens; from it the pages are saved as PDF.
    void previewByDefault()
    {
        fillAtesaki(threeCards());
        const QString pdf = tmp(QStringLiteral("from_preview.pdf"));
        int previewPages = -1;
        // A zero-delay timer fires only once an event loop runs. The test expects execute to run
        // one while the preview is shown. The callback then reads the page count, saves the pages
        // as PDF and closes the dialog so that execute returns. If no preview is seen,
        // previewPages stays −1.
        QTimer::singleShot(0, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *dlg = qobject_cast<ReportPreviewDialog *>(w); dlg && dlg->isVisible()) {
                    previewPages = dlg->pageCount();
                    dlg->savePdf(pdf);
                    dlg->accept();
                }
        });
        ReportProject project;
        project.setProjectFile(kProject);
        project.open();
        project.selectReport(QStringLiteral("Report_hagaki_yokogaki"));
        project.execute();
        project.close();
        QCOMPARE(previewPages, 3);
        QCOMPARE(pdfPages(pdf), 3);
    }

    // MEISI_REPORT_PDF sends a print that names no destination to a PDF file.
    void environmentNamesPdf()
    {
        fillAtesaki(threeCards());
        const QString pdf = tmp(QStringLiteral("from_env.pdf"));
        // The variable is set just for this print and cleared before any comparison. A failing
        // QCOMPARE returns at once and would otherwise leave it set for the tests that follow.
        qputenv("MEISI_REPORT_PDF", pdf.toLocal8Bit());
        ReportProject project;
        project.setProjectFile(kProject);
        project.open();
        project.selectReport(QStringLiteral("Report_hagaki_yokogaki"));
        const QString message = errorOf([&] { project.execute(); });
        qunsetenv("MEISI_REPORT_PDF");
        QCOMPARE(message, QString());
        QCOMPARE(pdfPages(pdf), 3);
    }
};

// QTEST_MAIN builds a QApplication when the widgets module is linked, which the preview dialog
// test needs.
QTEST_MAIN(TestReport)
#include "test_report.moc"
