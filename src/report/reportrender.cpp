#include "reportrender.h"

#include "reportdata.h"

#include "core/error.h"
#include "core/text.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <cmath>

ReportRenderer::ReportRenderer(const ReportDefinition &def, const ReportDataSource *source,
                               QHash<QString, QString> params, QDate printDate)
    : m_def(def), m_source(source), m_params(std::move(params)), m_date(printDate)
{
    m_rows = m_source ? m_source->rowCount() : 0;
    m_pages = m_def.pageCount(m_rows);
}

QPageLayout ReportRenderer::pageLayout() const
{
    // Printers know sizes by their portrait form; a wide page is that size turned.
    const QSizeF s = m_def.pageMm;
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
        return v.toDouble() != 0;
    default:
        break;
    }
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
    QString s = value.typeId() == QMetaType::QByteArray ? cp932::decode(value.toByteArray()) : value.toString();
    // Fixed-width columns come back padded.
    qsizetype end = s.size();
    while (end > 0 && (s.at(end - 1) == QLatin1Char(' ') || s.at(end - 1) == QChar(0)))
        --end;
    s.truncate(end);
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
            from = m.capturedStart() + rep.size();
        }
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
    return s.isEmpty() ? s : item.prefix + s;
}

void ReportRenderer::drawText(QPainter &p, const ReportItem &item, const QRectF &rectMm, const QString &text) const
{
    if (text.isEmpty())
        return;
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

void ReportRenderer::drawItem(QPainter &p, const ReportItem &item, QPointF off, int row, int page) const
{
    const auto penOf = [&](const ReportItem &it) {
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
        double y = item.bottomUp ? o.y() - lines.size() * item.lineHeight : o.y();
        for (const auto &[c, t] : lines) {
            drawText(p, *c, QRectF(o.x(), y, item.rect.width(), item.lineHeight), t);
            y += item.lineHeight;
        }
        break;
    }
    }
}

bool ReportRenderer::render(QPagedPaintDevice *device, const QPageRanges &ranges) const
{
    QPainter p;
    if (!p.begin(device))
        return false;
    m_dpiX = device->logicalDpiX();
    m_dpiY = device->logicalDpiY();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    bool first = true;
    const int perPage = m_def.rowsPerPage();
    for (int page = 0; page < m_pages; ++page) {
        if (!ranges.isEmpty() && !ranges.contains(page + 1))
            continue;
        if (!first)
            device->newPage();
        first = false;
        int firstRow = -1, rowsHere = 0;
        if (m_def.mode == ReportDefinition::PagePerRow) {
            firstRow = page;
            rowsHere = 1;
        } else if (m_def.mode == ReportDefinition::Rows) {
            firstRow = page * perPage;
            rowsHere = std::clamp(m_rows - firstRow, 0, perPage);
        }
        for (const ReportItem &it : m_def.pageItems)
            drawItem(p, it, QPointF(0, 0), firstRow, page);
        for (int i = 0; i < rowsHere; ++i) {
            const QPointF off(0, m_def.mode == ReportDefinition::Rows ? m_def.detailTop + i * m_def.rowHeight : 0);
            for (const ReportItem &it : m_def.detailItems)
                drawItem(p, it, off, firstRow + i, page);
        }
    }
    return p.end();
}

void ReportRenderer::writePdf(const QString &path) const
{
    QPdfWriter writer(path);
    writer.setResolution(1200);
    writer.setTitle(m_def.name);
    writer.setCreator(QStringLiteral("meisi"));
    writer.setPageLayout(pageLayout());
    if (!render(&writer))
        throw AppError(QStringLiteral("PDFファイルを作成できません。\n%1").arg(path));
}
