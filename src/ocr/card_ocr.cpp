#include "ocr/card_ocr.h"

#include "core/error.h"

#include <QDir>
#include <QPainter>
#include <QRegularExpression>
#include <QTransform>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/osdetect.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace scan {

namespace {

// Leptonica's images are freed through a pointer to the pointer.
struct PixPtr {
    PIX *p = nullptr;
    PixPtr() = default;
    explicit PixPtr(PIX *x) : p(x) {}
    ~PixPtr() { pixDestroy(&p); }
    PixPtr(const PixPtr &) = delete;
    PixPtr &operator=(PixPtr &&o) noexcept
    {
        std::swap(p, o.p);
        return *this;
    }
    operator PIX *() const { return p; }
};

PIX *toGreyPix(const QImage &img)
{
    const QImage g = img.convertToFormat(QImage::Format_Grayscale8);
    PIX *pix = pixCreate(g.width(), g.height(), 8);
    l_uint32 *data = pixGetData(pix);
    const int wpl = pixGetWpl(pix);
    for (int y = 0; y < g.height(); ++y) {
        const uchar *src = g.constScanLine(y);
        l_uint32 *line = data + qsizetype(y) * wpl;
        for (int x = 0; x < g.width(); ++x)
            SET_DATA_BYTE(line, x, src[x]);
    }
    pixSetResolution(pix, 300, 300);
    return pix;
}

// Otsu's threshold of an 8-bit picture.
int otsu(PIX *grey)
{
    std::array<double, 256> h{};
    const int w = pixGetWidth(grey), hh = pixGetHeight(grey), wpl = pixGetWpl(grey);
    const l_uint32 *data = pixGetData(grey);
    for (int y = 0; y < hh; ++y)
        for (int x = 0; x < w; ++x)
            h[GET_DATA_BYTE(data + qsizetype(y) * wpl, x)] += 1;
    const double total = double(w) * hh;
    double sum = 0;
    for (int i = 0; i < 256; ++i)
        sum += i * h[i];
    double sumB = 0, wB = 0, best = -1;
    int t = 128;
    for (int i = 0; i < 256; ++i) {
        wB += h[i];
        if (wB == 0)
            continue;
        const double wF = total - wB;
        if (wF == 0)
            break;
        sumB += i * h[i];
        const double mB = sumB / wB, mF = (sum - sumB) / wF;
        const double between = wB * wF * (mB - mF) * (mB - mF);
        if (between > best) {
            best = between;
            t = i;
        }
    }
    return t;
}

// The box of the largest bright region (the card's paper) of a picture,
// in the picture's coordinates; the whole picture when nothing stands out.
QRect paperBox(const QImage &img)
{
    const double f = std::min(1.0, 600.0 / std::max(img.width(), img.height()));
    const QImage small = img.scaled(std::max(1, int(img.width() * f)), std::max(1, int(img.height() * f)),
                                    Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    PixPtr grey(toGreyPix(small));
    const int t = otsu(grey);
    // Bright pixels are the foreground of the mask.
    PixPtr mask(pixThresholdToBinary(grey, t + 1));
    pixInvert(mask, mask);
    BOXA *boxes = pixConnCompBB(mask, 8);
    QRect best;
    qint64 bestArea = 0;
    for (int i = 0; i < boxaGetCount(boxes); ++i) {
        l_int32 x, y, w, h;
        boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h);
        if (qint64(w) * h > bestArea) {
            bestArea = qint64(w) * h;
            best = QRect(x, y, w, h);
        }
    }
    boxaDestroy(&boxes);
    const qint64 all = qint64(small.width()) * small.height();
    // A region much smaller than the picture is a card on a desk; one that
    // fills it (a scan) or a tiny one (no card) leaves the picture whole.
    if (bestArea < all / 8 || bestArea > all * 92 / 100)
        return img.rect();
    const QRect r(int(best.x() / f), int(best.y() / f), int(best.width() / f), int(best.height() / f));
    return r.adjusted(-2, -2, 2, 2).intersected(img.rect());
}

// The colour of the picture's edge (the desk, or the scanner's white).
QColor edgeColour(const QImage &img)
{
    QList<int> r, g, b;
    const int n = 40;
    for (int i = 0; i < n; ++i) {
        const int x = (img.width() - 1) * i / (n - 1), y = (img.height() - 1) * i / (n - 1);
        for (const QPoint p : {QPoint(x, 0), QPoint(x, img.height() - 1), QPoint(0, y), QPoint(img.width() - 1, y)}) {
            const QRgb c = img.pixel(p);
            r << qRed(c);
            g << qGreen(c);
            b << qBlue(c);
        }
    }
    auto median = [](QList<int> &v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    return QColor(median(r), median(g), median(b));
}

// The card is straightened at this size, then brought to the size it is read
// and kept at (1,200 pixels on its long side).
constexpr int kWorkLongSide = 1800;

// The part r of img, at most longSide on its long side. A 32-bit picture is
// scaled straight from its own pixels, without a copy of the part.
QImage cutScaled(const QImage &img, const QRect &r, int longSide)
{
    const int l = std::max(r.width(), r.height());
    if (l <= longSide)
        return img.copy(r);
    const double f = double(longSide) / l;
    const QSize to(std::max(1, int(r.width() * f)), std::max(1, int(r.height() * f)));
    if (img.depth() != 32)
        return img.copy(r).scaled(to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage part(img.constBits() + qsizetype(r.y()) * img.bytesPerLine() + qsizetype(r.x()) * 4, r.width(), r.height(),
                      img.bytesPerLine(), img.format());
    return part.scaled(to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage rotated(const QImage &img, double degrees, const QColor &fill)
{
    QTransform t;
    t.rotate(degrees);
    const QRect target = t.mapRect(QRectF(img.rect())).toAlignedRect();
    QImage out(target.size(), QImage::Format_RGB32);
    out.fill(fill);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(-target.topLeft());
    p.setTransform(t, true);
    p.drawImage(0, 0, img);
    return out;
}

// The standard deviation of the greys: a blank picture has next to none.
double contrast(const QImage &img)
{
    const QImage g = img.scaled(300, 300, Qt::KeepAspectRatio).convertToFormat(QImage::Format_Grayscale8);
    double sum = 0, sq = 0;
    for (int y = 0; y < g.height(); ++y)
        for (int x = 0; x < g.width(); ++x) {
            const double v = g.constScanLine(y)[x];
            sum += v;
            sq += v * v;
        }
    const double n = double(g.width()) * g.height();
    return std::sqrt(std::max(0.0, sq / n - (sum / n) * (sum / n)));
}

// The threshold moved this many percent of the way to the paper's white.
// The thin strokes of small vertical type (a Mincho kanji's horizontals, a
// digit's serifs) fade first on a soft picture; a lighter threshold keeps them.
constexpr int kVerticalLighter = 50;

// The desk around a turned card in a binarised picture: the dark that
// touches the picture's edges.
PIX *deskOf(PIX *bin)
{
    PixPtr seed(pixCreate(pixGetWidth(bin), pixGetHeight(bin), 1));
    pixSetOrClearBorder(seed, 1, 1, 1, 1, PIX_SET);
    pixAnd(seed, seed, bin);
    return pixSeedfillBinary(nullptr, seed, bin, 8);
}

PIX *binarised(const QImage &card, int lighter = 0)
{
    PixPtr grey(toGreyPix(card));
    // Uneven light (a photo) evened out first, then one threshold.
    PixPtr norm(pixBackgroundNormSimple(grey, nullptr, nullptr));
    // A 3x3 mean first: the grain of a photo or a JPEG does not become specks.
    PixPtr smooth(pixBlockconv(norm ? norm.p : grey.p, 1, 1));
    PIX *src = smooth ? smooth.p : norm ? norm.p : grey.p;
    int t = std::min(otsu(src) + 1, 200);
    if (lighter > 0)
        t = std::min(t + (200 - t) * lighter / 100, 200);
    PIX *bin = pixThresholdToBinary(src, t);
    // The desk around a turned card is no writing: its edges would count as lines.
    PixPtr desk(deskOf(bin));
    if (desk)
        pixSubtract(bin, bin, desk);
    return bin;
}

// The card's greys for the reader, light evened out and the desk around a
// turned card made white: the reader's own threshold and its line model
// see the grey edges of small type a fixed threshold loses.
PIX *greyForReading(const QImage &card)
{
    PixPtr grey(toGreyPix(card));
    PIX *norm = pixBackgroundNormSimple(grey, nullptr, nullptr);
    if (!norm)
        return pixClone(grey);
    PixPtr bin(pixThresholdToBinary(norm, std::min(otsu(norm) + 1, 200)));
    PixPtr desk(deskOf(bin));
    if (desk)
        pixSetMasked(norm, desk, 0xff);
    return norm;
}

// A line cut out and enlarged: Otsu's threshold of its own greys (the
// background evening of a whole card needs more room than a line has).
PIX *binarisedLine(const QImage &line)
{
    PixPtr grey(toGreyPix(line));
    PixPtr smooth(pixBlockconv(grey, 1, 1));
    PIX *src = smooth ? smooth.p : grey.p;
    return pixThresholdToBinary(src, otsu(src) + 1);
}

// The skew of a card's writing: of its lines, or on a portrait card of its
// columns (縦書き has no lines across the card to measure). The columns'
// measure peaks less sharply, so a lower confidence is taken there.
bool skewOf(PIX *bin, bool portrait, l_float32 *angle)
{
    l_float32 a = 0, c = 0;
    if (pixFindSkew(bin, &a, &c) == 0 && c > 2.0f) {
        *angle = a;
        return true;
    }
    if (!portrait)
        return false;
    PixPtr turned(pixRotateOrth(bin, 1));
    return turned && pixFindSkew(turned, angle, &c) == 0 && c > 1.15f;
}

// Japanese lines come back with blanks between the characters; a blank
// stays only between two Latin letters or digits.
QString joinedText(const QString &raw)
{
    QString s = raw.simplified();
    QString out;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == u' ') {
            const QChar a = i > 0 ? s[i - 1] : QChar(), b = i + 1 < s.size() ? s[i + 1] : QChar();
            const bool latinA = a.unicode() < 0x2000, latinB = b.unicode() < 0x2000;
            if (!(latinA && latinB))
                continue;
        }
        out += s[i];
    }
    return out;
}

// A line that may hold a phone number, a mail or a web address: Latin
// letters and digits make much of it, or it carries such a label.
bool looksLatin(const QString &text)
{
    static const QStringList labels{QStringLiteral("TEL"), QStringLiteral("FAX"), QStringLiteral("携帯"),
                                    QStringLiteral("@"), QStringLiteral("http"), QStringLiteral("www"),
                                    QStringLiteral("mail"), QStringLiteral("Mobile"), QStringLiteral("〒")};
    for (const QString &l : labels)
        if (text.contains(l, Qt::CaseInsensitive))
            return true;
    int latin = 0, all = 0;
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        ++all;
        latin += c.unicode() < 0x80 && c.isLetterOrNumber();
    }
    return all >= 6 && latin * 2 >= all;
}

// A line's picture for reading alone: cut with a margin from the grey card
// and enlarged so that its writing stands about kLatinLineHeight pixels tall
// (small type read at its own size loses dots and mixes 0 with 9).
constexpr int kLatinLineHeight = 56;

QImage lineCut(const QImage &card, const QRect &box)
{
    const int m = std::max(4, box.height() / 4);
    const QRect r = box.adjusted(-m, -m, m, m).intersected(card.rect());
    const double f = std::clamp(double(kLatinLineHeight) / std::max(1, box.height()), 1.0, 4.0);
    return card.copy(r).convertToFormat(QImage::Format_Grayscale8)
        .scaled(int(r.width() * f), int(r.height() * f), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

struct CardOcr::Impl {
    tesseract::TessBaseAPI horizontal, vertical, osd, latin;
    bool haveOsd = false, haveLatin = false;

    // Writing the page's reading passed over (a small line beside a large
    // one is at times dropped by the layout analysis): the ink outside every
    // line read, gathered into lines and read one by one.
    void readMissed(const QImage &card, QList<Line> &lines)
    {
        PixPtr bin(binarised(card));
        if (!bin)
            return;
        const int w = pixGetWidth(bin), h = pixGetHeight(bin);
        for (const Line &l : lines) {
            const QRect r = l.box.adjusted(-4, -4, 4, 4).intersected(QRect(0, 0, w, h));
            pixRasterop(bin, r.x(), r.y(), r.width(), r.height(), PIX_CLR, nullptr, 0, 0);
        }
        // The characters of a line joined, lines kept apart.
        PixPtr joined(pixCloseBrick(nullptr, bin, 31, 1));
        if (!joined)
            return;
        BOXA *boxes = pixConnCompBB(joined, 8);
        const int n = boxes ? boxaGetCount(boxes) : 0;
        for (int i = 0; i < n; ++i) {
            l_int32 x, y, bw, bh;
            boxaGetBoxGeometry(boxes, i, &x, &y, &bw, &bh);
            // Type of about 6 points and more, a line of two characters or more.
            if (bh < 16 || bh > h / 4 || bw < bh * 3 / 2 || bw > w * 9 / 10)
                continue;
            const QRect box(x, y, bw, bh);
            const int m = std::max(4, bh / 4);
            const QRect cut = box.adjusted(-m, -m, m, m).intersected(card.rect());
            PixPtr part(binarised(card.copy(cut)));
            double conf = 0;
            Line l;
            l.text = readLine(horizontal, part, &conf);
            l.confidence = int(std::lround(conf));
            l.box = box;
            if (l.text.size() < 2 || l.confidence < 60)
                continue;
            // In its place from the top.
            qsizetype at = 0;
            while (at < lines.size() && lines[at].box.top() <= box.top())
                ++at;
            lines.insert(at, l);
        }
        boxaDestroy(&boxes);
    }

    // Lines that look Latin read again with the Latin model, enlarged.
    void reReadLatin(const QImage &card, QList<Line> &lines)
    {
        if (!haveLatin)
            return;
        for (Line &l : lines) {
            if (!looksLatin(l.text) || l.box.isEmpty())
                continue;
            PixPtr bin(binarisedLine(lineCut(card, l.box)));
            double conf = 0;
            l.latin = readLine(latin, bin, &conf, QStringLiteral(" "));
            l.latinConfidence = int(std::lround(conf));
        }
    }

    // A column of vertical writing cut into characters (pieces of one
    // character, as in 二 or 三, joined while they fit in a square) and set
    // as a row, read with the horizontal model, which knows kanji better
    // than the vertical one does at a name's size. A wide gap (between
    // family and given name) stays a gap. Empty when it holds one
    // character or more than maxCells.
    QString columnAsRow(const QImage &card, const QRect &box, int maxCells, double *conf)
    {
        *conf = 0;
        const QRect r = box.adjusted(-4, -4, 4, 4).intersected(card.rect());
        const QImage col = card.copy(r);
        PixPtr b(binarised(col, kVerticalLighter));
        const int w = pixGetWidth(b), h = pixGetHeight(b);
        // Rows with ink, as runs.
        QList<std::pair<int, int>> runs;
        int inkLeft = w, inkRight = -1;
        for (int y = 0, start = -1; y <= h; ++y) {
            bool ink = false;
            if (y < h)
                for (int x = 0; x < w; ++x) {
                    l_uint32 v = 0;
                    pixGetPixel(b, x, y, &v);
                    if (v) {
                        ink = true;
                        inkLeft = std::min(inkLeft, x);
                        inkRight = std::max(inkRight, x);
                    }
                }
            if (ink && start < 0)
                start = y;
            else if (!ink && start >= 0) {
                runs.append({start, y});
                start = -1;
            }
        }
        if (runs.isEmpty() || inkRight < inkLeft)
            return {};
        const int em = inkRight - inkLeft + 1;
        QList<std::pair<int, int>> cells;
        for (const auto &run : runs) {
            if (!cells.isEmpty() && run.second - cells.last().first <= em * 11 / 10)
                cells.last().second = run.second;
            else
                cells.append(run);
        }
        if (cells.size() < 2 || cells.size() > maxCells)
            return {};
        QImage row(int(cells.size()) * em * 13 / 10 + em * 2, em * 2, QImage::Format_RGB32);
        row.fill(Qt::white);
        {
            QPainter p(&row);
            int x = em / 2;
            for (int i = 0; i < cells.size(); ++i) {
                if (i > 0 && cells[i].first - cells[i - 1].second > em * 6 / 10)
                    x += em * 7 / 10;  // the gap between the names
                const int ch = cells[i].second - cells[i].first;
                int left = w, right = -1;
                for (int y = cells[i].first; y < cells[i].second; ++y)
                    for (int xx = inkLeft; xx <= inkRight; ++xx) {
                        l_uint32 v = 0;
                        pixGetPixel(b, xx, y, &v);
                        if (v) {
                            left = std::min(left, xx);
                            right = std::max(right, xx);
                        }
                    }
                const int inkW = right - left + 1;
                if (right >= left && inkW * 100 < em * 22 && ch * 2 > em) {
                    // A bare upright stroke is a hyphen or a long bar set
                    // vertically: laid down, it reads as one.
                    p.fillRect(x + (em - ch) / 2, em - inkW / 2, ch, std::max(2, inkW), Qt::black);
                } else {
                    p.drawImage(QPoint(x, em / 2 + (em - ch) / 2), col, QRect(inkLeft, cells[i].first, em, ch));
                }
                x += em + em / 4;
            }
        }
        PixPtr rb(binarised(row));
        const QList<Line> got = recognise(horizontal, rb, tesseract::PSM_SINGLE_LINE, conf);
        return got.size() == 1 ? got[0].text : QString();
    }

    // The other columns of Japanese writing read as rows too; the surer
    // reading stands.
    void readColumnsAsRows(const QImage &card, QList<Line> &lines)
    {
        static const QRegularExpression latin(QStringLiteral("[@A-Za-z]{3}"));
        for (Line &l : lines) {
            if (l.confidence >= 90 || l.box.height() < l.box.width() * 3 || latin.match(l.text).hasMatch())
                continue;
            double conf = 0;
            const QString text = columnAsRow(card, l.box, 40, &conf);
            if (qEnvironmentVariableIsSet("MEISI_SCAN_DEBUG"))
                qInfo("column as row (%d) %s -> %s (%.0f)", l.confidence, qPrintable(l.text), qPrintable(text), conf);
            if (!text.isEmpty() && conf > l.confidence) {
                l.text = text;
                l.confidence = int(std::lround(conf));
            }
        }
    }

    // Columns of a vertical card that the page reading passed over (it
    // drops a large name column at times), found by the ink across the
    // card and read as rows.
    void addMissedColumns(const QImage &card, QList<Line> &lines)
    {
        PixPtr b(binarised(card, kVerticalLighter));
        const int w = pixGetWidth(b), h = pixGetHeight(b);
        QList<int> ink(w, 0);
        const l_uint32 *data = pixGetData(b);
        const int wpl = pixGetWpl(b);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (GET_DATA_BIT(data + qsizetype(y) * wpl, x))
                    ++ink[x];
        // Bands of columns with ink; the gaps inside a character (川, 八)
        // are narrower than those between columns.
        QList<std::pair<int, int>> bands;
        for (int x = 0; x < w; ++x) {
            if (ink[x] < 3)
                continue;
            if (!bands.isEmpty() && x - bands.last().second <= 6)
                bands.last().second = x + 1;
            else
                bands.append({x, x + 1});
        }
        for (const auto &[x1, x2] : bands) {
            if (x2 - x1 < 24)
                continue;
            int covered = 0;
            for (const Line &l : lines)
                covered += std::max(0, std::min(l.box.right() + 1, x2) - std::max(l.box.left(), x1));
            if (covered * 2 >= x2 - x1)
                continue;
            int top = h, bottom = -1;
            for (int y = 0; y < h; ++y)
                for (int x = x1; x < x2; ++x)
                    if (GET_DATA_BIT(data + qsizetype(y) * wpl, x)) {
                        top = std::min(top, y);
                        bottom = y;
                        break;
                    }
            if (bottom - top < (x2 - x1) * 2)
                continue;
            const QRect box(x1, top, x2 - x1, bottom - top + 1);
            double conf = 0;
            const QString text = columnAsRow(card, box, 8, &conf);
            if (qEnvironmentVariableIsSet("MEISI_SCAN_DEBUG"))
                qInfo("missed column %d..%d: %s (%.0f)", x1, x2, qPrintable(text), conf);
            // Unsure readings too: a name column is what fieldsOf looks for,
            // and a stray mark reads as no name.
            if (text.isEmpty() || conf < 30)
                continue;
            // In reading order: right to left.
            qsizetype at = 0;
            while (at < lines.size() && lines[at].box.center().x() > box.center().x())
                ++at;
            lines.insert(at, Line{text, int(std::lround(conf)), box});
        }
    }

    // The name on a vertical card (its largest column) read as a row.
    void readNameAsRow(const QImage &card, QList<Line> &lines)
    {
        int widest = -1;
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].box.height() >= lines[i].box.width() * 2 &&
                (widest < 0 || lines[i].box.width() > lines[widest].box.width()))
                widest = i;
        if (widest < 0)
            return;
        // The reader may give the column as several lines (family and given
        // name apart): all lines standing in the column are the name.
        QRect box = lines[widest].box;
        QList<int> parts;
        int partsConf = 100;
        for (int i = 0; i < lines.size(); ++i) {
            const QRect &o = lines[i].box;
            const int overlap = std::min(o.right(), box.right()) - std::max(o.left(), box.left());
            if (overlap * 10 >= std::min(o.width(), box.width()) * 6 && o.width() * 10 >= box.width() * 6) {
                parts << i;
                partsConf = std::min(partsConf, lines[i].confidence);
            }
        }
        for (const int i : parts)
            box = box.united(lines[i].box);
        double conf = 0;
        const QString text = columnAsRow(card, box, 8, &conf);
        if (qEnvironmentVariableIsSet("MEISI_SCAN_DEBUG"))
            qInfo("name as row (%d) %s (%.0f)", partsConf, qPrintable(text), conf);
        if (text.isEmpty() || (conf <= partsConf && conf < 85))
            return;
        Line &l = lines[widest];
        l.text = text;
        l.confidence = int(std::lround(conf));
        l.box = box;
        for (int k = int(parts.size()) - 1; k >= 0; --k)
            if (parts[k] != widest)
                lines.removeAt(parts[k]);
    }

    // Latin writing in a vertical card (a mail or web address, a Latin
    // word) lies on its side, turned a quarter clockwise: such a column is
    // read turned back with the Latin model. Its reading replaces the
    // vertical one when it is surer, or when it is the address it looks like.
    void readSideways(const QImage &card, QList<Line> &lines)
    {
        if (!haveLatin)
            return;
        static const QRegularExpression mailLike(QStringLiteral("^[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$"));
        static const QRegularExpression webLike(QStringLiteral("^(https?://|www\\.)[A-Za-z0-9./_%~?=&#:-]+$"));
        for (Line &l : lines) {
            // A column: tall and narrow; the name's or the company's large
            // kanji are read well enough and stay.
            if (l.box.height() < l.box.width() * 4 || l.confidence >= 80)
                continue;
            const QRect r = l.box.adjusted(-4, -4, 4, 4).intersected(card.rect());
            // Twice the size: small Latin type reads better with more pixels
            // to the letter.
            const QImage col = card.copy(r)
                                   .transformed(QTransform().rotate(-90).scale(2, 2), Qt::SmoothTransformation);
            PixPtr b(binarisedLine(col));
            double conf = 0;
            const QString text = readLine(latin, b, &conf).remove(u' ');
            if (text.isEmpty())
                continue;
            const QString dotted = QString(text).replace(u',', u'.');
            const bool form = mailLike.match(dotted).hasMatch() || webLike.match(dotted).hasMatch();
            if (qEnvironmentVariableIsSet("MEISI_SCAN_DEBUG"))
                qInfo("sideways (%d) %s (%.0f)", l.confidence, qPrintable(text), conf);
            if (form || (conf >= 75 && conf > l.confidence + 20)) {
                l.text = text;
                l.confidence = int(std::lround(conf));
            }
        }
    }

    // One line's picture read as a line: the pieces the reader gives, joined.
    QString readLine(tesseract::TessBaseAPI &api, PIX *bin, double *conf, const QString &sep = {})
    {
        QStringList parts;
        for (const Line &g : recognise(api, bin, tesseract::PSM_SINGLE_LINE, conf))
            parts << g.text;
        return parts.join(sep);
    }

    QList<Line> recognise(tesseract::TessBaseAPI &api, PIX *bin, tesseract::PageSegMode psm, double *meanConf)
    {
        api.SetPageSegMode(psm);
        api.SetImage(bin);
        api.SetSourceResolution(300);
        QList<Line> lines;
        if (api.Recognize(nullptr) != 0) {
            *meanConf = 0;
            return lines;
        }
        double confSum = 0;
        int chars = 0;
        std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
        if (it) {
            do {
                if (it->Empty(tesseract::RIL_TEXTLINE))
                    continue;
                std::unique_ptr<char[]> t(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                Line l;
                l.text = joinedText(QString::fromUtf8(t.get()));
                if (l.text.isEmpty())
                    continue;
                l.confidence = int(std::lround(it->Confidence(tesseract::RIL_TEXTLINE)));
                int x1, y1, x2, y2;
                it->BoundingBox(tesseract::RIL_TEXTLINE, &x1, &y1, &x2, &y2);
                l.box = QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1));
                confSum += double(l.confidence) * l.text.size();
                chars += int(l.text.size());
                lines << l;
            } while (it->Next(tesseract::RIL_TEXTLINE));
        }
        *meanConf = chars ? confSum / chars : 0;
        api.Clear();
        return lines;
    }

    // Degrees (0, 90, 180, 270) the card must turn clockwise to stand
    // upright, when the orientation model is sure of it.
    int orientation(PIX *bin)
    {
        if (!haveOsd)
            return 0;
        osd.SetImage(bin);
        int deg = 0;
        float conf = 0;
        const char *script = nullptr;
        float scriptConf = 0;
        const bool ok = osd.DetectOrientationScript(&deg, &conf, &script, &scriptConf);
        osd.Clear();
        if (!ok || conf < 1.5f)
            return 0;
        return (360 - deg) % 360;
    }
};

QString CardOcr::defaultTessdata()
{
    const QByteArray env = qgetenv("TESSDATA_PREFIX");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    for (const char *d : {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata",
                          "/usr/share/tessdata"})
        if (QDir(QString::fromLatin1(d)).exists(QStringLiteral("jpn.traineddata")))
            return QString::fromLatin1(d);
    return QStringLiteral("/usr/share/tesseract-ocr/5/tessdata");
}

CardOcr::CardOcr(const QString &tessdata) : d(std::make_unique<Impl>())
{
    // Leptonica's notes ("max found at sweep edge") are no message for the user.
    setMsgSeverity(L_SEVERITY_NONE);
    const QString dir = tessdata.isEmpty() ? defaultTessdata() : tessdata;
    const QByteArray path = QFile::encodeName(dir);
    auto need = [&](tesseract::TessBaseAPI &api, const char *lang) {
        if (api.Init(path.constData(), lang, tesseract::OEM_LSTM_ONLY) != 0)
            throw AppError(QStringLiteral("文字認識のデータ（%1）がありません: %2").arg(QString::fromLatin1(lang), dir));
        // Cards carry no dictionary words; keep the engine from guessing them.
        api.SetVariable("load_system_dawg", "0");
        api.SetVariable("load_freq_dawg", "0");
        api.SetVariable("debug_file", "/dev/null");
    };
    need(d->horizontal, "jpn");
    need(d->vertical, "jpn_vert");
    d->haveLatin = d->latin.Init(path.constData(), "eng", tesseract::OEM_LSTM_ONLY) == 0;
    if (d->haveLatin) {
        d->latin.SetVariable("load_system_dawg", "0");
        d->latin.SetVariable("load_freq_dawg", "0");
        d->latin.SetVariable("debug_file", "/dev/null");
        d->latin.SetVariable("tessedit_char_whitelist",
                             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@.-_:/()+~%#&=?, ");
    }
    d->haveOsd = d->osd.Init(path.constData(), "osd", tesseract::OEM_TESSERACT_ONLY) == 0;
    if (d->haveOsd)
        d->osd.SetPageSegMode(tesseract::PSM_OSD_ONLY);
}

CardOcr::~CardOcr() = default;

Page CardOcr::read(QImage picture)
{
    Page page;
    const QColor fill = edgeColour(picture);
    // The card cut out at 1.5 times the size it is read at, and the photo
    // let go: a large photo is never copied or turned whole.
    QImage card = cutScaled(picture, paperBox(picture), kWorkLongSide);
    picture = QImage();

    // Straighten: the skew of the text lines, then the card found again on
    // the turned picture.
    {
        const double f = std::min(1.0, 1200.0 / std::max(card.width(), card.height()));
        PixPtr bin(binarised(card.scaled(int(card.width() * f), int(card.height() * f), Qt::IgnoreAspectRatio,
                                          Qt::SmoothTransformation)));

        l_float32 angle = 0;
        if (skewOf(bin, card.height() > card.width(), &angle) && std::fabs(angle) > 0.1f) {
            page.skew = angle;
            card = rotated(card, angle, fill);
            card = card.copy(paperBox(card));
        }
    }

    // A card is read at about 330 dpi: 1200 pixels on its long side (the
    // size it is kept at, so that the boxes read fit the picture kept).
    const double scale = 1200.0 / std::max(card.width(), card.height());
    // A picture of less than about 300 dpi, enlarged to be read: its small
    // type is read from the greys (a fixed threshold breaks its strokes).
    const bool enlarged = scale > 1.15;
    card = card.scaled(int(card.width() * scale), int(card.height() * scale), Qt::IgnoreAspectRatio,
                       Qt::SmoothTransformation);

    PixPtr bin(binarised(card));
    // A picture with (almost) nothing dark on it, or without contrast,
    // holds no writing.
    l_int32 dark = 0;
    pixCountPixels(bin, &dark, nullptr);
    if (dark < qint64(card.width()) * card.height() / 1000 || contrast(card) < 6) {
        page.card = card;
        return page;
    }
    const int turn = d->orientation(bin);
    auto readAs = [&](const QImage &c, bool vertical, double *conf) {
        PixPtr b(enlarged ? greyForReading(c) : vertical ? binarised(c, kVerticalLighter) : binarised(c));
        return vertical ? d->recognise(d->vertical, b, tesseract::PSM_SINGLE_BLOCK_VERT_TEXT, conf)
                        : d->recognise(d->horizontal, b, tesseract::PSM_SINGLE_COLUMN, conf);
    };
    const bool portrait = card.height() > card.width();
    double conf = 0;
    if (turn == 180 || (turn != 0 && !portrait)) {
        card = rotated(card, turn, fill);
        page.turned = turn;
    }
    if (card.height() > card.width()) {
        // 縦書き, or a 横書き card turned on its side: the clearly surer
        // reading wins.
        double confV = 0, confH = 0;
        QList<Line> v = readAs(card, true, &confV);
        const QImage side = rotated(card, turn == 90 ? 90 : 270, fill);
        QList<Line> h = readAs(side, false, &confH);
        // A soft vertical card read sideways gives a few points more
        // confidence to its nonsense than jpn_vert to its writing; a turned
        // horizontal card reads far surer sideways.
        if (confH > confV + 12) {
            page.lines = h;
            page.card = side;
            page.turned = (page.turned + (turn == 90 ? 90 : 270)) % 360;
            conf = confH;
        } else {
            d->readSideways(card, v);
            d->addMissedColumns(card, v);
            d->readNameAsRow(card, v);
            d->readColumnsAsRows(card, v);
            page.lines = v;
            page.card = card;
            page.vertical = true;
            conf = confV;
        }
    } else {
        page.lines = readAs(card, false, &conf);
        page.card = card;
    }
    if (!page.vertical) {
        d->readMissed(page.card, page.lines);
        d->reReadLatin(page.card, page.lines);
    }
    // MEISI_SCAN_DEBUG: the lines read, for looking into a poor reading.
    if (qEnvironmentVariableIsSet("MEISI_SCAN_DEBUG")) {
        qInfo("skew %.2f turned %d vertical %d", page.skew, page.turned, int(page.vertical));
        for (const Line &l : page.lines)
            qInfo("line %d,%d %dx%d (%d) %s | %s (%d)", l.box.x(), l.box.y(), l.box.width(), l.box.height(),
                  l.confidence, qPrintable(l.text), qPrintable(l.latin), l.latinConfidence);
    }
    return page;
}

}  // namespace scan
