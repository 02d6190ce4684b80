/*
 * Reads a PDF back by running poppler's command-line tools and parsing what they print:
 * pdftotext's bounding-box HTML for words, pdfinfo for the page count and sizes, and pdftoppm for
 * a grey image of a page. Each page query passes the same -f/-l pair so that the tool handles that
 * page alone, and positions are converted from points to millimetres.
 */
#include "pdf_read.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace pdfread {

QByteArray tool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // A tool that cannot start gives an empty result, so callers get no words, an empty size, -1
    // pages or a null image instead of an error.
    if (!p.waitForStarted()) {
        qWarning("%s is missing (poppler-utils; scripts/deps.sh installs it)", qPrintable(program));
        return {};
    }
    // The -1 means no time limit: the call waits however long the tool runs.
    p.waitForFinished(-1);
    return p.readAllStandardOutput();
}

namespace {

QStringList pageArgs(int page) { return {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page)}; }

// Points are 1/72 inch, so an A4 width of 595.28 pt becomes 595.28 × 25.4 / 72 ≈ 210 mm.
constexpr double kPtToMm = 25.4 / 72;

}  // namespace

QList<Word> words(const QString &pdf, int page)
{
    const QString html = QString::fromUtf8(tool(QStringLiteral("pdftotext"), pageArgs(page) + QStringList{QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    // Each match is one word element: captures 1 to 4 are the box corners in points, and capture 5
    // is the text as it stands between the tags.
    static const QRegularExpression re(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<Word> out;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out.append({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()) * kPtToMm,
                                          QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()) * kPtToMm)});
    }
    return out;
}

QSizeF pageSizeMm(const QString &pdf, int page)
{
    const QString out = QString::fromUtf8(tool(QStringLiteral("pdfinfo"), pageArgs(page) + QStringList{pdf}));
    // The page number in the pattern picks the "Page N size:" line of the requested page.
    const auto m = QRegularExpression(QStringLiteral("Page\\s+%1 size:\\s+([\\d.]+) x ([\\d.]+) pts").arg(page)).match(out);
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) * kPtToMm : QSizeF();
}

int pages(const QString &pdf)
{
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(tool(QStringLiteral("pdfinfo"), {pdf})));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QImage image(const QString &pdf, int page, int dpi)
{
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("page"));
    // -singlefile drops the page-number suffix, so the output is exactly base.pgm; it is loaded
    // before dir removes the folder.
    tool(QStringLiteral("pdftoppm"), pageArgs(page) + QStringList{QStringLiteral("-gray"), QStringLiteral("-r"), QString::number(dpi),
                                                                 QStringLiteral("-singlefile"), pdf, base});
    return QImage(base + QStringLiteral(".pgm"));
}

bool inkNear(const QImage &img, int dpi, QPointF mm, double radiusMm)
{
    // k is pixels per millimetre. At 300 dpi k ≈ 11.81, so a 0.5 mm radius gives r = 5, and the
    // point (10, 20) mm maps to pixel (118, 236).
    const double k = dpi / 25.4;
    const int r = std::max(1, int(radiusMm * k));
    const QPoint c = (mm * k).toPoint();
    // The search covers the square around c, not a circle; valid() skips pixels that fall outside
    // the image.
    for (int y = c.y() - r; y <= c.y() + r; ++y)
        for (int x = c.x() - r; x <= c.x() + r; ++x)
            if (img.valid(x, y) && qGray(img.pixel(x, y)) < 128)
                return true;
    return false;
}

}  // namespace pdfread
