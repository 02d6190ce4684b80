#pragma once
// The pieces of a BIFF8 workbook that its writer's files share: record
// identifiers, little-endian output, texts, file writes, the compound file.
#include "core/error.h"
#include "core/text.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QIODevice>
#include <QString>
#include <QStringView>
#include <QSysInfo>
#include <QtEndian>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cmath>
#include <cstring>
#include <vector>

namespace xlsbiff {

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

inline bool fitsLatin1(QStringView s) { return QtPrivate::isLatin1(s); }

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

inline QString nativeName(const QString &path) { return QDir::toNativeSeparators(path); }

[[noreturn]] inline void throwWriteError(const QString &path, const QString &reason)
{
    // Our own Japanese reasons stand in the message; the system's go to the
    // details under a sentence that says what to do.
    if (!reason.isEmpty() && reason.front().unicode() >= 0x3000)
        throw AppError(QStringLiteral("ファイル「%1」に書き込めません。\n%2").arg(nativeName(path), reason));
    throw fileWriteError(nativeName(path), reason);
}

inline void writeAll(QIODevice &dev, const char *data, qint64 n, const QString &path)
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
inline void copyRange(QFile &in, qint64 from, qint64 n, QIODevice &out, const QString &path)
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
                        std::vector<std::pair<quint32, quint32>> runs, const QString &path);

}  // namespace xlsbiff
