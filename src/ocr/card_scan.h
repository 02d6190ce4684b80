#pragma once
// A card from its pictures: read (front, and the back for what the front
// lacks), turned into the roster's fields, and kept with the card when it is
// registered. Shared by meisi-cli scan and the review screen.
#include "core/card.h"
#include "db/card_images.h"
#include "ocr/card_fields.h"

#include <QImage>
#include <QList>
#include <QString>

#include <optional>

namespace fb {
class Database;
}

namespace scan {

class CardOcr;

struct ScannedCard {
    QString source;        // what the user named: FILE or FILE,BACK (and the page of a PDF)
    QImage front, back;    // the cards as read (upright, straight); back may be null
    QList<Field> fields;   // in the order of readColumns()
    bool vertical = false;
};

// The cards of one IMAGE[,BACK] argument: one per page of the front file
// (a scanner's PDF holds several), each with the back's page of the same
// place. Throws AppError naming the file when a picture cannot be read.
QList<ScannedCard> readCards(CardOcr &ocr, const Knowledge &k, const QString &front, const QString &back);

// One card from its front picture and its back's (null: none); source is
// left to the caller. Hand the pictures over (std::move): each is let go once
// its card is cut out.
ScannedCard readCard(CardOcr &ocr, const Knowledge &k, QImage front, QImage back);

// The knowledge of the roster db: its company types, the postal and name
// dictionaries of the installation (each left out when missing).
Knowledge knowledgeOf(fb::Database &db);

// A new card of the fields (texts the form would save, today's date).
card::Record recordOf(const QList<Field> &fields);

// The pictures kept with the card (JPEG, long side 1,200 pixels).
cardimage::Images imagesOf(const ScannedCard &c);

// The card number r would be a likely duplicate of (the import's rule), or
// nothing.
std::optional<int> duplicateOf(fb::Database &db, const card::Record &r);

}  // namespace scan
