#pragma once
// Postal codes (郵便番号): the entries of the postal dictionary and how they
// are read from their sources, split into 県 / 市郡 / 町村 as the card forms
// hold them. No database here (db/yubin_dict.h keeps the dictionary).
#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

namespace yubin {

// One district of a postal code, or one office (事業所) code.
struct Entry {
    QString code;   // seven ASCII digits
    QString ken;    // 都道府県
    QString si;     // 市郡区町村: 郡 + 町村, a designated city + 区, Tokyo's 区, a city, ...
    QString tyo;    // 町域; empty for the code of a whole municipality
    QString banti;  // offices only: the rest of the address (番地, building)
    QString office; // offices only: the office's name

    bool isOffice() const { return !office.isEmpty(); }
    QString address() const { return ken + si + tyo + banti; }
    bool operator==(const Entry &o) const = default;
};

// "1000005", "100-0005", "〒１００－０００５" -> "1000005"; anything that is
// not seven digits (with at most one hyphen after the third) -> empty.
QString normalizeCode(const QString &text);
// How a card keeps a typed code: a seven-digit Japanese code as NNN-NNNN in
// half-width digits; anything else (a foreign code) as typed.
QString storedCode(const QString &text);

// The JIS forms that code page 932 writes with other characters (− 〜 — ‖ ¢
// £ ¬) replaced by the characters that code page 932 decodes to, so that a
// dictionary text goes into a card field unchanged and compares equal to
// what a user types.
QString cp932Forms(const QString &text);

// The 47 prefectures; the one that the address begins with, or empty.
const QStringList &prefectures();
QString prefectureOf(const QString &address);

// The SKK postal dictionaries (SKK-JISYO.zipcode, SKK-JISYO.office.zipcode)
// as decoded text: "CODE /address/address/" and "CODE /name @ address/".
// An address is split with the municipalities that the dictionary itself
// names (a code that names a municipality alone); offices' addresses are
// split with the districts of their municipality. Lines that cannot be
// split are counted in *skipped.
QList<Entry> parseSkk(const QString &zipcodeText, const QString &officeText, int *skipped = nullptr);

// Japan Post's files are read as card files are (UTF-8, as its
// utf_ken_all.csv, or code page 932, strictly): a byte sequence that is no
// character or a control character throws AppError naming the file, the
// line and the column.

// Japan Post's KEN_ALL.CSV (15 columns): the
// rows of a 町域 that was cut into several lines are joined, the
// parenthesised notes of a 町域 dropped (floors of a building kept) and the
// rows that mean "the whole municipality" ("以下に掲載がない場合", "…の次に
// 番地がくる場合", "…一円") give an empty 町村. Throws AppError naming the
// line on a row that is not of this form.
QList<Entry> parseKenAll(QIODevice &in);

// Japan Post's JIGYOSYO.CSV (13 columns); rows marked abolished (修正コード
// 5) are left out. Throws AppError naming the line on a malformed row.
QList<Entry> parseJigyosyo(QIODevice &in);

}  // namespace yubin
