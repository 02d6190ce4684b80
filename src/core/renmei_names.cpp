/*
 * Reads joint names from two text forms and checks them. parse() takes the comma list as typed,
 * and fromField() takes the ';'-separated stored field. Both fill in 様 for an empty honorific and
 * end with check(), which enforces the count, a non-empty name, code page 932 encodability and
 * byte lengths. toField() writes the stored form that fromField() reads back.
 */
#include "core/renmei_names.h"

#include "core/card_io.h"
#include "core/error.h"
#include "core/text.h"

#include <tuple>

namespace renmei {

QList<Name> parse(const QString &text)
{
    QList<Name> out;
    // Without this, blank text would split into one empty name, which check() rejects as an empty
    // name.
    if (text.trimmed().isEmpty())
        return out;
    for (const QString &part : text.split(QLatin1Char(','))) {
        // The first colon splits: "a:b:様" gives name "a" and honorific "b:様", unlike fromField().
        const qsizetype colon = part.indexOf(QLatin1Char(':'));
        Name n{(colon < 0 ? part : part.left(colon)).trimmed(), colon < 0 ? QString() : part.mid(colon + 1).trimmed()};
        if (n.keisyo.isEmpty())
            n.keisyo = QStringLiteral("様");
        out.append(n);
    }
    check(out);
    return out;
}

void check(const QList<Name> &names)
{
    if (names.size() > kMax)
        throw AppError(QStringLiteral("連名は %1 名までです（%2 名あります）。").arg(kMax).arg(names.size()));
    for (const Name &n : names) {
        if (n.simei.trimmed().isEmpty())
            throw AppError(QStringLiteral("連名の名前が空です。"));
        // Each field is tested against its own byte limit; the message halves it for full-width:
        // names 100 bytes (50/100), honorifics 8 (4/8).
        for (const auto &[text, bytes, what] : {std::tuple{n.simei, kSimeiBytes, QStringLiteral("名前")},
                                                std::tuple{n.keisyo, kKeisyoBytes, QStringLiteral("敬称")}}) {
            // Encodability comes first, so text that is both unencodable and too long reports the
            // bad character.
            if (!cp932::canEncode(text))
                throw AppError(QStringLiteral("連名の%1「%2」にシフトJISにない文字があります。").arg(what, text));
            if (cp932::byteLength(text) > bytes)
                throw AppError(QStringLiteral("連名の%1「%2」が長すぎます（全角%3文字／半角%4文字まで）。")
                                   .arg(what, text)
                                   .arg(bytes / 2)
                                   .arg(bytes));
        }
    }
}

QString toField(const QList<Name> &names)
{
    QStringList items;
    // The colon is written even for an empty honorific; fromField() then reads 様 back.
    for (const Name &n : names)
        items << n.simei + QLatin1Char(':') + n.keisyo;
    return cardio::joinCategories(items);
}

QList<Name> fromField(const QString &field)
{
    QList<Name> out;
    for (const QString &item : cardio::splitCategories(field)) {
        // The honorific never holds a colon; a name may.
        const qsizetype colon = item.lastIndexOf(QLatin1Char(':'));
        Name n{(colon < 0 ? item : item.left(colon)).trimmed(), colon < 0 ? QString() : item.mid(colon + 1).trimmed()};
        if (n.keisyo.isEmpty())
            n.keisyo = QStringLiteral("様");
        out.append(n);
    }
    // A stored field breaking the limits throws AppError just as typed input does.
    check(out);
    return out;
}

}  // namespace renmei
