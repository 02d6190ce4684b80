#pragma once
// Reading the text of a card's picture with Tesseract: the card found on its
// background, turned upright and straightened, binarised, its writing
// direction found (横書き or 縦書き), then read line by line.
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <memory>

namespace scan {

struct Line {
    QString text;
    int confidence = 0;  // 0..100, Tesseract's word confidences averaged
    QRect box;           // on Page::card
    // The same line read again as Latin letters and digits, enlarged (lines
    // that look like phone numbers, mail or web addresses); empty otherwise.
    QString latin;
    int latinConfidence = 0;
};

struct Page {
    QImage card;        // the card alone, upright and straight (what is kept and shown)
    bool vertical = false;
    int turned = 0;     // degrees the picture was turned to stand upright (0, 90, 180, 270)
    double skew = 0;    // degrees straightened
    QList<Line> lines;  // in reading order
};

class CardOcr {
public:
    // The models from tessdata (empty: TESSDATA_PREFIX, else the system's).
    // Throws AppError when a model is missing.
    explicit CardOcr(const QString &tessdata = {});
    ~CardOcr();
    CardOcr(const CardOcr &) = delete;
    CardOcr &operator=(const CardOcr &) = delete;

    // The picture is let go as soon as the card is cut out of it: hand it
    // over (std::move) so that a large photo is not kept while reading.
    Page read(QImage picture);

    // The folder of the models in use.
    static QString defaultTessdata();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace scan
