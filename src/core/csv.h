#pragma once
// Comma-separated values as RFC 4180 writes them (tab-separated as Excel's
// "Unicode テキスト" writes them), read a field at a time from a file's text.
#include "core/textfile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace csv {

// One field: quoted when it holds a comma, a quote, a line break or a blank
// at either end; a quote inside is doubled. A value that a spreadsheet would
// take for a formula (it begins with = + - @, a tab or a carriage return,
// after any apostrophes) gets an apostrophe in front, which Reader takes off.
QString field(const QString &value);
// One record: the fields joined by commas, ended by CR LF.
QString record(const QStringList &values);

// Records from a file's text. Quoted fields may hold the delimiter, doubled
// quotes and line breaks; CR LF, LF and CR all end a record; empty lines are
// skipped. Every field is checked as it is read: a control character other
// than tab and line breaks, or a byte sequence that is no character, throws
// AppError naming the line and the field.
class Reader {
public:
    // delimiter: ',' or '\t'; a null QChar: by the first line (tabs and no
    // commas: tab-separated, else comma-separated). controls: whether
    // control characters are refused.
    explicit Reader(textfile::Source &src, QChar delimiter = QChar(), bool controls = true);

    // Begins the next record; false at the end of the file.
    bool nextRecord();
    // The next field of the record, with the formula guard taken off; false
    // after its last field.
    bool nextField(QString &value);

    QChar delimiter() const { return m_delim; }
    int recordLine() const { return m_recordLine; }  // line where the record begins (1-based)
    int fieldNumber() const { return m_field; }      // 1-based, the field last begun
    // The names of the fields for messages, by position (the header row's
    // captions); an empty name is told by its number.
    void setFieldNames(const QStringList &names) { m_names = names; }
    // "5行目の「姓」", "5行目の3項目目", "5行目".
    QString where() const;

private:
    int peek();
    void fill();
    void lineBreak(char16_t c, QString *into);
    [[noreturn]] void control(QChar c) const;

    textfile::Source &m_src;
    QString m_buf;
    qsizetype m_pos = 0;
    bool m_eof = false;
    QChar m_delim;
    int m_line = 1;
    int m_recordLine = 0;
    int m_field = 0;
    bool m_inRecord = false;
    bool m_recordEnded = true;
    bool m_controls;
    QStringList m_names;
};

struct Row {
    int line = 0;  // line of the file where the record begins (1-based)
    QStringList cells;
};

// Every record of a text (small texts and tests), control characters kept.
QList<Row> parse(const QString &text);

}  // namespace csv
