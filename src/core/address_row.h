#pragma once
// One row of JYUSYO_ATESAKI, composed from a card and the two print options:
// the recipient line, the postal code one byte per box, the address laid out
// in two or three lines and again as two horizontal lines. Every width is a
// code page 932 byte count.
#include "card.h"

#include <QString>
#include <QStringList>

namespace postcard {

// The choices of はがき印刷オプション, as item indexes of its radio groups.
struct PrintOptions {
    int kenInsatu = 0;      // 0: print the prefecture, 1: leave it out
    int insatuJyusyo = 0;   // 0: company, 1: contact, 2: home address block
    QString keisyo = QStringLiteral("様");  // honorific after a person's name
    bool withCompany = false;  // company, department and title above the name
};

// The honorifics offered, the first the default.
QStringList honorifics();
// The honorific of a card addressed to a company itself.
inline const QString kOnchu = QStringLiteral("御中");

// Widths of the JYUSYO_ATESAKI columns: room for the longest line a card can
// give, so that nothing it holds is lost on the way to the page. A card
// holds up to 100 bytes per name part, 20 for the prefecture and 100 each
// for city, town, block number and building; the full-width conversion
// doubles what was typed in half width. The name: 200 + 2 + 200 + 2 + the
// honorific; the horizontal first line: 440 (A) + 200 (B in full width).
inline constexpr int kSeimeiBytes = 420;
inline constexpr int kJyusyoBytes = 640;
inline constexpr int kYokoYubinBytes = 20;
// A + B longer than this takes three lines.
inline constexpr int kTwoLineBytes = 28;

// The source values of one card: the name and the chosen address block.
struct AddressSource {
    QString simeiMae, simeiAto;
    QString yubin, ken, si, tyo, banti, bilu;
    QString kaisyaName, kaisyaSyurui, busyo, yakusyoku;
    int kaisyaZengo = 0;  // 1: the company type stands before the name, 2: after it
    // Joint names (連名): (name, honorific), up to four.
    QList<std::pair<QString, QString>> renmei;
};

// The company as it is written: its type word before or after the name.
QString companyLine(const QString &name, const QString &syurui, int zengo);

// Text for a vertical line: Arabic digits as kanji numerals, one per digit
// (10 -> 一〇), and a hyphen or ノ between numbers as "―" (一―二―三), which
// vertical composition draws as a vertical stroke.
QString tateNumerals(const QString &text);

// Columns of the card record that an address block is read from, in the
// order yubin, ken, si, tyo, banti, bilu (addressOption 0, 1 or 2; anything
// else is taken as 0).
QStringList blockColumns(int addressOption);

// The name and the block the options name, from a card record.
AddressSource sourceOf(const card::Record &rec, const PrintOptions &opt);

struct AddressRow {
    QString yubinNo[7];  // YUBIN_NO1 ... YUBIN_NO7, one single-byte character or empty
    QString seimei;
    QString jyusyo1, jyusyo2, jyusyo3;
    QString yokoYubinNo;
    QString yokoJyusyo1, yokoJyusyo2;
    // For the vertical layout and business addressing.
    QString tateJyusyo1, tateJyusyo2;  // address with kanji numerals; building
    QString atena, keisyo;             // the person (or the company) and the honorific
    QString kaisya, busyo, yakusyoku;  // above the name, when asked for
    QString renmei[4];                 // joint names with their honorifics, beside the name
    bool hasAddress() const { return !yokoJyusyo1.isEmpty() || !yokoJyusyo2.isEmpty(); }

    // Column name -> value, in the table's column order.
    QList<std::pair<QString, QString>> columns() const;
    // The same one column at a time (i < kColumnCount), without copies.
    static constexpr int kColumnCount = 25;
    static const QString &columnName(int i);
    const QString &value(int i) const;
};

AddressRow composeAddressRow(const AddressSource &src, const PrintOptions &opt);

// HanToZen with the same result, without the transliterator for the texts
// that most addresses are made of: kanji and kana (unchanged) mixed with
// printable ASCII (each character's full-width form).
QString toFullWidth(const QString &text);
// A card that no longer exists is an empty record: the row has 様 alone and "〒".
AddressRow composeAddressRow(const card::Record &rec, const PrintOptions &opt);

}  // namespace postcard
