/*
 * Produces synthetic business cards for recognition tests. makeCard turns a seed into a
 * deterministic field map built from fixed name and company tables and real districts from a
 * postal dictionary. render paints that card in one of four layouts at a given dpi. degrade
 * imitates a photograph by adding blur, rotation on a desk, noise and JPEG loss. printedFields
 * gives the subset of fields that a layout actually shows, which tests can compare against what is
 * read back. templateCompanyTypes reads the company types from the template SQL.
 */
#include "card_images.h"

#include "core/card_io.h"
#include "core/text.h"
#include "core/yubin.h"
#include "db/yubin_dict.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QRandomGenerator>
#include <QTransform>

#include <cmath>

namespace cardgen {

namespace {

// One name in three forms: kanji, kana reading and Latin spelling.
struct Person {
    const char16_t *kanji;
    const char16_t *kana;
    const char *latin;
};
const Person kFamilies[] = {
    {u"高橋", u"たかはし", "Takahashi"}, {u"佐藤", u"さとう", "Sato"},     {u"鈴木", u"すずき", "Suzuki"},
    {u"田中", u"たなか", "Tanaka"},     {u"伊藤", u"いとう", "Ito"},      {u"渡辺", u"わたなべ", "Watanabe"},
    {u"山本", u"やまもと", "Yamamoto"}, {u"中村", u"なかむら", "Nakamura"}, {u"小林", u"こばやし", "Kobayashi"},
    {u"加藤", u"かとう", "Kato"},       {u"吉田", u"よしだ", "Yoshida"},   {u"山田", u"やまだ", "Yamada"},
    {u"松本", u"まつもと", "Matsumoto"}, {u"井上", u"いのうえ", "Inoue"},  {u"木村", u"きむら", "Kimura"},
    {u"清水", u"しみず", "Shimizu"},    {u"山口", u"やまぐち", "Yamaguchi"}, {u"石川", u"いしかわ", "Ishikawa"},
    {u"前田", u"まえだ", "Maeda"},      {u"藤田", u"ふじた", "Fujita"},    {u"岡田", u"おかだ", "Okada"},
    {u"後藤", u"ごとう", "Goto"},       {u"長谷川", u"はせがわ", "Hasegawa"}, {u"村上", u"むらかみ", "Murakami"},
    {u"近藤", u"こんどう", "Kondo"},    {u"石井", u"いしい", "Ishii"},     {u"坂本", u"さかもと", "Sakamoto"},
    {u"遠藤", u"えんどう", "Endo"},     {u"青木", u"あおき", "Aoki"},      {u"西村", u"にしむら", "Nishimura"},
};
// Used instead of kFamilies when makeCard is asked for rareKanji; these family names use variant
// kanji forms.
const Person kRare[] = {
    {u"髙橋", u"たかはし", "Takahashi"}, {u"山﨑", u"やまざき", "Yamazaki"}, {u"髙田", u"たかだ", "Takada"},
    {u"﨑山", u"さきやま", "Sakiyama"},
};
const Person kGiven[] = {
    {u"一郎", u"いちろう", "Ichiro"}, {u"太郎", u"たろう", "Taro"},     {u"花子", u"はなこ", "Hanako"},
    {u"健一", u"けんいち", "Kenichi"}, {u"誠", u"まこと", "Makoto"},    {u"浩", u"ひろし", "Hiroshi"},
    {u"直樹", u"なおき", "Naoki"},    {u"美咲", u"みさき", "Misaki"},   {u"陽子", u"ようこ", "Yoko"},
    {u"大輔", u"だいすけ", "Daisuke"}, {u"翔太", u"しょうた", "Shota"},  {u"由美子", u"ゆみこ", "Yumiko"},
    {u"和也", u"かずや", "Kazuya"},   {u"明美", u"あけみ", "Akemi"},    {u"健太", u"けんた", "Kenta"},
    {u"修", u"おさむ", "Osamu"},      {u"恵子", u"けいこ", "Keiko"},    {u"拓也", u"たくや", "Takuya"},
    {u"剛", u"つよし", "Tsuyoshi"},   {u"真理子", u"まりこ", "Mariko"},
};
// kCompanies, kCompaniesLatin and kDomains are parallel arrays: the single index co selects the
// name, the Latin name and the mail domain. The three must therefore keep the same length and
// order.
const char16_t *kCompanies[] = {u"山田商事", u"東西物産", u"日本精工技研", u"みらい建設", u"北斗電機", u"青葉システム",
                                u"中央印刷", u"桜花食品", u"富士見運輸", u"光陽化学", u"大和設計", u"若葉ソフト"};
const char *kCompaniesLatin[] = {"Yamada Shoji", "Tozai Bussan", "Nihon Seiko Giken", "Mirai Kensetsu",
                                 "Hokuto Denki", "Aoba System", "Chuo Insatsu", "Ouka Foods",
                                 "Fujimi Unyu", "Koyo Kagaku", "Yamato Sekkei", "Wakaba Soft"};
const char *kDomains[] = {"yamada-shoji.co.jp", "tozai.co.jp", "nsg.jp", "mirai-k.co.jp", "hokuto-denki.jp",
                          "aoba-sys.co.jp", "chuo-p.co.jp", "ouka.jp", "fujimi-u.co.jp", "koyo-chem.jp",
                          "yamato-d.co.jp", "wakaba.jp"};
// zengo 1 puts the type word before the company name and 2 puts it after. Repeated entries make
// those combinations more likely to be picked.
const struct {
    const char16_t *word;
    int zengo;
} kTypes[] = {{u"株式会社", 1}, {u"株式会社", 2}, {u"有限会社", 1}, {u"合同会社", 2}, {u"株式会社", 2}};
const struct {
    const char16_t *dept;
    const char16_t *title;
} kRoles[] = {{u"営業部", u"部長"},   {u"総務部", u"課長"},   {u"", u"代表取締役"}, {u"技術開発部", u"主任"},
              {u"経理課", u"係長"},   {u"営業推進部", u"課長"}, {u"", u"取締役"},      {u"人事部", u"次長"},
              {u"品質管理室", u"室長"}, {u"東京支店", u"支店長"}, {u"企画部", u""},       {u"製造部", u"主任"}};
// Three of the seven entries are empty, so those picks give a card without a building line.
const char16_t *kBuildings[] = {u"", u"", u"中央ビル５Ｆ", u"第二ビル３階", u"駅前ビル２Ｆ", u"", u"タワー１２Ｆ"};
// Each prefix is passed to postal.byAddress to draw a real district under it.
const char16_t *kPrefixes[] = {u"東京都千代田区", u"大阪府大阪市北区", u"愛知県名古屋市中区", u"福岡県福岡市博多区",
                               u"北海道札幌市中央区", u"神奈川県横浜市西区", u"宮城県仙台市青葉区", u"広島県広島市中区",
                               u"京都府京都市下京区", u"兵庫県神戸市中央区", u"静岡県静岡市葵区", u"新潟県新潟市中央区",
                               u"岡山県岡山市北区", u"熊本県熊本市中央区", u"石川県金沢市", u"長野県長野市"};

QString str(const char16_t *s) { return QString::fromUtf16(s); }

QString digitsZen(const QString &s) { return HanToZen(s); }

}  // namespace

// Keeps only lines that insert into T_KAISYA_SYURUI whose name has no apostrophe and whose second
// value is a single digit. If the file cannot be read, the result is an empty list.
QList<cardio::CompanyType> templateCompanyTypes()
{
    QFile f(QStringLiteral(SOURCE_DIR "/tools/template_data.sql"));
    f.open(QIODevice::ReadOnly);
    QList<cardio::CompanyType> out;
    static const QRegularExpression re(QStringLiteral("T_KAISYA_SYURUI .*VALUES \\('([^']+)', (\\d)\\)"));
    for (const QString &line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        const auto m = re.match(line);
        if (m.hasMatch())
            out << cardio::CompanyType{m.captured(1), m.captured(2).toInt()};
    }
    return out;
}

// Gives the Japanese label for each layout, and an empty string for any value outside the four
// cases.
QString layoutName(Layout l)
{
    switch (l) {
    case Layout::CentreName:
        return QStringLiteral("横書き・氏名中央");
    case Layout::LeftName:
        return QStringLiteral("横書き・氏名左");
    case Layout::Vertical:
        return QStringLiteral("縦書き");
    case Layout::Latin:
        return QStringLiteral("横書き・英字併記");
    }
    return {};
}

// Every choice comes from one generator in a fixed order, so the same seed, dictionary and flag
// always give the same card. Adding, removing or reordering a pick call therefore changes every
// later choice for every seed.
Card makeCard(int seed, const yubin::Dictionary &postal, bool rareKanji)
{
    QRandomGenerator rng(quint32(seed) * 7919u + 17u);
    // Returns a value in [0, n); n must be above zero.
    auto pick = [&](int n) { return int(rng.bounded(n)); };
    Card c;
    const Person &fam = rareKanji ? kRare[pick(std::size(kRare))] : kFamilies[pick(std::size(kFamilies))];
    const Person &giv = kGiven[pick(std::size(kGiven))];
    c.rareKanji = rareKanji;
    auto &f = c.fields;
    f[QStringLiteral("SIMEI_MAE")] = str(fam.kanji);
    f[QStringLiteral("SIMEI_ATO")] = str(giv.kanji);
    f[QStringLiteral("YOMI")] = cardio::readingForRoster(str(fam.kana), str(giv.kana));
    c.latinName = QString::fromLatin1(giv.latin) + u' ' + QString::fromLatin1(fam.latin);
    const int co = pick(std::size(kCompanies));
    const auto &type = kTypes[pick(std::size(kTypes))];
    f[QStringLiteral("KAISYA_NAME")] = str(kCompanies[co]);
    f[QStringLiteral("KAISYA_SYURUI")] = str(type.word);
    f[QStringLiteral("KAISYA_ZENGO")] = QString::number(type.zengo);
    // For example, 山田商事 with 株式会社 gives "株式会社 山田商事" for zengo 1 and "山田商事株式会社" for zengo 2.
    c.companyLine = type.zengo == 1 ? str(type.word) + u' ' + str(kCompanies[co]) : str(kCompanies[co]) + str(type.word);
    const auto &role = kRoles[pick(std::size(kRoles))];
    // Tests the first character, so an empty string in kRoles leaves the field unset.
    if (*role.dept)
        f[QStringLiteral("SYOZOKU_BUSYO")] = str(role.dept);
    if (*role.title)
        f[QStringLiteral("YAKUSYOKU")] = str(role.title);
    // A district of a real code, without the notes some districts carry.
    QList<yubin::Entry> ds = postal.byAddress(str(kPrefixes[pick(std::size(kPrefixes))]), 400);
    // Drops office entries, empty town names, and town names containing brackets, 以下, 、, 丁目, 階,
    // ビル, タワー or more than six characters. This leaves only short, plain town names.
    ds.erase(std::remove_if(ds.begin(), ds.end(),
                            [](const yubin::Entry &e) {
                                return e.isOffice() || e.tyo.isEmpty() || e.tyo.contains(u'（') || e.tyo.contains(u'(') ||
                                       e.tyo.contains(QStringLiteral("以下")) || e.tyo.contains(u'、') ||
                                       e.tyo.contains(QStringLiteral("丁目")) || e.tyo.contains(u'階') ||
                                       e.tyo.contains(QStringLiteral("ビル")) || e.tyo.contains(QStringLiteral("タワー")) ||
                                       e.tyo.size() > 6;
                            }),
             ds.end());
    // When no district survives the filter, the card has no postal code or address fields. The
    // pick call here is then skipped, which shifts every later choice.
    if (!ds.isEmpty()) {
        const yubin::Entry &e = ds[pick(int(ds.size()))];
        f[QStringLiteral("C_YUBIN")] = yubin::storedCode(e.code);
        f[QStringLiteral("C_JYUSYO_KEN")] = e.ken;
        f[QStringLiteral("C_JYUSYO_SI")] = e.si;
        f[QStringLiteral("C_JYUSYO_TYO")] = e.tyo;
    }
    // For example, picks of 2, 5 and 11 give "2-5-11", which HanToZen turns into full width.
    f[QStringLiteral("C_BANTI")] = digitsZen(QStringLiteral("%1-%2-%3").arg(1 + pick(9)).arg(1 + pick(20)).arg(1 + pick(30)))
                                       .replace(u'－', u'－');
    const QString bld = str(kBuildings[pick(std::size(kBuildings))]);
    if (!bld.isEmpty())
        f[QStringLiteral("C_BILU")] = bld;
    const QString area = QStringList{QStringLiteral("03"), QStringLiteral("06"), QStringLiteral("052"),
                                     QStringLiteral("092"), QStringLiteral("011"), QStringLiteral("045")}[pick(6)];
    // Two-digit area codes get a four-digit middle part and three-digit codes get a three-digit
    // one. For "03", pick(10000 - 1000) + 1000 gives 1000 to 9999; for "052" it gives 100 to 999.
    const int local = area.size() == 2 ? 4 : 3;
    const QString mid = QString::number(pick(int(std::pow(10, local)) - int(std::pow(10, local - 1))) + int(std::pow(10, local - 1)));
    f[QStringLiteral("C_TEL")] = QStringLiteral("%1-%2-%3").arg(area, mid).arg(1000 + pick(9000));
    // A FAX line appears on two cards in three, a mobile number on one in two, and a URL on one in
    // three.
    if (pick(3) > 0)
        f[QStringLiteral("C_FAX")] = QStringLiteral("%1-%2-%3").arg(area, mid).arg(1000 + pick(9000));
    if (pick(2) == 0)
        f[QStringLiteral("C_KEITAI")] = QStringLiteral("090-%1-%2").arg(1000 + pick(9000)).arg(1000 + pick(9000));
    f[QStringLiteral("C_E_MAIL")] = QString::fromLatin1(giv.latin).toLower().left(1) + u'.' +
                                    QString::fromLatin1(fam.latin).toLower() + u'@' + QString::fromLatin1(kDomains[co]);
    if (pick(3) == 0) {
        // The URL is kept both on the card and in C_BIKO, so it is printed and also present in the
        // fields.
        c.url = QStringLiteral("https://www.") + QString::fromLatin1(kDomains[co]) + u'/';
        f[QStringLiteral("C_BIKO")] = c.url;
    }
    return c;
}

namespace {

// Converts millimetres and points into pixels at dpi. For example, a 10 pt font at 300 dpi gets
// lround(41.67) = 42 px, never less than 6 px, and 91 mm at 300 dpi is about 1074.8 px.
struct Painter {
    QPainter &p;
    QString family;
    double dpi;
    QFont font(double pt) const
    {
        QFont fo(family);
        fo.setPixelSize(std::max(6, int(std::lround(pt / 72.0 * dpi))));
        return fo;
    }
    double mm(double v) const { return v / 25.4 * dpi; }
    // One line at (x, baseline y) in mm; align: 0 left, 1 centre, 2 right.
    void line(const QString &text, double pt, double x, double y, int align = 0, double width = 0)
    {
        p.setFont(font(pt));
        const QFontMetricsF fm(p.font());
        double px = mm(x);
        if (align == 1)
            px = mm(x) + (mm(width) - fm.horizontalAdvance(text)) / 2;
        p.drawText(QPointF(px, mm(y)), text);
    }
    // A column of vertical writing from (x, y) downwards, x its centre, in mm.
    // Runs of Latin letters and digits lie on their side, as vertical
    // typesetting sets them.
    void column(const QString &text, double pt, double x, double y)
    {
        p.setFont(font(pt));
        const QFontMetricsF fm(p.font());
        double cy = mm(y);
        const double em = fm.height();
        // Characters below U+2000, except the space, form a run drawn rotated by 90 degrees.
        // Spaces advance 0.8 em. ー, － and ～ are turned along the column. Every other character
        // stands upright, centred on x, and advances one em.
        for (int i = 0; i < text.size();) {
            if (text[i].unicode() < 0x2000 && text[i] != u' ') {
                int j = i;
                while (j < text.size() && text[j].unicode() < 0x2000 && text[j] != u' ')
                    ++j;
                const QString run = text.mid(i, j - i);
                const double w = fm.horizontalAdvance(run);
                p.save();
                // The offset centres the rotated run's line height on x.
                p.translate(mm(x) - fm.ascent() / 2 + fm.descent() / 2, cy);
                p.rotate(90);
                p.drawText(QPointF(0, 0), run);
                p.restore();
                // A rotated run advances by its own width plus a 0.1 em gap.
                cy += w + em * 0.1;
                i = j;
                continue;
            }
            if (text[i] == u' ' || text[i] == u'\u3000') {
                cy += em * 0.8;
                ++i;
                continue;
            }
            const QString ch = text.mid(i, 1);
            const double w = fm.horizontalAdvance(ch);
            // These marks are rotated about their centre so that they run along the column.
            if (ch == QStringLiteral("ー") || ch == QStringLiteral("－") || ch == QStringLiteral("～")) {
                p.save();
                p.translate(mm(x), cy + em / 2);
                p.rotate(90);
                p.drawText(QPointF(-w / 2, fm.ascent() / 2 - fm.descent() / 2), ch);
                p.restore();
            } else {
                p.drawText(QPointF(mm(x) - w / 2, cy + fm.ascent()), ch);
            }
            cy += em;
            ++i;
        }
    }
};

}  // namespace

// The vertical layout never prints the URL, so C_BIKO is removed there. The other layouts keep
// every field.
QMap<QString, QString> printedFields(const Card &card, Layout layout)
{
    QMap<QString, QString> f = card.fields;
    if (layout == Layout::Vertical)
        f.remove(QStringLiteral("C_BIKO"));
    return f;
}

// The card is 91 × 55 mm in landscape and 55 × 91 mm for vertical writing; at 300 dpi that is 1075
// × 650 pixels or the reverse.
QImage render(const Card &card, Layout layout, const QString &family, int dpi)
{
    const bool vertical = layout == Layout::Vertical;
    const double wmm = vertical ? 55 : 91, hmm = vertical ? 91 : 55;
    QImage img(int(std::lround(wmm / 25.4 * dpi)), int(std::lround(hmm / 25.4 * dpi)), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::black);
    Painter d{p, family, double(dpi)};
    const auto &f = card.fields;
    const QString dept = f.value(QStringLiteral("SYOZOKU_BUSYO")), title = f.value(QStringLiteral("YAKUSYOKU"));
    // Joins the department and title with an ideographic space, or uses whichever one is
    // non-empty.
    const QString role = dept.isEmpty() ? title : title.isEmpty() ? dept : dept + u'　' + title;
    const QString name = f.value(QStringLiteral("SIMEI_MAE")) + u'　' + f.value(QStringLiteral("SIMEI_ATO"));
    const QString zip = QStringLiteral("〒") + f.value(QStringLiteral("C_YUBIN"));
    const QString addr = f.value(QStringLiteral("C_JYUSYO_KEN")) + f.value(QStringLiteral("C_JYUSYO_SI")) +
                         f.value(QStringLiteral("C_JYUSYO_TYO")) + f.value(QStringLiteral("C_BANTI"));
    const QString bld = f.value(QStringLiteral("C_BILU"));
    QString phones = QStringLiteral("TEL ") + f.value(QStringLiteral("C_TEL"));
    if (f.contains(QStringLiteral("C_FAX")))
        phones += QStringLiteral("  FAX ") + f.value(QStringLiteral("C_FAX"));
    const QString mobile = f.contains(QStringLiteral("C_KEITAI")) ? QStringLiteral("携帯 ") + f.value(QStringLiteral("C_KEITAI")) : QString();
    const QString mail = QStringLiteral("E-mail: ") + f.value(QStringLiteral("C_E_MAIL"));

    // Columns run from right to left: company at 49 mm, role at 43 mm, name at 34 mm, then the
    // small columns from 25 mm leftwards.
    if (vertical) {
        d.column(card.companyLine, 9, 49, 6);
        if (!role.isEmpty())
            d.column(role, 8, 43, 10);
        d.column(name, 20, 34, 16);
        // Digits stand upright in full width, a hyphen is a long bar.
        auto upright = [](QString t) { return HanToZen(t).replace(u'－', u'ー'); };
        double x = 25;
        QStringList small{upright(zip), upright(addr)};
        if (!bld.isEmpty())
            small << bld;
        small << QStringLiteral("電話　") + upright(f.value(QStringLiteral("C_TEL")));
        if (f.contains(QStringLiteral("C_FAX")))
            small << QStringLiteral("ＦＡＸ　") + upright(f.value(QStringLiteral("C_FAX")));
        if (!mobile.isEmpty())
            small << QStringLiteral("携帯　") + upright(f.value(QStringLiteral("C_KEITAI")));
        small << f.value(QStringLiteral("C_E_MAIL"));
        for (const QString &t : small) {
            d.column(t, 6.5, x, 8);
            // With all seven small columns present, the last one sits at 25 − 6 × 3.4 = 4.6 mm.
            x -= 3.4;
        }
        return img;
    }

    const bool latin = layout == Layout::Latin;
    // The Latin layout centres its name like CentreName. LeftName draws from 6 mm, left-aligned.
    const bool centre = layout == Layout::CentreName || latin;
    d.line(card.companyLine, 10, 6, latin ? 7 : 9);
    if (latin) {
        // Finds the index of KAISYA_NAME in kCompanies. If the name is missing, the index equals
        // the array size, and the modulo below wraps it back to the first Latin name.
        const int co = int(std::find_if(std::begin(kCompanies), std::end(kCompanies),
                                        [&](const char16_t *s) { return str(s) == f.value(QStringLiteral("KAISYA_NAME")); }) -
                           std::begin(kCompanies));
        d.line(QString::fromLatin1(kCompaniesLatin[co % std::size(kCompaniesLatin)]) + QStringLiteral(" Co., Ltd."), 7, 6, 10.5);
    }
    if (!role.isEmpty())
        d.line(role, 8, centre ? 0 : 6, latin ? 16 : 17, centre ? 1 : 0, 91);
    d.line(name, 20, centre ? 0 : 6, latin ? 25 : 27, centre ? 1 : 0, 91);
    if (latin)
        d.line(card.latinName, 8, 0, 29.5, 1, 91);
    double y = latin ? 35 : 36;
    // Each call draws one 7 pt line at the current y, then moves y down by 3.4 mm. The building
    // line is indented to 9 mm.
    auto small = [&](const QString &t, double x = 6) {
        d.line(t, 7, x, y);
        y += 3.4;
    };
    small(zip + QStringLiteral("　") + addr);
    if (!bld.isEmpty())
        small(bld, 9);
    small(phones);
    if (!mobile.isEmpty())
        small(mobile);
    small(mail);
    if (!card.url.isEmpty())
        small(card.url);
    return img;
}

// The steps run in a fixed order: blur, then rotation or desk, then noise, then JPEG. The same
// seed gives the same grain and noise. Rotation and the desk make the result larger than src.
QImage degrade(const QImage &src, const Degradation &dg, int seed)
{
    QRandomGenerator rng(quint32(seed) * 104729u + 3u);
    QImage img = src.convertToFormat(QImage::Format_RGB32);
    if (dg.blur > 0) {
        // A soft focus: scaled down and up again.
        const double f = 1.0 / (1.0 + dg.blur);
        img = img.scaled(int(img.width() * f), int(img.height() * f), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  .scaled(img.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const QColor background = dg.desk ? QColor(120, 85, 55) : QColor(Qt::white);
    if (dg.angle != 0 || dg.desk) {
        QTransform t;
        t.rotate(dg.angle);
        // This is the bounding box of the rotated card; at 90 degrees, for example, width and
        // height swap.
        const QRect r = t.mapRect(QRectF(img.rect())).toAlignedRect();
        // The desk adds a quarter of the card width on every side.
        const int margin = dg.desk ? int(img.width() * 0.25) : 0;
        QImage out(r.width() + 2 * margin, r.height() + 2 * margin, QImage::Format_RGB32);
        out.fill(background);
        QPainter p(&out);
        if (dg.desk) {
            // Wood grain and uneven light.
            for (int y = 0; y < out.height(); y += 3) {
                const int v = int(rng.bounded(30));
                p.fillRect(0, y, out.width(), 3, QColor(110 + v, 78 + v / 2, 50 + v / 3));
            }
            QLinearGradient g(0, 0, out.width(), out.height());
            g.setColorAt(0, QColor(255, 255, 255, 40));
            g.setColorAt(1, QColor(0, 0, 0, 60));
            p.fillRect(out.rect(), g);
        }
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // This shifts the rotated bounding box so its corner lands at the margin; t is then
        // applied after that shift.
        p.translate(margin - r.left(), margin - r.top());
        p.setTransform(t, true);
        // The shadow is offset by 6 px and drawn under the card, so it rotates together with the
        // card.
        if (dg.desk)
            p.fillRect(QRect(img.rect()).translated(6, 6), QColor(40, 30, 20, 120));  // shadow
        p.drawImage(0, 0, img);
        p.end();
        img = out;
    }
    if (dg.noise > 0) {
        for (int y = 0; y < img.height(); ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                // Sum of uniforms: near enough a normal distribution.
                const double n = (rng.generateDouble() + rng.generateDouble() + rng.generateDouble() - 1.5) * 2 * dg.noise;
                const int r = std::clamp(int(qRed(line[x]) + n), 0, 255), g = std::clamp(int(qGreen(line[x]) + n), 0, 255),
                          b = std::clamp(int(qBlue(line[x]) + n), 0, 255);
                line[x] = qRgb(r, g, b);
            }
        }
    }
    // Encoding and decoding the image in memory adds compression artefacts at the requested
    // quality.
    if (dg.jpegQuality > 0) {
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "JPEG", dg.jpegQuality);
        img = QImage::fromData(bytes, "JPEG").convertToFormat(QImage::Format_RGB32);
    }
    return img;
}

}  // namespace cardgen
