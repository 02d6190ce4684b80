/*
 * Converts between romaji and hiragana, loads person-name dictionaries, and looks up and splits
 * names. Dictionary keeps every entry by its name and indexes full names by their first and last
 * character. readings() ranks a name's readings by how many full names use them, and split()
 * relies on readings() to choose where a name breaks. Both converters share one syllable table.
 */
#include "ocr/names.h"

#include "core/error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <memory>

namespace names {

namespace {

// True for a string made only of the hiragana and katakana blocks, U+3041 to U+30FF; an empty
// string counts as all kana.
bool allKana(const QString &s)
{
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (!((u >= 0x3041 && u <= 0x30FF) || u == 0x30FC))
            return false;
    }
    return true;
}

// Hepburn syllables, longest spelling first where two share a kana.
struct Syllable {
    const char *romaji;
    const char16_t *kana;
};
// hiraganaToRomaji writes the first spelling listed for a kana (しゃ as sha, not sya);
// romajiToHiragana takes the first spelling that begins the rest of the word.
const Syllable kSyllables[] = {
    {"kya", u"きゃ"}, {"kyu", u"きゅ"}, {"kyo", u"きょ"}, {"sha", u"しゃ"}, {"shu", u"しゅ"}, {"sho", u"しょ"},
    {"sya", u"しゃ"}, {"syu", u"しゅ"}, {"syo", u"しょ"}, {"cha", u"ちゃ"}, {"chu", u"ちゅ"}, {"cho", u"ちょ"},
    {"tya", u"ちゃ"}, {"tyu", u"ちゅ"}, {"tyo", u"ちょ"}, {"nya", u"にゃ"}, {"nyu", u"にゅ"}, {"nyo", u"にょ"},
    {"hya", u"ひゃ"}, {"hyu", u"ひゅ"}, {"hyo", u"ひょ"}, {"mya", u"みゃ"}, {"myu", u"みゅ"}, {"myo", u"みょ"},
    {"rya", u"りゃ"}, {"ryu", u"りゅ"}, {"ryo", u"りょ"}, {"gya", u"ぎゃ"}, {"gyu", u"ぎゅ"}, {"gyo", u"ぎょ"},
    {"bya", u"びゃ"}, {"byu", u"びゅ"}, {"byo", u"びょ"}, {"pya", u"ぴゃ"}, {"pyu", u"ぴゅ"}, {"pyo", u"ぴょ"},
    {"ja", u"じゃ"}, {"ju", u"じゅ"}, {"jo", u"じょ"}, {"jya", u"じゃ"}, {"jyu", u"じゅ"}, {"jyo", u"じょ"},
    {"shi", u"し"}, {"chi", u"ち"}, {"tsu", u"つ"}, {"ji", u"じ"}, {"fu", u"ふ"}, {"si", u"し"}, {"ti", u"ち"},
    {"tu", u"つ"}, {"hu", u"ふ"}, {"zi", u"じ"}, {"di", u"ぢ"}, {"du", u"づ"},
    {"ka", u"か"}, {"ki", u"き"}, {"ku", u"く"}, {"ke", u"け"}, {"ko", u"こ"},
    {"sa", u"さ"}, {"su", u"す"}, {"se", u"せ"}, {"so", u"そ"},
    {"ta", u"た"}, {"te", u"て"}, {"to", u"と"},
    {"na", u"な"}, {"ni", u"に"}, {"nu", u"ぬ"}, {"ne", u"ね"}, {"no", u"の"},
    {"ha", u"は"}, {"hi", u"ひ"}, {"he", u"へ"}, {"ho", u"ほ"},
    {"ma", u"ま"}, {"mi", u"み"}, {"mu", u"む"}, {"me", u"め"}, {"mo", u"も"},
    {"ya", u"や"}, {"yu", u"ゆ"}, {"yo", u"よ"},
    {"ra", u"ら"}, {"ri", u"り"}, {"ru", u"る"}, {"re", u"れ"}, {"ro", u"ろ"},
    {"wa", u"わ"}, {"wo", u"を"},
    {"ga", u"が"}, {"gi", u"ぎ"}, {"gu", u"ぐ"}, {"ge", u"げ"}, {"go", u"ご"},
    {"za", u"ざ"}, {"zu", u"ず"}, {"ze", u"ぜ"}, {"zo", u"ぞ"},
    {"da", u"だ"}, {"de", u"で"}, {"do", u"ど"},
    {"ba", u"ば"}, {"bi", u"び"}, {"bu", u"ぶ"}, {"be", u"べ"}, {"bo", u"ぼ"},
    {"pa", u"ぱ"}, {"pi", u"ぴ"}, {"pu", u"ぷ"}, {"pe", u"ぺ"}, {"po", u"ぽ"},
    {"a", u"あ"}, {"i", u"い"}, {"u", u"う"}, {"e", u"え"}, {"o", u"お"},
};

// Long vowels and the spellings of ん and っ folded away, so that a
// reading and a card's romanisation compare: ou, oo, oh, ō -> o; uu, ū -> u.
QString foldRomaji(QString s)
{
    // Applied to both sides of a comparison: the text is lower-cased, marked vowels are made
    // plain, long-vowel pairs and ei are shortened, and n before m, b or p is written as m, so
    // satou, satoh and Satō all become sato.
    s = s.toLower();
    s.replace(QStringLiteral("ō"), QStringLiteral("o")).replace(QStringLiteral("ū"), QStringLiteral("u"));
    s.replace(QStringLiteral("â"), QStringLiteral("a")).replace(QStringLiteral("ô"), QStringLiteral("o"));
    s.replace(QStringLiteral("ou"), QStringLiteral("o")).replace(QStringLiteral("oo"), QStringLiteral("o"));
    s.replace(QStringLiteral("uu"), QStringLiteral("u")).replace(QStringLiteral("ei"), QStringLiteral("e"));
    s.replace(QStringLiteral("ii"), QStringLiteral("i"));
    s.replace(QStringLiteral("nm"), QStringLiteral("mm")).replace(QStringLiteral("nb"), QStringLiteral("mb"))
        .replace(QStringLiteral("np"), QStringLiteral("mp"));
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // An h after o is dropped only when no vowel or y follows, so Satoh loses it but Ohara
        // keeps it; apostrophes and hyphens go too.
        if (s[i] == u'h' && i > 0 && s[i - 1] == u'o' && (i + 1 == s.size() || QStringLiteral("aeiouy").indexOf(s[i + 1]) < 0))
            continue;  // Ohno, Satoh
        if (s[i] == u'\'' || s[i] == u'-')
            continue;
        out += s[i];
    }
    return out;
}

// Gives the Hepburn spelling by matching two kana before one against kSyllables. っ doubles the
// next syllable's first letter (がっこう -> gakkou, ch doubled as tch), ん becomes n and ー is skipped.
QString hiraganaToRomaji(const QString &kana)
{
    QString out;
    bool sokuon = false;
    for (qsizetype i = 0; i < kana.size();) {
        if (kana[i] == u'っ') {
            sokuon = true;
            ++i;
            continue;
        }
        if (kana[i] == u'ん') {
            out += u'n';
            ++i;
            continue;
        }
        if (kana[i] == u'ー') {
            ++i;
            continue;
        }
        bool found = false;
        for (int len = 2; len >= 1 && !found; --len) {
            if (i + len > kana.size())
                continue;
            const QString piece = kana.mid(i, len);
            for (const Syllable &s : kSyllables) {
                if (piece == QString::fromUtf16(s.kana)) {
                    QString r = QString::fromLatin1(s.romaji);
                    if (sokuon)
                        r.prepend(r[0] == u'c' ? u't' : r[0]);
                    out += r;
                    sokuon = false;
                    i += len;
                    found = true;
                    break;
                }
            }
        }
        // Any kana the table lacks, katakana included, empties the whole result, which sameRomaji
        // and romajiSpellings take as no spelling.
        if (!found)
            return {};
    }
    return out;
}

}  // namespace

// The word is lower-cased, macrons are spelt out as ou and uu, and apostrophes and hyphens are
// removed. It is then read left to right, with the rules below tried before the table: takahashi
// -> たかはし, satoh -> さとう, kitta -> きった.
QString romajiToHiragana(const QString &word)
{
    const QString w = word.toLower()
                          .replace(QStringLiteral("ō"), QStringLiteral("ou"))
                          .replace(QStringLiteral("ū"), QStringLiteral("uu"))
                          .remove(u'\'')
                          .remove(u'-');
    QString out;
    for (qsizetype i = 0; i < w.size();) {
        const QChar c = w[i];
        // n becomes ん unless a vowel or y follows: shinbun gives しんぶん, while in kana the n is read
        // as na from the table.
        if (c == u'n' && (i + 1 == w.size() || QStringLiteral("aiueoy").indexOf(w[i + 1]) < 0)) {
            out += u'ん';
            ++i;
            continue;
        }
        // A doubled consonant other than n writes っ and leaves its second letter to start the next
        // syllable; tch does the same for ch.
        if (i + 1 < w.size() && c == w[i + 1] && QStringLiteral("aiueon").indexOf(c) < 0) {
            out += u'っ';
            ++i;
            continue;
        }
        if (c == u't' && i + 2 < w.size() && w[i + 1] == u'c' && w[i + 2] == u'h') {
            out += u'っ';
            ++i;
            continue;
        }
        if (c == u'h' && i > 0 && w[i - 1] == u'o' && (i + 1 == w.size() || QStringLiteral("aiueoy").indexOf(w[i + 1]) < 0)) {
            out += u'う';  // Satoh
            ++i;
            continue;
        }
        bool found = false;
        for (const Syllable &s : kSyllables) {
            const QLatin1StringView r(s.romaji);
            if (QStringView(w).mid(i).startsWith(r)) {
                out += QString::fromUtf16(s.kana);
                i += r.size();
                found = true;
                break;
            }
        }
        // A letter no rule or syllable accepts, such as l or a trailing lone consonant, empties
        // the whole word.
        if (!found)
            return {};
    }
    return out;
}

// Moves each hiragana from U+3041 to U+3096 up by 0x60 to the matching katakana; anything else, ー
// included, is left as it is.
QString hiraganaToKatakana(const QString &text)
{
    QString k = text;
    for (QChar &c : k)
        if (c.unicode() >= 0x3041 && c.unicode() <= 0x3096)
            c = QChar(char16_t(c.unicode() + 0x60));
    return k;
}

bool sameRomaji(const QString &reading, const QString &latin)
{
    const QString r = hiraganaToRomaji(reading);
    return !r.isEmpty() && foldRomaji(r) == foldRomaji(latin);
}

// Gives Hepburn and, when it differs, a spelling with ou, uu and oo shortened: さとう -> satou, sato;
// りゅうじ -> ryuuji, ryuji. A reading the table cannot spell gives none.
QStringList romajiSpellings(const QString &reading)
{
    const QString r = hiraganaToRomaji(reading);
    if (r.isEmpty())
        return {};
    QString shortened = r;
    shortened.replace(QStringLiteral("ou"), QStringLiteral("o")).replace(QStringLiteral("uu"), QStringLiteral("u"))
        .replace(QStringLiteral("oo"), QStringLiteral("o"));
    return shortened == r ? QStringList{r} : QStringList{r, shortened};
}

// Each line holds a kana reading, " /", then slash-separated candidates, each a name with an
// optional ;note; for example, さとう /佐藤;姓/ yields 佐藤, read さとう, as a family name.
QList<Entry> parseSkk(const QString &text, bool fullNames)
{
    QList<Entry> out;
    const QStringList lines = text.split(u'\n');
    for (const QString &line : lines) {
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        const qsizetype sp = line.indexOf(QStringLiteral(" /"));
        if (sp <= 0)
            continue;
        const QString reading = line.left(sp);
        if (!allKana(reading))
            continue;
        const QStringList cands = line.mid(sp + 2).split(u'/', Qt::SkipEmptyParts);
        for (const QString &c : cands) {
            const qsizetype semi = c.indexOf(u';');
            const QString name = semi < 0 ? c : c.left(semi);
            const QString note = semi < 0 ? QString() : c.mid(semi + 1);
            // Candidates starting with a parenthesis or written only in kana add no name.
            if (name.isEmpty() || name.startsWith(u'(') || allKana(name))
                continue;
            Kind kind = Kind::Person;
            // The fullname dictionary marks every entry Full. Otherwise the note decides: 姓,名 is
            // tested before 姓 so it stays Person, a note starting with 地名 drops the candidate, and
            // any other note or none means Person.
            if (fullNames)
                kind = Kind::Full;
            else if (note.startsWith(QStringLiteral("姓,名")) || note.startsWith(QStringLiteral("人名")))
                kind = Kind::Person;
            else if (note.startsWith(u'姓'))
                kind = Kind::Family;
            else if (note.startsWith(u'名'))
                kind = Kind::Given;
            else if (note.startsWith(QStringLiteral("地名")))
                continue;
            out << Entry{name, reading, kind};
        }
    }
    return out;
}

// Only lines of exactly three tab-separated parts with a nonempty third one are taken; the kind is
// that part's first byte, and other lines are skipped silently.
Dictionary::Dictionary(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("人名の辞書 %1 を読めません。").arg(path));
    const QByteArray all = f.readAll();
    for (const QByteArray &line : all.split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() != 3 || parts[2].isEmpty())
            continue;
        add(Entry{QString::fromUtf8(parts[0]), QString::fromUtf8(parts[1]), Kind(parts[2][0])});
    }
}

// Duplicates are kept. A full name is also filed under its first and last character by its index
// in m_full, taken before the push so it points at the new entry.
void Dictionary::add(const Entry &e)
{
    m_byName[e.name].append({e.reading, e.kind});
    if (e.kind == Kind::Full && !e.name.isEmpty()) {
        m_fullByFirst[e.name.front()].append(int(m_full.size()));
        m_fullByLast[e.name.back()].append(int(m_full.size()));
        m_full.push_back(e);
    }
}

// Counts the full names filed under the name's first character whose start holds both name and
// reading (family), or those under its last character whose end holds both (any other kind). A
// full entry 伊藤一郎 read いとういちろう counts for 伊藤 read いとう and also read いと.
int Dictionary::usage(const QString &name, const QString &reading, Kind as) const
{
    if (name.isEmpty())
        return 0;
    int n = 0;
    const bool family = as == Kind::Family;
    for (int i : (family ? m_fullByFirst : m_fullByLast).value(family ? name.front() : name.back())) {
        const Entry &f = m_full[size_t(i)];
        if (family ? (f.name.startsWith(name) && f.reading.startsWith(reading))
                   : (f.name.endsWith(name) && f.reading.endsWith(reading)))
            ++n;
    }
    return n;
}

QStringList Dictionary::readings(const QString &name, Kind as) const
{
    QStringList out;
    const auto it = m_byName.constFind(name);
    if (it == m_byName.cend())
        return out;
    // The kind asked for first, then names of either kind; then the reading
    // the full names use most (a given-name entry no full name uses yields
    // to the common reading).
    for (int pass = 0; pass < 2; ++pass) {
        QStringList these;
        for (const auto &[reading, kind] : *it) {
            const bool fits = pass == 0 ? kind == as : (kind == Kind::Person && as != Kind::Full);
            if (fits && !out.contains(reading) && !these.contains(reading))
                these << reading;
        }
        out += these;
    }
    // With several readings they are reordered by usage(), negated so that the ascending sort puts
    // high counts first; the stable sort keeps the pass order among readings equal in count and
    // length.
    if (as != Kind::Full && out.size() > 1) {
        QList<std::pair<int, QString>> scored;
        for (int i = 0; i < out.size(); ++i)
            scored << std::pair{-usage(name, out[i], as), out[i]};
        // Of readings the full names use alike, the longer: the short ones
        // of the dictionaries are mostly contractions (いと for いとう,
        // けにち beside けんいち).
        std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) {
            return a.first != b.first ? a.first < b.first : a.second.size() > b.second.size();
        });
        out.clear();
        for (const auto &p : scored)
            out << p.second;
    }
    return out;
}

Split Dictionary::split(const QString &fullName, int gapAt) const
{
    Split s;
    const QString n = QString(fullName).remove(u' ').remove(u'\u3000');
    // fill takes the first reading of each part, then replaces both with the first pair, in ranked
    // order, whose concatenation is a Full reading of the whole blank-less name.
    auto fill = [&](int at) {
        s.family = n.left(at);
        s.given = n.mid(at);
        const QStringList fr = readings(s.family, Kind::Family), gr = readings(s.given, Kind::Given);
        s.familyReading = fr.value(0);
        s.givenReading = gr.value(0);
        // A full name the dictionary knows settles both readings.
        for (const QString &full : readings(n, Kind::Full))
            for (const QString &f : fr)
                if (full.startsWith(f))
                    for (const QString &g : gr)
                        if (full == f + g) {
                            s.familyReading = f;
                            s.givenReading = g;
                            return;
                        }
    };
    if (n.size() < 2) {
        s.family = n;
        s.familyReading = readings(n, Kind::Family).value(0);
        return s;
    }
    // A gap strictly inside the name is used as given, whether or not its parts are known names.
    if (gapAt > 0 && gapAt < n.size()) {
        fill(gapAt);
        return s;
    }
    // Longest family part first: at runs from one short of the length down to 1, so a
    // four-character name tries 3+1, then 2+2, then 1+3.
    int best = -1;
    for (int at = int(n.size()) - 1; at >= 1; --at)
        if (known(n.left(at), Kind::Family) && known(n.mid(at), Kind::Given)) {
            best = at;
            break;
        }
    if (best < 0)
        for (int at = int(n.size()) - 1; at >= 1; --at)
            if (known(n.left(at), Kind::Family)) {
                best = at;
                break;
            }
    // With no known family prefix, the split is 2 plus the rest for four characters or more, else
    // 1 plus the rest.
    if (best < 0)
        best = n.size() >= 4 ? 2 : 1;
    fill(best);
    return s;
}

namespace {
QString &pathSetting()
{
    static QString p;
    return p;
}
}  // namespace

QString Dictionary::defaultPath()
{
    if (!pathSetting().isEmpty())
        return pathSetting();
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("jinmei.txt"));
}

void Dictionary::setDefaultPath(const QString &path) { pathSetting() = path; }

const Dictionary &Dictionary::shared()
{
    static std::unique_ptr<Dictionary> d;
    static QString loadedFrom;
    // Reloads whenever defaultPath() differs from the path last loaded. The reload destroys the
    // previous dictionary, so a reference from an earlier call must not outlive a path change.
    if (!d || loadedFrom != defaultPath()) {
        loadedFrom = defaultPath();
        try {
            d = std::make_unique<Dictionary>(loadedFrom);
        } catch (const AppError &) {
            // An unreadable file leaves an empty dictionary whose readings() are all empty; its
            // path stays recorded, so it is not retried until the path changes.
            d = std::make_unique<Dictionary>();
        }
    }
    return *d;
}

}  // namespace names
