/*
 * Moves cards between the roster and files. Export writes every card, with its category names and
 * joint names, as CSV or vCard through a QSaveFile, or hands Excel output to cardexport. Import is
 * done in two steps. planImport reads the whole file into PlannedCards, a compact byte encoding of
 * each card, maps category names to numbers, and checks each card against the roster and against
 * earlier kept cards of the same file. applyImport then adds the kept cards one by one through
 * CardStore and brings the key table up to date. loadCandidateIndex builds the smaller index that
 * 登録 uses, through the key table when the roster has one.
 */
#include "db/card_transfer.h"

#include "core/error.h"
#include "core/list_export.h"
#include "core/text.h"
#include "db/card_export.h"
#include "db/card_keys.h"
#include "db/cardstore.h"
#include "db/renmei.h"
#include "db/engine_error.h"
#include "db/firebird.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>
#include <QStringDecoder>

namespace transfer {

namespace {

// Category names per card number, in category-number order. A link whose category has a null name
// is left out.
QHash<int, QStringList> cardCategories(fb::Database &db)
{
    QHash<int, QStringList> out;
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("select K.M_NO, C.CAT_NAME from T_KANREN K join T_CATG_SIMP C on C.CAT_NO = K.CAT_NO "
                            "order by K.M_NO, C.CAT_NO"));
    q.exec();
    while (q.next())
        if (!q.isNull(1))
            out[q.value(0).toInt()].append(q.text(1));
    q.close();
    tx.rollback();
    return out;
}

// e.g. 山田 with 山田商事 gives 山田（山田商事）. An empty name is shown as （氏名なし）, and an empty company adds
// nothing.
QString cardText(const QString &name, const QString &company)
{
    QString s = name.isEmpty() ? QStringLiteral("（氏名なし）") : name;
    if (!company.isEmpty())
        s += QStringLiteral("（%1）").arg(company);
    return s;
}

}  // namespace

// Only the base name is checked for a dot; e.g. cards becomes cards.csv for CSV, and dir.x/cards
// still gets .vcf for vCard. Any name with a dot is kept as chosen.
QString exportFileName(const QString &chosen, cardio::Format format)
{
    if (format == cardio::Format::Xls)
        return listExportFileName(chosen);
    const QString base = QFileInfo(chosen).fileName();
    if (base.contains(QLatin1Char('.')))
        return chosen;
    return chosen + (format == cardio::Format::Csv ? QStringLiteral(".csv") : QStringLiteral(".vcf"));
}

QString exportCards(fb::Database &db, const QString &chosen, cardio::Format format, textfile::Encoding encoding)
{
    if (format == cardio::Format::Tsv)
        throw AppError(QStringLiteral("タブ区切りのファイルは取り込みにだけ使えます。"));
    // Excel output is written by cardexport from a query in a read-only transaction, which is
    // rolled back afterwards.
    if (format == cardio::Format::Xls) {
        fb::Transaction tx(db);
        fb::Query q(db, tx);
        const QString written = cardexport::exportAllCards(q, chosen);
        tx.rollback();
        return written;
    }
    const QString target = exportFileName(chosen, format);
    // Categories and joint names are read once, each in its own transaction, then looked up per
    // card by number. A card without any gets an empty list.
    const QHash<int, QStringList> categories = cardCategories(db);
    const QHash<int, QList<renmei::Name>> jointNames = renmei::ofAllCards(db);

    // QSaveFile writes to a temporary file that replaces the target only on commit, so an error
    // thrown before commit leaves the target as it was.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("ファイル「%1」に書き込めません（%2）。").arg(target, file.errorString()));
    const bool cp932 = encoding == textfile::Encoding::Cp932;
    QByteArray buf;
    auto flush = [&] {
        if (file.write(buf) != buf.size())
            throw AppError(QStringLiteral("ファイル「%1」に書き込めません（%2）。").arg(target, file.errorString()));
        buf.clear();
    };
    auto put = [&](const QString &text) { buf += cp932 ? cp932::encode(text) : text.toUtf8(); };

    if (format == cardio::Format::Csv) {
        // The byte order mark is written only for UTF-8 CSV, not for CP932.
        if (!cp932)
            buf += "\xEF\xBB\xBF";
        put(csv::record(cardio::csvHeader()));
    }
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("select * from T_MEISI order by M_NO"));
    q.exec();
    // The guard closes the query and rolls back on every way out of the function, a thrown error
    // included.
    auto end = qScopeGuard([&] {
        q.close();
        tx.rollback();
    });
    while (q.next()) {
        const card::Record r = readCardRecord(q);
        const QStringList cats = categories.value(r.value("M_NO").toInt());
        const QList<renmei::Name> names = jointNames.value(r.value("M_NO").toInt());
        if (format == cardio::Format::Csv) {
            try {
                put(csv::record(cardio::csvValues(r, cats, names)));
            } catch (const EncodeError &e) {
                // A character CP932 cannot encode stops the export with the card number; e.g. card
                // 42 gives "No 42: " followed by the encoder's message.
                throw AppError(QStringLiteral("No %1: %2").arg(r.value("M_NO").toInt()).arg(e.message()));
            }
        } else {
            // vCard text is appended as cardio produces it; put and the chosen encoding are not
            // used for it.
            buf += cardio::vcardOf(r, cats, names);
        }
        // The buffer is written out once it passes 1 MiB (1048576 bytes), and the rest is written
        // after the loop.
        if (buf.size() > (1 << 20))
            flush();
    }
    flush();
    if (!file.commit())
        throw AppError(QStringLiteral("ファイル「%1」に書き込めません（%2）。").arg(target, file.errorString()));
    return target;
}

QList<cardio::CompanyType> companyTypes(fb::Database &db)
{
    QList<cardio::CompanyType> out;
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("select KAISYA_SYURUI, ZENGO_KBN from T_KAISYA_SYURUI"));
    q.exec();
    while (q.next())
        out.append({q.text(0).trimmed(), q.value(1).toInt()});
    q.close();
    tx.rollback();
    // Longer words first, so that 株式会社 is tried before 会社.
    std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.word.size() > b.word.size(); });
    return out;
}

QStringList companyTypeWords(fb::Database &db)
{
    QStringList words;
    for (const cardio::CompanyType &t : companyTypes(db))
        words << t.word;
    return words;
}

void loadRosterIndex(fb::Database &db, nayose::Index &index)
{
    // Company types are set before any card is added, since the index reckons keys with them. seal
    // comes after the last add.
    index.setCompanyTypes(companyTypeWords(db));
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("select * from T_MEISI"));
    q.exec();
    while (q.next()) {
        const card::Record r = readCardRecord(q);
        index.add(r.value("M_NO").toInt(), r);
    }
    q.close();
    tx.rollback();
    index.seal();
}

void loadCandidateIndex(fb::Database &db, const card::Record &r, nayose::Index &index)
{
    index.setCompanyTypes(companyTypeWords(db));
    // catchUp below reckons keys with this same index, which is why its company types are set
    // first.
    if (!cardkeys::present(db)) {
        // An older roster without the key table: every card is read.
        loadRosterIndex(db, index);
        return;
    }
    // The cards waiting for their keys are read anyway: they are candidates
    // themselves. Then the cards that share a key, through its index.
    QSet<int> seen;
    // Each waiting card is added once, as seen filters repeats. A card of a clashing batch is
    // added too, because catchUp still hands it over.
    cardkeys::catchUp(db, index, [&](int no, const card::Record &c) {
        if (!seen.contains(no)) {
            seen.insert(no);
            index.add(no, c);
        }
    });
    // The hashes of r's keys find every stored card that shares one.
    const QList<int> numbers = cardkeys::sharing(db, index.keys(r));
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(card::selectByNumberSql());
    // The one query is reused per number and closed after each card. A number already added from
    // the queue is skipped, and a number with no card left adds nothing.
    for (const int no : numbers) {
        if (seen.contains(no))
            continue;
        q.setParam(QStringLiteral("M_NO"), no);
        q.exec();
        if (q.next()) {
            seen.insert(no);
            index.add(no, readCardRecord(q));
        }
        q.close();
    }
    tx.rollback();
    index.seal();
}

QString describe(const nayose::Index &index, int id, const QStringList &fileWhere)
{
    const nayose::Index::Display d = index.display(id);
    // Negative ids are file entries: -1 reads fileWhere[0], -3 reads fileWhere[2], and an index
    // out of range gives an empty head.
    const QString head = id > 0 ? QStringLiteral("No %1").arg(id) : fileWhere.value(-id - 1);
    return head + QLatin1Char(' ') + cardText(d.name, d.company);
}

QString importSummary(int imported, int duplicates, int joinedFields)
{
    QString s = QStringLiteral("取込：%1 件　重複：%2 件").arg(imported).arg(duplicates);
    if (joinedFields > 0)
        s += QStringLiteral("　改行を空白にした項目：%1 件").arg(joinedFields);
    return s;
}

// ---------------------------------------------------------------- planned cards

namespace {

// A card's block: per column a code (0 null, 1 empty text, 2 a whole number
// and 3 a date, each followed by its value, 4 + n a text of n UTF-8 bytes
// that follow); then where, the category numbers and the unknown names.
// Numbers are written in 7-bit groups, signed ones zigzagged.
enum : quint64 { kNull, kEmpty, kInt, kDate, kText };

// Seven bits per byte, lowest group first, with the high bit set on every byte but the last; e.g.
// 300 is written as 0xAC 0x02.
void putNumber(QByteArray &b, quint64 v)
{
    while (v >= 0x80) {
        b += char(v | 0x80);
        v >>= 7;
    }
    b += char(v);
}

// Zigzag keeps small negatives short: 0, -1, 1, -2 become 0, 1, 2, 3.
void putSigned(QByteArray &b, qint64 v) { putNumber(b, (quint64(v) << 1) ^ quint64(v >> 63)); }

// Reads bytes until one below 0x80 and leaves p just past it, ready for the next field.
quint64 takeNumber(const char *&p)
{
    quint64 v = 0;
    for (int shift = 0;; shift += 7) {
        const auto c = uchar(*p++);
        v |= quint64(c & 0x7F) << shift;
        if (c < 0x80)
            return v;
    }
}

qint64 takeSigned(const char *&p)
{
    const quint64 v = takeNumber(p);
    // Undoes the zigzag: 3 becomes 1 shifted right with the low bit set, i.e. -2.
    return qint64(v >> 1) ^ -qint64(v & 1);
}

// base is kText for column values, so the code also tells the length; e.g. ab gives 4 + 2 = 6. For
// where and names base is 0, so only the length is written.
void putText(QByteArray &b, const QString &text, quint64 base)
{
    const QByteArray u = text.toUtf8();
    putNumber(b, base + quint64(u.size()));
    b += u;
}

QString takeText(const char *&p, quint64 n)
{
    const QString t = QString::fromUtf8(p, qsizetype(n));
    p += n;
    return t;
}

}  // namespace

// The order written here (values, where, categories, unknown, joint names) is the order at() reads
// back, so the two must change together.
void PlannedCards::append(const Card &c)
{
    QByteArray b;
    for (const QVariant &v : c.record.values) {
        if (!v.isValid()) {
            putNumber(b, kNull);
        } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
            putNumber(b, kInt);
            putSigned(b, v.toLongLong());
        } else if (v.typeId() == QMetaType::QDate) {
            putNumber(b, kDate);
            putSigned(b, v.toDate().toJulianDay());
        } else if (v.toString().isEmpty()) {
            putNumber(b, kEmpty);
        } else {
            putText(b, v.toString(), kText);
        }
    }
    putText(b, c.where, 0);
    for (const QList<int> *list : {&c.categories, &c.unknown}) {
        putNumber(b, quint64(list->size()));
        for (int n : *list)
            putSigned(b, n);
    }
    putNumber(b, quint64(c.jointNames.size()));
    for (const renmei::Name &n : c.jointNames) {
        putText(b, n.simei, 0);
        putText(b, n.keisyo, 0);
    }
    constexpr qsizetype kBlock = 1 << 20;
    // A new block starts when the card does not fit in the current one's reserved space. It is
    // reserved for max(1 MiB, card size), so a card larger than 1 MiB gets a block of its own.
    if (m_blocks.empty() || m_blocks.back().size() + b.size() > m_blocks.back().capacity()) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(std::max(kBlock, b.size()));
    }
    // Each card is found by its block number and byte offset. Appending within capacity leaves
    // earlier offsets valid.
    m_at.emplace_back(quint32(m_blocks.size() - 1), quint32(m_blocks.back().size()));
    m_blocks.back() += b;
}

PlannedCards::Card PlannedCards::at(qsizetype i) const
{
    Card c;
    const auto [block, offset] = m_at.at(size_t(i));
    const char *p = m_blocks[block].constData() + offset;
    // Decoding walks the values of a fresh Card, so that record must have as many values as the
    // one written. A kNull code leaves the value invalid.
    for (QVariant &v : c.record.values) {
        const quint64 code = takeNumber(p);
        if (code == kInt)
            v = int(takeSigned(p));
        else if (code == kDate)
            v = QDate::fromJulianDay(takeSigned(p));
        else if (code == kEmpty)
            v = QString(QLatin1String(""));
        else if (code >= kText)
            v = takeText(p, code - kText);
    }
    c.where = takeText(p, takeNumber(p));
    for (QList<int> *list : {&c.categories, &c.unknown})
        for (quint64 n = takeNumber(p); n > 0; --n)
            list->append(int(takeSigned(p)));
    for (quint64 n = takeNumber(p); n > 0; --n) {
        renmei::Name name;
        name.simei = takeText(p, takeNumber(p));
        name.keisyo = takeText(p, takeNumber(p));
        c.jointNames.append(name);
    }
    return c;
}

// Compacts the positions in place, keeping the order. keep is indexed by position before
// compaction and must cover every card. The block bytes stay allocated.
void PlannedCards::keepOnly(const std::vector<bool> &keep)
{
    size_t j = 0;
    for (size_t i = 0; i < m_at.size(); ++i)
        if (keep[i])
            m_at[j++] = m_at[i];
    m_at.resize(j);
}

QStringList ImportPlan::matches(const Skipped &s) const
{
    QStringList out;
    for (const nayose::Match &m : s.found) {
        QString who;
        // Positive ids are roster numbers. A negative id -n names entries.at(n - 1), which
        // planImport numbers among the kept cards.
        if (m.id > 0) {
            who = roster ? describe(*roster, m.id) : QStringLiteral("No %1").arg(m.id);
        } else {
            const PlannedCards::Card c = entries.at(-m.id - 1);
            const nayose::Index::Display d = nayose::Index::displayOf(c.record);
            who = c.where + QLatin1Char(' ') + cardText(d.name, d.company);
        }
        out << who + QStringLiteral("［%1］").arg(nayose::reasonText(m.reasons));
    }
    return out;
}

ImportPlan planImport(fb::Database &db, QIODevice &in, const QString &fileName, std::optional<cardio::Format> format,
                      textfile::Encoding encoding, DuplicateMode mode)
{
    cardio::Format f;
    if (format) {
        f = *format;
    } else {
        f = cardio::formatForFile(fileName);
        if (f == cardio::Format::Xls) {
            // peek leaves the bytes unread for the reader below. The text is decoded by its byte
            // order mark, or as UTF-8 when there is none.
            const QByteArray head = in.peek(4096);
            QStringDecoder d(QStringConverter::encodingForData(head).value_or(QStringConverter::Utf8));
            const QString text = d.decode(head);
            f = text.toUpper().contains(QLatin1String("BEGIN:VCARD")) ? cardio::Format::Vcard : cardio::Format::Csv;
        }
    }
    // Detection above never leaves Xls, so this is reached only when the caller named Excel.
    if (f == cardio::Format::Xls)
        throw AppError(QStringLiteral("Excel ファイルは取り込めません。CSV か vCard で保存して下さい。"));

    // Categories by name.
    QHash<QString, int> catByName;
    {
        fb::Transaction tx(db);
        fb::Query q(db, tx);
        // Names are trimmed, and ordering by CAT_NO makes the lowest number win when two
        // categories share a name.
        q.setSql(QStringLiteral("select CAT_NO, CAT_NAME from T_CATG_SIMP order by CAT_NO"));
        q.exec();
        while (q.next())
            if (!q.isNull(1) && !catByName.contains(q.text(1).trimmed()))
                catByName.insert(q.text(1).trimmed(), q.value(0).toInt());
        q.close();
        tx.rollback();
    }

    // One pass over the file, each card checked and kept compact. The names
    // that are no category are counted below for the cards that are saved.
    ImportPlan plan;
    QStringList unknownCats;
    QHash<QString, int> unknownIndex;
    // Known names become category numbers. Other names get an index in unknownCats in first-seen
    // order, e.g. A, B, A gives 0, 1. Repeats within a card are listed once in either list.
    auto keep = [&](cardio::Entry &&e) {
        PlannedCards::Card c;
        c.record = std::move(e.record);
        c.where = std::move(e.where);
        c.jointNames = std::move(e.jointNames);
        for (const QString &name : std::as_const(e.categories)) {
            if (const auto it = catByName.constFind(name); it != catByName.constEnd()) {
                if (!c.categories.contains(it.value()))
                    c.categories.append(it.value());
                continue;
            }
            auto u = unknownIndex.constFind(name);
            if (u == unknownIndex.constEnd()) {
                u = unknownIndex.insert(name, int(unknownCats.size()));
                unknownCats << name;
            }
            if (!c.unknown.contains(u.value()))
                c.unknown.append(u.value());
        }
        plan.entries.append(c);
    };
    cardio::ReadResult read;
    if (f == cardio::Format::Vcard)
        cardio::readVcard(in, companyTypes(db), keep, read);
    else
        cardio::readCsv(in, encoding, f == cardio::Format::Tsv ? QLatin1Char('\t') : QChar(), keep, read);
    plan.notes = read.notes;
    plan.joinedFields = read.joinedFields;

    // Likely duplicates: against the roster, and against the cards of the
    // file before it that are saved (looked up in an index of every card of
    // the file, the others left out).
    nayose::Index file;
    file.setCompanyTypes(companyTypeWords(db));
    for (qsizetype i = 0; i < plan.entries.size(); ++i)
        file.add(-int(i) - 1, plan.entries.at(i).record, false);
    file.seal();
    auto roster = std::make_shared<nayose::Index>();
    loadRosterIndex(db, *roster);
    plan.roster = roster;
    std::vector<bool> saved(size_t(plan.entries.size()), false);
    std::vector<int> place(size_t(plan.entries.size()), 0);  // among the cards saved
    int savedCount = 0;
    QList<int> unknownCount(unknownCats.size(), 0);
    for (qsizetype i = 0; i < plan.entries.size(); ++i) {
        const PlannedCards::Card c = plan.entries.at(i);
        // The roster index's keys are used for both lookups, as both indexes are given the same
        // company types.
        const auto keys = roster->keys(c.record);
        QList<nayose::Match> found = roster->find(keys);
        for (const nayose::Match &m : file.find(keys)) {
            const size_t k = size_t(-m.id - 1);
            // Only earlier cards that are kept count. A card's match with itself or with a later
            // card is dropped, so each pair is reported once.
            if (k < size_t(i) && saved[k])
                found.append({-1 - place[k], m.reasons});
        }
        if (!found.isEmpty()) {
            const nayose::Index::Display d = nayose::Index::displayOf(c.record);
            Skipped s{c.where, cardText(d.name, d.company), found};
            // Under Skip the card is left out. Otherwise it is kept and also listed in
            // duplicatesAdded.
            if (mode == DuplicateMode::Skip) {
                plan.skipped.append(s);
                continue;
            }
            plan.duplicatesAdded.append(s);
        }
        saved[size_t(i)] = true;
        place[size_t(i)] = savedCount++;
        // Unknown category names are counted only on kept cards, so a name seen only on skipped
        // cards gets no note.
        for (int u : c.unknown)
            ++unknownCount[u];
    }
    plan.entries.keepOnly(saved);
    for (qsizetype i = 0; i < unknownCats.size(); ++i)
        if (unknownCount[i] > 0)
            plan.notes << QStringLiteral("分類「%1」は登録されていません（%2 件のカード）。この分類は付けずに取り込みます。")
                              .arg(unknownCats[i])
                              .arg(unknownCount[i]);
    return plan;
}

ImportPlan planImport(fb::Database &db, const QByteArray &bytes, const QString &fileName,
                      std::optional<cardio::Format> format, textfile::Encoding encoding, DuplicateMode mode)
{
    QBuffer buffer;
    // The buffer is a local that lives through the call, since planImport reads it before
    // returning.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return planImport(db, buffer, fileName, format, encoding, mode);
}

QList<int> applyImport(fb::Database &db, const ImportPlan &plan, const std::function<bool(int)> &progress)
{
    QList<int> numbers;
    CardStore store(db);
    bool jointNamesKept = false;
    // Checked once, before any card is added: the first card with joint names decides, and the
    // import fails up front when the roster has no joint-name table.
    for (qsizetype i = 0; i < plan.entries.size(); ++i)
        if (!plan.entries.at(i).jointNames.isEmpty()) {
            jointNamesKept = renmei::available(db);
            if (!jointNamesKept)
                throw AppError(QStringLiteral("ファイルに連名のあるカードがありますが、この名簿には連名の表がありません。"
                                              "meisi-cli upgrade（または名簿の選択）で追加してから取り込んで下さい。"));
            break;
        }
    for (qsizetype i = 0; i < plan.entries.size(); ++i) {
        const PlannedCards::Card c = plan.entries.at(i);
        CardStore::Saved s;
        try {
            // Joint names are written in the card's own transaction through the callback, under
            // the number the card was given.
            s = store.add(c.record, c.categories, c.jointNames.isEmpty() ? CardStore::InSameTx() : [&](fb::Transaction &tx, int number) {
                renmei::writeIn(db, tx, number, c.jointNames);
            });
        } catch (const AppError &) {
            // The error report's sentence (an engine's text only in the details).
            const UserMessage m = describeError(std::current_exception());
            throw AppError(QStringLiteral("%1 の登録で止まりました（それまでの %2 件は登録済みです）：%3")
                               .arg(c.where)
                               .arg(numbers.size())
                               .arg(m.text),
                           m.details);
        }
        numbers.append(s.number);
        // progress gets the count added so far. false stops after the current card, and the
        // numbers already added are returned.
        if (progress && !progress(int(numbers.size())))
            break;
    }
    // The keys of the cards saved, now rather than at the next 登録.
    if (!numbers.isEmpty() && cardkeys::present(db)) {
        nayose::Index keys;
        keys.setCompanyTypes(companyTypeWords(db));
        cardkeys::catchUp(db, keys);
    }
    return numbers;
}

}  // namespace transfer
