#pragma once
// The text of files from outside (card CSV and vCard files, Japan Post's
// postal data), decoded strictly and a piece at a time: a byte sequence that
// is no character is an error naming its line, never a replacement
// character stored in the roster, and a file is never held whole.
#include <QByteArray>
#include <QString>
#include <QStringView>

class QIODevice;

namespace textfile {

enum class Encoding { Auto, Utf8, Cp932, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

// "utf-8"/"utf8" -> Utf8, "cp932"/"shift_jis"/"sjis" -> Cp932; *ok false for anything else.
Encoding parseEncoding(const QString &name, bool *ok);
// For messages: "UTF-8", "Shift-JIS (cp932)", "UTF-16".
QString encodingName(Encoding e);

// Bytes to text, strictly. Auto reads UTF-8 while the bytes are valid UTF-8;
// at the first sequence that is not, it reads code page 932 from there on if
// every character before was ASCII (both read ASCII alike), and otherwise
// stops there: the file is UTF-8 that is broken, not Shift-JIS.
class Decoder {
public:
    explicit Decoder(Encoding e = Encoding::Auto) : m_enc(e) {}
    // Appends the text of the bytes to out and returns the bytes used: all of
    // them; or fewer when final is false and the last ones begin a character
    // that later bytes complete; or fewer when the text stops before a
    // sequence that is no character, and then bad() is true.
    qsizetype decode(const char *data, qsizetype size, QString &out, bool final);
    bool bad() const { return !m_badBytes.isEmpty(); }
    // What is wrong, as a sentence: "Shift-JIS (cp932) として読めないバイト（0x82 0xFF）があります。…"
    QString problem() const;
    // The encoding read so far (Auto while every character was ASCII).
    Encoding encoding() const { return m_enc; }

private:
    qsizetype decodeUtf8(const uchar *p, qsizetype size, QString &out, bool final);
    qsizetype decodeCp932(const uchar *p, qsizetype size, QString &out, bool final);
    qsizetype decodeWide(const uchar *p, qsizetype size, QString &out, bool final);
    void fail(const uchar *p, qsizetype n);

    Encoding m_enc;
    bool m_multibyte = false;  // a UTF-8 character beyond ASCII was read
    bool m_brokenUtf8 = false;
    QByteArray m_badBytes;
};

// The text of a file, a piece at a time. A byte-order mark (UTF-8, UTF-16,
// UTF-32) decides the encoding; without one, the given encoding does.
class Source {
public:
    Source(QIODevice &in, Encoding e);
    // The next piece of text (up to some 64K characters) into piece; false at
    // the end of the file. A piece ends before a sequence that is no
    // character: then bad() is true and the caller, having used the piece,
    // calls fail() with the place it has reached.
    bool read(QString &piece);
    bool bad() const { return m_decoder.bad(); }
    // Throws AppError "<where>: <what is wrong>".
    [[noreturn]] void fail(const QString &where) const;
    Encoding encoding() const { return m_decoder.encoding(); }

private:
    QIODevice &m_in;
    Decoder m_decoder;
    QByteArray m_bytes;
    qsizetype m_used = 0;
    bool m_started = false;
    bool m_end = false;
};

// Drops the first `used` bytes of buf and appends up to 64 KB read from in;
// false when the file has no more. Throws AppError when it cannot be read.
bool readMore(QIODevice &in, QByteArray &buf, qsizetype used);

// Control characters, which no card field holds: C0 but tab, line feed and
// carriage return, DEL and C1.
inline bool isControl(char16_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || (c >= 0x7F && c <= 0x9F);
}
// The first control character of text; -1 when there is none.
qsizetype controlChar(QStringView text);
// "制御文字（U+0000）があります。…" for such a character.
QString controlProblem(QChar c);

// The whole text of a small file. Throws AppError naming the line of a
// sequence that is no character. *used receives the encoding read.
QString decode(const QByteArray &bytes, Encoding enc, Encoding *used = nullptr);

}  // namespace textfile
