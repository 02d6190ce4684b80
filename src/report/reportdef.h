#pragma once
// Report definitions as the project file holds them (JSON, millimetres and
// points). parseReportProject() checks the whole file and throws AppError
// naming what is wrong, so that a broken file never prints half a report.
//
// { "format": "meisi-report-project", "version": 1, "font": {...},
//   "reports": [ { "name", "page": {"width", "height"}, "dataConnection",
//                  "font", "pageItems": [...],
//                  "detail": { "mode": "pagePerRow" | "rows",
//                              "top", "rowHeight", "bottom" (rows only),
//                              "items": [...] } } ] }
// Items ("type"): "text" (fixed; {page} {pages} {date} {date:yyyy/MM/dd}),
// "field" (bool: [false text, true text], zeroBlank, prefix), "param"
// (prefix), each with x y w h, font {face size bold italic}, align
// left|center|right, valign top|middle|bottom, shrink, color; "box" (x y w h
// pen fill color); "line" (x1 y1 x2 y2 pen color); "stack" (x y w lineHeight
// anchor top|bottom, items: text/field/param lines); "block" (x y w h font
// align valign, minSize step lineSpacing indent, direction
// horizontal|vertical, keepWords, wordMinSize, spread, items: text/field/param paragraphs,
// each may be "sideways" in a vertical block): paragraphs that
// wrap at sensible places, one size for the whole block, shrunk a step at a
// time only when they would not fit and never below minSize. Detail items in
// "rows" mode are placed relative to the top of their row.
#include <QByteArray>
#include <QColor>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

struct ReportFont {
    QString face;
    double size = 10.0;  // points
    bool bold = false;
    bool italic = false;
};

struct ReportItem {
    enum Kind { Text, Field, Param, Box, Line, Stack, Block };
    Kind kind = Text;

    QRectF rect;          // mm; for a stack: x, y (top, or bottom when bottomUp), w
    QLineF line;          // mm, for Line
    QString value;        // the fixed text, the field name or the parameter name
    ReportFont font;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool shrink = false;  // a text wider than its box is drawn smaller to fit

    // Field formatting.
    bool isBool = false;
    QString falseText, trueText;
    bool zeroBlank = false;
    QString prefix;  // printed before a non-empty value

    double pen = 0.2;  // mm
    QColor color = Qt::black;
    QColor fill;       // invalid: no fill

    // Stack: lines of its own, one below the other; an empty line takes no
    // room, so that what is printed closes up.
    double lineHeight = 5.0;
    bool bottomUp = false;  // y is the bottom of the last printed line
    QList<ReportItem> children;

    // Block: paragraphs (children) wrapped into lines, or into columns read
    // top to bottom, right to left, when vertical.
    double minSize = 9.0;      // points; no paragraph is drawn smaller
    double step = 1.0;         // points taken off every paragraph per try
    double lineSpacing = 1.3;  // line pitch as a multiple of the size
    double indent = 0;         // continuation lines, in characters
    bool vertical = false;
    bool keepWords = false;    // a name: smaller rather than broken but at a blank
    double wordMinSize = 0;    // points; below this a word without blanks wraps instead (0: minSize)
    bool spread = false;       // vertical: a short column spread over the block's height
    bool keepLines = false;    // each paragraph one line (column), smaller down to wordMinSize, then wrapped
    bool sideways = false;     // a paragraph of a vertical block set turned, as Latin text is
};

struct ReportDefinition {
    enum Mode { Single, PagePerRow, Rows, Slots };
    QString name;
    QString title;  // what the user sees (preview, file name); empty: the name
    QSizeF pageMm;
    QString connection;  // empty: the report has no rows
    Mode mode = Single;
    QList<ReportItem> pageItems;    // on every page
    QList<ReportItem> detailItems;  // per row; in Rows mode relative to the row's top
    double detailTop = 0, rowHeight = 0, detailBottom = 0;
    // Slots mode (label sheets): one row per slot, the detail items placed
    // relative to the slot's corner; the first row goes into slot firstSlot
    // of the first page, so that a sheet already partly used is used up.
    QList<QPointF> slotOrigins;
    int firstSlot = 0;

    int rowsPerPage() const;
    QString shownTitle() const { return title.isEmpty() ? name : title; }
    // Pages for rowCount rows: one per row, or enough pages of rows (at
    // least one, so that an empty list still prints its headings).
    int pageCount(int rowCount) const;
    // Fields that the report reads.
    QStringList fields() const;
};

struct ReportProjectDefinition {
    QList<ReportDefinition> reports;
    const ReportDefinition *find(const QString &name) const;  // without regard to case
};

// Throws AppError(message) with the detail of what is wrong; path only names
// the file in the message.
ReportProjectDefinition parseReportProject(const QByteArray &json, const QString &path);
