/*
 * Maps each ordinary glyph of a font to the vertical form its GSUB table lists under the vert or
 * vrt2 features, and looks characters up through that map. Forms::of builds the map once per
 * family, weight and italic flag: readVert walks the feature list, gathers the lookup indexes of
 * those two features, and passes every single-substitution subtable it reaches, directly or
 * through an extension lookup, to singleSubst, which asks coverage for the glyphs a subtable
 * covers. The cache is a static std::map behind a mutex, so the reference of returns stays valid
 * while the program runs.
 */
#include "vertical.h"

#include <QByteArray>
#include <QFont>
#include <QMutex>

#include <map>

namespace vertical {

namespace {

// Big-endian reads that never run past the table.
struct Table {
    QByteArray d;
    quint32 u16(qsizetype at) const
    {
        // Out-of-range reads give 0, so a truncated table yields zero counts and offsets and the
        // loops end early instead of reading past d.
        if (at < 0 || at + 2 > d.size())
            return 0;
        return (quint32(quint8(d[at])) << 8) | quint8(d[at + 1]);
    }
    quint32 u32(qsizetype at) const { return (u16(at) << 16) | u16(at + 2); }
};

// The glyphs a coverage table lists, in coverage order.
QList<quint32> coverage(const Table &t, qsizetype at)
{
    QList<quint32> out;
    const quint32 format = t.u16(at);
    if (format == 1) {
        const quint32 n = t.u16(at + 2);
        for (quint32 i = 0; i < n; ++i)
            out.append(t.u16(at + 4 + 2 * i));
    } else if (format == 2) {
        const quint32 n = t.u16(at + 2);
        for (quint32 i = 0; i < n; ++i) {
            // Range records are 6 bytes (first, last, start index); the glyphs are appended in
            // range order and the start index is not read.
            const qsizetype r = at + 4 + 6 * i;
            const quint32 first = t.u16(r), last = t.u16(r + 2);
            for (quint32 g = first; g <= last && g - first < 65536; ++g)
                out.append(g);
        }
    }
    return out;
}

// A single substitution subtable (lookup type 1) into map.
void singleSubst(const Table &t, qsizetype at, QHash<quint32, quint32> &map)
{
    const quint32 format = t.u16(at);
    const QList<quint32> cov = coverage(t, at + t.u16(at + 2));
    if (format == 1) {
        // The delta is signed and the result wraps to 16 bits: glyph 10 with delta -3 maps to 7,
        // glyph 2 with delta -3 to 65535.
        const qint16 delta = qint16(t.u16(at + 4));
        for (quint32 g : cov)
            map.insert(g, quint16(g + delta));
    } else if (format == 2) {
        const quint32 n = t.u16(at + 4);
        // Substitutes pair with coverage glyphs by position, stopping at the shorter of the two
        // lists.
        for (qsizetype i = 0; i < cov.size() && i < qsizetype(n); ++i)
            map.insert(cov[i], t.u16(at + 6 + 2 * i));
    }
}

QHash<quint32, quint32> readVert(const QByteArray &gsub)
{
    QHash<quint32, quint32> map;
    const Table t{gsub};
    if (gsub.size() < 10)
        return map;
    // After the 4-byte version come the offsets of the script list, feature list (6) and lookup
    // list (8); a feature record is a 4-byte tag plus a 2-byte offset.
    const qsizetype features = t.u16(6), lookups = t.u16(8);
    QList<quint32> indexes;
    const quint32 featureCount = t.u16(features);
    for (quint32 i = 0; i < featureCount; ++i) {
        const qsizetype rec = features + 2 + 6 * i;
        const QByteArray tag = gsub.mid(rec, 4);
        if (tag != "vert" && tag != "vrt2")
            continue;
        const qsizetype f = features + t.u16(rec + 4);
        const quint32 n = t.u16(f + 2);
        for (quint32 k = 0; k < n; ++k)
            if (!indexes.contains(t.u16(f + 4 + 2 * k)))
                indexes.append(t.u16(f + 4 + 2 * k));
    }
    const quint32 lookupCount = t.u16(lookups);
    for (quint32 index : indexes) {
        if (index >= lookupCount)
            continue;
        // A lookup holds its type at 0, its flag at 2, its subtable count at 4 and its subtable
        // offsets from 6.
        const qsizetype l = lookups + t.u16(lookups + 2 + 2 * index);
        const quint32 type = t.u16(l);
        const quint32 subtables = t.u16(l + 4);
        for (quint32 s = 0; s < subtables; ++s) {
            qsizetype st = l + t.u16(l + 6 + 2 * s);
            quint32 stType = type;
            if (type == 7) {  // extension: the real subtable lies further on
                stType = t.u16(st + 2);
                // The extension's 32-bit offset counts from the extension subtable itself.
                st += t.u32(st + 4);
            }
            if (stType == 1)
                singleSubst(t, st, map);
        }
    }
    return map;
}

}  // namespace

const Forms &Forms::of(const QFont &f)
{
    static QMutex mutex;
    static std::map<QString, Forms> cache;
    // Size is not in the key, so sizes share one entry, read at pixel size 100.
    const QString key = f.family() + QLatin1Char('/') + QString::number(f.weight()) + QLatin1Char('/') + QString::number(f.italic());
    QMutexLocker lock(&mutex);
    auto it = cache.find(key);
    if (it == cache.end()) {
        QFont base(f);
        base.setPixelSize(100);
        Forms forms;
        forms.m_raw = QRawFont::fromFont(base);
        forms.m_vert = readVert(forms.m_raw.fontTable("GSUB"));
        it = cache.emplace(key, std::move(forms)).first;
    }
    return it->second;
}

quint32 Forms::glyph(char32_t c, bool *substituted, quint32 *original) const
{
    if (substituted)
        *substituted = false;
    const QString s = QString::fromUcs4(&c, 1);
    const QList<quint32> g = m_raw.glyphIndexesForString(s);
    // Glyph 0 is the font's missing glyph.
    if (g.isEmpty() || g.first() == 0)
        return 0;
    if (original)
        *original = g.first();
    const auto it = m_vert.constFind(g.first());
    if (it == m_vert.constEnd())
        return g.first();
    if (substituted)
        *substituted = true;
    return it.value();
}

bool turnsWithoutForm(char32_t c)
{
    static const QString turned = QStringLiteral("ー－―‐—–～〜…‥（）「」『』【】〔〕［］｛｝〈〉《》＜＞→←=＝-~()[]{}<>");
    // Only characters of the basic plane can match, being compared as one QChar.
    return c < 0x10000 && turned.contains(QChar(char16_t(c)));
}

}  // namespace vertical
