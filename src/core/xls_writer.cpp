#include "core/xls_writer.h"

#include "core/error.h"
#include "core/text.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSysInfo>
#include <QTemporaryFile>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// BIFF8 record identifiers.
enum : quint16 {
    R_EOF = 0x000A,
    R_PRECISION = 0x000E,
    R_PROTECT = 0x0012,
    R_PASSWORD = 0x0013,
    R_WINDOWPROTECT = 0x0019,
    R_DATEMODE = 0x0022,
    R_FONT = 0x0031,
    R_CONTINUE = 0x003C,
    R_WINDOW1 = 0x003D,
    R_BACKUP = 0x0040,
    R_CODEPAGE = 0x0042,
    R_DEFCOLWIDTH = 0x0055,
    R_COLINFO = 0x007D,
    R_WSBOOL = 0x0081,
    R_BOUNDSHEET = 0x0085,
    R_COUNTRY = 0x008C,
    R_HIDEOBJ = 0x008D,
    R_MMS = 0x00C1,
    R_DBCELL = 0x00D7,
    R_BOOKBOOL = 0x00DA,
    R_XF = 0x00E0,
    R_INTERFACEHDR = 0x00E1,
    R_INTERFACEEND = 0x00E2,
    R_MERGEDCELLS = 0x00E5,
    R_SST = 0x00FC,
    R_LABELSST = 0x00FD,
    R_EXTSST = 0x00FF,
    R_DSF = 0x0161,
    R_DIMENSIONS = 0x0200,
    R_NUMBER = 0x0203,
    R_LABEL = 0x0204,
    R_ROW = 0x0208,
    R_INDEX = 0x020B,
    R_DEFAULTROWHEIGHT = 0x0225,
    R_WINDOW2 = 0x023E,
    R_RK = 0x027E,
    R_STYLE = 0x0293,
    R_FORMAT = 0x041E,
    R_BOF = 0x0809,
};

constexpr int kMaxRecordData = 8224;  // BIFF8 limit of a record's data
constexpr int kBlockRows = 32;        // rows per DBCELL block
constexpr quint16 kXfGeneral = 15;
constexpr quint16 kXfDate = 16;
constexpr quint16 kXfBand = 17;
constexpr quint16 kDateFormat = 164;  // first index free for own formats
// The default font is the Japanese standard one; its digit is 8 pixels wide,
// which turns screen pixels into Excel's 1/256 character units.
constexpr int kDigitPx = 8;
// A column grows to its widest value up to this many character cells.
constexpr int kMaxFitCells = 100;
constexpr quint16 kRowHeightTwips = 270;

// A growable byte buffer for the hot paths (cells, string table records).
class Bytes {
public:
    char *grow(qsizetype n)
    {
        if (m_size + n > qsizetype(m_data.size()))
            m_data.resize(std::max<size_t>(m_data.size() * 2, size_t(m_size + n)));
        char *p = m_data.data() + m_size;
        m_size += n;
        return p;
    }
    void append(const char *p, qsizetype n) { std::memcpy(grow(n), p, size_t(n)); }
    void append(const Bytes &b) { append(b.constData(), b.size()); }
    void append(const QByteArray &b) { append(b.constData(), b.size()); }
    const char *constData() const { return m_data.data(); }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    void clear() { m_size = 0; }

private:
    std::vector<char> m_data;
    qsizetype m_size = 0;
};

inline char *grow(Bytes &b, qsizetype n) { return b.grow(n); }
inline char *grow(QByteArray &b, qsizetype n)
{
    const qsizetype at = b.size();
    b.resize(at + n);
    return b.data() + at;
}

inline void le16(char *p, quint16 v)
{
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}
inline void le32(char *p, quint32 v)
{
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
    p[2] = char((v >> 16) & 0xFF);
    p[3] = char(v >> 24);
}

template <class Sink> void put8(Sink &b, quint8 v) { *grow(b, 1) = char(v); }
template <class Sink> void put16(Sink &b, quint16 v) { le16(grow(b, 2), v); }
template <class Sink> void put32(Sink &b, quint32 v) { le32(grow(b, 4), v); }
template <class Sink> void putF64(Sink &b, double v)
{
    quint64 u;
    std::memcpy(&u, &v, 8);
    char *p = grow(b, 8);
    le32(p, quint32(u));
    le32(p + 4, quint32(u >> 32));
}
inline void set16(QByteArray &b, qsizetype at, quint16 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
inline void set32(QByteArray &b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

template <class Sink, class Data> void record(Sink &out, quint16 id, const Data &data)
{
    put16(out, id);
    put16(out, quint16(data.size()));
    out.append(data);
}

bool fitsLatin1(QStringView s) { return QtPrivate::isLatin1(s); }

// The characters s[from, from+n) in BIFF's compressed (Latin-1) or UTF-16LE form.
template <class Sink> void putChars(Sink &b, QStringView s, qsizetype from, qsizetype n, bool compressed)
{
    if (compressed) {
        char *p = grow(b, n);
        for (qsizetype i = 0; i < n; ++i)
            p[i] = char(s[from + i].unicode());
    } else if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        b.append(reinterpret_cast<const char *>(s.utf16() + from), n * 2);
    } else {
        for (qsizetype i = 0; i < n; ++i)
            put16(b, s[from + i].unicode());
    }
}

// XLUnicodeString (16-bit length) or ShortXLUnicodeString (8-bit length).
template <class Sink> void putString(Sink &b, QStringView s, bool shortLength, bool compressed)
{
    if (shortLength)
        put8(b, quint8(s.size()));
    else
        put16(b, quint16(s.size()));
    put8(b, compressed ? 0 : 1);
    putChars(b, s, 0, s.size(), compressed);
}

QString nativeName(const QString &path) { return QDir::toNativeSeparators(path); }

[[noreturn]] void throwWriteError(const QString &path, const QString &reason)
{
    // Our own Japanese reasons stand in the message; the system's go to the
    // details under a sentence that says what to do.
    if (!reason.isEmpty() && reason.front().unicode() >= 0x3000)
        throw AppError(QStringLiteral("ファイル「%1」に書き込めません。\n%2").arg(nativeName(path), reason));
    throw fileWriteError(nativeName(path), reason);
}

void writeAll(QIODevice &dev, const char *data, qint64 n, const QString &path)
{
    if (n > 0 && dev.write(data, n) != n)
        throwWriteError(path, dev.errorString());
}
template <class Data> void writeAll(QIODevice &dev, const Data &b, const QString &path)
{
    writeAll(dev, b.constData(), b.size(), path);
}

// Copies [from, from+n) of a temporary file to out. On Linux the kernel
// copies between the two files, so the bytes are not read into this process
// and written out again.
void copyRange(QFile &in, qint64 from, qint64 n, QIODevice &out, const QString &path)
{
#ifdef Q_OS_LINUX
    if (auto *f = qobject_cast<QFileDevice *>(&out); f && f->handle() >= 0 && in.handle() >= 0 && n > 0) {
        if (!in.flush() || !f->flush())
            throwWriteError(path, f->errorString());
        loff_t off = from;
        while (n > 0) {
            const ssize_t got = ::copy_file_range(in.handle(), &off, f->handle(), nullptr, size_t(n), 0);
            if (got <= 0)
                break;  // not on this file system: the rest goes the portable way
            n -= got;
        }
        // Let the device know where the descriptor now stands.
        const off_t at = ::lseek(f->handle(), 0, SEEK_CUR);
        if (at < 0 || !f->seek(at))
            throwWriteError(path, f->errorString());
        from = off;
        if (n == 0)
            return;
    }
#endif
    if (!in.seek(from))
        throwWriteError(path, in.errorString());
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    while (n > 0) {
        const qint64 want = std::min<qint64>(n, chunk.size());
        const qint64 got = in.read(chunk.data(), want);
        if (got != want)
            throwWriteError(path, in.errorString());
        writeAll(out, chunk.constData(), got, path);
        n -= got;
    }
}

// Asks for the cache line at p without waiting for it. An asm statement:
// the compiler drops a __builtin_prefetch whose function it judges to have
// no effect.
inline void prefetchLine(const void *p)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char *>(p)));
#else
    __builtin_prefetch(p);
#endif
}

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

constexpr quint32 kSector = 512;  // sectors of the compound file

// Ends an OLE2 compound file (version 3, 512-byte sectors) holding one
// stream "Workbook" of `size` bytes. The header's sector is at the start of
// out and the stream's bytes are written in `written` sectors after it;
// `runs` lists those sectors in the order of the stream, each run as its
// first sector and count. Appends zero sectors that a stream under 4,096
// bytes needs (it would belong to the mini stream otherwise), the directory
// sector, the FAT sectors and the DIFAT sectors that files of more than 109
// FAT sectors need, then writes the header.
void finishCompoundFile(QFileDevice &out, quint64 size, quint32 written,
                        std::vector<std::pair<quint32, quint32>> runs, const QString &path)
{
    constexpr quint32 kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD, kDifSect = 0xFFFFFFFC;
    constexpr quint32 kPerSector = kSector / 4;
    const quint64 declared = std::max<quint64>(size, 4096);
    if (declared > 0xFFFFFFFFull)
        throwWriteError(path, QStringLiteral("ブックが大きすぎます。"));
    const quint64 nStream = (declared + kSector - 1) / kSector;
    quint64 inRuns = 0;
    for (const auto &run : runs)
        inRuns += run.second;
    if (inRuns > nStream || (size + kSector - 1) / kSector > inRuns || out.pos() != qint64(kSector) * (written + 1))
        throwWriteError(path, QStringLiteral("stream size mismatch"));
    const quint32 zeros = quint32(nStream - inRuns);
    if (zeros > 0) {
        runs.push_back({written, zeros});
        writeAll(out, QByteArray(qsizetype(zeros) * kSector, '\0'), path);
        written += zeros;
    }
    quint64 nFat = 1, nDifat = 0;
    for (;;) {
        const quint64 total = quint64(written) + 1 + nFat + nDifat;
        const quint64 fat = (total + kPerSector - 1) / kPerSector;
        const quint64 difat = fat > 109 ? (fat - 109 + kPerSector - 2) / (kPerSector - 1) : 0;
        if (fat == nFat && difat == nDifat)
            break;
        nFat = fat;
        nDifat = difat;
    }
    const quint32 dirSector = written;
    const quint32 firstFat = dirSector + 1;
    const quint32 firstDifat = firstFat + quint32(nFat);
    const quint64 used = quint64(written) + 1 + nFat + nDifat;

    // Directory: the root, the workbook stream and two unused entries.
    auto entry = [](QByteArray &d, const QString &name, quint8 type, quint32 child, const QByteArray &clsid,
                    quint32 start, quint32 streamSize) {
        const qsizetype at = d.size();
        if (!name.isEmpty()) {
            for (QChar c : name)
                put16(d, c.unicode());
            put16(d, 0);
        }
        d.append(64 - (d.size() - at), '\0');
        put16(d, name.isEmpty() ? 0 : quint16((name.size() + 1) * 2));
        put8(d, type);
        put8(d, type ? 1 : 0);  // black
        put32(d, 0xFFFFFFFF);   // left sibling
        put32(d, 0xFFFFFFFF);   // right sibling
        put32(d, child);
        d.append(clsid.isEmpty() ? QByteArray(16, '\0') : clsid);
        put32(d, 0);              // state bits
        d.append(16, '\0');       // creation and modification times
        put32(d, start);
        put32(d, streamSize);
        put32(d, 0);
    };
    QByteArray dir;
    // Excel's workbook class id, {00020820-0000-0000-C000-000000000046}.
    const QByteArray excelClsid("\x20\x08\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
    entry(dir, QStringLiteral("Root Entry"), 5, 1, excelClsid, kEnd, 0);
    entry(dir, QStringLiteral("Workbook"), 2, 0xFFFFFFFF, {}, runs.front().first, quint32(declared));
    entry(dir, QString(), 0, 0xFFFFFFFF, {}, 0, 0);
    entry(dir, QString(), 0, 0xFFFFFFFF, {}, 0, 0);
    writeAll(out, dir, path);

    // FAT: the stream's chain run after run, then the directory, FAT and
    // DIFAT sectors; the rest free.
    std::vector<quint32> fat(size_t(nFat * kPerSector), kFree);
    for (size_t r = 0; r < runs.size(); ++r) {
        const auto [first, count] = runs[r];
        for (quint32 k = 0; k + 1 < count; ++k)
            fat[first + k] = first + k + 1;
        fat[first + count - 1] = r + 1 < runs.size() ? runs[r + 1].first : kEnd;
    }
    fat[dirSector] = kEnd;
    for (quint64 i = firstFat; i < firstDifat; ++i)
        fat[i] = kFatSect;
    for (quint64 i = firstDifat; i < used; ++i)
        fat[i] = kDifSect;
    QByteArray bytes;
    bytes.reserve(qsizetype(fat.size()) * 4);
    for (const quint32 v : fat)
        put32(bytes, v);
    writeAll(out, bytes, path);

    QByteArray difat;
    for (quint64 s = 0; s < nDifat; ++s) {
        difat.clear();
        for (quint64 k = 0; k < kPerSector - 1; ++k) {
            const quint64 f = 109 + s * (kPerSector - 1) + k;
            put32(difat, f < nFat ? firstFat + quint32(f) : kFree);
        }
        put32(difat, s + 1 < nDifat ? firstDifat + quint32(s + 1) : kEnd);
        writeAll(out, difat, path);
    }

    QByteArray header;
    header.reserve(kSector);
    header.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.append(16, '\0');  // class id
    put16(header, 0x003E);    // minor version
    put16(header, 0x0003);    // major version 3
    put16(header, 0xFFFE);    // little-endian
    put16(header, 9);         // 512-byte sectors
    put16(header, 6);         // 64-byte mini sectors
    header.append(6, '\0');
    put32(header, 0);  // directory sectors (0 in version 3)
    put32(header, quint32(nFat));
    put32(header, dirSector);
    put32(header, 0);     // transaction signature
    put32(header, 4096);  // mini stream cutoff
    put32(header, kEnd);  // no mini FAT
    put32(header, 0);
    put32(header, nDifat ? firstDifat : kEnd);
    put32(header, quint32(nDifat));
    for (quint32 i = 0; i < 109; ++i)
        put32(header, i < nFat ? firstFat + i : kFree);
    if (!out.seek(0))
        throwWriteError(path, out.errorString());
    writeAll(out, header, path);
}

}  // namespace

// Characters of the number as a spreadsheet shows it in a general cell
// (what QString::number(v, 'g', 15) gives); whole numbers counted directly.
static int numberWidth(double v)
{
    if (v == std::floor(v) && std::fabs(v) < 1e15 && !(v == 0 && std::signbit(v))) {
        qint64 n = qint64(std::fabs(v));
        int digits = 1;
        while (n >= 10) {
            n /= 10;
            ++digits;
        }
        return digits + (v < 0 ? 1 : 0);
    }
    return int(QString::number(v, 'g', 15).size());
}

bool xlsDateSerial(const QDate &date, double *serial)
{
    if (!date.isValid() || date < QDate(1900, 1, 1) || date > QDate(9999, 12, 31))
        return false;
    // Excel counts the non-existent 1900-02-29, so dates from March 1900 on
    // are one day further from 1899-12-31 than the calendar says.
    const QDate base = date < QDate(1900, 3, 1) ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
    *serial = double(base.daysTo(date));
    return true;
}

struct XlsWriter::Impl {
    // The cells of the first sheet go straight into the workbook's file,
    // from its first sector after the header on; the cells of later sheets
    // (a roster of more than 65,534 cards) go to a temporary file and are
    // copied in at the end.
    struct Sheet {
        qint64 bodyStart = 0;  // in the count of every sheet's cell bytes
        qint64 bodyLength = 0;
        qint64 fileStart = 0;  // where the cells are: in out (the first sheet) or in cellsFile
        int rows = 0;
        std::vector<quint32> dbcells;  // offsets of DBCELL records from the body start
    };
    struct PendingRow {
        int row;
        quint16 colMic, colMac;
        qsizetype cellStart;
    };

    QString path;
    QSaveFile out;
    QTemporaryFile cellsFile;
    QTemporaryFile sstFile;
    SharedStrings sst;

    QStringList bands;
    QList<XlsColumn> columns;
    // Widest value of each column in character cells (a full-width
    // character takes two), so that a spreadsheet shows every value whole
    // (no "###" for a date, no cut postal code).
    std::vector<int> widestCells;
    void measure(int c, int cells)
    {
        if (cells > widestCells[size_t(c)])
            widestCells[size_t(c)] = cells;
    }
    void measureText(int c, QStringView s)
    {
        if (s.size() * 2 <= widestCells[size_t(c)])
            return;  // cannot be wider
        int cells = 0;
        for (const QChar ch : s) {
            const char16_t u = ch.unicode();
            // Half-width: ASCII and half-width katakana; the rest is full width.
            cells += (u < 0x0100 || (u >= 0xFF61 && u <= 0xFF9F)) ? 1 : 2;
        }
        measure(c, cells);
    }

    std::vector<Sheet> sheets;
    std::vector<quint64> rowHashes;  // addRow()'s, one per column
    std::vector<QStringView> rowTexts;
    std::vector<char16_t> rowChars;  // the row's code page 932 texts decoded
    int nextRow = 0;
    Bytes rowRecords;  // of the block being written
    qint64 cellsWritten = 0;
    std::vector<PendingRow> blockRows;
    Bytes blockCells;
    int block = -1;
    bool finished = false;

    void openTemp(QTemporaryFile &f, const QString &tag)
    {
        const QFileInfo info(path);
        f.setFileTemplate(info.absolutePath() + QLatin1Char('/') + QLatin1Char('.') + info.fileName() +
                          QLatin1Char('.') + tag + QStringLiteral(".XXXXXX"));
        if (!f.open())
            throw AppError(QStringLiteral("ファイル「%1」を作成できません。\n%2").arg(nativeName(path), f.errorString()));
    }


    // --- cells ---------------------------------------------------------

    void cellHeader(quint16 id, quint16 length, int row, int col, quint16 xf)
    {
        char *p = blockCells.grow(10);
        le16(p, id);
        le16(p + 2, length);
        le16(p + 4, quint16(row));
        le16(p + 6, quint16(col));
        le16(p + 8, xf);
    }

    void numberCell(int row, int col, quint16 xf, double v)
    {
        // Integers of 30 bits fit the short RK form.
        if (v == std::floor(v) && v >= -536870912.0 && v < 536870912.0) {
            cellHeader(R_RK, 10, row, col, xf);
            put32(blockCells, (quint32(qint32(v)) << 2) | 2u);
        } else {
            cellHeader(R_NUMBER, 14, row, col, xf);
            putF64(blockCells, v);
        }
    }

    void textCell(int row, int col, quint16 xf, QStringView s) { textCell(row, col, xf, s, SharedStrings::hash(s)); }

    // h: the text's hash, computed beforehand.
    void textCell(int row, int col, quint16 xf, QStringView s, quint64 h)
    {
        if (s.size() > 32767)
            throwWriteError(path, QStringLiteral("32,767 文字を超える文字列はセルに入りません。"));
        qint64 isst = sst.find(s, h);
        if (isst < 0) {
            const bool compressed = fitsLatin1(s);
            const qsizetype inlineSize = 6 + 3 + s.size() * (compressed ? 1 : 2);
            // A text too long for a cell record goes to the table regardless.
            if (!sst.hasRoom(s.size()) && inlineSize <= kMaxRecordData) {
                cellHeader(R_LABEL, quint16(inlineSize), row, col, xf);
                putString(blockCells, s, false, compressed);
                return;
            }
            isst = sst.add(s, compressed);
        }
        cellHeader(R_LABELSST, 10, row, col, xf);
        put32(blockCells, quint32(isst));
    }

    void beginRow(int row)
    {
        if (row / kBlockRows != block) {
            flushBlock();
            block = row / kBlockRows;
        }
        blockRows.push_back({row, 0, 0, blockCells.size()});
    }

    // Keeps the row when it got cells; cols are the first and last+1.
    void endRow(int colMic, int colMac)
    {
        PendingRow &r = blockRows.back();
        if (r.cellStart == blockCells.size()) {
            blockRows.pop_back();
            return;
        }
        r.colMic = quint16(colMic);
        r.colMac = quint16(colMac);
    }

    // A block: its ROW records, its cells, and a DBCELL pointing into them.
    void flushBlock()
    {
        if (blockRows.empty()) {
            blockCells.clear();
            return;
        }
        Sheet &sheet = sheets.back();
        const qint64 blockStart = cellsWritten - sheet.bodyStart;
        rowRecords.clear();
        for (const PendingRow &r : blockRows) {
            put16(rowRecords, R_ROW);
            put16(rowRecords, 16);
            put16(rowRecords, quint16(r.row));
            put16(rowRecords, r.colMic);
            put16(rowRecords, r.colMac);
            put16(rowRecords, kRowHeightTwips);
            put16(rowRecords, 0);
            put16(rowRecords, 0);
            put32(rowRecords, 0x00000100u | (quint32(kXfGeneral) << 16));
        }
        const qint64 cellsStart = blockStart + 20 * qint64(blockRows.size());
        const qint64 dbcell = cellsStart + blockCells.size();
        QByteArray data;
        put32(data, quint32(dbcell - blockStart));
        qint64 prev = blockStart + 20;
        for (const PendingRow &r : blockRows) {
            const qint64 first = cellsStart + r.cellStart;
            // An index hint only; a row of more than 64 KB cannot be pointed at.
            put16(data, quint16(std::min<qint64>(first - prev, 0xFFFF)));
            prev = first;
        }
        QByteArray dbcellRecord;
        record(dbcellRecord, R_DBCELL, data);
        // The cells of the last sheet; see Sheet.
        QIODevice &sink = sheets.size() <= 1 ? static_cast<QIODevice &>(out) : cellsFile;
        writeAll(sink, rowRecords, path);
        writeAll(sink, blockCells, path);
        writeAll(sink, dbcellRecord, path);
        sheet.dbcells.push_back(quint32(dbcell));
        cellsWritten += 20 * qint64(blockRows.size()) + blockCells.size() + dbcellRecord.size();
        blockRows.clear();
        blockCells.clear();
    }

    // --- sheets --------------------------------------------------------

    void beginSheet()
    {
        Sheet s;
        s.bodyStart = cellsWritten;
        s.fileStart = sheets.empty() ? qint64(kSector) : cellsWritten - sheets.front().bodyLength;
        sheets.push_back(s);
        nextRow = 0;
        block = -1;
        // Band names, each in the first column of its band (merged later).
        beginRow(0);
        int first = -1, last = -1;
        for (int c = 0; c < columns.size(); ++c) {
            const int b = columns[c].band;
            if (b < 0 || b >= bands.size() || (c > 0 && columns[c - 1].band == b) || bands[b].isEmpty())
                continue;
            textCell(0, c, kXfBand, bands[b]);
            if (first < 0)
                first = c;
            last = c;
        }
        endRow(first, last + 1);
        beginRow(1);
        for (int c = 0; c < columns.size(); ++c)
            if (!columns[c].caption.isEmpty())
                textCell(1, c, kXfGeneral, columns[c].caption);
        endRow(0, int(columns.size()));
        nextRow = 2;
    }

    void endSheet()
    {
        flushBlock();
        Sheet &s = sheets.back();
        s.rows = nextRow;
        s.bodyLength = cellsWritten - s.bodyStart;
    }

    QByteArray bof(quint16 type) const
    {
        QByteArray d;
        put16(d, 0x0600);  // BIFF8
        put16(d, type);
        put16(d, 0x0DBB);  // build
        put16(d, 0x07CC);  // year
        put32(d, 0);
        put32(d, 0x06);  // lowest version that can read it: BIFF8
        QByteArray r;
        record(r, R_BOF, d);
        return r;
    }

    static QByteArray simple16(quint16 id, quint16 v)
    {
        QByteArray d, r;
        put16(d, v);
        record(r, id, d);
        return r;
    }

    // The merged band cells: first and last column of every band.
    std::vector<std::pair<int, int>> bandRanges() const
    {
        std::vector<std::pair<int, int>> ranges;
        for (int b = 0; b < bands.size(); ++b) {
            int first = -1, last = -1;
            for (int c = 0; c < columns.size(); ++c)
                if (columns[c].band == b) {
                    if (first < 0)
                        first = c;
                    last = c;
                }
            if (first >= 0 && last > first)
                ranges.push_back({first, last});
        }
        return ranges;
    }

    // Everything of a sheet before its cells; positions are absolute in the
    // workbook stream (the sheet's BOF at sheetStart).
    QByteArray sheetHead(const Sheet &s, quint32 sheetStart) const
    {
        QByteArray rest;
        {
            QByteArray d;
            put16(d, 0);
            put16(d, kRowHeightTwips);
            record(rest, R_DEFAULTROWHEIGHT, d);
        }
        rest.append(simple16(R_WSBOOL, 0x04C1));
        const qsizetype defColWidthAt = rest.size();
        rest.append(simple16(R_DEFCOLWIDTH, 8));
        for (int c = 0; c < columns.size(); ++c) {
            // In 1/256 of a digit's width: the layout's width, widened to the
            // widest value plus a margin, at most 100 characters.
            const int byLayout = columns[c].widthPx > 0 ? (columns[c].widthPx * 256 + kDigitPx / 2) / kDigitPx : 0;
            const int cells = std::min(kMaxFitCells, widestCells.empty() ? 0 : widestCells[size_t(c)]);
            const int byValues = cells > 0 ? (cells + 2) * 256 : 0;
            if (byLayout <= 0 && byValues <= 8 * 256)
                continue;  // the default width holds it
            QByteArray d;
            put16(d, quint16(c));
            put16(d, quint16(c));
            put16(d, quint16(std::min(65535, std::max(byLayout, byValues))));
            put16(d, kXfGeneral);
            put16(d, 0);
            put16(d, 0);
            record(rest, R_COLINFO, d);
        }
        {
            QByteArray d;
            put32(d, 0);
            put32(d, quint32(s.rows));
            put16(d, 0);
            put16(d, quint16(columns.size()));
            put16(d, 0);
            record(rest, R_DIMENSIONS, d);
        }
        const QByteArray begin = bof(0x0010);
        const qsizetype indexSize = 4 + 16 + 4 * qsizetype(s.dbcells.size());
        const quint32 bodyStart = sheetStart + quint32(begin.size() + indexSize + rest.size());
        QByteArray index;
        put32(index, 0);
        put32(index, 0);
        put32(index, quint32(s.rows));
        put32(index, sheetStart + quint32(begin.size() + indexSize + defColWidthAt));
        for (quint32 off : s.dbcells)
            put32(index, bodyStart + off);
        QByteArray head = begin;
        record(head, R_INDEX, index);
        head.append(rest);
        return head;
    }

    QByteArray sheetTail(bool first) const
    {
        QByteArray t;
        {
            QByteArray d;
            put16(d, first ? 0x06B6 : 0x00B6);  // grid, headers, zeros; the first sheet selected
            put16(d, 0);
            put16(d, 0);
            put16(d, 0x40);  // grid line colour: automatic
            put16(d, 0);
            put16(d, 0);
            put16(d, 0);
            put32(d, 0);
            record(t, R_WINDOW2, d);
        }
        const auto ranges = bandRanges();
        if (!ranges.empty()) {
            QByteArray d;
            put16(d, quint16(ranges.size()));
            for (const auto &[firstCol, lastCol] : ranges) {
                put16(d, 0);
                put16(d, 0);
                put16(d, quint16(firstCol));
                put16(d, quint16(lastCol));
            }
            record(t, R_MERGEDCELLS, d);
        }
        record(t, R_EOF, QByteArray());
        return t;
    }

    static QString sheetName(int i) { return QStringLiteral("Sheet%1").arg(i + 1); }

    // Workbook globals up to the SST.
    QByteArray globalsHead(const std::vector<quint32> &sheetStarts) const
    {
        QByteArray g = bof(0x0005);
        g.append(simple16(R_INTERFACEHDR, 1200));
        g.append(simple16(R_MMS, 0));
        record(g, R_INTERFACEEND, QByteArray());
        g.append(simple16(R_CODEPAGE, 1200));  // texts are UTF-16
        g.append(simple16(R_DSF, 0));
        g.append(simple16(R_WINDOWPROTECT, 0));
        g.append(simple16(R_PROTECT, 0));
        g.append(simple16(R_PASSWORD, 0));
        {
            QByteArray d;
            put16(d, 0x0168);
            put16(d, 0x001E);
            put16(d, 0x3A98);
            put16(d, 0x2328);
            put16(d, 0x0038);  // horizontal and vertical scroll bars, sheet tabs
            put16(d, 0);
            put16(d, 0);
            put16(d, 1);
            put16(d, 600);
            record(g, R_WINDOW1, d);
        }
        g.append(simple16(R_BACKUP, 0));
        g.append(simple16(R_HIDEOBJ, 0));
        g.append(simple16(R_DATEMODE, 0));  // 1900 date system
        g.append(simple16(R_PRECISION, 1));
        g.append(simple16(R_BOOKBOOL, 0));
        // Five fonts (index 4 does not exist; the fifth record is index 5).
        for (int i = 0; i < 5; ++i) {
            QByteArray d;
            put16(d, 220);     // 11 points
            put16(d, 0);
            put16(d, 0x7FFF);  // automatic colour
            put16(d, 400);     // normal weight
            put16(d, 0);
            put8(d, 0);
            put8(d, 3);        // modern family
            put8(d, 128);      // Shift-JIS character set
            put8(d, 0);
            putString(d, QStringLiteral("ＭＳ Ｐゴシック"), true, false);
            record(g, R_FONT, d);
        }
        {
            QByteArray d;
            put16(d, kDateFormat);
            putString(d, QStringLiteral("yyyy/mm/dd"), false, true);
            record(g, R_FORMAT, d);
        }
        // Style XFs 0-14 (Normal and the built-in ones Excel expects), the
        // default cell XF 15, the date cell XF 16 and the band heading XF 17.
        auto xf = [&](quint16 font, quint16 format, bool style, quint8 align, quint8 used) {
            QByteArray d;
            put16(d, font);
            put16(d, format);
            put16(d, style ? 0xFFF5 : 0x0001);  // locked; a style has no parent
            put8(d, align);
            put8(d, 0);
            put8(d, 0);
            put8(d, used);
            put32(d, 0);
            put32(d, 0);
            put16(d, 0x20C0);  // pattern colours: automatic
            record(g, R_XF, d);
        };
        for (int i = 0; i < 15; ++i)
            xf(i == 1 || i == 2 ? 1 : i == 3 || i == 4 ? 2 : 0, 0, true, 0x20, i == 0 ? 0x00 : 0xF4);
        xf(0, 0, false, 0x20, 0x00);
        xf(0, kDateFormat, false, 0x20, 0x04);
        xf(0, 0, false, 0x22, 0x10);  // centred
        {
            QByteArray d;
            put16(d, 0x8000);  // built-in style on XF 0
            put8(d, 0);        // Normal
            put8(d, 0xFF);
            record(g, R_STYLE, d);
        }
        for (size_t i = 0; i < sheetStarts.size(); ++i) {
            QByteArray d;
            put32(d, sheetStarts[i]);
            put8(d, 0);  // visible
            put8(d, 0);  // worksheet
            putString(d, sheetName(int(i)), true, true);
            record(g, R_BOUNDSHEET, d);
        }
        {
            QByteArray d;
            put16(d, 81);
            put16(d, 81);
            record(g, R_COUNTRY, d);
        }
        return g;
    }
};

XlsWriter::XlsWriter(const QString &path) : d(std::make_unique<Impl>())
{
    d->path = path;
    d->out.setFileName(path);
    if (!d->out.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("ファイル「%1」を作成できません。\n%2").arg(nativeName(path), d->out.errorString()));
    // The compound file's header is written last, over these zeros.
    writeAll(d->out, QByteArray(kSector, '\0'), path);
    d->openTemp(d->cellsFile, QStringLiteral("cells"));
    d->openTemp(d->sstFile, QStringLiteral("sst"));
    d->sst.start(&d->sstFile, &d->path);
}

XlsWriter::~XlsWriter()
{
    if (!d->finished)
        d->out.cancelWriting();
}

void XlsWriter::setLayout(const QStringList &bands, const QList<XlsColumn> &columns)
{
    if (columns.isEmpty() || columns.size() > 256)
        throw AppError(QStringLiteral("A sheet holds 1 to 256 columns."));
    d->bands = bands;
    d->columns = columns;
    d->widestCells.assign(size_t(columns.size()), 0);
    d->rowHashes.assign(size_t(columns.size()), 0);
    d->rowTexts.assign(size_t(columns.size()), QStringView());
    for (int c = 0; c < columns.size(); ++c)
        d->measureText(c, columns[c].caption);
}

void XlsWriter::setSharedStringLimit(qsizetype strings, qsizetype units)
{
    d->sst.setLimit(strings, units);
}

void XlsWriter::addRow(std::span<const XlsValue> values)
{
    if (d->finished)
        throw AppError(QStringLiteral("The workbook is already written."));
    if (qsizetype(values.size()) != d->columns.size())
        throw AppError(QStringLiteral("A row has %1 values for %2 columns.").arg(values.size()).arg(d->columns.size()));
    if (d->sheets.empty() || d->nextRow >= kSheetRows) {
        if (!d->sheets.empty())
            d->endSheet();
        d->beginSheet();
    }
    const int row = d->nextRow++;
    d->beginRow(row);
    // The texts' hashes first, and their bits of the shared table's bitmap
    // asked for: most are cache misses, which then overlap.
    quint64 *hashes = d->rowHashes.data();
    QStringView *texts = d->rowTexts.data();
    qsizetype room = 0;
    for (const XlsValue &v : values)
        if (const XlsCp932Text *t = std::get_if<XlsCp932Text>(&v))
            room += t->bytes.size() + 1;
    if (qsizetype(d->rowChars.size()) < room)
        d->rowChars.resize(size_t(room));
    qsizetype used = 0;
    for (size_t c = 0; c < values.size(); ++c) {
        texts[c] = QStringView();
        const XlsValue &v = values[c];
        if (const QStringView *view = std::get_if<QStringView>(&v)) {
            texts[c] = *view;
        } else if (const QString *s = std::get_if<QString>(&v)) {
            texts[c] = *s;
        } else if (const XlsCp932Text *t = std::get_if<XlsCp932Text>(&v)) {
            char16_t *at = d->rowChars.data() + used;
            const qsizetype n = cp932::decodeInto(t->bytes.data(), t->bytes.size(), at);
            texts[c] = QStringView(at, n);
            used += n;
        } else {
            continue;
        }
        if (!texts[c].isEmpty()) {
            hashes[c] = SharedStrings::hash(texts[c]);
            d->sst.prefetch(hashes[c]);
        }
    }
    for (size_t c = 0; c < values.size(); ++c)
        if (!texts[c].isEmpty())
            d->sst.prefetchProbe(hashes[c]);
    int first = -1, last = -1;
    for (size_t c = 0; c < values.size(); ++c) {
        const qsizetype before = d->blockCells.size();
        const XlsValue &v = values[c];
        if (const double *n = std::get_if<double>(&v)) {
            if (std::isfinite(*n)) {
                d->numberCell(row, int(c), kXfGeneral, *n);
                d->measure(int(c), numberWidth(*n));
            }
        } else if (const QDate *date = std::get_if<QDate>(&v)) {
            double serial;
            if (xlsDateSerial(*date, &serial))
                d->numberCell(row, int(c), kXfDate, serial);
            else if (date->isValid())
                d->textCell(row, int(c), kXfGeneral, date->toString(QStringLiteral("yyyy/MM/dd")));
            if (date->isValid())
                d->measure(int(c), 10);  // yyyy/mm/dd
        } else if (!std::holds_alternative<std::monostate>(v)) {
            if (!texts[c].isEmpty()) {
                d->textCell(row, int(c), kXfGeneral, texts[c], hashes[c]);
                d->measureText(int(c), texts[c]);
            }
        }
        if (d->blockCells.size() != before) {
            if (first < 0)
                first = int(c);
            last = int(c);
        }
    }
    d->endRow(first, last + 1);
}

void XlsWriter::finish()
{
    if (d->finished)
        return;
    if (d->sheets.empty())
        d->beginSheet();
    d->endSheet();
    if (!d->cellsFile.flush())
        throwWriteError(d->path, d->cellsFile.errorString());
    const std::vector<Impl::Sheet> &sheets = d->sheets;

    // The stream: the globals (up to the shared strings, the strings,
    // EXTSST, EOF), then each sheet's head, cells and tail. The first
    // sheet's cells are in the file already, from its first sector on, so
    // the globals and the first sheet's head must end on a sector boundary:
    // a text that no cell uses, added to the shared strings, makes them so.
    std::vector<quint32> starts(sheets.size(), 0);
    const qint64 globalsHeadSize = d->globalsHead(starts).size();
    constexpr qint64 kEofSize = 4;
    const qint64 firstHeadSize = d->sheetHead(sheets.front(), 0).size();
    qsizetype unused = 1;
    while ((globalsHeadSize + d->sst.sizeWithText(unused) + kEofSize + firstHeadSize) % kSector != 0)
        ++unused;
    d->sst.addUnused(unused);
    const qint64 sstSize = d->sst.finish();
    const QByteArray extSst = d->sst.extSst(quint32(globalsHeadSize));
    QByteArray eof;
    record(eof, R_EOF, QByteArray());
    quint64 pos = quint64(globalsHeadSize) + sstSize + extSst.size() + eof.size();
    std::vector<QByteArray> heads, tails;
    for (size_t i = 0; i < sheets.size(); ++i) {
        if (pos > 0xFFFFFFFFull)
            throwWriteError(d->path, QStringLiteral("ブックが大きすぎます。"));
        starts[i] = quint32(pos);
        heads.push_back(d->sheetHead(sheets[i], starts[i]));
        tails.push_back(d->sheetTail(i == 0));
        pos += heads.back().size() + sheets[i].bodyLength + tails.back().size();
    }
    if (pos > 0xFFFFFFFFull)
        throwWriteError(d->path, QStringLiteral("ブックが大きすぎます。"));
    const quint64 lead = quint64(starts[0]) + heads[0].size();
    if (lead % kSector != 0)
        throwWriteError(d->path, QStringLiteral("stream size mismatch"));
    const QByteArray head = d->globalsHead(starts);

    // In the file: after the first sheet's cells, the rest of the stream in
    // its order; then, from the next sector, its beginning.
    QSaveFile &out = d->out;
    writeAll(out, tails[0], d->path);
    for (size_t i = 1; i < sheets.size(); ++i) {
        writeAll(out, heads[i], d->path);
        copyRange(d->cellsFile, sheets[i].fileStart, sheets[i].bodyLength, out, d->path);
        writeAll(out, tails[i], d->path);
    }
    const qint64 restEnd = out.pos();
    if (quint64(restEnd - kSector) != pos - lead)
        throwWriteError(d->path, QStringLiteral("stream size mismatch"));
    const quint32 restSectors = quint32((restEnd - kSector + kSector - 1) / kSector);
    writeAll(out, QByteArray(qsizetype(restSectors) * kSector - (restEnd - kSector), '\0'), d->path);
    writeAll(out, head, d->path);
    copyRange(d->sstFile, 0, sstSize, out, d->path);
    writeAll(out, extSst, d->path);
    writeAll(out, eof, d->path);
    writeAll(out, heads[0], d->path);
    const quint32 leadSectors = quint32(lead / kSector);
    if (out.pos() != qint64(kSector) * (1 + restSectors + leadSectors))
        throwWriteError(d->path, QStringLiteral("stream size mismatch"));
    finishCompoundFile(out, pos, restSectors + leadSectors, {{restSectors, leadSectors}, {0, restSectors}}, d->path);
    if (!d->out.commit())
        throwWriteError(d->path, d->out.errorString());
    d->finished = true;
}
