/*
 * Describes A4 label sheets: each label's position, the standard layouts, parsing a user's layout,
 * and the slot-based report. parseSheet and customText are a pair: customText's output with
 * "custom:" in front parses back to the same sheet. That pair is how a workstation's layout is
 * stored and reread. labelReport builds one block in label coordinates, and the report repeats it
 * at each slot origin.
 */
#include "labelsheet.h"

#include "core/error.h"
#include "core/text.h"

#include <QRegularExpression>

#include <utility>

namespace labels {

QRectF Sheet::label(int slot) const
{
    // For example A4-12, slot 5 is column 1, row 2: x = 18.6 + 86.4 = 105 and y = 21.6 + 2 × 42.3
    // = 106.2. The slot is not range-checked.
    const int c = slot % columns, r = slot / columns;
    return QRectF(left + c * pitchX, top + r * pitchY, width, height);
}

QList<Sheet> standardSheets()
{
    // name, columns x rows, label size, top and left margin, pitch (mm)
    return {
        {QStringLiteral("A4-10"), 2, 5, 86.4, 50.8, 21.5, 18.6, 86.4, 50.8},
        {QStringLiteral("A4-12"), 2, 6, 86.4, 42.3, 21.6, 18.6, 86.4, 42.3},
        {QStringLiteral("A4-18"), 2, 9, 86.4, 31.0, 9.0, 18.6, 86.4, 31.0},
        {QStringLiteral("A4-21"), 3, 7, 70.0, 38.1, 15.15, 0.0, 70.0, 38.1},
        {QStringLiteral("A4-24"), 3, 8, 66.0, 33.9, 12.9, 6.0, 66.0, 33.9},
        {QStringLiteral("A4-44"), 4, 11, 48.3, 25.4, 8.8, 8.4, 48.3, 25.4},
    };
}

namespace {

[[noreturn]] void refuse(const QString &text, const QString &why)
{
    throw AppError(QStringLiteral("ラベルの用紙「%1」: %2").arg(text, why));
}

}  // namespace

Sheet parseSheet(const QString &text)
{
    // Names are compared trimmed and case-insensitive, so " a4-12" gives A4-12.
    for (const Sheet &s : standardSheets())
        if (s.name.compare(text.trimmed(), Qt::CaseInsensitive) == 0)
            return s;
    // Only plain digits and dots match, so negative numbers never parse. ZenToHan runs on the text
    // first, before matching.
    static const QRegularExpression re(QStringLiteral(
        "^custom:(\\d+)x(\\d+),([\\d.]+)x([\\d.]+),([\\d.]+),([\\d.]+),([\\d.]+),([\\d.]+)$"));
    const auto m = re.match(ZenToHan(text).trimmed());
    if (!m.hasMatch()) {
        QStringList names;
        for (const Sheet &s : standardSheets())
            names << s.name;
        refuse(text, QStringLiteral("%1 か custom:列x行,幅x高さ,上余白,左余白,横ピッチ,縦ピッチ（ミリメートル）にして下さい。")
                         .arg(names.join(QStringLiteral("、"))));
    }
    Sheet s;
    s.name = QStringLiteral("custom");
    bool ok = true;
    // Records any field that matches [\d.]+ but is no number, such as "1.2.3"; a single failure
    // refuses the sheet.
    auto num = [&](int i) {
        bool good = false;
        const double v = m.captured(i).toDouble(&good);
        ok = ok && good;
        return v;
    };
    // \d+ always converts unless it overflows; toInt then yields 0, which the range check below
    // refuses.
    s.columns = m.captured(1).toInt();
    s.rows = m.captured(2).toInt();
    s.width = num(3);
    s.height = num(4);
    s.top = num(5);
    s.left = num(6);
    s.pitchX = num(7);
    s.pitchY = num(8);
    if (!ok)
        refuse(text, QStringLiteral("数が読めません。"));
    if (s.columns < 1 || s.rows < 1 || s.columns > 10 || s.rows > 30)
        refuse(text, QStringLiteral("列は 1～10、行は 1～30 にして下さい。"));
    if (s.width < 15 || s.height < 10)
        refuse(text, QStringLiteral("ラベルは幅 15 mm、高さ 10 mm 以上にして下さい。"));
    // The pitch is only checked along a direction that has more than one label, allowing a 1e-6
    // rounding slack.
    if ((s.columns > 1 && s.pitchX < s.width - 1e-6) || (s.rows > 1 && s.pitchY < s.height - 1e-6))
        refuse(text, QStringLiteral("ピッチがラベルの大きさより小さく、ラベルが重なります。"));
    // The last slot is the farthest corner. For A4-44 that is right 8.4 + 3 × 48.3 + 48.3 = 201.6
    // and bottom 8.8 + 10 × 25.4 + 25.4 = 288.2, within A4 with 0.05 mm slack.
    const QRectF last = s.label(s.perSheet() - 1);
    if (last.right() > kSheetWidth + 0.05 || last.bottom() > kSheetHeight + 0.05)
        refuse(text, QStringLiteral("ラベルが A4（210 × 297 mm）からはみ出します（右端 %1 mm、下端 %2 mm）。")
                         .arg(last.right(), 0, 'f', 1)
                         .arg(last.bottom(), 0, 'f', 1));
    return s;
}

QString customText(const Sheet &s)
{
    // 'g' with 6 significant digits prints 15.15 as "15.15" and 86.4 as "86.4". There is no
    // "custom:" prefix.
    auto mm = [](double v) { return QString::number(v, 'g', 6); };
    return QStringLiteral("%1x%2,%3x%4,%5,%6,%7,%8")
        .arg(s.columns)
        .arg(s.rows)
        .arg(mm(s.width), mm(s.height), mm(s.top), mm(s.left), mm(s.pitchX), mm(s.pitchY));
}

ReportDefinition labelReport(const Sheet &s, int start, const QString &connection, bool tate)
{
    ReportDefinition def;
    def.name = QStringLiteral("Report_label_%1%2").arg(s.name, tate ? QStringLiteral("_tate") : QString());
    def.pageMm = QSizeF(kSheetWidth, kSheetHeight);
    def.connection = connection;
    def.mode = ReportDefinition::Slots;
    for (int slot = 0; slot < s.perSheet(); ++slot)
        def.slotOrigins.append(s.label(slot).topLeft());
    // A start outside the sheet is clamped: 0 gives slot 0, and 99 on A4-12 gives slot 11.
    def.firstSlot = std::clamp(start - 1, 0, s.perSheet() - 1);

    // The text keeps clear of the label's edge, where sheets are cut.
    const double padX = std::min(4.0, s.width * 0.06), padY = std::min(3.0, s.height * 0.07);
    const double minPt = s.minPt();
    // For example A4-12 (minimum 9 pt, 42.3 mm tall) starts at 11 pt, and A4-44 (7 pt, 25.4 mm) at
    // 8 pt.
    const double base = minPt + (s.height >= 40 ? 2 : 1);
    ReportItem block;
    block.kind = ReportItem::Block;
    block.rect = QRectF(padX, padY, s.width - 2 * padX, s.height - 2 * padY);
    block.font.face = QStringLiteral("IPAMincho");
    block.font.size = base;
    block.align = Qt::AlignLeft | Qt::AlignVCenter;
    block.minSize = minPt;
    block.step = 0.5;
    block.lineSpacing = 1.2;
    block.indent = 1;
    // Each field copies block.font as it is at the call, so order matters.
    auto field = [&](const char *name, double size, bool keepWords = false) {
        ReportItem f;
        f.kind = ReportItem::Field;
        f.value = QString::fromLatin1(name);
        f.font = block.font;
        f.font.size = size;
        f.keepWords = keepWords;
        block.children.append(f);
    };
    // The name and its joint names beside it.
    auto names = [&] {
        field("SEIMEI", base + 3, true);
        for (const char *renmei : {"RENMEI1", "RENMEI2", "RENMEI3", "RENMEI4"})
            field(renmei, base + 3, true);
    };
    if (tate) {
        // 〒 across at the top right, as on vertical envelopes without
        // boxes; under it the address and company columns from the right,
        // their numbers as the vertical postcard writes them, and the name
        // in a column of its own at the left, spread over it when short.
        ReportItem yubin = block;
        // The 〒 line is 1.3 × base in points turned to mm: for 11 pt, about 5.04 mm.
        const double yubinH = base * 1.3 * 25.4 / 72;
        yubin.rect.setHeight(yubinH);
        yubin.align = Qt::AlignRight | Qt::AlignTop;
        field("YOKO_YUBIN_NO", base);
        // Moves the postcode field into yubin and empties block.children, so the columns below do
        // not repeat it.
        yubin.children = std::exchange(block.children, {});
        def.detailItems.append(yubin);
        block.rect.setTop(block.rect.top() + yubinH + 1);
        block.vertical = true;
        block.lineSpacing = 1.35;
        // Copied after the block turns vertical and before it gets children. The name column takes
        // 40% of the width at the left, for example round(78.4 × 0.4) = 31 mm on A4-10.
        ReportItem name = block;
        const double nameW = std::round(block.rect.width() * 0.4);
        name.rect.setWidth(nameW);
        name.align = Qt::AlignHCenter | Qt::AlignTop;
        name.lineSpacing = 1.2;
        name.keepWords = true;
        name.keepLines = true;  // the name in one column while it can be
        name.spread = true;
        block.rect.setLeft(block.rect.left() + nameW);
        block.align = Qt::AlignRight | Qt::AlignTop;
        field("TATE_JYUSYO1", base);
        field("TATE_JYUSYO2", base);
        field("KAISYA", base);
        field("BUSYO", base);
        field("YAKUSYOKU", base);
        def.detailItems.append(block);
        // The names are built in the emptied block only to hand them to the name column.
        block.children.clear();
        names();
        name.children = block.children;
        def.detailItems.append(name);
        return def;
    }
    // Across: one block holds every field in this order, with the names last.
    field("YOKO_YUBIN_NO", base);
    field("YOKO_JYUSYO1", base);
    field("YOKO_JYUSYO2", base);
    field("KAISYA", base);
    field("BUSYO", base);
    field("YAKUSYOKU", base);
    names();
    def.detailItems.append(block);
    return def;
}

}  // namespace labels
