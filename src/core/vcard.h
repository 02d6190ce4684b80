#pragma once
// vCard files: the reader for versions 2.1 (as Japanese phones write them:
// CHARSET=SHIFT_JIS, QUOTED-PRINTABLE), 3.0 and 4.0, and the line writer of
// version 3.0. The meaning of the properties for a card is in card_io.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "core/textfile.h"

#include <memory>

class QBuffer;
class QIODevice;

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

// The cards of a file, one at a time. Lines are unfolded; values are decoded
// by their CHARSET (code page 932 for the Shift-JIS names) or else by the
// file's own encoding (a byte-order mark; else UTF-8 while the bytes are
// valid UTF-8, else code page 932, as textfile::Decoder reads them). Every
// value is checked as it is read: a byte sequence that is no character or a
// control character other than tab and line breaks throws AppError naming
// the line and the property; so do a card left open, END:VCARD without
// BEGIN:VCARD, a charset that cannot be read and a file without cards.
class Reader {
public:
    explicit Reader(QIODevice &in);
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // The next card; false after the last.
    bool next(Card &card);

private:
    struct Line {
        QByteArray bytes;
        int line = 0;
    };
    bool physical(Line &l);
    bool logical(Line &l);
    QString fileText(const QByteArray &bytes, const QString &where);

    QIODevice *m_in;
    std::unique_ptr<QBuffer> m_converted;  // a UTF-16 or UTF-32 file, as UTF-8
    textfile::Decoder m_decoder;
    QByteArray m_buf;
    qsizetype m_pos = 0;
    bool m_eof = false;
    int m_line = 0;
    bool m_cr = false;  // the last line ended with CR: a LF next belongs to it
    Line m_next;
    bool m_hasNext = false;
    int m_depth = 0;
    int m_cards = 0;
    int m_openLine = 0;
};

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
