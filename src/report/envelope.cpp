/*
 * Describes the three envelope sizes and builds their report definitions: the front reads each
 * address row's fields, and the back prints the sender from parameters. Both start from base, one
 * page per row, and fill blocks whose children take their size from the block. The vertical layout
 * serves 長形 envelopes and 角形2号 in tate. 角形2号 across gets a horizontal one. boxLefts is shared with
 * the calibration page, so the digits and the boxes drawn there agree.
 */
#include "envelope.h"

#include <cmath>

namespace envelope {

QList<Kind> kinds()
{
    // Width × height in mm, portrait, in the order of the Size enum.
    return {{Size::Naga3, QStringLiteral("naga3"), QStringLiteral("長形3号"), QSizeF(120, 235)},
            {Size::Naga4, QStringLiteral("naga4"), QStringLiteral("長形4号"), QSizeF(90, 205)},
            {Size::Kaku2, QStringLiteral("kaku2"), QStringLiteral("角形2号"), QSizeF(240, 332)}};
}

const Kind *kindOf(const QString &key)
{
    // The list is built once and lives for the program, so the returned pointer stays valid. Keys
    // match exactly and are case-sensitive, so "Naga3" gives nullptr.
    static const QList<Kind> all = kinds();
    for (const Kind &k : all)
        if (k.key == key)
            return &k;
    return nullptr;
}

QStringList markings()
{
    return {QStringLiteral("親展"), QStringLiteral("請求書在中"), QStringLiteral("見積書在中"), QStringLiteral("納品書在中"),
            QStringLiteral("領収書在中"), QStringLiteral("書類在中"), QStringLiteral("重要"), QStringLiteral("至急")};
}

// For example naga3 gives OFFSET_NAGA3.
QString offsetKey(const Kind &k) { return QStringLiteral("OFFSET_") + k.key.toUpper(); }

// The figures are the box lefts on a 100 mm card; shifting by width − 100 keeps them the same
// distance from the right edge. On 長形3号 (120 mm) the first box starts at 64.3, and the last ends
// at 106.3 + 5.7 = 112, 8 mm from the edge. On 長形4号 (90 mm) the shift is −10.
QList<double> boxLefts(const Kind &k)
{
    // The postcard's boxes, 8 mm from the right edge.
    const double shift = k.mm.width() - 100;
    QList<double> out;
    for (double l : {44.3, 51.3, 58.3, 65.9, 72.7, 79.5, 86.3})
        out.append(l + shift);
    return out;
}

namespace {

// All envelope text is IPAMincho unless add turns it sideways.
ReportItem text(ReportItem::Kind kind, const QString &value, double size)
{
    ReportItem it;
    it.kind = kind;
    it.value = value;
    it.font.face = QStringLiteral("IPAMincho");
    it.font.size = size;
    return it;
}

// Every envelope block keeps 9 pt as its smallest size; vertical lines get more spacing (1.45)
// than horizontal ones (1.3).
ReportItem block(const QRectF &r, bool vertical, double size, Qt::Alignment align)
{
    ReportItem b;
    b.kind = ReportItem::Block;
    b.rect = r;
    b.vertical = vertical;
    b.font.face = QStringLiteral("IPAMincho");
    b.font.size = size;
    b.align = align;
    b.minSize = 9;
    b.lineSpacing = vertical ? 1.45 : 1.3;
    return b;
}

// Sideways children switch to IPAGothic; only the back's tel, fax and mail lines use this.
void add(ReportItem &b, ReportItem::Kind kind, const QString &value, double size, bool sideways = false)
{
    ReportItem it = text(kind, value, size);
    it.sideways = sideways;
    if (sideways)
        it.font.face = QStringLiteral("IPAGothic");
    b.children.append(it);
}

// The name and the joint names beside it.
void addNames(ReportItem &b)
{
    // Each name field takes the block's size, so call this after the block's font is set.
    for (const QString &f : {QStringLiteral("SEIMEI"), QStringLiteral("RENMEI1"), QStringLiteral("RENMEI2"), QStringLiteral("RENMEI3"),
                             QStringLiteral("RENMEI4")})
        add(b, ReportItem::Field, f, b.font.size);
}

ReportDefinition base(const Kind &k, const QString &name, const QString &connection)
{
    ReportDefinition def;
    def.name = name;
    def.pageMm = k.mm;
    def.connection = connection;
    // PagePerRow: each address row gets its own page of the envelope's size.
    def.mode = ReportDefinition::PagePerRow;
    return def;
}

}  // namespace

ReportDefinition frontReport(const Kind &k, bool tate, const QString &marking, const QString &connection)
{
    // For example Report_fuutou_naga3_tate.
    ReportDefinition def = base(k, QStringLiteral("Report_fuutou_%1_%2").arg(k.key, tate ? QStringLiteral("tate") : QStringLiteral("yoko")),
                                connection);
    const double W = k.mm.width(), H = k.mm.height();
    // The scale is 1.0 for 長形3号, 0.75 for 長形4号 and 2.0 for 角形2号. For instance the address size is
    // 16 × 0.75 = 12 pt on 長形4号.
    const double scale = W / 120.0;  // 長形3号 is the measure
    const bool big = k.size == Size::Kaku2;
    if (tate || !big) {
        const QList<double> lefts = boxLefts(k);
        // The seven YUBIN_NO1..7 fields each fill one box, centred at 15 pt.
        for (int i = 0; i < 7; ++i) {
            ReportItem d = text(ReportItem::Field, QStringLiteral("YUBIN_NO%1").arg(i + 1), 15);
            d.rect = QRectF(lefts[i], kBoxTop, kBoxWidth, kBoxHeight);
            d.align = Qt::AlignCenter;
            def.detailItems.append(d);
        }
        // The address at the right, the company beside it, the name down the middle.
        const double addrW = std::round(W * 0.2), addrTop = 30;
        // On 長形3号 the address column is 24 mm wide at x = 88, reaching 112 mm, 8 mm from the
        // right. It runs from 30 mm down to 15 mm above the bottom.
        ReportItem address = block(QRectF(W - 8 - addrW, addrTop, addrW, H - addrTop - 15), true, big ? 20 : 16 * std::min(1.0, scale),
                                   Qt::AlignRight | Qt::AlignTop);
        address.indent = 2;
        add(address, ReportItem::Field, QStringLiteral("TATE_JYUSYO1"), address.font.size);
        add(address, ReportItem::Field, QStringLiteral("TATE_JYUSYO2"), address.font.size);
        def.detailItems.append(address);
        // The name a little left of the middle, so that the company lines have room.
        const double nameW = std::round(W * 0.22), nameX = W * 0.45;
        // On 長形3号: nameW = 26 and the name spans 41–67. The company then starts at 68 and is 120 −
        // 8 − 24 − 67 − 2 = 19 mm wide, ending 1 mm short of the address at 88.
        const double companyW = W - 8 - addrW - (nameX + nameW / 2) - 2;
        ReportItem company = block(QRectF(nameX + nameW / 2 + 1, addrTop + 12, companyW, H - addrTop - 40), true,
                                   big ? 16 : 12, Qt::AlignRight | Qt::AlignTop);
        add(company, ReportItem::Field, QStringLiteral("KAISYA"), company.font.size + 1);
        add(company, ReportItem::Field, QStringLiteral("BUSYO"), company.font.size);
        add(company, ReportItem::Field, QStringLiteral("YAKUSYOKU"), company.font.size);
        def.detailItems.append(company);
        // The name is 40 pt on 角形2号, 28 on 長形3号 and 24 on 長形4号.
        ReportItem name = block(QRectF(nameX - nameW / 2, addrTop + 10, nameW, H - addrTop - 40), true,
                                big ? 40 : (k.size == Size::Naga3 ? 28 : 24), Qt::AlignHCenter | Qt::AlignTop);
        name.lineSpacing = 1.2;
        name.keepWords = true;
        name.wordMinSize = 16;
        name.spread = true;
        addNames(name);
        def.detailItems.append(name);
    } else {
        // 角形2号 across: 〒 and the address at the upper left, the name in the middle.
        ReportItem address = block(QRectF(30, 35, W - 60, 45), false, 16, Qt::AlignLeft | Qt::AlignTop);
        // On 角形2号 (240 mm wide) the address spans x 30–210 from 35 mm down. The company sits at
        // 85–113 mm and the name at 118–158 mm.
        address.indent = 1;
        add(address, ReportItem::Field, QStringLiteral("YOKO_YUBIN_NO"), 16);
        add(address, ReportItem::Field, QStringLiteral("YOKO_JYUSYO1"), 16);
        add(address, ReportItem::Field, QStringLiteral("YOKO_JYUSYO2"), 16);
        def.detailItems.append(address);
        ReportItem company = block(QRectF(40, 85, W - 80, 28), false, 14, Qt::AlignLeft | Qt::AlignTop);
        add(company, ReportItem::Field, QStringLiteral("KAISYA"), 15);
        add(company, ReportItem::Field, QStringLiteral("BUSYO"), 14);
        add(company, ReportItem::Field, QStringLiteral("YAKUSYOKU"), 14);
        def.detailItems.append(company);
        ReportItem name = block(QRectF(20, 118, W - 40, 40), false, 30, Qt::AlignHCenter | Qt::AlignVCenter);
        name.lineSpacing = 1.2;
        name.keepWords = true;
        name.wordMinSize = 18;
        addNames(name);
        def.detailItems.append(name);
    }
    if (!marking.isEmpty()) {
        // In a frame at the lower left, where the post office and the
        // addressee look for it.
        const double size = big ? 20 : 14;
        // The point size in mm: 14 pt is about 4.94 mm and 20 pt about 7.06 mm, one character's
        // advance.
        const double em = size * 25.4 / 72;
        // The marking is written vertically whenever the front is.
        ReportItem m = block(QRectF(), tate || !big, size, Qt::AlignCenter);
        // For example 請求書在中 at 14 pt is 5 × 4.94 ≈ 24.7 mm. Vertically on 長形3号 it ends 20 mm above
        // the bottom, at x = 10 mm.
        const double length = marking.size() * em;
        if (m.vertical)
            m.rect = QRectF(10 * scale, H - 20 - length, em, length);
        else
            m.rect = QRectF(20, H - 45, length, em);
        ReportItem mt = text(ReportItem::Text, marking, size);
        mt.font.bold = true;
        m.children.append(mt);
        ReportItem frame;
        frame.kind = ReportItem::Box;
        // The frame is 2 mm larger on every side. It is appended before the text so that the text
        // comes after it.
        frame.rect = m.rect.adjusted(-2, -2, 2, 2);
        frame.pen = 0.4;
        def.detailItems.append(frame);
        def.detailItems.append(m);
    }
    return def;
}

ReportDefinition backReport(const Kind &k, bool tate, const QString &connection)
{
    // The same naming as the front with _ura_, for example Report_fuutou_kaku2_ura_yoko.
    ReportDefinition def = base(k, QStringLiteral("Report_fuutou_%1_ura_%2").arg(k.key, tate ? QStringLiteral("tate") : QStringLiteral("yoko")),
                                connection);
    const double W = k.mm.width(), H = k.mm.height();
    const bool big = k.size == Size::Kaku2;
    if (tate || !big) {
        // Left of the seam, in the lower half; the postal digits below.
        ReportItem sender = block(QRectF(W * 0.1, H * 0.42, W * 0.38, H * 0.58 - 24), true, big ? 14 : 11,
                                  Qt::AlignLeft | Qt::AlignBottom);
        // On 長形3号 the block spans x 12–57.6 and y 98.7–211, bottom-aligned. That leaves room for
        // the digits at 216.
        sender.indent = 1;
        add(sender, ReportItem::Param, QStringLiteral("prm_tate_jyusyo1"), sender.font.size);
        add(sender, ReportItem::Param, QStringLiteral("prm_tate_jyusyo2"), sender.font.size);
        add(sender, ReportItem::Param, QStringLiteral("prm_atena"), sender.font.size + 3);
        // Tel, fax and mail are turned sideways at 9 pt.
        add(sender, ReportItem::Param, QStringLiteral("prm_tel"), 9, true);
        add(sender, ReportItem::Param, QStringLiteral("prm_fax"), 9, true);
        add(sender, ReportItem::Param, QStringLiteral("prm_mail"), 9, true);
        def.detailItems.append(sender);
        for (int i = 0; i < 7; ++i) {
            ReportItem d = text(ReportItem::Param, QStringLiteral("prm_s_yubin%1").arg(i + 1), 11);
            // Digits are 4.5 mm apart, with an extra 1.5 mm after the third to split the 3-digit
            // and 4-digit parts. The x offsets are 0, 4.5, 9, 15, 19.5, 24 and 28.5.
            d.rect = QRectF(W * 0.1 + i * 4.5 + (i >= 3 ? 1.5 : 0), H - 19, 4.5, 6);
            d.align = Qt::AlignCenter;
            def.detailItems.append(d);
        }
    } else {
        // 角形2号 across: on 240 × 332 mm the block is 144 × 75 mm at (60, 237), ending 20 mm above
        // the bottom. The postal code comes first as one line.
        ReportItem sender = block(QRectF(W * 0.25, H - 95, W * 0.6, 75), false, 12, Qt::AlignLeft | Qt::AlignBottom);
        sender.indent = 1;
        add(sender, ReportItem::Param, QStringLiteral("prm_yubin"), 12);
        add(sender, ReportItem::Param, QStringLiteral("prm_jyusyo1"), 12);
        add(sender, ReportItem::Param, QStringLiteral("prm_jyusyo2"), 12);
        add(sender, ReportItem::Param, QStringLiteral("prm_atena"), 15);
        add(sender, ReportItem::Param, QStringLiteral("prm_tel"), 10);
        add(sender, ReportItem::Param, QStringLiteral("prm_fax"), 10);
        add(sender, ReportItem::Param, QStringLiteral("prm_mail"), 10);
        def.detailItems.append(sender);
    }
    return def;
}

}  // namespace envelope
