#include "core/xls_biff.h"

namespace xlsbiff {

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

}  // namespace xlsbiff
