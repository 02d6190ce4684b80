#pragma once
// Address labels on A4 sheets: the layouts on sale, a layout of the user's
// own, and the report that prints one address row per label.
#include "reportdef.h"

#include <QList>
#include <QRectF>
#include <QString>

namespace labels {

inline constexpr double kSheetWidth = 210, kSheetHeight = 297;  // A4, mm

struct Sheet {
    QString name;  // "A4-12" ..., or "custom"
    int columns = 0, rows = 0;
    double width = 0, height = 0;   // one label, mm
    double top = 0, left = 0;       // the first label's corner from the sheet's, mm
    double pitchX = 0, pitchY = 0;  // from one label to the next, mm

    int perSheet() const { return columns * rows; }
    // Slot 0 .. perSheet() - 1, across and then down, in mm on the sheet.
    QRectF label(int slot) const;
    // The smallest text a label of this sheet may print, in points.
    double minPt() const { return perSheet() > 24 ? 7.0 : 9.0; }
};

// A4-10, A4-12, A4-18, A4-21, A4-24, A4-44.
QList<Sheet> standardSheets();

// "A4-12" or "custom:CxR,WxH,TOP,LEFT,PX,PY" (mm, ASCII x). Throws AppError
// with what is wrong, in Japanese.
Sheet parseSheet(const QString &text);
// The custom part "CxR,WxH,TOP,LEFT,PX,PY" of a sheet.
QString customText(const Sheet &s);

// The label report over the address rows of connection: the rows go into
// the labels from start (1 = the first label of the sheet) on; across, or
// in vertical writing (tate) on a label tall enough for it.
ReportDefinition labelReport(const Sheet &s, int start, const QString &connection, bool tate = false);

// Vertical writing wants the 〒 line and a column of about ten characters
// at the smallest size under it.
inline constexpr double kTateMinHeight = 40.0;  // mm
inline bool tallEnoughForTate(const Sheet &s) { return s.height >= kTateMinHeight; }

// The workstation's own layout, in the environment file: [宛名ラベル] CUSTOM.
inline const QString kSettingsSection = QStringLiteral("宛名ラベル");
inline const QString kCustomKey = QStringLiteral("CUSTOM");
// The printer's offset for label sheets: [印刷オプション] OFFSET_LABEL.
inline const QString kOffsetKey = QStringLiteral("OFFSET_LABEL");

}  // namespace labels
