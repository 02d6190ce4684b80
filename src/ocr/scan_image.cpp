/*
 * Loads a card file as page pictures bounded in size for reading, and encodes a card picture as
 * the JPEG that is kept. A PDF is recognised by its signature and rendered page by page through
 * Poppler when that is built in. Any other file goes through QImageReader one image at a time:
 * decoded scaled down when larger than kMaxLongSide, converted to RGB32, and refused by checked()
 * when unreadable or too small.
 */
#include "ocr/scan_image.h"

#include "core/error.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#if __has_include(<poppler/qt6/poppler-qt6.h>)
#include <poppler/qt6/poppler-qt6.h>
#define MEISI_HAVE_POPPLER 1
#endif

#include <algorithm>
#include <memory>

namespace scan {

namespace {

QString name(const QString &path) { return QFileInfo(path).fileName(); }

// The most pixels a reader that cannot scale while decoding may read whole
// (8-bit grey after the read would still be this many bytes times four).
constexpr qint64 kMaxUnscaledPixels = 40'000'000;

QImage checked(QImage img, const QString &path)
{
    // A null picture throws, and so does a short side under kMinShortSide, with the size named in
    // the message.
    if (img.isNull())
        throw AppError(QStringLiteral("%1 を画像として読めません。").arg(name(path)));
    if (std::min(img.width(), img.height()) < kMinShortSide)
        throw AppError(QStringLiteral("%1 は小さすぎて名刺を読み取れません（%2×%3 画素）。")
                           .arg(name(path))
                           .arg(img.width())
                           .arg(img.height()));
    return img;
}

QList<QImage> pdfPages(const QString &path)
{
#ifdef MEISI_HAVE_POPPLER
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(path);
    // A document Poppler cannot open, or a locked one, throws; pages it cannot give are skipped,
    // but a document left with none throws.
    if (!doc || doc->isLocked())
        throw AppError(QStringLiteral("%1 を PDF として読めません。").arg(name(path)));
    QList<QImage> pages;
    for (int i = 0; i < doc->numPages(); ++i) {
        std::unique_ptr<Poppler::Page> page = doc->page(i);
        if (!page)
            continue;
        const QSizeF pt = page->pageSizeF();  // points
        // 300 dpi unless the long side would pass kMaxLongSide, in which case the dpi is lowered
        // to make it exactly kMaxLongSide; an A4 page's 842 points give about 3,508 pixels at 300
        // dpi.
        double dpi = 300;
        const double longPt = std::max(pt.width(), pt.height());
        if (longPt > 0 && longPt / 72.0 * dpi > kMaxLongSide)
            dpi = kMaxLongSide * 72.0 / longPt;
        pages << checked(page->renderToImage(dpi, dpi), path);
    }
    if (pages.isEmpty())
        throw AppError(QStringLiteral("%1 にはページがありません。").arg(name(path)));
    return pages;
#else
    throw AppError(QStringLiteral("%1: この環境では PDF を読めません。").arg(name(path)));
#endif
}

// The size a picture larger than kMaxLongSide is read at. A JPEG decodes at
// k/8 of its size without ever holding the whole picture: asked for exactly
// that size, it is not scaled again after the decode (asked for any other,
// it would be decoded larger and then scaled, both held at once).
QSize decodedSize(const QSize &size, bool jpeg)
{
    const int longSide = std::max(size.width(), size.height());
    if (jpeg) {
        // k = floor(8 × kMaxLongSide / longSide), at most 7 since only larger pictures come here.
        // A long side 3.5 times the limit gives k = 2, so each side decodes at a quarter, rounded
        // up, under the limit. Beyond eight times, k is 0 and the plain fit is used.
        const int k = int(8LL * kMaxLongSide / longSide);
        if (k >= 1)
            return {int((qint64(size.width()) * k + 7) / 8), int((qint64(size.height()) * k + 7) / 8)};
    }
    return size.scaled(kMaxLongSide, kMaxLongSide, Qt::KeepAspectRatio);
}

}  // namespace

QList<QImage> loadPages(const QString &path)
{
    QFileInfo fi(path);
    if (!fi.exists() || !fi.isFile())
        throw AppError(QStringLiteral("%1 が見つかりません。").arg(path));
    if (fi.size() == 0)
        throw AppError(QStringLiteral("%1 は空のファイルです。").arg(name(path)));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("%1 を開けません。").arg(name(path)));
    // A PDF is known by its first five bytes; peek reads them without consuming them.
    if (f.peek(5) == "%PDF-")
        return pdfPages(path);
    f.close();

    QList<QImage> pages;
    QImageReader reader(path);
    reader.setAutoTransform(true);  // a phone's photo stands as it was taken
    if (!reader.canRead())
        throw AppError(QStringLiteral("%1 を画像として読めません。").arg(name(path)));
    do {
        const QSize size = reader.size();
        if (size.isEmpty())
            throw AppError(QStringLiteral("%1 を画像として読めません。").arg(name(path)));
        const int longSide = std::max(size.width(), size.height());
        if (longSide > kMaxLongSide) {
            // A format that cannot decode scaled would hold every pixel, so one above
            // kMaxUnscaledPixels is refused rather than read and shrunk.
            if (!reader.supportsOption(QImageIOHandler::ScaledSize) &&
                qint64(size.width()) * size.height() > kMaxUnscaledPixels)
                throw AppError(QStringLiteral("%1 は大きすぎます（%2×%3 画素）。JPEG にするか、縮小してから読み取ってください。")
                                   .arg(name(path))
                                   .arg(size.width())
                                   .arg(size.height()));
            reader.setScaledSize(decodedSize(size, reader.format() == "jpeg"));
        }
        QImage img = reader.read();
        if (img.isNull())
            throw AppError(QStringLiteral("%1 を画像として読めません（%2）。").arg(name(path), reader.errorString()));
        // A reader that ignores the scaled size can still return more than kMaxLongSide, so the
        // result is scaled down once more.
        if (std::max(img.width(), img.height()) > kMaxLongSide)
            img = img.scaled(QSize(kMaxLongSide, kMaxLongSide), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        pages << checked(img.convertToFormat(QImage::Format_RGB32), path);
    } while (reader.jumpToNextImage());
    return pages;
}

QByteArray keptJpeg(const QImage &image)
{
    QImage img = image;
    // Only larger pictures shrink to kKeptLongSide; smaller ones are encoded at their own size.
    if (std::max(img.width(), img.height()) > kKeptLongSide)
        img = img.scaled(QSize(kKeptLongSide, kKeptLongSide), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, "jpeg");
    w.setQuality(kKeptQuality);
    w.setOptimizedWrite(true);
    // A failed write throws instead of returning an empty array.
    if (!w.write(img.convertToFormat(QImage::Format_RGB32)))
        throw AppError(QStringLiteral("名刺の画像を JPEG にできません（%1）。").arg(w.errorString()));
    return out;
}

}  // namespace scan
