// The program as a Linux office installs it: meisi-cli's manual page and bash
// completion against its --help, the per-user settings of the package's
// program, the first start with no roster, and (as root) the Debian package
// built, installed, used and removed.
#include "app/datamodule.h"
#include "app/hajimeni.h"
#include "app/mainform.h"
#include "core/card.h"
#include "core/installation.h"
#include "core/profile.h"
#include "support/app_env.h"
#include "support/roster_fixture.h"
#include "support/run_program.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QLockFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Path of the command-line program in the staged tree. Every test that runs the CLI directly uses
// this, except installedPackage, which runs the copy installed under /usr/bin.
const QString kCli = QStringLiteral(STAGE_DIR "/bin/meisi-cli");

// Returns the permission bits of a path, including the setuid, setgid and sticky bits. For
// example, a regular file with st_mode 0100600 gives 0600. When stat fails the result is 0, so a
// missing file never matches an expected mode such as 0600 or 0700.
unsigned modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// A home of its own: the XDG folders of a user who never ran the program.
QProcessEnvironment homeEnvironment(const QString &home)
{
    // Starts from the caller's environment so PATH and similar variables still work. Without the
    // XDG variables, the program falls back to the XDG defaults under the new HOME. The fixed
    // locale keeps the run independent of the caller's locale settings.
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("HOME"), home);
    e.remove(QStringLiteral("XDG_CONFIG_HOME"));
    e.remove(QStringLiteral("XDG_DATA_HOME"));
    e.remove(QStringLiteral("XDG_CACHE_HOME"));
    e.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    return e;
}

// Collects every long option token in the help text, in order of first appearance, with duplicates
// dropped. For example, "--roster FILE … --roster" yields a single "--roster". A bare "--" or an
// option starting with an uppercase letter does not match.
QStringList helpOptions(const QString &help)
{
    QStringList out;
    static const QRegularExpression opt(QStringLiteral("--[a-z][a-z0-9-]*"));
    for (auto it = opt.globalMatch(help); it.hasNext();)
        out << it.next().captured();
    out.removeDuplicates();
    return out;
}

QStringList helpCommands(const QString &help)
{
    QStringList out;
    // Keeps only the text after the "コマンド:" heading, up to the first blank line. If the heading is
    // missing, the text is empty, no commands are found, and the size check in
    // manualAndCompletionCoverHelp fails.
    const QString commands = help.section(QStringLiteral("コマンド:\n"), 1).section(QStringLiteral("\n\n"), 0, 0);
    // Only lines indented by exactly two spaces followed by a lowercase word match. For example, "
    // export  …" gives "export", while a deeper-indented line such as "    --format" does not.
    static const QRegularExpression cmd(QStringLiteral("^  ([a-z]+)\\b"), QRegularExpression::MultilineOption);
    for (auto it = cmd.globalMatch(commands); it.hasNext();)
        out << it.next().captured(1);
    out.removeDuplicates();
    return out;
}

// What bash offers for the words typed so far (the last one may be empty).
QStringList complete(const QString &completionFile, const QStringList &words)
{
    // Each word is wrapped in single quotes so bash takes it literally. An empty last word becomes
    // '', so COMP_WORDS still gets an empty element to complete.
    QStringList quoted;
    for (const QString &w : words)
        quoted << QLatin1Char('\'') + w + QLatin1Char('\'');
    // Sources the bash-completion library and then the generated file, sets COMP_WORDS,
    // COMP_CWORD, COMP_LINE and COMP_POINT as bash would, calls _meisi_cli, and prints each
    // candidate on its own line. The first arg call fills %1 and %2; the second fills the lowest
    // remaining marker, %3, with the index of the last word. For {"meisi-cli", "exp"} that index
    // is 1. The "%s" belongs to printf and is not touched by arg.
    const QString script = QStringLiteral(
                               "source /usr/share/bash-completion/bash_completion; source '%1'; "
                               "COMP_WORDS=(%2); COMP_CWORD=%3; COMP_LINE=\"${COMP_WORDS[*]}\"; COMP_POINT=${#COMP_LINE}; "
                               "_meisi_cli; printf '%s\\n' \"${COMPREPLY[@]}\"")
                               .arg(completionFile, quoted.join(QLatin1Char(' ')))
                               .arg(words.size() - 1);
    const ProgramRun r = runProgram(QStringLiteral("bash"), {QStringLiteral("-c"), script});
    // Skipping empty parts turns an empty reply into an empty list rather than a list holding one
    // empty string.
    return r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A line of `cards add`: TOROKUBI then the 45 columns after it.
QByteArray cardLine(const QMap<QString, QString> &values)
{
    // Starts at column index 1, so the first column gets no field. Each later column gives one
    // field in column order; a column not named in the map becomes an empty field. Fields are
    // tab-separated and the line ends with a newline.
    QStringList fields;
    const auto &cols = card::columns();
    for (int i = 1; i < cols.size(); ++i)
        fields << values.value(QString::fromLatin1(cols[i].name));
    return fields.join(QLatin1Char('\t')).toUtf8() + '\n';
}

const QMap<QString, QString> kCard = {{"SIMEI_MAE", "山田"}, {"SIMEI_ATO", "太郎"}, {"KAISYA_NAME", "見本"},
                                      {"KAISYA_SYURUI", "株式会社"}, {"KAISYA_ZENGO", "1"}, {"C_YUBIN", "100-0001"},
                                      {"C_JYUSYO_KEN", "東京都"}, {"C_JYUSYO_SI", "千代田区"}, {"C_JYUSYO_TYO", "千代田"},
                                      {"C_BANTI", "1-1"}};

// The program started on an environment file that names no roster yet; its
// はじめに screen, or null when it did not open.
Thajimeni *startWithoutRoster(AppEnv &app)
{
    // Blanks the current roster path before start, so the program finds no roster when it reads
    // the environment file.
    ProfileFile(app.envPath()).write(env::kCurrentDb, env::kPath, QString());
    app.start();
    // qWaitFor polls for up to its default five seconds and its result is ignored. If the screen
    // never appears, the lookup below returns null and the caller's QVERIFY fails.
    QTest::qWaitFor([&app] { return app.mainForm()->findChild<Thajimeni *>() != nullptr; });
    return app.mainForm()->findChild<Thajimeni *>();
}

}  // namespace

class TestPackage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setupEmbeddedFirebird(); }
    // Before every test the installation's template roster is set to the staged meisi.org. cleanup
    // clears it afterwards, so each test starts from the same setting.
    void init() { installation::setTemplateRoster(QStringLiteral(STAGE_DIR "/db/meisi.org")); }
    void cleanup() { installation::setTemplateRoster(QString()); }
    void manualAndCompletionCoverHelp();
    void completionOffers_data();
    void completionOffers();
    void packagedProgramUsesUserFolders();
    void firstStartMakesRoster_data();
    void firstStartMakesRoster();
    void firstStartRefusesExistingFile();
    void installedPackage();

private:
    // One temporary folder for the whole run. It holds the help text, manual page and completion
    // file that makeDocs generates, and is removed with the test object.
    QTemporaryDir m_docs;
    QString man() const { return m_docs.filePath(QStringLiteral("meisi-cli.1")); }
    QString bash() const { return m_docs.filePath(QStringLiteral("meisi-cli")); }
    void makeDocs();
};

void TestPackage::makeDocs()
{
    // The completion file doubles as a marker. Whichever test runs first generates both files, and
    // later tests reuse them.
    if (QFileInfo::exists(bash()))
        return;
    // A failing check here returns from makeDocs only. The test is already marked failed, but the
    // calling test function goes on.
    const ProgramRun help = runProgram(kCli, {QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QFile f(m_docs.filePath(QStringLiteral("help.txt")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(help.out.toUtf8());
    f.close();
    // The generator takes the saved help text, a version string and the two output paths, in that
    // order.
    const ProgramRun r = runProgram(QStringLiteral("python3"), {QStringLiteral(SOURCE_DIR "/packaging/cli_docs.py"), f.fileName(),
                                                               QStringLiteral("1.0"), man(), bash()});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
}

void TestPackage::manualAndCompletionCoverHelp()
{
    makeDocs();
    const QString help = runProgram(kCli, {QStringLiteral("--help")}).out;
    QFile m(man()), b(bash());
    QVERIFY(m.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // roff writes a hyphen as \-.
    const QString page = QString::fromUtf8(m.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    const QString completion = QString::fromUtf8(b.readAll());
    const QStringList commands = helpCommands(help);
    const QStringList options = helpOptions(help);
    // These lower bounds catch a parse that finds little or nothing. Without them, the loops below
    // would pass on empty lists.
    QVERIFY2(commands.size() >= 14, qPrintable(commands.join(' ')));
    QVERIFY2(options.size() >= 30, qPrintable(options.join(' ')));
    for (const QString &c : commands) {
        // A command must appear in bold in the page, and as a case label such as " export)" in the
        // completion script.
        QVERIFY2(page.contains(QStringLiteral(".B ") + c), qPrintable(c));
        QVERIFY2(completion.contains(QLatin1Char(' ') + c + QLatin1Char(')')), qPrintable(c));
    }
    for (const QString &o : options) {
        QVERIFY2(page.contains(o), qPrintable(o));
        QVERIFY2(completion.contains(o), qPrintable(o));
    }
    // An English summary line beside the Japanese one.
    QVERIFY(page.contains(QStringLiteral("command-line tool of the meisi business-card roster")));
    // The page renders without a warning of the formatter.
    const ProgramRun r = runProgram(QStringLiteral("groff"), {QStringLiteral("-k"), QStringLiteral("-man"), QStringLiteral("-Tutf8"), QStringLiteral("-ww"),
                                                             QStringLiteral("-wbreak"), QStringLiteral("-z"), man()});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
}

void TestPackage::completionOffers_data()
{
    // Each row gives the words typed so far and the full set of candidates expected. An empty last
    // word means a new word is being completed.
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("offered");
    QTest::newRow("command") << QStringList{"meisi-cli", "exp"} << QStringList{"export"};
    // The argument x.fdb of --roster must be skipped, so "hi" is still completed as a command.
    QTest::newRow("after a global option") << QStringList{"meisi-cli", "--roster", "x.fdb", "hi"} << QStringList{"history"};
    QTest::newRow("export formats") << QStringList{"meisi-cli", "export", "--format", ""} << QStringList{"xls", "csv", "vcard"};
    QTest::newRow("import formats") << QStringList{"meisi-cli", "import", "--format", ""} << QStringList{"csv", "tsv", "vcard"};
    QTest::newRow("honorifics") << QStringList{"meisi-cli", "postcards", "--honorific", ""}
                                << QStringList{"様", "殿", "先生", "御中"};
    QTest::newRow("options of a command") << QStringList{"meisi-cli", "backup", "--"} << QStringList{"--verify"};
    QTest::newRow("cards add") << QStringList{"meisi-cli", "cards", ""} << QStringList{"add"};
}

void TestPackage::completionOffers()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, offered);
    // The generated script is sourced after this library, so without the library the test is
    // skipped rather than failed.
    if (!QFileInfo::exists(QStringLiteral("/usr/share/bash-completion/bash_completion")))
        QSKIP("bash-completion is not installed");
    makeDocs();
    QStringList got = complete(bash(), words);
    // Both lists are sorted so the comparison ignores the order in which bash returns candidates.
    got.sort();
    offered.sort();
    QCOMPARE(got, offered);
}

// The staged tree taken as the package's: the environment file and the local
// database of each user in their own XDG folders, made at the first start.
void TestPackage::packagedProgramUsesUserFolders()
{
    QTemporaryDir home;
    QProcessEnvironment e = homeEnvironment(home.path());
    // Points the program at the staged tree as its system tree, which puts the settings in the
    // user's own XDG folders.
    e.insert(QStringLiteral("MEISI_SYSTEM_TREE"), QStringLiteral(STAGE_DIR));
    // The command itself fails because no roster is chosen. The first start must still create the
    // user's settings.
    const ProgramRun r = runProgram(kCli, {QStringLiteral("deleted")}, {}, e);
    QCOMPARE(r.exitCode, 1);  // no roster chosen yet
    QVERIFY2(r.err.contains(QStringLiteral("名簿")), qPrintable(r.err));
    const QString config = home.filePath(QStringLiteral(".config/meisi"));
    const QString ini = config + QStringLiteral("/kankyo_meisi.ini");
    QVERIFY(QFileInfo::exists(ini));
    // Folders must be 0700 and files 0600, owner-only.
    QCOMPARE(modeOf(config), 0700u);
    QCOMPARE(modeOf(ini), 0600u);
    QCOMPARE(modeOf(home.filePath(QStringLiteral(".local/share/meisi"))), 0700u);
    // The delivered local database with its tables, owner-only.
    QCOMPARE(modeOf(home.filePath(QStringLiteral(".local/share/meisi/dbisam_meisi.sqlite"))), 0600u);
    ProfileFile env(ini);
    // The new environment file names no current roster. It sets the local database to the user's
    // data folder and the SQL path inside the staged tree, with a trailing slash.
    QCOMPARE(env.read(env::kCurrentDb, env::kPath), QString());
    QCOMPARE(env.read(env::kLocalDbPath, env::kPath), home.filePath(QStringLiteral(".local/share/meisi")));
    QCOMPARE(env.read(env::kLocalDbSqlPath, env::kPath), QStringLiteral(STAGE_DIR "/LocalDb/SQL/"));
    // No "kankyo_meisi.ini.new" may be left beside the written file.
    QVERIFY(!QFileInfo::exists(ini + QStringLiteral(".new")));

    // A roster copied from the template works through the user's settings;
    // the user's file is not made again.
    const QString roster = home.filePath(QStringLiteral("r.fdb"));
    QVERIFY(QFile::copy(QStringLiteral(STAGE_DIR "/db/meisi.org"), roster));
    // Owner-only permissions on the roster copy, matching the 0600 the program gives the rosters
    // it creates itself.
    QFile(roster).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    env.write(env::kCurrentDb, env::kPath, roster);
    const ProgramRun add = runProgram(kCli, {QStringLiteral("cards"), QStringLiteral("add")},
                                      cardLine(kCard), e);
    QVERIFY2(add.exitCode == 0, qPrintable(add.err));
    // The roster path is still the one written above, which shows the existing environment file
    // was neither remade nor overwritten by this run.
    QCOMPARE(ProfileFile(ini).read(env::kCurrentDb, env::kPath), roster);

    // Outside the package's tree the program folder's own file holds.
    QProcessEnvironment other = homeEnvironment(home.path());
    // A system tree that does not exist. Only the exit code of --help is checked.
    other.insert(QStringLiteral("MEISI_SYSTEM_TREE"), home.filePath(QStringLiteral("elsewhere")));
    const ProgramRun drive = runProgram(kCli, {QStringLiteral("--help")}, {}, other);
    QCOMPARE(drive.exitCode, 0);
}

void TestPackage::firstStartMakesRoster_data()
{
    QTest::addColumn<bool>("sample");
    QTest::newRow("empty roster") << false;
    QTest::newRow("with the sample card") << true;
}

void TestPackage::firstStartMakesRoster()
{
    QFETCH(bool, sample);
    AppEnv app;
    Thajimeni *guide = startWithoutRoster(app);
    QVERIFY(guide);
    // The prompter collects the messages the program shows; at this point it must have recorded
    // none.
    QVERIFY(app.prompter.infos.isEmpty() && app.prompter.errors.isEmpty());  // nothing to report at a first start
    QVERIFY(guide->Edit_path->text().endsWith(QStringLiteral("/名簿/名簿.fdb")));

    // The path has no extension and its 事務所 folder does not exist yet. For example, <dir>/事務所/名刺
    // must become <dir>/事務所/名刺.fdb.
    const QString path = app.dir() + QStringLiteral("/事務所/名刺");  // folder made, .fdb added
    guide->Edit_path->setText(path);
    guide->CheckBox_mihon->setChecked(sample);
    QTest::mouseClick(guide->Button_sakusei, Qt::LeftButton);
    QVERIFY2(app.prompter.errors.isEmpty(), qPrintable(app.prompter.errors.join('\n')));
    const QString file = path + QStringLiteral(".fdb");
    // Exactly one information message, which names the created file.
    QCOMPARE(app.prompter.infos, QStringList{QStringLiteral("名簿「%1」を作成しました。").arg(file)});
    QCOMPARE(modeOf(file), 0600u);
    QCOMPARE(ProfileFile(app.envPath()).read(env::kCurrentDb, env::kPath), file);
    // The data module must already point at the new roster, not only the settings file.
    QCOMPARE(app.dataModule()->IBDatabase1.databaseName(), file);
    // The inquiry screen follows, as after a normal start.
    QTRY_COMPARE(app.mainForm()->current_form_name, QStringLiteral("meisi_syokai"));
    // A separate connection reads the new file directly. For the sample row the result is count 1
    // with SIMEI_MAE 見本; for the empty roster it is count 0, and max is then not checked.
    fb::Database check;
    check.setDatabaseName(file);
    check.setCredentials(QStringLiteral("SYSDBA"), QStringLiteral("quartzine"));
    check.open();
    fb::Transaction tx(check);
    fb::Query q(check, tx);
    q.setSql(QStringLiteral("select count(*), max(SIMEI_MAE) from T_MEISI"));
    q.exec();
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), sample ? 1 : 0);
    if (sample)
        QCOMPARE(q.text(1), QStringLiteral("見本"));
    // Only read here, so the transaction is rolled back.
    tx.rollback();
}

void TestPackage::firstStartRefusesExistingFile()
{
    AppEnv app;
    Thajimeni *guide = startWithoutRoster(app);
    QVERIFY(guide);
    // A file with known content is put where the new roster would go.
    const QString existing = app.dir() + QStringLiteral("/there.fdb");
    QFile f(existing);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("keep");
    f.close();
    guide->Edit_path->setText(existing);
    QTest::mouseClick(guide->Button_sakusei, Qt::LeftButton);
    // Exactly one message is expected, whether it is an error or an information message.
    QCOMPARE(app.prompter.errors.size() + app.prompter.infos.size(), 1);
    QVERIFY(QFile(existing).open(QIODevice::ReadOnly));
    // The file must still exist and hold "keep" unchanged, and the settings must still name no
    // roster.
    QFile again(existing);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), QByteArray("keep"));
    QCOMPARE(ProfileFile(app.envPath()).read(env::kCurrentDb, env::kPath), QString());
    // 名簿の選択 opens the roster choice instead.
    QTest::mouseClick(guide->Button_hiraku, Qt::LeftButton);
    // QTRY_COMPARE keeps polling until the form name matches or its timeout ends.
    QTRY_COMPARE(app.mainForm()->current_form_name, QStringLiteral("database_sentaku"));
}

// Built, installed with apt-get, used by a user who never ran it, removed.
void TestPackage::installedPackage()
{
    if (::geteuid() != 0)
        QSKIP("installing a package needs root");
    if (qEnvironmentVariableIsSet("MEISI_SKIP_PACKAGE"))
        QSKIP("MEISI_SKIP_PACKAGE is set");
    // One package test at a time on a machine: another run's install or
    // removal would pull the package from under this one.
    QLockFile machineWide(QDir::tempPath() + QStringLiteral("/meisi-package-test.lock"));
    // With a stale time of 0, age alone never makes the lock stale, so a long run keeps it. lock()
    // waits without a limit until the other run releases it.
    machineWide.setStaleLockTime(0);
    QVERIFY(machineWide.lock());
    QProcessEnvironment build = QProcessEnvironment::systemEnvironment();
    build.insert(QStringLiteral("BUILD_DIR"), QStringLiteral(BUILD_DIR));
    // The script runs with BUILD_DIR set, and the last line of its standard output is taken as the
    // path of the .deb it built.
    const ProgramRun pkg = runProgram(QStringLiteral("bash"), {QStringLiteral(SOURCE_DIR "/scripts/package.sh")}, {}, build);
    QVERIFY2(pkg.exitCode == 0, qPrintable(pkg.err));
    const QString deb = pkg.out.trimmed().split(QLatin1Char('\n')).last();
    QVERIFY2(QFileInfo(deb).fileName().startsWith(QStringLiteral("meisi_")) && deb.endsWith(QStringLiteral("_amd64.deb")), qPrintable(deb));

    // lintian fails the check only on tags of error level.
    const ProgramRun lint = runProgram(QStringLiteral("lintian"), {QStringLiteral("--fail-on"), QStringLiteral("error"), deb});
    QVERIFY2(lint.exitCode == 0, qPrintable(lint.out + lint.err));

    QProcessEnvironment apt = QProcessEnvironment::systemEnvironment();
    // Noninteractive keeps debconf from prompting. The lock timeout makes apt-get wait up to 600
    // seconds for the dpkg lock instead of failing at once.
    apt.insert(QStringLiteral("DEBIAN_FRONTEND"), QStringLiteral("noninteractive"));
    const ProgramRun in = runProgram(QStringLiteral("apt-get"), {QStringLiteral("install"), QStringLiteral("-y"), QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("DPkg::Lock::Timeout=600"),
                                                                QStringLiteral("--no-install-recommends"), deb}, {}, apt);
    QVERIFY2(in.exitCode == 0, qPrintable(in.out + in.err));
    // Every QVERIFY below returns early on failure. This guard then removes the package, so a
    // failed run does not leave it installed.
    auto remove = qScopeGuard([&] {
        runProgram(QStringLiteral("apt-get"), {QStringLiteral("remove"), QStringLiteral("-y"), QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("DPkg::Lock::Timeout=600"), QStringLiteral("meisi")}, {}, apt);
    });
    for (const char *p : {"/usr/bin/meisi", "/usr/bin/meisi-cli", "/usr/bin/tamsel_setup", "/usr/lib/meisi/tamsel/bin/kankyo_meisi.ini",
                          "/usr/lib/meisi/tamsel/db/sql", "/usr/share/man/man1/meisi-cli.1.gz",
                          "/usr/share/bash-completion/completions/meisi-cli", "/usr/share/applications/jp.tamsel.meisi.desktop",
                          "/usr/share/icons/hicolor/256x256/apps/jp.tamsel.meisi.png"})
        QVERIFY2(QFileInfo::exists(QString::fromLatin1(p)), p);

    // A user who never ran it: the installed meisi-cli on a new roster.
    QTemporaryDir home;
    const QProcessEnvironment e = homeEnvironment(home.path());
    const QString roster = home.filePath(QStringLiteral("新しい名簿.fdb"));
    // Copies the installed template as a new roster in the user's home, owner-only, for a user
    // with no settings yet.
    QVERIFY(QFile::copy(QStringLiteral("/usr/lib/meisi/tamsel/db/meisi.org"), roster));
    QFile(roster).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QString cli = QStringLiteral("/usr/bin/meisi-cli");
    const QStringList on = {QStringLiteral("--roster"), roster};
    // Adding the sample card to the new roster must print the single line "1".
    ProgramRun r = runProgram(cli, on + QStringList{"cards", "add"}, cardLine(kCard), e);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(r.out.trimmed(), QStringLiteral("1"));
    r = runProgram(cli, on + QStringList{"search", "--sei", "山"}, {}, e);
    QVERIFY2(r.exitCode == 0 && r.out.contains(QStringLiteral("山田")), qPrintable(r.out + r.err));
    r = runProgram(cli, on + QStringList{"export", home.filePath(QStringLiteral("全件.xls"))}, {}, e);
    QVERIFY2(r.exitCode == 0 && QFileInfo(home.filePath(QStringLiteral("全件.xls"))).size() > 0, qPrintable(r.err));
    r = runProgram(cli, on + QStringList{"postcards", "--cards", "1", "--pdf", home.filePath(QStringLiteral("はがき.pdf"))}, {}, e);
    QVERIFY2(r.exitCode == 0 && QFileInfo(home.filePath(QStringLiteral("はがき.pdf"))).size() > 0, qPrintable(r.err));
    // The installed CLI must have made the user's settings with the same owner-only modes as the
    // staged program.
    const QString ini = home.filePath(QStringLiteral(".config/meisi/kankyo_meisi.ini"));
    QCOMPARE(modeOf(ini), 0600u);
    QCOMPARE(modeOf(home.filePath(QStringLiteral(".config/meisi"))), 0700u);
    QCOMPARE(modeOf(home.filePath(QStringLiteral(".local/share/meisi"))), 0700u);

    // The installed meisi with no roster yet: its first-start offer.
    QProcessEnvironment gui = e;
    // The offscreen platform lets the GUI run without a display. The test then expects a non-empty
    // image at the MEISI_SHOT path.
    gui.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    gui.insert(QStringLiteral("MEISI_SHOT"), home.filePath(QStringLiteral("first.png")));
    // Blanks the roster path that the CLI runs left in the user's settings, so the GUI finds no
    // roster and opens its first-start screen.
    ProfileFile(ini).write(env::kCurrentDb, env::kPath, QString());
    r = runProgram(QStringLiteral("/usr/bin/meisi"), {}, {}, gui);
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("画面: はじめに")), qPrintable(r.out + r.err));
    QVERIFY(QFileInfo(home.filePath(QStringLiteral("first.png"))).size() > 0);

    // Removed: the users' files stay.
    remove.dismiss();
    const ProgramRun out = runProgram(QStringLiteral("apt-get"), {QStringLiteral("remove"), QStringLiteral("-y"), QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("DPkg::Lock::Timeout=600"),
                                                                 QStringLiteral("meisi")}, {}, apt);
    QVERIFY2(out.exitCode == 0, qPrintable(out.out + out.err));
    // The package's own files are gone, but the user's settings file and roster in HOME stay.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/usr/bin/meisi-cli")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/usr/lib/meisi")));
    QVERIFY(QFileInfo::exists(ini));
    QVERIFY(QFileInfo::exists(roster));
}

QTEST_MAIN(TestPackage)
#include "test_package.moc"
