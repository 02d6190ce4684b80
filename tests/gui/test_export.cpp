// The inquiry screen's ｴｸｾﾙ出力: every card of the roster, whatever the list
// shows, read back with an independent reader.
#include "app/application.h"
#include "app/datamodule.h"
#include "app/mainform.h"
#include "app/meisi_syokai.h"
#include "core/export_layout.h"
#include "core/text.h"
#include "support/app_env.h"
#include "support/drive_map.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

namespace {

// Runs xls_dump.py under python3 on the workbook and parses its standard output as a JSON object.
// If the process has not finished within 120 seconds or exits non-zero, the result is instead an
// object whose only key, "error", holds the script's standard error. Callers check for that key
// before reading "sheets".
QJsonObject readBack(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(SOURCE_DIR "/tests/support/xls_dump.py"), file});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {{QStringLiteral("error"), QString::fromUtf8(p.readAllStandardError())}};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Inserts one T_MEISI row in its own committed transaction, filling only the number, the two name
// parts and TOROKUBI. Odd numbers get an April 2024 date whose day is no % 28 + 1, so card 1 gets
// 2024-04-02. Even numbers, such as 2 and 40000, get a null date.
void addCard(fb::Database &db, int no, const QString &sei, const QString &mei)
{
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE, SIMEI_ATO, TOROKUBI) values (:M_NO, :SEI, :MEI, :D)"));
    q.setParam(QStringLiteral("M_NO"), no);
    q.setParam(QStringLiteral("SEI"), sei);
    q.setParam(QStringLiteral("MEI"), mei);
    q.setParam(QStringLiteral("D"), no % 2 ? QVariant(QDate(2024, 4, no % 28 + 1)) : QVariant());
    q.exec();
    tx.commit();
}

// Lets the event loop run five rounds so the main form can show its first screen. Returns that
// screen cast to the inquiry screen, or null when another kind of screen is current; every caller
// QVERIFYs the result.
Tmeisi_syokai *inquiry(AppEnv &env)
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    return qobject_cast<Tmeisi_syokai *>(env.mainForm()->currentScreen());
}

}  // namespace

// Each test slot builds its own TempDriveMap and AppEnv, and each *_data slot supplies the rows
// that its namesake runs once per row.
class TestExport : public QObject {
    Q_OBJECT
private slots:
    void exportsEveryCard_data();
    void exportsEveryCard();
    void rosterTextsWhole_data();
    void rosterTextsWhole();
    void exportsOtherTypes_data();
    void exportsOtherTypes();
    void cancelWritesNothing();
    void unwritableFolderReported();
};

// Each row pairs the name typed in the chooser with the file expected on disk. A missing or
// foreign extension becomes .xls, and an upper-case .XLS is written in lower case.
void TestExport::exportsEveryCard_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << "一覧" << "一覧.xls";
    QTest::newRow(".txt") << "一覧.txt" << "一覧.xls";
    QTest::newRow(".XLS") << "一覧.XLS" << "一覧.xls";
}

void TestExport::exportsEveryCard()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    TempDriveMap drives;
    AppEnv env;
    env.start(false);
    fb::Database &db = env.dataModule()->IBDatabase1;
    addCard(db, 1, QStringLiteral("山田"), QStringLiteral("太郎"));
    addCard(db, 2, QStringLiteral("髙橋"), QStringLiteral("ｶｽﾞｵ"));
    // The three cards mix an IBM kanji, half-width kana and wave-dash and minus forms, and one
    // card number is far above the others.
    addCard(db, 40000, QStringLiteral("小山"), QStringLiteral("～－"));
    env.mainForm()->showMaximized();
    Tmeisi_syokai *s = inquiry(env);
    QVERIFY(s);
    // A narrowed list still exports every card.
    s->findChild<QLineEdit *>(QStringLiteral("Edit_ken_sei"))->setText(QStringLiteral("山田"));
    s->SpeedButton_kensaku_jyokenClick();
    // A file already sits at the target with other contents, so the read-back below passes only if
    // the export replaces it.
    const QString target = env.dir() + QLatin1Char('/') + written;
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    // Queues the chooser's answer: the typed name inside the environment's folder.
    env.chooser.results << env.dir() + QLatin1Char('/') + typed;
    s->SpeedButton_insatuClick();
    QCOMPARE(env.prompter.infos, QStringList{QStringLiteral("出力しました")});
    // The save dialog is first offered 名簿一覧表.xls on the mapped d drive.
    QCOMPARE(env.chooser.startPaths.first(), drives.drive(QStringLiteral("d")) + QStringLiteral("/名簿一覧表.xls"));
    const QJsonObject book = readBack(target);
    QVERIFY2(!book.contains(QStringLiteral("error")), qPrintable(book[QStringLiteral("error")].toString()));
    const QJsonObject sheet = book[QStringLiteral("sheets")].toArray().first().toObject();
    // Two leading rows plus one row per card gives 2 + 3 = 5, even though the search for 山田 left
    // one card in the list.
    QCOMPARE(sheet[QStringLiteral("nrows")].toInt(), 2 + 3);
    QStringList names;
    // Rows 2 to 4 hold the cards. Each cell comes back as an array whose element 1 is the value,
    // and columns "1" and "2" are joined into the full name.
    for (int r = 2; r < 5; ++r) {
        const QJsonObject row = sheet[QStringLiteral("rows")].toArray()[r].toObject();
        names << row[QStringLiteral("1")].toArray()[1].toString() + row[QStringLiteral("2")].toArray()[1].toString();
    }
    // Both lists are sorted, so the check does not depend on the order in which the export writes
    // the cards.
    names.sort();
    QStringList expected{QStringLiteral("山田太郎"), QStringLiteral("髙橋ｶｽﾞｵ"), QStringLiteral("小山～－")};
    expected.sort();
    QCOMPARE(names, expected);
}

// Texts go from the fetched bytes to the workbook without a QString: each
// kind of character as the card holds it, next to the number and the date.
void TestExport::rosterTextsWhole_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    QTest::newRow("ibm kanji") << "SIMEI_MAE" << QStringLiteral("髙橋");
    QTest::newRow("nec kanji") << "SIMEI_ATO" << QStringLiteral("山﨑");
    QTest::newRow("half-width kana") << "YOMI" << QStringLiteral("ﾀｶﾊｼ ｲﾁﾛｳ");
    QTest::newRow("windows symbols") << "BIKO" << QStringLiteral("～－∥—￠①㈱");
    QTest::newRow("ascii") << "C_E_MAIL" << QStringLiteral("ichiro@example.co.jp");
    QTest::newRow("symbols below U+0100") << "C_BIKO" << QStringLiteral("±×÷§¨°´¶");
    QTest::newRow("line breaks") << "P_BIKO" << QStringLiteral("一行目\r\n二行目");
    // 7 characters repeated 36 times gives 252 kanji, which take 504 bytes in code page 932.
    QTest::newRow("over 255 bytes") << "C_R_BIKO" << QStringLiteral("東京都千代田区").repeated(36);
}

void TestExport::rosterTextsWhole()
{
    QFETCH(QString, column);
    QFETCH(QString, text);
    TempDriveMap drives;
    AppEnv env;
    env.start(false);
    fb::Database &db = env.dataModule()->IBDatabase1;
    {
        fb::Transaction tx(db);
        fb::Query q(db, tx);
        // Only M_NO, TOROKUBI and the column under test get values, so the card's row should hold
        // exactly three cells.
        q.setSql(QStringLiteral("insert into T_MEISI (M_NO, TOROKUBI, %1) values (7, :D, :T)").arg(column));
        q.setParam(QStringLiteral("D"), QDate(2024, 2, 29));
        q.setParam(QStringLiteral("T"), text);
        q.exec();
        tx.commit();
    }
    env.mainForm()->showMaximized();
    Tmeisi_syokai *s = inquiry(env);
    QVERIFY(s);
    env.chooser.results << env.dir() + QStringLiteral("/一覧.xls");
    s->SpeedButton_insatuClick();
    QCOMPARE(env.prompter.infos, QStringList{QStringLiteral("出力しました")});
    const QJsonObject book = readBack(env.dir() + QStringLiteral("/一覧.xls"));
    QVERIFY2(!book.contains(QStringLiteral("error")), qPrintable(book[QStringLiteral("error")].toString()));
    const QJsonObject sheet = book[QStringLiteral("sheets")].toArray().first().toObject();
    // One card: two leading rows plus its own.
    QCOMPARE(sheet[QStringLiteral("nrows")].toInt(), 3);
    const QJsonObject row = sheet[QStringLiteral("rows")].toArray()[2].toObject();
    // col ends as the index of the export column named like the inserted one. If none matches, it
    // stays -1 and the lookup of cell "-1" below finds nothing.
    int col = -1;
    for (int i = 0; i < listExportColumns().size(); ++i)
        if (listExportColumns()[i].column == column)
            col = i;
    QCOMPARE(row.size(), 3);
    // Column 0 holds the card number, tagged "n" and read back as a double. Column 3 holds
    // TOROKUBI, tagged "d" in ISO form.
    QCOMPARE(row[QStringLiteral("0")].toArray(), (QJsonArray{QStringLiteral("n"), 7.0}));
    QCOMPARE(row[QStringLiteral("3")].toArray(), (QJsonArray{QStringLiteral("d"), QStringLiteral("2024-02-29")}));
    // As the card holds it: JIS twins (— for ―) are stored as their code page 932 forms.
    QCOMPARE(row[QString::number(col)].toArray(), (QJsonArray{QStringLiteral("s"), cp932::foldTwins(text)}));
}

void TestExport::exportsOtherTypes_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("type");  // the file type picked in the dialog; -1: not known
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("starts");
    // The UTF-8 byte order mark, expected at the head of both UTF-8 CSV rows. The Shift-JIS row
    // expects raw bytes and no mark.
    const QByteArray bom("\xEF\xBB\xBF");
    QTest::newRow("csv by extension") << "一覧.csv" << -1 << "一覧.csv" << bom + QStringLiteral("Ｎｏ,姓,名").toUtf8();
    QTest::newRow("csv type, no extension") << "一覧" << 1 << "一覧.csv" << bom + QStringLiteral("Ｎｏ,姓,名").toUtf8();
    QTest::newRow("csv Shift-JIS type") << "一覧.csv" << 2 << "一覧.csv" << QByteArray("\x82\x6d\x82\x8f,\x90\xa9,\x96\xbc");
    QTest::newRow("vcard by extension") << "一覧.vcf" << -1 << "一覧.vcf" << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\n");
    QTest::newRow("vcard type, no extension") << "一覧" << 3 << "一覧.vcf" << QByteArray("BEGIN:VCARD");
    // An .xls extension decides the format even when the dialog's type index is 3.
    QTest::newRow("extension wins over type") << "一覧.xls" << 3 << "一覧.xls" << QByteArray("\xD0\xCF\x11\xE0");
}

void TestExport::exportsOtherTypes()
{
    QFETCH(QString, typed);
    QFETCH(int, type);
    QFETCH(QString, written);
    QFETCH(QByteArray, starts);
    TempDriveMap drives;
    AppEnv env;
    env.start(false);
    addCard(env.dataModule()->IBDatabase1, 1, QStringLiteral("山田"), QStringLiteral("太郎"));
    env.mainForm()->showMaximized();
    Tmeisi_syokai *s = inquiry(env);
    QVERIFY(s);
    env.chooser.results << env.dir() + QLatin1Char('/') + typed;
    // Alongside the path, the chooser reports the filter index the test picked. The value -1
    // leaves the type to the extension.
    env.chooser.filterIndexes << type;
    s->SpeedButton_insatuClick();
    QCOMPARE(env.prompter.infos, QStringList{QStringLiteral("出力しました")});
    // The dialog offers the three kinds of file.
    QCOMPARE(env.chooser.filters.first().count(QStringLiteral("|")), 7);
    QFile f(env.dir() + QLatin1Char('/') + written);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
    const QByteArray bytes = f.readAll();
    // On failure the message shows the first 40 bytes in hex.
    QVERIFY2(bytes.startsWith(starts), bytes.left(40).toHex().constData());
}

void TestExport::cancelWritesNothing()
{
    TempDriveMap drives;
    AppEnv env;
    env.start();
    Tmeisi_syokai *s = inquiry(env);
    QVERIFY(s);
    const QStringList before = QDir(env.dir()).entryList(QDir::Files);
    // No chooser result is queued. The expected outcome is the unfinished-processing message and a
    // folder whose file list is unchanged.
    s->SpeedButton_insatuClick();
    QCOMPARE(env.prompter.infos, QStringList{QStringLiteral("処理終了しませんでした。")});
    QCOMPARE(QDir(env.dir()).entryList(QDir::Files), before);
}

void TestExport::unwritableFolderReported()
{
    TempDriveMap drives;
    AppEnv env;
    env.start();
    Tmeisi_syokai *s = inquiry(env);
    QVERIFY(s);
    // The chosen path lies inside a folder that does not exist.
    env.chooser.results << env.dir() + QStringLiteral("/no_such_folder/一覧.xls");
    bool threw = false;
    // The failure leaves the click handler as an AppError with a non-empty message, rather than as
    // an info message.
    try {
        s->SpeedButton_insatuClick();
    } catch (const AppError &e) {
        threw = !e.message().isEmpty();
    }
    QVERIFY(threw);
    QVERIFY(!env.prompter.infos.contains(QStringLiteral("出力しました")));
    // The export must not create the missing folder on its way.
    QVERIFY(!QFile::exists(env.dir() + QStringLiteral("/no_such_folder")));
}

int main(int argc, char **argv)
{
    // Widgets in every test need the application object, so it is built before the tests run.
    MeisiApplication app(argc, argv);
    TestExport t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_export.moc"
