#include "db/card_export.h"

#include "core/list_export.h"
#include "db/firebird.h"

#include <QScopeGuard>

namespace cardexport {

QString exportAllCards(fb::Query &q, const QString &chosen)
{
    q.close();
    q.setSql(kExcelSql);
    q.exec();
    auto closeQuery = qScopeGuard([&q] { q.close(); });
    QStringList columns;
    for (int i = 0; i < q.columnCount(); ++i)
        columns.append(q.columnName(i));
    return exportCardList(chosen, columns, [&q](QVariantList &row) {
        if (!q.next())
            return false;
        row.resize(q.columnCount());
        for (int i = 0; i < q.columnCount(); ++i)
            row[i] = q.value(i);
        return true;
    });
}

}  // namespace cardexport
