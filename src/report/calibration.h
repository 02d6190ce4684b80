#pragma once
// The page a user prints on the paper of a label or envelope print to see how
// far the printer feeds it off: crosses 10 mm in from the corners and in the
// middle, millimetre scales from the top and left edges, and where the
// labels or the postal-code boxes are meant to be.
#include "mailing_print.h"

namespace mailing {

inline constexpr double kCrossInset = 10.0;  // mm from the paper's edges
inline constexpr double kScaleAt = 25.0;     // mm: where the scales stand along the edges

// The calibration report of the job's paper kind; its parameter prm_offset
// shows the offset in use.
ReportDefinition calibrationReport(const Job &job);
// The crosses' centres on the paper (mm): the four corners', then the middle.
QList<QPointF> crossCentres(QSizeF paperMm);
QSizeF paperOf(const Job &job);
// Where the words stand on a white ground (they may cover labels' frames).
QRectF textArea(QSizeF paperMm);
// Where a label's number stands in its upper left corner.
QRectF numberRect(const QRectF &label);

}  // namespace mailing
