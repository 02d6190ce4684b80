/*
 * Builds duplicate-detection keys for cards and an index that looks them up. keysOf turns a card
 * into (hash, reason) pairs: mail addresses, phone numbers, name with company, name or company
 * alone with an address, and the stored contents. Index::add collects entries in an unsorted
 * vector until seal() sorts it. Later adds go to a hash multimap, and find() searches both stores,
 * merging reason bits per id. groups() merges both stores and joins ids that share any hash by
 * union-find. setCompanyTypes must come before add(), so that added and queried cards are keyed
 * with the same words.
 */
#include "core/duplicates.h"

#include "core/text.h"
#include "core/textfold.h"

#include <QHash>

#include <algorithm>
#include <numeric>

namespace nayose {

namespace {

// Mixes each UTF-16 code unit of s into h (xor, then multiply by the constant), starting from the
// h passed in, so hashOf can seed it with the reason first.
quint64 fnv(quint64 h, const QString &s)
{
    for (const QChar c : s) {
        h ^= c.unicode();
        h *= 1099511628211ULL;
    }
    return h;
}

// The reason is hashed before the key text, so a mail key and a content key with identical text
// still get different hashes.
quint64 hashOf(int reason, const QString &key)
{
    quint64 h = 14695981039346656037ULL;
    h ^= quint64(reason);
    h *= 1099511628211ULL;
    return fnv(h, key);
}

// A field of an address block, as the field description names it.
QString partOf(const card::Record &r, const cardfields::AddressBlock &b, cardfields::Part part)
{
    // b.column(part) is an index into the field table; the record's text is read by that field's
    // column name.
    return r.text(cardfields::fields().at(b.column(part)).column.constData());
}

}  // namespace

// Every key below goes through this one folding, so cards compared with each other are folded
// alike.
QString fold(const QString &text) { return textfold::fold(text, {false, true}); }

// Keeps decimal digits of any script whose digitValue is 0–9 (fullwidth ones too), rewritten as
// ASCII. Example: "+81-3-1234-5678" gives "81312345678", then "0312345678" (10 digits, kept);
// "03-1234-567" has 9 digits and gives empty.
QString phoneDigits(const QString &text)
{
    QString digits;
    bool plus = false;
    for (const QChar c : text) {
        // U+FF0B is the fullwidth plus; a plus after the first digit is skipped and changes
        // nothing.
        if (c == QLatin1Char('+') || c == QChar(0xFF0B)) {
            if (digits.isEmpty())
                plus = true;
            continue;
        }
        const int d = c.digitValue();
        if (d >= 0 && d <= 9)
            digits += QChar(u'0' + d);
    }
    // +81 3 1234 5678 is 03 1234 5678 at home.
    if (plus && digits.startsWith(QLatin1String("81")))
        digits = QLatin1Char('0') + digits.mid(2);
    // Too short gives empty, and keysOf then adds no phone key for that field.
    return digits.size() >= 10 ? digits : QString();
}

QString mailKey(const QString &text)
{
    const QString f = fold(text);
    // The whole folded text is the key; nothing besides folding is stripped.
    return f.contains(QLatin1Char('@')) ? f : QString();
}

QStringList companyTypeWords(const QStringList &rosterWords)
{
    QStringList w;
    // The built-in words are folded like names, so they match inside folded names.
    for (const char *s : {"株式会社", "有限会社", "合同会社", "合資会社", "合名会社", "(株)", "(有)", "(同)", "(資)", "(名)"})
        w << fold(QString::fromUtf8(s));
    for (const QString &r : rosterWords)
        w << fold(r);
    // Roster words that fold to nothing are dropped.
    w.removeAll(QString());
    w.removeDuplicates();
    // Longer words first: 一般社団法人 before 社団法人.
    std::stable_sort(w.begin(), w.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return w;
}

QString companyKey(const QString &name, const QStringList &typeWords)
{
    // Built once, at the first call.
    static const QStringList fixed = companyTypeWords({});
    const QStringList &words = typeWords.isEmpty() ? fixed : typeWords;
    const QString folded = fold(name);
    QString k = folded;
    // Every occurrence of each word is removed, longest first, so a shorter word cannot cut into a
    // longer one before the longer one is removed.
    for (const QString &w : words)
        k.remove(w);
    // A name that is nothing but a company-type word stays itself.
    return k.isEmpty() ? folded : k;
}

QString addressKey(const card::Record &r, const cardfields::AddressBlock &b)
{
    using cardfields::Part;
    auto t = [&](Part part) { return partOf(r, b, part); };
    // With Si, Tyo and Banti all blank, a block holding only a prefecture gives no key.
    if (t(Part::Si).trimmed().isEmpty() && t(Part::Tyo).trimmed().isEmpty() && t(Part::Banti).trimmed().isEmpty())
        return {};
    // The four parts are joined with no separator before folding.
    return fold(t(Part::Ken) + t(Part::Si) + t(Part::Tyo) + t(Part::Banti));
}

QString reasonText(int mask)
{
    // Names in a fixed order: mask 3 gives "メール・電話"; mask 0 gives an empty text.
    QStringList parts;
    if (mask & Mail)
        parts << QStringLiteral("メール");
    if (mask & Phone)
        parts << QStringLiteral("電話");
    if (mask & NameCompany)
        parts << QStringLiteral("氏名・会社");
    if (mask & NameAddress)
        parts << QStringLiteral("名前・住所");
    if (mask & Content)
        parts << QStringLiteral("内容");
    return parts.join(QStringLiteral("・"));
}

std::vector<std::pair<quint64, int>> keysOf(const card::Record &r, const QStringList &typeWords)
{
    std::vector<std::pair<quint64, int>> keys;
    // For each block: one mail key and up to three phone keys (Tel, Fax, Keitai). The same number
    // in two fields gives equal pairs, which are removed at the end.
    for (const cardfields::AddressBlock &b : cardfields::addressBlocks()) {
        if (const QString k = mailKey(partOf(r, b, cardfields::Mail)); !k.isEmpty())
            keys.emplace_back(hashOf(Mail, k), Mail);
        for (const cardfields::Part phone : {cardfields::Tel, cardfields::Fax, cardfields::Keitai})
            if (const QString k = phoneDigits(partOf(r, b, phone)); !k.isEmpty())
                keys.emplace_back(hashOf(Phone, k), Phone);
    }
    // Surname and given name run together before folding.
    const QString name = fold(r.text("SIMEI_MAE") + r.text("SIMEI_ATO"));
    // A blank company gives no company key. A company that is only type words keeps its folded
    // name (see companyKey).
    const QString company = r.text("KAISYA_NAME").trimmed().isEmpty() ? QString() : companyKey(r.text("KAISYA_NAME"), typeWords);
    if (!name.isEmpty() && !company.isEmpty()) {
        // A control character between the parts keeps ("ab","c") from keying the same as
        // ("a","bc"), unless the texts hold it themselves.
        keys.emplace_back(hashOf(NameCompany, name + QChar(0x1F) + company), NameCompany);
    } else if (!name.isEmpty() || !company.isEmpty()) {
        // A name alone, or a company alone (offices of one company in other
        // towns), is no duplicate unless an address matches too.
        const QString who = name.isEmpty() ? QStringLiteral("c") + company : QStringLiteral("n") + name;
        for (const cardfields::AddressBlock &block : cardfields::addressBlocks()) {
            const QString a = addressKey(r, block);
            if (!a.isEmpty())
                keys.emplace_back(hashOf(NameAddress, who + QChar(0x1F) + a), NameAddress);
        }
    }
    // Everything but the number and the registration date, as it will be
    // stored: catches cards with neither name, company, phone nor mail read
    // in twice.
    QString all;
    // The column index is looked up once per process.
    static const int date = card::columnIndex(QStringLiteral("TOROKUBI"));
    // Column 0 and the date column are left out. Each value is followed by a separator, so values
    // cannot shift into neighbouring columns.
    for (int i = 1; i < card::kColumnCount; ++i) {
        if (i == date)
            continue;
        all += cp932::foldTwins(r.values.at(i).toString());
        all += QChar(0x1F);
    }
    keys.emplace_back(hashOf(Content, all), Content);
    // Sorting and unique collapse repeated (hash, reason) pairs, so find() looks each key up once
    // and add() stores an id once per key.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

Index::Display Index::displayOf(const card::Record &r)
{
    QString name = r.text("SIMEI_MAE");
    // A space is added only when both parts are present: ("山田","太郎") gives "山田 太郎", ("","太郎")
    // gives "太郎".
    if (!r.text("SIMEI_ATO").isEmpty())
        name += (name.isEmpty() ? QString() : QStringLiteral(" ")) + r.text("SIMEI_ATO");
    return {name, r.text("KAISYA_NAME")};
}

// Cards added before this call keep the keys built with the old words.
void Index::setCompanyTypes(const QStringList &rosterWords) { m_types = companyTypeWords(rosterWords); }

std::vector<std::pair<quint64, int>> Index::keys(const card::Record &r) const { return keysOf(r, m_types); }

void Index::add(int id, const card::Record &r, bool withDisplay)
{
    for (const auto &[h, reason] : keys(r)) {
        // After seal(), entries go to the multimap, so the sorted vector stays sorted without
        // being sorted again.
        if (m_sealed)
            m_recent.emplace(h, std::make_pair(id, quint8(reason)));
        else
            m_sorted.push_back({h, id, quint8(reason)});
    }
    // size() counts these display entries, so cards added with withDisplay false are not counted.
    if (withDisplay)
        m_display[id] = displayOf(r);
}

void Index::seal()
{
    // Sorted by hash, then id; find()'s binary search and groups()' scan of equal-hash runs depend
    // on this order.
    std::sort(m_sorted.begin(), m_sorted.end());
    m_sealed = true;
}

QList<Match> Index::find(const card::Record &r, int skip) const { return find(keys(r), skip); }

QList<Match> Index::find(const std::vector<std::pair<quint64, int>> &keys, int skip) const
{
    QHash<int, int> found;
    for (const auto &[h, reason] : keys) {
        // An id of INT_MIN places the iterator at the first entry with this hash, since Entry
        // orders by hash and then id.
        auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), Entry{h, INT_MIN, 0});
        for (; it != m_sorted.end() && it->hash == h; ++it)
            if (it->id != skip)
                found[it->id] |= it->reason;
        auto [b, e] = m_recent.equal_range(h);
        for (; b != e; ++b)
            if (b->second.first != skip)
                found[b->second.first] |= b->second.second;
    }
    QList<Match> out;
    // QHash order is arbitrary, hence the sort below.
    for (auto it = found.begin(); it != found.end(); ++it)
        out.append({it.key(), it.value()});
    std::sort(out.begin(), out.end(), [](const Match &a, const Match &b) {
        // roster cards (positive) by number first, then entries of the file in order
        if ((a.id > 0) != (b.id > 0))
            return a.id > 0;
        // Positive ids ascending, then the rest descending: ids 5, 2, -1, -3 come out as 2, 5, -1,
        // -3. An id of 0 sorts with the negatives.
        return a.id > 0 ? a.id < b.id : a.id > b.id;
    });
    return out;
}

Index::Display Index::display(int id) const
{
    const auto it = m_display.find(id);
    // An unknown id gives an empty Display.
    return it == m_display.end() ? Display{} : it->second;
}

QList<Index::Group> Index::groups() const
{
    // A merged copy, so groups cover cards added after seal() as well.
    std::vector<Entry> all = m_sorted;
    for (const auto &[h, v] : m_recent)
        all.push_back({h, v.first, v.second});
    std::sort(all.begin(), all.end());

    // Union-find over the ids that share a key.
    QHash<int, int> slot;
    std::vector<int> ids;
    // Gives each id a dense slot number in first-seen order; only ids in a shared run get one.
    auto slotOf = [&](int id) {
        auto it = slot.find(id);
        if (it != slot.end())
            return it.value();
        const int s = int(ids.size());
        ids.push_back(id);
        slot.insert(id, s);
        return s;
    };
    std::vector<int> parent;
    std::vector<int> reasons;
    // Finds a slot's root, halving the path as it goes.
    auto root = [&](int s) {
        while (parent[size_t(s)] != s) {
            parent[size_t(s)] = parent[size_t(parent[size_t(s)])];
            s = parent[size_t(s)];
        }
        return s;
    };
    for (size_t i = 0; i < all.size();) {
        // [i, j) is one run of entries with the same hash.
        size_t j = i + 1;
        while (j < all.size() && all[j].hash == all[i].hash)
            ++j;
        bool distinct = false;
        // Within a run, ids are sorted, so comparing each with the first tells whether two cards
        // share the key. A run with one id links nothing.
        for (size_t k = i + 1; k < j; ++k)
            if (all[k].id != all[i].id)
                distinct = true;
        if (distinct) {
            int first = -1;
            for (size_t k = i; k < j; ++k) {
                const int s = slotOf(all[k].id);
                // New slots start as their own root, with no reasons.
                while (parent.size() < ids.size()) {
                    parent.push_back(int(parent.size()));
                    reasons.push_back(0);
                }
                const int rs = root(s);
                if (first < 0) {
                    first = rs;
                } else if (rs != first) {
                    // Attaches the other root to the run's first root and carries its reasons
                    // along.
                    parent[size_t(rs)] = first;
                    reasons[size_t(first)] |= reasons[size_t(rs)];
                }
                // Each entry's reason is merged into the group root, e.g. a mail run gives the
                // group bit 1.
                reasons[size_t(first)] |= all[k].reason;
            }
        }
        i = j;
    }
    QHash<int, Group> byRoot;
    for (size_t s = 0; s < ids.size(); ++s) {
        // Slots are gathered by their final root; the group takes that root's merged reasons.
        const int r = root(int(s));
        Group &g = byRoot[r];
        g.ids.append(ids[s]);
        g.reasons = reasons[size_t(r)];
    }
    QList<Group> out;
    for (Group &g : byRoot) {
        std::sort(g.ids.begin(), g.ids.end());
        out.append(g);
    }
    // Ids inside a group are in plain ascending order (negatives first), unlike the order find()
    // uses.
    std::sort(out.begin(), out.end(), [](const Group &a, const Group &b) { return a.ids.first() < b.ids.first(); });
    return out;
}

}  // namespace nayose
