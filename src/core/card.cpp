/*
 * Builds the card column table once from cardfields, maps a column name to its position, and uses
 * that position everywhere a card is read or written. Record::value and Record::set resolve the
 * name through columnIndex on every call, so an unknown name reads as a null QVariant and is
 * ignored on set. The statement texts, captions, the length check, postal code storage and the
 * comparison all walk the same 47 positions in table order.
 */
#include "card.h"

#include "text.h"
#include "core/cardfields.h"
#include "core/yubin.h"

#include <QHash>
#include <QStringList>

namespace card {

const QVector<Column> &columns()
{
    // Built on the first call only, as a function-local static; a field of Date kind becomes Date,
    // any other text field Text, and every remaining field Integer.
    static const QVector<Column> cols = [] {
        QVector<Column> c;
        for (const cardfields::Field &f : cardfields::fields()) {
            const ColumnType t = f.kind == cardfields::Kind::Date ? ColumnType::Date
                                 : f.isText()                      ? ColumnType::Text
                                                                   : ColumnType::Integer;
            c.append({f.column.constData(), t, f.bytes});
        }
        return c;
    }();
    return cols;
}

int columnIndex(const QString &name)
{
    // The keys are the column names as the table holds them, while the lookup upper-cases the
    // asked name, so "m_no" finds M_NO only because the stored name is upper case.
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        for (int i = 0; i < columns().size(); ++i)
            h.insert(QString::fromLatin1(columns()[i].name), i);
        return h;
    }();
    return index.value(name.toUpper(), -1);
}

QVariant Record::value(const char *column) const
{
    const int i = columnIndex(QString::fromLatin1(column));
    // An unknown column gives an invalid QVariant, which callers cannot tell from a null value.
    return i < 0 ? QVariant() : values.at(i);
}

void Record::set(const char *column, const QVariant &v)
{
    const int i = columnIndex(QString::fromLatin1(column));
    // An unknown column is ignored without any error.
    if (i >= 0)
        values[i] = v;
}

namespace {
QStringList names()
{
    QStringList n;
    for (const Column &c : columns())
        n << QString::fromLatin1(c.name);
    return n;
}
}  // namespace

QString insertSql()
{
    const QStringList n = names();
    QStringList params;
    for (const QString &c : n)
        params << QLatin1Char(':') + c;
    // With columns M_NO and KAISYA_ZENGO this would read "insert into T_MEISI (M_NO, KAISYA_ZENGO)
    // values (:M_NO, :KAISYA_ZENGO)", one parameter per column, in table order.
    return QStringLiteral("insert into T_MEISI\n  (%1)\nvalues\n  (%2)").arg(n.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
}

QString updateSql()
{
    QStringList sets;
    for (const QString &c : names())
        sets << QStringLiteral("%1 = :%1").arg(c);
    // M_NO is in the set list too, so an update can renumber the card; the row is found by its old
    // number.
    return QStringLiteral("update T_MEISI\nset\n  %1\nwhere\n  M_NO = :OLD_M_NO").arg(sets.join(QStringLiteral(",\n  ")));
}

QString deleteSql() { return QStringLiteral("delete from T_MEISI\nwhere\n  M_NO = :OLD_M_NO"); }

QString selectByNumberSql()
{
    return QStringLiteral("select %1\nfrom T_MEISI\nwhere\n  M_NO = :M_NO").arg(names().join(QStringLiteral(", ")));
}

QString caption(int index)
{
    // An index out of range, including the -1 that caption(const char *) passes for an unknown
    // column, gives an empty caption.
    return index >= 0 && index < kColumnCount ? cardfields::fields().at(index).message : QString();
}

QString caption(const char *column) { return caption(columnIndex(QString::fromLatin1(column))); }

QString overLengthMessage(const Record &r)
{
    for (int i = 0; i < columns().size(); ++i) {
        const Column &c = columns()[i];
        if (c.type != ColumnType::Text)
            continue;
        const QString v = r.values.at(i).toString();
        // The length is counted in code page 932 bytes, so a kanji counts 2 and an ASCII letter 1.
        const qsizetype len = cp932::byteLength(v);
        // Only the first over-long column in table order is reported; later ones are not checked.
        if (len > c.bytes)
            return cp932::tooLongMessage(caption(i), c.bytes, len);
    }
    return {};
}

void storePostalCodes(Record &r)
{
    for (const cardfields::AddressBlock &b : cardfields::addressBlocks()) {
        // A null code stays null, so sameValues still tells an absent code from an empty one.
        QVariant &v = r.values[b.column(cardfields::Yubin)];
        if (!v.isNull())
            v = yubin::storedCode(v.toString());
    }
}

bool sameValues(const Record &a, const Record &b)
{
    for (int i = 0; i < kColumnCount; ++i) {
        const QVariant &x = a.values.at(i), &y = b.values.at(i);
        if (x.isNull() != y.isNull())
            return false;
        if (x.isNull())
            continue;
        // When either side holds a QDate, both are compared through toDate; otherwise through
        // toString, so int 5 and string "5" are equal.
        if (x.typeId() == QMetaType::QDate || y.typeId() == QMetaType::QDate) {
            if (x.toDate() != y.toDate())
                return false;
        } else if (x.toString() != y.toString()) {
            return false;
        }
    }
    return true;
}

}  // namespace card
