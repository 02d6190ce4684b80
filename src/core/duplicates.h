#pragma once
// Likely duplicates among cards (名寄せ): two cards are likely the same
// person when they share an e-mail address (any block, case folded), a
// phone number (any of the nine phone fields, digits only, at least 10
// digits), the same name and company (both present; folded, company-type
// words left out), a name alone or a company alone with the same address,
// or the same contents (as stored). The index keeps 64-bit hashes of the keys, built
// once per run, so a check is a lookup and never a comparison of pairs.
#include "core/card.h"
#include "core/cardfields.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <unordered_map>
#include <vector>

namespace nayose {

enum Reason { Mail = 1, Phone = 2, NameCompany = 4, Content = 8, NameAddress = 16 };

// The text folding (textfold::fold) with blanks removed.
QString fold(const QString &text);
// The digits of a phone number ("+81" read as a leading 0); empty when
// fewer than 10.
QString phoneDigits(const QString &text);
// A folded e-mail address; empty when the text holds no '@'.
QString mailKey(const QString &text);
// The company-type words left out of a company name: the common ones and
// the roster's own (T_KAISYA_SYURUI), folded, longest first.
QStringList companyTypeWords(const QStringList &rosterWords);
// The folded company name without its company-type words, wherever they
// stand (typeWords from companyTypeWords(); empty: the common ones).
QString companyKey(const QString &name, const QStringList &typeWords = {});
// The folded address of an address block: prefecture to block number;
// empty when it holds no more than a prefecture.
QString addressKey(const card::Record &r, const cardfields::AddressBlock &block);

// "メール", "電話", "氏名・会社", "名前・住所", "内容" for the reasons set in mask.
QString reasonText(int mask);

struct Match {
    int id = 0;       // a card number, or a negative id given to add()
    int reasons = 0;  // Reason bits
};

class Index {
public:
    struct Display {
        QString name;
        QString company;
    };
    // "山田 太郎" and the company, as shown beside a match.
    static Display displayOf(const card::Record &r);

    // The roster's company-type words (T_KAISYA_SYURUI), before any add().
    void setCompanyTypes(const QStringList &rosterWords);
    // The keys of a card under this index's company types.
    std::vector<std::pair<quint64, int>> keys(const card::Record &r) const;

    // Adds a card under id (a card number; tests and the import give file
    // entries negative ids). Its name and company are kept for display()
    // unless withDisplay is false (the import shows its own cards itself).
    void add(int id, const card::Record &r, bool withDisplay = true);
    // Call once after the bulk of add() calls (sorts the entries); later
    // add() calls are kept aside and looked up as well.
    void seal();
    // The cards r is a likely duplicate of, by id (ids in ascending order,
    // except that, when skip is given, that id is left out).
    QList<Match> find(const card::Record &r, int skip = 0) const;
    // The same for the keys of a card (keysOf), reckoned once for several indexes.
    QList<Match> find(const std::vector<std::pair<quint64, int>> &keys, int skip = 0) const;

    Display display(int id) const;

    // Groups of likely duplicates among the added cards: each group's ids in
    // ascending order with the reasons that bind it; groups ordered by their
    // first id.
    struct Group {
        QList<int> ids;
        int reasons = 0;
    };
    QList<Group> groups() const;

    qsizetype size() const { return qsizetype(m_display.size()); }

private:
    struct Entry {
        quint64 hash;
        int id;
        quint8 reason;
        bool operator<(const Entry &o) const { return hash < o.hash || (hash == o.hash && id < o.id); }
    };
    std::vector<Entry> m_sorted;
    std::unordered_multimap<quint64, std::pair<int, quint8>> m_recent;
    std::unordered_map<int, Display> m_display;
    QStringList m_types = companyTypeWords({});
    bool m_sealed = false;
};

// The keys of a card (hash, reason); typeWords from companyTypeWords().
std::vector<std::pair<quint64, int>> keysOf(const card::Record &r, const QStringList &typeWords);

}  // namespace nayose
