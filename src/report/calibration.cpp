/*
 * Builds the single calibration page a user prints on the job's own paper to measure how far the
 * printer feeds it off. Items are appended in drawing order: millimetre scales, the label frames
 * or postal-code boxes, a white ground with the explanation over them, and the crosses last.
 * paperOf, textArea, numberRect and crossCentres hold the geometry, so callers and this page
 * measure from the same numbers.
 */
#include "calibration.h"

namespace mailing {

namespace {

// A line item with the pen width passed in; every line here uses 0.1 or 0.2.
ReportItem line(double x1, double y1, double x2, double y2, double pen)
{
    ReportItem l;
    l.kind = ReportItem::Line;
    l.line = QLineF(x1, y1, x2, y2);
    l.pen = pen;
    return l;
}

// A text item in IPAGothic, centred in its rectangle unless an alignment is given.
ReportItem text(const QString &value, const QRectF &r, double size, Qt::Alignment align = Qt::AlignCenter)
{
    ReportItem t;
    t.kind = ReportItem::Text;
    t.value = value;
    t.rect = r;
    t.font.face = QStringLiteral("IPAGothic");
    t.font.size = size;
    t.align = align;
    return t;
}

// An unfilled box with a thin pen; the white ground below copies it and only adds a fill.
ReportItem frame(const QRectF &r)
{
    ReportItem b;
    b.kind = ReportItem::Box;
    b.rect = r;
    b.pen = 0.1;
    return b;
}

// QString::number with its defaults prints 105 as "105" and 148.5 as "148.5", with no trailing
// zeros.
QString mm(double v) { return QString::number(v); }

}  // namespace

// The envelope kind wins when the job has one; otherwise the paper is the A4 label sheet, 210 ×
// 297 mm.
QSizeF paperOf(const Job &job)
{
    return job.kind ? job.kind->mm : QSizeF(labels::kSheetWidth, labels::kSheetHeight);
}

QRectF textArea(QSizeF paper)
{
    // Round the middle cross, which stays clear of the words.
    const double W = paper.width(), H = paper.height();
    // On A4 the width is min(190, 130) = 130 at x = 40. The top is 148.5 − 22 = 126.5 and the
    // height min(158.5, 72) = 72. The middle cross at y = 148.5 sits 22 mm down the area, and its
    // arms reach 18 to 26 mm down. That falls in the gap between the subtitle, which ends 16 mm
    // down, and the block, which starts 28 mm down.
    const double width = std::min(W - 20, 130.0);
    return QRectF((W - width) / 2, H / 2 - 22, width, std::min(H / 2 + 10, 72.0));
}

// An 8 × 4 mm box 1 mm inside the label's top-left corner.
QRectF numberRect(const QRectF &label) { return QRectF(label.topLeft() + QPointF(1, 1), QSizeF(8, 4)); }

QList<QPointF> crossCentres(QSizeF paper)
{
    const double W = paper.width(), H = paper.height(), d = kCrossInset;
    // The order is fixed: the four corners (left-top, right-top, left-bottom, right-bottom), then
    // the middle.
    return {{d, d}, {W - d, d}, {d, H - d}, {W - d, H - d}, {W / 2, H / 2}};
}

ReportDefinition calibrationReport(const Job &job)
{
    ReportDefinition def;
    const QString key = job.kind ? job.kind->key : QStringLiteral("label");
    def.name = QStringLiteral("Report_kousei_%1").arg(key);
    const QString paper = job.kind ? job.kind->name : QStringLiteral("宛名ラベル");
    def.title = paper + QStringLiteral("調整用");
    def.pageMm = paperOf(job);
    def.mode = ReportDefinition::Single;
    const double W = def.pageMm.width(), H = def.pageMm.height();
    QList<ReportItem> &items = def.pageItems;

    // Scales from the left edge and from the top edge: the first mark that
    // prints tells how far the paper fed off.
    const double s = kScaleAt;
    // Ticks run from 0 to 15 mm: every 5th is 4 mm long and the rest are 2 mm. The first set marks
    // x = i at 25 mm down the page, the second marks y = i at 25 mm in from the left.
    for (int i = 0; i <= 15; ++i) {
        const double len = i % 5 == 0 ? 4 : 2;
        items.append(line(i, s, i, s + len, 0.1));
        items.append(line(s, i, s + len, i, 0.1));
        if (i % 5 == 0) {
            // Each figure under its mark; the 0 kept whole on the paper.
            const double at = std::max(double(i), 2.0);
            items.append(text(QString::number(i), QRectF(at - 2, s + 4.5, 4, 3), 7));
            items.append(text(QString::number(i), QRectF(s + 4.5, at - 1.5, 4, 3), 7));
        }
    }

    // Where this print puts things: each label's frame and number (the
    // start position counts them so), or the postal-code boxes.
    QString where;
    // A sheet takes precedence. The boxes are drawn under the same condition as in frontReport, so
    // a 角形2号 across page shows neither boxes nor a where paragraph.
    if (job.sheet) {
        for (int slot = 0; slot < job.sheet->perSheet(); ++slot) {
            const QRectF r = job.sheet->label(slot);
            items.append(frame(r));
            // Numbered from 1, matching the start position the user types.
            items.append(text(QString::number(slot + 1), numberRect(r), 9));
        }
        where = QStringLiteral("細い枠と番号はラベルの位置です（番号は開始位置の数え方です）。");
    } else if (job.kind && (job.tate || job.kind->size != envelope::Size::Kaku2)) {
        const QList<double> lefts = envelope::boxLefts(*job.kind);
        for (int i = 0; i < lefts.size(); ++i) {
            const QRectF r(lefts[i], envelope::kBoxTop, envelope::kBoxWidth, envelope::kBoxHeight);
            items.append(frame(r));
            items.append(text(QString::number(i + 1), r, 9));
        }
        where = QStringLiteral("右上の枠は郵便番号の数字を印刷する位置です。");
    }

    // The words on a white ground, over the labels' frames where they cross.
    const QRectF area = textArea(def.pageMm);
    // Appended after the frames so that it lies above them where they cross the area.
    ReportItem ground = frame(area);
    ground.fill = Qt::white;
    items.append(ground);
    items.append(text(QStringLiteral("印刷位置の調整用"), QRectF(area.left(), area.top() + 2, area.width(), 8), 14));
    items.append(text(paper + QStringLiteral("（%1 × %2 mm）").arg(W).arg(H), QRectF(area.left(), area.top() + 10, area.width(), 6), 10));
    // The block shrinks from 10 pt by steps of 0.5 but not under 7. It starts 28 mm down the area,
    // below the middle cross.
    ReportItem b;
    b.kind = ReportItem::Block;
    b.rect = QRectF(area.left() + 3, area.top() + 28, area.width() - 6, area.height() - 30);
    b.font.face = QStringLiteral("IPAGothic");
    b.font.size = 10;
    b.minSize = 7;
    b.step = 0.5;
    b.lineSpacing = 1.35;
    b.align = Qt::AlignLeft | Qt::AlignTop;
    // Each child copies b.font, so this must run after the font is set. The children land in b
    // before b is appended, because append stores a copy.
    auto para = [&b](ReportItem::Kind kind, const QString &value, const QString &prefix = {}) {
        ReportItem p;
        p.kind = kind;
        p.value = value;
        p.prefix = prefix;
        p.font = b.font;
        b.children.append(p);
    };
    // On A4 this reads 10 mm, then 105 and 148.5 mm for the middle.
    para(ReportItem::Text, QStringLiteral("十字の中心は、用紙の端から %1 mm（中央は左から %2 mm、上から %3 mm）の位置です。")
                               .arg(kCrossInset)
                               .arg(mm(W / 2), mm(H / 2)));
    if (!where.isEmpty())
        para(ReportItem::Text, where);
    para(ReportItem::Text, QStringLiteral("印刷された十字が右や下にずれた分は負の値、左や上にずれた分は正の値を、「印刷位置の調整」に加えて下さい。"));
    // A Param child: its value names the parameter prm_offset, printed after the given prefix.
    para(ReportItem::Param, QStringLiteral("prm_offset"), QStringLiteral("現在の調整値（右, 下 mm）: "));
    items.append(b);
    // Drawn last, over everything.
    for (const QPointF &c : crossCentres(def.pageMm)) {
        items.append(line(c.x() - 4, c.y(), c.x() + 4, c.y(), 0.2));
        items.append(line(c.x(), c.y() - 4, c.x(), c.y() + 4, 0.2));
    }
    return def;
}

}  // namespace mailing
