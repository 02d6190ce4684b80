#include "address_row.h"

#include "core/cardfields.h"
#include "text.h"

#include <string>

namespace postcard {

namespace {

const QString kZenSpace = QStringLiteral("　");

// Characters that the full-width mapping leaves as they are and that no
// following character can join: CJK symbols, kana, kanji (not the
// compatibility ideographs, which normalising would change, nor the
// combining sound marks, nor the half- and full-width forms block).
bool keepsWidth(char16_t c)
{
    return c >= 0x2E80 && c != 0x3099 && c != 0x309A && !(c >= 0xD800 && c <= 0xDFFF) && !(c >= 0xF900 && c <= 0xFAFF) &&
           c < 0xFF00;
}

QString zenNoBlanks(const QString &text)
{
    QString s = toFullWidth(text);
    s.remove(QLatin1Char(' '));
    return s;
}

bool latinLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u < 0x80 && c.isLetter()) || (u >= 0xFF21 && u <= 0xFF3A) || (u >= 0xFF41 && u <= 0xFF5A);
}

bool latinDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 0xFF10 && u <= 0xFF19);
}

// Two fields of an address one after the other. The fields of a Latin
// address are words: "Tokyo" and "Shinjuku-ku" take a blank between them.
QString joinFields(const QString &a, const QString &b)
{
    if (!a.isEmpty() && !b.isEmpty() && latinLetter(a.back()) && (latinLetter(b.front()) || latinDigit(b.front())))
        return a + kZenSpace + b;
    return a + b;
}

}  // namespace

QString toFullWidth(const QString &text)
{
    // Each character maps on its own here: printable ASCII to its full-width
    // form, the rest unchanged, and no result joins its neighbour.
    bool kept = true;
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        const bool k = keepsWidth(c);
        kept = kept && k;
        if (!k && !(c >= 0x20 && c < 0x7F))
            return HanToZen(text);
    }
    // Short texts only: HanToZen also cuts what passes 1,023 bytes.
    if (text.size() > 500)
        return HanToZen(text);
    if (kept)
        return text;
    QString out(text.size(), Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    const char16_t *in = reinterpret_cast<const char16_t *>(text.constData());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = in[i];
        o[i] = c == 0x20 ? char16_t(0x3000) : c < 0x7F ? char16_t(c + 0xFEE0) : c;
    }
    return out;
}

QStringList honorifics()
{
    return {QStringLiteral("様"), QStringLiteral("殿"), QStringLiteral("先生"), kOnchu};
}

QString companyLine(const QString &name, const QString &syurui, int zengo)
{
    const QString n = zenNoBlanks(name).trimmed(), t = zenNoBlanks(syurui).trimmed();
    if (n.isEmpty())
        return {};
    if (t.isEmpty())
        return n;
    return zengo == 1 ? t + n : n + t;
}

QString tateNumerals(const QString &text)
{
    static const char16_t kanji[] = u"〇一二三四五六七八九";
    auto digit = [](char16_t u) {
        if (u >= '0' && u <= '9')
            return int(u - '0');
        if (u >= 0xFF10 && u <= 0xFF19)
            return int(u - 0xFF10);
        return -1;
    };
    auto number = [&](char16_t u) { return digit(u) >= 0 || std::char_traits<char16_t>::find(kanji, 10, u) != nullptr; };
    // -－−‐ー―ノﾉ
    auto join = [](char16_t u) {
        return u == u'-' || u == 0xFF0D || u == 0x2212 || u == 0x2010 || u == 0x30FC || u == 0x2015 || u == 0x30CE ||
               u == 0xFF89;
    };
    const char16_t *in = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    if (n == 0)
        return {};
    QString out(n, Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = in[i];
        if (const int d = digit(c); d >= 0)
            o[i] = kanji[d];
        else if (join(c) && i > 0 && i + 1 < n && number(in[i - 1]) && number(in[i + 1]))
            o[i] = 0x2015;  // ―, drawn by its vertical form
        else
            o[i] = c;
    }
    return out;
}

QStringList blockColumns(int addressOption)
{
    // 0 company, 1 contact, 2 home: 〒 to ビル等 of that block.
    const cardfields::AddressBlock &b = cardfields::addressBlocks().at(addressOption == 1 || addressOption == 2 ? addressOption : 0);
    QStringList cols;
    for (int p = cardfields::Yubin; p <= cardfields::Bilu; ++p)
        cols << QString::fromLatin1(cardfields::fields().at(b.column(cardfields::Part(p))).column);
    return cols;
}

AddressSource sourceOf(const card::Record &rec, const PrintOptions &opt)
{
    auto text = [&rec](const QString &col) {
        const int i = card::columnIndex(col);
        return i < 0 ? QString() : rec.values.at(i).toString();
    };
    const QStringList cols = blockColumns(opt.insatuJyusyo);
    AddressSource s;
    s.simeiMae = text(QStringLiteral("SIMEI_MAE"));
    s.simeiAto = text(QStringLiteral("SIMEI_ATO"));
    s.yubin = text(cols[0]);
    s.ken = text(cols[1]);
    s.si = text(cols[2]);
    s.tyo = text(cols[3]);
    s.banti = text(cols[4]);
    s.bilu = text(cols[5]);
    s.kaisyaName = text(QStringLiteral("KAISYA_NAME"));
    s.kaisyaSyurui = text(QStringLiteral("KAISYA_SYURUI"));
    s.kaisyaZengo = text(QStringLiteral("KAISYA_ZENGO")).toInt();
    s.busyo = text(QStringLiteral("SYOZOKU_BUSYO"));
    s.yakusyoku = text(QStringLiteral("YAKUSYOKU"));
    return s;
}

AddressRow composeAddressRow(const AddressSource &src, const PrintOptions &opt)
{
    AddressRow row;

    auto trimZen = [](QString t) {
        while (t.startsWith(kZenSpace))
            t.remove(0, 1);
        while (t.endsWith(kZenSpace))
            t.chop(1);
        return t;
    };
    const QString person = trimZen(zenNoBlanks(src.simeiMae + kZenSpace + src.simeiAto));
    // A card with a company and no person is addressed to the company.
    const QString company = person.isEmpty() || opt.withCompany
                                ? companyLine(src.kaisyaName, src.kaisyaSyurui, src.kaisyaZengo)
                                : QString();
    const bool toCompany = person.isEmpty() && !company.isEmpty();
    const QString keisyo = opt.keisyo.isEmpty() ? honorifics().first() : opt.keisyo;
    if (toCompany) {
        row.atena = company;
        row.keisyo = kOnchu;
        row.seimei = company + kZenSpace + kOnchu;
    } else {
        row.atena = person;
        row.keisyo = keisyo;
        row.seimei = zenNoBlanks(src.simeiMae + kZenSpace + src.simeiAto + kZenSpace + keisyo);
    }
    row.seimei = cp932::cut(row.seimei, kSeimeiBytes);
    row.atena = cp932::cut(row.atena, kSeimeiBytes);
    if (opt.withCompany || toCompany) {
        if (!toCompany)
            row.kaisya = cp932::cut(company, kJyusyoBytes);
        row.busyo = cp932::cut(zenNoBlanks(src.busyo).trimmed(), kJyusyoBytes);
        if (!toCompany)
            row.yakusyoku = cp932::cut(zenNoBlanks(src.yakusyoku).trimmed(), kJyusyoBytes);
    }

    // Joint names stand beside the name in the same full-width form.
    for (qsizetype i = 0; i < src.renmei.size() && i < 4; ++i)
        row.renmei[i] = cp932::cut(trimZen(zenNoBlanks(src.renmei[i].first)) + kZenSpace +
                                       (src.renmei[i].second.isEmpty() ? keisyo : src.renmei[i].second),
                                   kSeimeiBytes);

    const QString a = zenNoBlanks(opt.kenInsatu == 1 ? joinFields(src.si, src.tyo)
                                                     : joinFields(joinFields(src.ken, src.si), src.tyo));
    const QString &b = src.banti;
    const QString &g = src.bilu;
    if (cp932::byteLength(a) + cp932::byteLength(b) > kTwoLineBytes) {
        row.jyusyo1 = a;
        row.jyusyo2 = b;
        row.jyusyo3 = g;
    } else {
        row.jyusyo1 = joinFields(a, b);
        row.jyusyo2 = g;
    }
    row.jyusyo1 = cp932::cut(row.jyusyo1, kJyusyoBytes);
    row.jyusyo2 = cp932::cut(row.jyusyo2, kJyusyoBytes);
    row.jyusyo3 = cp932::cut(row.jyusyo3, kJyusyoBytes);

    // One byte per box. A code typed in full width would put half a
    // character into a box, so the boxes take its half-width form; a byte
    // that still belongs to a double-byte character leaves its box empty.
    bool asciiCode = true;
    for (QChar ch : src.yubin)
        asciiCode = asciiCode && ch.unicode() < 0x80;
    QByteArray code = asciiCode ? src.yubin.toLatin1() : cp932::encode(ZenToHan(src.yubin));
    // The boxes are for the seven digits: a hyphen typed between them would
    // take the fourth box and push the last digit out.
    code.replace('-', QByteArray());
    for (qsizetype i = 0; i < code.size() && i < 7; ++i) {
        const auto c = static_cast<unsigned char>(code[i]);
        if (cp932::isLeadByte(c)) {
            ++i;  // its trail byte is no character either
            continue;
        }
        row.yubinNo[i] = cp932::decode(code.constData() + i, 1);
    }
    row.yokoYubinNo = cp932::cut(QStringLiteral("〒") + src.yubin, kYokoYubinBytes);

    const QString bFull = toFullWidth(b);
    QString bZen = bFull;
    bZen.replace(QStringLiteral("ノ"), QStringLiteral("－"));
    row.yokoJyusyo1 = cp932::cut(joinFields(a, bZen), kJyusyoBytes);
    row.yokoJyusyo2 = cp932::cut(g, kJyusyoBytes);
    // Vertical: numbers of the address in kanji; the building upright as typed,
    // in full width.
    row.tateJyusyo1 = cp932::cut(tateNumerals(joinFields(a, bFull)), kJyusyoBytes);
    row.tateJyusyo2 = cp932::cut(toFullWidth(g), kJyusyoBytes);
    return row;
}

AddressRow composeAddressRow(const card::Record &rec, const PrintOptions &opt)
{
    return composeAddressRow(sourceOf(rec, opt), opt);
}

const QString &AddressRow::columnName(int i)
{
    static const QString names[kColumnCount] = {
        QStringLiteral("YUBIN_NO1"),     QStringLiteral("YUBIN_NO2"),    QStringLiteral("YUBIN_NO3"),
        QStringLiteral("YUBIN_NO4"),     QStringLiteral("YUBIN_NO5"),    QStringLiteral("YUBIN_NO6"),
        QStringLiteral("YUBIN_NO7"),     QStringLiteral("SEIMEI"),       QStringLiteral("JYUSYO1"),
        QStringLiteral("JYUSYO2"),       QStringLiteral("JYUSYO3"),      QStringLiteral("YOKO_YUBIN_NO"),
        QStringLiteral("YOKO_JYUSYO1"),  QStringLiteral("YOKO_JYUSYO2"), QStringLiteral("TATE_JYUSYO1"),
        QStringLiteral("TATE_JYUSYO2"),  QStringLiteral("ATENA"),        QStringLiteral("KEISYO"),
        QStringLiteral("KAISYA"),        QStringLiteral("BUSYO"),        QStringLiteral("YAKUSYOKU"),
        QStringLiteral("RENMEI1"),       QStringLiteral("RENMEI2"),      QStringLiteral("RENMEI3"),
        QStringLiteral("RENMEI4")};
    return names[i];
}

const QString &AddressRow::value(int i) const
{
    if (i < 7)
        return yubinNo[i];
    const QString *rest[] = {&seimei,      &jyusyo1,     &jyusyo2, &jyusyo3, &yokoYubinNo, &yokoJyusyo1, &yokoJyusyo2,
                             &tateJyusyo1, &tateJyusyo2, &atena,   &keisyo,  &kaisya,      &busyo,       &yakusyoku,
                             &renmei[0],   &renmei[1],   &renmei[2], &renmei[3]};
    return *rest[i - 7];
}

QList<std::pair<QString, QString>> AddressRow::columns() const
{
    QList<std::pair<QString, QString>> out;
    out.reserve(kColumnCount);
    for (int i = 0; i < kColumnCount; ++i)
        out.append({columnName(i), value(i)});
    return out;
}

}  // namespace postcard
