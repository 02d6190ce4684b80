#pragma once
// The any-field search's data on this workstation: the folded text and list
// row of every card (anysearch::Index) in memory and in a file of the user's
// cache folder, kept up to the roster's committed state before each search.
//
// Why here and not in the roster: a search scans every card's folded text;
// read from the roster that is the full read of 全て表示 (seconds at a
// million cards), in memory a scan of well under a second. The roster keeps
// only what every writer must leave: T_MEISI_HENKO, one row a card with the
// transaction of its last change, written by a trigger (so also by an older
// program, isql-fb or another workstation). Before a search the workstation
// reads the rows of the transactions that may have ended since it last
// looked (from the oldest transaction then active on), and those cards again.
#include "core/anysearch.h"
#include "db/cardlist.h"

#include "core/error.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <vector>

namespace fb {
class Database;
}

namespace anysearch {

// A sync that reads every card takes seconds on a large roster: another
// thread follows it and may stop it.
struct Progress {
    std::atomic<qint64> cards{0};  // cards read so far
    std::atomic<bool> stop{false};
};
// Thrown by sync() and find() when Progress::stop was set; the index then
// reads every card again at the next sync.
class Stopped : public AppError {
public:
    Stopped();
};

class Data {
public:
    // file: where the index is kept between runs (empty: in memory only).
    explicit Data(QString file = {});

    struct Sync {
        bool full = false;      // every card was read
        qsizetype cards = 0;    // cards read
    };
    // Brings the index up to what the roster holds now.
    Sync sync(fb::Database &db, Progress *progress = nullptr);
    // Whether the next sync may read every card or the kept file (nothing
    // read yet in this process, or a roster without the change table).
    bool readsEverything() const { return m_identity.isEmpty() || !m_tracked; }
    const Index &index() const { return m_index; }

    // The cards that every word of typed matches (after sync() and with the
    // category names read now), in card number order; found may stop early.
    // variants: kanji variants taken as the same.
    std::vector<Hit> find(fb::Database &db, const QList<Word> &words, bool variants,
                          const std::function<bool(const Hit &)> &found = {}, Progress *progress = nullptr);
    // Their list rows, hits[from, to) in the order given.
    CardListModel::Block rows(const std::vector<Hit> &hits, size_t from, size_t to) const;
    // Puts hits in the order of their reading (名前読み folded: kana and width
    // alike), cards without a reading last, then by number.
    void orderByReading(std::vector<Hit> &hits) const;

    // Per word, the numbers of the cards filed under a category whose name
    // holds it (ascending), read from the roster now.
    std::vector<std::vector<int>> categoryMatches(fb::Database &db, const QList<Word> &words, bool variants);

    // The cache file of a roster: in the user's cache folder (its own, 0700),
    // named after the roster's connection name. Tests set a folder of their own.
    static QString fileFor(const QString &rosterName);
    static void setCacheFolder(const QString &folder);

private:
    void readAll(fb::Database &db, Progress *progress);
    bool loadFile(const QString &identity);
    void saveFile();

    QString m_file;
    QString m_identity;           // the roster's creation time: a restored roster is another
    bool m_tracked = false;       // the roster has the change table
    qint64 m_low = -1;            // changes of this transaction on may be unseen
    QHash<int, qint64> m_applied;  // card -> the transaction of the change read (from m_low on)
    qsizetype m_unsaved = 0;
    Index m_index;
};

// One Data for each roster of this process (the screens and the CLI share it).
Data &dataFor(const QString &rosterName);

}  // namespace anysearch
