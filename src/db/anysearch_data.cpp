/*
 * Keeps, for each roster, an in-memory search Index holding every card's folded text and packed
 * display row. The index is built from T_MEISI and, when the roster's change trigger is active,
 * kept up to date from T_MEISI_HENKO. sync() chooses between reading every card (readAll) and
 * applying only newer changes. The index, with the state needed to resume, is saved to a file
 * named after the roster, so a later start only applies changes made since. find() syncs first,
 * turns category words into card lists through T_CATG_SIMP and T_KANREN, then searches; rows() and
 * orderByReading() work on the hits it returns.
 */
#include "db/anysearch_data.h"

#include "core/private_folder.h"
#include "core/text.h"
#include "core/textfold.h"
#include "db/cardlist.h"
#include "db/firebird.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <map>
#include <memory>
#include <mutex>

namespace anysearch {

namespace {

// When set, replaces the default cache folder used by fileFor; empty means the default.
QString g_cacheFolder;

struct Columns {
    QHash<QByteArray, int> at;
};

// The card of the current row: its folded text, through the columns by name.
QString textOf(const fb::Query &q, const QHash<QByteArray, int> &at)
{
    // cardText asks for each column by name; a column that is absent or null gives an empty text,
    // and stored code page 932 bytes are decoded.
    return cardText([&](const char *column) {
        const int i = at.value(QByteArray(column), -1);
        return i < 0 || q.isNull(i) ? QString() : cp932::decode(q.rawTextView(i).toByteArray());
    });
}

QHash<QByteArray, int> columnsOf(const fb::Query &q)
{
    // If two columns share a name, the later one wins.
    QHash<QByteArray, int> at;
    for (int i = 0; i < q.columnCount(); ++i)
        at.insert(q.columnName(i).toLatin1(), i);
    return at;
}

// The roster's creation time and the oldest transaction still active now.
std::pair<QString, qint64> rosterState(fb::Database &db, bool *hasChanges)
{
    // The creation time identifies the roster: a recreated database has a new one, and that makes
    // the cached index be dropped. Changes from transactions at or after the oldest active one may
    // still appear, so the next sync reads from there again.
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("select MON$CREATION_DATE, MON$OLDEST_ACTIVE from MON$DATABASE"));
    q.exec();
    q.next();
    const std::pair<QString, qint64> out{q.text(0), q.value(1).toLongLong()};
    q.close();
    q.setSql(QStringLiteral("select count(*) from RDB$TRIGGERS where RDB$TRIGGER_NAME = 'T_MEISI_HENKO' "
                            "and coalesce(RDB$TRIGGER_INACTIVE, 0) = 0"));
    q.exec();
    *hasChanges = q.next() && q.value(0).toInt() == 1;
    q.close();
    tx.rollback();
    return out;
}

// Hands the cards read to the index: their texts and the rows packed for them.
void putRead(Index &index, std::vector<std::pair<int, QString>> &texts, const CardListModel::Block &b)
{
    // Card i's packed row runs from its offset to the next offset, or to the end for the last
    // card: with offsets {0, 40, 95} and 130 bytes, the third row is bytes 95 to 130. This relies
    // on texts and offsets having been added in the same order and number.
    for (size_t i = 0; i < texts.size(); ++i) {
        const quint32 from = b.offsets[i], to = i + 1 < b.offsets.size() ? b.offsets[i + 1] : quint32(b.bytes.size());
        index.put(texts[i].first, texts[i].second, QByteArray(b.bytes.data() + from, qsizetype(to - from)));
    }
    texts.clear();
}

}  // namespace

Stopped::Stopped() : AppError(QStringLiteral("検索を中止しました")) {}

Data::Data(QString file) : m_file(std::move(file)) {}

void Data::setCacheFolder(const QString &folder) { g_cacheFolder = folder; }

// With an empty result, the Data has no file, and loadFile and saveFile do nothing.
QString Data::fileFor(const QString &rosterName)
{
    QString folder = g_cacheFolder;
    if (folder.isEmpty()) {
        const QString base = privdir::cacheHome() + QStringLiteral("/meisi");
        if (!privdir::makeBase(base, QStringLiteral("検索データのフォルダ")).isEmpty() ||
            !privdir::make(base, QStringLiteral("kensaku"), QStringLiteral("検索データのフォルダ")).isEmpty())
            return {};  // no folder of our own: the index stays in memory
        folder = base + QStringLiteral("/kensaku");
    }
    // The file name is the hex SHA-1 of the roster name in UTF-8, so any name gives a 40-character
    // file name.
    const QByteArray hash = QCryptographicHash::hash(rosterName.toUtf8(), QCryptographicHash::Sha1).toHex();
    return folder + QLatin1Char('/') + QString::fromLatin1(hash) + QStringLiteral(".idx");
}

void Data::readAll(fb::Database &db, Progress *progress)
{
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("select * from T_MEISI"));
    q.exec();
    const QHash<QByteArray, int> at = columnsOf(q);
    m_index.clear();
    CardListModel::Packer packer(q);
    std::vector<std::pair<int, QString>> texts;
    auto flush = [&] { putRead(m_index, texts, packer.take()); };
    const int noAt = at.value("M_NO");
    // Cards are handed over in batches of 8192, so the texts and the packed block stay bounded.
    // Progress is counted and a stop checked only after each full batch.
    while (q.next()) {
        texts.emplace_back(q.value(noAt).toInt(), textOf(q, at));
        packer.add(q);
        if (texts.size() == 8192) {
            flush();
            if (progress) {
                progress->cards += 8192;
                if (progress->stop) {
                    // A stop leaves no identity, so the next sync reads every card again.
                    m_index.clear();
                    m_identity.clear();
                    throw Stopped();
                }
            }
        }
    }
    // The last, partial batch; commit comes only after every card has been put.
    flush();
    q.close();
    tx.rollback();
    m_index.commit();
}

Data::Sync Data::sync(fb::Database &db, Progress *progress)
{
    // Kanji variants are loaded before any text is folded.
    textfold::loadDeliveredKanjiVariants();
    bool hasChanges = false;
    const auto [identity, oldest] = rosterState(db, &hasChanges);
    m_tracked = hasChanges;
    Sync out;
    // On the first call or a different roster, all state is dropped. The cache file is tried only
    // when changes are tracked.
    if (m_identity != identity) {
        m_identity.clear();
        m_index.clear();
        m_applied.clear();
        m_low = -1;
        if (hasChanges && loadFile(identity))
            m_identity = identity;
    }
    if (!hasChanges || m_identity.isEmpty()) {
        // A roster without the change table: every search reads every card.
        m_identity.clear();
        readAll(db, progress);
        m_identity = identity;
        m_low = oldest;
        m_applied.clear();
        out.full = true;
        out.cards = m_index.size();
        // Without change tracking the file could never be loaded, so it is not written.
        if (hasChanges)
            saveFile();
        return out;
    }
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    // The left join gives a null card for a change whose card was deleted; that card is removed
    // from the index.
    q.setSql(QStringLiteral("select H.M_NO as HENKO_NO, H.TX as HENKO_TX, M.* from T_MEISI_HENKO H "
                            "left join T_MEISI M on M.M_NO = H.M_NO where H.TX >= :LOW"));
    q.setParam(QStringLiteral("LOW"), m_low);
    q.exec();
    const QHash<QByteArray, int> at = columnsOf(q);
    const int noAt = at.value("HENKO_NO"), txAt = at.value("HENKO_TX"), cardAt = at.value("M_NO");
    CardListModel::Packer packer(q);
    std::vector<std::pair<int, QString>> texts;
    while (q.next()) {
        const int no = q.value(noAt).toInt();
        const qint64 t = q.value(txAt).toLongLong();
        // m_applied keeps the last change transaction applied to each card. Changes read again
        // because they are at or above the low mark are skipped: card 12 changed in transaction
        // 500 and already applied is skipped the next time.
        if (m_applied.value(no, -1) == t)
            continue;
        m_applied.insert(no, t);
        // The count includes deletions.
        ++out.cards;
        if (q.isNull(cardAt)) {
            m_index.remove(no);
            continue;
        }
        texts.emplace_back(no, textOf(q, at));
        packer.add(q);
    }
    q.close();
    tx.rollback();
    putRead(m_index, texts, packer.take());
    m_index.commit();
    m_low = oldest;
    // Only changes at or above the new low mark are read from now on, so older entries can never
    // be matched and are dropped.
    m_applied.removeIf([&](const auto &it) { return it.value() < m_low; });
    m_unsaved += out.cards;
    // Writing the file costs as much as its size: only after many changes
    // (until then a start reads those cards again from the roster).
    if (m_unsaved > std::max<qsizetype>(1000, m_index.size() / 20))
        saveFile();
    return out;
}

std::vector<std::vector<int>> Data::categoryMatches(fb::Database &db, const QList<Word> &words, bool variants)
{
    // One list per word: the sorted, distinct numbers of cards linked to any category whose name
    // matches that word.
    std::vector<std::vector<int>> out(size_t(words.size()));
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("select CAT_NO, CAT_NAME from T_CATG_SIMP"));
    q.exec();
    std::vector<std::pair<int, QString>> cats;
    while (q.next())
        cats.emplace_back(q.value(0).toInt(), q.text(1));
    q.close();
    // A category name is a one-field card for the matcher.
    Index names;
    for (const auto &[no, name] : cats)
        names.put(no, cardText([&](const char *c) { return qstrcmp(c, "SIMEI_MAE") ? QString() : name; }), {});
    names.commit();
    for (qsizetype w = 0; w < words.size(); ++w) {
        QStringList numbers;
        names.search({words[w]}, variants, {}, [&](const Hit &h) {
            // Only hits with bit 0 of fields set are taken.
            if (h.fields & 1)
                numbers << QString::number(h.no);
            return true;
        });
        if (numbers.isEmpty())
            continue;
        q.setSql(QStringLiteral("select distinct M_NO from T_KANREN where CAT_NO in (%1) order by M_NO")
                     .arg(numbers.join(QLatin1Char(','))));
        q.exec();
        while (q.next())
            out[size_t(w)].push_back(q.value(0).toInt());
        q.close();
    }
    tx.rollback();
    return out;
}

std::vector<Hit> Data::find(fb::Database &db, const QList<Word> &words, bool variants,
                            const std::function<bool(const Hit &)> &found, Progress *progress)
{
    // Syncing first makes the search see every change committed up to now.
    sync(db, progress);
    const std::vector<std::vector<int>> cats = categoryMatches(db, words, variants);
    std::vector<Hit> hits;
    m_index.search(words, variants, cats, [&](const Hit &h) {
        hits.push_back(h);
        // A callback returning false stops the search; the hit it was given is still kept. Without
        // a callback, every hit is collected.
        return !found || found(h);
    });
    return hits;
}

CardListModel::Block Data::rows(const std::vector<Hit> &hits, size_t from, size_t to) const
{
    CardListModel::Block b;
    // to is clamped to the hit count; a from at or past to gives an empty block.
    to = std::min(to, hits.size());
    for (size_t i = from; i < to; ++i) {
        const QByteArrayView r = m_index.row(hits[i].slot);
        b.nos.push_back(hits[i].no);
        b.offsets.push_back(quint32(b.bytes.size()));
        b.bytes.insert(b.bytes.end(), r.begin(), r.end());
    }
    return b;
}

void Data::orderByReading(std::vector<Hit> &hits) const
{
    // Each key is the card's packed reading cell, folded with blanks dropped.
    std::vector<std::pair<QString, size_t>> keys;
    keys.reserve(hits.size());
    textfold::Options o;
    o.dropBlanks = true;
    for (size_t i = 0; i < hits.size(); ++i) {
        const QByteArrayView y = CardListModel::packedCell(m_index.row(hits[i].slot).data(), CardListModel::ColYomi);
        keys.emplace_back(textfold::fold(cp932::decode(y.data(), y.size()), o), i);
    }
    std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) {
        // Empty readings go after all others; the stable sort keeps hits with equal keys in their
        // search order.
        if (a.first.isEmpty() != b.first.isEmpty())
            return b.first.isEmpty();
        return a.first < b.first;
    });
    std::vector<Hit> sorted;
    sorted.reserve(hits.size());
    for (const auto &k : keys)
        sorted.push_back(hits[k.second]);
    hits = std::move(sorted);
}

// The file is a header line "identity TAB low TAB no:tx,no:tx,…" followed by the saved index. Any
// mismatch returns false, and sync then reads every card.
bool Data::loadFile(const QString &identity)
{
    if (m_file.isEmpty())
        return false;
    QFile f(m_file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray head = f.readLine();
    if (!head.endsWith('\n'))
        return false;
    head.chop(1);
    const QList<QByteArray> parts = head.split('\t');
    if (parts.size() != 3 || QString::fromUtf8(parts[0]) != identity)
        return false;
    bool ok = false;
    const qint64 low = parts[1].toLongLong(&ok);
    if (!ok)
        return false;
    QHash<int, qint64> applied;
    for (const QByteArray &pair : parts[2].split(',')) {
        const qsizetype colon = pair.indexOf(':');
        // Skips the empty piece after the final comma.
        if (colon > 0)
            applied.insert(pair.left(colon).toInt(), pair.mid(colon + 1).toLongLong());
    }
    if (!m_index.load(f.readAll()))
        return false;
    // The low mark and applied changes are taken only after the index has loaded.
    m_low = low;
    m_applied = std::move(applied);
    return true;
}

void Data::saveFile()
{
    // The counter is reset even without a file, so sync does not try again after every change.
    m_unsaved = 0;
    if (m_file.isEmpty())
        return;
    // QSaveFile replaces the file only on commit, so a failed write leaves the previous file in
    // place.
    QSaveFile f(m_file);
    if (!f.open(QIODevice::WriteOnly))
        return;  // a cache: the next start reads the roster instead
    QByteArray head = m_identity.toUtf8() + '\t' + QByteArray::number(m_low) + '\t';
    for (auto it = m_applied.cbegin(); it != m_applied.cend(); ++it)
        head += QByteArray::number(it.key()) + ':' + QByteArray::number(it.value()) + ',';
    f.write(head + '\n');
    f.write(m_index.save());
    if (f.commit())
        privdir::setMode(m_file, 0600);
}

Data &dataFor(const QString &rosterName)
{
    static std::mutex mutex;
    // Each Data is held by pointer and never removed, so the reference returned stays valid; the
    // lock covers only finding or creating it, not its use.
    static std::map<QString, std::unique_ptr<Data>> all;
    std::lock_guard lock(mutex);
    auto &d = all[rosterName];
    if (!d)
        d = std::make_unique<Data>(Data::fileFor(rosterName));
    return *d;
}

}  // namespace anysearch
