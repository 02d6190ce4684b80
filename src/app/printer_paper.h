#pragma once
// The paper in the printer against the paper a report is made for: postcards,
// label sheets and envelopes printed on other paper are lost, so a paper that
// differs is said before anything is printed and the user may stop.
#include <QPageRanges>
#include <QPageSize>
#include <QString>

class QPrinter;
class ReportRenderer;

namespace printerpaper {

// Within a millimetre, either way round (envelopes are fed turned).
bool samePaper(const QPageSize &a, const QPageSize &b);
// はがき（100 × 148 mm）, 長形3号（120 × 235 mm）, A4（210 × 297 mm）, Letter ...
QString describe(const QPageSize &paper);

enum class Result { Printed, Stopped, Failed };
// The pages on printer, whose page size is the paper it has (loaded, or
// chosen in its print dialog); the report's own size is set for the pages.
Result print(QPrinter &printer, const ReportRenderer &renderer, const QPageRanges &ranges = {});

}  // namespace printerpaper
