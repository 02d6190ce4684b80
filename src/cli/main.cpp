// meisi-cli: the roster from the command line, for administrators and
// scripts. Every rule comes from the code the screens use: the statement
// builders, the card list, the card store, the export, the address
// extraction and the report engine. This file only reads arguments, opens
// what the data module opens and writes the results.
#include <csignal>
#include "core/envfile.h"
#include "db/workstation.h"
#include "core/card.h"
#include "core/cardform.h"
#include "core/error.h"
#include "core/paths.h"
#include "core/postcard_params.h"
#include "core/profile.h"
#include "core/search.h"
#include "core/text.h"
#include "core/yubin.h"
#include "db/card_export.h"
#include "db/card_transfer.h"
#include "db/cardlist.h"
#include "db/cardstore.h"
#include "db/engine_error.h"
#include "db/firebird.h"
#include "db/localinit.h"
#include "db/localstore.h"
#include "db/mailing_cards.h"
#include "db/postcard_extract.h"
#include "db/renmei.h"
#include "db/roster_create.h"
#include "db/yubin_dict.h"
#include "report/reportdata.h"
#include "report/envelope.h"
#include "report/labelsheet.h"
#include "report/reportproject.h"
#include "report/reportrender.h"
#include "cli.h"
#include "commands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointF>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include <unistd.h>

namespace {

using namespace cli;

const char kUsage[] =
    "使い方: meisi-cli [--ini ファイル] [--roster 名簿] コマンド [オプション]\n"
    "\n"
    "コマンド:\n"
    "  search [--sei 姓] [--mei 名] [--si 市郡] [--tyo 町村] [--kaisya 会社名] [--gyosyu 業種] [--tel 会社TEL] [--yomi 名前読み]\n"
    "                         条件検索（前方一致）。カードの一覧と件数を出力します\n"
    "  search --and 番号,番号,...   指定した分類すべてに属するカード\n"
    "  search --or 番号,番号,...    指定した分類のどれかに属するカード\n"
    "  export [--format xls|csv|vcard] [--encoding utf-8|cp932] ファイル\n"
    "                         全カードを出力します（形式は拡張子 .csv/.vcf に従い、それ以外は .xls）\n"
    "  import [--format csv|tsv|vcard] [--encoding utf-8|cp932] [--duplicates skip|add] ファイル\n"
    "                         CSV・vCard ファイルのカードを登録します\n"
    "  duplicates             重複していそうなカードの組を出力します\n"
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
    "  labels --sheet A4-12|A4-18|A4-21|A4-24|A4-10|A4-44|custom:CxR,WxH,TOP,LEFT,PX,PY [--start N]\n"
    "            --cards 一覧|--category 番号,... [--order yubin] [--address ...] [--no-prefecture] [--honorific 敬称]\n"
    "            [--with-company] [--offset X,Y] [--skip-no-address] --pdf ファイル\n"
    "                         A4 のラベル用紙に宛名ラベルを印刷します（custom: 列x行,幅x高さ,上余白,左余白,\n"
    "                         横ピッチ,縦ピッチ、ミリメートル。端末に保存され、custom だけで再び使えます）。\n"
    "                         --start: 用紙の何枚目のラベルから印刷するか（1 から、左から右・上から下）。\n"
    "                         ラベルに収まらない宛先があれば、それを出力して何も印刷しません\n"
    "  envelopes --size naga3|naga4|kaku2 [--layout tate|yoko] [--back] [--marking 親展|請求書在中|...]\n"
    "            --cards 一覧|--category 番号,... [--order yubin] [--address ...] [--no-prefecture] [--honorific 敬称]\n"
    "            [--with-company] [--offset X,Y] [--skip-no-address] [差出人のオプション] --pdf ファイル\n"
    "                         封筒に宛名を印刷します（長形3号・4号は縦書きで郵便番号枠に、角形2号は縦書きか横書き）。\n"
    "                         --back: 裏に差出人を印刷（封筒を裏返して差し直す別の印刷。1件につき1枚）\n"
    "                         --marking: 左下に枠付きで印刷する表記。--offset を省くと端末の用紙ごとの調整値\n"
    "  cards add [--renmei 名前[:敬称],...]\n"
    "                         標準入力の1行を1枚のカードとして登録します（M_NO の後の T_MEISI の46項目を\n"
    "                         タブ区切りで。登録日は YYYY-MM-DD か空）。--renmei: 各カードの連名（4名まで、\n"
    "                         敬称を省くと様。例: 花子:様,一郎:様）\n"
    "  indexes [--add]        名簿にない検索用索引とカード番号の降順索引を出力します（足りないとき\n"
    "                         終了コード 3）。--add で作成します\n"
    "  upgrade                新しい版で加わったもの（検索用索引、変更履歴など）のうち名簿にないものを作成し、\n"
    "                         作成したものを出力します\n"
    "  history 番号           カードの変更履歴（日時、利用者、端末、操作、項目、前、後）\n"
    "  history --purge [日数]  日数（省略時は名簿の保存日数）より前の変更履歴を削除します\n"
    "  history --erase 番号   カードとその変更履歴をすべて完全に削除します\n"
    "  history --retention [日数]  変更履歴の保存日数を表示・設定します（既定 1095日）\n"
    "  deleted                削除したカード（番号、日時、利用者、姓、名、会社名）\n"
    "  undelete 番号          削除したカードを元に戻し、その番号を出力します（番号が使われていれば新しい番号）\n"
    "  backup ファイル        名簿をバックアップします（gbak 形式、他の端末が使用中でも可）\n"
    "  backup --verify ファイル  バックアップを一時名簿に復元し、開けること・検査・件数を確かめます\n"
    "  restore [--replace] ファイル 名簿  バックアップから名簿を復元します（既存の名簿は --replace のときだけ\n"
    "                         置き換え、他の端末が使用中なら断ります）\n"
    "  yubin [--dict ファイル] 郵便番号      郵便番号の住所（1000005、100-0005）\n"
    "  yubin [--dict ファイル] --address 住所  住所がその文字で始まる郵便番号（50件まで）\n"
    "  yubin [--dict ファイル] --import KEN_ALL.CSV [--office JIGYOSYO.CSV]\n"
    "                         郵便番号辞書を日本郵便のファイルで置き換えます\n"
    "\n"
    "  --ini ファイル    環境ファイル（省略時: プログラムと同じフォルダーの kankyo_meisi.ini、パッケージで入れたときは ~/.config/meisi/kankyo_meisi.ini）\n"
    "  --roster 名簿     この実行で使う名簿: ローカルのパス、Windows 形式のパス、またはサーバー:パス\n"
    "  一覧              印刷順のカード番号と範囲。例: 1,5,7-9\n"
    "  --dict ファイル   郵便番号辞書（省略時: プログラムと同じフォルダーの yubin.db）\n"
    "\n"
    "終了コード: 0 成功、2 使い方の誤り、3 索引が足りない（--add なしの indexes）、1 その他のエラー\n";

// Bounds the card list of a postcard run, so that a mistyped range cannot
// exhaust memory.
constexpr qsizetype kMaxCards = 1000000;


// The arguments after the command: "--name value", "--name=value" or a flag.
class Options {
public:
    explicit Options(QStringList args) : m_args(std::move(args)) {}

    bool atEnd() const { return m_pos >= m_args.size(); }
    // The next argument; for "--name=value" the name, with the value kept.
    QString next()
    {
        QString a = m_args.at(m_pos++);
        m_inline.reset();
        if (a.startsWith(QLatin1String("--"))) {
            const qsizetype eq = a.indexOf(QLatin1Char('='));
            if (eq > 0) {
                m_inline = a.mid(eq + 1);
                a.truncate(eq);
            }
        }
        return a;
    }
    QString value(const QString &name)
    {
        if (m_inline) {
            const QString v = *m_inline;
            m_inline.reset();
            return v;
        }
        if (atEnd())
            throw UsageError{QStringLiteral("%1 には値を指定して下さい。").arg(name)};
        return m_args.at(m_pos++);
    }
    void noValue(const QString &name) const
    {
        if (m_inline)
            throw UsageError{QStringLiteral("%1 には値を指定できません。").arg(name)};
    }

private:
    QStringList m_args;
    qsizetype m_pos = 0;
    std::optional<QString> m_inline;
};


// "3,12": category numbers.
QList<int> parseCategoryList(const QString &name, const QString &text)
{
    QList<int> out;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const auto n = parseNumber(part.trimmed());
        if (!n || *n > 32767)
            throw UsageError{QStringLiteral("%1: 「%2」は分類番号ではありません。").arg(name, part)};
        out.append(*n);
    }
    return out;
}

// "1,5,7-9": card numbers and ranges, in the order given.
QList<int> parseCardList(const QString &text)
{
    QList<int> out;
    for (const QString &raw : text.split(QLatin1Char(','))) {
        const QString part = raw.trimmed();
        const qsizetype dash = part.indexOf(QLatin1Char('-'));
        const auto from = parseNumber(dash < 0 ? part : part.left(dash));
        const auto to = dash < 0 ? from : parseNumber(part.mid(dash + 1));
        if (!from || !to || *to < *from)
            throw UsageError{QStringLiteral("--cards: 「%1」はカード番号でも 7-9 のような範囲でもありません。").arg(raw)};
        if (out.size() + (qsizetype(*to) - *from + 1) > kMaxCards)
            throw UsageError{QStringLiteral("--cards: カードが %1 枚を超えています。").arg(kMaxCards)};
        for (int n = *from; n <= *to; ++n)
            out.append(n);
    }
    return out;
}

// A file name given on the command line: Windows-style through the drive map.
QString localFile(const QString &name) { return paths::resolve(name); }

// ---------------------------------------------------------------- a signal between two cards

// cards add and import save card after card: a signal ends such a run at
// the boundary between two cards, so that it can say how many were saved.
namespace stopping {
std::atomic<int> saved{-1};  // cards saved by the running run; -1: no such run
std::atomic<bool> wanted{false};
std::atomic<bool> parked{false};

void park()
{
    parked = true;
    for (;;)
        ::pause();  // the signal's thread ends the process
}

void begin() { saved = 0; }
void end() { saved = -1; }
// A card is committed; the run stops here when a signal asked for it.
void cardSaved()
{
    ++saved;
    if (wanted)
        park();
}

void onSignal(int sig)
{
    if (saved.load() >= 0) {
        wanted = true;
        // The card being saved finishes first (a moment); a server that does
        // not answer is not waited for: that card is then rolled back.
        for (int i = 0; i < 100 && !parked; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int n = saved.load();
        writeErr(parked ? QStringLiteral("中断しました。それまでの %1 件は登録済みです。\n").arg(n)
                        : QStringLiteral("中断しました。それまでの %1 件は登録済みです（%2 件目は登録されていません）。\n").arg(n).arg(n + 1));
    }
    fb::endNow(128 + sig);
}
}  // namespace stopping

// The message of a failure while a run saves its cards: the error report's
// Japanese sentence (the engine's own text in the details) after the caller's
// words.
AppError savingStopped(const QString &where)
{
    const UserMessage m = describeError(std::current_exception());
    return AppError(where + m.text, m.details);
}

// ---------------------------------------------------------------- the roster

void useIni(const QString &iniPath)
{
    if (iniPath.isEmpty())
        return;
    if (!QFileInfo::exists(localFile(iniPath)))
        throw AppError(QStringLiteral("環境ファイル「%1」が見つかりません。").arg(iniPath));
    env::setFilePath(iniPath);
}

class Session {
public:
    Session(const QString &iniPath, const std::optional<QString> &roster)
    {
        useIni(iniPath);
        const QString name = roster ? *roster : env::file().read(env::kCurrentDb, env::kPath);
        if (name.isEmpty())
            throw AppError(QStringLiteral("名簿が指定されていません。--roster か環境ファイル「%1」の［%2］%3 で指定して下さい。")
                               .arg(env::filePath(), env::kCurrentDb, env::kPath));
        // The data module's way: user and password from the environment file.
        workstation::openRoster(m_db, name);
    }
    ~Session() { m_db.close(); }

    fb::Database &db() { return m_db; }

    // The workstation's local database, as the data module opens it.
    LocalStore &local()
    {
        const QString folder = env::file().read(env::kLocalDbPath, env::kPath);
        if (folder.isEmpty())
            throw AppError(QStringLiteral("ローカルＤＢのフォルダが環境ファイル「%1」の［%2］%3 にありません。")
                               .arg(env::filePath(), env::kLocalDbPath, env::kPath));
        localdb::openLocal(m_local, env::file(),
                           [](const QString &text) { writeErr(text + QLatin1Char('\n')); });
        return m_local;
    }

    QString report_project_path;

private:
    fb::Database m_db;
    LocalStore m_local;
};

// ---------------------------------------------------------------- commands


struct SearchArgs {
    QStringList texts = QStringList(search::kConditionCount);
    bool conditions = false;
    std::optional<search::CategoryMode> mode;
    QList<int> categories;
};

SearchArgs parseSearch(Options &o)
{
    static const char *const names[search::kConditionCount] = {"--sei", "--mei",    "--si",  "--tyo",
                                                               "--kaisya", "--gyosyu", "--tel", "--yomi"};
    SearchArgs a;
    QSet<QString> seen;
    while (!o.atEnd()) {
        const QString name = o.next();
        if (seen.contains(name))
            throw UsageError{QStringLiteral("%1 が2回指定されています。").arg(name)};
        seen.insert(name);
        int index = -1;
        for (int i = 0; i < search::kConditionCount; ++i)
            if (name == QLatin1String(names[i]))
                index = i;
        if (index >= 0) {
            a.texts[index] = o.value(name);
            a.conditions = true;
        } else if (name == QLatin1String("--and") || name == QLatin1String("--or")) {
            if (a.mode)
                throw UsageError{QStringLiteral("--and と --or は同時に指定できません。")};
            a.mode = name == QLatin1String("--and") ? search::CategoryMode::And : search::CategoryMode::Or;
            a.categories = parseCategoryList(name, o.value(name));
        } else {
            throw UsageError{QStringLiteral("search: %1 というオプションはありません。").arg(name)};
        }
    }
    if (a.mode && a.conditions)
        throw UsageError{QStringLiteral("検索条件と --and / --or は同時に指定できません。")};
    return a;
}

void runSearch(Session &s, SearchArgs a)
{
    search::Search statements;
    if (a.mode) {
        // The checklist holds each category once, in category number order;
        // a number that is not a category could never be ticked.
        QSet<int> known;
        {
            fb::Transaction tx(s.db());
            fb::Query q(s.db(), tx);
            q.setSql(QStringLiteral("select CAT_NO from T_CATG_SIMP"));
            q.exec();
            while (q.next())
                known.insert(q.value(0).toInt());
            q.close();
            tx.rollback();
        }
        std::sort(a.categories.begin(), a.categories.end());
        a.categories.erase(std::unique(a.categories.begin(), a.categories.end()), a.categories.end());
        QStringList missing;
        for (const int n : a.categories)
            if (!known.contains(n))
                missing.append(QString::number(n));
        if (!missing.isEmpty())
            throw AppError(QStringLiteral("分類番号 %1 は登録されていません。").arg(missing.join(QStringLiteral(", "))));
        statements = search::categorySearch(a.categories, *a.mode);
    } else if (a.conditions) {
        statements = search::conditionSearch(a.texts);
    } else {
        statements = search::allCards();
    }

    // As the inquiry screen reads it: the count is the number of cards the
    // list read (one snapshot), which also holds for a condition that the
    // rows are checked against after the engine (see search::ExactCheck).
    fb::Transaction txList(s.db());
    fb::Query list(s.db(), txList);
    CardListModel cards;
    cardlist::bind(list, statements.list);
    list.exec();
    cards.fill(list, statements.list.checks);
    list.close();
    txList.rollback();
    const qint64 kensu = cards.rowCount();

    QByteArray out;
    for (int row = 0; row < cards.rowCount(); ++row) {
        QString line;
        for (int c = 0; c < CardListModel::ColumnCount; ++c) {
            if (c > 0)
                line += QLatin1Char('\t');
            line += cell(cards.text(row, c));
        }
        line += QLatin1Char('\n');
        out += line.toUtf8();
        if (out.size() > (1 << 16)) {
            writeOut(out);
            out.clear();
        }
    }
    out += (QStringLiteral("件数：") + search::formatCount(kensu) + QLatin1Char('\n')).toUtf8();
    writeOut(out);
}

struct TransferArgs {
    QString file;
    std::optional<cardio::Format> format;
    std::optional<textfile::Encoding> encoding;
    transfer::DuplicateMode duplicates = transfer::DuplicateMode::Skip;
};

TransferArgs parseTransfer(Options &o, const QString &command)
{
    const bool import = command == QLatin1String("import");
    TransferArgs a;
    QSet<QString> seen;
    while (!o.atEnd()) {
        const QString name = o.next();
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
    const cardio::Format format = a.format ? *a.format : cardio::formatForFile(a.file);
    if (a.encoding && format != cardio::Format::Csv)
        throw AppError(QStringLiteral("--encoding は CSV の出力にだけ使えます。"));
    const QString written =
        transfer::exportCards(s.db(), localFile(a.file), format, a.encoding.value_or(textfile::Encoding::Utf8));
    writeOut((QFileInfo(written).absoluteFilePath() + QLatin1Char('\n')).toUtf8());
}

void runImport(Session &s, const TransferArgs &a)
{
    QFile f(localFile(a.file));
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("ファイル「%1」を読めません（%2）。").arg(a.file, f.errorString()));
    // Every card is read and checked before the first is saved.
    const transfer::ImportPlan plan =
        transfer::planImport(s.db(), f, a.file, a.format, a.encoding.value_or(textfile::Encoding::Auto), a.duplicates);
    f.close();
    for (const QString &n : plan.notes)
        writeOut((QStringLiteral("注意：") + n + QLatin1Char('\n')).toUtf8());
    for (const transfer::Skipped &d : plan.skipped)
        writeOut(QStringLiteral("重複：%1 %2 → %3\n").arg(d.where, d.card, plan.matches(d).join(QStringLiteral("、"))).toUtf8());
    for (const transfer::Skipped &d : plan.duplicatesAdded)
        writeOut(QStringLiteral("重複（取込）：%1 %2 → %3\n").arg(d.where, d.card, plan.matches(d).join(QStringLiteral("、"))).toUtf8());
    std::fflush(stdout);
    stopping::begin();
    const auto ended = qScopeGuard([] { stopping::end(); });
    const QList<int> numbers = transfer::applyImport(s.db(), plan, [](int) {
        stopping::cardSaved();
        return true;
    });
    const int dups = int(plan.skipped.size() + plan.duplicatesAdded.size());
    writeOut((transfer::importSummary(int(numbers.size()), dups, plan.joinedFields) + QLatin1Char('\n')).toUtf8());
}

void runDuplicates(Session &s)
{
    nayose::Index index;
    transfer::loadRosterIndex(s.db(), index);
    const QList<nayose::Index::Group> groups = index.groups();
    QByteArray out;
    int cards = 0;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const nayose::Index::Group &grp = groups[g];
        out += QStringLiteral("グループ %1（%2 件）一致：%3\n").arg(g + 1).arg(grp.ids.size()).arg(nayose::reasonText(grp.reasons)).toUtf8();
        for (const int id : grp.ids) {
            const nayose::Index::Display d = index.display(id);
            out += QStringLiteral("%1\t%2\t%3\n").arg(id).arg(cell(d.name), cell(d.company)).toUtf8();
        }
        out += '\n';
        cards += int(grp.ids.size());
        if (out.size() > (1 << 16)) {
            writeOut(out);
            out.clear();
        }
    }
    out += QStringLiteral("重複の可能性：%1 グループ　%2 件\n").arg(groups.size()).arg(cards).toUtf8();
    writeOut(out);
}

struct PostcardArgs {
    QString command;  // postcards, labels
    QList<int> cards;
    bool haveCards = false;
    QList<int> categories;  // instead of cards
    bool byYubin = false;
    std::optional<QString> sheet;  // labels
    int start = 1;
    std::optional<QString> size;  // envelopes
    bool back = false;
    QString marking;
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

PostcardArgs parsePostcards(Options &o, const QString &command)
{
    PostcardArgs a;
    a.command = command;
    const bool isLabels = command == QLatin1String("labels");
    const bool isEnvelopes = command == QLatin1String("envelopes");
    QSet<QString> seen;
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
        for (const auto &[option, member] : senders)
            if (name == QLatin1String(option)) {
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
            a.start = *n;
        } else if (isEnvelopes && name == QLatin1String("--size")) {
            const QString v = o.value(name);
            if (!envelope::kindOf(v))
                throw UsageError{QStringLiteral("--size: 「%1」は naga3（長形3号）、naga4（長形4号）、kaku2（角形2号）のどれでもありません。").arg(v)};
            a.size = v;
        } else if (isEnvelopes && name == QLatin1String("--back")) {
            o.noValue(name);
            a.back = true;
        } else if (isEnvelopes && name == QLatin1String("--marking")) {
            a.marking = o.value(name).trimmed();
            if (a.marking.isEmpty() || a.marking.size() > 8)
                throw UsageError{QStringLiteral("--marking: 表記は 1～8 文字にして下さい（例: %1）。").arg(envelope::markings().join(QStringLiteral("、")))};
        } else if (name == QLatin1String("--address")) {
            const QString v = o.value(name);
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
            a.options.kenInsatu = 1;
        } else if (!isLabels && name == QLatin1String("--layout")) {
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
            if (!postcard::parseOffset(v, &x, &y))
                throw UsageError{QStringLiteral("--offset: 「%1」は X,Y（ミリメートル、それぞれ ±%2 以内）ではありません。").arg(v).arg(postcard::kMaxOffsetMm)};
            a.offset = QPointF(x, y);
        } else if (name == QLatin1String("--skip-no-address")) {
            o.noValue(name);
            a.skipNoAddress = true;
        } else if (name == QLatin1String("--pdf")) {
            a.pdf = o.value(name);
            if (a.pdf.isEmpty())
                throw UsageError{QStringLiteral("--pdf には出力するファイル名を指定して下さい。")};
        } else {
            throw UsageError{QStringLiteral("%1: %2 というオプションはありません。").arg(command, name)};
        }
    }
    if (a.haveCards == !a.categories.isEmpty())
        throw UsageError{QStringLiteral("%1: --cards か --category のどちらかで印刷するカードを指定して下さい。").arg(command)};
    if (a.pdf.isEmpty())
        throw UsageError{QStringLiteral("%1: --pdf で出力する PDF ファイルを指定して下さい。").arg(command)};
    if (isEnvelopes) {
        if (!a.size)
            throw UsageError{QStringLiteral("envelopes: --size で封筒の大きさ（naga3、naga4、kaku2）を指定して下さい。")};
        if (a.layout == postcard::Layout::Yoko && *a.size != QLatin1String("kaku2"))
            throw UsageError{QStringLiteral("--layout: 長形の封筒は縦書き（tate）だけです。")};
        if (a.back && !a.marking.isEmpty())
            throw UsageError{QStringLiteral("--marking: 表記は表に印刷します。--back とは一緒に使えません。")};
    }
    if (isLabels) {
        if (!a.sheet)
            throw UsageError{QStringLiteral("labels: --sheet でラベル用紙を指定して下さい。")};
        if (*a.sheet != QLatin1String("custom")) {
            try {
                const labels::Sheet sheet = labels::parseSheet(*a.sheet);
                if (a.start > sheet.perSheet())
                    throw UsageError{QStringLiteral("--start: この用紙のラベルは %1 枚です。").arg(sheet.perSheet())};
            } catch (const AppError &e) {
                throw UsageError{e.message()};
            }
        }
    }
    return a;
}

void runPostcards(Session &s, const PostcardArgs &a)
{
    // The screen prints only cards it lists; a number that is no card would
    // give an empty postcard, so it is refused before anything is written.
    QSet<int> present;
    {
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
    for (const int n : a.cards)
        if (!present.contains(n) && !missing.contains(QString::number(n)))
            missing.append(QString::number(n));
    if (!missing.isEmpty())
        throw AppError(QStringLiteral("カード番号 %1 は登録されていません。").arg(missing.join(QStringLiteral(", "))));
    QList<int> cards = a.cards;
    if (!a.categories.isEmpty()) {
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
    std::optional<labels::Sheet> sheet;
    if (a.sheet) {
        ProfileFile env = env::file();
        if (*a.sheet == QLatin1String("custom")) {
            const QString kept = env.read(labels::kSettingsSection, labels::kCustomKey);
            if (kept.isEmpty())
                throw AppError(QStringLiteral("この端末にはラベル用紙の custom の指定が保存されていません。"
                                              "--sheet custom:列x行,幅x高さ,上余白,左余白,横ピッチ,縦ピッチ で指定して下さい。"));
            sheet = labels::parseSheet(QStringLiteral("custom:") + kept);
        } else {
            sheet = labels::parseSheet(*a.sheet);
            if (sheet->name == QLatin1String("custom"))
                env.write(labels::kSettingsSection, labels::kCustomKey, labels::customText(*sheet));
        }
        if (a.start > sheet->perSheet())
            throw AppError(QStringLiteral("--start: この用紙のラベルは %1 枚です。").arg(sheet->perSheet()));
    }

    postcard::PrintSettings settings = postcard::loadSettings();
    if (a.command != QLatin1String("postcards")) {
        // Each paper kind feeds its own way: its own offset.
        const QString key = a.size ? envelope::offsetKey(*envelope::kindOf(*a.size)) : labels::kOffsetKey;
        double x = 0, y = 0;
        if (!postcard::parseOffset(env::file().read(postcard::kSettingsSection, key), &x, &y))
            x = y = 0;
        settings.offsetX = x;
        settings.offsetY = y;
    }
    if (a.layout)
        settings.layout = *a.layout;
    if (a.keisyo)
        settings.keisyo = *a.keisyo;
    settings.withCompany = settings.withCompany || a.withCompany;
    if (a.offset) {
        settings.offsetX = a.offset->x();
        settings.offsetY = a.offset->y();
    }
    LocalStore &local = s.local();
    postcard::PrintOptions options = a.options;
    options.keisyo = settings.keisyo;
    options.withCompany = settings.withCompany;
    postcard::extractAddressRows(s.db(), local, cards, options);
    const int noAddress = postcard::countWithoutAddress(local);
    writeErr(QStringLiteral("住所のないカード: %1 件%2\n")
                 .arg(noAddress)
                 .arg(noAddress > 0 ? (a.skipNoAddress ? QStringLiteral("（除きました）") : QStringLiteral("（名前だけで印刷します）"))
                                    : QString()));
    if (a.skipNoAddress && noAddress > 0) {
        postcard::dropWithoutAddress(local);
        if (noAddress == cards.size())
            throw AppError(QStringLiteral("住所のあるカードがないため、印刷しませんでした。"));
    }

    const auto rows = std::make_shared<SqliteTableSource>(local.database(), postcard::kAtesakiTable);
    ReportConnection RvDataSetConnection_atesaki(postcard::kConnectionName, rows);
    const QString pdf = localFile(a.pdf);
    ReportProject RvProject_meisi;
    RvProject_meisi.setProjectFile(s.report_project_path);
    RvProject_meisi.open();
    for (const auto &[name, value] : postcard::reportParams(a.sender))
        RvProject_meisi.setParam(name, value);
    for (const auto &[name, value] : postcard::senderLayoutParams(a.sender))
        RvProject_meisi.setParam(name, value);
    // Labels and envelopes are reports the program makes for the paper given.
    std::optional<ReportDefinition> made;
    QString what = QStringLiteral("はがき");
    const envelope::Kind *kind = a.size ? envelope::kindOf(*a.size) : nullptr;
    if (sheet) {
        made = labels::labelReport(*sheet, a.start, postcard::kConnectionName);
        what = QStringLiteral("ラベル");
    } else if (kind) {
        const bool tate = a.layout != postcard::Layout::Yoko;
        made = a.back ? envelope::backReport(*kind, tate, postcard::kConnectionName)
                      : envelope::frontReport(*kind, tate, a.marking, postcard::kConnectionName);
        what = kind->name + (a.back ? QStringLiteral("の裏") : QString());
    }
    if (made) {
        RvProject_meisi.addReport(*made);
        RvProject_meisi.selectReport(made->name);
        // Nothing is cut silently: a text that its place cannot hold stops the run.
        if (const QList<int> tooLong = RvProject_meisi.rowsThatDoNotFit(); !tooLong.isEmpty()) {
            QStringList lines;
            for (int row : tooLong)
                lines << QStringLiteral("・%1 件目: %2").arg(row + 1).arg(ReportRenderer::formatField({}, rows->field(row, QStringLiteral("SEIMEI"))));
            throw AppError(QStringLiteral("%1に収まらない宛先が %2 件あります（%3 pt 未満にはしません）。何も印刷していません。\n%4")
                               .arg(what)
                               .arg(tooLong.size())
                               .arg(sheet ? sheet->minPt() : 9)
                               .arg(lines.join(QLatin1Char('\n'))));
        }
    } else {
        RvProject_meisi.selectReport(postcard::reportNameFor(settings.layout));
    }
    RvProject_meisi.setOffsetMm(QPointF(settings.offsetX, settings.offsetY));
    RvProject_meisi.setOutputPdf(pdf);
    RvProject_meisi.execute();
    RvProject_meisi.close();
    const int count = rows->rowCount();
    if (sheet)
        writeErr(QStringLiteral("ラベル: %1 件（%2 枚目から、用紙 %3 枚）\n")
                     .arg(count)
                     .arg(a.start)
                     .arg((a.start - 1 + count + sheet->perSheet() - 1) / sheet->perSheet()));
    else if (kind)
        writeErr(QStringLiteral("%1: %2 件\n").arg(what).arg(count));
    writeOut((QFileInfo(pdf).absoluteFilePath() + QLatin1Char('\n')).toUtf8());
}

// One card per line: TOROKUBI as YYYY-MM-DD or empty, then the other 45
// columns after it, as the registration form holds them.
QList<card::Record> readCards(const QByteArray &input, QList<int> *lineNumbers = nullptr)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(input);
    if (utf8.hasError())
        throw AppError(QStringLiteral("標準入力がUTF-8ではありません。"));
    static const QRegularExpression isoDate(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    constexpr int fields = card::kColumnCount - 1;
    QList<card::Record> records;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const QString where = QStringLiteral("%1行目: ").arg(i + 1);
        QStringList values = line.split(QLatin1Char('\t'));
        if (values.size() != fields)
            throw AppError(where + QStringLiteral("項目の数が%1ではありません（%2項目）。").arg(fields).arg(values.size()));
        const QString dateText = values[0];
        QDate date;
        if (!dateText.isEmpty()) {
            date = QDate::fromString(dateText, Qt::ISODate);
            if (!isoDate.match(dateText).hasMatch() || !date.isValid())
                throw AppError(where + QStringLiteral("登録日「%1」は日付ではありません（YYYY-MM-DD）。").arg(dateText));
        }
        values[0].clear();  // the date goes in below, not in the screen's date format
        values.prepend(QString());  // M_NO: chosen by the save
        try {
            card::Record r = cardform::toRecord(values, 0);
            r.set("TOROKUBI", date.isValid() ? QVariant(date) : QVariant());
            records.append(r);
            if (lineNumbers)
                lineNumbers->append(int(i + 1));
        } catch (const AppError &e) {
            throw AppError(where + e.message(), e.details());
        }
    }
    return records;
}

void runCardsAdd(Session &s, const QList<renmei::Name> &jointNames)
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        throw AppError(QStringLiteral("標準入力を読めません。"));
    // Every line is checked before the first card is saved.
    QList<int> lines;
    const QList<card::Record> records = readCards(in.readAll(), &lines);
    if (!jointNames.isEmpty() && !renmei::available(s.db()))
        throw AppError(QStringLiteral("この名簿には連名の表がありません。meisi-cli upgrade で追加して下さい。"));
    CardStore store(s.db());
    stopping::begin();
    const auto ended = qScopeGuard([] { stopping::end(); });
    for (qsizetype i = 0; i < records.size(); ++i) {
        CardStore::Saved saved;
        try {
            saved = store.add(records[i], {});
            if (!jointNames.isEmpty())
                renmei::write(s.db(), saved.number, jointNames);
        } catch (const AppError &) {
            const AppError e = savingStopped(QStringLiteral("%1行目: ").arg(lines.value(i)));
            throw AppError(e.message() + QStringLiteral("\n（それより前の%1件は登録済みです。）").arg(i), e.details());
        }
        writeOut(QByteArray::number(saved.number) + '\n');
        std::fflush(stdout);
        stopping::cardSaved();
    }
}

// ---------------------------------------------------------------- main

// ---------------------------------------------------------------- yubin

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
    const int modes = int(!a.code.isEmpty()) + int(!a.address.isEmpty()) + int(!a.kenAll.isEmpty());
    if (modes != 1)
        throw UsageError{QStringLiteral("yubin: 郵便番号、--address 住所、--import KEN_ALL.CSV のどれか1つを指定して下さい。")};
    if (!a.office.isEmpty() && a.kenAll.isEmpty())
        throw UsageError{QStringLiteral("yubin: --office は --import と一緒に指定して下さい。")};
    return a;
}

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
    QFile f(localFile(name));
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("「%1」を読めません。").arg(name));
    return parse(f);
}

void runYubin(const YubinArgs &a)
{
    const QString path = a.dict.isEmpty() ? yubin::Dictionary::defaultPath() : localFile(a.dict);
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
        if (yubin::normalizeCode(a.code).isEmpty())
            throw AppError(QStringLiteral("「%1」は郵便番号ではありません（7桁の数字、例 1000005 または 100-0005）。").arg(a.code));
        found = dict.byCode(a.code);
        if (found.isEmpty())
            throw AppError(QStringLiteral("郵便番号 %1 は辞書にありません。").arg(yubin::normalizeCode(a.code)));
    } else {
        found = dict.byAddress(a.address);
        if (found.isEmpty())
            throw AppError(QStringLiteral("「%1」で始まる住所は辞書にありません。").arg(a.address));
    }
    QByteArray out;
    for (const yubin::Entry &e : found)
        out += yubinLine(e).toUtf8();
    writeOut(out);
}

struct Command {
    QString iniPath;
    std::optional<QString> roster;
    QString name;
    QStringList rest;
    bool help = false;
};

Command parseCommand(const QStringList &args)
{
    Command c;
    qsizetype i = 0;
    for (; i < args.size() && args[i].startsWith(QLatin1Char('-')); ++i) {
        QString a = args[i];
        std::optional<QString> inlineValue;
        if (const qsizetype eq = a.indexOf(QLatin1Char('=')); a.startsWith(QLatin1String("--")) && eq > 0) {
            inlineValue = a.mid(eq + 1);
            a.truncate(eq);
        }
        auto value = [&]() -> QString {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= args.size())
                throw UsageError{QStringLiteral("%1 には値を指定して下さい。").arg(a)};
            return args[++i];
        };
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            c.help = true;
            return c;
        }
        if (a == QLatin1String("--ini")) {
            c.iniPath = value();
            if (c.iniPath.isEmpty())
                throw UsageError{QStringLiteral("--ini には環境ファイルの名前を指定して下さい。")};
        } else if (a == QLatin1String("--roster")) {
            c.roster = value();
            if (c.roster->isEmpty())
                throw UsageError{QStringLiteral("--roster には名簿（データベース名）を指定して下さい。")};
        } else {
            throw UsageError{QStringLiteral("%1 というオプションはありません。").arg(a)};
        }
    }
    if (i >= args.size())
        throw UsageError{QStringLiteral("コマンドが指定されていません。")};
    c.name = args[i++];
    c.rest = args.mid(i);
    return c;
}

// Standard error carries the program's own messages only: Qt's notes about
// the platform (no runtime folder, fonts) would read as errors to a script.
void qtMessages(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        writeErr(msg + QLatin1Char('\n'));
}

bool hasDisplay() { return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY"); }

// The indexes every roster the system makes carries; an older roster lacks
// them. Adding an index is safe for the older clients.
int runIndexes(Session &s, bool add)
{
    const QList<roster::IndexDef> missing = roster::missingIndexes(s.db());
    QByteArray out;
    for (const roster::IndexDef &ix : missing)
        out += QStringLiteral("%1 %2 (%3%4)\n")
                   .arg(add ? QStringLiteral("作成:") : QStringLiteral("なし:"), QLatin1String(ix.table), QLatin1String(ix.columns),
                        ix.descending ? QStringLiteral(" 降順") : QString())
                   .toUtf8();
    writeOut(out);
    std::fflush(stdout);
    if (missing.isEmpty()) {
        writeOut(QStringLiteral("索引はすべてあります。\n").toUtf8());
        return 0;
    }
    if (!add)
        return 3;
    roster::addIndexes(s.db(), missing);
    writeOut(QStringLiteral("索引を%1個作成しました。\n").arg(missing.size()).toUtf8());
    return 0;
}

int run(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));

    Command cmd;
    std::optional<SearchArgs> searchArgs;
    std::optional<PostcardArgs> postcardArgs;
    std::optional<TransferArgs> exportArgs, importArgs;
    bool duplicates = false;
    std::optional<bool> indexesAdd;
    std::optional<YubinArgs> yubinArgs;
    std::optional<cli::RosterWork> rosterWork;
    std::optional<cli::Work> work;
    std::optional<QList<renmei::Name>> cardsRenmei;  // cards add --renmei
    try {
        cmd = parseCommand(args);
        if (cmd.help) {
            writeOut(kUsage);
            return 0;
        }
        Options o(cmd.rest);
        if (cmd.name == QLatin1String("search")) {
            searchArgs = parseSearch(o);
        } else if (cmd.name == QLatin1String("export")) {
            exportArgs = parseTransfer(o, cmd.name);
        } else if (cmd.name == QLatin1String("import")) {
            importArgs = parseTransfer(o, cmd.name);
        } else if (cmd.name == QLatin1String("duplicates")) {
            if (!cmd.rest.isEmpty())
                throw UsageError{QStringLiteral("duplicates には引数を指定できません。")};
            duplicates = true;
        } else if (cmd.name == QLatin1String("postcards") || cmd.name == QLatin1String("labels")
                   || cmd.name == QLatin1String("envelopes")) {
            postcardArgs = parsePostcards(o, cmd.name);
        } else if (cmd.name == QLatin1String("indexes")) {
            if (!cmd.rest.isEmpty() && cmd.rest != QStringList{QStringLiteral("--add")})
                throw UsageError{QStringLiteral("indexes: 使えるオプションは --add だけです。")};
            indexesAdd = !cmd.rest.isEmpty();
        } else if (cmd.name == QLatin1String("yubin")) {
            yubinArgs = parseYubin(o);
        } else if ((rosterWork = cli::historyCommand(cmd.name, cmd.rest)) || (rosterWork = cli::upgradeCommand(cmd.name, cmd.rest)) ||
                   (work = cli::backupCommand(cmd.name, cmd.rest, cmd.roster))) {
        } else if (cmd.name == QLatin1String("cards")) {
            if (cmd.rest.value(0) != QLatin1String("add"))
                throw UsageError{QStringLiteral("cards: 使えるのは cards add だけです。")};
            Options add(cmd.rest.mid(1));
            while (!add.atEnd()) {
                const QString name = add.next();
                if (name != QLatin1String("--renmei") || cardsRenmei)
                    throw UsageError{QStringLiteral("cards add: 使えるオプションは --renmei だけです（「%1」）。").arg(name)};
                try {
                    cardsRenmei = renmei::parse(add.value(name));
                } catch (const AppError &e) {
                    throw UsageError{QStringLiteral("--renmei: ") + e.message()};
                }
            }
        } else {
            throw UsageError{QStringLiteral("%1 というコマンドはありません。").arg(cmd.name)};
        }
    } catch (const UsageError &e) {
        writeErr(QStringLiteral("meisi-cli: ") + e.message + QStringLiteral("\n\n") + QString::fromUtf8(kUsage));
        return 2;
    }

    qInstallMessageHandler(qtMessages);
    // Ctrl+C or a TERM: what is not committed is rolled back, and the run
    // ends at once with the shell's status for the signal.
    fb::handleSignals({SIGINT, SIGTERM}, stopping::onSignal);
    // Only the postcards draw (fonts, PDF); nothing here ever shows a window.
    std::unique_ptr<QCoreApplication> app;
    if (postcardArgs) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !hasDisplay())
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }

    int rc = 0;
    try {
        if (yubinArgs) {
            // The postal dictionary belongs to the installation, not to a roster.
            runYubin(*yubinArgs);
            std::fflush(stdout);
            return 0;
        }
        if (work) {
            // Works on roster files and backups, not through an open roster.
            useIni(cmd.iniPath);
            rc = (*work)();
            std::fflush(stdout);
            fb::shutdown();
            return rc;
        }
        Session s(cmd.iniPath, cmd.roster);
        s.report_project_path = paths::programFolder() + QStringLiteral("/rave/Project_meisi.rav");
        if (searchArgs)
            runSearch(s, *searchArgs);
        else if (postcardArgs)
            runPostcards(s, *postcardArgs);
        else if (exportArgs)
            runExport(s, *exportArgs);
        else if (importArgs)
            runImport(s, *importArgs);
        else if (duplicates)
            runDuplicates(s);
        else if (indexesAdd)
            rc = runIndexes(s, *indexesAdd);
        else if (rosterWork)
            rc = (*rosterWork)(s.db());
        else
            runCardsAdd(s, cardsRenmei.value_or(QList<renmei::Name>{}));
    } catch (...) {
        std::fflush(stdout);
        const UserMessage m = describeError(std::current_exception());
        writeErr(m.text + QLatin1Char('\n') + (m.details.isEmpty() ? QString() : QStringLiteral("詳細: ") + m.details + QLatin1Char('\n')));
        rc = 1;
    }
    std::fflush(stdout);
    fb::shutdown();
    return rc;
}

}  // namespace

int main(int argc, char **argv) { return run(argc, argv); }
