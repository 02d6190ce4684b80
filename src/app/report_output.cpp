// The report pages on a printer or in the preview: the side of printing that
// needs the screens, given to the report library by the main program.
#include "printer_paper.h"
#include "reportpreview.h"

#include "core/error.h"
#include "report/reportproject.h"
#include "report/reportrender.h"

#include <QApplication>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

void toPrinter(const ReportRenderer &renderer, const QString &target)
{
    const QPrinterInfo info = target.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(target);
    if (info.isNull())
        throw AppError(target.isEmpty() ? QStringLiteral("プリンタが見つかりません。")
                                        : QStringLiteral("プリンタ「%1」が見つかりません。").arg(target));
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setPageSize(info.defaultPageSize());  // the paper it has
    printer.setDocName(renderer.definition().shownTitle());
    if (printerpaper::print(printer, renderer) == printerpaper::Result::Failed)
        throw AppError(QStringLiteral("印刷を開始できません。(%1)").arg(info.printerName()));
}

void inPreview(const ReportRenderer &renderer)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        throw AppError(QStringLiteral("印刷プレビューを表示できません。出力先のPDFファイルを指定して下さい。"));
    ReportPreviewDialog dlg(renderer, QApplication::activeWindow());
    dlg.exec();
}

const bool registered = [] {
    ReportProject::setScreenOutput([](const ReportRenderer &renderer, bool printer, const QString &target) {
        if (printer)
            toPrinter(renderer, target);
        else
            inPreview(renderer);
    });
    return true;
}();

}  // namespace
