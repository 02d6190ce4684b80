// gen_roster <template.fdb> <out.fdb> <cards> [seed]
//
// A large roster for the benchmarks: a copy of the template roster filled
// with cards of realistic Japanese data (names with half-width katakana
// readings, prefectures and cities, companies with their company types,
// industries, phone numbers, contact and home blocks left empty on part of
// the cards) and 60 categories with links. Written through the Firebird layer
// with one prepared insert per table, committed every 10,000 cards. The
// secondary indexes are switched off while loading and rebuilt at the end.
//
// A few rare family names occur once in 10,000 cards, so that a prefix
// condition on 1,000,000 cards finds about 100 (see bench_search).
#include "core/card.h"
#include "core/error.h"
#include "core/duplicates.h"
#include "db/card_keys.h"
#include "db/card_transfer.h"
#include "db/firebird.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <random>

namespace {

// One name as two strings: the kanji goes into SIMEI_MAE or SIMEI_ATO and the kana into YOMI.
struct Reading {
    const char *kanji;
    const char *kana;  // half-width katakana
};

// Order matters: family names are drawn with Gen::skew, so the first entries fill most cards.
// Variant kanji such as 髙橋 and 山﨑 share the reading of their common form.
const Reading kSei[] = {
    {"佐藤", "ｻﾄｳ"},     {"鈴木", "ｽｽﾞｷ"},   {"高橋", "ﾀｶﾊｼ"},   {"田中", "ﾀﾅｶ"},     {"伊藤", "ｲﾄｳ"},
    {"渡辺", "ﾜﾀﾅﾍﾞ"},   {"山本", "ﾔﾏﾓﾄ"},   {"中村", "ﾅｶﾑﾗ"},   {"小林", "ｺﾊﾞﾔｼ"},   {"加藤", "ｶﾄｳ"},
    {"吉田", "ﾖｼﾀﾞ"},    {"山田", "ﾔﾏﾀﾞ"},   {"佐々木", "ｻｻｷ"},  {"山口", "ﾔﾏｸﾞﾁ"},   {"松本", "ﾏﾂﾓﾄ"},
    {"井上", "ｲﾉｳｴ"},    {"木村", "ｷﾑﾗ"},    {"林", "ﾊﾔｼ"},      {"斎藤", "ｻｲﾄｳ"},    {"清水", "ｼﾐｽﾞ"},
    {"山崎", "ﾔﾏｻﾞｷ"},   {"森", "ﾓﾘ"},       {"池田", "ｲｹﾀﾞ"},   {"橋本", "ﾊｼﾓﾄ"},    {"阿部", "ｱﾍﾞ"},
    {"石川", "ｲｼｶﾜ"},    {"山下", "ﾔﾏｼﾀ"},   {"中島", "ﾅｶｼﾞﾏ"},  {"石井", "ｲｼｲ"},     {"小川", "ｵｶﾞﾜ"},
    {"前田", "ﾏｴﾀﾞ"},    {"岡田", "ｵｶﾀﾞ"},   {"長谷川", "ﾊｾｶﾞﾜ"}, {"藤田", "ﾌｼﾞﾀ"},   {"後藤", "ｺﾞﾄｳ"},
    {"近藤", "ｺﾝﾄﾞｳ"},   {"村上", "ﾑﾗｶﾐ"},   {"遠藤", "ｴﾝﾄﾞｳ"},  {"青木", "ｱｵｷ"},     {"坂本", "ｻｶﾓﾄ"},
    {"斉藤", "ｻｲﾄｳ"},    {"福田", "ﾌｸﾀﾞ"},   {"太田", "ｵｵﾀ"},    {"西村", "ﾆｼﾑﾗ"},    {"藤井", "ﾌｼﾞｲ"},
    {"金子", "ｶﾈｺ"},     {"岡本", "ｵｶﾓﾄ"},   {"藤原", "ﾌｼﾞﾜﾗ"},  {"中野", "ﾅｶﾉ"},     {"三浦", "ﾐｳﾗ"},
    {"原田", "ﾊﾗﾀﾞ"},    {"中川", "ﾅｶｶﾞﾜ"},  {"松田", "ﾏﾂﾀﾞ"},   {"竹内", "ﾀｹｳﾁ"},    {"小野", "ｵﾉ"},
    {"田村", "ﾀﾑﾗ"},     {"中山", "ﾅｶﾔﾏ"},   {"和田", "ﾜﾀﾞ"},    {"石田", "ｲｼﾀﾞ"},    {"上田", "ｳｴﾀﾞ"},
    {"森田", "ﾓﾘﾀ"},     {"小島", "ｺｼﾞﾏ"},   {"柴田", "ｼﾊﾞﾀ"},   {"原", "ﾊﾗ"},        {"宮崎", "ﾐﾔｻﾞｷ"},
    {"酒井", "ｻｶｲ"},     {"工藤", "ｸﾄﾞｳ"},   {"横山", "ﾖｺﾔﾏ"},   {"宮本", "ﾐﾔﾓﾄ"},    {"内田", "ｳﾁﾀﾞ"},
    {"髙橋", "ﾀｶﾊｼ"},    {"山﨑", "ﾔﾏｻﾞｷ"},
};
// Each of these stands on one card in 10,000.
const Reading kRareSei[] = {{"勅使河原", "ﾃｼｶﾞﾜﾗ"}, {"五百旗頭", "ｲｵｷﾍﾞ"}, {"小鳥遊", "ﾀｶﾅｼ"}};

// Given names are drawn uniformly, so their order does not matter.
const Reading kMei[] = {
    {"太郎", "ﾀﾛｳ"},   {"一郎", "ｲﾁﾛｳ"},  {"健一", "ｹﾝｲﾁ"},  {"誠", "ﾏｺﾄ"},     {"大輔", "ﾀﾞｲｽｹ"}, {"翔太", "ｼｮｳﾀ"},
    {"拓也", "ﾀｸﾔ"},   {"直樹", "ﾅｵｷ"},   {"浩二", "ｺｳｼﾞ"},  {"隆", "ﾀｶｼ"},     {"洋平", "ﾖｳﾍｲ"},  {"和也", "ｶｽﾞﾔ"},
    {"修", "ｵｻﾑ"},     {"亮", "ﾘｮｳ"},     {"剛", "ﾂﾖｼ"},     {"悠斗", "ﾕｳﾄ"},   {"蓮", "ﾚﾝ"},      {"陽介", "ﾖｳｽｹ"},
    {"花子", "ﾊﾅｺ"},   {"陽子", "ﾖｳｺ"},   {"恵子", "ｹｲｺ"},   {"美咲", "ﾐｻｷ"},   {"由美", "ﾕﾐ"},    {"真由美", "ﾏﾕﾐ"},
    {"裕子", "ﾕｳｺ"},   {"智子", "ﾄﾓｺ"},   {"直子", "ﾅｵｺ"},   {"愛", "ｱｲ"},      {"彩", "ｱﾔ"},      {"結衣", "ﾕｲ"},
    {"さくら", "ｻｸﾗ"}, {"明美", "ｱｹﾐ"},   {"久美子", "ｸﾐｺ"}, {"麻衣", "ﾏｲ"},    {"千尋", "ﾁﾋﾛ"},   {"葵", "ｱｵｲ"},
};

// The postal prefix is one digit; fillBlock appends two digits, a hyphen and four more to make a
// seven-digit code.
struct Pref {
    const char *name;
    const char *area;      // phone area code
    const char *postal;    // first digits of the postal code
    QStringList cities;
};

// Built once on first call and shared by every later call. The order sets how often each
// prefecture is drawn, since fillBlock picks with skew.
const QList<Pref> &prefs()
{
    // cities[0] of each prefecture is also used for branch names in makeCard, so every list needs
    // at least one city.
    static const QList<Pref> p = {
        {"東京都", "03", "1", {"千代田区", "中央区", "港区", "新宿区", "渋谷区", "品川区", "世田谷区", "八王子市", "立川市"}},
        {"神奈川県", "045", "2", {"横浜市中区", "横浜市港北区", "川崎市川崎区", "相模原市中央区", "藤沢市", "横須賀市"}},
        {"大阪府", "06", "5", {"大阪市北区", "大阪市中央区", "堺市堺区", "豊中市", "吹田市", "東大阪市"}},
        {"愛知県", "052", "4", {"名古屋市中区", "名古屋市中村区", "豊田市", "岡崎市", "一宮市"}},
        {"埼玉県", "048", "3", {"さいたま市大宮区", "川口市", "川越市", "所沢市", "越谷市"}},
        {"千葉県", "043", "2", {"千葉市中央区", "船橋市", "柏市", "松戸市", "市川市"}},
        {"北海道", "011", "0", {"札幌市中央区", "札幌市北区", "旭川市", "函館市", "帯広市"}},
        {"福岡県", "092", "8", {"福岡市博多区", "福岡市中央区", "北九州市小倉北区", "久留米市"}},
        {"兵庫県", "078", "6", {"神戸市中央区", "姫路市", "西宮市", "尼崎市"}},
        {"京都府", "075", "6", {"京都市下京区", "京都市中京区", "宇治市"}},
        {"宮城県", "022", "9", {"仙台市青葉区", "仙台市宮城野区", "石巻市"}},
        {"広島県", "082", "7", {"広島市中区", "福山市", "呉市"}},
        {"静岡県", "054", "4", {"静岡市葵区", "浜松市中区", "沼津市"}},
        {"新潟県", "025", "9", {"新潟市中央区", "長岡市", "上越市"}},
        {"沖縄県", "098", "9", {"那覇市", "沖縄市", "浦添市"}},
    };
    return p;
}

// These word tables are indexed with std::size, so entries can be added or removed without
// touching the draw code.
const char *const kTyo[] = {"本町", "中央", "栄町", "緑が丘", "旭町", "若葉台", "桜木町", "大手町", "丸の内", "錦",
                            "駅前", "東町", "西町", "南町", "北町", "新町", "元町", "港町", "平和台", "青葉台"};
const char *const kBilu[] = {"第一ビル", "センタービル", "駅前プラザ", "タワー", "ビジネスパーク", "ハイツ", "メゾン",
                             "コーポ", "会館", "スクエア"};
const char *const kCompanyHead[] = {"東日本", "西日本", "日本", "富士", "サクラ", "大和", "関東", "中央", "北斗", "太平洋",
                                    "ミライ", "アオバ", "光", "丸", "新星", "平成", "昭和", "山", "青空", "みどり",
                                    "ABC", "Nexus", "グローバル", "テクノ", "アルファ"};
const char *const kCompanyTail[] = {"商事", "工業", "電機", "建設", "システム", "物産", "製作所", "運輸", "不動産", "食品",
                                    "薬品", "印刷", "設計", "ソフト", "サービス", "精機", "化学", "開発", "企画", "興業"};
// zengo says where the company type goes next to the name: 1 before it, 2 after it. Cards without
// a company store 0.
struct Type {
    const char *word;
    int zengo;  // 1: before the name, 2: after
};
// 株式会社 and 有限会社 appear twice, once in each position, so both orders occur.
const Type kTypes[] = {{"株式会社", 1}, {"株式会社", 2}, {"有限会社", 1}, {"有限会社", 2}, {"合同会社", 2}, {"一般社団法人", 1}};
const char *const kGyosyu[] = {"製造業", "建設業", "情報通信業", "卸売業", "小売業", "金融業", "保険業", "不動産業",
                               "運輸業", "医療", "福祉", "教育", "飲食業", "宿泊業", "広告業", "コンサルタント",
                               "印刷業", "農業", "官公庁", "士業"};
const char *const kSyozoku[] = {"営業部", "総務部", "経理部", "開発部", "技術部", "企画部", "人事部", "製造部", "広報室", "情報システム部"};
const char *const kYaku[] = {"部長", "課長", "係長", "主任", "代表取締役", "取締役", "担当", "室長", "所長", "マネージャー"};
const char *const kCatNames[] = {"取引先", "顧客", "仕入先", "友人", "親戚", "同窓会", "年賀状", "暑中見舞い", "セミナー",
                                 "展示会", "協力会社", "官公庁", "金融機関", "士業", "医療関係", "町内会", "趣味", "ゴルフ",
                                 "PTA", "OB会"};

// Every draw comes from one seeded mt19937_64. The same seed and the same sequence of calls give
// the same roster, so adding or reordering a draw anywhere changes every card after it.
class Gen {
public:
    explicit Gen(unsigned seed) : rng(seed) {}
    std::mt19937_64 rng;
    // Returns a value in [0, n); n must be positive.
    int uni(int n) { return int(rng() % quint64(n)); }
    // True with probability p.
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }
    // Skewed pick: low indexes are common, as family names are.
    int skew(int n)
    {
        const double u = std::uniform_real_distribution<double>(0, 1)(rng);
        // Squaring u gives P(index < k) = sqrt(k/n). The first quarter of a table therefore gets
        // half the draws. With n = 66 and u = 0.5 the pick is int(66 * 0.25) = 16. The min keeps
        // the result below n.
        return std::min(n - 1, int(n * u * u));
    }
    // Any digit may be 0, including the first.
    QString digits(int n)
    {
        QString s;
        for (int i = 0; i < n; ++i)
            s += QChar(u'0' + uni(10));
        return s;
    }
};

// The tables are UTF-8 literals, so they are converted here and not through Latin-1.
QString S(const char *s) { return QString::fromUtf8(s); }

// Fills one address block (prefix C_, C_R_ or P_) of r.
void fillBlock(Gen &g, card::Record &r, const QString &prefix, const QString &mailUser, bool company)
{
    // Each block draws its own prefecture. The home block and the company block of one card can
    // lie in different prefectures.
    const Pref &p = prefs()[g.skew(prefs().size())];
    // The column name is the block prefix plus the field, as in C_YUBIN or P_TEL. The Latin-1
    // temporary lives until r.set returns.
    auto set = [&](const char *col, const QVariant &v) { r.set((prefix + QLatin1String(col)).toLatin1().constData(), v); };
    set("YUBIN", QString::fromLatin1(p.postal) + g.digits(2) + QLatin1Char('-') + g.digits(4));
    set("JYUSYO_KEN", S(p.name));
    set("JYUSYO_SI", p.cities[g.uni(p.cities.size())]);
    set("JYUSYO_TYO", S(kTyo[g.uni(std::size(kTyo))]) + QString::number(1 + g.uni(5)) + QStringLiteral("丁目"));
    set("BANTI", QStringLiteral("%1番%2号").arg(1 + g.uni(30)).arg(1 + g.uni(20)));
    if (g.chance(0.4))
        set("BILU", S(kBilu[g.uni(std::size(kBilu))]) + QStringLiteral("%1階").arg(1 + g.uni(12)));
    const QString area = QString::fromLatin1(p.area);
    // Phone numbers have ten digits in all. Area 03 leaves 8, giving 03-xxxx-xxxx; area 045 leaves
    // 7, giving 045-xxx-xxxx.
    const int rest = 10 - area.size();
    set("TEL", area + QLatin1Char('-') + g.digits(rest - 4) + QLatin1Char('-') + g.digits(4));
    // Only company blocks get a fax number.
    if (company && g.chance(0.6))
        set("FAX", area + QLatin1Char('-') + g.digits(rest - 4) + QLatin1Char('-') + g.digits(4));
    if (g.chance(0.5))
        set("KEITAI", QStringLiteral("090-") + g.digits(4) + QLatin1Char('-') + g.digits(4));
    // The mail user comes from the card number, so addresses differ between cards. Only the domain
    // tells a company block from a home block.
    if (g.chance(0.6))
        set("E_MAIL", mailUser + (company ? QStringLiteral("@example.co.jp") : QStringLiteral("@example.ne.jp")));
    if (g.chance(0.1))
        set("BIKO", QStringLiteral("平日%1時以降に連絡").arg(9 + g.uni(9)));
}

// no becomes M_NO, so the caller must pass distinct numbers.
card::Record makeCard(Gen &g, int no)
{
    card::Record r;
    r.set("M_NO", no);
    Reading sei;
    // With three rare names at 3e-4 in total, each one appears on about one card in 10,000.
    if (g.chance(3e-4))
        sei = kRareSei[g.uni(std::size(kRareSei))];
    else
        sei = kSei[g.skew(std::size(kSei))];
    const Reading mei = kMei[g.uni(std::size(kMei))];
    r.set("SIMEI_MAE", S(sei.kanji));
    r.set("SIMEI_ATO", S(mei.kanji));
    // YOMI is the family reading, a space, then the given reading.
    r.set("YOMI", S(sei.kana) + QLatin1Char(' ') + S(mei.kana));
    r.set("SEX", g.chance(0.55) ? QStringLiteral("男") : QStringLiteral("女"));
    // 95% of cards get a registration date between 2000-01-01 and 9,000 days later.
    if (!g.chance(0.05))
        r.set("TOROKUBI", QDate(2000, 1, 1).addDays(g.uni(9000)));
    if (g.chance(0.15))
        r.set("BIKO", QStringLiteral("%1年の展示会で名刺交換").arg(2005 + g.uni(19)));
    const QString mailUser = QStringLiteral("user%1").arg(no);
    // Cards without a company get KAISYA_ZENGO 0 and no C_ block.
    if (!g.chance(0.1)) {  // most cards come from a company
        const Type t = kTypes[g.uni(std::size(kTypes))];
        r.set("KAISYA_NAME", S(kCompanyHead[g.skew(std::size(kCompanyHead))]) + S(kCompanyTail[g.uni(std::size(kCompanyTail))]));
        r.set("KAISYA_SYURUI", S(t.word));
        r.set("KAISYA_ZENGO", t.zengo);
        r.set("GYOSYU_NAME", S(kGyosyu[g.skew(std::size(kGyosyu))]));
        r.set("SYOZOKU_BUSYO", S(kSyozoku[g.uni(std::size(kSyozoku))]));
        r.set("YAKUSYOKU", S(kYaku[g.uni(std::size(kYaku))]));
        fillBlock(g, r, QStringLiteral("C_"), mailUser, true);
    } else {
        r.set("KAISYA_ZENGO", 0);
    }
    if (g.chance(0.3)) {
        // The branch is named after the first city of a uniformly drawn prefecture. This draw is
        // separate from the one fillBlock makes, so the name and the address need not match.
        r.set("C_R_MEISYO", QStringLiteral("%1支店").arg(prefs()[g.uni(prefs().size())].cities[0]));
        fillBlock(g, r, QStringLiteral("C_R_"), mailUser, true);
    }
    if (g.chance(0.5))
        fillBlock(g, r, QStringLiteral("P_"), mailUser, false);
    return r;
}

// Reads r.values[i] for column i, so a record's values must follow the order of card::columns().
// Every column is bound, including unset ones.
void bindRecord(fb::Query &q, const card::Record &r)
{
    const auto &cols = card::columns();
    for (int i = 0; i < cols.size(); ++i)
        q.setParam(QString::fromLatin1(cols[i].name), r.values[i]);
}

int run(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: gen_roster <template.fdb> <out.fdb> <cards> [seed]\n");
        return 2;
    }
    const QString tmpl = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    const int cards = QString::fromLatin1(argv[3]).toInt();
    // The fixed default seed makes repeated runs produce the same roster.
    const unsigned seed = argc > 4 ? QString::fromLatin1(argv[4]).toUInt() : 20240101u;
    // The old output is removed first because QFile::copy does not overwrite an existing file.
    QFile::remove(out);
    QDir().mkpath(QFileInfo(out).absolutePath());
    if (!QFile::copy(tmpl, out))
        throw AppError(QStringLiteral("cannot copy %1 to %2").arg(tmpl, out));
    // Copying keeps the template's permissions; this makes the copy writable by its owner.
    QFile(out).setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    // A scratch roster: no waiting for the disk on every page.
    fb::Database::setForcedWrites(out, QStringLiteral("SYSDBA"), QStringLiteral("quartzine"), false);
    fb::Database db;
    db.setDatabaseName(out);
    db.setCredentials(QStringLiteral("SYSDBA"), QStringLiteral("quartzine"));
    db.open();

    QElapsedTimer timer;
    timer.start();
    // Secondary indexes off while loading; rebuilt once at the end.
    QStringList indexes;
    {
        fb::Transaction tx(db);
        fb::Query q(db, tx);
        // Selects only non-unique user indexes of the two loaded tables. Unique indexes, system
        // indexes and the RDB$-named indexes behind constraints stay active. trim strips the
        // padding of the CHAR name column.
        q.setSql(QStringLiteral("select trim(RDB$INDEX_NAME) from RDB$INDICES where RDB$RELATION_NAME in ('T_MEISI', 'T_KANREN') "
                                "and RDB$SYSTEM_FLAG = 0 and RDB$INDEX_NAME not starting with 'RDB$' and RDB$UNIQUE_FLAG is distinct from 1"));
        q.exec();
        while (q.next())
            indexes << q.text(0);
        // The transaction only read, so rolling it back loses nothing.
        tx.rollback();
    }
    // Each index is switched off by its own statement before any card is inserted.
    for (const QString &ix : indexes)
        db.executeImmediate(QStringLiteral("alter index %1 inactive").arg(ix));

    Gen g(seed);
    {
        fb::Transaction tx(db);
        fb::Query cat(db, tx);
        cat.setSql(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME, CAT_RYAKUSYO, USER_BUNRUI) values (:n, :name, :r, :u)"));
        // The 20 names are used three times over. For n = 25 the name is kCatNames[4] followed by
        // "2", since (25 - 1) / 20 + 1 = 2. Numbers 1 to 20 are 業務 and the rest 私用.
        for (int n = 1; n <= 60; ++n) {
            const QString base = S(kCatNames[(n - 1) % std::size(kCatNames)]);
            cat.setParam(QStringLiteral("n"), n);
            cat.setParam(QStringLiteral("name"), n <= int(std::size(kCatNames)) ? base : base + QString::number((n - 1) / int(std::size(kCatNames)) + 1));
            cat.setParam(QStringLiteral("r"), base.left(5));
            cat.setParam(QStringLiteral("u"), n <= 20 ? QStringLiteral("業務") : QStringLiteral("私用"));
            cat.exec();
        }
        tx.commit();
    }

    // The card and link inserts share one transaction. The loop goes on using tx and both queries
    // after each periodic commit.
    fb::Transaction tx(db);
    fb::Query ins(db, tx);
    ins.setSql(card::insertSql());
    fb::Query link(db, tx);
    link.setSql(QStringLiteral("insert into T_KANREN (M_NO, CAT_NO) values (:m, :c)"));
    qint64 links = 0;
    for (int no = 1; no <= cards; ++no) {
        bindRecord(ins, makeCard(g, no));
        ins.exec();
        // 0 to 4 categories, the first ones far more common.
        const double u = std::uniform_real_distribution<double>(0, 1)(g.rng);
        // Gives 30% no category, 35% one, 20% two, 10% three and 5% four.
        const int k = u < 0.3 ? 0 : u < 0.65 ? 1 : u < 0.85 ? 2 : u < 0.95 ? 3 : 4;
        QList<int> chosen;
        // Draws repeat until k distinct numbers are found, so a card never links to one category
        // twice. k is at most 4 of 60, so the loop ends.
        while (chosen.size() < k) {
            const int c = 1 + g.skew(60);
            if (!chosen.contains(c))
                chosen << c;
        }
        for (int c : chosen) {
            link.setParam(QStringLiteral("m"), no);
            link.setParam(QStringLiteral("c"), c);
            link.exec();
            ++links;
        }
        // Commits every 10,000 cards and overwrites the progress line on stderr with \r.
        if (no % 10000 == 0) {
            tx.commit();
            std::fprintf(stderr, "\r%d cards, %lld links, %.1f s", no, links, timer.elapsed() / 1000.0);
        }
    }
    // Commits the cards left over after the last full 10,000.
    tx.commit();
    std::fprintf(stderr, "\n");
    // Reactivating an index rebuilds it. The statistics are then recomputed so the optimizer sees
    // the new row counts.
    for (const QString &ix : indexes)
        db.executeImmediate(QStringLiteral("alter index %1 active").arg(ix));
    for (const QString &ix : indexes)
        db.executeImmediate(QStringLiteral("set statistics index %1").arg(ix));
    // The keys of the duplicate check, as the upgrade of a roster makes them.
    if (cardkeys::present(db)) {
        QElapsedTimer k;
        k.start();
        nayose::Index keys;
        keys.setCompanyTypes(transfer::companyTypeWords(db));
        const qsizetype n = cardkeys::catchUp(db, keys);
        std::printf("keys of the duplicate check for %lld cards in %.1f s\n", qlonglong(n), k.elapsed() / 1000.0);
    }
    db.close();
    std::printf("%s: %d cards, %lld links, 60 categories in %.1f s\n", qPrintable(out), cards, links, timer.elapsed() / 1000.0);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // An existing FIREBIRD_LOCK is left as it is. Otherwise a fresh temporary directory is used,
    // and it is static so it lasts until the program exits.
    if (!qEnvironmentVariableIsSet("FIREBIRD_LOCK")) {
        static QTemporaryDir lock(QDir::tempPath() + QStringLiteral("/fblock-XXXXXX"));
        qputenv("FIREBIRD_LOCK", QFile::encodeName(lock.path()));
    }
    // rc stays 1 when run throws AppError. fb::shutdown is still reached in that case.
    int rc = 1;
    try {
        rc = run(argc, argv);
    } catch (const AppError &e) {
        std::fprintf(stderr, "gen_roster: %s\n", qPrintable(e.message()));
    }
    fb::shutdown();
    return rc;
}
