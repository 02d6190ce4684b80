#pragma once
// The any-field search: a card is found when each typed word occurs in one of
// its fields, both sides folded (textfold: width, case, kana, dashes, blanks
// dropped; kanji variants when asked); phone numbers and postal codes are
// compared by their digits. The index holds every card's folded text and its
// list row in card number order, in memory; db/anysearch_data keeps it up to
// date with the roster and on disk.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace anysearch {

// The fields a word can be found in, as the list names them; the last one is
// 分類 (the card's category names, looked up in the roster at each search).
const QStringList &fieldCaptions();
int categoryField();

// The folded text of a card: value(column) gives each text column of
// T_MEISI as stored (a null as empty).
QString cardText(const std::function<QString(const char *column)> &value);

struct Word {
    QString typed;
    QString folded;  // without kanji variants
    QString digits;  // the digits alone when the word is a phone number or a code; else empty
};
// Words separated by blanks (half or full width).
QList<Word> parseWords(const QString &typed);

// One card found: its number, its place in the index and the fields each
// word was found in (bit i: fieldCaptions()[i]).
struct Hit {
    int no;
    int slot;
    quint64 fields;
};

// "会社名, 読み": the captions of a hit's fields.
QString describeFields(quint64 fields);

class Index {
public:
    // A card as read: its folded text and its list row (the packed row of
    // the card list). Cards may come in any order; commit() puts them in.
    void put(int no, const QString &text, const QByteArray &row);
    void remove(int no);
    void commit();  // applies what put() and remove() staged
    void clear();

    qsizetype size() const { return qsizetype(m_nos.size()); }
    int no(qsizetype slot) const { return m_nos[size_t(slot)]; }
    QByteArrayView row(qsizetype slot) const;
    std::u16string_view text(qsizetype slot) const;
    bool contains(int no) const;

    // Walks the cards in number order and hands each one that every word
    // matches to found; found returns false to stop. categories[i] holds the
    // card numbers whose category names match word i (sorted), or is empty.
    // variants: kanji variants taken as the same.
    void search(const QList<Word> &words, bool variants, const std::vector<std::vector<int>> &categories,
                const std::function<bool(const Hit &)> &found) const;

    // The whole index as bytes and back (the file db/anysearch_data keeps).
    QByteArray save() const;
    bool load(const QByteArray &bytes);
    qint64 memoryBytes() const;

private:
    std::vector<int> m_nos;
    std::vector<quint32> m_textAt;  // size()+1 offsets into m_text
    std::vector<char16_t> m_text;
    std::vector<quint32> m_rowAt;   // size()+1 offsets into m_rows
    std::vector<char> m_rows;
    struct Staged {
        int no;
        bool removed;
        QString text;
        QByteArray row;
    };
    std::vector<Staged> m_staged;
};

// Where the words occur in a text shown in the list (a cell): start and
// length in text, for highlighting. phone: compare by digits.
QList<std::pair<int, int>> matchRanges(const QString &text, const QList<Word> &words, bool variants, bool phone);

}  // namespace anysearch
