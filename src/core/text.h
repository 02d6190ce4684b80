#pragma once
// Text as the roster and the files keep it: code page 932 (Shift-JIS) bytes.
// Every byte length in the system is a code page 932 byte count.
#include <QByteArray>
#include <QString>

namespace cp932 {

// Unicode -> code page 932. The JIS twins that JIS-mapped text carries
// (〜 − — ‖ ¢ £ ¬ ¥) are written as their code page 932 twins (～ － ― ∥ ￠ ￡ ￢ ￥,
// 0x8160 0x817C 0x815C 0x8161 0x8191 0x8192 0x81CA 0x818F). Throws EncodeError naming the first character
// that has no code page 932 form (never a silent '?').
QByteArray encode(const QString &text);

// As encode(), but characters whose form lies in 0xFA40-0xFC4B (IBM extensions)
// are written in their twin of the NEC-selected rows or the JIS rows, which
// the roster's SJIS_0208 character set accepts.
QByteArray encodeForRoster(const QString &text);

// The text as it reads back after encode(): each JIS twin replaced by its
// code page 932 twin, every other character unchanged.
QString foldTwins(const QString &text);

// Code page 932 -> Unicode. Both twins decode to the same character.
QString decode(const QByteArray &bytes);
QString decode(const char *data, qsizetype size);
// As decode(), into out, which holds at least size + 1 units; returns the
// units written. For exports that decode every value once without a QString.
qsizetype decodeInto(const char *data, qsizetype size, char16_t *out);
// Strict decoding of a file's bytes: the characters of data up to the first
// byte sequence that is no code page 932 character (the bytes 0x80, 0xA0 and
// 0xFD-0xFF that Windows leaves unassigned too) into out, which holds size
// units; returns the units written and sets *used to the bytes read. A lead
// byte that ends the data is left unread (its trail byte may follow).
qsizetype decodeStrict(const char *data, qsizetype size, char16_t *out, qsizetype *used);

// Byte length of text in code page 932 (a character without a form counts as
// a double-byte one, a supplementary character once).
qsizetype byteLength(const QString &text);

// The longest prefix of bytes of at most n bytes that does not split a
// double-byte character.
QByteArray cutBytes(const QByteArray &bytes, qsizetype n);

// The longest prefix of text whose code page 932 form has at most n bytes.
QString cut(const QString &text, qsizetype n);

// True when every character of text can be kept in the roster and the
// system's files: it has a code page 932 form and is no user-defined
// character (isGaiji). Otherwise false, and *bad (if given) receives the
// first offending character.
bool canEncode(const QString &text, QString *bad = nullptr);

// User-defined characters (外字, private use U+E000-U+F8FF). Code page 932
// gives the first 1,880 of them a form (0xF040-0xF9FC), but the roster's
// SJIS_0208 refuses part of those ("Malformed string"), and one card that
// holds one makes the engine fail every search of that column that is not
// answered by an index; so the system takes none, on every path. Text read
// from a roster that holds them still decodes.
inline bool isGaiji(QChar c) { return c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF; }
inline bool isGaiji(const QString &ch) { return !ch.isEmpty() && isGaiji(ch.at(0)); }

// The limit of a text field as the user counts it: "全角4文字／半角8文字".
QString limitText(int bytes);
// The refusal of a text longer than its field, naming the field by its
// caption: "「性別」が長すぎます。全角4文字／半角8文字（8バイト）まで…".
QString tooLongMessage(const QString &caption, int maxBytes, qsizetype bytes);

// Is b a lead byte of a double-byte character?
inline bool isLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

}  // namespace cp932

// Full-width and half-width forms of a text, as the Japanese locale maps them:
// ASCII letters, digits, symbols and the space <-> full-width forms and the
// ideographic space; half-width katakana <-> full-width katakana, a voiced or
// semi-voiced mark joining (or splitting from) its kana. Kanji and hiragana
// stay. The result is cut to what a 1,024-byte buffer holds.
QString HanToZen(const QString &text);
QString ZenToHan(const QString &text);
