/*
 * Draws one report definition's pages over a data source onto a paged device, working in
 * millimetres and converting to dots with the device DPI that render() stores in m_dpiX and
 * m_dpiY. render() walks the pages, drawing page items and then detail items per slot, per row
 * band, or one row per page. drawItem() dispatches on the item kind. textOf() builds each string
 * from literal text with {page}, {pages} and {date} tokens, from fields, or from parameters. Block
 * items go through paragraphs(), then layoutBlock(), which shrinks sizes to fit, then either
 * horizontal lines or drawColumns() for vertical text. rowsThatDoNotFit() runs the same layout at
 * 1,200 dpi, the resolution writePdf() uses.
 */
#include "reportrender.h"

#include "reportdata.h"
#include "textflow.h"
#include "vertical.h"

#include "core/error.h"
#include "core/text.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <cmath>

ReportRenderer::ReportRenderer(const ReportDefinition &def, const ReportDataSource *source,
                               QHash<QString, QString> params, QDate printDate)
    : m_def(def), m_source(source), m_params(std::move(params)), m_date(printDate)
{
    // Without a source there are zero rows; the definition turns the row count into a page count.
    m_rows = m_source ? m_source->rowCount() : 0;
    m_pages = m_def.pageCount(m_rows);
}

QPageLayout ReportRenderer::pageLayout() const
{
    // Printers know sizes by their portrait form; a wide page is that size turned.
    const QSizeF s = m_def.pageMm;
    // Example: a 91 × 55 mm card becomes a 55 × 91 mm page size in landscape.
    const bool wide = s.width() > s.height();
    const QPageSize size(wide ? s.transposed() : s, QPageSize::Millimeter, m_def.name);
    return QPageLayout(size, wide ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

namespace {

bool truthy(const QVariant &v)
{
    if (v.isNull())
        return false;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        // Any non-zero number is true.
        return v.toDouble() != 0;
    default:
        break;
    }
    // A string is true only for 1, true, t, y or yes after trimming and lower-casing; "N", "2" or
    // "" are false.
    const QString s = v.toString().trimmed().toLower();
    return s == QLatin1String("1") || s == QLatin1String("true") || s == QLatin1String("t") || s == QLatin1String("y")
        || s == QLatin1String("yes");
}

}  // namespace

QString ReportRenderer::formatField(const ReportItem &item, const QVariant &value)
{
    if (item.isBool)
        return truthy(value) ? item.trueText : item.falseText;
    if (value.isNull())
        return {};
    // Byte arrays are decoded as CP932; other types use QVariant's string form.
    QString s = value.typeId() == QMetaType::QByteArray ? cp932::decode(value.toByteArray()) : value.toString();
    // Fixed-width columns come back padded.
    qsizetype end = s.size();
    // Only trailing spaces and NULs go: "ABC  \0\0" becomes "ABC", while leading blanks stay.
    while (end > 0 && (s.at(end - 1) == QLatin1Char(' ') || s.at(end - 1) == QChar(0)))
        --end;
    s.truncate(end);
    // Text that parses as a number equal to zero, such as "0.00", prints nothing; non-numeric text
    // is unaffected.
    if (item.zeroBlank) {
        bool ok = false;
        const double d = s.toDouble(&ok);
        if (ok && d == 0)
            return {};
    }
    return s;
}

QString ReportRenderer::textOf(const ReportItem &item, int row, int page) const
{
    QString s;
    switch (item.kind) {
    case ReportItem::Text: {
        // Matches {page}, {pages}, {date} or {date:format}; the format is a QDate format string.
        static const QRegularExpression re(QStringLiteral("\\{(page|pages|date)(?::([^}]*))?\\}"));
        s = item.value;
        QRegularExpressionMatch m;
        qsizetype from = 0;
        while ((m = re.match(s, from)).hasMatch()) {
            QString rep;
            if (m.captured(1) == QLatin1String("page"))
                rep = QString::number(page + 1);
            else if (m.captured(1) == QLatin1String("pages"))
                rep = QString::number(m_pages);
            else
                rep = m_date.toString(m.captured(2).isEmpty() ? QStringLiteral("yyyy/MM/dd") : m.captured(2));
            s.replace(m.capturedStart(), m.capturedLength(), rep);
            // The search resumes after the inserted text, so a replacement is never scanned again.
            // Example: "{page}/{pages}" on page 0 of 3 becomes "1/3".
            from = m.capturedStart() + rep.size();
        }
        // Literal text returns here, without the prefix.
        return s;
    }
    case ReportItem::Field:
        s = m_source ? formatField(item, m_source->field(row, item.value)) : QString();
        break;
    case ReportItem::Param:
        // A parameter that was not set prints nothing.
        s = m_params.value(item.value.toLower());
        break;
    default:
        return {};
    }
    // The prefix is added only to a non-empty value, so an empty field leaves no stray prefix.
    return s.isEmpty() ? s : item.prefix + s;
}

void ReportRenderer::drawText(QPainter &p, const ReportItem &item, const QRectF &rectMm, const QString &text) const
{
    if (text.isEmpty())
        return;
    // Millimetres to dots as mm × dpi / 25.4; at 1,200 dpi, 10 mm is about 472 dots.
    const QRectF r(rectMm.x() * m_dpiX / 25.4, rectMm.y() * m_dpiY / 25.4, rectMm.width() * m_dpiX / 25.4,
                   rectMm.height() * m_dpiY / 25.4);
    QFont f(item.font.face);
    f.setPointSizeF(item.font.size);
    f.setBold(item.font.bold);
    f.setItalic(item.font.italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    if (item.shrink) {
        const double width = QFontMetricsF(f, p.device()).horizontalAdvance(text);
        if (width > r.width())
            f.setPointSizeF(std::max(3.0, item.font.size * r.width() / width * 0.98));
    }
    p.setFont(f);
    p.setPen(item.color);
    p.drawText(r, int(item.align), text);
}

namespace {

// The same font setup as drawText, so measuring in layoutBlock and drawing agree.
QFont fontAt(const ReportFont &rf, double size)
{
    QFont f(rf.face);
    f.setPointSizeF(size);
    f.setBold(rf.bold);
    f.setItalic(rf.italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// One laid-out line (or column, when vertical): its paragraph item, text, size, continuation
// indent and measured length.
struct FlowLine {
    const ReportItem *item;
    QString text;
    double size;    // points
    double indent;  // mm
    double length = 0;  // mm along the line
};

// A vertical form that is the ordinary glyph moved or turned: drawn as the
// ordinary glyph, which keeps its text in the PDF (a form of its own has
// none, and "サービス" could not be found). Returns false when the form is
// drawn differently and has to be drawn itself.
bool drawAsOriginal(QPainter &p, const QRawFont &raw, quint32 form, quint32 original, QPointF origin)
{
    const QRectF v = raw.boundingRect(form), o = raw.boundingRect(original);
    if (v.isEmpty() || o.isEmpty())
        return false;
    // The tolerance is 6% of the pixel size, e.g. 6 px at 100 px.
    const double tol = raw.pixelSize() * 0.06;
    // Same size means the form is only moved; swapped width and height means it is turned. A
    // square glyph counts as moved and is not rotated.
    const bool moved = std::abs(v.width() - o.width()) < tol && std::abs(v.height() - o.height()) < tol;
    const bool turned = std::abs(v.width() - o.height()) < tol && std::abs(v.height() - o.width()) < tol;
    if (!moved && !turned)
        return false;
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes({original});
    run.setPositions({QPointF(0, 0)});
    p.save();
    // The original glyph's centre is put on the form's centre, so the form's position is kept.
    p.translate(origin + v.center());
    if (turned && !moved)
        p.rotate(90);
    p.drawGlyphRun(-o.center(), run);
    p.restore();
    return true;
}

// Quotation marks in a vertical line: 〝 and 〟 in turn, as vertical text
// writes them; an apostrophe inside a word stays.
QString verticalQuotes(const QString &t)
{
    QString out = t;
    bool open = false;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t u = out.at(i).unicode();
        const bool dbl = u == '"' || u == 0xFF02 || u == 0x201C || u == 0x201D;
        const bool sgl = u == '\'' || u == 0xFF07 || u == 0x2018 || u == 0x2019;
        // A single mark between two letters or digits is left as is, e.g. the one in "don't".
        if (sgl && i > 0 && i + 1 < out.size() && out.at(i - 1).isLetterOrNumber() && out.at(i + 1).isLetterOrNumber())
            continue;
        if (dbl || sgl) {
            // Marks alternate opening and closing by count, whichever mark was typed.
            out[i] = open ? QChar(0x301F) : QChar(0x301D);
            open = !open;
        }
    }
    return out;
}

}  // namespace

// Columns read top to bottom, the first at the right. `width` is what the
// columns take across, gaps included.
namespace {

void drawColumns(QPainter &p, const ReportItem &item, const QRectF &rectMm, const QList<FlowLine> &cols, double width,
                 double dpiX, double dpiY)
{
    const double ptToMm = 25.4 / 72;
    // The gap after the last column is dropped before placing the block across.
    const double lastGap = cols.back().size * ptToMm * (item.lineSpacing - 1);
    const double used = width - lastGap;
    double right = rectMm.right();  // right edge of the next column
    if (item.align & Qt::AlignHCenter)
        right = rectMm.right() - (rectMm.width() - used) / 2;
    else if (item.align & Qt::AlignLeft)
        right = rectMm.left() + used;
    const double kx = dpiX / 25.4, ky = dpiY / 25.4;
    // A name of one column is spread; joint names beside it take its pitch
    // and end level with it, so that the honorifics stand in one row.
    const bool oneColumnName = cols.size() == 1 || cols[1].item != cols[0].item;
    double namePitch = 0, nameTop = 0;
    int nameCells = 0;
    for (qsizetype ci = 0; ci < cols.size(); ++ci) {
        const FlowLine &col = cols[ci];
        const double em = col.size * ptToMm;
        const QFont font = fontAt(col.item->font, col.size);
        const vertical::Forms &forms = vertical::Forms::of(font);
        QRawFont raw = forms.rawFont();
        const double emPx = em * ky;
        raw.setPixelSize(emPx);
        // The ascent as a fraction of ascent plus descent; the max() avoids dividing by zero.
        const double ascent = raw.ascent() / std::max(1.0, raw.ascent() + raw.descent());
        int cells = 0;
        for (QChar ch : col.text)
            cells += ch.isLowSurrogate() ? 0 : 1;
        double top = rectMm.top() + col.indent;
        double pitch = em;  // mm from one character to the next
        // Sideways text uses its measured length; upright text takes one em square per character.
        double length = col.item->sideways ? col.length : cells * em;
        // A short name is spread over its column, as names are written on cards.
        const bool spreadName = item.spread && !col.item->sideways && oneColumnName;
        if (spreadName && ci == 0 && cells > 1 && length < rectMm.height() - col.indent) {
            // Example: height 80 mm, indent 0, em 5 mm, 4 cells: (80 − 5) / 3 = 25 is capped at
            // 12.5 mm, so the length is 42.5 mm.
            pitch = std::min((rectMm.height() - col.indent - em) / (cells - 1), em * 2.5);
            length = pitch * (cells - 1) + em;
        }
        if (item.align & Qt::AlignBottom)
            top = rectMm.bottom() - length;
        else if (item.align & Qt::AlignVCenter)
            top = rectMm.top() + (rectMm.height() - length) / 2;
        if (spreadName && ci == 0) {
            namePitch = pitch;
            nameTop = top;
            nameCells = cells;
        } else if (spreadName && col.item != cols[0].item && cells <= nameCells) {
            pitch = namePitch;
            top = nameTop + (nameCells - cells) * namePitch;
        }
        // cx is the column's centre line in dots.
        const double cx = (right - em / 2) * kx;
        double y = top * ky;
        p.setPen(col.item->color);
        if (col.item->sideways) {
            // Latin text lies turned a quarter to the right, read top to bottom.
            p.save();
            p.translate(cx, y);
            p.rotate(90);
            p.setFont(font);
            // After the quarter turn the x axis runs down the page, so the rectangle is length
            // long and one em thick, centred on the column.
            p.drawText(QRectF(0, -emPx / 2, length * ky + emPx, emPx), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                       col.text);
            p.restore();
            right -= em * item.lineSpacing;
            continue;
        }
        for (qsizetype i = 0; i < col.text.size(); ++i) {
            const QChar ch = col.text.at(i);
            if (ch.isLowSurrogate())
                continue;
            const char32_t c = ch.isHighSurrogate() && i + 1 < col.text.size()
                                   ? QChar::surrogateToUcs4(ch, col.text.at(i + 1))
                                   : ch.unicode();
            // An ideographic space draws nothing but still advances.
            if (c != 0x3000) {
                bool substituted = false;
                quint32 original = 0;
                const quint32 g = forms.glyph(c, &substituted, &original);
                // Glyph 0 means the font has no glyph for the character.
                if (g == 0) {
                    // A character the font lacks: the system's fallback draws it.
                    p.setFont(font);
                    p.drawText(QRectF(cx - emPx / 2, y, emPx, emPx), Qt::AlignCenter | Qt::TextDontClip,
                               QString::fromUcs4(&c, 1));
                } else {
                    QGlyphRun run;
                    run.setRawFont(raw);
                    run.setGlyphIndexes({g});
                    run.setPositions({QPointF(0, 0)});
                    const QList<QPointF> adv = raw.advancesForGlyphIndexes({original});
                    // Full-width characters fill their square; the font's
                    // figure for some (ー) would set them off centre.
                    const bool wide = c >= 0x2E80 || (c >= 0xFF01 && c <= 0xFF60) || (c >= 0x2010 && c <= 0x2026);
                    // Full-width characters are centred on a whole em; others use the advance of
                    // the original glyph.
                    const double advance = wide || adv.isEmpty() ? emPx : adv.first().x();
                    // Characters that turn without a vertical form are rotated about the centre of
                    // their drawn shape, placed at the cell's centre.
                    if (!substituted && vertical::turnsWithoutForm(c)) {
                        p.save();
                        p.translate(cx, y + emPx / 2);
                        p.rotate(90);
                        // Turned about the middle of what it draws.
                        const QPointF mid = raw.boundingRect(g).center();
                        p.drawGlyphRun(QPointF(-mid.x(), -mid.y()), run);
                        p.restore();
                    } else if (!substituted || !drawAsOriginal(p, raw, g, original, QPointF(cx - advance / 2, y + ascent * emPx))) {
                        p.drawGlyphRun(QPointF(cx - advance / 2, y + ascent * emPx), run);
                    }
                }
            }
            // Every character, blanks included, advances by pitch.
            y += pitch * ky;
        }
        right -= em * item.lineSpacing;
    }
}

}  // namespace

QList<std::pair<const ReportItem *, QString>> ReportRenderer::paragraphs(const ReportItem &item, int row, int page) const
{
    QList<std::pair<const ReportItem *, QString>> paras;
    for (const ReportItem &c : item.children) {
        QString t = textOf(c, row, page);
        // Upright in a vertical line: Latin letters and digits in full width.
        if (item.vertical && !c.sideways) {
            t = verticalQuotes(t);
            for (QChar &ch : t) {
                // ASCII 0x21–0x7E shifts by 0xFEE0 into the full-width block, e.g. 'A' (0x41) to
                // 0xFF21; a space becomes an ideographic space.
                if (ch.unicode() > 0x20 && ch.unicode() < 0x7F)
                    ch = QChar(char16_t(ch.unicode() + 0xFEE0));
                else if (ch.unicode() == 0x20)
                    ch = QChar(0x3000);
            }
        }
        // Empty paragraphs are dropped, so a blank field takes no line.
        if (!t.isEmpty())
            paras.append({&c, t});
    }
    return paras;
}

namespace {

// The lines of a block's paragraphs at one size for all, shrunk a step at a
// time until they fit; their height (or width, vertical) in mm. False when
// they do not fit even at the smallest size.
bool layoutBlock(const QList<std::pair<const ReportItem *, QString>> &paras, const ReportItem &item, const QRectF &rectMm,
                 const QPaintDevice *device, double dpiX, QList<FlowLine> &lines, double &height)
{
    const double ptToMm = 25.4 / 72;
    const double mmToDevX = dpiX / 25.4;
    // Below this size a name without blanks wraps rather than shrinking further.
    const double wordMin = item.wordMinSize > 0 ? item.wordMinSize : item.minSize;
    // cut is the number of points taken off every paragraph's size, never going below minSize.
    auto layout = [&](double cut, bool &atMinimum, bool &brokenWord) {
        lines.clear();
        atMinimum = true;
        brokenWord = false;
        double h = 0;
        for (const auto &[c, text] : paras) {
            const double size = std::max(item.minSize, c->font.size - cut);
            // atMinimum stays true only when every paragraph is at minSize.
            atMinimum = atMinimum && size <= item.minSize;
            const QFontMetricsF fm(fontAt(c->font, size), const_cast<QPaintDevice *>(device));
            // Advance of every character in mm, a surrogate pair on its first half.
            QList<double> cum(text.size() + 1, 0.0);
            const double em = size * ptToMm;
            for (qsizetype i = 0; i < text.size(); ++i) {
                double a = 0;
                if (text.at(i).isLowSurrogate())
                    a = 0;
                else if (item.vertical && !c->sideways)
                    a = em;  // one square cell per character
                else
                    a = fm.horizontalAdvance(text.mid(i, text.at(i).isHighSurrogate() ? 2 : 1)) / mmToDevX;
                cum[i + 1] = cum[i] + a;
            }
            qsizetype start = textflow::skipBlanks(text, 0);
            bool first = true;
            while (start < text.size()) {
                const double indent = first ? 0 : item.indent * em;
                // Continuation lines lose the indent; 1e-6 absorbs rounding.
                const double room = (item.vertical ? rectMm.height() : rectMm.width()) - indent + 1e-6;
                qsizetype fit = 0;
                while (start + fit < text.size() && cum[start + fit + 1] - cum[start] <= room)
                    ++fit;
                qsizetype end = 0;
                if (item.keepWords || c->keepWords) {
                    bool atBlank = true;
                    // At least one character per line, so a character wider than the room still
                    // makes progress.
                    end = textflow::wordEnd(text, start, std::max<qsizetype>(fit, 1), &atBlank);
                    // A word cut off at a size still above wordMin marks the layout as broken,
                    // forcing another shrink step.
                    brokenWord = brokenWord || (!atBlank && size > wordMin);
                } else {
                    end = textflow::lineEnd(text, start, std::max<qsizetype>(fit, 1));
                }
                QString line = text.mid(start, end - start);
                // Trailing blanks are dropped so that length measures only visible text.
                while (!line.isEmpty() && (line.back() == QLatin1Char(' ') || line.back() == QChar(0x3000)))
                    line.chop(1);
                // With keepLines, any second line of a paragraph above wordMin also forces a
                // further step.
                brokenWord = brokenWord || (item.keepLines && !first && size > wordMin);
                lines.append({c, line, size, indent, cum[start + line.size()] - cum[start]});
                // Each line adds em × lineSpacing, so h includes a gap after the last line.
                h += em * item.lineSpacing;
                start = textflow::skipBlanks(text, end);
                first = false;
            }
        }
        return h;
    };
    bool atMinimum = false, brokenWord = false;
    const double room = (item.vertical ? rectMm.width() : rectMm.height()) + 1e-6;
    // Example: sizes 12 and 9 pt, minSize 6, step 1: at cut 3 the sizes are 9 and 6, not all at
    // minimum, so the loop goes on to cut 6 (6 and 6) at the latest.
    for (double cut = 0;; cut += item.step) {
        height = layout(cut, atMinimum, brokenWord);
        if ((height <= room && !brokenWord) || atMinimum)
            break;
    }
    // The last line needs no gap below it.
    const double lastGap = lines.isEmpty() ? 0 : lines.back().size * ptToMm * (item.lineSpacing - 1);
    // Fit is judged without the last gap; lines and height are left set for drawing even when
    // false.
    return height - lastGap <= room;
}

}  // namespace

QList<int> ReportRenderer::rowsThatDoNotFit() const
{
    // Measured as the PDF is drawn: 1,200 dots per inch, no hinting.
    QImage device(1, 1, QImage::Format_RGB32);
    device.setDotsPerMeterX(int(1200 / 0.0254));
    device.setDotsPerMeterY(int(1200 / 0.0254));
    QList<int> out;
    for (int row = 0; row < m_rows; ++row) {
        bool fits = true;
        for (const ReportItem &it : m_def.detailItems) {
            if (it.kind != ReportItem::Block)
                continue;
            // Measured as page 0, so {page} counts as 1.
            const auto paras = paragraphs(it, row, 0);
            QList<FlowLine> lines;
            double height = 0;
            // Once a block fails, && skips laying out the rest. Only Block items are checked, at
            // their unshifted rectangles.
            fits = fits && (paras.isEmpty() || layoutBlock(paras, it, it.rect, &device, 1200, lines, height));
        }
        if (!fits)
            out.append(row);
    }
    return out;
}

void ReportRenderer::drawBlock(QPainter &p, const ReportItem &item, const QRectF &rectMm, int row, int page) const
{
    const auto paras = paragraphs(item, row, page);
    if (paras.isEmpty())
        return;
    const double ptToMm = 25.4 / 72;
    const double mmToDevX = m_dpiX / 25.4;
    QList<FlowLine> lines;
    double height = 0;
    // The result is not checked: the block is drawn at whatever size the shrink loop stopped.
    layoutBlock(paras, item, rectMm, p.device(), m_dpiX, lines, height);
    if (item.vertical) {
        // For vertical blocks, height is the extent across the columns.
        drawColumns(p, item, rectMm, lines, height, m_dpiX, m_dpiY);
        return;
    }

    // The last line needs no gap below it.
    const double lastGap = lines.isEmpty() ? 0 : lines.back().size * ptToMm * (item.lineSpacing - 1);
    double y = rectMm.top();
    if (item.align & Qt::AlignBottom)
        y = rectMm.bottom() - (height - lastGap);
    else if (item.align & Qt::AlignVCenter)
        y = rectMm.top() + (rectMm.height() - (height - lastGap)) / 2;
    const Qt::Alignment h = item.align & Qt::AlignHorizontal_Mask;
    // A centred name of one line: the joint names below it end where it ends,
    // their honorifics under its own.
    double nameRight = -1;
    // Set only when the first paragraph took exactly one line: the right end of that centred line.
    if (item.keepWords && h == Qt::AlignHCenter && lines.size() > 1 && lines[1].item != lines[0].item)
        nameRight = rectMm.center().x() + lines[0].length / 2;
    for (const FlowLine &l : lines) {
        const double pitch = l.size * ptToMm * item.lineSpacing;
        const double em = l.size * ptToMm;
        QRectF r((rectMm.left() + l.indent) * mmToDevX, y * m_dpiY / 25.4, (rectMm.width() - l.indent) * mmToDevX,
                 em * m_dpiY / 25.4);
        Qt::Alignment lineAlign = h;
        // Lines of later paragraphs end at nameRight unless that would push them past the left
        // edge.
        if (nameRight >= 0 && l.item != lines[0].item && nameRight - l.length >= rectMm.left()) {
            r.setRight(nameRight * mmToDevX);
            lineAlign = Qt::AlignRight;
        }
        p.setFont(fontAt(l.item->font, l.size));
        p.setPen(l.item->color);
        // The rectangle is one em tall with the text centred in it; TextDontClip keeps overhanging
        // glyphs whole.
        p.drawText(r, int(lineAlign | Qt::AlignVCenter) | Qt::TextDontClip, l.text);
        y += pitch;
    }
}

void ReportRenderer::drawItem(QPainter &p, const ReportItem &item, QPointF off, int row, int page) const
{
    const auto penOf = [&](const ReportItem &it) {
        // A pen of 0 or less draws no outline; the width converts from mm with the X resolution.
        if (it.pen <= 0)
            return QPen(Qt::NoPen);
        QPen pen(it.color);
        pen.setWidthF(it.pen * m_dpiX / 25.4);
        return pen;
    };
    switch (item.kind) {
    case ReportItem::Text:
    case ReportItem::Field:
    case ReportItem::Param:
        drawText(p, item, item.rect.translated(off), textOf(item, row, page));
        break;
    case ReportItem::Box: {
        const QRectF r = item.rect.translated(off);
        p.setPen(penOf(item));
        // An invalid fill colour leaves the box unfilled.
        p.setBrush(item.fill.isValid() ? QBrush(item.fill) : QBrush(Qt::NoBrush));
        p.drawRect(QRectF(r.x() * m_dpiX / 25.4, r.y() * m_dpiY / 25.4, r.width() * m_dpiX / 25.4,
                          r.height() * m_dpiY / 25.4));
        break;
    }
    case ReportItem::Line: {
        const QLineF l = item.line.translated(off);
        p.setPen(penOf(item));
        p.drawLine(QLineF(l.x1() * m_dpiX / 25.4, l.y1() * m_dpiY / 25.4, l.x2() * m_dpiX / 25.4,
                          l.y2() * m_dpiY / 25.4));
        break;
    }
    case ReportItem::Stack: {
        QList<std::pair<const ReportItem *, QString>> lines;
        for (const ReportItem &c : item.children) {
            const QString t = textOf(c, row, page);
            if (!t.isEmpty())
                lines.append({&c, t});
        }
        const QPointF o = item.rect.topLeft() + off;
        // bottomUp makes the stack end at the rectangle's top: 3 lines of 4 mm at y = 50 start at
        // 38, with the last ending at 50. Empty children were skipped, so the lines close up.
        double y = item.bottomUp ? o.y() - lines.size() * item.lineHeight : o.y();
        for (const auto &[c, t] : lines) {
            drawText(p, *c, QRectF(o.x(), y, item.rect.width(), item.lineHeight), t);
            y += item.lineHeight;
        }
        break;
    }
    case ReportItem::Block:
        drawBlock(p, item, item.rect.translated(off), row, page);
        break;
    }
}

bool ReportRenderer::render(QPagedPaintDevice *device, const QPageRanges &ranges) const
{
    QPainter p;
    if (!p.begin(device))
        return false;
    // The resolution is stored before any drawing, since every mm-to-dot conversion reads it.
    m_dpiX = device->logicalDpiX();
    m_dpiY = device->logicalDpiY();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    bool first = true;
    const int perPage = m_def.rowsPerPage();
    for (int page = 0; page < m_pages; ++page) {
        // Ranges are one-based; an empty range prints every page.
        if (!ranges.isEmpty() && !ranges.contains(page + 1))
            continue;
        // newPage() comes only between printed pages, so the first printed page uses the one
        // begin() opened.
        if (!first)
            device->newPage();
        first = false;
        int firstRow = -1, rowsHere = 0;
        if (m_def.mode == ReportDefinition::Slots) {
            p.resetTransform();
            // The offset is reapplied after each reset, so it moves every item on every page.
            p.translate(m_offset.x() * m_dpiX / 25.4, m_offset.y() * m_dpiY / 25.4);
            for (const ReportItem &it : m_def.pageItems)
                drawItem(p, it, QPointF(0, 0), -1, page);
            for (qsizetype slot = 0; slot < m_def.slotOrigins.size(); ++slot) {
                // Example: 10 per page with firstSlot 3: on page 0, slots 0–2 stay empty and slot
                // 3 is row 0; on page 1, slot 0 is row 7.
                const int row = int(page * perPage + slot) - m_def.firstSlot;
                if (row < 0 || row >= m_rows)
                    continue;
                for (const ReportItem &it : m_def.detailItems)
                    drawItem(p, it, m_def.slotOrigins[slot], row, page);
            }
            continue;
        }
        if (m_def.mode == ReportDefinition::PagePerRow) {
            // One row per page: the page index is the row.
            firstRow = page;
            rowsHere = 1;
        } else if (m_def.mode == ReportDefinition::Rows) {
            firstRow = page * perPage;
            // The last page may be partial: 25 rows, 10 per page, page 2 gives 5.
            rowsHere = std::clamp(m_rows - firstRow, 0, perPage);
        }
        p.resetTransform();
        p.translate(m_offset.x() * m_dpiX / 25.4, m_offset.y() * m_dpiY / 25.4);
        for (const ReportItem &it : m_def.pageItems)
            drawItem(p, it, QPointF(0, 0), firstRow, page);
        for (int i = 0; i < rowsHere; ++i) {
            // In Rows mode band i is placed at detailTop + i × rowHeight.
            const QPointF off(0, m_def.mode == ReportDefinition::Rows ? m_def.detailTop + i * m_def.rowHeight : 0);
            for (const ReportItem &it : m_def.detailItems)
                drawItem(p, it, off, firstRow + i, page);
        }
    }
    // end() reports a failed device, which makes writePdf throw.
    return p.end();
}

void ReportRenderer::writePdf(const QString &path) const
{
    QPdfWriter writer(path);
    // 1,200 dpi matches the resolution rowsThatDoNotFit measures at, so its answer matches the
    // PDF.
    writer.setResolution(1200);
    writer.setTitle(m_def.name);
    writer.setCreator(QStringLiteral("meisi"));
    writer.setPageLayout(pageLayout());
    if (!render(&writer))
        throw AppError(QStringLiteral("PDFファイルを作成できません。\n%1").arg(path));
}
