#pragma once
// Joint names (連名): up to four further names of a card, each with its own
// honorific, printed beside the card's name. The names themselves, without
// the roster (db/renmei.h keeps them in T_RENMEI).
#include <QList>
#include <QString>

namespace renmei {

struct Name {
    QString simei;   // as typed
    QString keisyo;  // 様 when none is given
    bool operator==(const Name &) const = default;
};
inline constexpr int kMax = 4;
inline constexpr int kSimeiBytes = 100, kKeisyoBytes = 8;  // code page 932

// "花子:様,一郎" -> names (the honorific after a colon, 様 when left out).
// Throws AppError with what is wrong: more than four names, an empty name,
// a name or honorific longer than its column, a character code page 932
// cannot hold.
QList<Name> parse(const QString &text);
void check(const QList<Name> &names);

// The one field of a file (CSV, the card form): "花子:様;一郎:くん", a ';' or
// '\' inside a name written with a '\' before it; fromField() reads it back
// and checks it.
QString toField(const QList<Name> &names);
QList<Name> fromField(const QString &field);

}  // namespace renmei
