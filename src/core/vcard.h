#pragma once
// vCard files: the reader for versions 2.1 (as Japanese phones write them:
// CHARSET=SHIFT_JIS, QUOTED-PRINTABLE), 3.0 and 4.0, and the line writer of
// version 3.0. The meaning of the properties for a card is in card_io.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace vcard {

struct Property {
    QString group;  // "ITEM1" of "item1.TEL", upper case; empty when none
    QString name;   // upper case
    QList<QPair<QString, QString>> params;  // names upper case; 2.1's bare words as TYPE or ENCODING
    QString value;  // decoded text (quoted-printable and charset resolved); backslash escapes kept
    int line = 0;

    // The TYPE values, upper case (2.1's bare words included; "WORK,VOICE" split).
    QStringList types() const;
    bool hasType(const char *type) const { return types().contains(QLatin1String(type)); }
    QString param(const char *name) const;
};

struct Card {
    int line = 0;  // line of BEGIN:VCARD
    int index = 0; // 1-based position in the file
    QString version;
    QList<Property> props;
};

// Every card of the file. Lines are unfolded; values are decoded by their
// CHARSET (code page 932 for the Shift-JIS names) or else by the file's own
// encoding (a byte-order mark, else valid UTF-8, else code page 932).
// Throws AppError for a file without cards, a card left open, or a charset
// or encoding that cannot be read, naming the line.
QList<Card> parse(const QByteArray &bytes);

// A value split at unescaped separators, each part unescaped
// (\n -> line break, \, \; \\ -> the character).
QStringList components(const QString &value, QChar sep = QLatin1Char(';'));
QString unescape(const QString &value);
// A text value escaped for version 3.0 (backslash, comma, semicolon, line break).
QString escape(const QString &value);

// One content line "NAME;PARAMS:VALUE" folded at 75 octets (never inside a
// UTF-8 character), ended by CR LF.
QByteArray contentLine(const QString &nameAndParams, const QString &value);

}  // namespace vcard
