#pragma once
// Readings of Japanese personal names, from SKK's person-name dictionaries
// (SKK-JISYO.jinmei, SKK-JISYO.fullname of skkdic-extra), converted at build
// into bin/jinmei.txt: one line "名前<TAB>よみ<TAB>種類" (種類: s 姓, g 名,
// p either, f a full name).
#include <QHash>
#include <QList>
#include <QString>

#include <vector>

namespace names {

enum class Kind : char { Family = 's', Given = 'g', Person = 'p', Full = 'f' };

struct Entry {
    QString name;
    QString reading;  // hiragana
    Kind kind;
};

// The entries of SKK dictionary text (one "よみ /名前;注釈/.../" a line).
// Entries whose name is all kana or whose note says 地名 only are left out.
QList<Entry> parseSkk(const QString &text, bool fullNames);

struct Split {
    QString family, given;
    QString familyReading, givenReading;  // hiragana; empty when unknown
};

class Dictionary {
public:
    Dictionary() = default;
    // Loads bin/jinmei.txt; throws AppError when it cannot be read.
    explicit Dictionary(const QString &path);
    void add(const Entry &e);
    bool isEmpty() const { return m_byName.isEmpty(); }

    // The readings of a name as family or given name, most likely first.
    QStringList readings(const QString &name, Kind as) const;
    bool known(const QString &name, Kind as) const { return !readings(name, as).isEmpty(); }

    // A name written without a blank split into family and given name, with
    // the readings the dictionaries give: a full name they know, else the
    // longest known family name followed by a known given name, else the
    // longest known family name. gapAt: where the card left a blank (-1:
    // none seen), which wins when both parts are names.
    Split split(const QString &fullName, int gapAt = -1) const;

    // bin/jinmei.txt beside the program, unless set (tests).
    static QString defaultPath();
    static void setDefaultPath(const QString &path);
    // The dictionary at defaultPath(), loaded once; empty when missing.
    static const Dictionary &shared();

private:
    QHash<QString, QList<std::pair<QString, Kind>>> m_byName;
    // Full names by their first and their last character: how often a
    // reading of a part is used in the full names tells the usual one.
    std::vector<Entry> m_full;
    QHash<QChar, QList<int>> m_fullByFirst, m_fullByLast;
    int usage(const QString &name, const QString &reading, Kind as) const;
};

// "Ichiro" -> いちろう, "TAKAHASHI" -> たかはし (Hepburn and the other
// common spellings; ō/ou/oh long vowels as おう). Empty when a word is no
// romanised Japanese.
QString romajiToHiragana(const QString &word);
QString hiraganaToKatakana(const QString &text);
// Whether a Latin spelling on a card ("Takahashi", "SATOH", "Ōno") is the
// hiragana reading.
bool sameRomaji(const QString &reading, const QString &latin);
// The ways a reading is spelt in Latin letters in mail addresses: Hepburn
// (satou, ryuuji) and with the long vowels short (sato, ryuji).
QStringList romajiSpellings(const QString &reading);

}  // namespace names
