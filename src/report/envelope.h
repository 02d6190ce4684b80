#pragma once
// Envelopes: 長形3号 and 長形4号 in vertical writing with the postal digits
// in the boxes the envelopes print, 角形2号 in either writing; the sender on
// the back as a print of its own (the envelopes turned over and fed again).
#include "reportdef.h"

#include <QSizeF>
#include <QString>

namespace envelope {

enum class Size { Naga3, Naga4, Kaku2 };

struct Kind {
    Size size;
    QString key;   // naga3, naga4, kaku2
    QString name;  // 長形3号 ...
    QSizeF mm;     // width x height, portrait
};

QList<Kind> kinds();
// naga3, naga4 or kaku2; nullptr for anything else.
const Kind *kindOf(const QString &key);

// The front (vertical: tate) or the back with the sender, over the address
// rows of connection, one page per row. marking: 親展, 請求書在中 ... printed
// at the lower left of the front in a frame, or nothing when empty.
ReportDefinition frontReport(const Kind &k, bool tate, const QString &marking, const QString &connection);
ReportDefinition backReport(const Kind &k, bool tate, const QString &connection);

// The left edges of the seven postal-code boxes of the front, and their top
// (mm): the boxes stand at the upper right, as on postcards, measured from
// the envelope's right edge.
QList<double> boxLefts(const Kind &k);
inline constexpr double kBoxTop = 12.0, kBoxWidth = 5.7, kBoxHeight = 8.0;

// The markings offered.
QStringList markings();

// The printer's offset is kept per paper kind: [印刷オプション] OFFSET_NAGA3 ...
QString offsetKey(const Kind &k);

}  // namespace envelope
