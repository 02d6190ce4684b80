#include "core/xls_writer.h"
#include "core/xls_biff.h"
#include "core/xls_strings.h"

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

using namespace xlsbiff;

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
