#pragma once
// Labels and envelopes over the extracted address rows, the same for the
// inquiry screen and meisi-cli: the report made for the paper, the offset
// kept for that paper kind, and the refusal of rows that would not fit.
#include "envelope.h"
#include "labelsheet.h"

#include <QPointF>
#include <QString>

#include <optional>

class ReportDataSource;
class ReportProject;

namespace mailing {

struct Job {
    std::optional<labels::Sheet> sheet;  // labels on this sheet, or
    int start = 1;                       // from this label of the first sheet
    const envelope::Kind *kind = nullptr;  // envelopes of this kind
    bool tate = false;                     // vertical (naga3 and naga4 always; labels tall enough)
    bool back = false;                     // the sender on the back
    QString marking;                       // 親展 ... on the front
};

// ラベル, 長形3号, 長形3号の裏 ...: the job in messages.
QString what(const Job &job);
// The environment file's key of the job's paper kind (OFFSET_LABEL, OFFSET_NAGA3 ...).
QString offsetKey(const Job &job);
// The offset the workstation keeps for the job's paper kind (mm; 0,0 when none).
QPointF keptOffset(const Job &job);
void keepOffset(const Job &job, QPointF mm);
// The sheet kept for custom labels ([宛名ラベル] CUSTOM), or nothing.
std::optional<labels::Sheet> keptCustomSheet();
void keepCustomSheet(const labels::Sheet &sheet);

// AppError when the job cannot be printed (a start beyond the sheet).
void check(const Job &job);
// Adds the job's report to the open project and selects it. A row whose
// text its place cannot hold stops here: AppError naming every such row,
// before anything is printed.
void prepare(ReportProject &project, const Job &job, const ReportDataSource &rows, const QString &connection);

}  // namespace mailing
