#pragma once
// The card record: the 47 columns of T_MEISI in their order.
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

namespace card {

enum class ColumnType { Integer, Date, Text };

struct Column {
    const char *name;    // column of T_MEISI
    ColumnType type;
    int bytes;           // code page 932 byte length of a text column, 0 otherwise
};

// All 47 columns in table order.
const QVector<Column> &columns();
int columnIndex(const QString &name);  // -1 when unknown
inline constexpr int kColumnCount = 47;

// One card as values in column order: int for M_NO/KAISYA_ZENGO, QDate or a
// null QVariant for TOROKUBI, QString for texts (a null QVariant where the
// roster holds null).
struct Record {
    QVector<QVariant> values = QVector<QVariant>(kColumnCount);
    QVariant value(const char *column) const;
    void set(const char *column, const QVariant &v);
    QString text(const char *column) const { return value(column).toString(); }
};

// Each Japanese postal code of the card in its stored form (yubin::storedCode).
void storePostalCodes(Record &r);

// True when every column holds the same value; null and '' differ.
bool sameValues(const Record &a, const Record &b);

// Statement texts of the card row statements (parameters named after the
// columns; update and delete keyed by :OLD_M_NO).
QString insertSql();
QString updateSql();
QString deleteSql();
QString selectByNumberSql();  // the 47 columns where M_NO = :M_NO

// The field's name as the screens show it ("性別", "会社TEL", "自宅 e-mail"):
// messages name fields by it, never by the column.
QString caption(int index);
QString caption(const char *column);

// The first text column whose value is longer than its column, as a message
// for the user naming the field by its caption, or empty when every value fits.
QString overLengthMessage(const Record &r);

}  // namespace card
