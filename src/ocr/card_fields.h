#pragma once
// The fields of a card from the lines read off its picture, corrected with
// what the roster knows: the postal dictionary (県 / 市郡 / 町村 from the
// code), the company-type table, the person-name dictionaries and the layout
// of a Japanese card.
#include "core/card_io.h"
#include "ocr/card_ocr.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>

namespace yubin {
class Dictionary;
}
namespace names {
class Dictionary;
}

namespace scan {

struct Field {
    QString column;      // column of T_MEISI
    QString value;       // in the form the roster keeps
    int confidence = 0;  // 0..100
    QRect box;           // where it was read on Page::card (empty: not on the card)
    bool unsure() const { return confidence < kSureConfidence; }
    static constexpr int kSureConfidence = 80;
};

struct Knowledge {
    const yubin::Dictionary *postal = nullptr;
    QList<cardio::CompanyType> companyTypes;
    const names::Dictionary *names = nullptr;
    std::shared_ptr<const void> keep;  // what the pointers point into, when owned here
};

// The columns a card's reading fills, in the order they are listed.
const QStringList &readColumns();

// The fields found, in the order of readColumns(); values hold no tab or
// line break.
QList<Field> fieldsOf(const Page &page, const Knowledge &k);

// The reading of a name typed by hand, as the roster keeps it (half-width
// katakana, a blank between family and given name); empty when the
// dictionaries know no reading of a part.
QString suggestedReading(const QString &family, const QString &given, const names::Dictionary &d);

// The forms the roster keeps: 番地 with full-width digits and －, a building
// and the texts of the card full-width, phones, mail and URLs half-width.
QString bantiForm(const QString &text);
QString phoneForm(const QString &text);

}  // namespace scan
