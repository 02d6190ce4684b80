#include "card.h"

#include "text.h"

#include <QHash>
#include <QStringList>

namespace card {

const QVector<Column> &columns()
{
    using T = ColumnType;
    static const QVector<Column> cols = [] {
        QVector<Column> c = {
            {"M_NO", T::Integer, 0},        {"TOROKUBI", T::Date, 0},        {"SIMEI_MAE", T::Text, 200},
            {"SIMEI_ATO", T::Text, 200},    {"YOMI", T::Text, 200},          {"SEX", T::Text, 8},
            {"BIKO", T::Text, 1024},        {"KAISYA_NAME", T::Text, 200},   {"KAISYA_ZENGO", T::Integer, 0},
            {"KAISYA_SYURUI", T::Text, 80}, {"GYOSYU_NAME", T::Text, 80},    {"SYOZOKU_BUSYO", T::Text, 200},
            {"YAKUSYOKU", T::Text, 200},
        };
        auto block = [&c](const char *const names[11], int mailBytes) {
            const int bytes[11] = {16, 40, 200, 200, 200, 200, 30, 30, 30, mailBytes, 1024};
            for (int i = 0; i < 11; ++i)
                c.append({names[i], T::Text, bytes[i]});
        };
        static const char *const cBlock[11] = {"C_YUBIN", "C_JYUSYO_KEN", "C_JYUSYO_SI", "C_JYUSYO_TYO", "C_BANTI", "C_BILU",
                                               "C_TEL", "C_FAX", "C_KEITAI", "C_E_MAIL", "C_BIKO"};
        static const char *const rBlock[11] = {"C_R_YUBIN", "C_R_JYUSYO_KEN", "C_R_JYUSYO_SI", "C_R_JYUSYO_TYO", "C_R_BANTI",
                                               "C_R_BILU", "C_R_TEL", "C_R_FAX", "C_R_KEITAI", "C_R_E_MAIL", "C_R_BIKO"};
        static const char *const pBlock[11] = {"P_YUBIN", "P_JYUSYO_KEN", "P_JYUSYO_SI", "P_JYUSYO_TYO", "P_BANTI", "P_BILU",
                                               "P_TEL", "P_FAX", "P_KEITAI", "P_E_MAIL", "P_BIKO"};
        block(cBlock, 100);
        c.append({"C_R_MEISYO", T::Text, 100});
        block(rBlock, 80);
        block(pBlock, 80);
        return c;
    }();
    return cols;
}

int columnIndex(const QString &name)
{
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
    return i < 0 ? QVariant() : values.at(i);
}

void Record::set(const char *column, const QVariant &v)
{
    const int i = columnIndex(QString::fromLatin1(column));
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
    return QStringLiteral("insert into T_MEISI\n  (%1)\nvalues\n  (%2)").arg(n.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
}

QString updateSql()
{
    QStringList sets;
    for (const QString &c : names())
        sets << QStringLiteral("%1 = :%1").arg(c);
    return QStringLiteral("update T_MEISI\nset\n  %1\nwhere\n  M_NO = :OLD_M_NO").arg(sets.join(QStringLiteral(",\n  ")));
}

QString deleteSql() { return QStringLiteral("delete from T_MEISI\nwhere\n  M_NO = :OLD_M_NO"); }

QString selectByNumberSql()
{
    return QStringLiteral("select %1\nfrom T_MEISI\nwhere\n  M_NO = :M_NO").arg(names().join(QStringLiteral(", ")));
}

QString caption(int index)
{
    static const QStringList captions = [] {
        QStringList c = {QStringLiteral("No"),     QStringLiteral("登録日"),   QStringLiteral("姓"),     QStringLiteral("名"),
                         QStringLiteral("読み"),   QStringLiteral("性別"),     QStringLiteral("備考"),   QStringLiteral("会社名"),
                         QStringLiteral("会社種類の前後"), QStringLiteral("会社種類"), QStringLiteral("業種"), QStringLiteral("所属"),
                         QStringLiteral("役職")};
        const QStringList fields = {QStringLiteral("〒"),   QStringLiteral("県"),   QStringLiteral("市郡町村"), QStringLiteral("町域"),
                                    QStringLiteral("番地"), QStringLiteral("ビル等"), QStringLiteral("TEL"),      QStringLiteral("FAX"),
                                    QStringLiteral("携帯"), QStringLiteral(" e-mail"), QStringLiteral("メモ")};
        for (const QString &f : fields)
            c << QStringLiteral("会社") + f;
        c << QStringLiteral("連絡先名称");
        for (const QString &f : fields)
            c << QStringLiteral("連絡先") + f;
        for (const QString &f : fields)
            c << QStringLiteral("自宅") + f;
        return c;
    }();
    return captions.value(index);
}

QString caption(const char *column) { return caption(columnIndex(QString::fromLatin1(column))); }

QString overLengthMessage(const Record &r)
{
    for (int i = 0; i < columns().size(); ++i) {
        const Column &c = columns()[i];
        if (c.type != ColumnType::Text)
            continue;
        const QString v = r.values.at(i).toString();
        const qsizetype len = cp932::byteLength(v);
        if (len > c.bytes)
            return cp932::tooLongMessage(caption(i), c.bytes, len);
    }
    return {};
}

bool sameValues(const Record &a, const Record &b)
{
    for (int i = 0; i < kColumnCount; ++i) {
        const QVariant &x = a.values.at(i), &y = b.values.at(i);
        if (x.isNull() != y.isNull())
            return false;
        if (x.isNull())
            continue;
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
