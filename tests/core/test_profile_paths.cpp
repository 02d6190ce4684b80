// The environment file (profile format, code page 932) and the drive map.
#include "core/error.h"
#include "core/paths.h"
#include "core/profile.h"
#include "core/text.h"
#include "support/drive_map.h"

#include <QtTest>

namespace {

// Encodes to code page 932, the form the environment file holds on disk.
QByteArray sjis(const QString &s) { return cp932::encode(s); }

// Returns an empty array when the file cannot be opened, so a missing file compares as empty.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// A failed check returns from this helper only; the failure is recorded and the caller goes on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The environment file as shipped; these tests read it or copy it, and never write to it.
const QString kDelivered = QStringLiteral(SOURCE_DIR "/dist/tamsel/bin/kankyo_meisi.ini");

}  // namespace

class TestProfilePaths : public QObject {
    Q_OBJECT

private slots:
    void writeKeepsOtherBytes_data();
    void writeKeepsOtherBytes();
    void missingFileCreated();
    void missingFolderRefused();
    void read_data();
    void read();
    void japaneseSectionsRoundTrip();
    void readOnlyRefused();
    void permissionsKept();
    void ownerOnlyFile_data();
    void ownerOnlyFile();
    void unencodableValueLosesNothing();
    void localTables_data();
    void localTables();
    void deliveredFile();

    void movePathToDrive_data();
    void movePathToDrive();
    void moveEnvironment();
    void resolve_data();
    void resolve();
    void resolveThroughLinkAndToWindows();
    void driveLetters();
    void profileThroughDriveMap();
};

void TestProfilePaths::writeKeepsOtherBytes_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // Comments, blank lines, a commented-out PATH, a padded key spelled otherwise and CRLF
    // endings: everything a write must leave alone.
    const QByteArray file = sjis(QStringLiteral(
        "; 環境ファイル\r\n"
        "[カレントデータベース]\r\n"
        "PATH=D:\\tamsel\\db\\meisi.fdb\r\n"
        "\r\n"
        "  ;PATH=コメント\r\n"
        "[ローカルＤＢパス]\r\n"
        " Path = D:\\tamsel\\LocalDb  \r\n"
        "other=1\r\n"
        "\r\n"
        "[ローカルテーブル]\r\n"
        "1=Msyosai_kensaku\r\n"));

    // Only the bytes of the value change.
    QTest::newRow("replace a value, other lines stay")
        << file << QStringLiteral("カレントデータベース") << QStringLiteral("PATH") << QStringLiteral("E:\\x.fdb")
        << QByteArray(file).replace(sjis(QStringLiteral("PATH=D:\\tamsel\\db\\meisi.fdb")), "PATH=E:\\x.fdb");
    // The key matches ignoring case. The leading blank and the key as spelled, with its blank
    // before =, stay; the old value and its blanks go, giving " Path =E:\L".
    QTest::newRow("key spelled otherwise in the file keeps its spelling and spaces")
        << file << QStringLiteral("ローカルＤＢパス") << QStringLiteral("PATH") << QStringLiteral("E:\\L")
        << QByteArray(file).replace(" Path = D:\\tamsel\\LocalDb  \r\n", " Path =E:\\L\r\n");
    // A new key goes after the section's last entry, before the blank line that follows, and its
    // value keeps its blanks.
    QTest::newRow("new key goes after the section's last entry")
        << file << QStringLiteral("ローカルＤＢパス") << QStringLiteral("NEW") << QStringLiteral(" v ")
        << QByteArray(file).replace("other=1\r\n", "other=1\r\nNEW= v \r\n");
    // A missing section is appended at the end with the file's CRLF endings.
    QTest::newRow("new section at the end")
        << file << QStringLiteral("データベース接続") << QStringLiteral("USER") << QStringLiteral("sysdba")
        << file + sjis(QStringLiteral("[データベース接続]\r\nUSER=sysdba\r\n"));
    // An empty value writes "1=" and reads back as empty, not as the default.
    QTest::newRow("empty value")
        << file << QStringLiteral("ローカルテーブル") << QStringLiteral("1") << QString()
        << QByteArray(file).replace("1=Msyosai_kensaku", "1=");

    const QByteArray lf = "[a]\nk=1\n\n[b]\nk=2";
    // Section and key match ignoring case; only k of [b] changes and the missing final line end
    // stays missing.
    QTest::newRow("same key in another section stays; no final line end")
        << lf << QStringLiteral("B") << QStringLiteral("K") << QStringLiteral("3") << QByteArray("[a]\nk=1\n\n[b]\nk=3");
    // A last line without an end first gets one, then the new line ends with LF like the rest.
    QTest::newRow("new key in the last section without a final line end")
        << lf << QStringLiteral("b") << QStringLiteral("n") << QStringLiteral("4") << QByteArray("[a]\nk=1\n\n[b]\nk=2\nn=4\n");
    // The file uses LF, so the appended section does too.
    QTest::newRow("line ends follow the file")
        << lf << QStringLiteral("c") << QStringLiteral("k") << QStringLiteral("5") << QByteArray("[a]\nk=1\n\n[b]\nk=2\n[c]\nk=5\n");
    // A section with no entries gets the key right after its header; the blank line below stays.
    QTest::newRow("section without entries")
        << QByteArray("[a]\r\n\r\n[b]\r\n") << QStringLiteral("a") << QStringLiteral("k") << QStringLiteral("1")
        << QByteArray("[a]\r\nk=1\r\n\r\n[b]\r\n");
    // Bytes that do not decode are written back exactly as they were.
    QTest::newRow("bytes that are no code page 932 stay")
        << QByteArray("\xFF\xFE junk\r\n[a]\r\nk=1\r\n") << QStringLiteral("a") << QStringLiteral("k") << QStringLiteral("2")
        << QByteArray("\xFF\xFE junk\r\n[a]\r\nk=2\r\n");
}

void TestProfilePaths::writeKeepsOtherBytes()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kankyo_meisi.ini"));
    writeAll(path, before);
    ProfileFile(path).write(section, key, value);
    QCOMPARE(readAll(path), after);
    // Reading with a distinct default proves the written value, even an empty one, is found.
    QCOMPARE(ProfileFile(path).read(section, key, QStringLiteral("<none>")), value);
    // Only the ini file is left: the write leaves no temporary or backup beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("kankyo_meisi.ini")});
}

void TestProfilePaths::missingFileCreated()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kankyo_meisi.ini"));
    ProfileFile f(path);
    // A missing file reads as the default.
    QCOMPARE(f.read(env::kCurrentDb, env::kPath, QStringLiteral("def")), QStringLiteral("def"));
    // The first write creates the file in code page 932 with CRLF.
    f.write(env::kCurrentDb, env::kPath, QStringLiteral("C:\\tamsel\\db\\meisi.fdb"));
    QCOMPARE(readAll(path), sjis(QStringLiteral("[カレントデータベース]\r\nPATH=C:\\tamsel\\db\\meisi.fdb\r\n")));
    // A second section is appended without disturbing the first.
    f.write(env::kLocalDbPath, env::kPath, QStringLiteral("C:\\tamsel\\LocalDb"));
    QCOMPARE(f.read(env::kCurrentDb, env::kPath), QStringLiteral("C:\\tamsel\\db\\meisi.fdb"));
    QCOMPARE(f.read(env::kLocalDbPath, env::kPath), QStringLiteral("C:\\tamsel\\LocalDb"));
}

void TestProfilePaths::missingFolderRefused()
{
    QTemporaryDir dir;
    ProfileFile f(dir.filePath(QStringLiteral("nowhere/kankyo_meisi.ini")));
    // A folder that does not exist is not created; the write throws AppError instead.
    QVERIFY_THROWS_EXCEPTION(AppError, f.write(QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("v")));
}

void TestProfilePaths::read_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("exact") << QStringLiteral("Settings") << QStringLiteral("Path") << QStringLiteral("C:\\a");
    // Section and key both match ignoring case.
    QTest::newRow("section and key in other case") << QStringLiteral("SETTINGS") << QStringLiteral("pATH") << QStringLiteral("C:\\a");
    // Case folding covers full-width letters: ｄｂ matches the file's ＤＢ.
    QTest::newRow("full-width letters in other case") << QStringLiteral("ローカルｄｂパス") << QStringLiteral("path") << QStringLiteral("X");
    // Blanks inside and around the value are kept.
    QTest::newRow("value not trimmed") << QStringLiteral("settings") << QStringLiteral("spaced") << QStringLiteral("  two  words ");
    // Blanks and the tab around the key are ignored.
    QTest::newRow("key side trimmed") << QStringLiteral("settings") << QStringLiteral("padded") << QStringLiteral("v");
    // Only the first = splits key from value.
    QTest::newRow("value holding =") << QStringLiteral("settings") << QStringLiteral("eq") << QStringLiteral("a=b");
    QTest::newRow("empty value is empty, not the default") << QStringLiteral("settings") << QStringLiteral("empty") << QString();
    // A line starting with ; is no entry.
    QTest::newRow("comment is no key") << QStringLiteral("settings") << QStringLiteral(";hidden") << QStringLiteral("<def>");
    QTest::newRow("key of another section") << QStringLiteral("settings") << QStringLiteral("only") << QStringLiteral("<def>");
    QTest::newRow("missing section") << QStringLiteral("nothing") << QStringLiteral("path") << QStringLiteral("<def>");
    QTest::newRow("Japanese value") << QStringLiteral("settings") << QStringLiteral("名前") << QStringLiteral("髙橋①～");
    // The name must be read as whole characters; a byte scan stopping at ] would cut it, and the
    // expected 1 shows it is read whole.
    QTest::newRow("trail byte like ] in the name") << QStringLiteral("ゾ") << QStringLiteral("k") << QStringLiteral("1");
}

void TestProfilePaths::read()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    writeAll(path, sjis(QStringLiteral(
        "[Settings]\r\n"
        "Path=C:\\a\r\n"
        "spaced=  two  words \r\n"
        "  padded\t =v\r\n"
        "eq=a=b\r\n"
        "empty=\r\n"
        ";hidden=1\r\n"
        "名前=髙橋①～\r\n"
        "[ローカルＤＢパス]\r\n"
        "PATH=X\r\n"
        "[other]\r\n"
        "only=1\r\n"
        "[ゾ]\r\n"
        "k=1\r\n")));
    QCOMPARE(ProfileFile(path).read(section, key, QStringLiteral("<def>")), expected);
}

void TestProfilePaths::japaneseSectionsRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kankyo_meisi.ini"));
    ProfileFile f(path);
    const QStringList sections = {env::kCurrentDb, env::kLocalDbPath, env::kLocalDbSqlPath, env::kLocalTables, env::kConnection};
    // Five sections written in turn through the same ProfileFile.
    for (const QString &s : sections)
        f.write(s, QStringLiteral("KEY"), s + QStringLiteral("の値"));
    const QByteArray bytes = readAll(path);
    for (const QString &s : sections) {
        // Each header is stored in code page 932, never in UTF-8.
        QVERIFY2(bytes.contains('[' + sjis(s) + ']'), qPrintable(s));
        QVERIFY(!bytes.contains(s.toUtf8()));
        // Read back with the key in lower case.
        QCOMPARE(f.read(s, QStringLiteral("key")), s + QStringLiteral("の値"));
    }
    // The full-width letters are what the file holds, not their ASCII forms.
    QVERIFY(bytes.contains(sjis(QStringLiteral("ＤＢ＿ＳＱＬ"))));
    // No ASCII DB appears anywhere, so the full-width letters are not folded on writing.
    QVERIFY(!bytes.contains("DB"));
}

void TestProfilePaths::readOnlyRefused()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p_vantor_p.INI"));
    const QByteArray before = "[a]\r\nk=1\r\n";
    writeAll(path, before);
    // Every write bit is removed.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    try {
        ProfileFile(path).write(QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("2"));
        QFAIL("a read-only file was written");
    } catch (const AppError &e) {
        // The message says the file is read-only and names it.
        QVERIFY2(e.message().contains(QStringLiteral("読み取り専用")), qPrintable(e.message()));
        QVERIFY2(e.message().contains(QStringLiteral("p_vantor_p.INI")), qPrintable(e.message()));
    }
    // The refused write changed neither the bytes nor the permissions.
    QCOMPARE(readAll(path), before);
    QCOMPARE(QFile::permissions(path) & QFileDevice::WriteOwner, QFileDevice::Permissions());
}

void TestProfilePaths::permissionsKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    writeAll(path, "[a]\nk=1\n");
    const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(path, perms));
    ProfileFile(path).write(QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("2"));
    QCOMPARE(readAll(path), QByteArray("[a]\nk=2\n"));
    // The User bits follow the current user's access rather than the stored mode, so they are
    // masked out before comparing.
    QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser), perms);
}

void TestProfilePaths::ownerOnlyFile_data()
{
    QTest::addColumn<int>("before");  // octal permission bits; -1: no file yet
    QTest::newRow("new file") << -1;
    QTest::newRow("readable by all") << 0644;
    QTest::newRow("group may write") << 0664;
    QTest::newRow("already owner-only") << 0600;
}

// A file holding a password is the owner's alone after every write, and no
// one else could read the new text while it was being written.
void TestProfilePaths::ownerOnlyFile()
{
    QFETCH(int, before);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kankyo_meisi.ini"));
    if (before >= 0) {
        writeAll(path, "[a]\r\nk=1\r\n");
        // Converts octal mode bits to Qt's layout of one hex digit per class: 0644 gives 0600 << 6
        // = ReadOwner|WriteOwner, 040 << 1 = ReadGroup and 04 = ReadOther.
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions::fromInt(
                                                (before & 0700) << 6 | (before & 070) << 1 | (before & 07))));
    }
    // With true as the second argument, the write is expected to leave the file owner-only.
    ProfileFile(path, true).write(QStringLiteral("データベース接続"), QStringLiteral("PASSWORD"), QStringLiteral("秘密"));
    QCOMPARE(ProfileFile(path).read(QStringLiteral("データベース接続"), QStringLiteral("PASSWORD")), QStringLiteral("秘密"));
    const auto stored = QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    // Whatever the bits were before, only owner read and write remain.
    QCOMPARE(stored, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Nothing is left beside it (the temporary file went with the rename).
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kankyo_meisi.ini")});
}

void TestProfilePaths::unencodableValueLosesNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ini"));
    const QByteArray before = "[a]\r\nk=1\r\n";
    writeAll(path, before);
    ProfileFile f(path);
    // The emoji has no code page 932 form, so EncodeError is thrown.
    QVERIFY_THROWS_EXCEPTION(EncodeError, f.write(QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("😀")));
    // A line break in the value would start a new section; refused.
    QVERIFY_THROWS_EXCEPTION(AppError, f.write(QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("1\r\n[b]")));
    // A key holding = would split differently on reading; refused.
    QVERIFY_THROWS_EXCEPTION(AppError, f.write(QStringLiteral("a"), QStringLiteral("k=x"), QStringLiteral("1")));
    // None of the three refused writes touched the file.
    QCOMPARE(readAll(path), before);
}

void TestProfilePaths::localTables_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("tables");
    // Keys are taken as 1, 2, 3 and so on; the list stops at the first missing number, so 4 is
    // never reached.
    QTest::newRow("ends at the missing 3") << QStringLiteral("1=Msyosai_kensaku\r\n2=catg_kensaku\r\n4=kanren_1\r\n")
                                           << QStringList{QStringLiteral("Msyosai_kensaku"), QStringLiteral("catg_kensaku")};
    // An empty value ends the list like a missing key.
    QTest::newRow("ends at an empty key") << QStringLiteral("1=a\r\n2=\r\n3=c\r\n") << QStringList{QStringLiteral("a")};
    QTest::newRow("no 1, no tables") << QStringLiteral("2=b\r\n") << QStringList{};
    // The numbers give the order, not the lines.
    QTest::newRow("order of the keys, not of the lines") << QStringLiteral("2=b\r\n1=a\r\n") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QString hundred;
    QStringList ninetyNine;
    for (int i = 1; i <= 100; ++i) {
        hundred += QStringLiteral("%1=t%1\r\n").arg(i);
        if (i <= 99)
            ninetyNine << QStringLiteral("t%1").arg(i);
    }
    // 100 keys, but only 1 to 99 become tables.
    QTest::newRow("at most 99") << hundred << ninetyNine;
}

void TestProfilePaths::localTables()
{
    QFETCH(QString, body);
    QFETCH(QStringList, tables);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kankyo_meisi.ini"));
    writeAll(path, sjis(QStringLiteral("[ローカルテーブル]\r\n") + body + QStringLiteral("[next]\r\n5=x\r\n")));
    QCOMPARE(env::localTables(ProfileFile(path)), tables);
}

void TestProfilePaths::deliveredFile()
{
    const QByteArray bytes = readAll(kDelivered);
    QVERIFY(!bytes.isEmpty());
    // Code page 932 on disk: decodes and encodes back to the same bytes, and is not UTF-8.
    QCOMPARE(sjis(cp932::decode(bytes)), bytes);
    // The UTF-8 form of ローカル must not appear.
    QVERIFY(!bytes.contains(QStringLiteral("ローカル").toUtf8()));
    ProfileFile f(kDelivered);
    QCOMPARE(f.read(env::kCurrentDb, env::kPath), QStringLiteral("C:\\tamsel\\db\\meisi.fdb"));
    QCOMPARE(f.read(env::kLocalDbPath, env::kPath), QStringLiteral("C:\\tamsel\\LocalDb"));
    QCOMPARE(f.read(env::kLocalDbSqlPath, env::kPath), QStringLiteral("C:\\tamsel\\LocalDb\\SQL\\"));
    QCOMPARE(f.read(env::kConnection, env::kUser), env::kDefaultUser);
    QCOMPARE(f.read(env::kConnection, env::kPassword), env::kDefaultPassword);
    // Eight tables, in key order.
    QCOMPARE(env::localTables(f),
             (QStringList{QStringLiteral("Msyosai_kensaku"), QStringLiteral("catg_kensaku"), QStringLiteral("kanren_1"),
                          QStringLiteral("catg_itiran"), QStringLiteral("catgchk_no"), QStringLiteral("catgchk_name"),
                          QStringLiteral("JYUSYO_ATESAKI"), QStringLiteral("SASIDASININ")}));
    // Spelled exactly: full-width ＤＢ, ＿, ＳＱＬ.
    for (const QString &s : {env::kCurrentDb, env::kLocalDbPath, env::kLocalDbSqlPath, env::kLocalTables, env::kConnection})
        QVERIFY2(bytes.contains('[' + sjis(s) + "]\r\n"), qPrintable(s));
}

void TestProfilePaths::movePathToDrive_data()
{
    QTest::addColumn<QString>("drive");
    QTest::addColumn<QString>("old");
    QTest::addColumn<QString>("moved");
    // The first character is replaced by the drive letter.
    QTest::newRow("E: install") << QStringLiteral("E") << QStringLiteral("D:\\tamsel\\db\\meisi.fdb") << QStringLiteral("E:\\tamsel\\db\\meisi.fdb");
    QTest::newRow("folder with trailing separator") << QStringLiteral("F") << QStringLiteral("C:\\tamsel\\LocalDb\\SQL\\") << QStringLiteral("F:\\tamsel\\LocalDb\\SQL\\");
    // An empty value becomes the bare letter.
    QTest::newRow("empty value") << QStringLiteral("E") << QString() << QStringLiteral("E");
    QTest::newRow("one character") << QStringLiteral("E") << QStringLiteral("D") << QStringLiteral("E");
    // The first character is replaced whatever it is, so the server name loses its s.
    QTest::newRow("server name is moved too") << QStringLiteral("E") << QStringLiteral("server:/db/x.fdb") << QStringLiteral("Eerver:/db/x.fdb");
    const QString v101 = QStringLiteral("D:\\") + QString(98, QLatin1Char('a'));
    // Exactly 101 characters: the letter plus characters 2 to 101, nothing lost.
    QTest::newRow("101 characters stay whole") << QStringLiteral("E") << v101 << QStringLiteral("E") + v101.mid(1);
    QString v110 = QStringLiteral("D:\\");
    for (int i = 0; v110.size() < 110; ++i)
        v110 += QChar(u'0' + i % 10);
    // 110 characters: the letter plus the next 100, 101 in all; the last 9 are dropped.
    QTest::newRow("110 characters keep 2..101") << QStringLiteral("E") << v110 << QStringLiteral("E") + v110.mid(1, 100);
    QTest::newRow("double-byte characters count one each")
        << QStringLiteral("E") << QStringLiteral("D:\\") + QString(120, QChar(0x540D)) << QStringLiteral("E:\\") + QString(98, QChar(0x540D));
}

void TestProfilePaths::movePathToDrive()
{
    QFETCH(QString, drive);
    QFETCH(QString, old);
    QFETCH(QString, moved);
    const QString got = paths::movePathToDrive(drive.at(0), old);
    QCOMPARE(got, moved);
    // No row may give more than 101 characters.
    QVERIFY(got.size() <= 101);
}

void TestProfilePaths::moveEnvironment()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kankyo_meisi.ini"));
    const QByteArray delivered = readAll(kDelivered);
    writeAll(path, delivered);
    ProfileFile f(path);
    // Only the PATH values of the delivered file begin with C:\, so the expected bytes are the
    // delivered ones with each drive letter swapped.
    paths::moveEnvironmentToDrive(f, QLatin1Char('E'));
    QByteArray expected = delivered;
    expected.replace("PATH=C:\\", "PATH=E:\\");
    QCOMPARE(readAll(path), expected);

    // Sections missing from the file: each PATH becomes the bare letter.
    const QString bare = dir.filePath(QStringLiteral("bare.ini"));
    writeAll(bare, sjis(QStringLiteral("[ローカルテーブル]\r\n1=a\r\n")));
    ProfileFile b(bare);
    paths::moveEnvironmentToDrive(b, QLatin1Char('G'));
    // Each missing section is appended in order with PATH set to the bare letter, as an empty
    // value moves.
    QCOMPARE(readAll(bare), sjis(QStringLiteral("[ローカルテーブル]\r\n1=a\r\n[カレントデータベース]\r\nPATH=G\r\n"
                                                "[ローカルＤＢパス]\r\nPATH=G\r\n[ローカルＤＢ＿ＳＱＬパス]\r\nPATH=G\r\n")));
}

void TestProfilePaths::resolve_data()
{
    QTest::addColumn<QString>("windows");
    QTest::addColumn<QString>("expected");  // <map> stands for the drive map folder
    // The drive letter becomes a lower-case folder under the map root.
    QTest::newRow("exact case") << QStringLiteral("D:\\Tamsel\\DB\\meisi.fdb") << QStringLiteral("<map>/d/Tamsel/DB/meisi.fdb");
    // Each component is matched against the disk ignoring case, and the disk's spelling is
    // returned.
    QTest::newRow("other case, each component") << QStringLiteral("d:\\TAMSEL\\db\\MEISI.FDB") << QStringLiteral("<map>/d/Tamsel/DB/meisi.fdb");
    // Both both and BOTH exist, so the exact spelling wins in either case.
    QTest::newRow("exact name preferred") << QStringLiteral("D:\\Tamsel\\both\\x") << QStringLiteral("<map>/d/Tamsel/both/x");
    QTest::newRow("exact name preferred, upper") << QStringLiteral("D:\\Tamsel\\BOTH\\x") << QStringLiteral("<map>/d/Tamsel/BOTH/x");
    // From the first missing component on, the rest is kept as written.
    QTest::newRow("missing rest kept as written") << QStringLiteral("D:\\tamsel\\New\\Sub\\f.fdb") << QStringLiteral("<map>/d/Tamsel/New/Sub/f.fdb");
    QTest::newRow("trailing separator kept") << QStringLiteral("D:\\tamsel\\localdb\\SQL\\") << QStringLiteral("<map>/d/Tamsel/LocalDb/SQL/");
    QTest::newRow("forward slashes") << QStringLiteral("D:/tamsel/db") << QStringLiteral("<map>/d/Tamsel/DB");
    QTest::newRow("bare drive") << QStringLiteral("E:") << QStringLiteral("<map>/e");
    // A drive root gives the drive's folder without a final separator.
    QTest::newRow("drive root") << QStringLiteral("e:\\") << QStringLiteral("<map>/e");
    // A doubled separator is collapsed.
    QTest::newRow("doubled separator") << QStringLiteral("D:\\tamsel\\\\Rave\\Project_meisi.rav") << QStringLiteral("<map>/d/Tamsel/Rave/Project_meisi.rav");
    // A drive without a folder in the map still maps to its lower-case name.
    QTest::newRow("drive not in the map") << QStringLiteral("Q:\\tamsel") << QStringLiteral("<map>/q/tamsel");
    QTest::newRow("native absolute unchanged") << QStringLiteral("/tmp/X/meisi.fdb") << QStringLiteral("/tmp/X/meisi.fdb");
    QTest::newRow("native relative unchanged") << QStringLiteral("db\\meisi.fdb") << QStringLiteral("db\\meisi.fdb");
    // A server prefix is no drive letter, so the text stays as it is.
    QTest::newRow("server name unchanged") << QStringLiteral("server:D:\\x.fdb") << QStringLiteral("server:D:\\x.fdb");
}

void TestProfilePaths::resolve()
{
    QFETCH(QString, windows);
    QFETCH(QString, expected);
    TempDriveMap map({QStringLiteral("d"), QStringLiteral("e")});
    QDir root(map.root());
    QVERIFY(root.mkpath(QStringLiteral("d/Tamsel/DB")));
    QVERIFY(root.mkpath(QStringLiteral("d/Tamsel/LocalDb/SQL")));
    QVERIFY(root.mkpath(QStringLiteral("d/Tamsel/Rave")));
    QVERIFY(root.mkpath(QStringLiteral("d/Tamsel/both")));
    QVERIFY(root.mkpath(QStringLiteral("d/Tamsel/BOTH")));
    writeAll(root.filePath(QStringLiteral("d/Tamsel/DB/meisi.fdb")), "x");
    writeAll(root.filePath(QStringLiteral("d/Tamsel/Rave/Project_meisi.rav")), "x");
    // The placeholder stands for the map's root in the expected text.
    QCOMPARE(paths::resolve(windows), QString(expected).replace(QStringLiteral("<map>"), map.root()));
}

void TestProfilePaths::resolveThroughLinkAndToWindows()
{
    QTemporaryDir elsewhere;
    QVERIFY(QDir(elsewhere.path()).mkpath(QStringLiteral("Tamsel/bin")));
    TempDriveMap map({QStringLiteral("c")});
    // Drive e is linked to a folder outside the map.
    map.addDrive(QStringLiteral("e"), elsewhere.path());

    // Tamsel and bin are matched ignoring case inside the linked folder; the missing file name is
    // kept as written.
    QCOMPARE(paths::resolve(QStringLiteral("E:\\TAMSEL\\Bin\\kankyo_meisi.ini")), map.root() + QStringLiteral("/e/Tamsel/bin/kankyo_meisi.ini"));
    // Back to a Windows path, whether named through the map or through the link's target.
    QCOMPARE(paths::toWindows(map.root() + QStringLiteral("/e/Tamsel/bin")), QStringLiteral("E:\\Tamsel\\bin"));
    // Through the link's target too, and the final separator is kept.
    QCOMPARE(paths::toWindows(QFileInfo(elsewhere.path()).canonicalFilePath() + QStringLiteral("/Tamsel/bin/")), QStringLiteral("E:\\Tamsel\\bin\\"));
    // The drive folder itself gives the drive root.
    QCOMPARE(paths::toWindows(map.root() + QStringLiteral("/c")), QStringLiteral("C:\\"));
    QCOMPARE(paths::toWindows(QStringLiteral("/usr/share")), QStringLiteral("/usr/share"));
    // cc is no single letter, so the path stays native.
    QCOMPARE(paths::toWindows(map.root() + QStringLiteral("/cc/x")), map.root() + QStringLiteral("/cc/x"));
    // toWindows and resolve give back the same path.
    QCOMPARE(paths::resolve(paths::toWindows(map.root() + QStringLiteral("/e/Tamsel/bin"))), map.root() + QStringLiteral("/e/Tamsel/bin"));
}

void TestProfilePaths::driveLetters()
{
    QTemporaryDir elsewhere;
    TempDriveMap map({QStringLiteral("d"), QStringLiteral("c")});
    map.addDrive(QStringLiteral("e"), elsewhere.path());
    map.addDrive(QStringLiteral("x"), map.root() + QStringLiteral("/does-not-exist"));  // a dangling link is no drive
    QDir root(map.root());
    QVERIFY(root.mkpath(QStringLiteral("gg")));
    QVERIFY(root.mkpath(QStringLiteral("H")));
    writeAll(root.filePath(QStringLiteral("f")), "not a folder");
    // Only existing one-letter lower-case folders or links to them count, upper-cased and sorted:
    // gg, H, the file f and the dangling x do not.
    QCOMPARE(paths::driveLetters(), (QStringList{QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("E")}));
    // drivesRoot gives the same folder the map was built in.
    QCOMPARE(paths::drivesRoot(), map.root());
}

void TestProfilePaths::profileThroughDriveMap()
{
    TempDriveMap map({QStringLiteral("c")});
    QVERIFY(QDir(map.root()).mkpath(QStringLiteral("c/Tamsel/Bin")));
    // The Windows path is resolved through the map, so the file lands in the existing folder
    // spelled c/Tamsel/Bin.
    ProfileFile f(QStringLiteral("C:\\tamsel\\bin\\kankyo_meisi.ini"));
    f.write(env::kCurrentDb, env::kPath, QStringLiteral("C:\\tamsel\\db\\meisi.fdb"));
    QVERIFY(QFile::exists(map.root() + QStringLiteral("/c/Tamsel/Bin/kankyo_meisi.ini")));
    // A path spelled in other case finds the same file and value.
    QCOMPARE(ProfileFile(QStringLiteral("c:\\TAMSEL\\BIN\\KANKYO_MEISI.INI")).read(env::kCurrentDb, env::kPath),
             QStringLiteral("C:\\tamsel\\db\\meisi.fdb"));
}

QTEST_GUILESS_MAIN(TestProfilePaths)
#include "test_profile_paths.moc"
