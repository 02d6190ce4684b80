#pragma once
// Reading a written PDF back through poppler's tools: its words with their
// places in millimetres, its page sizes, and a page as an image.
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

namespace pdfread {

struct Word {
    QString text;
    QRectF mm;  // on the page, from its upper left corner
};

// A poppler tool's standard output (a warning when it is missing).
QByteArray tool(const QString &program, const QStringList &args);
QList<Word> words(const QString &pdf, int page);
QSizeF pageSizeMm(const QString &pdf, int page);
int pages(const QString &pdf);
// The page drawn in grey at dpi dots per inch.
QImage image(const QString &pdf, int page, int dpi);
// Whether the image has ink (darker than mid-grey) within radiusMm of a point (mm).
bool inkNear(const QImage &img, int dpi, QPointF mm, double radiusMm);

}  // namespace pdfread
