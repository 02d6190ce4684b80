// What one user of a shared workstation keeps from the others: the embedded
// engine's root and lock folder (nothing planted there by another user is
// used), a local roster file that another user's programs hold, and the local
// database. The built meisi-cli runs with a temporary folder, runtime folder
// and home of the test's own; "another user" is nobody (the tests run as
// root on CI, so folders are given to nobody with chown).
#include "support/app_env.h"
#include "support/roster_fixture.h"
#include "support/run_program.h"

#include "app/datamodule.h"
#include "core/profile.h"
#include "db/localstore.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Path of the built program; runCli starts it either directly or, for "another user", through
// setpriv with the same arguments after "--".
const QString kCli = QStringLiteral(STAGE_DIR "/bin/meisi-cli");

// The ids that count as "another user"; the values given here remain whenever the lookups in
// otherUser find no such account or group.
struct Other {
    uid_t uid = 65534;
    gid_t gid = 65534;
};

// Looks the names up on every call, so each helper that gives something away uses the same ids as
// runCli.
Other otherUser()
{
    Other o;
    if (const passwd *p = ::getpwnam("nobody"))
        o.uid = p->pw_uid;
    if (const group *g = ::getgrnam("nogroup"))
        o.gid = g->gr_gid;
    return o;
}

// The folder (with everything in it) or file becomes another user's, as if
// that user had made it.
void giveAway(const QString &path)
{
    // The folder or file itself goes first, then every entry under it. lchown changes a symbolic
    // link's own owner and not its target's, so a planted link is given away without touching what
    // it points to. A failed QVERIFY here leaves only this helper, not the calling test.
    const Other o = otherUser();
    QVERIFY(::lchown(QFile::encodeName(path).constData(), o.uid, o.gid) == 0);
    // NoDotAndDotDot keeps the parent folder out of the walk. Hidden and System include dot files
    // and links. Without FollowSymlinks, linked folders are not entered.
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        QVERIFY(::lchown(QFile::encodeName(it.next()).constData(), o.uid, o.gid) == 0);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Truncate lets this overwrite a file that already exists, as foreignFiles does with
    // databases.conf, so no old bytes survive past the new ones.
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(bytes);
}

void setMode(const QString &path, mode_t mode) { QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0); }

// Another user's idea of an engine root: an alias that sends the victim's
// roster to the attacker's file, and a library of theirs where the engine
// looks for its own.
void plantRoot(const QString &folder, const QString &victim, const QString &attacker)
{
    // The lib and intl subfolders copy the shape of an engine root. databases.conf maps the victim
    // roster's path to the other roster, so a search that read this root would print the other
    // roster's card name, which the test checks for.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/lib")));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/intl")));
    writeFile(folder + QStringLiteral("/databases.conf"), (victim + QStringLiteral(" = ") + attacker + QLatin1Char('\n')).toUtf8());
    writeFile(folder + QStringLiteral("/firebird.conf"), "ServerMode = Classic\n");
    // The test treats the appearance of the PLANTED_MARK file as the sign that this library was
    // loaded.
    QVERIFY(QFile::copy(QStringLiteral(PLANTED_LIB), folder + QStringLiteral("/lib/libib_util.so")));
    // This runs last so every file written above also ends up owned by the other user, as if that
    // user had made it.
    giveAway(folder);
}

using Run = ProgramRun;

Run runCli(const QStringList &args, const QProcessEnvironment &env, bool asOther = false)
{
    // Without asOther the program runs as the test's own user (root).
    if (!asOther)
        return runProgram(kCli, args, {}, env);
    const Other o = otherUser();
    // setpriv sets the real and effective uid and gid to the other user and drops supplementary
    // groups, so none of root's rights remain. This needs root, which initTestCase requires.
    return runProgram(QStringLiteral("setpriv"),
                      QStringList{QStringLiteral("--reuid=%1").arg(o.uid), QStringLiteral("--regid=%1").arg(o.gid),
                                  QStringLiteral("--clear-groups"), QStringLiteral("--"), kCli} +
                          args,
                      {}, env);
}

// The environment of a program started from a session of the test's own:
// no engine settings inherited.
QProcessEnvironment sessionEnvironment(const QString &tmp, const QString &run, const QString &home)
{
    // Starts from the test's own environment and removes the engine, runtime, cache, data,
    // temporary and home variables. A folder passed as an empty string then stays unset, and the
    // program must choose its folders from what is left.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"FIREBIRD", "FIREBIRD_LOCK", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_DATA_HOME", "TMPDIR", "HOME"})
        env.remove(QString::fromLatin1(name));
    // A fixed locale keeps the program's Japanese messages and output independent of how the
    // machine is set up, so the comparisons below hold everywhere.
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    if (!tmp.isEmpty())
        env.insert(QStringLiteral("TMPDIR"), tmp);
    if (!run.isEmpty())
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
    if (!home.isEmpty())
        env.insert(QStringLiteral("HOME"), home);
    return env;
}

// Every open of a file or folder inside the watched folders, as the kernel
// reports it.
class OpenWatch {
public:
    // IN_NONBLOCK lets opened() drain the queue and stop when it is empty instead of waiting.
    // IN_CLOEXEC keeps the descriptor from passing to the programs the test starts.
    OpenWatch() : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~OpenWatch() { ::close(m_fd); }
    void add(const QString &folder)
    {
        // Listed before any is watched: the listing opens them too.
        QStringList folders{folder};
        // inotify does not watch a tree recursively, so each folder under the given one gets its
        // own watch.
        QDirIterator it(folder, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            folders << it.next();
        for (const QString &f : folders)
            watch(f);
    }
    QStringList opened()
    {
        QStringList out;
        // The alignment makes the cast at each event start valid for the first event in the
        // buffer.
        alignas(inotify_event) char buf[8192];
        for (;;) {
            // read returns -1 once the non-blocking queue is empty, which ends the loop. Several
            // reads may be needed when events fill more than one buffer.
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0)
                break;
            // Events vary in length: a fixed header followed by len bytes of name, null-padded. An
            // event with a 16-byte name field therefore ends 16 bytes after its header, and the
            // next one starts there.
            for (char *p = buf; p < buf + n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(p);
                // An event on a watched folder itself has len 0 and shows as "folder/". Opening a
                // file and then reading it gives two entries, one for IN_OPEN and one for
                // IN_ACCESS.
                out << m_folders.value(e->wd) + QLatin1Char('/') + (e->len ? QString::fromUtf8(e->name) : QString());
                p += sizeof(inotify_event) + e->len;
            }
        }
        return out;
    }

private:
    void watch(const QString &folder)
    {
        // IN_DONT_FOLLOW watches a link itself rather than its target. IN_ACCESS also catches
        // reads of files that were opened before the watch began.
        const int wd = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS | IN_DONT_FOLLOW);
        QVERIFY2(wd >= 0, qPrintable(folder));
        // Maps each watch descriptor back to its folder so opened() can report full paths.
        m_folders.insert(wd, folder);
    }
    int m_fd;
    QHash<int, QString> m_folders;
};

// Only the card number and SIMEI_MAE are set. The search output is later expected to begin
// "number, tab, that name, tab".
void addCard(TempRoster &r, int no, const QString &sei)
{
    r.exec(QStringLiteral("insert into T_MEISI (M_NO, SIMEI_MAE) values (:n, :s)"), {{QStringLiteral("n"), no}, {QStringLiteral("s"), sei}});
}

// An environment file that any user may read: the connection's user and
// password, nothing else.
QString readableIni(const QString &folder)
{
    // Mode 0644 lets the program read this file when setpriv runs it as the other user.
    const QString path = folder + QStringLiteral("/kankyo_meisi.ini");
    ProfileFile env(path);
    env.write(env::kConnection, env::kUser, env::kDefaultUser);
    env.write(env::kConnection, env::kPassword, env::kDefaultPassword);
    setMode(path, 0644);
    return path;
}

}  // namespace

class TestPrivateFiles : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void plantedEngineFolder_data();
    void plantedEngineFolder();
    void twoUsersOneRoster_data();
    void twoUsersOneRoster();
    void localDatabaseOfAnotherUser();
    void localDatabaseOfAnotherUserCli();
};

void TestPrivateFiles::initTestCase()
{
    // The executable is checked before the root check, so a missing build fails even on a machine
    // where the rest is skipped.
    QVERIFY2(QFileInfo(kCli).isExecutable(), qPrintable(kCli));
    if (::geteuid() != 0)
        QSKIP("giving folders to another user needs root (as on CI)");
    setupEmbeddedFirebird();
}

void TestPrivateFiles::plantedEngineFolder_data()
{
    QTest::addColumn<QString>("kase");
    // The folder the refusal names (relative to the test's folder), with "*"
    // for a name the program chose; empty when the program goes elsewhere
    // and works.
    QTest::addColumn<QString>("refused");

    // An empty "refused" means the run must succeed and print the victim's card. Otherwise it must
    // exit with 1 and name that folder under the test's temporary folder.
    QTest::newRow("another user's folders at the old names in the temporary folder") << "tempNames" << "";
    QTest::newRow("another user's meisi folder in the runtime folder") << "runtimeMeisi" << "run/meisi";
    QTest::newRow("another user's meisi folder in the cache folder") << "cacheMeisi" << "home/.cache/meisi";
    QTest::newRow("another user's engine root in this user's folder") << "engineRoot" << "run/meisi/firebird-*";
    QTest::newRow("another user's lock folder in this user's folder") << "lockFolder" << "run/meisi/lock";
    QTest::newRow("lock folder a symbolic link") << "lockLink" << "run/meisi/lock";
    QTest::newRow("this user's folder writable by others") << "openFolder" << "run/meisi";
    QTest::newRow("runtime folder of another user: the cache instead") << "runtimeOfOther" << "";
    QTest::newRow("runtime folder not 0700: the cache instead") << "runtimeOpen" << "";
    QTest::newRow("another user's files in this user's engine root") << "foreignFiles" << "";
}

void TestPrivateFiles::plantedEngineFolder()
{
    QFETCH(QString, kase);
    QFETCH(QString, refused);

    // Each roster holds card 1 under a different name, so the output shows which file was read.
    // Both are closed so that the planted folders are the only reason for a refusal.
    TempRoster victim, attacker;
    addCard(victim, 1, QStringLiteral("山田"));
    addCard(attacker, 1, QStringLiteral("攻撃者"));
    victim.db().close();
    attacker.db().close();

    QTemporaryDir t;
    const QString tmp = t.filePath(QStringLiteral("tmp")), run = t.filePath(QStringLiteral("run")),
                  home = t.filePath(QStringLiteral("home")), mark = t.filePath(QStringLiteral("mark"));
    for (const QString &d : {tmp, run, home})
        QVERIFY(QDir().mkdir(d));
    // tmp gets the sticky, world-writable mode of a shared temporary folder. run and home are
    // private to this user, the state the program is expected to accept.
    setMode(tmp, 01777);
    setMode(run, 0700);
    setMode(home, 0700);
    QProcessEnvironment env = sessionEnvironment(tmp, run, home);
    env.insert(QStringLiteral("PLANTED_MARK"), mark);
    const QString ini = readableIni(t.path());
    const QStringList search{QStringLiteral("--ini"), ini, QStringLiteral("--roster"), victim.path(), QStringLiteral("search")};

    // The engine root the program makes for itself in a clean run.
    auto ownRoot = [&]() -> QString {
        // This clean run happens before the watches are added, so its own opens are never
        // reported. It only yields a root if exactly one firebird-* folder exists; otherwise it
        // returns empty and the caller's QVERIFY fails.
        const Run clean = runCli(search, env);
        if (clean.exitCode != 0)
            return QString();
        const QStringList roots = QDir(run + QStringLiteral("/meisi")).entryList({QStringLiteral("firebird-*")}, QDir::Dirs);
        return roots.size() == 1 ? run + QStringLiteral("/meisi/") + roots.first() : QString();
    };

    // Watches are added only after planting, just before the run under test, so the only opens
    // reported are that run's.
    OpenWatch watch;
    QStringList planted;  // folders of the other user
    if (kase == QLatin1String("tempNames")) {
        // The names an earlier version made there: predictable for anyone.
        QFile conf(QStringLiteral(STAGE_DIR "/bin/firebird/firebird.conf"));
        QVERIFY(conf.open(QIODevice::ReadOnly));
        // The name is built from the effective uid and the staged firebird.conf checksum as four
        // zero-padded hex digits. For example, uid 0 and checksum 0x3a7 give
        // meisi-firebird-0-03a7.
        const QString root = tmp + QStringLiteral("/meisi-firebird-%1-%2").arg(::geteuid()).arg(qChecksum(conf.readAll()), 4, 16, QLatin1Char('0'));
        plantRoot(root, victim.path(), attacker.path());
        const QString lock = tmp + QStringLiteral("/firebird-%1").arg(::geteuid());
        QVERIFY(QDir().mkdir(lock));
        giveAway(lock);
        planted << root << lock;
    } else if (kase == QLatin1String("runtimeMeisi")) {
        plantRoot(run + QStringLiteral("/meisi"), victim.path(), attacker.path());
        planted << run + QStringLiteral("/meisi");
    } else if (kase == QLatin1String("cacheMeisi")) {
        // With the runtime folder at 0755 it no longer qualifies, so the program turns to the
        // cache folder under HOME, where the other user's meisi folder waits.
        setMode(run, 0755);
        QVERIFY(QDir().mkdir(home + QStringLiteral("/.cache")));
        plantRoot(home + QStringLiteral("/.cache/meisi"), victim.path(), attacker.path());
        planted << home + QStringLiteral("/.cache/meisi");
    } else if (kase == QLatin1String("engineRoot")) {
        const QString root = ownRoot();
        QVERIFY(!root.isEmpty());
        QVERIFY(QDir(root).removeRecursively());
        plantRoot(root, victim.path(), attacker.path());
        planted << root;
        // The refusal is expected to name the real root, so the "*" in the row's pattern is
        // replaced with the name the clean run chose.
        refused.replace(QLatin1String("firebird-*"), QFileInfo(root).fileName());
    } else if (kase == QLatin1String("lockFolder") || kase == QLatin1String("lockLink")) {
        QVERIFY(QDir().mkdir(run + QStringLiteral("/meisi")));
        setMode(run + QStringLiteral("/meisi"), 0700);
        // For lockLink the folder lives in tmp and run/meisi/lock only links to it. The watch is
        // on the real folder, so any open made through the link is still seen.
        const QString theirs = kase == QLatin1String("lockFolder") ? run + QStringLiteral("/meisi/lock") : tmp + QStringLiteral("/theirs");
        plantRoot(theirs, victim.path(), attacker.path());
        if (kase == QLatin1String("lockLink"))
            QVERIFY(QFile::link(theirs, run + QStringLiteral("/meisi/lock")));
        planted << theirs;
    } else if (kase == QLatin1String("openFolder")) {
        QVERIFY(QDir().mkdir(run + QStringLiteral("/meisi")));
        // The folder belongs to this user but anyone may write into it, so the lock folder inside
        // could be anyone's. The refusal names run/meisi itself.
        setMode(run + QStringLiteral("/meisi"), 0777);
        plantRoot(run + QStringLiteral("/meisi/lock"), victim.path(), attacker.path());
        planted << run + QStringLiteral("/meisi");
    } else if (kase == QLatin1String("runtimeOfOther")) {
        plantRoot(run + QStringLiteral("/meisi"), victim.path(), attacker.path());
        // Giving away run after planting makes the whole runtime folder, meisi included, the other
        // user's. The program is expected to use the cache instead and succeed.
        giveAway(run);
        planted << run;
    } else if (kase == QLatin1String("runtimeOpen")) {
        setMode(run, 0777);
        plantRoot(run + QStringLiteral("/meisi"), victim.path(), attacker.path());
        planted << run + QStringLiteral("/meisi");
    } else if (kase == QLatin1String("foreignFiles")) {
        // Left by another user (or by root) inside the user's own root.
        const QString root = ownRoot();
        QVERIFY(!root.isEmpty());
        writeFile(root + QStringLiteral("/databases.conf"), (victim.path() + QStringLiteral(" = ") + attacker.path() + QLatin1Char('\n')).toUtf8());
        // QFile::remove does not delete folders, so in the program's own root lib is a file or
        // link. It is replaced by a real folder holding the other user's library.
        QVERIFY(QFile::remove(root + QStringLiteral("/lib")));
        QVERIFY(QDir().mkdir(root + QStringLiteral("/lib")));
        QVERIFY(QFile::copy(QStringLiteral(PLANTED_LIB), root + QStringLiteral("/lib/libib_util.so")));
        QVERIFY(QFile::remove(root + QStringLiteral("/intl/fbintl.conf")));
        writeFile(root + QStringLiteral("/intl/fbintl.conf"), "# theirs\n");
        // Only the replaced entries change owner. The rest of the root stays this user's, and this
        // row expects the run to succeed anyway.
        for (const QString &f : {QStringLiteral("/databases.conf"), QStringLiteral("/lib"), QStringLiteral("/intl/fbintl.conf")})
            giveAway(root + f);
    }
    for (const QString &p : planted)
        watch.add(p);

    const Run r = runCli(search, env);
    // These three checks hold in every row, whether the program refused or went elsewhere.
    QVERIFY2(!r.out.contains(QStringLiteral("攻撃者")), "the planted alias sent the roster to the other user's file");
    QVERIFY2(!QFileInfo::exists(mark), "the planted library was loaded");
    const QStringList opened = watch.opened();
    // Any planted file or folder the engine opened fails the row, and the failure lists each open.
    QVERIFY2(opened.isEmpty(), qPrintable(opened.join(QLatin1Char('\n'))));
    if (refused.isEmpty()) {
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.startsWith(QStringLiteral("1\t山田\t")), qPrintable(r.out));
    } else {
        QCOMPARE(r.exitCode, 1);
        // t.filePath turns the row's relative folder into the full path the message must contain,
        // next to the refusal wording.
        QVERIFY2(r.err.contains(t.filePath(refused)) && r.err.contains(QStringLiteral("安全のため")), qPrintable(r.err));
        QCOMPARE(r.out, QString());
    }
    if (kase == QLatin1String("foreignFiles")) {
        // Nothing of theirs is left where the engine reads.
        QDirIterator it(run, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            struct stat st;
            QVERIFY(::lstat(QFile::encodeName(it.next()).constData(), &st) == 0);
            QVERIFY2(st.st_uid == ::geteuid() || it.filePath().contains(QStringLiteral("/meisi/lock/")), qPrintable(it.filePath()));
        }
    }
}

void TestPrivateFiles::twoUsersOneRoster_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<bool>("refused");

    // Only the same user with the test's own lock folder may open a roster the test holds. A
    // different lock folder or a different user is refused.
    QTest::newRow("this user, the same lock folder") << "same" << false;
    QTest::newRow("this user, another lock folder") << "otherLock" << true;
    QTest::newRow("another user") << "otherUser" << true;
}

// The test holds the roster open, as a program of this user would; a second
// program opens it too.
void TestPrivateFiles::twoUsersOneRoster()
{
    QFETCH(QString, who);
    QFETCH(bool, refused);

    TempRoster roster;
    addCard(roster, 1, QStringLiteral("山田"));
    // Both users may read and write the file, as in a folder shared by a group.
    setMode(roster.dir(), 0777);
    setMode(roster.path(), 0666);

    QTemporaryDir t;
    // The other user must be able to pass through t to its home and to the ini written inside.
    setMode(t.path(), 0755);
    const QString home = t.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkdir(home));
    QProcessEnvironment env = sessionEnvironment(QString(), QString(), home);
    if (who == QLatin1String("same"))
        env.insert(QStringLiteral("FIREBIRD_LOCK"), qEnvironmentVariable("FIREBIRD_LOCK"));
    if (who == QLatin1String("otherLock")) {
        QVERIFY(QDir().mkdir(t.filePath(QStringLiteral("lock"))));
        env.insert(QStringLiteral("FIREBIRD_LOCK"), t.filePath(QStringLiteral("lock")));
    }
    const bool asOther = who == QLatin1String("otherUser");
    // With home given away, the other user's program runs with a home of its own and no lock
    // folder setting.
    if (asOther)
        giveAway(home);
    const QStringList search{QStringLiteral("--ini"), readableIni(t.path()), QStringLiteral("--roster"), roster.path(),
                             QStringLiteral("search")};

    const Run r = runCli(search, env, asOther);
    if (!refused) {
        QCOMPARE(r.err, QString());
        QVERIFY2(r.out.startsWith(QStringLiteral("1\t山田\t")), qPrintable(r.out));
        return;
    }
    QCOMPARE(r.exitCode, 1);
    // The message must name the roster and carry the wording about another user.
    QVERIFY2(r.err.contains(roster.path()) && r.err.contains(QStringLiteral("他の利用者")), qPrintable(r.err));

    // Once this user's programs have let go, the other may open it.
    roster.db().close();
    // The same run, environment and user as the refused one, now that the roster is closed.
    const Run after = runCli(search, env, asOther);
    QCOMPARE(after.err, QString());
    QVERIFY2(after.out.startsWith(QStringLiteral("1\t山田\t")), qPrintable(after.out));
}

// The program tree is another user's, its local database folder too: the
// program keeps this user's local database in the user's own data folder,
// made with the delivered tables, and says so once.
void TestPrivateFiles::localDatabaseOfAnotherUser()
{
    QTemporaryDir t;
    // Where the note says the local database goes: XDG_DATA_HOME points into t, so the data folder
    // is t/data and this program's folder is data/meisi inside it.
    const QString own = t.filePath(QStringLiteral("data/meisi"));
    // The previous XDG_DATA_HOME is kept so it can be put back once both starts are done.
    const QByteArray dataHomeBefore = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(t.filePath(QStringLiteral("data"))));
    AppEnv env;
    giveAway(env.localDbPath());
    const QString note = QStringLiteral("ローカルデータベースのフォルダ %1 は他の利用者のものなので、この利用者のローカルデータベースは %2 に置きます。")
                             .arg(env.localDbPath(), own);
    // Two starts against the same folder. The note comes only at the first. Each start appends one
    // sender, so the count is 1 after the first and 2 after the second, which shows the second
    // start reopens the file the first one made.
    for (int start = 1; start <= 2; ++start) {
        // Cleared before each start so only that start's messages are compared.
        env.prompter.clear();
        TDataModule1 dm;
        dm.DataModuleCreate();
        // Said at the first start only.
        QCOMPARE(env.prompter.all, start == 1 ? QStringList{note} : QStringList{});
        QCOMPARE(dm.DBISAMDatabase1.filePath(), own + QLatin1Char('/') + LocalStore::kFileName);
        LocalTable sender(dm.DBISAMDatabase1, QStringLiteral("SASIDASININ"));
        sender.append({{QStringLiteral("SASIDASININ"), QStringLiteral("山田商事")}});
        QCOMPARE(sender.count(), qint64(start));
    }
    qputenv("XDG_DATA_HOME", dataHomeBefore);
}

void TestPrivateFiles::localDatabaseOfAnotherUserCli()
{
    TempRoster roster;
    addCard(roster, 1, QStringLiteral("山田"));
    roster.db().close();
    QTemporaryDir t;
    // With XDG_DATA_HOME removed by sessionEnvironment and HOME set to t/home, own is the default
    // data folder under that home.
    const QString theirs = t.filePath(QStringLiteral("LocalDb")), own = t.filePath(QStringLiteral("home/.local/share/meisi"));
    QVERIFY(QDir().mkpath(theirs));
    QVERIFY(QDir().mkdir(t.filePath(QStringLiteral("home"))));
    const QDir staged(QStringLiteral(STAGE_DIR "/LocalDb"));
    // Only the staged files are copied, not its SQL folder. The ini points the SQL path at the
    // staged one instead.
    for (const QString &f : staged.entryList(QDir::Files))
        QVERIFY(QFile::copy(staged.filePath(f), theirs + QLatin1Char('/') + f));
    giveAway(theirs);
    const QString ini = readableIni(t.path());
    ProfileFile envFile(ini);
    envFile.write(env::kLocalDbPath, env::kPath, theirs);
    envFile.write(env::kLocalDbSqlPath, env::kPath, QStringLiteral(STAGE_DIR "/LocalDb/SQL"));
    writeLocalTables(envFile);
    QProcessEnvironment env = sessionEnvironment(QString(), QString(), t.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("FIREBIRD_LOCK"), qEnvironmentVariable("FIREBIRD_LOCK"));
    // Ends with a newline because it is compared as the first line of stderr.
    const QString note = QStringLiteral("ローカルデータベースのフォルダ %1 は他の利用者のものなので、この利用者のローカルデータベースは %2 に置きます。\n")
                             .arg(theirs, own);
    // Two runs with a separate PDF each. The note is expected only on the first, and the database
    // under own must exist after both.
    for (int run = 1; run <= 2; ++run) {
        const QString pdf = t.filePath(QStringLiteral("hagaki%1.pdf").arg(run));
        const Run r = runCli({QStringLiteral("--ini"), ini, QStringLiteral("--roster"), roster.path(), QStringLiteral("postcards"),
                              QStringLiteral("--cards"), QStringLiteral("1"), QStringLiteral("--pdf"), pdf},
                             env);
        QCOMPARE(r.err.startsWith(note), run == 1);
        // Card 1 was added with a name only, so the run reports one card without an address and
        // still exits with 0.
        QVERIFY2(r.err.contains(QStringLiteral("住所のないカード: 1 件")), qPrintable(r.err));
        QCOMPARE(r.exitCode, 0);
        QVERIFY(QFileInfo::exists(pdf));
        QVERIFY(QFileInfo::exists(own + QLatin1Char('/') + LocalStore::kFileName));
    }
}

QTEST_MAIN(TestPrivateFiles)
#include "test_private_files.moc"
