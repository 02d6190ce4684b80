#include "ocr/card_fields.h"

#include "core/text.h"
#include "core/textfold.h"
#include "core/yubin.h"
#include "db/yubin_dict.h"
#include "ocr/card_contact.h"
#include "ocr/names.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace scan {

using namespace contact;

namespace {

bool isKanjiOrKana(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x3041 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || u == 0x3005;
}

const QStringList &titleWords()
{
    static const QStringList w = [] {
        QStringList l{QStringLiteral("代表取締役社長"), QStringLiteral("代表取締役会長"), QStringLiteral("代表取締役"),
                      QStringLiteral("取締役副社長"), QStringLiteral("専務取締役"), QStringLiteral("常務取締役"),
                      QStringLiteral("取締役社長"), QStringLiteral("取締役"), QStringLiteral("執行役員"),
                      QStringLiteral("監査役"), QStringLiteral("代表社員"), QStringLiteral("代表理事"),
                      QStringLiteral("理事長"), QStringLiteral("理事"), QStringLiteral("会長"), QStringLiteral("副社長"),
                      QStringLiteral("社長"), QStringLiteral("専務"), QStringLiteral("常務"), QStringLiteral("本部長"),
                      QStringLiteral("事業部長"), QStringLiteral("部長代理"), QStringLiteral("副部長"),
                      QStringLiteral("部長"), QStringLiteral("次長"), QStringLiteral("課長代理"),
                      QStringLiteral("課長補佐"), QStringLiteral("課長"), QStringLiteral("係長"),
                      QStringLiteral("主任"), QStringLiteral("主査"), QStringLiteral("室長"), QStringLiteral("所長"),
                      QStringLiteral("支店長"), QStringLiteral("工場長"), QStringLiteral("センター長"),
                      QStringLiteral("店長"), QStringLiteral("院長"), QStringLiteral("校長"), QStringLiteral("教授"),
                      QStringLiteral("准教授"), QStringLiteral("顧問"), QStringLiteral("マネージャー"),
                      QStringLiteral("マネジャー"), QStringLiteral("チーフ"), QStringLiteral("リーダー"),
                      QStringLiteral("主事"), QStringLiteral("技師"), QStringLiteral("代表")};
        std::stable_sort(l.begin(), l.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
        return l;
    }();
    return w;
}

// Endings of a department's name.
bool looksLikeDepartment(const QString &t)
{
    static const QStringList ends{QStringLiteral("部"), QStringLiteral("課"), QStringLiteral("室"),
                                  QStringLiteral("係"), QStringLiteral("支店"), QStringLiteral("営業所"),
                                  QStringLiteral("センター"), QStringLiteral("グループ"), QStringLiteral("工場"),
                                  QStringLiteral("研究所"), QStringLiteral("チーム"), QStringLiteral("事務所"),
                                  QStringLiteral("支社"), QStringLiteral("本社"), QStringLiteral("局")};
    for (const QString &e : ends)
        if (t.endsWith(e) && t.size() > e.size())
            return true;
    return false;
}

// l and I between digits are a 1 (or a bar read as one).
QString onesBetweenDigits(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("(?<=[0-9])[lI|](?=[0-9])"));
    return QString(text).replace(re, QStringLiteral("1"));
}

// The 番地 at the start of a vertical card's rest of the address: letters
// the reader gives for digits set upright (B for 8, O for 0, l for 1 or a
// bar) where they lead into digits.
QString digitsOfBanti(const QString &text)
{
    static const QRegularExpression lead(QStringLiteral("^[0-9BOSlI|]+"));
    const auto m = lead.match(text);
    QString s = text;
    if (m.hasMatch() && m.captured(0).contains(QRegularExpression(QStringLiteral("[0-9]")))) {
        QString run = m.captured(0);
        run.replace(u'B', u'8').replace(u'O', u'0').replace(u'S', u'5').replace(u'l', u'1').replace(u'I', u'1').replace(u'|', u'1');
        s = run + text.mid(m.capturedEnd());
    }
    return onesBetweenDigits(s);
}

// A vertical card's 番地 read as digits alone: its hyphens (bars standing
// in the column) were read as 1. The 1s that split it into two or three
// numbers of one or two digits each (丁目, 番, 号) are the hyphens; the
// first such split, with the shortest 丁目, is taken.
QString bantiOfBars(const QString &banti)
{
    static const QRegularExpression digitsOnly(QStringLiteral("^[0-9]{3,8}$"));
    if (!digitsOnly.match(banti).hasMatch())
        return banti;
    auto part = [](const QString &p) { return !p.isEmpty() && p.size() <= 2 && p[0] != u'0'; };
    for (const int parts : {3, 2})
        for (int i = 1; i < banti.size() - 1; ++i) {
            if (banti[i] != u'1' || !part(banti.left(i)))
                continue;
            if (parts == 2) {
                if (part(banti.mid(i + 1)))
                    return banti.left(i) + u'-' + banti.mid(i + 1);
                continue;
            }
            for (int j = i + 2; j < banti.size() - 1; ++j)
                if (banti[j] == u'1' && part(banti.mid(i + 1, j - i - 1)) && part(banti.mid(j + 1)))
                    return banti.left(i) + u'-' + banti.mid(i + 1, j - i - 1) + u'-' + banti.mid(j + 1);
        }
    return banti;
}

// A building as the roster keeps it (full-width), with the reader's usual
// slips in a building's words mended: ピル is ビル, 第ニ (katakana) is 第二.
QString buildingForm(const QString &text)
{
    QString s = HanToZen(asciiForm(text).remove(u' '));
    // The vertical reader gives a character twice at times (ビビル, タワーー).
    static const QRegularExpression doubled(QStringLiteral("[ピビ]+ル|ー{2,}|第[二ニ]+"));
    QString out;
    qsizetype from = 0;
    for (auto it = doubled.globalMatch(s); it.hasNext();) {
        const auto m = it.next();
        const QString t = m.captured(0);
        out += s.mid(from, m.capturedStart() - from) +
               (t.endsWith(u'ル') ? QStringLiteral("ビル") : t.startsWith(u'第') ? QStringLiteral("第二") : QStringLiteral("ー"));
        from = m.capturedEnd();
    }
    return out + s.mid(from);
}

// One card's reading: its lines (as read, and in ASCII form), the fields
// found so far and the lines they took. The rules below take lines in this
// order: what has the firmest form first, the name from what is left.
struct Work {
    Work(const Page &p, const Knowledge &kn) : page(p), k(kn), used(p.lines.size(), false), lines(p.lines)
    {
        // Tabs and line breaks inside a line are blanks like any other.
        for (Line &l : lines)
            l.text.replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
        for (const Line &l : lines)
            ascii << (page.vertical && !l.text.contains(u'@') ? onesBetweenDigits(asciiForm(l.text)) : asciiForm(l.text));
    }

    const Page &page;
    const Knowledge &k;
    QList<bool> used;
    QList<Field> out;
    QList<Line> lines;
    QList<QString> ascii;

    void put(const char *column, const QString &value, int conf, const QRect &box)
    {
        QString v = value;
        v.replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
        v = v.trimmed();
        if (v.isEmpty())
            return;
        for (Field &f : out)
            if (f.column == QLatin1String(column))
                return;  // the first reading of a field stands
        out << Field{QString::fromLatin1(column), v, std::clamp(conf, 0, 100), box};
    }

    void mailAndWeb();
    void phones();
    // The 〒 line and the address lines below it, as read.
    struct AddressLines {
        QString code;
        QString latinCode;  // as the Latin reading of the 〒 line has it
        QString text;
        QRect box;
        int conf = 100;
        QString building;  // a line of its own
        QRect buildingBox;
        int buildingConf = 0;
    };
    AddressLines addressLines();
    // 〒, 県 / 市郡 / 町村 from the dictionary, 番地 and building.
    void address(const AddressLines &a);
    void company();
    void titleAndDepartment();
    QStringList latinName();
    void name(const QStringList &latin);
};

void Work::mailAndWeb()
{
    // Mail and web addresses.
    // Each line as read, and as the Latin model read it again where it did:
    // the Latin reading first, as it knows dots, 0 and o apart.
    for (int i = 0; i < lines.size(); ++i) {
        QStringList readings;
        if (!lines[i].latin.isEmpty())
            readings << asciiForm(lines[i].latin);
        readings << ascii[i];
        for (int r = 0; r < readings.size() && !used[i]; ++r) {
            const int conf = r == 0 && !lines[i].latin.isEmpty() ? lines[i].latinConfidence : lines[i].confidence;
            const QString mail = mailIn(readings[r]);
            if (!mail.isEmpty()) {
                put("C_E_MAIL", mail, conf, lines[i].box);
                used[i] = true;
            } else if (const QString url = urlIn(readings[r]); !url.isEmpty()) {
                put("C_BIKO", url, conf, lines[i].box);
                used[i] = true;
            }
        }
    }
}

void Work::phones()
{
    // Phones: by their labels, else a mobile number by its prefix; the
    // Latin reading's numbers where they have a Japanese number's length.
    for (int i = 0; i < lines.size(); ++i) {
        if (used[i])
            continue;
        const QString t = ascii[i];
        if (t.contains(u'〒') || QRegularExpression(QStringLiteral("^\\s*[0-9]{3}-[0-9]{4}(\\s|$)")).match(t).hasMatch())
            continue;
        const QList<PhoneHit> hits = phonesOf(t, lines[i].latin.isEmpty() ? QString() : asciiForm(lines[i].latin));
        for (const PhoneHit &h : hits) {
            const QString &label = h.label;
            const char *col = nullptr;
            if (label.startsWith(u'F'))
                col = "C_FAX";
            else if (label == QStringLiteral("携帯") || label.startsWith(QLatin1String("MOB")) || label == QLatin1String("M"))
                col = "C_KEITAI";
            else if (!label.isEmpty())
                col = "C_TEL";
            else
                col = isMobile(h.number) ? "C_KEITAI" : "C_TEL";
            put(col, h.number, h.latin ? lines[i].latinConfidence : lines[i].confidence, lines[i].box);
        }
        if (!hits.isEmpty())
            used[i] = true;
    }
}

Work::AddressLines Work::addressLines()
{
    // 〒 and the address: the code, then the text after it or on the lines
    // below, corrected against the dictionary's districts of the code.
    static const QRegularExpression zipRe(QStringLiteral("(?:〒|T|〒\\s*)?\\s*([0-9]{3})\\s*-?\\s*([0-9]{4})"));
    int zipLine = -1;
    AddressLines a;
    for (int i = 0; i < lines.size() && zipLine < 0; ++i) {
        if (used[i])
            continue;
        const QString t = ascii[i];
        const auto m = zipRe.match(t);
        if (!m.hasMatch() || (!t.contains(u'〒') && m.capturedStart() > 2))
            continue;
        zipLine = i;
        a.code = m.captured(1) + m.captured(2);
        if (!lines[i].latin.isEmpty())
            if (const auto l = zipRe.match(asciiForm(lines[i].latin)); l.hasMatch())
                a.latinCode = l.captured(1) + l.captured(2);
        // The address part of the line: what follows the code.
        QString rest = t.mid(m.capturedEnd()).trimmed();
        {
            // Eight digits where the code has seven: its hyphen (a bar in
            // vertical writing) was read as 1 or l.
            static const QRegularExpression eight(QStringLiteral("^(?:.{0,2}?|.*〒)([0-9]{3})[1lI]([0-9]{4})(?![0-9])"));
            const QString packed = QString(t).remove(u' ');
            const auto e8 = eight.match(packed);
            if (e8.hasMatch()) {
                a.code = e8.captured(1) + e8.captured(2);
                rest = packed.mid(e8.capturedEnd());
            }
        }
        used[i] = true;
        a.text = rest;
        a.box = lines[i].box;
        a.conf = lines[i].confidence;
    }
    // Address lines: the line after the code, and one more when it is a
    // building (no digits run to its end).
    auto isAddressStart = [&](const QString &t) {
        return !yubin::prefectureOf(t).isEmpty() || t.contains(u'市') || t.contains(u'区') || t.contains(u'町') ||
               t.contains(u'郡');
    };
    if (zipLine < 0) {
        for (int i = 0; i < lines.size(); ++i)
            if (!used[i] && !yubin::prefectureOf(ascii[i]).isEmpty()) {
                zipLine = i;
                a.text = ascii[i];
                a.box = lines[i].box;
                a.conf = lines[i].confidence;
                used[i] = true;
                break;
            }
    } else if (a.text.size() < 4 && zipLine + 1 < lines.size() && !used[zipLine + 1] &&
               isAddressStart(ascii[zipLine + 1])) {
        a.text += ascii[zipLine + 1];
        a.box = a.box.united(lines[zipLine + 1].box);
        a.conf = std::min(a.conf, lines[zipLine + 1].confidence);
        used[zipLine + 1] = true;
        ++zipLine;
    }
    if (zipLine >= 0 && zipLine + 1 < lines.size() && !used[zipLine + 1]) {
        const QString next = ascii[zipLine + 1];
        static const QRegularExpression bldRe(QStringLiteral("(ビル|ビルディング|タワー|会館|センター|[0-9]+F|[0-9]+階|号室|マンション|ハイツ|コーポ|プラザ|ヒルズ)"));
        if (bldRe.match(next).hasMatch() && yubin::prefectureOf(next).isEmpty() && !next.contains(u'@')) {
            a.building = next;
            a.buildingBox = lines[zipLine + 1].box;
            a.buildingConf = lines[zipLine + 1].confidence;
            used[zipLine + 1] = true;
        }
    }
    return a;
}

void Work::address(const AddressLines &a)
{
    if (a.text.isEmpty() && a.code.isEmpty())
        return;
    QString text = QString(a.text).remove(u' ');
    QList<yubin::Entry> cands = k.postal && !a.code.isEmpty() ? k.postal->byCode(a.code) : QList<yubin::Entry>{};
    bool codeSure = !cands.isEmpty();
    // How far the start of the text is from a district's address.
    auto fitOf = [&](const QList<yubin::Entry> &es) {
        int c = 1 << 30;
        for (const yubin::Entry &e : es)
            if (!e.tyo.isEmpty())
                c = std::min(c, editDistance(textfold::fold(text.left(e.si.size() + e.tyo.size() + e.ken.size())),
                                             textfold::fold(e.ken + e.si + e.tyo)));
        return c;
    };
    // The Latin reading of the 〒 line knows its figures better (0 from 6 or
    // 9 in small type on a soft picture): its code stands where the
    // dictionary knows it and it fits the address better.
    if (k.postal && !a.latinCode.isEmpty() && a.latinCode != a.code) {
        const QList<yubin::Entry> byLatin = k.postal->byCode(a.latinCode);
        if (!byLatin.isEmpty() && (cands.isEmpty() || (!text.isEmpty() && fitOf(byLatin) < fitOf(cands)))) {
            cands = byLatin;
            codeSure = true;
        }
    }
    if (cands.isEmpty() && k.postal && !text.isEmpty()) {
        // The code misread: the district from the address's own words.
        for (int len = int(text.size()); len >= 4 && cands.isEmpty(); --len) {
            const QList<yubin::Entry> e = k.postal->byAddress(text.left(len), 5);
            if (!e.isEmpty())
                cands = e;
        }
    }
    // A code whose districts fit the address badly was misread: the
    // districts of the address's own words compete.
    if (codeSure && k.postal && !text.isEmpty() && fitOf(cands) > 2) {
        QList<yubin::Entry> byWords;
        for (int len = std::min(int(text.size()), 12); len >= 4 && byWords.isEmpty(); --len)
            byWords = k.postal->byAddress(text.left(len), 5);
        if (!byWords.isEmpty() && fitOf(byWords) < fitOf(cands)) {
            cands = byWords;
            codeSure = false;
        }
    }
    // The district whose address best matches the start of the text,
    // and where in the text it ends.
    const yubin::Entry *best = nullptr;
    int bestCost = 1 << 30, bestEnd = 0;
    const QString ftext = textfold::fold(text);
    for (const yubin::Entry &e : cands) {
        if (e.isOffice())
            continue;
        for (const QString &want : {e.ken + e.si + e.tyo, e.si + e.tyo}) {
            const QString fw = textfold::fold(want);
            for (int end = std::max(0, int(fw.size()) - 3); end <= std::min(int(ftext.size()), int(fw.size()) + 3); ++end) {
                // Longer districts that fit win over the municipality
                // alone; of equal fits, the end nearest the district's length.
                const int cost = (editDistance(ftext.left(end), fw) * 2 - int(fw.size())) * 8 +
                                 std::abs(end - int(fw.size()));
                if (cost < bestCost) {
                    bestCost = cost;
                    best = &e;
                    bestEnd = end;
                }
            }
        }
    }
    if (best) {
        const int conf = codeSure ? std::max(a.conf, 90) : a.conf - 10;
        put("C_YUBIN", yubin::storedCode(best->code), codeSure ? std::max(a.conf, 90) : a.conf - 10, a.box);
        put("C_JYUSYO_KEN", best->ken, conf, a.box);
        put("C_JYUSYO_SI", best->si, conf, a.box);
        put("C_JYUSYO_TYO", best->tyo, conf, a.box);
        // The folded text has the same length as the text (one
        // character for one): the rest begins at bestEnd.
        text = text.mid(std::min<qsizetype>(bestEnd, text.size()));
    } else if (!a.code.isEmpty()) {
        put("C_YUBIN", yubin::storedCode(a.code), a.conf, a.box);
    }
    // 番地: the leading digits and their signs; the rest a building.
    // Between the numbers the reader may give a hyphen as ー, 一, ト or a
    // bar, once or twice: each such gap is one hyphen.
    static const QRegularExpression bantiRe(QStringLiteral(
        "^([0-9]+(?:(?:丁目|番地|番|号|の|[-ー一－―‐ｰトドオォ|｜.・]{1,2})[0-9]+){0,3}(?:番地|番|号)?)(.*)$"));
    static const QRegularExpression gapRe(QStringLiteral("[-ー一－―‐ｰトドオォ|｜.・]{1,2}"));
    if (page.vertical)
        text = digitsOfBanti(text);
    const auto m = bantiRe.match(text);
    QString banti = m.hasMatch() ? m.captured(1) : QString();
    QString rest = m.hasMatch() ? m.captured(2) : text;
    banti.replace(gapRe, QStringLiteral("-"));
    if (page.vertical)
        banti = bantiOfBars(banti);
    if (!banti.isEmpty())
        put("C_BANTI", bantiForm(banti), a.conf, a.box);
    rest = rest.trimmed();
    if (!a.building.isEmpty())
        rest = rest.isEmpty() ? a.building : rest + a.building;
    if (!rest.isEmpty())
        put("C_BILU", buildingForm(rest), a.building.isEmpty() ? a.conf : a.buildingConf,
              a.building.isEmpty() ? a.box : a.buildingBox);
}

void Work::company()
{
    // The company: the line with a company-type word of the roster.
    QList<cardio::CompanyType> types = k.companyTypes;
    std::stable_sort(types.begin(), types.end(), [](const auto &a, const auto &b) { return a.word.size() > b.word.size(); });
    for (int i = 0; i < lines.size(); ++i) {
        if (used[i])
            continue;
        QString t = lines[i].text;
        t.replace(QStringLiteral("㈱"), QStringLiteral("株式会社")).replace(QStringLiteral("(株)"), QStringLiteral("株式会社"))
            .replace(QStringLiteral("（株）"), QStringLiteral("株式会社")).replace(QStringLiteral("㈲"), QStringLiteral("有限会社"));
        t.remove(u' ').remove(u'\u3000');
        for (const cardio::CompanyType &ct : types) {
            if (ct.word.isEmpty())
                continue;
            qsizetype at = t.indexOf(ct.word);
            int len = int(ct.word.size());
            if (at < 0) {
                // One character misread in the type word still counts.
                for (qsizetype s = 0; s + ct.word.size() <= t.size() && at < 0; ++s)
                    if (ct.word.size() >= 4 && editDistance(t.mid(s, ct.word.size()), ct.word) <= 1 &&
                        (s == 0 || s + ct.word.size() == t.size()))
                        at = s;
            }
            if (at < 0)
                continue;
            const bool before = at == 0;
            const int zengo = before ? 1 : 2;
            bool known = false;
            for (const cardio::CompanyType &c2 : types)
                if (c2.word == ct.word && c2.zengo == zengo)
                    known = true;
            if (!known)
                continue;
            const QString name = before ? t.mid(len) : t.left(at);
            put("KAISYA_NAME", HanToZen(asciiForm(name)), lines[i].confidence, lines[i].box);
            put("KAISYA_SYURUI", ct.word, std::max(lines[i].confidence, 90), lines[i].box);
            put("KAISYA_ZENGO", QString::number(zengo), std::max(lines[i].confidence, 90), lines[i].box);
            used[i] = true;
            break;
        }
        if (used[i])
            break;
    }
}

void Work::titleAndDepartment()
{
    // Title and department.
    for (int i = 0; i < lines.size(); ++i) {
        if (used[i])
            continue;
        const QString t = QString(lines[i].text).remove(u' ').remove(u'\u3000');
        for (const QString &title : titleWords()) {
            if (!t.endsWith(title))
                continue;
            const QString dept = t.left(t.size() - title.size());
            put("YAKUSYOKU", title, lines[i].confidence, lines[i].box);
            if (!dept.isEmpty())
                put("SYOZOKU_BUSYO", dept, lines[i].confidence, lines[i].box);
            used[i] = true;
            break;
        }
    }
    for (int i = 0; i < lines.size(); ++i) {
        if (used[i])
            continue;
        const QString t = QString(lines[i].text).remove(u' ').remove(u'\u3000');
        if (looksLikeDepartment(t) && !t.contains(QRegularExpression(QStringLiteral("[0-9０-９@]")))) {
            put("SYOZOKU_BUSYO", t, lines[i].confidence, lines[i].box);
            used[i] = true;
        }
    }
}

QStringList Work::latinName()
{
    // A Latin name (Ichiro Takahashi, TAKAHASHI Ichiro): two words that are
    // both romanised Japanese.
    QStringList latin;
    for (int i = 0; i < lines.size(); ++i) {
        if (used[i])
            continue;
        const QString t = ascii[i].simplified();
        static const QRegularExpression latinRe(QStringLiteral("^([A-Za-zōūŌŪ']+) ([A-Za-zōūŌŪ']+)$"));
        const auto m = latinRe.match(t);
        if (!m.hasMatch())
            continue;
        if (names::romajiToHiragana(m.captured(1)).isEmpty() || names::romajiToHiragana(m.captured(2)).isEmpty())
            continue;
        latin = {m.captured(1), m.captured(2)};
        used[i] = true;
        break;
    }
    return latin;
}

void Work::name(const QStringList &latin)
{
    // The name: the largest writing left of two to eight kanji or kana.
    int nameLine = -1;
    int nameSize = 0;
    for (int i = 0; i < lines.size(); ++i) {
        if (used[i])
            continue;
        const QString t = QString(lines[i].text).remove(u' ').remove(u'\u3000');
        if (t.size() < 2 || t.size() > 8 || !std::all_of(t.begin(), t.end(), isKanjiOrKana))
            continue;
        const int size = page.vertical ? lines[i].box.width() : lines[i].box.height();
        if (size > nameSize) {
            nameSize = size;
            nameLine = i;
        }
    }
    if (nameLine >= 0) {
        Line l = lines[nameLine];
        // Family and given name set far apart come as two lines of one size
        // side by side (one above the other on a vertical card).
        for (int i = 0; i < lines.size(); ++i) {
            if (i == nameLine || used[i])
                continue;
            const QString t = QString(lines[i].text).remove(u' ');
            if (t.isEmpty() || t.size() > 5 || !std::all_of(t.begin(), t.end(), isKanjiOrKana))
                continue;
            const QRect a = l.box, b = lines[i].box;
            const int sizeA = page.vertical ? a.width() : a.height(), sizeB = page.vertical ? b.width() : b.height();
            if (sizeB * 10 < sizeA * 7 || sizeA * 10 < sizeB * 7)
                continue;
            const int overlap = page.vertical ? std::min(a.right(), b.right()) - std::max(a.left(), b.left())
                                              : std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
            if (overlap * 10 < std::min(sizeA, sizeB) * 6)
                continue;
            const bool after = page.vertical ? b.top() > a.top() : b.left() > a.left();
            l.text = after ? l.text.trimmed() + u' ' + t : t + u' ' + l.text.trimmed();
            l.box = a.united(b);
            l.confidence = std::min(l.confidence, lines[i].confidence);
            used[i] = true;
            break;
        }
        const QString raw = l.text;
        // A blank the reader kept between two kanji marks the split.
        int gap = -1;
        {
            const QString t = raw.trimmed();
            int pos = 0;
            for (const QChar c : t) {
                if (c == u' ' || c == u'\u3000') {
                    gap = pos;
                    break;
                }
                ++pos;
            }
        }
        names::Dictionary empty;
        const names::Dictionary &nd = k.names ? *k.names : empty;
        names::Split s = nd.split(raw, gap);
        int famConf = l.confidence, givConf = l.confidence;
        // A given name the dictionary does not know, one misread kanji away
        // from one it knows (郎 read as 朗): the known one.
        auto mend = [&](QString &part, names::Kind kind, QString &reading, int &conf) {
            if (part.isEmpty() || nd.known(part, kind))
                return;
            static const QList<std::pair<QChar, QChar>> confusions{
                {u'朗', u'郎'}, {u'太', u'大'}, {u'大', u'太'}, {u'未', u'末'}, {u'末', u'未'},
                {u'已', u'己'}, {u'土', u'士'}, {u'士', u'土'}};
            for (int i = 0; i < part.size(); ++i)
                for (const auto &[from, to] : confusions)
                    if (part[i] == from) {
                        QString alt = part;
                        alt[i] = to;
                        if (nd.known(alt, kind)) {
                            part = alt;
                            reading = nd.readings(alt, kind).value(0);
                            conf = std::min(conf, 70);
                            return;
                        }
                    }
            conf = std::min(conf, 60);
        };
        mend(s.family, names::Kind::Family, s.familyReading, famConf);
        mend(s.given, names::Kind::Given, s.givenReading, givConf);
        put("SIMEI_MAE", s.family, famConf, l.box);
        put("SIMEI_ATO", s.given, givConf, l.box);
        // The reading: the card's Latin spelling where it has one (matched
        // to the parts by the dictionary's readings), else the dictionary's.
        QString fr = s.familyReading, gr = s.givenReading;
        int yomiConf = std::min(famConf, givConf);
        if (latin.size() == 2) {
            const QStringList famR = nd.readings(s.family, names::Kind::Family);
            auto fits = [&](const QString &word) {
                for (const QString &r : famR)
                    if (names::sameRomaji(r, word))
                        return r;
                return QString();
            };
            QString famWord = latin[1], givWord = latin[0];
            if (!fits(latin[0]).isEmpty() || latin[0] == latin[0].toUpper())
                std::swap(famWord, givWord);  // TAKAHASHI Ichiro
            const QString f = fits(famWord);
            fr = !f.isEmpty() ? f : names::romajiToHiragana(famWord);
            QString g;
            for (const QString &r : nd.readings(s.given, names::Kind::Given))
                if (g.isEmpty() && names::sameRomaji(r, givWord))
                    g = r;  // the likeliest of those the spelling fits
            gr = !g.isEmpty() ? g : names::romajiToHiragana(givWord);
            yomiConf = std::max(yomiConf, 85);
        } else if (fr.isEmpty() || (gr.isEmpty() && !s.given.isEmpty())) {
            fr.clear();
            gr.clear();
        } else {
            yomiConf = std::min(yomiConf, 75);  // a guess from the dictionary: check it
        }
        if (!fr.isEmpty())
            put("YOMI", cardio::readingForRoster(fr, gr), yomiConf, l.box);
        if (!fr.isEmpty()) {
            for (int i = 0; i < lines.size(); ++i)
                if (!used[i])
                    if (const QString mail = mailWithoutAt(lines[i], fr); !mail.isEmpty()) {
                        put("C_E_MAIL", mail, std::min(lines[i].confidence, 60), lines[i].box);
                        used[i] = true;
                        break;
                    }
        }
        mendMailByName(out, fr, gr, latin.size() == 2);
    }
}

}  // namespace

QString bantiForm(const QString &text)
{
    QString s = asciiForm(text).remove(u' ');
    return HanToZen(s).replace(u'－', u'－');
}

const QStringList &readColumns()
{
    static const QStringList c{
        QStringLiteral("SIMEI_MAE"), QStringLiteral("SIMEI_ATO"), QStringLiteral("YOMI"), QStringLiteral("KAISYA_NAME"),
        QStringLiteral("KAISYA_SYURUI"), QStringLiteral("KAISYA_ZENGO"), QStringLiteral("SYOZOKU_BUSYO"),
        QStringLiteral("YAKUSYOKU"), QStringLiteral("C_YUBIN"), QStringLiteral("C_JYUSYO_KEN"),
        QStringLiteral("C_JYUSYO_SI"), QStringLiteral("C_JYUSYO_TYO"), QStringLiteral("C_BANTI"),
        QStringLiteral("C_BILU"), QStringLiteral("C_TEL"), QStringLiteral("C_FAX"), QStringLiteral("C_KEITAI"),
        QStringLiteral("C_E_MAIL"), QStringLiteral("C_BIKO")};
    return c;
}

QString suggestedReading(const QString &family, const QString &given, const names::Dictionary &d)
{
    const QString f = d.readings(family.trimmed(), names::Kind::Family).value(0);
    const QString g = given.trimmed().isEmpty() ? QString() : d.readings(given.trimmed(), names::Kind::Given).value(0);
    if (f.isEmpty() || (!given.trimmed().isEmpty() && g.isEmpty()))
        return {};
    return cardio::readingForRoster(f, g);
}

QList<Field> fieldsOf(const Page &page, const Knowledge &k)
{
    Work w(page, k);
    w.mailAndWeb();
    w.phones();
    w.address(w.addressLines());
    w.company();
    w.titleAndDepartment();
    w.name(w.latinName());
    agreeDomains(w.out);

    // In the order of the columns.
    QList<Field> ordered;
    for (const QString &c : readColumns())
        for (const Field &f : w.out)
            if (f.column == c)
                ordered << f;
    return ordered;
}

}  // namespace scan
