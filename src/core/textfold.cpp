/*
 * Folds text into a comparison key and keeps the kanji variant table that fold() may consult. The
 * table is one process-wide hash behind a read-write lock: setKanjiVariants swaps it whole,
 * loadKanjiVariants builds a new one from a file before swapping it in, and fold reads it under a
 * read lock while it maps characters. fold takes a short path for pure ASCII; otherwise it
 * applies, in order, the code page twins, the voicing marks, NFKC with case folding, the variants,
 * and then the katakana and dash mapping.
 */
#include "core/textfold.h"

#include "core/paths.h"
#include "core/text.h"

#include <QFile>
#include <QReadWriteLock>

#include <mutex>

namespace textfold {

namespace {

// Guards g_variants; writers replace the whole hash, so readers see either the old table or the
// new one.
QReadWriteLock g_lock;
QHash<char32_t, char32_t> g_variants;

// True for the empty string too, so empty text takes the ASCII path.
bool isAscii(const QString &s)
{
    for (const QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

bool isDash(char16_t u)
{
    switch (u) {
    case u'-':
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015:  // hyphen .. horizontal bar
    case 0x2043: case 0x2212: case 0x2500: case 0x2501:                            // bullet, minus, box lines
    case 0xFE58: case 0xFE63: case 0xFF0D:                                          // small and full-width
    case 0x30FC: case 0xFF70:                                                       // long vowel marks
        return true;
    default:
        return false;
    }
}

// A voicing mark written on its own (゛ ゜ ﾞ ﾟ) after a kana: the combining
// mark, which the normalisation then joins to the kana.
char16_t combiningMark(char16_t u)
{
    switch (u) {
    case 0x309B: case 0xFF9E: return 0x3099;
    case 0x309C: case 0xFF9F: return 0x309A;
    default: return 0;
    }
}

}  // namespace

// Taken by value and moved in, so the write lock is held only for the swap.
void setKanjiVariants(QHash<char32_t, char32_t> table)
{
    QWriteLocker lock(&g_lock);
    g_variants = std::move(table);
}

// Returns a copy made under the read lock; later changes to the table do not reach it.
QHash<char32_t, char32_t> kanjiVariants()
{
    QReadLocker lock(&g_lock);
    return g_variants;
}

bool loadKanjiVariants(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QHash<char32_t, char32_t> table;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // Tabs are removed before splitting into code points, so a line counts only if exactly two
        // code points are left; any other line is skipped without an error.
        const QList<uint> pair = QString::fromUtf8(line).remove(QLatin1Char('\t')).toUcs4();
        if (pair.size() == 2)
            table.insert(pair[0], pair[1]);
    }
    // The previous table is replaced only after the whole file is read; a file without valid lines
    // sets an empty table, and fold then leaves every character as it is.
    setKanjiVariants(std::move(table));
    return true;
}

bool loadDeliveredKanjiVariants()
{
    static std::once_flag once;
    static bool loaded = false;
    // The lambda runs once even under concurrent first calls; a failed first load stays false for
    // every later call.
    std::call_once(once, [] { loaded = loadKanjiVariants(paths::programFolder() + QStringLiteral("itaiji.txt")); });
    return loaded;
}

QString fold(const QString &text, Options options)
{
    // ASCII text skips the twins, normalisation, variant and kana steps; an ASCII '-' is already
    // the dash the long path would produce.
    if (isAscii(text)) {
        QString out = text.toCaseFolded();
        if (options.dropBlanks)
            out.removeIf([](QChar c) { return c.isSpace(); });
        return out;
    }
    QString t = cp932::foldTwins(text);
    // Starts at 1 because a mark at index 0 has no kana before it. The replacement must come
    // before NFKC, which composes kana plus combining mark, e.g. か followed by ゛ becomes か
    // followed by U+3099 and then が.
    for (qsizetype i = 1; i < t.size(); ++i)
        if (const char16_t m = combiningMark(t.at(i).unicode()))
            t[i] = QChar(m);
    t = t.normalized(QString::NormalizationForm_KC).toCaseFolded();
    if (options.kanjiVariants) {
        QReadLocker lock(&g_lock);
        if (!g_variants.isEmpty()) {
            QString v;
            v.reserve(t.size());
            // Looked up by code point rather than UTF-16 unit so that variants outside the BMP
            // match as whole characters; unmapped ones keep themselves.
            for (const char32_t c : t.toUcs4()) {
                const char32_t s = g_variants.value(c, c);
                v += QString::fromUcs4(&s, 1);
            }
            t = v;
        }
    }
    QString out;
    out.reserve(t.size());
    // Walks UTF-16 units; the katakana range and the dashes are all in the BMP, so surrogate
    // halves pass through unchanged.
    for (QChar c : std::as_const(t)) {
        if (options.dropBlanks && c.isSpace())
            continue;
        const char16_t u = c.unicode();
        if (u >= 0x30A1 && u <= 0x30F6)
            c = QChar(char16_t(u - 0x60));  // katakana -> hiragana
        else if (isDash(u))
            c = QLatin1Char('-');
        out += c;
    }
    return out;
}

}  // namespace textfold
