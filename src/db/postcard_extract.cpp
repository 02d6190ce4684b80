#include "postcard_extract.h"

#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>

namespace postcard {

ExtractResult extractAddressRows(fb::Database &db, LocalStore &store, const QList<int> &cardNos,
                                 const PrintOptions &opt, const ExtractHooks &hooks)
{
    ExtractResult result;
    const qsizetype s = cardNos.size();
    const double interval = double(s) / 50.0;
    int position = 0;
    auto advance = [&](int to) {
        position = to;
        ++result.updates;
        if (hooks.progress)
            hooks.progress(position);
    };

    fb::Transaction tx(db);
    fb::Query q(db, tx);
    q.setSql(kCardSql);

    LocalTable table(store, kAtesakiTable);
    table.beginExclusive();
    bool finished = false;
    auto keepWritten = qScopeGuard([&] {
        if (finished)
            return;
        // What was written before the failure stays, as a stop leaves it.
        try {
            table.commit();
        } catch (...) {
            table.rollback();
        }
        try {
            q.close();
            tx.rollback();
        } catch (...) {
        }
    });
    table.empty();

    // One insert prepared for the whole run, bound by position: the rows
    // come cut to their widths already, and the general append would build
    // its statement and name its parameters again for every card.
    QStringList names, marks;
    for (const auto &[name, value] : composeAddressRow(AddressSource{}, opt).columns()) {
        names << QLatin1Char('"') + name + QLatin1Char('"');
        marks << QStringLiteral("?");
    }
    QSqlQuery insert(store.database());
    if (!insert.prepare(QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                            .arg(table.info().name, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))))
        throw AppError(insert.lastError().text());

    // The columns of the chosen block, looked up after the first execution.
    const QStringList block = blockColumns(opt.insatuJyusyo);
    int cMae = -1, cAto = -1, cBlock[6] = {-1, -1, -1, -1, -1, -1};
    bool located = false;

    int c = 0;
    for (const int mNo : cardNos) {
        if (hooks.beforeCard && hooks.beforeCard()) {
            result.stopped = true;
            break;
        }
        if (++c > interval) {
            advance(std::min(position + 2, 100));
            c = 0;
        }

        q.close();
        q.setParam(QStringLiteral("prm_m_no"), mNo);
        q.exec();
        AddressSource src;
        if (q.next()) {
            if (!located) {
                cMae = q.columnIndex(QStringLiteral("SIMEI_MAE"));
                cAto = q.columnIndex(QStringLiteral("SIMEI_ATO"));
                for (int i = 0; i < 6; ++i)
                    cBlock[i] = q.columnIndex(block[i]);
                located = true;
            }
            auto text = [&q](int col) { return col < 0 ? QString() : q.text(col); };
            src.simeiMae = text(cMae);
            src.simeiAto = text(cAto);
            src.yubin = text(cBlock[0]);
            src.ken = text(cBlock[1]);
            src.si = text(cBlock[2]);
            src.tyo = text(cBlock[3]);
            src.banti = text(cBlock[4]);
            src.bilu = text(cBlock[5]);
        }
        const AddressRow row = composeAddressRow(src, opt);
        int i = 0;
        for (const auto &[name, value] : row.columns())
            insert.bindValue(i++, value);
        if (!insert.exec())
            throw AppError(insert.lastError().text());
        ++result.rows;
    }
    q.close();
    tx.rollback();
    table.commit();
    finished = true;
    if (!result.stopped)
        advance(100);
    return result;
}

}  // namespace postcard
