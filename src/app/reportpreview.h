#pragma once
// The report engine's default destination: a preview of the pages from which
// the user prints them or saves them as a PDF file.
#include <QDialog>
#include <QPrinter>

class QLabel;
class QPrintPreviewWidget;
class ReportRenderer;

class ReportPreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReportPreviewDialog(const ReportRenderer &renderer, QWidget *parent = nullptr);

    int pageCount() const;
    int currentPage() const;
    // Throws AppError when the file cannot be written.
    void savePdf(const QString &path);

public slots:
    void printPages();    // "印刷": the print dialog, then the printer
    void savePdfAsked();  // "PDF保存": asks for the file name

private:
    void updatePageLabel();

    const ReportRenderer &m_renderer;
    QPrinter m_printer;
    QPrintPreviewWidget *m_view = nullptr;
    QLabel *m_pageLabel = nullptr;
};
