/*
 * Reads card numbers from the Firebird database in read-only transactions that are rolled back:
 * the cards filed under any of several categories, and a given card list reordered by the digits
 * of one address block's postal code.
 */
#include "mailing_cards.h"

#include "core/address_row.h"

#include <QHash>

#include <algorithm>

namespace postcard {

QList<int> cardsOfCategories(fb::Database &db, const QList<int> &categories)
{
    QList<int> out;
    if (categories.isEmpty())
        return out;
    // One named parameter per category; three categories give
    // ":prm_cat_no0,:prm_cat_no1,:prm_cat_no2".
    QStringList marks;
    for (qsizetype i = 0; i < categories.size(); ++i)
        marks << QStringLiteral(":prm_cat_no%1").arg(i);
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("select distinct M_NO from T_KANREN where CAT_NO in (%1) order by M_NO").arg(marks.join(QLatin1Char(','))));
    for (qsizetype i = 0; i < categories.size(); ++i)
        q.setParam(QStringLiteral("prm_cat_no%1").arg(i), categories[i]);
    q.exec();
    while (q.next())
        out.append(q.value(0).toInt());
    q.close();
    tx.rollback();
    return out;
}

QList<int> sortedByYubin(fb::Database &db, const QList<int> &cards, int addressOption)
{
    QHash<int, QString> code;
    {
        fb::Transaction tx(db);
        fb::Query q(db, tx);
        // The column comes from a fixed list, never from the user.
        q.setSql(QStringLiteral("select M_NO, %1 from T_MEISI").arg(blockColumns(addressOption).at(0)));
        q.exec();
        while (q.next()) {
            QString digits;
            // Keeps only ASCII and full-width digits, the latter turned to ASCII, so "１２３-4567"
            // becomes "1234567".
            for (QChar c : q.text(1)) {
                if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                    digits.append(c);
                else if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19)
                    digits.append(QChar(char16_t(c.unicode() - 0xFF10 + '0')));
            }
            code.insert(q.value(0).toInt(), digits);
        }
        q.close();
        tx.rollback();
    }
    QList<int> out = cards;
    std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
        // A card missing from T_MEISI gets an empty code here and so sorts with the cards without
        // one.
        const QString &ca = code[a], &cb = code[b];
        // When exactly one code is empty, the card with the code goes first.
        if (ca.isEmpty() != cb.isEmpty())
            return cb.isEmpty();
        return ca < cb;
    });
    return out;
}

}  // namespace postcard
