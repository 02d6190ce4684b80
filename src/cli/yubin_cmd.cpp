// yubin: the postal dictionary of the installation (no roster): a code's
// addresses, an address's codes, and its replacement from Japan Post's files.
#include "cli.h"
#include "commands.h"

#include "core/error.h"
#include "core/yubin.h"
#include "db/yubin_dict.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace cli {

namespace {

// Cap on printed lines for both lookups, a code or an address; runYubin asks the dictionary for
// one more than this, so that a 51st entry shows that more exist without fetching them all.
constexpr int kAddressLines = 50;  // lines of --address

// An empty string means the option was not given; parseYubin tells the modes apart by which of
// code, address and kenAll are non-empty.
struct YubinArgs {
    QString dict;
    QString code;
    QString address;
    QString kenAll;
    QString office;
};

YubinArgs parseYubin(Options &o)
{
    YubinArgs a;
    // A word not starting with "--" is the postal code, and a second such word is refused rather
    // than overwriting the first.
    while (!o.atEnd()) {
        const QString name = o.next();
        if (name == QLatin1String("--dict"))
            a.dict = o.value(name);
        else if (name == QLatin1String("--address"))
            a.address = o.value(name);
        else if (name == QLatin1String("--import"))
            a.kenAll = o.value(name);
        else if (name == QLatin1String("--office"))
            a.office = o.value(name);
        else if (name.startsWith(QLatin1String("--")))
            throw UsageError{QStringLiteral("yubin: %1 というオプションはありません。").arg(name)};
        else if (!a.code.isEmpty())
            throw UsageError{QStringLiteral("yubin: 郵便番号は1つだけ指定して下さい（「%1」と「%2」）。").arg(a.code, name)};
        else
            a.code = name;
    }
    // Exactly one mode must be set; for example, "yubin 1000005 --address 東京" counts two and
    // fails, and plain "yubin --dict f" counts none and fails.
    const int modes = int(!a.code.isEmpty()) + int(!a.address.isEmpty()) + int(!a.kenAll.isEmpty());
    if (modes != 1)
        throw UsageError{QStringLiteral("yubin: 郵便番号、--address 住所、--import KEN_ALL.CSV のどれか1つを指定して下さい。")};
    if (!a.office.isEmpty() && a.kenAll.isEmpty())
        throw UsageError{QStringLiteral("yubin: --office は --import と一緒に指定して下さい。")};
    return a;
}

// One tab-separated line: code, prefecture, city, town joined with block number, and the office
// name only for office entries.
QString yubinLine(const yubin::Entry &e)
{
    QStringList f = {e.code, cell(e.ken), cell(e.si), cell(e.tyo + e.banti)};
    if (e.isOffice())
        f << cell(e.office);
    return f.join(QLatin1Char('\t')) + QLatin1Char('\n');
}

// One of Japan Post's files, read by parse.
QList<yubin::Entry> readPostFile(const QString &name, QList<yubin::Entry> (*parse)(QIODevice &))
{
    // Only an open failure is reported here, naming the file as typed; what parse does with bad
    // content is up to parse.
    QFile f(localFile(name));
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("「%1」を読めません。").arg(name));
    return parse(f);
}

void runYubin(const YubinArgs &a)
{
    // --dict applies to every mode, including the target of an import.
    const QString path = a.dict.isEmpty() ? yubin::Dictionary::defaultPath() : localFile(a.dict);
    // An import replaces the whole dictionary with the KEN_ALL entries plus offices, taken from
    // --office or else carried over from the existing file; with neither, the new dictionary holds
    // no offices.
    if (!a.kenAll.isEmpty()) {
        QList<yubin::Entry> entries = readPostFile(a.kenAll, yubin::parseKenAll);
        QList<yubin::Entry> offices;
        if (!a.office.isEmpty()) {
            offices = readPostFile(a.office, yubin::parseJigyosyo);
        } else if (QFileInfo::exists(path)) {
            // Without JIGYOSYO.CSV the offices of the dictionary stay.
            yubin::Dictionary old(path);
            offices = old.offices();
        }
        entries += offices;
        yubin::Dictionary::replace(path, entries, QFileInfo(a.kenAll).fileName());
        // Derived from the merged list; for example, 120000 entries of which 22000 are offices
        // report 98000 addresses.
        const qsizetype districts = entries.size() - offices.size();
        writeOut(QStringLiteral("郵便番号辞書を更新しました（住所 %1 件、事業所 %2 件）: %3\n")
                     .arg(districts)
                     .arg(offices.size())
                     .arg(path)
                     .toUtf8());
        return;
    }
    yubin::Dictionary dict(path);
    QList<yubin::Entry> found;
    if (!a.code.isEmpty()) {
        // Checked before the lookup, so a mistyped code gets a format message instead of "not in
        // the dictionary".
        if (yubin::normalizeCode(a.code).isEmpty())
            throw AppError(QStringLiteral("「%1」は郵便番号ではありません（7桁の数字、例 1000005 または 100-0005）。").arg(a.code));
        found = dict.byCode(a.code);
        if (found.isEmpty())
            throw AppError(QStringLiteral("郵便番号 %1 は辞書にありません。").arg(yubin::normalizeCode(a.code)));
    } else {
        found = dict.byAddress(a.address, kAddressLines + 1);
        if (found.isEmpty())
            throw AppError(QStringLiteral("「%1」で始まる住所は辞書にありません。").arg(a.address));
    }
    // Also trims a code lookup; the note goes to stderr, so stdout holds only result lines.
    const bool more = found.size() > kAddressLines;
    if (more)
        found.resize(kAddressLines);
    QByteArray out;
    for (const yubin::Entry &e : found)
        out += yubinLine(e).toUtf8();
    writeOut(out);
    if (more)
        writeErr(QStringLiteral("%1件までを表示しました。ほかにも該当する住所があります。\n").arg(kAddressLines));
}

}  // namespace

Command yubinCommand()
{
    return {{QStringLiteral("yubin")},
            "  yubin [--dict ファイル] 郵便番号      郵便番号の住所（1000005、100-0005）\n"
            "  yubin [--dict ファイル] --address 住所  住所がその文字で始まる（なければ含む）郵便番号（50件まで）。\n"
            "                         ヶ・ケ・が、全角半角の違いを問わず、番地まで書いた住所でも探せます\n"
            "  yubin [--dict ファイル] --import KEN_ALL.CSV [--office JIGYOSYO.CSV]\n"
            "                         郵便番号辞書を日本郵便のファイルで置き換えます\n",
            [](const QString &, const QStringList &args, const Globals &) {
                Options o(args);
                Run run;
                // The arguments are parsed while the Run is built, so usage errors are thrown
                // before anything runs; the parsed copy is captured by value.
                run.alone = [a = parseYubin(o)] {
                    runYubin(a);
                    return 0;
                };
                // The run is marked as not using the engine; the dictionary is opened by path
                // alone.
                run.engine = false;
                return run;
            }};
}

}  // namespace cli
