#pragma once
// The postcard address extraction without widgets: reads each selected card
// once through one prepared statement and writes one JYUSYO_ATESAKI row per
// card in one local transaction. The inquiry screen drives it with its
// progress box; tools can drive it with no window at all.
#include "core/address_row.h"
#include "db/firebird.h"
#include "db/localstore.h"

#include <QList>

#include <functional>

namespace postcard {

inline const QString kAtesakiTable = QStringLiteral("JYUSYO_ATESAKI");
inline const QString kCardSql = QStringLiteral("select * from T_MEISI where M_NO=:prm_m_no;");

struct ExtractHooks {
    // Once per card, before it is read (the screen lets pending events run
    // here); true asks the extraction to stop before this card.
    std::function<bool()> beforeCard;
    // The bar's new position: advanced by 2 whenever more than S / 50 cards
    // have passed since its last advance, and 100 at the end of a full run.
    std::function<void(int)> progress;
    // Each card's name and address block as read, before its row is written.
    std::function<void(const AddressSource &)> address;
};

// A beforeCard that lets pending events run at most every intervalMs (and
// before the first card), so that the box repaints and its stop button is
// seen, without an event-loop pass per card; the stop request itself is
// read before every card.
std::function<bool()> pollEvents(int intervalMs, std::function<bool()> stopRequested);

struct ExtractResult {
    int rows = 0;          // rows written
    bool stopped = false;  // beforeCard asked to stop
    int updates = 0;       // calls of progress
};

// Empties JYUSYO_ATESAKI and fills it for cardNos in their order. A card that
// no longer exists still gives a row (様 and "〒" alone). The cards are read
// in a transaction of their own, so they are as last committed. A stop keeps
// the rows written before it; so does an error, which is then rethrown.
// The rows are composed and written on a second thread: nothing else may use
// the local database until this returns (the screen is disabled meanwhile).
ExtractResult extractAddressRows(fb::Database &db, LocalStore &store, const QList<int> &cardNos,
                                 const PrintOptions &opt, const ExtractHooks &hooks = {});

// Rows of JYUSYO_ATESAKI without any address line (the chosen address block
// of the card is empty): counted before printing, and left out on request.
int countWithoutAddress(LocalStore &store);
int dropWithoutAddress(LocalStore &store);  // the number of rows removed

}  // namespace postcard
