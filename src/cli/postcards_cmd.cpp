// postcards, labels, envelopes: addresses printed to a PDF file through the
// report engine, as the inquiry screen prints them.
#include "cli.h"
#include "commands.h"
#include "session.h"

#include "core/envfile.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/postcard_params.h"
#include "core/profile.h"
#include "db/firebird.h"
#include "db/localstore.h"
#include "db/mailing_cards.h"
#include "db/postcard_extract.h"
#include "report/envelope.h"
#include "report/labelsheet.h"
#include "report/mailing_print.h"
#include "report/reportdata.h"
#include "report/reportproject.h"
#include "report/reportrender.h"

#include <QFileInfo>
#include <QPointF>
#include <QSet>

#include <memory>

namespace cli {

namespace {

// Bounds the card list of a postcard run, so that a mistyped range cannot
// exhaust memory.
constexpr qsizetype kMaxCards = 1000000;

// "1,5,7-9": card numbers and ranges, in the order given.
QList<int> parseCardList(const QString &text)
{
    // Each comma-separated part is trimmed and read either as one number (from and to are the
    // same) or as two numbers split at the first dash. For example, "1,5,7-9" gives 1, 5, 7, 8, 9.
    // Order and duplicates are kept as given, so "3,3" yields 3 twice.
    QList<int> out;
    for (const QString &raw : text.split(QLatin1Char(','))) {
        const QString part = raw.trimmed();
        const qsizetype dash = part.indexOf(QLatin1Char('-'));
        const auto from = parseNumber(dash < 0 ? part : part.left(dash));
        const auto to = dash < 0 ? from : parseNumber(part.mid(dash + 1));
        // A part fails when either side is not a number or the range runs backwards, as "9-7"
        // does. The message quotes the untrimmed part.
        if (!from || !to || *to < *from)
            throw UsageError{QStringLiteral("--cards: 「%1」はカード番号でも 7-9 のような範囲でもありません。").arg(raw)};
        // The size of the range is worked out in qsizetype and checked before anything is
        // appended, so a huge range is refused without allocating. For example, with 10 cards
        // already listed, "1-999995" would make 1000005 and is rejected.
        if (out.size() + (qsizetype(*to) - *from + 1) > kMaxCards)
            throw UsageError{QStringLiteral("--cards: カードが %1 枚を超えています。").arg(kMaxCards)};
        for (int n = *from; n <= *to; ++n)
            out.append(n);
    }
    return out;
}

// The parsed options of one postcards, labels or envelopes run. They are captured by value in the
// run lambda, so parsing finishes before any session opens.
struct PostcardArgs {
    QString command;  // postcards, labels
    QList<int> cards;
    // Records that --cards was given at all, whatever the list holds. This is what the check that
    // exactly one of --cards and --category was given tests.
    bool haveCards = false;
    QList<int> categories;  // instead of cards
    bool byYubin = false;
    std::optional<QString> sheet;  // labels
    // The 1-based position on the first sheet where labels begin. It is checked against the
    // sheet's label count, here for named sheets and again at run time for custom sheets.
    int start = 1;
    std::optional<QString> size;  // envelopes
    bool back = false;
    // An empty marking means no marking is printed.
    QString marking;
    // Only insatuJyusyo and kenInsatu are set from the command line. keisyo and withCompany are
    // filled in from the merged settings in runPostcards.
    postcard::PrintOptions options;
    // Given on the command line; the rest comes from the workstation's 印刷オプション.
    std::optional<postcard::Layout> layout;
    std::optional<QString> keisyo;
    bool withCompany = false;
    std::optional<QPointF> offset;
    bool skipNoAddress = false;
    postcard::SenderValues sender;
    QString pdf;
};

// Options are read in order, and each name is accepted at most once. Options gated by isLabels or
// isEnvelopes are unknown to the other commands and end in the final "no such option" error. The
// cross-option rules are checked only after every option has been read.
PostcardArgs parsePostcards(Options &o, const QString &command)
{
    PostcardArgs a;
    a.command = command;
    const bool isLabels = command == QLatin1String("labels");
    const bool isEnvelopes = command == QLatin1String("envelopes");
    // Every option name is tracked here, flags included, so giving --back twice is refused just as
    // a repeated valued option is.
    QSet<QString> seen;
    // Pairs each sender option with a pointer to its SenderValues member, so one loop fills
    // whichever field was named.
    const QList<std::pair<const char *, QString postcard::SenderValues::*>> senders = {
        {"--sender-name", &postcard::SenderValues::sasidasinin}, {"--sender-yubin", &postcard::SenderValues::yubin},
        {"--sender-jyusyo1", &postcard::SenderValues::jyusyo1},  {"--sender-jyusyo2", &postcard::SenderValues::jyusyo2},
        {"--sender-tel", &postcard::SenderValues::tel},          {"--sender-fax", &postcard::SenderValues::fax},
        {"--sender-mail", &postcard::SenderValues::mail},
    };
    while (!o.atEnd()) {
        const QString name = o.next();
        if (seen.contains(name))
            throw UsageError{QStringLiteral("%1 が2回指定されています。").arg(name)};
        seen.insert(name);
        bool isSender = false;
        // There is no break, but the option names are distinct, so at most one entry matches.
        for (const auto &[option, member] : senders)
            if (name == QLatin1String(option)) {
                // The value is consumed before the labels check below. For labels, a sender option
                // therefore fails with the same message as an unknown option.
                a.sender.*member = o.value(name);
                isSender = true;
            }
        if (isSender && isLabels)
            throw UsageError{QStringLiteral("%1: %2 というオプションはありません。").arg(command, name)};
        if (isSender)
            continue;
        if (name == QLatin1String("--cards")) {
            a.cards = parseCardList(o.value(name));
            a.haveCards = true;
        } else if (name == QLatin1String("--category")) {
            // Categories replace --cards as the source of the card list. Giving both is refused
            // after the loop.
            a.categories = parseCategoryList(name, o.value(name));
        } else if (name == QLatin1String("--order")) {
            const QString v = o.value(name);
            if (v != QLatin1String("yubin"))
                throw UsageError{QStringLiteral("--order: 「%1」は yubin（郵便番号順）ではありません。").arg(v)};
            a.byYubin = true;
        } else if (isLabels && name == QLatin1String("--sheet")) {
            a.sheet = o.value(name);
        } else if (isLabels && name == QLatin1String("--start")) {
            const QString v = o.value(name);
            const auto n = parseNumber(v);
            if (!n)
                throw UsageError{QStringLiteral("--start: 「%1」は 1 から始まるラベルの番号ではありません。").arg(v)};
            // Only whether the value is a number is checked here. The upper bound depends on the
            // sheet and is checked once the sheet is known.
            a.start = *n;
        } else if (isEnvelopes && name == QLatin1String("--size")) {
            const QString v = o.value(name);
            // kindOf gives null for a name it does not know. The same call later turns the size
            // into job.kind.
            if (!envelope::kindOf(v))
                throw UsageError{QStringLiteral("--size: 「%1」は naga3（長形3号）、naga4（長形4号）、kaku2（角形2号）のどれでもありません。").arg(v)};
            a.size = v;
        } else if (isEnvelopes && name == QLatin1String("--back")) {
            o.noValue(name);
            a.back = true;
        } else if (isEnvelopes && name == QLatin1String("--marking")) {
            a.marking = o.value(name).trimmed();
            // The length is counted in QString units after trimming. For example, "請求書在中" counts
            // as 5 and is accepted.
            if (a.marking.isEmpty() || a.marking.size() > 8)
                throw UsageError{QStringLiteral("--marking: 表記は 1～8 文字にして下さい（例: %1）。").arg(envelope::markings().join(QStringLiteral("、")))};
        } else if (name == QLatin1String("--address")) {
            const QString v = o.value(name);
            // The address kind is stored as a code: 0 for company, 1 for contact, 2 for home.
            if (v == QLatin1String("company"))
                a.options.insatuJyusyo = 0;
            else if (v == QLatin1String("contact"))
                a.options.insatuJyusyo = 1;
            else if (v == QLatin1String("home"))
                a.options.insatuJyusyo = 2;
            else
                throw UsageError{QStringLiteral("--address: 「%1」は company（会社住所）、contact（連絡先住所）、home（自宅住所）のどれでもありません。").arg(v)};
        } else if (name == QLatin1String("--no-prefecture")) {
            o.noValue(name);
            // Setting kenInsatu to 1 means the prefecture is left out of the printed address.
            a.options.kenInsatu = 1;
        } else if (name == QLatin1String("--layout")) {
            const QString v = o.value(name);
            if (v == QLatin1String("tate"))
                a.layout = postcard::Layout::Tate;
            else if (v == QLatin1String("yoko"))
                a.layout = postcard::Layout::Yoko;
            else
                throw UsageError{QStringLiteral("--layout: 「%1」は tate（縦書き）、yoko（横書き）のどちらでもありません。").arg(v)};
        } else if (name == QLatin1String("--honorific")) {
            const QString v = o.value(name);
            if (!postcard::honorifics().contains(v))
                throw UsageError{QStringLiteral("--honorific: 「%1」は %2 のどれでもありません。").arg(v, postcard::honorifics().join(QStringLiteral("、")))};
            a.keisyo = v;
        } else if (name == QLatin1String("--with-company")) {
            o.noValue(name);
            a.withCompany = true;
        } else if (name == QLatin1String("--offset")) {
            const QString v = o.value(name);
            double x = 0, y = 0;
            // parseOffset also rejects values beyond kMaxOffsetMm, which is why the message states
            // that bound.
            if (!postcard::parseOffset(v, &x, &y))
                throw UsageError{QStringLiteral("--offset: 「%1」は X,Y（ミリメートル、それぞれ ±%2 以内）ではありません。").arg(v).arg(postcard::kMaxOffsetMm)};
            a.offset = QPointF(x, y);
        } else if (name == QLatin1String("--skip-no-address")) {
            o.noValue(name);
            a.skipNoAddress = true;
        } else if (name == QLatin1String("--pdf")) {
            a.pdf = o.value(name);
            // An explicit empty value is refused here. A missing --pdf is caught after the loop.
            if (a.pdf.isEmpty())
                throw UsageError{QStringLiteral("--pdf には出力するファイル名を指定して下さい。")};
        } else {
            throw UsageError{QStringLiteral("%1: %2 というオプションはありません。").arg(command, name)};
        }
    }
    // This is true both when both options were given (true == true) and when neither was (false ==
    // false). Either case is refused, so exactly one source of cards remains.
    if (a.haveCards == !a.categories.isEmpty())
        throw UsageError{QStringLiteral("%1: --cards か --category のどちらかで印刷するカードを指定して下さい。").arg(command)};
    if (a.pdf.isEmpty())
        throw UsageError{QStringLiteral("%1: --pdf で出力する PDF ファイルを指定して下さい。").arg(command)};
    if (isEnvelopes) {
        if (!a.size)
            throw UsageError{QStringLiteral("envelopes: --size で封筒の大きさ（naga3、naga4、kaku2）を指定して下さい。")};
        // Comparing the optional with Yoko is false when --layout was not given. So only an
        // explicit yoko on naga3 or naga4 is refused.
        if (a.layout == postcard::Layout::Yoko && *a.size != QLatin1String("kaku2"))
            throw UsageError{QStringLiteral("--layout: 長形の封筒は縦書き（tate）だけです。")};
        if (a.back && !a.marking.isEmpty())
            throw UsageError{QStringLiteral("--marking: 表記は表に印刷します。--back とは一緒に使えません。")};
    }
    if (isLabels) {
        if (!a.sheet)
            throw UsageError{QStringLiteral("labels: --sheet でラベル用紙を指定して下さい。")};
        // A bare "custom" is not checked here because it names the sheet kept on the workstation,
        // which is read at run time. A "custom:..." spec is parsed here like a named sheet, so a
        // bad spec or a --start beyond its labels fails before the roster opens.
        if (*a.sheet != QLatin1String("custom")) {
            try {
                const labels::Sheet sheet = labels::parseSheet(*a.sheet);
                if (a.start > sheet.perSheet())
                    throw UsageError{QStringLiteral("--start: この用紙のラベルは %1 枚です。").arg(sheet.perSheet())};
            } catch (const AppError &e) {
                // A parse failure raised as AppError is passed on as a usage error with the same
                // text.
                throw UsageError{e.message()};
            }
        }
    }
    return a;
}

// Checks the card numbers, settles the card list and its order, and builds the mailing job. It
// then merges the workstation print settings with the options, extracts address rows into the
// local store and renders the report to the PDF. The counts go to stderr and the PDF path to
// stdout.
void runPostcards(Session &s, const PostcardArgs &a)
{
    // The screen prints only cards it lists; a number that is no card would
    // give an empty postcard, so it is refused before anything is written.
    QSet<int> present;
    {
        // This transaction only reads all M_NO values into a set, so it is rolled back.
        fb::Transaction tx(s.db());
        fb::Query q(s.db(), tx);
        q.setSql(QStringLiteral("select M_NO from T_MEISI"));
        q.exec();
        while (q.next())
            present.insert(q.value(0).toInt());
        q.close();
        tx.rollback();
    }
    QStringList missing;
    // Each absent number is listed once, in order of first appearance. For example, --cards
    // 3,99,99 with no card 99 reports only "99". With --category, a.cards is empty and nothing is
    // missing.
    for (const int n : a.cards)
        if (!present.contains(n) && !missing.contains(QString::number(n)))
            missing.append(QString::number(n));
    if (!missing.isEmpty())
        throw AppError(QStringLiteral("カード番号 %1 は登録されていません。").arg(missing.join(QStringLiteral(", "))));
    QList<int> cards = a.cards;
    if (!a.categories.isEmpty()) {
        // Category lookup replaces the empty a.cards list. If no card belongs to any of the given
        // categories, the run stops before anything is written.
        cards = postcard::cardsOfCategories(s.db(), a.categories);
        QStringList numbers;
        for (int c : a.categories)
            numbers << QString::number(c);
        if (cards.isEmpty())
            throw AppError(QStringLiteral("分類 %1 に属するカードはありません。").arg(numbers.join(QStringLiteral(", "))));
    }
    if (a.byYubin)
        cards = postcard::sortedByYubin(s.db(), cards, a.options.insatuJyusyo);

    // The sheet: one by name, a layout given now (kept for this workstation),
    // or the one kept.
    mailing::Job job;
    if (a.sheet) {
        if (*a.sheet == QLatin1String("custom")) {
            // keptCustomSheet gives nothing when no custom sheet has been stored on this
            // workstation. That case is an error asking for the full custom spec.
            job.sheet = mailing::keptCustomSheet();
            if (!job.sheet)
                throw AppError(QStringLiteral("この端末にはラベル用紙の custom の指定が保存されていません。"
                                              "--sheet custom:列x行,幅x高さ,上余白,左余白,横ピッチ,縦ピッチ で指定して下さい。"));
        } else {
            job.sheet = labels::parseSheet(*a.sheet);
            // A "custom:..." spec parses to a sheet named custom. It is stored, so a later bare
            // --sheet custom finds it.
            if (job.sheet->name == QLatin1String("custom"))
                mailing::keepCustomSheet(*job.sheet);
        }
        // This repeats the start check because custom sheets skipped it during parsing.
        if (a.start > job.sheet->perSheet())
            throw AppError(QStringLiteral("--start: この用紙のラベルは %1 枚です。").arg(job.sheet->perSheet()));
        job.start = a.start;
    }
    // A kind is set only for envelopes, and a sheet only for labels. Postcards have neither, and
    // that is what later selects the plain postcard report.
    job.kind = a.size ? envelope::kindOf(*a.size) : nullptr;
    // Labels go across unless asked; envelopes stand unless asked.
    job.tate = job.sheet ? a.layout == postcard::Layout::Tate : a.layout != postcard::Layout::Yoko;
    job.back = a.back;
    job.marking = a.marking;

    // The workstation settings are the base. The per-paper kept offset replaces the general one
    // for labels and envelopes, then the command-line layout and honorific apply, and an explicit
    // --offset is applied last, so it wins over both stored offsets.
    postcard::PrintSettings settings = postcard::loadSettings();
    if (a.command != QLatin1String("postcards")) {
        // Each paper kind feeds its own way: its own offset.
        const QPointF kept = mailing::keptOffset(job);
        settings.offsetX = kept.x();
        settings.offsetY = kept.y();
    }
    if (a.layout)
        settings.layout = *a.layout;
    if (a.keisyo)
        settings.keisyo = *a.keisyo;
    // --with-company can only turn company printing on. It never turns off a stored setting.
    settings.withCompany = settings.withCompany || a.withCompany;
    if (a.offset) {
        settings.offsetX = a.offset->x();
        settings.offsetY = a.offset->y();
    }
    LocalStore &local = s.local();
    // extractAddressRows fills the local store's address table from the roster for these cards.
    // The merged honorific and company flag shape those rows.
    postcard::PrintOptions options = a.options;
    options.keisyo = settings.keisyo;
    options.withCompany = settings.withCompany;
    postcard::extractAddressRows(s.db(), local, cards, options);
    // The count is written to stderr on every run, with a note when it is non-zero. The note says
    // whether those cards were dropped or print with the name only.
    const int noAddress = postcard::countWithoutAddress(local);
    writeErr(QStringLiteral("住所のないカード: %1 件%2\n")
                 .arg(noAddress)
                 .arg(noAddress > 0 ? (a.skipNoAddress ? QStringLiteral("（除きました）") : QStringLiteral("（名前だけで印刷します）"))
                                    : QString()));
    if (a.skipNoAddress && noAddress > 0) {
        postcard::dropWithoutAddress(local);
        // This runs after the drop. If every card lacked an address, the table is now empty and no
        // PDF is made.
        if (noAddress == cards.size())
            throw AppError(QStringLiteral("住所のあるカードがないため、印刷しませんでした。"));
    }

    // One source over the local address table serves the report connection and mailing::prepare.
    // Its rowCount after execute gives the printed count.
    const auto rows = std::make_shared<SqliteTableSource>(local.database(), postcard::kAtesakiTable);
    ReportConnection RvDataSetConnection_atesaki(postcard::kConnectionName, rows);
    const QString pdf = localFile(a.pdf);
    ReportProject RvProject_meisi;
    // The report project file is read from the program folder. Sender values are set as report
    // parameters before a report is chosen.
    RvProject_meisi.setProjectFile(paths::programFolder() + QStringLiteral("/rave/Project_meisi.rav"));
    RvProject_meisi.open();
    for (const auto &[name, value] : postcard::reportParams(a.sender))
        RvProject_meisi.setParam(name, value);
    for (const auto &[name, value] : postcard::senderLayoutParams(a.sender))
        RvProject_meisi.setParam(name, value);
    // Labels and envelopes are reports the program makes for the paper given.
    if (job.sheet || job.kind)
        mailing::prepare(RvProject_meisi, job, *rows, postcard::kConnectionName);
    else
        RvProject_meisi.selectReport(postcard::reportNameFor(settings.layout));
    // The offset, in millimetres, is applied to whichever report was chosen.
    RvProject_meisi.setOffsetMm(QPointF(settings.offsetX, settings.offsetY));
    RvProject_meisi.setOutputPdf(pdf);
    RvProject_meisi.execute();
    RvProject_meisi.close();
    const int count = rows->rowCount();
    // The summary gives the number of sheets used, which is the ceiling of (start − 1 + count) /
    // perSheet. For example, 20 labels on a 12-label sheet starting at 5 need (4 + 20 + 11) / 12 =
    // 2 sheets.
    if (job.sheet)
        writeErr(QStringLiteral("ラベル: %1 件（%2 枚目から、用紙 %3 枚）\n")
                     .arg(count)
                     .arg(a.start)
                     .arg((a.start - 1 + count + job.sheet->perSheet() - 1) / job.sheet->perSheet()));
    else if (job.kind)
        writeErr(QStringLiteral("%1: %2 件\n").arg(mailing::what(job)).arg(count));
    // Only the absolute PDF path goes to stdout. Every count and note went to stderr.
    writeOut((QFileInfo(pdf).absoluteFilePath() + QLatin1Char('\n')).toUtf8());
}

}  // namespace

// One command entry serves all three names. Options are parsed in the lambda capture, so usage
// errors are raised before onSession runs.
Command postcardsCommand()
{
    return {{QStringLiteral("postcards"), QStringLiteral("labels"), QStringLiteral("envelopes")},
            "  postcards --cards 一覧|--category 番号,... [--order yubin] [--address company|contact|home] [--no-prefecture]\n"
            "            [--layout tate|yoko] [--honorific 様|殿|先生|御中] [--with-company] [--offset X,Y] [--skip-no-address]\n"
            "            [--sender-name 差出人] [--sender-yubin 〒] [--sender-jyusyo1 住所１] [--sender-jyusyo2 住所２]\n"
            "            [--sender-tel TEL] [--sender-fax FAX] [--sender-mail メール] --pdf ファイル\n"
            "                         はがきを PDF に印刷します（company: 会社住所、contact: 連絡先住所、home: 自宅住所、\n"
            "                         --no-prefecture: 県を印刷しない）。次の5つは端末の印刷オプションに代えて使います:\n"
            "                         --layout: tate 縦書き、yoko 横書き　--honorific: 敬称\n"
            "                         --with-company: 会社名・所属・役職を氏名の上に印刷する\n"
            "                         --offset X,Y: 印刷位置の調整（ミリメートル、右・下が正、それぞれ ±20 以内）\n"
            "                         --skip-no-address: 住所のないカードを除く（その件数はいつも標準エラーに出力）\n"
            "                         --category: 指定した分類のどれかに属するカード（--cards の代わりに）\n"
            "                         --order yubin: 郵便番号順に並べる（料金別納・区分郵便物の差出し用）\n"
            "  labels --sheet A4-12|A4-18|A4-21|A4-24|A4-10|A4-44|custom:CxR,WxH,TOP,LEFT,PX,PY [--start N] [--layout yoko|tate]\n"
            "            --cards 一覧|--category 番号,... [--order yubin] [--address ...] [--no-prefecture] [--honorific 敬称]\n"
            "            [--with-company] [--offset X,Y] [--skip-no-address] --pdf ファイル\n"
            "                         A4 のラベル用紙に宛名ラベルを印刷します（custom: 列x行,幅x高さ,上余白,左余白,\n"
            "                         横ピッチ,縦ピッチ、ミリメートル。端末に保存され、custom だけで再び使えます）。\n"
            "                         --start: 用紙の何枚目のラベルから印刷するか（1 から、左から右・上から下）。\n"            "                         --layout tate: 縦書き（高さ 40 mm 以上のラベルだけ。既定は yoko 横書き）。\n"
            "                         ラベルに収まらない宛先があれば、それを出力して何も印刷しません\n"
            "  envelopes --size naga3|naga4|kaku2 [--layout tate|yoko] [--back] [--marking 親展|請求書在中|...]\n"
            "            --cards 一覧|--category 番号,... [--order yubin] [--address ...] [--no-prefecture] [--honorific 敬称]\n"
            "            [--with-company] [--offset X,Y] [--skip-no-address] [差出人のオプション] --pdf ファイル\n"
            "                         封筒に宛名を印刷します（長形3号・4号は縦書きで郵便番号枠に、角形2号は縦書きか横書き）。\n"
            "                         --back: 裏に差出人を印刷（封筒を裏返して差し直す別の印刷。1件につき1枚）\n"
            "                         --marking: 左下に枠付きで印刷する表記。--offset を省くと端末の用紙ごとの調整値\n",
            [](const QString &name, const QStringList &args, const Globals &) {
                Options o(args);
                Run run = onSession([a = parsePostcards(o, name)](Session &s) {
                    runPostcards(s, a);
                    return 0;
                });
                run.draws = true;
                return run;
            }};
}

}  // namespace cli
