#pragma once
// Vertical composition with the font's own vertical forms: the glyphs that
// the font's 'vert' / 'vrt2' substitution gives (long-vowel marks and dashes
// as vertical strokes, brackets turned, small kana and punctuation moved to
// their vertical places). Read straight from the font's GSUB table, as this
// Qt has no way to ask the shaper for the feature.
#include <QHash>
#include <QRawFont>

namespace vertical {

class Forms {
public:
    // The forms of the font that draws f (cached per family and style).
    static const Forms &of(const QFont &f);

    const QRawFont &rawFont() const { return m_raw; }
    // The glyph that draws c upright in a vertical line: its vertical form
    // when the font has one, else its ordinary glyph; 0 when the font lacks c.
    // original: the ordinary glyph, whose advance places the form in its cell.
    quint32 glyph(char32_t c, bool *substituted = nullptr, quint32 *original = nullptr) const;
    int substitutions() const { return int(m_vert.size()); }

private:
    QRawFont m_raw;
    QHash<quint32, quint32> m_vert;
};

// Characters drawn turned by 90 degrees when the font has no vertical form
// for them (dashes, long-vowel marks, tildes, brackets, arrows).
bool turnsWithoutForm(char32_t c);

}  // namespace vertical
