// export, import: every card to a file, and the cards of a file into the
// roster.
#include "cli.h"
#include "commands.h"
#include "session.h"
#include "stopping.h"

#include "core/card_io.h"
#include "core/textfile.h"
#include "db/card_transfer.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>

#include <cstdio>

namespace cli {

namespace {

// A missing format or encoding is decided later: for export, by the file's extension and UTF-8;
// for import, by planImport with automatic encoding.
struct TransferArgs {
    QString file;
    std::optional<cardio::Format> format;
    std::optional<textfile::Encoding> encoding;
    transfer::DuplicateMode duplicates = transfer::DuplicateMode::Skip;
};

// Any argument not starting with "--" is the file, and exactly one file is required. Each option
// may appear once. The format value is lowercased, so "CSV" is accepted, and xls is allowed only
// for export while tsv is allowed only for import.
TransferArgs parseTransfer(Options &o, const QString &command)
{
    const bool import = command == QLatin1String("import");
    TransferArgs a;
    QSet<QString> seen;
    while (!o.atEnd()) {
        const QString name = o.next();
        // Only a "--" prefix marks an option, so an argument such as "-x" is taken as the file
        // name.
        if (!name.startsWith(QLatin1String("--"))) {
            if (!a.file.isEmpty())
                throw UsageError{QStringLiteral("%1 にはファイル名を1つだけ指定して下さい。").arg(command)};
            a.file = name;
            continue;
        }
        if (seen.contains(name))
            throw UsageError{QStringLiteral("%1 が2回指定されています。").arg(name)};
        seen.insert(name);
        if (name == QLatin1String("--format")) {
            const QString v = o.value(name).toLower();
            if (v == QLatin1String("csv"))
                a.format = cardio::Format::Csv;
            else if (v == QLatin1String("vcard") || v == QLatin1String("vcf"))
                a.format = cardio::Format::Vcard;
            else if (v == QLatin1String("xls") && !import)
                a.format = cardio::Format::Xls;
            else if (v == QLatin1String("tsv") && import)
                a.format = cardio::Format::Tsv;
            else
                throw UsageError{QStringLiteral("--format: 「%1」は %2 のどれでもありません。").arg(v, import ? QStringLiteral("csv、tsv、vcard")
                                                                                                : QStringLiteral("xls、csv、vcard"))};
        } else if (name == QLatin1String("--encoding")) {
            bool ok = false;
            a.encoding = textfile::parseEncoding(o.value(name), &ok);
            if (!ok)
                throw UsageError{QStringLiteral("--encoding には utf-8 か cp932 を指定して下さい。")};
        } else if (name == QLatin1String("--duplicates") && import) {
            const QString v = o.value(name);
            if (v == QLatin1String("skip"))
                a.duplicates = transfer::DuplicateMode::Skip;
            else if (v == QLatin1String("add"))
                a.duplicates = transfer::DuplicateMode::Add;
            else
                throw UsageError{QStringLiteral("--duplicates: 「%1」は skip（登録しない）、add（登録する）のどちらでもありません。").arg(v)};
        } else {
            throw UsageError{QStringLiteral("%1: %2 というオプションはありません。").arg(command, name)};
        }
    }
    if (a.file.isEmpty())
        throw UsageError{QStringLiteral("%1 にはファイル名を1つ指定して下さい。").arg(command)};
    return a;
}

void runExport(Session &s, const TransferArgs &a)
{
    // With no --format, the extension chooses the format; per the help, .csv and .vcf are
    // recognised and anything else means xls.
    const cardio::Format format = a.format ? *a.format : cardio::formatForFile(a.file);
    // Giving an encoding for vCard or xls is an error, not ignored. CSV without --encoding is
    // written as UTF-8.
    if (a.encoding && format != cardio::Format::Csv)
        throw AppError(QStringLiteral("--encoding は CSV の出力にだけ使えます。"));
    const QString written =
        transfer::exportCards(s.db(), localFile(a.file), format, a.encoding.value_or(textfile::Encoding::Utf8));
    writeOut((QFileInfo(written).absoluteFilePath() + QLatin1Char('\n')).toUtf8());
}

void runImport(Session &s, const TransferArgs &a)
{
    // The file is read through Qt and closed once the plan has been built, before any card is
    // saved.
    QFile f(localFile(a.file));
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("ファイル「%1」を読めません（%2）。").arg(a.file, f.errorString()));
    // Every card is read and checked before the first is saved.
    const transfer::ImportPlan plan =
        transfer::planImport(s.db(), f, a.file, a.format, a.encoding.value_or(textfile::Encoding::Auto), a.duplicates);
    f.close();
    // Notes and duplicate lines are flushed before saving begins, so they are visible even if a
    // signal stops the run partway through.
    for (const QString &n : plan.notes)
        writeOut((QStringLiteral("注意：") + n + QLatin1Char('\n')).toUtf8());
    for (const transfer::Skipped &d : plan.skipped)
        writeOut(QStringLiteral("重複：%1 %2 → %3\n").arg(d.where, d.card, plan.matches(d).join(QStringLiteral("、"))).toUtf8());
    for (const transfer::Skipped &d : plan.duplicatesAdded)
        writeOut(QStringLiteral("重複（取込）：%1 %2 → %3\n").arg(d.where, d.card, plan.matches(d).join(QStringLiteral("、"))).toUtf8());
    std::fflush(stdout);
    stopping::begin();
    const auto ended = qScopeGuard([] { stopping::end(); });
    // The callback marks each saved card, letting an interrupt stop the run between cards.
    const QList<int> numbers = transfer::applyImport(s.db(), plan, [](int) {
        stopping::cardSaved();
        return true;
    });
    // The duplicate count covers both duplicates that were skipped and duplicates that were
    // imported anyway.
    const int dups = int(plan.skipped.size() + plan.duplicatesAdded.size());
    writeOut((transfer::importSummary(int(numbers.size()), dups, plan.joinedFields) + QLatin1Char('\n')).toUtf8());
}

}  // namespace

// The file and options are parsed before onSession, so a usage error never opens the roster. The
// command name then chooses between export and import.
Command transferCommand()
{
    return {{QStringLiteral("export"), QStringLiteral("import")},
            "  export [--format xls|csv|vcard] [--encoding utf-8|cp932] ファイル\n"
            "                         全カードを出力します（形式は拡張子 .csv/.vcf に従い、それ以外は .xls）\n"
            "  import [--format csv|tsv|vcard] [--encoding utf-8|cp932] [--duplicates skip|add] ファイル\n"
            "                         CSV・vCard ファイルのカードを登録します\n",
            [](const QString &name, const QStringList &args, const Globals &) {
                Options o(args);
                const TransferArgs a = parseTransfer(o, name);
                if (name == QLatin1String("export"))
                    return onSession([a](Session &s) {
                        runExport(s, a);
                        return 0;
                    });
                return onSession([a](Session &s) {
                    runImport(s, a);
                    return 0;
                });
            }};
}

}  // namespace cli
