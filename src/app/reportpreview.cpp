/*
 * A modal preview of a rendered report: a QPrintPreviewWidget on a printer set to the report's
 * page layout, with toolbar actions for printing, PDF saving, paging and zoom. The preview widget
 * asks for its pages through paintRequested, and the renderer draws them each time the preview
 * refreshes. The page label follows previewChanged and the page buttons. Printing sets up a
 * separate printer and goes through printerpaper::print, so a paper mismatch is asked about;
 * saving a PDF goes straight to the renderer.
 */
#include "reportpreview.h"

#include "printer_paper.h"

#include "report/reportrender.h"

#include "core/error.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>

ReportPreviewDialog::ReportPreviewDialog(const ReportRenderer &renderer, QWidget *parent)
    : QDialog(parent), m_renderer(renderer), m_printer(QPrinter::HighResolution)
{
    setObjectName(QStringLiteral("ReportPreviewDialog"));
    setWindowTitle(QStringLiteral("印刷プレビュー - %1").arg(renderer.definition().shownTitle()));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // The preview printer takes the report's layout and full-page mode, so the pages shown are
    // laid out as the printed ones.
    m_printer.setPageLayout(renderer.pageLayout());
    m_printer.setFullPage(true);
    m_printer.setDocName(renderer.definition().shownTitle());

    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction *print = bar->addAction(QStringLiteral("印刷"), this, &ReportPreviewDialog::printPages);
    print->setObjectName(QStringLiteral("actionPrint"));
    QAction *pdf = bar->addAction(QStringLiteral("PDF保存"), this, &ReportPreviewDialog::savePdfAsked);
    pdf->setObjectName(QStringLiteral("actionSavePdf"));
    bar->addSeparator();
    QAction *prev = bar->addAction(QStringLiteral("前頁"));
    QAction *next = bar->addAction(QStringLiteral("次頁"));
    m_pageLabel = new QLabel(bar);
    m_pageLabel->setMinimumWidth(80);
    m_pageLabel->setAlignment(Qt::AlignCenter);
    bar->addWidget(m_pageLabel);
    bar->addSeparator();
    QAction *fitPage = bar->addAction(QStringLiteral("全体"));
    QAction *fitWidth = bar->addAction(QStringLiteral("幅に合わせる"));
    QAction *zoomIn = bar->addAction(QStringLiteral("拡大"));
    QAction *zoomOut = bar->addAction(QStringLiteral("縮小"));
    bar->addSeparator();
    QAction *closeAct = bar->addAction(QStringLiteral("閉じる"), this, &QDialog::accept);
    closeAct->setObjectName(QStringLiteral("actionClose"));

    m_view = new QPrintPreviewWidget(&m_printer, this);
    // Called on every refresh, so each update draws the whole report again.
    connect(m_view, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *printer) { m_renderer.render(printer); });
    connect(m_view, &QPrintPreviewWidget::previewChanged, this, &ReportPreviewDialog::updatePageLabel);
    // The label is updated here as well as on previewChanged, because a page change alone is not
    // reported through that signal.
    connect(prev, &QAction::triggered, this, [this] { m_view->setCurrentPage(m_view->currentPage() - 1); updatePageLabel(); });
    connect(next, &QAction::triggered, this, [this] { m_view->setCurrentPage(m_view->currentPage() + 1); updatePageLabel(); });
    connect(fitPage, &QAction::triggered, m_view, &QPrintPreviewWidget::fitInView);
    connect(fitWidth, &QAction::triggered, m_view, &QPrintPreviewWidget::fitToWidth);
    connect(zoomIn, &QAction::triggered, m_view, [this] { m_view->zoomIn(); });
    connect(zoomOut, &QAction::triggered, m_view, [this] { m_view->zoomOut(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_view, 1);
    resize(900, 760);
    // The pages are built first so that fitInView and the label work on the real page count.
    m_view->updatePreview();
    m_view->fitInView();
    updatePageLabel();
}

int ReportPreviewDialog::pageCount() const { return m_view->pageCount(); }

int ReportPreviewDialog::currentPage() const { return m_view->currentPage(); }

void ReportPreviewDialog::updatePageLabel()
{
    // Shows the current page over the total, such as "2 / 5".
    m_pageLabel->setText(QStringLiteral("%1 / %2").arg(m_view->currentPage()).arg(m_view->pageCount()));
}

void ReportPreviewDialog::savePdf(const QString &path) { m_renderer.writePdf(path); }

void ReportPreviewDialog::savePdfAsked()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Proposes the report title as a PDF file in the user's documents folder.
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("PDF保存"),
                                                dir + QLatin1Char('/') + m_renderer.definition().shownTitle() + QStringLiteral(".pdf"),
                                                QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    // A name typed without the extension gets it: "名簿" becomes "名簿.pdf", while "名簿.PDF" is kept as
    // typed.
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    // An AppError from writing the file is shown as a warning, and the preview stays open.
    try {
        savePdf(path);
    } catch (const AppError &e) {
        QMessageBox::warning(this, QStringLiteral("PDF保存"), e.message());
    }
}

void ReportPreviewDialog::printPages()
{
    // A printer separate from the preview's, so choices made in the print dialog leave the preview
    // unchanged.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(m_renderer.pageLayout());
    printer.setFullPage(true);
    printer.setDocName(m_renderer.definition().name);
    QPrintDialog dlg(&printer, this);
    dlg.setWindowTitle(QStringLiteral("印刷"));
    // The page range offered runs from 1 to the report's page count.
    dlg.setMinMax(1, m_renderer.pageCount());
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The dialog may have chosen other paper: said before printing; the
    // report keeps its own size.
    if (printerpaper::print(printer, m_renderer, printer.pageRanges()) == printerpaper::Result::Failed)
        QMessageBox::warning(this, QStringLiteral("印刷"), QStringLiteral("印刷を開始できません。"));
}
