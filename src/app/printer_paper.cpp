/*
 * Compares the paper loaded in a printer with the paper a report is laid out for, and names papers
 * for the question asked when they differ. samePaper and describe both go through portraitMm, so a
 * sheet counts as the same paper whichever way round it is given. print reads both page sizes,
 * asks through Prompter only when they differ, and then puts the report's own layout on the
 * printer before rendering.
 */
#include "printer_paper.h"

#include "prompter.h"
#include "report/envelope.h"
#include "report/reportrender.h"

#include <QPrinter>

namespace printerpaper {

namespace {

// Puts the short side first so that orientation never matters: 148 × 100 becomes 100 × 148, and
// 100 × 148 stays as it is.
QSizeF portraitMm(const QPageSize &p)
{
    const QSizeF s = p.size(QPageSize::Millimeter);
    return s.width() <= s.height() ? s : s.transposed();
}

// The papers this program prints on, by the names offices know them by.
QString knownName(QSizeF mm)
{
    // A tolerance of 1 mm on each side, so 99.6 × 148.4 still counts as はがき.
    auto near = [mm](QSizeF other) { return qAbs(mm.width() - other.width()) <= 1 && qAbs(mm.height() - other.height()) <= 1; };
    if (near(QSizeF(100, 148)))
        return QStringLiteral("はがき");
    if (near(QSizeF(210, 297)))
        return QStringLiteral("A4");
    // Envelope kinds are tried after postcard and A4, in their list order; the first kind that
    // matches gives the name.
    for (const envelope::Kind &k : envelope::kinds())
        if (near(k.mm))
            return k.name;
    return {};
}

}  // namespace

bool samePaper(const QPageSize &a, const QPageSize &b)
{
    const QSizeF x = portraitMm(a), y = portraitMm(b);
    return qAbs(x.width() - y.width()) <= 1 && qAbs(x.height() - y.height()) <= 1;
}

QString describe(const QPageSize &paper)
{
    const QSizeF mm = portraitMm(paper);
    QString name = knownName(mm);
    // No known name falls back to the page size's own name, such as Letter.
    if (name.isEmpty())
        name = paper.name();
    // The millimetres are rounded, so 99.6 × 148.4 is shown as 100 × 148.
    return QStringLiteral("%1（%2 × %3 mm）").arg(name).arg(std::round(mm.width())).arg(std::round(mm.height()));
}

Result print(QPrinter &printer, const ReportRenderer &renderer, const QPageRanges &ranges)
{
    const QPageSize loaded = printer.pageLayout().pageSize();
    const QPageSize wanted = renderer.pageLayout().pageSize();
    // An invalid loaded size skips the question and prints straight away.
    if (loaded.isValid() && !samePaper(loaded, wanted)) {
        const QString who = printer.printerName().isEmpty() ? QStringLiteral("プリンタ") : QStringLiteral("プリンタ「%1」").arg(printer.printerName());
        if (!Prompter::instance().ask(QStringLiteral("%1の用紙は %2 ですが、この印刷は %3 の用紙に合わせてあります。\n"
                                                     "用紙を確かめて下さい。このまま印刷しますか？")
                                          .arg(who, describe(loaded), describe(wanted))))
            return Result::Stopped;
    }
    // Set only after the comparison, so the check sees the printer's own paper; when the user goes
    // on, the pages still keep the report's size.
    printer.setPageLayout(renderer.pageLayout());
    printer.setFullPage(true);
    return renderer.render(&printer, ranges) ? Result::Printed : Result::Failed;
}

}  // namespace printerpaper
