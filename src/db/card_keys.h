#pragma once
// The key table of the duplicate rules kept with the cards (T_MEISI_KEY):
// 登録 reads the cards that share a key with the new card through its
// index instead of reading the roster. The trigger T_MEISI_KEY lists every
// card added or changed, by any program, in T_MEISI_KEY_MATI; the program
// makes their keys before it looks anything up.
#include "core/card.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace fb {
class Database;
}
namespace nayose {
class Index;
}

namespace cardkeys {

// Does the roster keep the key table (an older roster may not)?
bool present(fb::Database &db);

// Makes the keys of the cards waiting in T_MEISI_KEY_MATI, in batches each
// committed on its own, and hands each such card to seen (its number and
// the card as read). Keys are reckoned by index (its company types). A
// batch that another workstation is working on at the same time is left
// to it. Returns the number of cards handled.
qsizetype catchUp(fb::Database &db, const nayose::Index &index,
                  const std::function<void(int, const card::Record &)> &seen = {});

// Lists every card of the roster as waiting (a roster that has just been
// given the key table).
void enqueueAll(fb::Database &db);

// The numbers of the cards that share a key with keys.
QList<int> sharing(fb::Database &db, const std::vector<std::pair<quint64, int>> &keys);

}  // namespace cardkeys
