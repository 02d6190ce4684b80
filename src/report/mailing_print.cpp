/*
 * Drives a mailing print for a Job: it checks the job, builds the label, envelope front or
 * envelope back report, and adds it to the project. It also refuses the whole run when any row's
 * text cannot fit. The printer offset and the workstation's custom label layout are read from and
 * written to the environment file, keyed per paper kind. prepare must run check before building,
 * because the builders dereference job.sheet or job.kind.
 */
#include "mailing_print.h"

#include "reportdata.h"
#include "reportproject.h"
#include "reportrender.h"

#include "core/envfile.h"
#include "core/error.h"
#include "core/postcard_params.h"
#include "core/profile.h"

#include <QStringList>

namespace mailing {

QString what(const Job &job)
{
    // A sheet takes precedence over a kind. A job with neither reads as はがき.
    if (job.sheet)
        return QStringLiteral("ラベル");
    if (job.kind)
        return job.kind->name + (job.back ? QStringLiteral("の裏") : QString());
    return QStringLiteral("はがき");
}

// An envelope kind uses its own key, and anything else uses OFFSET_LABEL. Both are stored in the
// postcard settings section.
QString offsetKey(const Job &job) { return job.kind ? envelope::offsetKey(*job.kind) : labels::kOffsetKey; }

QPointF keptOffset(const Job &job)
{
    double x = 0, y = 0;
    // A missing or unreadable offset counts as 0, 0.
    if (!postcard::parseOffset(env::file().read(postcard::kSettingsSection, offsetKey(job)), &x, &y))
        x = y = 0;
    return {x, y};
}

void keepOffset(const Job &job, QPointF mm)
{
    env::file().write(postcard::kSettingsSection, offsetKey(job), postcard::formatOffset(mm.x(), mm.y()));
}

std::optional<labels::Sheet> keptCustomSheet()
{
    const QString kept = env::file().read(labels::kSettingsSection, labels::kCustomKey);
    if (kept.isEmpty())
        return std::nullopt;
    // A stored layout is parsed as if typed. Text that no longer parses throws AppError rather
    // than being ignored.
    return labels::parseSheet(QStringLiteral("custom:") + kept);
}

void keepCustomSheet(const labels::Sheet &sheet)
{
    env::file().write(labels::kSettingsSection, labels::kCustomKey, labels::customText(sheet));
}

void check(const Job &job)
{
    // start runs from 1 to perSheet, one-based as printed on the calibration page.
    if (job.sheet && (job.start < 1 || job.start > job.sheet->perSheet()))
        throw AppError(QStringLiteral("開始位置は 1～%1 にして下さい（この用紙のラベルは %1 枚です）。").arg(job.sheet->perSheet()));
    if (job.sheet && job.tate && !labels::tallEnoughForTate(*job.sheet))
        throw AppError(QStringLiteral("ラベルの高さが %1 mm では縦書きにできません（縦書きは高さ %2 mm 以上のラベルだけです）。横書きにして下さい。")
                           .arg(job.sheet->height)
                           .arg(labels::kTateMinHeight));
    if (!job.sheet && !job.kind)
        throw AppError(QStringLiteral("ラベル用紙か封筒を選んで下さい。"));
}

void prepare(ReportProject &project, const Job &job, const ReportDataSource &rows, const QString &connection)
{
    check(job);
    // The builders dereference job.sheet or job.kind, which check has just made sure exists.
    const ReportDefinition made = job.sheet ? labels::labelReport(*job.sheet, job.start, connection, job.tate)
                                  : job.back ? envelope::backReport(*job.kind, job.tate, connection)
                                             : envelope::frontReport(*job.kind, job.tate, job.marking, connection);
    project.addReport(made);
    project.selectReport(made.name);
    // Nothing is cut silently: a text that its place cannot hold stops the run.
    if (const QList<int> tooLong = project.rowsThatDoNotFit(); !tooLong.isEmpty()) {
        QStringList lines;
        for (int row : tooLong)
            lines << QStringLiteral("・%1 件目: %2").arg(row + 1).arg(ReportRenderer::formatField({}, rows.field(row, QStringLiteral("SEIMEI"))));
        throw AppError(QStringLiteral("%1に収まらない宛先が %2 件あります（%3 pt 未満にはしません）。何も印刷していません。\n%4")
                           .arg(what(job))
                           .arg(tooLong.size())
                           .arg(job.sheet ? job.sheet->minPt() : 9)
                           .arg(lines.join(QLatin1Char('\n'))));
    }
}

}  // namespace mailing
