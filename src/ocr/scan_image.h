#pragma once
// The pictures of a scanned card: image files (PNG, JPEG, TIFF, ...) and the
// pages of a scanner's PDF, read at a size that fits in memory.
#include <QImage>
#include <QList>
#include <QString>

namespace scan {

// A picture's long side is read at most this long: a 100-megapixel photo is
// scaled while it is decoded instead of being read whole.
inline constexpr int kMaxLongSide = 4000;
// A picture this small holds no readable card.
inline constexpr int kMinShortSide = 200;

// The pages of the file, each no larger than kMaxLongSide. Throws AppError
// with a message that names the file: missing, not a picture, empty, too
// large to read safely, too small.
QList<QImage> loadPages(const QString &path);

// The picture kept with a card: at most kKeptLongSide on its long side,
// JPEG of quality kKeptQuality.
inline constexpr int kKeptLongSide = 1200;
inline constexpr int kKeptQuality = 80;
QByteArray keptJpeg(const QImage &image);

}  // namespace scan
