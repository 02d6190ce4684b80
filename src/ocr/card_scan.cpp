/*
 * Turns card pictures into fields and into what registration stores. readCards splits a file into
 * pages and pairs each front page with the back page at the same position. readCard reads each
 * side through CardOcr and fieldsOf. recordOf, imagesOf and duplicateOf then turn a result into a
 * new row, its JPEGs and a possible existing card number.
 */
#include "ocr/card_scan.h"

#include "core/duplicates.h"
#include "core/error.h"
#include "db/card_transfer.h"
#include "db/yubin_dict.h"
#include "ocr/card_ocr.h"
#include "ocr/names.h"
#include "ocr/scan_image.h"

#include <QDate>
#include <QFile>

#include <utility>

namespace scan {

ScannedCard readCard(CardOcr &ocr, const Knowledge &k, QImage front, QImage back)
{
    ScannedCard c;
    const Page p = ocr.read(std::move(front));
    c.front = p.card;
    c.vertical = p.vertical;
    c.fields = fieldsOf(p, k);
    // Without a back, the front's fields are returned as fieldsOf gave them, and c.back stays
    // null.
    if (back.isNull())
        return c;
    const Page pb = ocr.read(std::move(back));
    c.back = pb.card;
    // The back fills what the front lacks (an English side adds little, a
    // side with the branch's address more).
    QList<Field> merged;
    const QList<Field> more = fieldsOf(pb, k);
    // Rebuilt in readColumns() order: a column keeps every front field it has and takes the back's
    // fields only when the front has none; fields of columns outside readColumns() are dropped.
    for (const QString &col : readColumns()) {
        bool have = false;
        for (const Field &f : c.fields)
            if (f.column == col) {
                merged << f;
                have = true;
            }
        if (!have)
            for (Field f : more)
                if (f.column == col) {
                    f.box = {};  // not on the front
                    merged << f;
                }
    }
    c.fields = merged;
    return c;
}

QList<ScannedCard> readCards(CardOcr &ocr, const Knowledge &k, const QString &front, const QString &back)
{
    QList<QImage> fronts = loadPages(front);
    QList<QImage> backs = back.isEmpty() ? QList<QImage>{} : loadPages(back);
    QList<ScannedCard> out;
    for (int i = 0; i < fronts.size(); ++i) {
        // std::exchange empties each list slot as its picture is handed over, so a page's memory
        // goes once its card is cut out; a front page with no back page at its index is read
        // alone.
        ScannedCard c = readCard(ocr, k, std::exchange(fronts[i], QImage()),
                                 i < backs.size() ? std::exchange(backs[i], QImage()) : QImage());
        c.source = back.isEmpty() ? front : front + u',' + back;
        if (fronts.size() > 1)
            c.source += QStringLiteral("（%1ページ）").arg(i + 1);
        out << c;
    }
    return out;
}

Knowledge knowledgeOf(fb::Database &db)
{
    Knowledge k;
    k.companyTypes = transfer::companyTypes(db);
    if (QFile::exists(yubin::Dictionary::defaultPath())) {
        try {
            // A postal dictionary file that exists but fails to load leaves k.postal unset instead
            // of stopping the scan.
            k.postal = &yubin::Dictionary::shared();
        } catch (const AppError &) {
        }
    }
    k.names = &names::Dictionary::shared();
    return k;
}

card::Record recordOf(const QList<Field> &fields)
{
    card::Record r;
    for (int i = 0; i < card::kColumnCount; ++i)
        if (card::columns()[i].type == card::ColumnType::Text)
            r.values[i] = QString(QLatin1String(""));
    r.set("M_NO", 0);
    r.set("KAISYA_ZENGO", 0);
    r.set("TOROKUBI", QDate::currentDate());
    for (const Field &f : fields) {
        if (f.column == QLatin1String("KAISYA_ZENGO"))
            r.set("KAISYA_ZENGO", f.value.toInt());
        else
            r.set(f.column.toLatin1().constData(), f.value);
    }
    return r;
}

cardimage::Images imagesOf(const ScannedCard &c)
{
    cardimage::Images im;
    im.front = keptJpeg(c.front);
    if (!c.back.isNull())
        im.back = keptJpeg(c.back);
    return im;
}

std::optional<int> duplicateOf(fb::Database &db, const card::Record &r)
{
    nayose::Index index;
    index.setCompanyTypes(transfer::companyTypeWords(db));
    transfer::loadCandidateIndex(db, r, index);
    index.seal();
    const QList<nayose::Match> m = index.find(r);
    if (m.isEmpty())
        return std::nullopt;
    return m.first().id;
}

}  // namespace scan
