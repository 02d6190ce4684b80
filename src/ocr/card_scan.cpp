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

namespace scan {

QList<ScannedCard> readCards(CardOcr &ocr, const Knowledge &k, const QString &front, const QString &back)
{
    const QList<QImage> fronts = loadPages(front);
    const QList<QImage> backs = back.isEmpty() ? QList<QImage>{} : loadPages(back);
    QList<ScannedCard> out;
    for (int i = 0; i < fronts.size(); ++i) {
        ScannedCard c;
        c.source = back.isEmpty() ? front : front + u',' + back;
        if (fronts.size() > 1)
            c.source += QStringLiteral("（%1ページ）").arg(i + 1);
        const Page p = ocr.read(fronts[i]);
        c.front = p.card;
        c.vertical = p.vertical;
        c.fields = fieldsOf(p, k);
        if (i < backs.size()) {
            const Page pb = ocr.read(backs[i]);
            c.back = pb.card;
            // The back fills what the front lacks (an English side adds
            // little, a side with the branch's address more).
            QList<Field> merged;
            const QList<Field> more = fieldsOf(pb, k);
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
        }
        out << c;
    }
    return out;
}

Knowledge knowledgeOf(fb::Database &db)
{
    Knowledge k;
    k.companyTypes = transfer::companyTypes(db);
    // Opened here and closed with the knowledge: the database connection of
    // the postal dictionary must go before the application does.
    std::shared_ptr<yubin::Dictionary> postal;
    if (QFile::exists(yubin::Dictionary::defaultPath())) {
        try {
            postal = std::make_shared<yubin::Dictionary>(yubin::Dictionary::defaultPath());
        } catch (const AppError &) {
        }
    }
    k.postal = postal.get();
    k.keep = postal;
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
