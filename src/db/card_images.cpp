/*
 * Keeps a card's scanned front and back pictures in T_MEISI_GAZOU, one row per card number.
 * available and read each open their own transaction and roll it back, since they only read. write
 * and giveBack run inside the caller's transaction, so the pictures are committed or dropped
 * together with the card. giveBack copies a deleted card's pictures from T_SAKUJYO_GAZOU back
 * under the number the card returns to.
 */
#include "db/card_images.h"

#include "core/error.h"

namespace cardimage {

bool available(fb::Database &db)
{
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("select first 1 1 from RDB$RELATIONS where RDB$RELATION_NAME = 'T_MEISI_GAZOU'"));
    q.exec();
    const bool there = q.next();
    q.close();
    tx.rollback();
    return there;
}

void write(fb::Database &db, fb::Transaction &tx, int mNo, const Images &images)
{
    // An empty front is refused before any SQL runs. An empty back is stored as null, which read
    // turns back into an empty array.
    if (images.front.isEmpty())
        throw AppError(QStringLiteral("名刺の画像が空です。"));
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("update or insert into T_MEISI_GAZOU (M_NO, OMOTE, URA, KEISIKI, OOKISA) "
                            "values (:prm_m_no, :prm_omote, :prm_ura, :prm_keisiki, :prm_ookisa) matching (M_NO)"));
    q.setParam(QStringLiteral("prm_m_no"), mNo);
    q.setParam(QStringLiteral("prm_omote"), images.front);
    q.setParam(QStringLiteral("prm_ura"), images.back.isEmpty() ? QVariant() : QVariant(images.back));
    q.setParam(QStringLiteral("prm_keisiki"), images.format);
    // OOKISA is the byte total of both pictures; e.g. a 40000-byte front with no back gives 40000.
    q.setParam(QStringLiteral("prm_ookisa"), images.bytes());
    q.exec();
}

std::optional<Images> read(fb::Database &db, int mNo)
{
    if (!available(db))
        return std::nullopt;
    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("select OMOTE, URA, KEISIKI from T_MEISI_GAZOU where M_NO = :prm_m_no"));
    q.setParam(QStringLiteral("prm_m_no"), mNo);
    q.exec();
    std::optional<Images> out;
    if (q.next()) {
        Images im;
        im.front = q.value(0).toByteArray();
        im.back = q.value(1).toByteArray();
        im.format = q.text(2);
        out = im;
    }
    q.close();
    tx.rollback();
    return out;
}

void giveBack(fb::Database &db, fb::Transaction &tx, qint64 deletedCopy, int mNo)
{
    fb::Query q(db, tx);
    q.setSql(QStringLiteral("select first 1 1 from RDB$RELATIONS where RDB$RELATION_NAME = 'T_SAKUJYO_GAZOU'"));
    q.exec();
    const bool kept = q.next();
    q.close();
    if (!kept)
        return;
    // A picture left under the number (deleted while the roster had no
    // trigger for it) is not this card's.
    q.setSql(QStringLiteral("delete from T_MEISI_GAZOU where M_NO = :m"));
    q.setParam(QStringLiteral("m"), mNo);
    q.exec();
    q.close();
    // The copy is picked by R_NO. When the deleted copy kept no picture, the select yields no row,
    // and after the delete above the card is left with none.
    q.setSql(QStringLiteral("insert into T_MEISI_GAZOU (M_NO, OMOTE, URA, KEISIKI, OOKISA) "
                            "select :m, OMOTE, URA, KEISIKI, OOKISA from T_SAKUJYO_GAZOU where R_NO = :r"));
    q.setParam(QStringLiteral("m"), mNo);
    q.setParam(QStringLiteral("r"), deletedCopy);
    q.exec();
    q.close();
}

}  // namespace cardimage
