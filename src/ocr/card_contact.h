#pragma once
// Phones, mail and web addresses on a card: read from both readings of a
// line (the Japanese one and the Latin one) and mended by their form and by
// what else the card says.
#include "ocr/card_fields.h"

#include <QList>
#include <QString>

namespace scan::contact {

// Full-width letters, digits and signs as ASCII, dashes between digits as
// '-': the form the patterns read.
QString asciiForm(const QString &text);
// The mail / web address in a line (empty: none that has an address's form).
QString mailIn(const QString &ascii);
QString urlIn(const QString &ascii);
int editDistance(const QString &a, const QString &b);
// Mobile and IP phone numbers: 070, 080, 090 (and 050, 060), eleven digits.
bool isMobile(const QString &number);

struct PhoneHit {
    QString label;  // upper case: TEL, FAX, 携帯, M …; empty when none
    QString number;
    bool latin = false;  // from the Latin reading
};

// The numbers of a line from both readings.
QList<PhoneHit> phonesOf(const QString &ascii, const QString &latinAscii);

// The mail and the web address sharing their domain where they differ by a
// letter or two.
void agreeDomains(QList<Field> &fields);
// A labelled mail address whose @ was misread, found after the family name.
QString mailWithoutAt(const Line &line, const QString &familyReading);
// Parts of the mail address one or two letters off the name's spelling.
void mendMailByName(QList<Field> &fields, const QString &familyReading, const QString &givenReading, bool givenSure);

}  // namespace scan::contact
