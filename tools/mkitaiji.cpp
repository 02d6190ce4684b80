// mkitaiji <SKK-JISYO.itaiji> <SKK-JISYO.itaiji.JIS3_4> <out itaiji.txt>
//
// The kanji variant table of the forgiving search: each line "variant<TAB>
// standard" (UTF-8). The SKK dictionaries list groups of variants (斎 /齋/);
// groups that share a character are one group, whose standard form is the
// one a user types: a JIS X 0208 kanji, first level before second (lowest
// code page 932 code). Kana entries of the dictionaries (か /が/カ/ケ/個/) are
// left out: they are no kanji variants. The IBM/NEC extension kanji that
// neither dictionary has (髙) come from the small table below.
#include "core/text.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <cstdio>
#include <iconv.h>

namespace {

// The extension kanji of Windows' code page 932 that names use, with the
// standard form (NFKC already folds the compatibility ideographs such as 塚
// 晴 神 福; these are ordinary code points it leaves alone).
const char16_t *const kExtensions[][2] = {
    {u"髙", u"高"}, {u"﨑", u"崎"}, {u"德", u"徳"}, {u"濵", u"浜"}, {u"瀨", u"瀬"}, {u"栁", u"柳"},
    {u"橫", u"横"}, {u"桒", u"桑"}, {u"槗", u"橋"}, {u"淸", u"清"}, {u"靑", u"青"}, {u"昻", u"昂"},
    {u"黑", u"黒"}, {u"凞", u"熙"}, {u"增", u"増"}, {u"寬", u"寛"}, {u"緖", u"緒"},
    // Two kanji the dictionaries keep apart, which names mix freely (斉藤 and
    // 斎藤 are looked up as one).
    {u"斉", u"斎"},
};

QString fromEncoding(const QByteArray &bytes, const char *encoding)
{
    iconv_t cd = iconv_open("UTF-8", encoding);
    if (cd == iconv_t(-1)) {
        std::fprintf(stderr, "mkitaiji: no converter for %s\n", encoding);
        std::exit(1);
    }
    QByteArray out(bytes.size() * 4 + 16, '\0');
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *o = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == size_t(-1)) {
            // A byte the converter cannot take: skip it (the comments only).
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    out.truncate(out.size() - qsizetype(outLeft));
    return QString::fromUtf8(out);
}

bool isKanji(char32_t c)
{
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0x20000 && c <= 0x3FFFF) || c == 0x3005;
}

// How a user types the character: a JIS X 0208 kanji by its code; the
// extension and non-cp932 characters last.
quint32 rank(char32_t c)
{
    const QString s = QString::fromUcs4(&c, 1);
    if (!cp932::canEncode(s))
        return 0x30000 + c;
    const QByteArray b = cp932::encode(s);
    const quint32 code = b.size() == 2 ? (quint32(uchar(b[0])) << 8) | uchar(b[1]) : uchar(b[0]);
    if (code >= 0x889F && code <= 0xEAA4)
        return code;
    return 0x20000 + code;
}

QHash<char32_t, char32_t> parent;

char32_t find(char32_t c)
{
    auto it = parent.find(c);
    if (it == parent.end()) {
        parent.insert(c, c);
        return c;
    }
    if (*it == c)
        return c;
    const char32_t r = find(*it);
    parent[c] = r;
    return r;
}

void unite(char32_t a, char32_t b)
{
    a = find(a);
    b = find(b);
    if (a == b)
        return;
    if (rank(b) < rank(a))
        std::swap(a, b);
    parent[b] = a;
}

void readDictionary(const char *path, const char *encoding)
{
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "mkitaiji: cannot read %s\n", path);
        std::exit(1);
    }
    const QString text = fromEncoding(f.readAll(), encoding);
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char(';')) || line.isEmpty())
            continue;
        const qsizetype sp = line.indexOf(QLatin1Char(' '));
        if (sp <= 0)
            continue;
        const QList<uint> head = line.left(sp).toUcs4();
        if (head.size() != 1 || !isKanji(head[0]))
            continue;
        for (const QString &cand : line.mid(sp + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            const QList<uint> v = cand.section(QLatin1Char(';'), 0, 0).toUcs4();
            if (v.size() == 1 && isKanji(v[0]))
                unite(head[0], v[0]);
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: mkitaiji SKK-JISYO.itaiji SKK-JISYO.itaiji.JIS3_4 itaiji.txt\n");
        return 2;
    }
    readDictionary(argv[1], "EUC-JP");
    readDictionary(argv[2], "EUC-JISX0213");
    for (const auto &pair : kExtensions) {
        const QList<uint> a = QString::fromUtf16(pair[0]).toUcs4(), b = QString::fromUtf16(pair[1]).toUcs4();
        if (a != b)
            unite(a[0], b[0]);
    }
    // A variant to its group's standard form; NFKC is applied before the
    // table, so a character it changes never needs a line.
    QMap<char32_t, char32_t> table;
    for (auto it = parent.cbegin(); it != parent.cend(); ++it) {
        const char32_t c = it.key();
        const QString s = QString::fromUcs4(&c, 1);
        if (s.normalized(QString::NormalizationForm_KC) != s)
            continue;
        const char32_t r = find(c);
        if (r != c)
            table.insert(c, r);
    }
    QFile out(QString::fromLocal8Bit(argv[3]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "mkitaiji: cannot write %s\n", argv[3]);
        return 1;
    }
    QByteArray text = "# kanji variant -> standard form (from SKK-JISYO.itaiji, SKK-JISYO.itaiji.JIS3_4, GPL-2+)\n";
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        const char32_t v = it.key(), s = it.value();
        text += (QString::fromUcs4(&v, 1) + QLatin1Char('\t') + QString::fromUcs4(&s, 1) + QLatin1Char('\n')).toUtf8();
    }
    out.write(text);
    std::printf("mkitaiji: %lld variants\n", qlonglong(table.size()));
    return 0;
}
