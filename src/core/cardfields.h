#pragma once
// The one description of a card's 47 fields: column, byte length, captions
// (on the form, in messages, in the export), the documented control of each
// card screen, kind, input mode and place on the form, and the three address
// blocks described once by their column prefix. Everything that lists card
// fields reads it.
#include <QByteArray>
#include <QString>
#include <QVector>

namespace cardfields {

enum class Kind {
    Number,    // the card number: shown, never typed
    Text,      // text edit
    Date,      // date edit that may stay empty
    Choice,    // 男/女, text can be typed
    PickList,  // filled from a pick list only
    Hidden,    // kept with the card, never shown (the company type's position)
};

enum class Ime { Default, Hiragana, HalfKatakana, Off, Closed };

// Where a field stands: the person area or one of the three pages.
enum class Page { Person = -1, Company = 0, Contact = 1, Home = 2 };

// The fields of one address block, in order.
enum Part { Yubin, Ken, Si, Tyo, Banti, Bilu, Tel, Fax, Keitai, Mail, Memo, PartCount };

enum class Screen { Toroku, Syokai };

struct Field {
    QByteArray column;     // of T_MEISI
    int bytes;             // code page 932 length of a text column; 0 otherwise
    QString caption;       // on the form
    QString message;       // in messages ("会社TEL", "自宅 e-mail")
    QString exportCaption; // export heading (older exports read back by it)
    int exportBand;        // 0 共通, 1 会社, 2 連絡先, 3 自宅
    int exportWidth;       // pixels; 0 the default
    QByteArray toroku;     // control on 名簿登録
    QByteArray syokai;     // control on 名簿照会
    QByteArray detail;     // field of Msyosai_kensaku
    Kind kind;
    Ime ime;
    Page page;
    int row, slot, span;   // place on its page: row, first of four slots, slots covered
    int block = -1;        // address block, or -1
    int part = -1;         // Part within it

    const QByteArray &control(Screen s) const { return s == Screen::Toroku ? toroku : syokai; }
    bool isText() const { return bytes > 0; }
};

struct AddressBlock {
    QByteArray prefix;     // "C_", "C_R_", "P_"
    QString message;       // "会社", "連絡先", "自宅"
    int first;             // index of its 〒 in fields()
    int nameField;         // where an office's name goes (社名, 名称), or -1
    int column(Part p) const { return first + p; }
};

// All 47 in column order (T_MEISI).
const QVector<Field> &fields();
int indexOf(const QByteArray &column);  // -1 when unknown
const Field &field(const char *column);

const QVector<AddressBlock> &addressBlocks();

// Captions of the three pages on each screen.
QString pageCaption(Page p, Screen s);

}  // namespace cardfields
