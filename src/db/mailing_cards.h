#pragma once
// Which cards a mailing goes to and in what order: the cards of categories,
// and the order of postal codes that bulk-mail discounts ask for.
#include "db/firebird.h"

#include <QList>

namespace postcard {

// The cards filed under any of the categories, by card number.
QList<int> cardsOfCategories(fb::Database &db, const QList<int> &categories);

// cards in the order of the postal code of the address block that
// addressOption names (0 company, 1 contact, 2 home), read as its digits;
// cards without a code come last, and cards of one code keep their order.
QList<int> sortedByYubin(fb::Database &db, const QList<int> &cards, int addressOption);

}  // namespace postcard
