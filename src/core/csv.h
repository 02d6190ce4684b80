#pragma once
// Comma-separated values as RFC 4180 writes them, and the text encodings a
// card file may come in.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace csv {

// One field: quoted when it holds a comma, a quote, a line break or a blank
// at either end; a quote inside is doubled.
QString field(const QString &value);
// One record: the fields joined by commas, ended by CR LF.
QString record(const QStringList &values);

struct Row {
    int line = 0;  // line of the file where the record begins (1-based)
    QStringList cells;
};

// Splits text into records. Quoted fields may hold commas, doubled quotes
// and line breaks; CR LF, LF and CR all end a record; empty lines are
// skipped. A quote left open at the end of the text throws AppError naming
// the line where the field began.
QList<Row> parse(const QString &text);

}  // namespace csv

namespace textfile {

enum class Encoding { Auto, Utf8, Cp932 };

// "utf-8"/"utf8" -> Utf8, "cp932"/"shift_jis"/"sjis" -> Cp932; else nullopt-like Auto with ok=false.
Encoding parseEncoding(const QString &name, bool *ok);

// The text of a file. Auto: a UTF-8 byte-order mark, else text that is valid
// UTF-8, else code page 932. A forced encoding that does not fit the bytes
// throws AppError. *used receives the encoding taken.
QString decode(const QByteArray &bytes, Encoding enc, Encoding *used = nullptr);

}  // namespace textfile
