#pragma once
// Draws the pages of one report run with QPainter at exact millimetre sizes,
// onto whatever paged device prints them: a PDF file, a printer, the preview.
#include "reportdef.h"

#include <QDate>
#include <QHash>
#include <QPageLayout>
#include <QPageRanges>

class QPagedPaintDevice;
class ReportDataSource;

class ReportRenderer {
public:
    // params: keys in lower case. source may be null for a report without rows;
    // it must stay unchanged while the renderer is used.
    ReportRenderer(const ReportDefinition &def, const ReportDataSource *source,
                   QHash<QString, QString> params, QDate printDate);

    const ReportDefinition &definition() const { return m_def; }
    // Every position moves by this many millimetres (printer calibration).
    void setOffsetMm(QPointF offset) { m_offset = offset; }
    int pageCount() const { return m_pages; }
    QPageLayout pageLayout() const;

    // Draws the pages (those in ranges, or all) onto a device whose page layout
    // is already set. Never throws: everything was checked before. False when
    // the device cannot be painted on.
    bool render(QPagedPaintDevice *device, const QPageRanges &ranges = {}) const;

    // Throws AppError when the file cannot be written.
    void writePdf(const QString &path) const;

    // Rows whose blocks do not fit their boxes even at the smallest size
    // allowed, told before printing rather than cut on the page.
    QList<int> rowsThatDoNotFit() const;

    // The text a field value prints as (booleans, zero, fixed-width padding).
    static QString formatField(const ReportItem &item, const QVariant &value);

private:
    QString textOf(const ReportItem &item, int row, int page) const;
    void drawItem(class QPainter &p, const ReportItem &item, QPointF offsetMm, int row, int page) const;
    void drawText(class QPainter &p, const ReportItem &item, const QRectF &rectMm, const QString &text) const;
    QList<std::pair<const ReportItem *, QString>> paragraphs(const ReportItem &item, int row, int page) const;
    void drawBlock(class QPainter &p, const ReportItem &item, const QRectF &rectMm, int row, int page) const;

    ReportDefinition m_def;
    const ReportDataSource *m_source;
    QHash<QString, QString> m_params;
    QDate m_date;
    int m_rows = 0;
    int m_pages = 0;
    mutable double m_dpiX = 72, m_dpiY = 72;
    QPointF m_offset;
};
