#pragma once
// A streaming writer of Excel 97-2003 workbooks (.xls): BIFF8 records in a
// "Workbook" stream of an OLE2 compound file.
//
// Each sheet has two heading rows (band names merged over their columns,
// then the column captions) followed by the data rows; a sheet that is full
// (65,536 rows) is continued on a new sheet with the same headings. Cell
// records go to temporary files beside the target as rows arrive, so memory
// does not grow with the number of rows; finish() assembles the compound file
// in a temporary file and renames it over the target. Until then (and when
// finish() is never reached) the target is untouched.
#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <span>
#include <variant>

// A text as code page 932 bytes (the roster's own), decoded by the writer.
struct XlsCp932Text {
    QByteArrayView bytes;
};

// A cell: empty, number, date (a null date is an empty cell) or text (an
// empty text is an empty cell). A text may be a view (of characters or of
// code page 932 bytes) that needs to live only until addRow() returns.
using XlsValue = std::variant<std::monostate, double, QDate, QString, QStringView, XlsCp932Text>;

struct XlsColumn {
    QString caption;
    int band = -1;    // index into the bands; the columns of a band are adjacent
    int widthPx = 0;  // width on screen in pixels; 0 = the sheet's default width
};

class XlsWriter {
public:
    static constexpr int kSheetRows = 65536;  // rows of a BIFF8 sheet

    // Throws AppError when no file can be created beside path.
    explicit XlsWriter(const QString &path);
    ~XlsWriter();
    XlsWriter(const XlsWriter &) = delete;
    XlsWriter &operator=(const XlsWriter &) = delete;

    // Before the first row.
    void setLayout(const QStringList &bands, const QList<XlsColumn> &columns);

    // One value per column. Throws AppError on a write error.
    void addRow(std::span<const XlsValue> values);

    // Writes the workbook under the target name. Throws AppError.
    void finish();

    // The shared string table keeps at most this many distinct texts (and
    // UTF-16 units); later new texts are stored in their cells. Bounds memory
    // for huge rosters; small values exercise that path in tests.
    void setSharedStringLimit(qsizetype strings, qsizetype units);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Excel's serial day number (1900 date system) of a date; false when the
// date lies outside 1900-01-01 .. 9999-12-31, which Excel cannot show.
bool xlsDateSerial(const QDate &date, double *serial);
