/*
 * Reads a whole file and converts it from EUC-JIS-2004 to UTF-8 with one iconv call, throwing
 * AppError if the file cannot be opened, the converter is missing, or the conversion stops.
 */
#pragma once
// The SKK dictionaries of skkdic-extra are EUC-JIS-2004 text.
#include "core/error.h"

#include <QFile>
#include <QString>

#include <iconv.h>

inline QString readEucJis2004(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("%1 を読めません。").arg(path));
    QByteArray in = f.readAll();
    iconv_t cd = iconv_open("UTF-8", "EUC-JISX0213");
    if (cd == iconv_t(-1))
        throw AppError(QStringLiteral("EUC-JIS-2004 の変換がありません。"));
    // A two-byte kanji becomes three UTF-8 bytes, which stays within double the input.
    QByteArray out(in.size() * 2 + 16, '\0');
    char *src = in.data();
    size_t srcLeft = size_t(in.size());
    char *dst = out.data();
    size_t dstLeft = size_t(out.size());
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == size_t(-1))
        throw AppError(QStringLiteral("%1 を EUC-JIS-2004 として読めません（%2 バイト目）。").arg(path).arg(in.size() - qsizetype(srcLeft)));
    // Only the bytes iconv actually wrote are kept.
    out.truncate(out.size() - qsizetype(dstLeft));
    return QString::fromUtf8(out);
}
