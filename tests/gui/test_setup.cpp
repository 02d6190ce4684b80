// The setup program: installation, its menu and screens, the workstation
// settings, and the non-interactive install of the built program.
#include "core/paths.h"
#include "core/profile.h"
#include "core/text.h"
#include "setup/drivecombobox.h"
#include "setup/install.h"
#include "setup/pgm_inst.h"
#include "setup/radiogroup.h"
#include "setup/server.h"
#include "setup/setup_files.h"
#include "setup/setup_munu.h"
#include "support/drive_map.h"
#include "support/scripted_setup_prompter.h"
#include "support/small_disk.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QImage>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Expected prompter texts. install and fullDrive match messages with startsWith, so a message may
// carry more text after these, such as the cause that fullDrive's said column looks for.
const QString kQuestionD = QStringLiteral("dドライブにプログラムをインストールします。よろしいですか？");
const QString kDone = QStringLiteral("プログラムのインストールが終了しました。ディスクトップの「ベルナット」をクリックして起動して下さい。");
const QString kExistsD = QStringLiteral("d:\\tamselが存在する為、インストールできません。ドライブを変更するか｢tamsel｣フォルダを削除してから再度実行して下さい。");
const QString kProbe = QStringLiteral("指定のドライブにはインストールできません");
const QString kCopyFailed = QStringLiteral("プログラムのコピーに失敗したため、インストールを中止しました。");
const QString kEnvFailed = QStringLiteral("環境ファイルを書き換えられないため、インストールを中止しました。");
// Relative to the drive map's root, this is the desktop folder where installProgram is expected to
// put its shortcut. Most tests create it first, because the noDesktop row expects no shortcut and
// expects this folder to stay absent.
const QString kDesktopRel = QStringLiteral("c/Documents and Settings/All Users/デスクトップ");

// Code page 932 bytes, so that expected bodies compare byte for byte with the settings files the
// program writes, as serverWrite does with readAll.
QByteArray sjis(const QString &s) { return cp932::encode(s); }

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // An empty array when the file cannot be opened, so a missing file compares equal to an empty
    // one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    // Missing parent folders are made first, so callers can write deep paths such as bin/rave/...
    // in one call. The result is false when open fails or the write is short; fullDrive checks it
    // and Medium ignores it.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Every entry under dir, relative, with the bytes of the files.
QMap<QString, QByteArray> tree(const QString &dir)
{
    QMap<QString, QByteArray> out;
    // Hidden entries are walked too, so a stray dot file left on a drive shows up as a difference.
    // Subdirectories are followed, and keys are relative paths such as "bin/meisi".
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        // Folders map to a fixed marker instead of bytes, so an empty folder still appears and
        // compares equal by name alone.
        out.insert(QDir(dir).relativeFilePath(p), it.fileInfo().isDir() ? QByteArray("<dir>") : readAll(p));
    }
    return out;
}

QStringList entries(const QString &dir)
{
    // Top-level names only, sorted by name in QDir's default order. install compares them with
    // exactly {other.txt, tamsel}, and fullDrive expects an empty list after a failure.
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The environment file shipped with the build. Medium reads it afresh for each default
// construction, so every test starts from the delivered content.
const QString kDelivered = QStringLiteral(SOURCE_DIR "/dist/tamsel/bin/kankyo_meisi.ini");

// A setup medium in a temporary folder: the tree "tamsel" as the build lays it
// out, with a main program that records where and how it was started.
class Medium {
public:
    // Lays out a small tree: the environment file, a shell script as main program, a report,
    // database files filled with different bytes so a mix-up between them shows in a tree
    // comparison, and SQL scripts. The script writes its working directory to
    // $TAMSEL_DRIVES/started, which shortcutStartsTheProgram reads back.
    explicit Medium(const QByteArray &env = readAll(kDelivered))
    {
        const QString t = tamsel();
        writeAll(t + QStringLiteral("/bin/kankyo_meisi.ini"), env);
        writeAll(t + QStringLiteral("/bin/meisi"), "#!/bin/sh\npwd > \"$TAMSEL_DRIVES/started\"\n");
        // Existing bits are kept and owner execute is added, so the copied program can be run and
        // install can check that the bit survives the copy.
        QFile::setPermissions(t + QStringLiteral("/bin/meisi"), QFile::permissions(t + QStringLiteral("/bin/meisi")) | QFileDevice::ExeOwner);
        writeAll(t + QStringLiteral("/bin/rave/Project_meisi.rav"), "{\"reports\":[]}");
        writeAll(t + QStringLiteral("/db/meisi.fdb"), QByteArray(4096, '\x01'));
        // The roster is shipped read-only for everyone. install expects the installed copy to gain
        // owner write, keep ReadOther and not gain WriteOther.
        QFile::setPermissions(t + QStringLiteral("/db/meisi.fdb"), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        writeAll(t + QStringLiteral("/db/meisi.org"), QByteArray(4096, '\x02'));
        writeAll(t + QStringLiteral("/db/sql/T_MEISI.sql"), "create table T_MEISI (M_NO integer not null)");
        writeAll(t + QStringLiteral("/LocalDb/SQL/Msyosai_kensaku.sql"), "create table Msyosai_kensaku (M_NO smallint)");
        // Readable by group and others here. install expects the installed copy to be narrowed to
        // owner read and write.
        writeAll(t + QStringLiteral("/LocalDb/dbisam_meisi.sqlite"), QByteArray(4096, '\x03'));
        QFile::setPermissions(t + QStringLiteral("/LocalDb/dbisam_meisi.sqlite"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    QString folder() const { return m_dir.path(); }
    QString tamsel() const { return m_dir.path() + QStringLiteral("/tamsel"); }

private:
    // Removed with its contents when the Medium is destroyed. folder() is what installProgram
    // receives as the medium, and tamsel() is the tree inside it.
    QTemporaryDir m_dir;
};

// host "env" quoting of an Exec line: the arguments, unquoted.
QStringList execArgs(QString exec)
{
    QStringList out;
    QString cur;
    // quoted flips on each double quote. any records that a quote was seen, so "" still yields an
    // empty argument. For example, a "b c" "" splits into a, b c and an empty string. Runs of
    // unquoted spaces push nothing, so they collapse.
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        // Inside quotes a backslash takes the next character literally, so "x\"y" gives x"y. A
        // backslash at the very end, or one outside quotes, is kept as it is.
        if (quoted && c == QLatin1Char('\\') && i + 1 < exec.size()) {
            cur += exec.at(++i);
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
        } else if (c == QLatin1Char(' ') && !quoted) {
            if (any || !cur.isEmpty())
                out << cur;
            cur.clear();
            any = false;
        } else {
            cur += c;
        }
    }
    if (any || !cur.isEmpty())
        out << cur;
    return out;
}

// The keys of a desktop entry, string escapes undone.
QMap<QString, QString> desktopEntry(const QString &path)
{
    QMap<QString, QString> keys;
    // Lines are split on '\n' alone and empty lines are dropped. The header must be the first
    // remaining line, or the result is empty.
    const QStringList lines = QString::fromUtf8(readAll(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.value(0) != QLatin1String("[Desktop Entry]"))
        return keys;
    for (const QString &line : lines.mid(1)) {
        // Only the first '=' splits, so values may contain '='. A line without one gives -1, and
        // both key and value become the whole line. Later duplicates replace earlier ones, and
        // group headers after the first are read as keys.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        QString v = line.mid(eq + 1);
        // Only a doubled backslash is undone; other escape sequences stay as written.
        v.replace(QLatin1String("\\\\"), QLatin1String("\\"));
        keys.insert(line.left(eq), v);
    }
    return keys;
}

}  // namespace

// A Qt Test suite in which each private slot is a test function and each _data slot feeds rows to
// the slot of the same name. m_xdg holds the user's menu, config and desktop folders for the whole
// run, and init runs before every test function.
class TestSetup : public QObject {
    Q_OBJECT
    QTemporaryDir m_xdg;

private slots:
    void initTestCase()
    {
        // The tests show and close the menu and its screens repeatedly, so closing the last window
        // must not ask the application to quit.
        QApplication::setQuitOnLastWindowClosed(false);
        // The user's menu and desktop folder (XDG) in a folder of the test,
        // for this process and the programs it starts.
        QVERIFY(m_xdg.isValid());
        // Set in the process environment, so installProgram and any program it starts put the menu
        // entry under m_xdg's data/applications instead of the real home.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_xdg.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_xdg.filePath(QStringLiteral("config"))));
        QVERIFY(QDir().mkpath(m_xdg.filePath(QStringLiteral("config"))));
        // The desktop folder deliberately has a name other than the usual one. The entry is found
        // there only if the desktop folder is looked up through user-dirs.dirs, as written next.
        QVERIFY(QDir().mkpath(m_xdg.filePath(QStringLiteral("Schreibtisch"))));
        writeAll(m_xdg.filePath(QStringLiteral("config/user-dirs.dirs")),
                 "XDG_DESKTOP_DIR=\"" + QFile::encodeName(m_xdg.filePath(QStringLiteral("Schreibtisch"))) + "\"\n");
    }
    void init()
    {
        // A previous row's entries would otherwise satisfy the exists checks in install, and
        // failing rows expect none.
        QFile::remove(m_xdg.filePath(QStringLiteral("data/applications/ベルナット.desktop")));
        QFile::remove(m_xdg.filePath(QStringLiteral("Schreibtisch/ベルナット.desktop")));
    }
    void install_data();
    void install();
    void shortcutStartsTheProgram();
    void commandLine_data();
    void commandLine();
    void fullDrive_data();
    void fullDrive();

    void menu();
    void installScreen();
    void installScreenRefusalStaysOpen();

    void serverValidation_data();
    void serverValidation();
    void serverWrite_data();
    void serverWrite();
    void serverTwiceOverReadOnly();
};

void TestSetup::install_data()
{
    // kase picks the preparation done in install, and answer is the single reply to the question.
    // messages are prefixes expected in order, outcome is the InstallOutcome as an int, and
    // shortcut says whether the link under the drive map's desktop should exist.
    QTest::addColumn<QString>("kase");
    QTest::addColumn<QString>("drive");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("shortcut");

    using O = setup::InstallOutcome;
    // Rows mix upper- and lower-case letters. Both must reach drive d and produce the same
    // lower-case question.
    QTest::newRow("fresh install") << "fresh" << "D" << true << QStringList{kQuestionD, kDone} << int(O::Installed) << true;
    QTest::newRow("missing PATH key") << "missingKey" << "d" << true << QStringList{kQuestionD, kDone} << int(O::Installed) << true;
    QTest::newRow("110-character value") << "longValue" << "D" << true << QStringList{kQuestionD, kDone} << int(O::Installed) << true;
    // No question is expected when the folder exists, so this check happens before asking. The
    // upper-case TAMSEL row shows that the check ignores case.
    QTest::newRow("root already there") << "rootExists" << "D" << true << QStringList{kExistsD} << int(O::RootExists) << false;
    QTest::newRow("root there in other case") << "rootExistsUpper" << "d" << true << QStringList{kExistsD} << int(O::RootExists) << false;
    // A read-only drive and a letter missing from the map both end with the probe message and no
    // question at all.
    QTest::newRow("read-only drive") << "readOnlyDrive" << "D" << true << QStringList{kProbe} << int(O::ProbeFailed) << false;
    QTest::newRow("drive not in the map") << "noDrive" << "Q" << true << QStringList{kProbe} << int(O::ProbeFailed) << false;
    QTest::newRow("No at the question") << "declined" << "D" << false << QStringList{kQuestionD} << int(O::Declined) << false;
    // Installed without a shortcut when the desktop folder is absent. install also checks that the
    // folder is not created.
    QTest::newRow("no desktop folder") << "noDesktop" << "D" << true << QStringList{kQuestionD, kDone} << int(O::Installed) << false;
    // The copy failures come after the question was answered Yes, so two messages are expected. In
    // both cases the drive must be left exactly as it was.
    QTest::newRow("copy fails part way") << "copyFails" << "D" << true << QStringList{kQuestionD, kCopyFailed} << int(O::CopyFailed) << false;
    QTest::newRow("no tree on the medium") << "noTree" << "D" << true << QStringList{kQuestionD, kCopyFailed} << int(O::CopyFailed) << false;
    // The copy is whole but its environment file cannot be written: the tree
    // goes again, so that the next installation is not refused.
    QTest::newRow("environment file not writable") << "envNotFile" << "D" << true << QStringList{kQuestionD, kEnvFailed}
                                                   << int(O::EnvironmentFailed) << false;
}

void TestSetup::install()
{
    QFETCH(QString, kase);
    QFETCH(QString, drive);
    QFETCH(bool, answer);
    QFETCH(QStringList, messages);
    QFETCH(int, outcome);
    QFETCH(bool, shortcut);

    QByteArray env = readAll(kDelivered);
    QString longValue;
    if (kase == QLatin1String("missingKey")) {
        // Removes the local database path section in the file's own encoding and CRLF endings.
        // After installation the key reads back as the drive letter alone, "d", because there is
        // no old value to carry over.
        env.replace(sjis(QStringLiteral("[ローカルＤＢパス]\r\nPATH=C:\\tamsel\\LocalDb\r\n")), QByteArray());
    } else if (kase == QLatin1String("longValue")) {
        // The value is 110 characters long. The 13-character prefix is followed by letters a, b,
        // c... up to 106 characters, then 4 characters of ".fdb". The installed value is expected
        // to be "d" plus characters 1 to 100 of this one, 101 in all.
        longValue = QStringLiteral("C:\\tamsel\\db\\");
        for (int i = 0; longValue.size() < 106; ++i)
            longValue += QChar(u'a' + i % 26);
        longValue += QStringLiteral(".fdb");
        QCOMPARE(longValue.size(), 110);
        env.replace("PATH=C:\\tamsel\\db\\meisi.fdb", "PATH=" + longValue.toLatin1());
    }
    Medium medium(env);
    // Snapshot taken before the row's changes to the medium. Only installed rows compare the copy
    // with it.
    const QMap<QString, QByteArray> delivered = tree(medium.tamsel());

    TempDriveMap map({QStringLiteral("c"), QStringLiteral("d")});
    const QString desktop = map.root() + QLatin1Char('/') + kDesktopRel;
    if (kase != QLatin1String("noDesktop"))
        QVERIFY(QDir().mkpath(desktop));
    const QString d = map.drive(QStringLiteral("d"));
    // A file outside the tree that must survive. entries(d) later proves the installation added
    // only the tamsel folder.
    writeAll(d + QStringLiteral("/other.txt"), "stays");
    if (kase == QLatin1String("rootExists"))
        writeAll(d + QStringLiteral("/tamsel/mine.txt"), "mine");
    if (kase == QLatin1String("rootExistsUpper"))
        writeAll(d + QStringLiteral("/TAMSEL/mine.txt"), "mine");
    if (kase == QLatin1String("readOnlyDrive"))
        QVERIFY(QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther));
    if (kase == QLatin1String("copyFails"))  // a file the copy cannot read, after others were copied
        QVERIFY(QFile::link(medium.folder() + QStringLiteral("/gone"), medium.tamsel() + QStringLiteral("/db/zz_broken")));
    if (kase == QLatin1String("noTree"))
        QVERIFY(QDir(medium.tamsel()).removeRecursively());
    if (kase == QLatin1String("envNotFile")) {  // a folder where the file should be
        QVERIFY(QFile::remove(medium.tamsel() + QStringLiteral("/bin/kankyo_meisi.ini")));
        // A folder with content stands where the environment file should be, so the copy and the
        // tree are whole but the file cannot be rewritten. The tree must still be removed
        // afterwards.
        QVERIFY(QDir().mkpath(medium.tamsel() + QStringLiteral("/bin/kankyo_meisi.ini/x")));
    }
    // Every non-installed row compares the drive with this snapshot, bytes and names included.
    const QMap<QString, QByteArray> driveBefore = tree(d);

    ScriptedSetupPrompter prompter;
    prompter.answers = {answer};
    // A fixed umask keeps the permission checks independent of the runner. With 022 a file created
    // as 0666 would be 0644, yet the environment file is expected to be owner read/write only, so
    // the installer must set those bits itself.
    const mode_t umaskBefore = ::umask(022);
    const setup::InstallOutcome got = setup::installProgram(drive.at(0), medium.folder());
    ::umask(umaskBefore);
    // Owner write is restored right after the call, before any check can return, so the temporary
    // drive can be cleaned up whatever the outcome.
    QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QCOMPARE(int(got), outcome);
    QCOMPARE(prompter.all.size(), messages.size());
    for (int i = 0; i < messages.size(); ++i)
        QVERIFY2(prompter.all.at(i).startsWith(messages.at(i)), qPrintable(prompter.all.at(i)));

    const QString link = desktop + QStringLiteral("/ベルナット.desktop");
    QCOMPARE(QFile::exists(link), shortcut);
    if (kase == QLatin1String("noDesktop"))
        QVERIFY(!QFileInfo::exists(map.root() + QLatin1Char('/') + kDesktopRel));

    // On every failure outcome the whole drive matches its snapshot, including a TAMSEL or tamsel
    // folder the user already had.
    if (got != setup::InstallOutcome::Installed) {
        // Nothing touched: not the drive, not the folder that was there.
        QCOMPARE(tree(d), driveBefore);
        return;
    }

    // The tree copied whole; the environment file is the one thing rewritten.
    const QString root = d + QStringLiteral("/tamsel");
    QMap<QString, QByteArray> installed = tree(root);
    QMap<QString, QByteArray> expected = delivered;
    expected.remove(QStringLiteral("bin/kankyo_meisi.ini"));
    // Taken out of the map so the remaining tree compares exactly with the delivered one. Its
    // content is checked per row below.
    const QByteArray envAfter = installed.take(QStringLiteral("bin/kankyo_meisi.ini"));
    QCOMPARE(installed, expected);
    QCOMPARE(entries(d), (QStringList{QStringLiteral("other.txt"), QStringLiteral("tamsel")}));

    // The environment file holds the connection password: the owner's alone.
    QCOMPARE(QFile::permissions(root + QStringLiteral("/bin/kankyo_meisi.ini")) &
                 ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // The local database holds the names and addresses of the postcards
    // last printed: its folder and file are the owner's alone.
    QCOMPARE(QFile::permissions(root + QStringLiteral("/LocalDb")) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(QFile::permissions(root + QStringLiteral("/LocalDb/dbisam_meisi.sqlite")) &
                 ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // The roster writable again, its other bits kept; the program still runs.
    const auto fdbBits = QFile::permissions(root + QStringLiteral("/db/meisi.fdb"));
    QVERIFY(fdbBits & QFileDevice::WriteOwner);
    QVERIFY(fdbBits & QFileDevice::ReadOther);
    QVERIFY(!(fdbBits & QFileDevice::WriteOther));
    QVERIFY(QFile::permissions(root + QStringLiteral("/bin/meisi")) & QFileDevice::ExeOwner);

    ProfileFile ini(QStringLiteral("D:\\tamsel\\bin\\kankyo_meisi.ini"));
    if (kase == QLatin1String("fresh")) {
        QCOMPARE(ini.read(env::kCurrentDb, env::kPath), QStringLiteral("d:\\tamsel\\db\\meisi.fdb"));
        QByteArray moved = env;
        moved.replace("PATH=C:\\", "PATH=d:\\");
        QCOMPARE(envAfter, moved);  // every other byte as delivered
    } else if (kase == QLatin1String("missingKey")) {
        QCOMPARE(ini.read(env::kLocalDbPath, env::kPath), QStringLiteral("d"));
        QCOMPARE(ini.read(env::kLocalDbSqlPath, env::kPath), QStringLiteral("d:\\tamsel\\LocalDb\\SQL\\"));
    } else if (kase == QLatin1String("longValue")) {
        const QString v = ini.read(env::kCurrentDb, env::kPath);
        QCOMPARE(v, QStringLiteral("d") + longValue.mid(1, 100));
        QCOMPARE(v.size(), 101);
    }
    // The number of local tables read from the installed file must be the same in every installed
    // row.
    QCOMPARE(env::localTables(ini).size(), 8);

    // The user's applications menu and desktop folder get the entry too,
    // with the program's icon.
    for (const QString &entry : {m_xdg.filePath(QStringLiteral("data/applications/ベルナット.desktop")),
                                 m_xdg.filePath(QStringLiteral("Schreibtisch/ベルナット.desktop"))}) {
        QVERIFY2(QFile::exists(entry), qPrintable(entry));
        const QMap<QString, QString> keys = desktopEntry(entry);
        QCOMPARE(execArgs(keys.value(QStringLiteral("Exec"))).last(), root + QStringLiteral("/bin/meisi"));
        QCOMPARE(keys.value(QStringLiteral("Path")), root + QStringLiteral("/bin"));
        QVERIFY(!QImage(keys.value(QStringLiteral("Icon"))).isNull());
        QVERIFY(QFile::permissions(entry) & QFileDevice::ExeOwner);
    }

    if (shortcut) {
        const QMap<QString, QString> keys = desktopEntry(link);
        QCOMPARE(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
        QCOMPARE(keys.value(QStringLiteral("Name")), QStringLiteral("ベルナット"));
        QCOMPARE(keys.value(QStringLiteral("Path")), root + QStringLiteral("/bin"));
        QCOMPARE(execArgs(keys.value(QStringLiteral("Exec"))).last(), root + QStringLiteral("/bin/meisi"));
        QVERIFY(QFile::permissions(link) & QFileDevice::ExeOwner);
        // Validation runs only where the tool is installed. Its report is shown when the exit code
        // is not 0.
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (!validator.isEmpty()) {
            QProcess p;
            p.start(validator, {link});
            QVERIFY(p.waitForFinished());
            QVERIFY2(p.exitCode() == 0, p.readAllStandardOutput().constData());
        }
    }
}

void TestSetup::shortcutStartsTheProgram()
{
    // The desktop entry, read as a desktop reads it, starts the installed
    // program in its folder and under the same drive map.
    Medium medium;
    // Drive e instead of d, so the paths in the entry must follow the letter chosen.
    TempDriveMap map({QStringLiteral("c"), QStringLiteral("e")});
    QVERIFY(QDir().mkpath(map.root() + QLatin1Char('/') + kDesktopRel));
    ScriptedSetupPrompter prompter;
    prompter.answers = {true};
    QCOMPARE(setup::installProgram(QLatin1Char('e'), medium.folder()), setup::InstallOutcome::Installed);

    const QMap<QString, QString> keys = desktopEntry(map.root() + QLatin1Char('/') + kDesktopRel + QStringLiteral("/ベルナット.desktop"));
    QStringList args = execArgs(keys.value(QStringLiteral("Exec")));
    QVERIFY(!args.isEmpty());
    QProcess p;
    p.setWorkingDirectory(keys.value(QStringLiteral("Path")));
    // With an empty environment the only way the script can find TAMSEL_DRIVES is through the Exec
    // line itself. The program name is resolved here with this process's PATH, because the child
    // has none.
    p.setProcessEnvironment(QProcessEnvironment());  // nothing inherited: the entry must carry the map
    p.setProgram(QStandardPaths::findExecutable(args.takeFirst()));
    p.setArguments(args);
    p.start();
    QVERIFY(p.waitForFinished());
    QCOMPARE(p.exitCode(), 0);
    // The script writes its working directory into $TAMSEL_DRIVES/started. The file at the map
    // root therefore proves that Exec carried the map root, and its content proves that Path was
    // the installed bin folder.
    QCOMPARE(readAll(map.root() + QStringLiteral("/started")).trimmed(), (map.drive(QStringLiteral("e")) + QStringLiteral("/tamsel/bin")).toUtf8());
}

void TestSetup::commandLine_data()
{
    // The exit code is 0 when installed, 1 when refused and 2 for a usage error. output is text
    // that stdout and stderr together must contain, and installed says whether the environment
    // file must exist on d afterwards.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("rootThere");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("installed");
    QTest::newRow("installs") << QStringList{QStringLiteral("--install"), QStringLiteral("D")} << false << 0 << kDone << true;
    QTest::newRow("letter with colon") << QStringList{QStringLiteral("--install"), QStringLiteral("d:")} << false << 0 << kDone << true;
    QTest::newRow("refused: root there") << QStringList{QStringLiteral("--install"), QStringLiteral("D")} << true << 1 << kExistsD << false;
    QTest::newRow("refused: drive not in the map") << QStringList{QStringLiteral("--install"), QStringLiteral("Q")} << false << 1 << kProbe << false;
    QTest::newRow("no letter") << QStringList{QStringLiteral("--install")} << false << 2 << QStringLiteral("usage") << false;
    QTest::newRow("not a letter") << QStringList{QStringLiteral("--install"), QStringLiteral("1")} << false << 2 << QStringLiteral("usage") << false;
}

void TestSetup::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(bool, rootThere);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(bool, installed);

    // The built program, copied onto a medium of its own beside a tree.
    Medium medium;
    // The built program is copied into the medium folder beside the tree, and no medium path is
    // passed on the command line.
    const QString program = medium.folder() + QStringLiteral("/tamsel_setup");
    QVERIFY(QFile::copy(QStringLiteral(MEDIUM_DIR "/tamsel_setup"), program));
    TempDriveMap map({QStringLiteral("c"), QStringLiteral("d")});
    QVERIFY(QDir().mkpath(map.root() + QLatin1Char('/') + kDesktopRel));
    if (rootThere)
        QVERIFY(QDir().mkpath(map.drive(QStringLiteral("d")) + QStringLiteral("/tamsel")));

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAMSEL_DRIVES"), map.root());
    // Without a platform or display the program must still install, so the command-line path may
    // open no windows.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));  // no windows needed
    p.setProcessEnvironment(env);
    p.start(program, args);
    QVERIFY(p.waitForFinished(120000));
    // Both streams are joined, since the expected text may appear on either.
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    QCOMPARE(p.exitCode(), exitCode);
    QVERIFY2(out.contains(output), qPrintable(out));
    // On success the question for drive d is printed as well as the done message.
    if (exitCode == 0)
        QVERIFY2(out.contains(kQuestionD), qPrintable(out));
    QCOMPARE(QFile::exists(map.drive(QStringLiteral("d")) + QStringLiteral("/tamsel/bin/kankyo_meisi.ini")), installed);
    if (installed)
        QCOMPARE(ProfileFile(QStringLiteral("d:\\tamsel\\bin\\kankyo_meisi.ini")).read(env::kCurrentDb, env::kPath),
                 QStringLiteral("d:\\tamsel\\db\\meisi.fdb"));
}

void TestSetup::fullDrive_data()
{
    QTest::addColumn<QString>("kase");
    // Each row's message must both start with the outcome's message and contain this cause text.
    QTest::addColumn<QString>("said");  // the cause, as the message gives it
    QTest::addColumn<int>("outcome");

    using O = setup::InstallOutcome;
    // The tree fits, one more file does not: the environment file's rewrite
    // (a new file renamed over the old) fails.
    QTest::newRow("no inode for the environment file") << "inodesAfterCopy" << QStringLiteral("ファイル数の上限")
                                                       << int(O::EnvironmentFailed);
    QTest::newRow("no inode during the copy") << "inodesInCopy" << QStringLiteral("ファイル数の上限") << int(O::CopyFailed);
    QTest::newRow("no space during the copy") << "space" << QStringLiteral("空きがありません") << int(O::CopyFailed);
}

// A drive that runs out of room part way: the message says so, the drive is
// left as it was, and once there is room the installation goes through.
void TestSetup::fullDrive()
{
    QFETCH(QString, kase);
    QFETCH(QString, said);
    QFETCH(int, outcome);
    // The drive is a tmpfs mounted with limits. Where none can be mounted, the test is skipped
    // instead of failed.
    if (!SmallDisk::canMount())
        QSKIP("no tmpfs can be mounted here");
    Medium medium;
    if (kase == QLatin1String("space"))
        QVERIFY(writeAll(medium.tamsel() + QStringLiteral("/db/zz_big.bin"), QByteArray(1024 * 1024, '\x07')));
    // Inodes: the drive's root, the folder the copy is made in, and one per entry.
    const int needed = 2 + int(tree(medium.tamsel()).size());
    const QString options = kase == QLatin1String("space")            ? QStringLiteral("size=256k")
                            : kase == QLatin1String("inodesAfterCopy") ? QStringLiteral("nr_inodes=%1").arg(needed)
                                                                       : QStringLiteral("nr_inodes=6");
    SmallDisk disk(options);
    QVERIFY(disk.ok());
    TempDriveMap map({QStringLiteral("c")});
    QVERIFY(QDir().mkpath(map.root() + QLatin1Char('/') + kDesktopRel));
    // Drive e is the mounted small disk, and c holds the desktop.
    map.addDrive(QStringLiteral("e"), disk.path());

    ScriptedSetupPrompter prompter;
    prompter.answers = {true};
    QCOMPARE(int(setup::installProgram(QLatin1Char('E'), medium.folder())), outcome);
    QCOMPARE(prompter.all.size(), 2);
    const QString message = prompter.all.at(1);
    QVERIFY2(message.startsWith(outcome == int(setup::InstallOutcome::CopyFailed) ? kCopyFailed : kEnvFailed),
             qPrintable(message));
    QVERIFY2(message.contains(said), qPrintable(message));
    // The cause must be the full drive as reported, not a cross-device message.
    QVERIFY2(!message.contains(QStringLiteral("cross-device")), qPrintable(message));
    // The small disk is empty again, so even a partial tamsel folder is gone and no shortcut was
    // made.
    QCOMPARE(entries(disk.path()), QStringList());
    QVERIFY(!QFileInfo::exists(map.root() + QLatin1Char('/') + kDesktopRel + QStringLiteral("/ベルナット.desktop")));

    // Room made: the same drive takes the installation.
    QVERIFY(disk.remount(QStringLiteral("size=8m,nr_inodes=%1").arg(needed + 20)));
    ScriptedSetupPrompter again;
    again.answers = {true};
    QCOMPARE(setup::installProgram(QLatin1Char('E'), medium.folder()), setup::InstallOutcome::Installed);
    QCOMPARE(ProfileFile(QStringLiteral("E:\\tamsel\\bin\\kankyo_meisi.ini")).read(env::kCurrentDb, env::kPath),
             QStringLiteral("e:\\tamsel\\db\\meisi.fdb"));
}

void TestSetup::menu()
{
    // A map without drives is enough; nothing is installed here.
    TempDriveMap map;
    Tsetup_munu menu;
    menu.showMaximized();
    QCOMPARE(menu.windowTitle(), QStringLiteral("セットアップメニュー"));
    QCOMPARE(menu.Label_title->text(), QStringLiteral("セットアップメニュー"));
    QCOMPARE(menu.cxButton_settei->text(), QStringLiteral("プログラムインストール"));
    QCOMPARE(menu.cxButton1->text(), QStringLiteral("パソコン環境設定"));
    QCOMPARE(menu.cxButton_end->text(), QStringLiteral("セットアップメニュー終了"));
    // Only the install and end buttons are shown. The settings button and both screens start
    // hidden.
    QVERIFY(menu.cxButton_settei->isVisible());
    QVERIFY(!menu.cxButton1->isVisible());
    QVERIFY(menu.cxButton_end->isVisible());
    QVERIFY(!menu.pgm_inst->isVisible());
    QVERIFY(!menu.server->isVisible());

    menu.cxButton_settei->click();
    QVERIFY(menu.pgm_inst->isVisible());
    // The install screen opens maximized and non-modal over a menu that stays visible.
    QVERIFY(!menu.pgm_inst->isModal());
    QCOMPARE(menu.pgm_inst->windowTitle(), QStringLiteral("プログラムインストール"));
    QVERIFY(menu.pgm_inst->isMaximized());
    QVERIFY(menu.isVisible());
    menu.pgm_inst->cxButton_end->click();
    QVERIFY(!menu.pgm_inst->isVisible());
    QVERIFY(menu.isVisible());

    // The hidden button's screen still works.
    menu.cxButton1Click();
    QVERIFY(menu.server->isVisible());
    QCOMPARE(menu.server->windowTitle(), QStringLiteral("パソコン環境設定"));
    menu.server->cxButton_end->click();
    QVERIFY(!menu.server->isVisible());

    menu.cxButton_settei->click();
    // Ending the menu also hides the install screen that was open.
    menu.cxButton_end->click();
    QVERIFY(!menu.isVisible());
    QVERIFY(!menu.pgm_inst->isVisible());
}

void TestSetup::installScreen()
{
    Medium medium;
    TempDriveMap map({QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")});
    QVERIFY(QDir().mkpath(map.root() + QLatin1Char('/') + kDesktopRel));
    QVERIFY(QDir().mkpath(map.drive(QStringLiteral("e")) + QStringLiteral("/work")));
    const QString before = QDir::currentPath();
    // The current folder is on drive e while the screen is opened, and it is restored right after.
    // The drive combo takes its first drive from the current folder when the screen is shown.
    QVERIFY(QDir::setCurrent(map.drive(QStringLiteral("e")) + QStringLiteral("/work")));

    Tsetup_munu menu;
    menu.showMaximized();
    Tpgm_inst *screen = menu.pgm_inst;
    // Set before the screen is shown, so the install uses this medium and not the program's own
    // folder.
    screen->medium = medium.folder();
    menu.cxButton_settei->click();
    QDir::setCurrent(before);

    QCOMPARE(screen->Label_setumei->text(), QStringLiteral("※インストール先のドライブを指定し､｢ｲﾝｽﾄｰﾙ実行｣をクリックして下さい。"));
    QCOMPARE(screen->Label_drive->text(), QStringLiteral("インストール先ドライブ："));
    QCOMPARE(screen->cxButton_settei->text(), QStringLiteral("インストール実行"));
    QCOMPARE(screen->cxButton_end->text(), QStringLiteral("メニューへ"));
    // The three drives of the map.
    QCOMPARE(screen->DriveComboBox_drive->count(), 3);
    // Starts on the drive of the current folder.
    QCOMPARE(screen->DriveComboBox_drive->drive(), QLatin1Char('e'));

    // An upper-case letter is accepted and selects drive d, as the lower-case question shows.
    QVERIFY(screen->DriveComboBox_drive->setDrive(QLatin1Char('D')));
    ScriptedSetupPrompter prompter;
    prompter.answers = {true};
    screen->cxButton_settei->click();
    QCOMPARE(prompter.all, (QStringList{kQuestionD, kDone}));
    QVERIFY(QFileInfo(map.drive(QStringLiteral("d")) + QStringLiteral("/tamsel/bin/kankyo_meisi.ini")).isFile());
    // Done: the screen closes and the menu is there again.
    QVERIFY(!screen->isVisible());
    QVERIFY(menu.isVisible());
}

// No answers are given and the screen stays open after the refusal, which comes before any
// question.
void TestSetup::installScreenRefusalStaysOpen()
{
    Medium medium;
    TempDriveMap map({QStringLiteral("c"), QStringLiteral("d")});
    QVERIFY(QDir().mkpath(map.drive(QStringLiteral("d")) + QStringLiteral("/tamsel")));
    Tsetup_munu menu;
    menu.showMaximized();
    menu.pgm_inst->medium = medium.folder();
    menu.cxButton_settei->click();
    QVERIFY(menu.pgm_inst->DriveComboBox_drive->setDrive(QLatin1Char('d')));
    ScriptedSetupPrompter prompter;
    menu.pgm_inst->cxButton_settei->click();
    QCOMPARE(prompter.all, QStringList{kExistsD});
    QVERIFY(menu.pgm_inst->isVisible());
}

namespace {

// Settings file of the other system, with CRLF lines. The current database holds a server name
// before the drive, and every other key is a plain path on C.
const QString kIniBody = QStringLiteral(
    "[カレントデータベース]\r\nPATH=OLDSRV:C:\\p_vantor_p\\db\\P_VANTOR.FDB\r\n"
    "[ロゴ]\r\nPATH=C:\\p_vantor_p\\logo\\\r\n"
    "[帳票]\r\nPATH=C:\\p_vantor_p\\rave\\\r\n"
    "[ローカルＤＢパス]\r\nPATH=C:\\p_vantor_p\\LocalDb\r\n"
    "[ローカルＤＢ＿ＳＱＬパス]\r\nPATH=C:\\p_vantor_p\\LocalDb\\SQL\\\r\n");

// Screen messages in order: the setup question, then the shortcut question after a write, then the
// notice that the shortcut was made.
const QString kServerQuestion = QStringLiteral("当パソコンの環境設定を行います。よろしいですか？");
const QString kShortcutQuestion = QStringLiteral("環境設定が終了しました。ショートカットをディスクトップに作成しますか？");
const QString kShortcutMade = QStringLiteral("ディスクトップにショートカット｢Ｑｏｒｖａ｣を作成しました。");

// Drives c (settings file, desktop), d (the companion system installed) and e
// (not installed); the screen shown from the menu with this computer "MYPC".
struct Workstation {
    TempDriveMap map{QStringList{QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")}};
    Tsetup_munu menu;
    Tserver *screen = menu.server;
    QString ini = map.drive(QStringLiteral("c")) + QStringLiteral("/P_VANTOR_P.ini");

    explicit Workstation(bool withIni = true, const QString &body = kIniBody)
    {
        // withIni false leaves c without the settings file, for the validation row that expects
        // its absence.
        if (withIni)
            writeAll(ini, sjis(body));
        writeAll(map.drive(QStringLiteral("d")) + QStringLiteral("/p_vantor_p/bin/vantor.lck"), "");
        QDir().mkpath(map.root() + QLatin1Char('/') + kDesktopRel);
        menu.showMaximized();
        // Opens the settings screen through the slot, because its menu button is hidden.
        menu.cxButton1Click();
        // The client name field is read-only for the user, so the name "MYPC" is set here in code.
        screen->cxTextEdit_client->setText(QStringLiteral("MYPC"));
    }
    void fill(int kind, const QString &drive, const QString &server, const QString &serverDrive)
    {
        // kind -1 leaves no setting kind selected. 0 is the server setting and 1 the client
        // setting, as the validation rows use them.
        screen->cxRadioGroup_set_kbn->setItemIndex(kind);
        screen->DriveComboBox_drive->setDrive(drive.at(0));
        screen->cxTextEdit_server->setText(server);
        screen->cxComboBox_S_drive->setEditText(serverDrive);
    }
};

}  // namespace

void TestSetup::serverValidation_data()
{
    QTest::addColumn<bool>("withIni");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("drive");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("serverDrive");
    QTest::addColumn<QString>("message");
    // After the message, focus must rest on this widget or one of its children. Accepted rows
    // expect the end button, where the test put focus before the click.
    QTest::addColumn<QString>("focus");  // object name; empty: where it was

    const QString noIni = QStringLiteral("環境ファイルがみつかりません。インストール手順を見直して下さい");
    const QString noKind = QStringLiteral("設定区分が指定されていません");
    const QString noSystem = QStringLiteral("指定のドライブにはシステム環境が存在しません。インストール手順を見直して下さい");
    const QString noServer = QStringLiteral("サーバのコンピュータ名を入力して下さい");
    const QString badDrive = QStringLiteral("サーバのインストールドライブを見直して下さい");
    const QString nameMismatch = QStringLiteral("サーバ設定の場合は、当パソコンとサーバのコンピュータ名を一致させて下さい");
    const QString driveMismatch = QStringLiteral("サーバ設定の場合は、当パソコンとサーバのドライブを一致させて下さい");
    const QString sameAsServer = QStringLiteral("サーバのコンピュータ名を確認して下さい");

    // Rows run through the checks in turn. A missing file, a missing kind, no system on the drive,
    // an empty server name, and a server drive that is not a single ASCII letter (empty, "1" or a
    // full-width letter) each stop with their own message.
    QTest::newRow("settings file missing") << false << 0 << "d" << "MYPC" << "D" << noIni << "";
    QTest::newRow("no setting kind") << true << -1 << "d" << "MYPC" << "D" << noKind << "cxRadioGroup_set_kbn";
    QTest::newRow("system not on the drive") << true << 0 << "e" << "MYPC" << "E" << noSystem << "DriveComboBox_drive";
    QTest::newRow("server name empty") << true << 1 << "d" << "" << "D" << noServer << "cxTextEdit_server";
    QTest::newRow("server drive empty") << true << 1 << "d" << "SRV" << "" << badDrive << "cxTextEdit_server";
    QTest::newRow("server drive a digit") << true << 1 << "d" << "SRV" << "1" << badDrive << "cxTextEdit_server";
    QTest::newRow("server drive full-width") << true << 1 << "d" << "SRV" << "Ｄ" << badDrive << "cxTextEdit_server";
    // The server setting needs this computer's name and drive on both sides, names compared
    // without case ("mypc" matches MYPC). The client setting refuses a server name equal to this
    // computer's.
    QTest::newRow("server setting, names differ") << true << 0 << "d" << "SRV" << "D" << nameMismatch << "cxTextEdit_server";
    QTest::newRow("server setting, drives differ") << true << 0 << "d" << "MYPC" << "E" << driveMismatch << "cxComboBox_S_drive";
    QTest::newRow("client setting, same name") << true << 1 << "d" << "mypc" << "F" << sameAsServer << "cxTextEdit_server";
    QTest::newRow("server setting, name in lower case: accepted") << true << 0 << "d" << "mypc" << "d" << kServerQuestion << "cxButton_end";
    QTest::newRow("client setting: accepted") << true << 1 << "d" << "SRV" << "z" << kServerQuestion << "cxButton_end";
}

void TestSetup::serverValidation()
{
    QFETCH(bool, withIni);
    QFETCH(int, kind);
    QFETCH(QString, drive);
    QFETCH(QString, server);
    QFETCH(QString, serverDrive);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    Workstation w(withIni);
    Tserver *s = w.screen;
    // The screen shows the settings file path in lower case with an upper-case extension.
    QCOMPARE(s->Label_ini->text(), QStringLiteral("c:\\p_vantor_p.INI"));
    QCOMPARE(s->cxRadioGroup_set_kbn->itemIndex(), -1);
    QVERIFY(s->cxTextEdit_client->isReadOnly());
    QCOMPARE(s->cxComboBox_S_drive->count(), 26);
    w.fill(kind, drive, server, serverDrive);
    // Focus starts on the end button, so a check that does not move focus leaves it there.
    s->cxButton_end->setFocus();
    QCOMPARE(s->focusWidget(), s->cxButton_end);
    const QByteArray before = readAll(w.ini);

    // No answers are given, which is a No at the question, so even accepted rows leave the file
    // unchanged.
    ScriptedSetupPrompter prompter;  // No at the question
    s->cxButton_settei->click();
    QCOMPARE(prompter.all, QStringList{message});
    QWidget *expected = s->findChild<QWidget *>(focus.isEmpty() ? QStringLiteral("cxButton_end") : focus);
    QVERIFY(expected);
    // A child is accepted because the radio group and combo boxes hand focus to inner widgets.
    QVERIFY2(s->focusWidget() == expected || expected->isAncestorOf(s->focusWidget()),
             qPrintable(s->focusWidget() ? s->focusWidget()->objectName() : QStringLiteral("none")));
    QCOMPARE(readAll(w.ini), before);
}

void TestSetup::serverWrite_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("serverDrive");
    QTest::addColumn<QString>("body");
    // The first answer is for the setup question and the second for the shortcut question.
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QString>("after");  // empty: the file as it was
    QTest::addColumn<bool>("shortcut");

    // Every PATH moves to the local drive d. The current database becomes server name and server
    // drive, followed by the rest of the old value.
    const QString moved = QStringLiteral(
        "[カレントデータベース]\r\nPATH=%1\r\n"
        "[ロゴ]\r\nPATH=d:\\p_vantor_p\\logo\\\r\n"
        "[帳票]\r\nPATH=d:\\p_vantor_p\\rave\\\r\n"
        "[ローカルＤＢパス]\r\nPATH=d:\\p_vantor_p\\LocalDb\r\n"
        "[ローカルＤＢ＿ＳＱＬパス]\r\nPATH=d:\\p_vantor_p\\LocalDb\\SQL\\\r\n");
    // Name and drive are written as typed, in lower case, and nothing after them changes case.
    QTest::newRow("server setting, lower-case name written as typed")
        << 0 << "mypc" << "d" << kIniBody << QList<bool>{true, true} << moved.arg(QStringLiteral("mypc:d:\\p_vantor_p\\db\\P_VANTOR.FDB")) << true;
    QTest::newRow("client setting, lower-case drive written as typed")
        << 1 << "SRV" << "e" << kIniBody << QList<bool>{true, false} << moved.arg(QStringLiteral("SRV:e:\\p_vantor_p\\db\\P_VANTOR.FDB")) << false;
    // With no colon the whole value is taken and its first two characters dropped, so
    // "db\meisi.fdb" becomes "SRV:E\meisi.fdb".
    QTest::newRow("current database without a colon")
        << 1 << "SRV" << "E" << QString(kIniBody).replace(QStringLiteral("OLDSRV:C:\\p_vantor_p\\db\\P_VANTOR.FDB"), QStringLiteral("db\\meisi.fdb"))
        << QList<bool>{true, false} << moved.arg(QStringLiteral("SRV:E\\meisi.fdb")) << false;
    QString longTail;
    for (int i = 0; longTail.size() < 120; ++i)
        longTail += QChar(u'a' + i % 26);
    // The old value is taken from its first colon, ":C:\...", and cut to 100 characters. Its first
    // two characters, ":C", are then replaced by the server and drive.
    QTest::newRow("long current database: 100 characters from the colon")
        << 1 << "SRV" << "E" << QString(kIniBody).replace(QStringLiteral("P_VANTOR.FDB"), longTail)
        << QList<bool>{true, false}
        << moved.arg(QStringLiteral("SRV:E") + (QStringLiteral(":C:\\p_vantor_p\\db\\") + longTail).left(100).mid(2)) << false;
    // Missing sections are appended after the existing content in a fixed order. The current
    // database holds server and drive alone, and the other keys hold the drive letter "d" alone.
    QTest::newRow("sections missing")
        << 1 << "SRV" << "E" << QStringLiteral("[other]\r\nx=1\r\n") << QList<bool>{true, false}
        << QStringLiteral("[other]\r\nx=1\r\n[カレントデータベース]\r\nPATH=SRV:E\r\n[ロゴ]\r\nPATH=d\r\n[帳票]\r\nPATH=d\r\n"
                          "[ローカルＤＢパス]\r\nPATH=d\r\n[ローカルＤＢ＿ＳＱＬパス]\r\nPATH=d\r\n") << false;
    QTest::newRow("No at the question") << 0 << "MYPC" << "D" << kIniBody << QList<bool>{false} << QString() << false;
}

void TestSetup::serverWrite()
{
    QFETCH(int, kind);
    QFETCH(QString, server);
    QFETCH(QString, serverDrive);
    QFETCH(QString, body);
    QFETCH(QList<bool>, answers);
    QFETCH(QString, after);
    QFETCH(bool, shortcut);

    Workstation w(true, body);
    w.fill(kind, QStringLiteral("d"), server, serverDrive);
    ScriptedSetupPrompter prompter;
    prompter.answers = answers;
    w.screen->cxButton_settei->click();

    // The shortcut question follows any write, and the notice follows only a Yes to it.
    QStringList expectedMessages{kServerQuestion};
    if (!after.isEmpty())
        expectedMessages << kShortcutQuestion;
    if (shortcut)
        expectedMessages << kShortcutMade;
    QCOMPARE(prompter.all, expectedMessages);
    QCOMPARE(readAll(w.ini), sjis(after.isEmpty() ? body : after));
    // Written: read-only alone afterwards.
    const auto bits = QFile::permissions(w.ini) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    if (!after.isEmpty())
        QCOMPARE(bits, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    else
        QVERIFY(bits & QFileDevice::WriteOwner);

    // The shortcut has a full-width name and starts the program on the selected local drive d.
    const QString link = w.map.root() + QLatin1Char('/') + kDesktopRel + QStringLiteral("/Ｑｏｒｖａ.desktop");
    QCOMPARE(QFile::exists(link), shortcut);
    if (shortcut)
        QCOMPARE(execArgs(desktopEntry(link).value(QStringLiteral("Exec"))).last(),
                 w.map.drive(QStringLiteral("d")) + QStringLiteral("/p_vantor_p/bin/p_vantor.exe"));
}

void TestSetup::serverTwiceOverReadOnly()
{
    Workstation w;
    // The settings file starts read-only, and two saves in a row must each succeed and leave it
    // read-only again.
    QVERIFY(QFile::setPermissions(w.ini, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    for (const QString &server : {QStringLiteral("SRV1"), QStringLiteral("SRV2")}) {
        w.fill(1, QStringLiteral("d"), server, QStringLiteral("F"));
        ScriptedSetupPrompter prompter;
        prompter.answers = {true, false};
        w.screen->cxButton_settei->click();
        QCOMPARE(prompter.all, (QStringList{kServerQuestion, kShortcutQuestion}));
        QVERIFY(setup::isReadOnly(w.ini));
        // The second save replaces the first server name, and the other keys move to drive d.
        QCOMPARE(ProfileFile(w.ini).read(env::kCurrentDb, env::kPath), server + QStringLiteral(":F:\\p_vantor_p\\db\\P_VANTOR.FDB"));
        QCOMPARE(ProfileFile(w.ini).read(QStringLiteral("ロゴ"), env::kPath), QStringLiteral("d:\\p_vantor_p\\logo\\"));
    }
}

// Creates the application object and runs every test slot in order.
QTEST_MAIN(TestSetup)
#include "test_setup.moc"
