/*
 * Builds and searches an in-memory word index of cards. Each card becomes one folded text: text
 * fields separated by 0x01, then 0x02, then the phone-like fields reduced to digits. Index::put
 * and remove only stage changes; commit merges them into flat arrays sorted by card number
 * (numbers, offsets, text, row bytes), which search scans card by card, requiring every word to
 * match and reporting the matched fields as bits. save and load keep these arrays in a compact
 * byte form, and matchRanges finds the same matches again in unfolded text as character ranges.
 */
#include "core/anysearch.h"

#include "core/cardfields.h"
#include "core/textfold.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace anysearch {

namespace {

// Control characters, so folded card text cannot hold them once joined has blanked the others;
// fieldAt counts them to tell which field a match lies in.
constexpr char16_t kFieldEnd = 0x01;  // between two fields
// search splits a card text at its first occurrence of this mark: folded text before it, digits
// after it.
constexpr char16_t kDigitsPart = 0x02;  // before the fields compared by digits

// A field of the folded text: its caption and the columns joined into it.
struct SearchField {
    QString caption;
    QList<QByteArray> columns;
};

// Captions list the text fields, then the digit fields, then 分類, so a field's bit number in a hit
// is its index here; the count must stay under 64 for the quint64 mask.
struct Fields {
    QList<SearchField> text, digits;
    QStringList captions;
};

const Fields &searchFields()
{
    // Built once, on first use.
    static const Fields f = [] {
        Fields f;
        auto add = [](QList<SearchField> &to, const QString &caption, QList<QByteArray> columns) {
            to.append({caption, std::move(columns)});
        };
        add(f.text, QStringLiteral("氏名"), {"SIMEI_MAE", "SIMEI_ATO"});
        add(f.text, QStringLiteral("読み"), {"YOMI"});
        add(f.text, QStringLiteral("会社名"), {"KAISYA_NAME"});
        add(f.text, QStringLiteral("会社種類"), {"KAISYA_SYURUI"});
        add(f.text, QStringLiteral("所属"), {"SYOZOKU_BUSYO"});
        add(f.text, QStringLiteral("役職"), {"YAKUSYOKU"});
        add(f.text, QStringLiteral("業種"), {"GYOSYU_NAME"});
        add(f.text, QStringLiteral("連絡先名称"), {"C_R_MEISYO"});
        add(f.text, QStringLiteral("備考"), {"BIKO"});
        using namespace cardfields;
        for (const AddressBlock &b : addressBlocks()) {
            const auto col = [&](Part p) { return cardfields::fields().at(b.column(p)).column; };
            // The address as one text: a word may run from 県 into 市郡町村.
            add(f.text, b.message + QStringLiteral("住所"), {col(Ken), col(Si), col(Tyo), col(Banti), col(Bilu)});
            add(f.text, b.message + QStringLiteral("mail"), {col(Mail)});
            add(f.text, b.message + QStringLiteral("メモ"), {col(Memo)});
            for (const Part p : {Yubin, Tel, Fax, Keitai})
                add(f.digits, cardfields::fields().at(b.column(p)).message, {col(p)});
        }
        // The order here must match search, which numbers digit fields from digitsBase and puts
        // the category last.
        for (const auto &l : {f.text, f.digits})
            for (const SearchField &s : l)
                f.captions << s.caption;
        f.captions << QStringLiteral("分類");
        return f;
    }();
    return f;
}

// Columns of one field are joined without a separator and fields with kFieldEnd; for example,
// fields {x, y} and {z} give "xy\x01z", so the k-th field follows k marks.
QString joined(const std::function<QString(const char *)> &value, const QList<SearchField> &list)
{
    QString s;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            s += QChar(kFieldEnd);
        for (const QByteArray &c : list[i].columns)
            s += value(c.constData());
    }
    // Control characters of a memo never pass for the marks between fields.
    for (QChar &c : s)
        if (c.unicode() < 0x20 && c.unicode() != kFieldEnd)
            c = QLatin1Char(' ');
    return s;
}

// Keeps only ASCII digits, plus field marks when asked, so fieldAt still works on the digits part;
// for example, "03-1234\x01(045)" gives "031234\x01045".
QString digitsOf(const QString &folded, bool keepFieldEnds)
{
    QString d;
    for (const QChar c : folded)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (keepFieldEnds && c.unicode() == kFieldEnd))
            d += c;
    return d;
}

// With blanks dropped, "山田 太郎" and "山田太郎" fold alike.
textfold::Options plainFold()
{
    textfold::Options o;
    o.dropBlanks = true;
    return o;
}

// Every BMP character to its standard form (itself when it has none).
std::shared_ptr<std::array<char16_t, 65536>> variantMap()
{
    auto m = std::make_shared<std::array<char16_t, 65536>>();
    for (int i = 0; i < 65536; ++i)
        (*m)[size_t(i)] = char16_t(i);
    const QHash<char32_t, char32_t> table = textfold::kanjiVariants();
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        if (it.key() < 0x10000 && it.value() < 0x10000)
            (*m)[it.key()] = char16_t(it.value());
    return m;
}

// A word as compared: plain, or through the variant map when it holds a
// kanji that has variants.
struct Needle {
    std::u16string folded, digits;
    bool mapped = false;
};

// Without mapping this is a plain substring search; with it, each haystack character is mapped
// before it is compared with a needle that is already mapped, so map must be non-null then. An
// empty needle matches at 0.
size_t find(std::u16string_view hay, const std::u16string &needle, bool mapped, const std::array<char16_t, 65536> *map)
{
    if (!mapped)
        return hay.find(needle);
    const size_t n = needle.size();
    if (n == 0 || hay.size() < n)
        return n == 0 ? 0 : std::u16string_view::npos;
    const char16_t first = needle[0];
    for (size_t i = 0; i + n <= hay.size(); ++i) {
        if ((*map)[hay[i]] != first)
            continue;
        size_t j = 1;
        while (j < n && (*map)[hay[i + j]] == needle[j])
            ++j;
        if (j == n)
            return i;
    }
    return std::u16string_view::npos;
}

// For example, a match at position 6 of "ab\x01cd\x01ef" follows two marks and so lies in field 2.
int fieldAt(std::u16string_view part, size_t pos)
{
    return int(std::count(part.begin(), part.begin() + qsizetype(pos), kFieldEnd));
}

// With variants, the folded word is turned into standard forms. mapped is also set for any
// character in 0x3400..0xFAFF, so a word already in standard form still scans through the map and
// finds cards that hold a variant. The digits form is never mapped.
QList<Needle> needles(const QList<Word> &words, bool variants, const std::array<char16_t, 65536> *map)
{
    QList<Needle> out;
    for (const Word &w : words) {
        Needle n;
        n.folded = w.folded.toStdU16String();
        n.digits = w.digits.toStdU16String();
        if (variants) {
            for (char16_t &c : n.folded) {
                if ((*map)[c] != c)
                    n.mapped = true;
                c = (*map)[c];
            }
            // A standard form typed also finds its variants.
            if (!n.mapped)
                for (const char16_t c : n.folded)
                    if (c >= 0x3400 && c < 0xFB00)
                        n.mapped = true;
        }
        out << n;
    }
    return out;
}

}  // namespace

const QStringList &fieldCaptions() { return searchFields().captions; }
int categoryField() { return int(searchFields().captions.size()) - 1; }

// The stored form of a card; value gives a column's text by its name.
QString cardText(const std::function<QString(const char *)> &value)
{
    const Fields &f = searchFields();
    return textfold::fold(joined(value, f.text), plainFold()) + QChar(kDigitsPart) +
           digitsOf(textfold::fold(joined(value, f.digits), plainFold()), true);
}

// Splits at whitespace and drops empty and fold-empty words. A word made only of digits and - ( )
// + . 〒 also gets a digits form; for example, "03-1234" gets "031234" and so matches a card's
// 0312345678.
QList<Word> parseWords(const QString &typed)
{
    QList<Word> out;
    QStringList parts{QString()};
    for (const QChar c : typed) {
        if (c.isSpace()) {
            if (!parts.last().isEmpty())
                parts << QString();
        } else {
            parts.last() += c;
        }
    }
    for (const QString &w : std::as_const(parts)) {
        Word word{w, textfold::fold(w, plainFold()), {}};
        if (word.folded.isEmpty())
            continue;
        bool phoneLike = true;
        for (const QChar c : word.folded)
            if (!c.isDigit() && !QStringLiteral("-()+.〒").contains(c))
                phoneLike = false;
        if (phoneLike)
            word.digits = digitsOf(word.folded, false);
        out << word;
    }
    return out;
}

QString describeFields(quint64 bits)
{
    QStringList l;
    for (int i = 0; i < fieldCaptions().size(); ++i)
        if (bits & (quint64(1) << i))
            l << fieldCaptions().at(i);
    return l.join(QStringLiteral(", "));
}

// Staged changes are invisible to search, contains and text until commit.
void Index::put(int no, const QString &text, const QByteArray &row) { m_staged.push_back({no, false, text, row}); }
void Index::remove(int no) { m_staged.push_back({no, true, {}, {}}); }

void Index::clear()
{
    m_nos.clear();
    m_textAt.clear();
    m_text.clear();
    m_rowAt.clear();
    m_rows.clear();
    m_staged.clear();
}

// The stable sort keeps staging order among equal numbers and only the last entry per number
// survives, so put 5 then remove 5 removes card 5. The sorted old slots and the changes are then
// merged into new arrays; m_nos stays ascending, which contains and search rely on.
void Index::commit()
{
    if (m_staged.empty())
        return;
    // The last word on a card counts.
    std::stable_sort(m_staged.begin(), m_staged.end(), [](const Staged &a, const Staged &b) { return a.no < b.no; });
    std::vector<Staged> changes;
    for (size_t i = 0; i < m_staged.size(); ++i)
        if (i + 1 == m_staged.size() || m_staged[i + 1].no != m_staged[i].no)
            changes.push_back(std::move(m_staged[i]));
    m_staged.clear();

    std::vector<int> nos;
    std::vector<quint32> textAt, rowAt;
    std::vector<char16_t> text;
    std::vector<char> rows;
    nos.reserve(m_nos.size() + changes.size());
    text.reserve(m_text.size());
    rows.reserve(m_rows.size());
    // Offsets are taken before copying, so slot k spans textAt[k] to textAt[k+1].
    auto append = [&](int no, std::u16string_view t, QByteArrayView r) {
        nos.push_back(no);
        textAt.push_back(quint32(text.size()));
        rowAt.push_back(quint32(rows.size()));
        text.insert(text.end(), t.begin(), t.end());
        rows.insert(rows.end(), r.begin(), r.end());
    };
    size_t i = 0, c = 0;
    while (i < m_nos.size() || c < changes.size()) {
        // An old slot is copied when no changes are left or its number comes first.
        if (c == changes.size() || (i < m_nos.size() && m_nos[i] < changes[c].no)) {
            append(m_nos[i], this->text(qsizetype(i)), row(qsizetype(i)));
            ++i;
            continue;
        }
        const Staged &s = changes[c++];
        // A changed number replaces its old slot; removing a number not present does nothing.
        if (i < m_nos.size() && m_nos[i] == s.no)
            ++i;
        if (!s.removed)
            append(s.no, std::u16string_view(reinterpret_cast<const char16_t *>(s.text.utf16()), size_t(s.text.size())),
                   s.row);
    }
    // Closing offsets: n slots have n+1, so the last slot's end can be read, and load checks them
    // against the counts.
    textAt.push_back(quint32(text.size()));
    rowAt.push_back(quint32(rows.size()));
    m_nos = std::move(nos);
    m_textAt = std::move(textAt);
    m_text = std::move(text);
    m_rowAt = std::move(rowAt);
    m_rows = std::move(rows);
}

// slot is a position in the sorted arrays, not a card number.
QByteArrayView Index::row(qsizetype slot) const
{
    const size_t s = size_t(slot);
    return QByteArrayView(m_rows.data() + m_rowAt[s], qsizetype(m_rowAt[s + 1] - m_rowAt[s]));
}

std::u16string_view Index::text(qsizetype slot) const
{
    const size_t s = size_t(slot);
    return std::u16string_view(m_text.data() + m_textAt[s], m_textAt[s + 1] - m_textAt[s]);
}

bool Index::contains(int no) const { return std::binary_search(m_nos.begin(), m_nos.end(), no); }

// Scans slots in card-number order. Each word must match the text part, else its digits form in
// the digits part, else its category list; only the field of the first occurrence gets a bit.
// found returning false stops the scan.
void Index::search(const QList<Word> &words, bool variants, const std::vector<std::vector<int>> &categories,
                   const std::function<bool(const Hit &)> &found) const
{
    if (words.isEmpty())
        return;
    const auto map = variants ? variantMap() : nullptr;
    const QList<Needle> ns = needles(words, variants, map.get());
    const int digitsBase = int(searchFields().text.size());
    // Where each word's category list has got to (card numbers ascend).
    std::vector<size_t> catAt(size_t(ns.size()), 0);
    for (size_t s = 0; s < m_nos.size(); ++s) {
        const std::u16string_view t = text(qsizetype(s));
        // Without the mark the digits part is empty and the whole text is searched as words.
        const size_t split = t.find(kDigitsPart);
        const std::u16string_view words1 = t.substr(0, split);
        const std::u16string_view digits = split == std::u16string_view::npos ? std::u16string_view() : t.substr(split + 1);
        quint64 bits = 0;
        bool all = true;
        // Stops at the first word that misses.
        for (qsizetype w = 0; w < ns.size() && all; ++w) {
            const Needle &n = ns[w];
            bool here = false;
            const size_t p = find(words1, n.folded, n.mapped, map.get());
            if (p != std::u16string_view::npos) {
                bits |= quint64(1) << fieldAt(words1, p);
                here = true;
            } else if (!n.digits.empty()) {
                const size_t d = digits.find(n.digits);
                if (d != std::u16string_view::npos) {
                    bits |= quint64(1) << (digitsBase + fieldAt(digits, d));
                    here = true;
                }
            }
            // Words beyond categories.size() have no category list.
            if (!here && size_t(w) < categories.size()) {
                const std::vector<int> &cats = categories[size_t(w)];
                size_t &at = catAt[size_t(w)];
                while (at < cats.size() && cats[at] < m_nos[s])
                    ++at;
                if (at < cats.size() && cats[at] == m_nos[s]) {
                    bits |= quint64(1) << categoryField();
                    here = true;
                }
            }
            all = here;
        }
        if (all && !found(Hit{m_nos[s], int(s), bits}))
            return;
    }
}

namespace {

// The folded texts on disk: mostly ASCII (phones, mails, romaji) and kana or
// kanji, so one byte for ASCII, two for U+3000..U+AEFF, three for the rest;
// about two thirds of UTF-16's size.
constexpr char16_t kTwoByteBase = 0x3000;
// Lead bytes 0x80..0xFE cover 127 × 256 units from 0x3000, so up to 0xAEFF; for example, U+3042
// gives 0x80 0x42. 0xFF starts a three-byte big-endian unit.
constexpr char16_t kTwoByteEnd = kTwoByteBase + 0x7F * 0x100;  // lead bytes 0x80..0xFE

void packText(const std::vector<char16_t> &text, QByteArray &out)
{
    out.reserve(out.size() + qsizetype(text.size()) * 3 / 2);
    for (const char16_t c : text) {
        if (c < 0x80) {
            out.append(char(c));
        } else if (c >= kTwoByteBase && c < kTwoByteEnd) {
            const unsigned v = c - kTwoByteBase;
            out.append(char(0x80 + (v >> 8)));
            out.append(char(v & 0xFF));
        } else {
            out.append(char(0xFF));
            out.append(char(c >> 8));
            out.append(char(c & 0xFF));
        }
    }
}

// Unpacks count characters from p (at most end); false when the bytes run out.
bool unpackText(const char *&p, const char *end, size_t count, std::vector<char16_t> &text)
{
    text.resize(count);
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    const auto *e = reinterpret_cast<const unsigned char *>(end);
    for (size_t i = 0; i < count; ++i) {
        if (u >= e)
            return false;
        const unsigned b = *u++;
        if (b < 0x80) {
            text[i] = char16_t(b);
        } else if (b < 0xFF) {
            if (u >= e)
                return false;
            text[i] = char16_t(kTwoByteBase + ((b - 0x80) << 8) + *u++);
        } else {
            if (e - u < 2)
                return false;
            text[i] = char16_t((u[0] << 8) | u[1]);
            u += 2;
        }
    }
    p = reinterpret_cast<const char *>(u);
    return true;
}

// Format tag that load checks.
const QByteArray kMagic("MEISIKENSAKU2\n");

}  // namespace

// Layout: tag; little-endian counts of slots, text units and row bytes; the nos and offset arrays
// as raw memory; row bytes; packed text. The text count is in units, not bytes, so the packed
// length shows only on decoding.
QByteArray Index::save() const
{
    QByteArray out(kMagic);
    auto put32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    put32(quint32(m_nos.size()));
    put32(quint32(m_text.size()));
    put32(quint32(m_rows.size()));
    out.append(reinterpret_cast<const char *>(m_nos.data()), qsizetype(m_nos.size() * sizeof(int)));
    out.append(reinterpret_cast<const char *>(m_textAt.data()), qsizetype(m_textAt.size() * sizeof(quint32)));
    out.append(reinterpret_cast<const char *>(m_rowAt.data()), qsizetype(m_rowAt.size() * sizeof(quint32)));
    out.append(m_rows.data(), qsizetype(m_rows.size()));
    packText(m_text, out);
    return out;
}

// For example, n = 2 and nr = 10 need 8 + 24 + 10 = 42 fixed bytes. Any shortfall, trailing bytes
// or closing offsets that differ from the counts leave the index empty and return false.
bool Index::load(const QByteArray &bytes)
{
    clear();
    if (!bytes.startsWith(kMagic) || bytes.size() < kMagic.size() + 12)
        return false;
    const char *p = bytes.constData() + kMagic.size();
    const char *end = bytes.constData() + bytes.size();
    const quint32 n = qFromLittleEndian<quint32>(p), nt = qFromLittleEndian<quint32>(p + 4),
                  nr = qFromLittleEndian<quint32>(p + 8);
    p += 12;
    const qint64 fixed = qint64(n) * 4 + 2 * (qint64(n) + 1) * 4 + nr;
    if (end - p < fixed)
        return false;
    auto take = [&](auto &v, size_t count) {
        v.resize(count);
        std::memcpy(v.data(), p, count * sizeof(v[0]));
        p += count * sizeof(v[0]);
    };
    take(m_nos, n);
    take(m_textAt, n + 1);
    take(m_rowAt, n + 1);
    take(m_rows, nr);
    if (!unpackText(p, end, nt, m_text) || p != end || m_textAt.back() != nt || m_rowAt.back() != nr) {
        clear();
        return false;
    }
    return true;
}

// Counts capacities of the committed arrays; staged changes are not included.
qint64 Index::memoryBytes() const
{
    return qint64(m_nos.capacity() * sizeof(int) + (m_textAt.capacity() + m_rowAt.capacity()) * sizeof(quint32) +
                  m_text.capacity() * sizeof(char16_t) + m_rows.capacity());
}

// Returns (start, length) pairs in the original text for every occurrence of every word,
// overlapping ones included, sorted. The text is folded piece by piece, so each folded unit
// remembers its piece, and a match is widened to whole pieces.
QList<std::pair<int, int>> matchRanges(const QString &text, const QList<Word> &words, bool variants, bool phone)
{
    // Each character folded on its own (with the voicing marks after it),
    // remembering where each folded character came from.
    QString folded;
    QList<int> from;
    QList<int> groupEnd;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype j = i + 1;
        if (text.at(i).isHighSurrogate() && j < text.size())
            ++j;
        // A character and its following sound marks fold as one piece, so whatever they fold to
        // maps back to all of them.
        while (j < text.size() && QStringLiteral("\u3099\u309A\u309B\u309C\uFF9E\uFF9F").contains(text.at(j)))
            ++j;
        QString piece = textfold::fold(text.mid(i, j - i), plainFold());
        // In phone mode a piece with no digits adds nothing, so punctuation between digits is
        // skipped.
        if (phone)
            piece = digitsOf(piece, false);
        for (const QChar c : std::as_const(piece)) {
            folded += c;
            from << int(i);
            groupEnd << int(j);
        }
        i = j;
    }
    const auto map = variants ? variantMap() : nullptr;
    const QList<Needle> ns = needles(words, variants, map.get());
    const std::u16string hay = folded.toStdU16String();
    QList<std::pair<int, int>> out;
    for (const Needle &n : ns) {
        const std::u16string &needle = phone ? n.digits : n.folded;
        if (needle.empty())
            continue;
        size_t at = 0;
        while (at < hay.size()) {
            const size_t p = find(std::u16string_view(hay).substr(at), needle, n.mapped && !phone, map.get());
            if (p == std::u16string_view::npos)
                break;
            // e is the last folded unit of the match; the range ends where that unit's piece ends.
            const size_t s = at + p, e = s + needle.size() - 1;
            out.append({from[qsizetype(s)], groupEnd[qsizetype(e)] - from[qsizetype(s)]});
            at = s + 1;
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace anysearch
