#pragma once
// Generated business cards with known fields, for the reader's tests and
// bench_scan: layouts of Japanese cards, Mincho and Gothic, real addresses
// from the postal dictionary, rendered clean or degraded as a scan or a
// photo would be.
#include <QImage>
#include <QList>
#include <QMap>
#include <QString>

#include "core/card_io.h"

namespace yubin {
class Dictionary;
}

namespace cardgen {

enum class Layout { CentreName, LeftName, Vertical, Latin };
QString layoutName(Layout l);

struct Card {
    // The fields as the roster keeps them (column -> value); the reader's
    // output is compared with these.
    QMap<QString, QString> fields;
    QString latinName;    // "Ichiro Takahashi" (Latin layout)
    QString companyLine;  // as printed
    QString url;
    bool rareKanji = false;  // 髙 or 﨑 in the name
};

struct Degradation {
    double angle = 0;     // degrees
    double noise = 0;     // standard deviation of grey noise
    double blur = 0;      // pixels
    int jpegQuality = 0;  // 0: none
    bool desk = false;    // photographed on a desk
};

// The company types of the delivered template roster (tools/template_data.sql).
QList<cardio::CompanyType> templateCompanyTypes();

// A card whose fields come from seed (the same seed, the same card).
// Addresses come from the dictionary.
Card makeCard(int seed, const yubin::Dictionary &postal, bool rareKanji = false);

// The fields the layout prints (a vertical card leaves the web address out).
QMap<QString, QString> printedFields(const Card &card, Layout layout);

// The card drawn at dpi in the font family ("IPAMincho", "IPAGothic").
QImage render(const Card &card, Layout layout, const QString &family, int dpi);

// A degraded copy: turned, blurred, noisy, JPEG-compressed, on a desk.
QImage degrade(const QImage &img, const Degradation &d, int seed);

}  // namespace cardgen
