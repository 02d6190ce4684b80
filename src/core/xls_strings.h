#pragma once
// The shared string table of a BIFF8 workbook and the index of its texts.
#include "core/xls_biff.h"

#include <QFile>
#include <QHash>

#include <functional>
#include <vector>

namespace xlsbiff {

// Texts of the shared string table by content: open addressing on a 64-bit
// hash, the texts themselves compared only when hashes match.
class StringIndex {
public:
    static quint64 hash(QStringView s)
    {
        const char *p = reinterpret_cast<const char *>(s.utf16());
        size_t n = size_t(s.size()) * 2;
        quint64 h = 0x9E3779B97F4A7C15ull ^ n;
        auto mix = [](quint64 k) {
            k *= 0x87C37B91114253D5ull;
            k = (k << 31) | (k >> 33);
            return k * 0x4CF5AD432745937Full;
        };
        for (; n >= 8; n -= 8, p += 8) {
            quint64 k;
            std::memcpy(&k, p, 8);
            h ^= mix(k);
            h = ((h << 27) | (h >> 37)) * 5 + 0x52DCE729;
        }
        quint64 k = 0;
        std::memcpy(&k, p, n);
        h ^= mix(k);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 33;
        return h;
    }

    // Brings the part of the bitmap that find(h) reads into the cache, so
    // that the look-ups of a row's texts wait for memory together.
    void prefetch(quint64 h) const
    {
        if (!m_bits.empty())
            prefetchLine(&m_bits[((h >> 40) & m_bitMask) >> 6]);
    }
    // The slot where find(h) or insert(h) starts probing.
    void prefetchSlot(quint64 h) const
    {
        if (!m_slots.empty())
            prefetchLine(&m_slots[h & m_mask]);
    }
    // False when find(h) is sure to answer -1 without probing.
    bool mayHave(quint64 h) const { return !m_slots.empty() && hasBit(h); }

    qint64 find(QStringView s, quint64 h) const
    {
        if (m_slots.empty())
            return -1;
        // Most texts of a card list are new: a bit per hash answers them
        // from a table a sixteenth of the slots' size (and far likelier in
        // the cache) instead of a probe into the slots.
        if (!hasBit(h))
            return -1;
        for (size_t i = h & m_mask;; i = (i + 1) & m_mask) {
            const Slot &slot = m_slots[i];
            if (slot.index == 0)
                return -1;
            if (slot.hash == h && text(slot.index - 1) == s)
                return slot.index - 1;
        }
    }

    // s must be absent; it gets the next index.
    void insert(QStringView s, quint64 h)
    {
        if ((m_starts.size() + 1) * 2 > m_slots.size())
            rehash(std::max<size_t>(1 << 16, m_slots.size() * 2));
        m_chars.insert(m_chars.end(), s.utf16(), s.utf16() + s.size());
        m_starts.push_back(m_chars.size());
        size_t i = h & m_mask;
        while (m_slots[i].index != 0)
            i = (i + 1) & m_mask;
        m_slots[i] = {h, quint32(m_starts.size())};
        setBit(h);
    }

    qsizetype size() const { return qsizetype(m_starts.size()); }

    void clear()
    {
        std::vector<Slot>().swap(m_slots);
        std::vector<char16_t>().swap(m_chars);
        std::vector<size_t>().swap(m_starts);
        std::vector<quint64>().swap(m_bits);
        m_mask = 0;
    }

private:
    struct Slot {
        quint64 hash;
        quint32 index;  // 1-based; 0 = free
    };

    // Eight bits per slot, chosen by hash bits that the slot index does not use.
    bool hasBit(quint64 h) const
    {
        const quint64 b = (h >> 40) & m_bitMask;
        return (m_bits[b >> 6] >> (b & 63)) & 1;
    }
    void setBit(quint64 h)
    {
        const quint64 b = (h >> 40) & m_bitMask;
        m_bits[b >> 6] |= quint64(1) << (b & 63);
    }

    void rehash(size_t n)
    {
        std::vector<Slot> old(n, Slot{0, 0});
        old.swap(m_slots);
        m_mask = n - 1;
        m_bits.assign(std::max<size_t>(1, n * 8 / 64), 0);
        m_bitMask = n * 8 - 1;
        for (const Slot &slot : old) {
            if (slot.index == 0)
                continue;
            size_t i = slot.hash & m_mask;
            while (m_slots[i].index != 0)
                i = (i + 1) & m_mask;
            m_slots[i] = slot;
            setBit(slot.hash);
        }
    }

    std::vector<Slot> m_slots;
    std::vector<quint64> m_bits;
    quint64 m_bitMask = 0;
    // The texts one after another; m_starts[i] is where text i ends.
    std::vector<char16_t> m_chars;
    std::vector<size_t> m_starts;
    QStringView text(size_t i) const
    {
        const size_t from = i == 0 ? 0 : m_starts[i - 1];
        return QStringView(m_chars.data() + from, qsizetype(m_starts[i] - from));
    }
    size_t m_mask = 0;
};

// The shared string table (SST with its CONTINUE records), written to a
// temporary file as texts arrive. A text longer than a record is split
// between characters, the part in the next record starting with the option
// byte again; a string's header is never split.
class SharedStrings {
public:
    void start(QFile *file, const QString *path)
    {
        m_file = file;
        m_path = path;
        std::memset(m_rec.grow(8), 0, 8);  // total and unique counts, patched in finish()
    }

    static quint64 hash(QStringView s) { return StringIndex::hash(s); }

    // Before the look-ups of a row's texts: first prefetch() for each text,
    // then prefetchProbe(). While the table has room, most texts are added,
    // so their slots are asked for at once.
    void prefetch(quint64 h) const
    {
        m_index.prefetch(h);
        if (qsizetype(m_index.size()) < m_maxStrings)
            m_index.prefetchSlot(h);
    }
    void prefetchProbe(quint64 h) const
    {
        if (m_index.mayHave(h))
            m_index.prefetchSlot(h);
    }

    // The index of s (whose hash is h) counted as one more use, or -1.
    qint64 find(QStringView s, quint64 h)
    {
        m_hash = h;
        const qint64 i = m_index.find(s, m_hash);
        if (i >= 0)
            ++m_total;
        return i;
    }

    bool hasRoom(qsizetype units) const
    {
        return qsizetype(m_index.size()) < m_maxStrings && m_units + units <= m_maxUnits;
    }

    // Adds the text that find() just did not know; returns its index.
    quint32 add(QStringView s, bool compressed)
    {
        const quint32 n = m_unique++;
        m_index.insert(s, m_hash);
        m_units += s.size();
        ++m_total;
        append(s, n, compressed);
        return n;
    }

    void setLimit(qsizetype strings, qsizetype units)
    {
        m_maxStrings = strings;
        m_maxUnits = units;
    }

    // Bytes of the table (with EXTSST) if a text of n > 0 one-byte
    // characters were added now; as append() would split it.
    qint64 sizeWithText(qsizetype n) const
    {
        qint64 written = m_written;
        qsizetype rec = m_rec.size();
        if (rec + 3 + 1 > kMaxRecordData && rec > 0) {
            written += 4 + rec;
            rec = 0;
        }
        rec += 3;
        for (qsizetype pos = 0; pos < n;) {
            const qsizetype fit = std::min<qsizetype>(kMaxRecordData - rec, n - pos);
            rec += fit;
            pos += fit;
            if (pos < n) {
                written += 4 + rec;
                rec = 1;
            }
        }
        return written + 4 + rec + extSstSize(m_unique + 1);
    }

    // Adds a text of n one-byte characters that no cell uses, unlike every
    // text in the table: it moves what follows the table by as many bytes as
    // sizeWithText(n) says.
    void addUnused(qsizetype n)
    {
        QString text;
        for (const char fill : {' ', '.', '-', '_', '0', 'x'}) {
            text = QString(n, QLatin1Char(fill));
            if (m_index.find(text, hash(text)) < 0)
                break;
        }
        // Counted as used once, so that the total never falls below the
        // number of distinct texts.
        ++m_total;
        append(text, m_unique++, true);
    }

    // Ends the last record and patches the counts. Returns the size in bytes.
    qint64 finish()
    {
        flushRecord();
        QByteArray counts;
        put32(counts, m_total);
        put32(counts, m_unique);
        if (!m_file->seek(4) || m_file->write(counts) != 8 || !m_file->flush())
            throwWriteError(*m_path, m_file->errorString());
        m_index.clear();
        return m_written;
    }

    // EXTSST: where every dsst-th string starts, for readers' quick lookup;
    // dsst is chosen so that at most 128 buckets are listed.
    static quint32 extSstStep(quint32 unique)
    {
        quint32 dsst = 8;
        while ((quint64(unique) + dsst - 1) / dsst > 128)
            dsst += 8;
        return dsst;
    }
    static qint64 extSstSize(quint32 unique)
    {
        const quint32 dsst = extSstStep(unique);
        return 4 + 2 + 8 * qint64((quint64(unique) + dsst - 1) / dsst);
    }

    QByteArray extSst(quint32 sstStreamPos) const
    {
        const quint32 dsst = extSstStep(m_unique);
        QByteArray data;
        put16(data, quint16(dsst));
        for (quint32 i = 0; i < m_unique; i += dsst) {
            const Mark &m = m_marks[i / 8];
            put32(data, sstStreamPos + m.streamOffset);
            put16(data, m.recordOffset);
            put16(data, 0);
        }
        QByteArray out;
        record(out, R_EXTSST, data);
        return out;
    }

private:
    struct Mark {
        quint32 streamOffset;  // from the SST record's header
        quint16 recordOffset;  // from the header of the record holding it
    };

    void append(QStringView s, quint32 n, bool compressed)
    {
        const int unit = compressed ? 1 : 2;
        auto unitsAt = [&](qsizetype i) { return (!compressed && s[i].isHighSurrogate() && i + 1 < s.size()) ? 2 : 1; };
        // Header and at least the first character stay together.
        if (m_rec.size() + 3 + unitsAt(0) * unit > kMaxRecordData)
            flushRecord();
        if (n % 8 == 0)
            m_marks.push_back({quint32(m_written + 4 + m_rec.size()), quint16(4 + m_rec.size())});
        put16(m_rec, quint16(s.size()));
        put8(m_rec, compressed ? 0 : 1);
        qsizetype pos = 0;
        while (pos < s.size()) {
            qsizetype fit = std::min<qsizetype>((kMaxRecordData - m_rec.size()) / unit, s.size() - pos);
            // A surrogate pair stays in one record.
            if (fit > 0 && pos + fit < s.size() && s[pos + fit - 1].isHighSurrogate())
                --fit;
            putChars(m_rec, s, pos, fit, compressed);
            pos += fit;
            if (pos < s.size()) {
                flushRecord();
                put8(m_rec, compressed ? 0 : 1);
            }
        }
    }

    void flushRecord()
    {
        if (m_rec.isEmpty())
            return;
        QByteArray head;
        put16(head, m_written == 0 ? R_SST : R_CONTINUE);
        put16(head, quint16(m_rec.size()));
        writeAll(*m_file, head, *m_path);
        writeAll(*m_file, m_rec, *m_path);
        m_written += 4 + m_rec.size();
        m_rec.clear();
    }

    QFile *m_file = nullptr;
    const QString *m_path = nullptr;
    StringIndex m_index;
    quint64 m_hash = 0;  // of the text find() saw last
    qsizetype m_maxStrings = 400000;
    qsizetype m_maxUnits = 16 * 1024 * 1024;
    qsizetype m_units = 0;
    quint32 m_unique = 0;
    quint32 m_total = 0;
    Bytes m_rec;
    qint64 m_written = 0;
    std::vector<Mark> m_marks;
};

}  // namespace xlsbiff
