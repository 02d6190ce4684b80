/*
 * Reads postal codes into Entry lists from two kinds of source: the SKK dictionaries (parseSkk)
 * and Japan Post's KEN_ALL.CSV and JIGYOSYO.CSV (parseKenAll, parseJigyosyo). For SKK, the zipcode
 * text is scanned twice: the first pass learns the municipality names the dictionary itself gives,
 * and the second cuts each address with Municipalities::of into prefecture, municipality and rest.
 * The districts found in that second pass are then used to split the office addresses, so the
 * office text is always handled after the zipcode text. The CSV files go through PostFile, which
 * skips blank rows and turns read errors and line breaks inside a field into AppError naming the
 * file and line. Every text is passed through cp932Forms so it matches what a user types.
 */
#include "yubin.h"

#include "csv.h"
#include "error.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace yubin {

namespace {

// The last character of a city, ward, town or village name; 郡 is not among them, so a name ending
// in 郡 is never taken as a municipality by this test.
bool isMunicipalityEnd(QChar c)
{
    return c == u'市' || c == u'区' || c == u'町' || c == u'村';
}

// Accepts ASCII and full-width digits, because an office address may write its 番地 either way.
bool isDigit(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'０' && c <= u'９'); }

QStringList lines(const QString &text)
{
    QString t = text;
    // CRLF must become LF before lone CRs are replaced, or each CRLF would give an extra empty
    // line; empty lines that remain are skipped by callers.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t.split(QLatin1Char('\n'));
}

// The municipalities of the SKK dictionary and how an address is cut after one.
class Municipalities {
public:
    void add(const QString &m) { m_set.insert(m); }
    bool contains(const QString &m) const { return m_set.contains(m); }

    // The municipality that the address begins with: the shortest known one
    // after the prefecture, widened to a ward (区) of a designated city.
    QString of(const QString &address) const
    {
        // Without a known prefecture at the start there is nothing to cut from, so such an address
        // has no municipality.
        const int from = int(prefectureOf(address).size());
        if (from == 0)
            return {};
        // Prefixes grow one character at a time from just past the prefecture, so the first one
        // found in the set is the shortest known municipality.
        for (int n = from + 1; n <= address.size(); ++n) {
            const QString p = address.left(n);
            if (!m_set.contains(p))
                continue;
            // After a city, the scan goes on for a known ward: 神奈川県横浜市中区山下町 gives 神奈川県横浜市中区 when
            // that is in the set. It stops at the first other 市/区/町/村 character, or at a 区 whose
            // prefix is unknown, and keeps the city.
            if (p.endsWith(u'市')) {
                for (int k = n + 1; k <= address.size(); ++k) {
                    const QChar c = address.at(k - 1);
                    if (c == u'区' && m_set.contains(address.left(k)))
                        return address.left(k);
                    if (isMunicipalityEnd(c))
                        break;
                }
            }
            return p;
        }
        return {};
    }

private:
    QSet<QString> m_set;
};

// One dictionary line: its seven-digit code and its non-empty candidates, already in code page 932
// forms.
struct SkkLine {
    QString code;
    QStringList candidates;
};

// Lines that are empty, comments (;), lack a space or have a key that is not seven ASCII digits
// are dropped here without being counted as skipped; a valid code whose candidates are all empty
// still gives a line with no candidates.
QList<SkkLine> skkLines(const QString &text)
{
    static const QRegularExpression codeRe(QStringLiteral("^[0-9]{7}$"));
    QList<SkkLine> out;
    for (const QString &l : lines(text)) {
        if (l.isEmpty() || l.startsWith(QLatin1Char(';')))
            continue;
        const qsizetype sp = l.indexOf(QLatin1Char(' '));
        if (sp < 0)
            continue;
        SkkLine s;
        s.code = l.left(sp);
        if (!codeRe.match(s.code).hasMatch())
            continue;
        for (const QString &c : l.mid(sp + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            const QString t = cp932Forms(c.trimmed());
            if (!t.isEmpty())
                s.candidates << t;
        }
        out << s;
    }
    return out;
}

// A 町域 of KEN_ALL as the card form takes it.
QString cleanTyo(QString tyo)
{
    // These 町域 texts stand for the whole municipality, so they give an empty district.
    if (tyo == QStringLiteral("以下に掲載がない場合") || tyo.endsWith(QStringLiteral("の次に番地がくる場合")))
        return {};
    // The size test keeps a district whose whole name is 一円; only a longer name ending in 一円 means
    // the whole municipality.
    if (tyo.endsWith(QStringLiteral("一円")) && tyo.size() > 2)
        return {};
    // Notes in parentheses name parts of the district (丁目, 番地, その他);
    // the floors of a building are districts of their own and stay.
    static const QRegularExpression floor(QStringLiteral("^（(地階・階層不明|[０-９]+階)）$"));
    // Everything from the first full-width parenthesis is cut, unless that whole tail is a floor
    // note: 大手町（次のビルを除く） becomes 大手町, while a note such as （１階） stays.
    const qsizetype open = tyo.indexOf(u'（');
    if (open >= 0) {
        const QString note = tyo.mid(open);
        if (!floor.match(note).hasMatch())
            tyo.truncate(open);
    }
    return tyo.trimmed();
}

// Always throws; the message names the file and its line.
[[noreturn]] void badLine(const QString &file, int line)
{
    throw AppError(QStringLiteral("%1 の %2 行目が日本郵便の郵便番号データの形式ではありません。").arg(file).arg(line));
}

}  // namespace

// Full-width digits are first mapped to ASCII. A hyphen-like character is allowed only once and
// only after exactly three digits, and 〒 or blanks only before the first digit. For example,
// "〒１００－０００５" skips 〒, collects 100, accepts the hyphen and ends with 1000005; "10-00005" fails at
// the hyphen; eight digits fail the final check.
QString normalizeCode(const QString &text)
{
    QString digits;
    int hyphens = 0;
    for (QChar c : text.trimmed()) {
        if (c >= u'０' && c <= u'９')
            c = QChar(u'0' + (c.unicode() - u'０'));
        if (c >= u'0' && c <= u'9') {
            digits += c;
        } else if (c == u'-' || c == u'－' || c == u'−' || c == u'ー' || c == u'‐' || c == u'―') {
            if (digits.size() != 3 || ++hyphens > 1)
                return {};
        } else if ((c == u'〒' || c == u' ' || c == u'　') && digits.isEmpty() && hyphens == 0) {
            continue;  // 〒 and blanks before the digits
        } else {
            return {};
        }
    }
    return digits.size() == 7 ? digits : QString();
}

QString storedCode(const QString &text)
{
    const QString code = normalizeCode(text);
    // A code that does not normalise is kept exactly as typed, so "1000005" becomes "100-0005" but
    // "SW1A 1AA" stays unchanged.
    return code.isEmpty() ? text : code.left(3) + QLatin1Char('-') + code.mid(3);
}

// Each character is replaced in place, one for one, so the length and positions of the text never
// change.
QString cp932Forms(const QString &text)
{
    QString t = text;
    for (QChar &c : t) {
        switch (c.unicode()) {
        case 0x2212: c = QChar(0xFF0D); break;  // −
        case 0x301C: c = QChar(0xFF5E); break;  // 〜
        case 0x2014: c = QChar(0x2015); break;  // —
        case 0x2016: c = QChar(0x2225); break;  // ‖
        case 0x00A2: c = QChar(0xFFE0); break;  // ¢
        case 0x00A3: c = QChar(0xFFE1); break;  // £
        case 0x00AC: c = QChar(0xFFE2); break;  // ¬
        default: break;
        }
    }
    return t;
}

const QStringList &prefectures()
{
    // Built once on first call and shared by every caller.
    static const QStringList p = {
        QStringLiteral("北海道"), QStringLiteral("青森県"), QStringLiteral("岩手県"), QStringLiteral("宮城県"),
        QStringLiteral("秋田県"), QStringLiteral("山形県"), QStringLiteral("福島県"), QStringLiteral("茨城県"),
        QStringLiteral("栃木県"), QStringLiteral("群馬県"), QStringLiteral("埼玉県"), QStringLiteral("千葉県"),
        QStringLiteral("東京都"), QStringLiteral("神奈川県"), QStringLiteral("新潟県"), QStringLiteral("富山県"),
        QStringLiteral("石川県"), QStringLiteral("福井県"), QStringLiteral("山梨県"), QStringLiteral("長野県"),
        QStringLiteral("岐阜県"), QStringLiteral("静岡県"), QStringLiteral("愛知県"), QStringLiteral("三重県"),
        QStringLiteral("滋賀県"), QStringLiteral("京都府"), QStringLiteral("大阪府"), QStringLiteral("兵庫県"),
        QStringLiteral("奈良県"), QStringLiteral("和歌山県"), QStringLiteral("鳥取県"), QStringLiteral("島根県"),
        QStringLiteral("岡山県"), QStringLiteral("広島県"), QStringLiteral("山口県"), QStringLiteral("徳島県"),
        QStringLiteral("香川県"), QStringLiteral("愛媛県"), QStringLiteral("高知県"), QStringLiteral("福岡県"),
        QStringLiteral("佐賀県"), QStringLiteral("長崎県"), QStringLiteral("熊本県"), QStringLiteral("大分県"),
        QStringLiteral("宮崎県"), QStringLiteral("鹿児島県"), QStringLiteral("沖縄県"),
    };
    return p;
}

QString prefectureOf(const QString &address)
{
    // The first listed name that begins the address; if none matches, the result is empty.
    for (const QString &p : prefectures())
        if (address.startsWith(p))
            return p;
    return {};
}

QList<Entry> parseSkk(const QString &zipcodeText, const QString &officeText, int *skipped)
{
    int bad = 0;
    const QList<SkkLine> zip = skkLines(zipcodeText);

    // A code that ends in 0000, or in 00 with a name that ends like a
    // municipality, names a municipality alone.
    Municipalities munis;
    // In this first pass, a code ending in 0000 adds every candidate it has. A code ending in 00
    // adds only candidates that end in 市/区/町/村, so a district with such a code is not taken for a
    // municipality. Candidates are never empty, so back() is valid.
    for (const SkkLine &s : zip)
        if (s.code.endsWith(QLatin1String("00")))
            for (const QString &a : s.candidates)
                if (s.code.endsWith(QLatin1String("0000")) || isMunicipalityEnd(a.back()))
                    munis.add(a);

    QList<Entry> out;
    QHash<QString, QStringList> districtsOf;  // municipality -> its 町域
    for (const SkkLine &s : zip) {
        for (const QString &a : s.candidates) {
            QString m = munis.of(a);
            // A full address ending like a municipality but unknown so far is taken as one. It is
            // added to the set so that office addresses in it can be cut later.
            if (m.isEmpty() && !prefectureOf(a).isEmpty() && isMunicipalityEnd(a.back())) {
                // A municipality with one code for all of it.
                m = a;
                munis.add(a);
            }
            // Addresses with no prefecture or no municipality found are counted as skipped.
            if (m.isEmpty()) {
                ++bad;
                continue;
            }
            Entry e;
            e.code = s.code;
            e.ken = prefectureOf(a);
            // For example, 東京都千代田区丸の内 with municipality 東京都千代田区 gives ken 東京都, si 千代田区 and tyo
            // 丸の内.
            e.si = m.mid(e.ken.size());
            e.tyo = a.mid(m.size());
            if (!e.tyo.isEmpty())
                districtsOf[m] << e.tyo;
            out << e;
        }
    }

    // An office candidate is "name @ address". The last separator is used, and a candidate without
    // one, or with an empty name before it, is counted as skipped.
    for (const SkkLine &s : skkLines(officeText)) {
        for (const QString &c : s.candidates) {
            const qsizetype at = c.lastIndexOf(QStringLiteral(" @ "));
            if (at <= 0) {
                ++bad;
                continue;
            }
            const QString address = c.mid(at + 3).trimmed();
            const QString m = munis.of(address);
            if (m.isEmpty()) {
                ++bad;
                continue;
            }
            Entry e;
            e.code = s.code;
            e.office = c.left(at).trimmed();
            e.ken = prefectureOf(address);
            e.si = m.mid(e.ken.size());
            const QString rest = address.mid(m.size());
            // The longest district of the municipality that the rest begins
            // with; else the rest up to its first digit.
            qsizetype cut = -1;
            for (const QString &d : districtsOf.value(m))
                if (d.size() > cut && rest.startsWith(d))
                    cut = d.size();
            if (cut < 0) {
                cut = 0;
                while (cut < rest.size() && !isDigit(rest.at(cut)))
                    ++cut;
            }
            e.tyo = rest.left(cut);
            e.banti = rest.mid(cut);
            out << e;
        }
    }
    // The count is stored only when the caller asks for it.
    if (skipped)
        *skipped = bad;
    return out;
}

namespace {

// Japan Post's column names, for messages.
const QStringList kKenAllNames = {
    QStringLiteral("全国地方公共団体コード"), QStringLiteral("旧郵便番号"), QStringLiteral("郵便番号"),
    QStringLiteral("都道府県名カナ"), QStringLiteral("市区町村名カナ"), QStringLiteral("町域名カナ"),
    QStringLiteral("都道府県名"), QStringLiteral("市区町村名"), QStringLiteral("町域名"),
    QStringLiteral("一町域が二以上の郵便番号で表される場合の表示"), QStringLiteral("小字毎に番地が起番されている町域の表示"),
    QStringLiteral("丁目を有する町域の場合の表示"), QStringLiteral("一つの郵便番号で二以上の町域を表す場合の表示"),
    QStringLiteral("更新の表示"), QStringLiteral("変更理由")};
// One name per column of JIGYOSYO.CSV, in file order; their count sets how many columns a row may
// have.
const QStringList kJigyosyoNames = {
    QStringLiteral("大口事業所の所在地のJISコード"), QStringLiteral("大口事業所名カナ"), QStringLiteral("大口事業所名"),
    QStringLiteral("都道府県名"), QStringLiteral("市区町村名"), QStringLiteral("町域名"), QStringLiteral("小字名、丁目、番地等"),
    QStringLiteral("大口事業所個別番号"), QStringLiteral("旧郵便番号"), QStringLiteral("取扱局"),
    QStringLiteral("個別番号の種別の表示"), QStringLiteral("複数番号の有無"), QStringLiteral("修正コード")};

// The rows of one of Japan Post's files, read as strictly as a card file.
class PostFile {
public:
    // The encoding is detected by textfile::Source and fields are split on commas; m_columns is
    // the number of column names given.
    PostFile(QIODevice &in, const QString &file, const QStringList &names)
        : m_src(in, textfile::Encoding::Auto), m_reader(m_src, QLatin1Char(',')), m_file(file), m_columns(int(names.size()))
    {
        m_reader.setFieldNames(names);
    }

    // The fields of the next row that is not blank; false at the end.
    bool next(QStringList &fields)
    {
        // A line break inside a field is only noted here; the error is raised after the whole
        // record is read, so line() names that record.
        bool broken = false;
        try {
            // A record that is a single blank field is a blank line and is skipped; a record with
            // any other content is returned.
            do {
                if (!m_reader.nextRecord())
                    return false;
                fields.clear();
                QString v;
                while (m_reader.nextField(v)) {
                    // At most one field beyond the expected count is kept, which is enough for
                    // callers' size checks to reject the row without storing the rest of it.
                    if (fields.size() <= m_columns)  // more is malformed whatever they hold
                        fields << v;
                    broken = broken || v.contains(u'\n') || v.contains(u'\r');
                }
            } while (fields.size() == 1 && fields[0].trimmed().isEmpty());
        } catch (const AppError &e) {
            // Errors from the reader are given the file name in front, so the message says which
            // of the two files failed.
            throw AppError(QStringLiteral("%1 の %2").arg(m_file, e.message()));
        }
        if (broken)
            badLine(m_file, line());
        return true;
    }
    // The line where the record last read begins.
    int line() const { return m_reader.recordLine(); }
    const QString &file() const { return m_file; }

private:
    textfile::Source m_src;
    csv::Reader m_reader;
    QString m_file;
    int m_columns;
};

}  // namespace

QList<Entry> parseKenAll(QIODevice &in)
{
    static const QRegularExpression codeRe(QStringLiteral("^[0-9]{7}$"));
    PostFile file(in, QStringLiteral("KEN_ALL.CSV"), kKenAllNames);
    QList<Entry> out;
    // While this is non-empty, each row's 町域 is appended to it; ken and si are taken from the row
    // that closes the parenthesis.
    QString pendingTyo;  // a 町域 cut over several lines, until its "）"
    Entry pending;
    QStringList f;
    while (file.next(f)) {
        // A row needs 15 fields, a seven-digit code in the third field, and a non-empty prefecture
        // and municipality.
        if (f.size() != 15 || !codeRe.match(f[2].trimmed()).hasMatch() || f[6].isEmpty() || f[7].isEmpty())
            badLine(file.file(), file.line());
        const QString code = f[2].trimmed();
        QString tyo = f[8];
        if (!pendingTyo.isEmpty()) {
            // A split 町域 must continue under the same code, or the file is rejected.
            if (code != pending.code)
                badLine(file.file(), file.line());
            pendingTyo += tyo;
            if (!pendingTyo.contains(u'）'))
                continue;
            tyo = pendingTyo;
            pendingTyo.clear();
        } else if (tyo.contains(u'（') && !tyo.contains(u'）')) {
            pending.code = code;
            pendingTyo = tyo;
            continue;
        }
        Entry e;
        e.code = code;
        e.ken = cp932Forms(f[6]);
        e.si = cp932Forms(f[7]);
        e.tyo = cp932Forms(cleanTyo(tyo));
        // Rows that differ only in their notes become one district.
        if (!out.isEmpty() && out.back() == e)
            continue;
        out << e;
    }
    // The file ended while a split 町域 was still open.
    if (!pendingTyo.isEmpty())
        badLine(file.file(), file.line());
    return out;
}

QList<Entry> parseJigyosyo(QIODevice &in)
{
    static const QRegularExpression codeRe(QStringLiteral("^[0-9]{7}$"));
    PostFile file(in, QStringLiteral("JIGYOSYO.CSV"), kJigyosyoNames);
    QList<Entry> out;
    QStringList f;
    while (file.next(f)) {
        // A row needs 13 fields, a seven-digit code in the eighth field, a non-blank office name
        // and a non-empty prefecture.
        if (f.size() != 13 || !codeRe.match(f[7].trimmed()).hasMatch() || f[2].trimmed().isEmpty() || f[3].isEmpty())
            badLine(file.file(), file.line());
        if (f[12].trimmed() == QLatin1String("5"))  // abolished
            continue;
        Entry e;
        e.code = f[7].trimmed();
        e.office = cp932Forms(f[2].trimmed());
        e.ken = cp932Forms(f[3]);
        e.si = cp932Forms(f[4]);
        e.tyo = cp932Forms(f[5]);
        e.banti = cp932Forms(f[6]);
        out << e;
    }
    return out;
}

}  // namespace yubin
