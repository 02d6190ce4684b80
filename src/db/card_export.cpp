#include "db/card_export.h"

#include "core/error.h"
#include "core/list_export.h"
#include "db/firebird.h"

#include <QScopeGuard>

#include <vector>

namespace cardexport {

QString exportAllCards(fb::Query &q, const QString &chosen)
{
    q.close();
    q.setSql(kExcelSql);
    q.exec();
    auto closeQuery = qScopeGuard([&q] { q.close(); });

    // Where each exported column comes from. Texts go to the writer as the
    // fetched code page 932 bytes, without a QString per cell; it decodes
    // them on its own thread.
    struct Source {
        int col;
        bool raw;
    };
    const QList<ListExportColumn> &layout = listExportColumns();
    std::vector<Source> sources;
    for (const ListExportColumn &c : layout) {
        const int col = q.columnIndex(c.column);
        if (col < 0)
            throw AppError(QStringLiteral("Column %1 is missing from the cards.").arg(c.column));
        sources.push_back({col, c.type == ExportCellType::Text && q.isCodePageText(col)});
    }
    return exportCardCells(chosen, [&](std::span<XlsValue> cells) {
        if (!q.next())
            return false;
        for (size_t i = 0; i < sources.size(); ++i) {
            if (sources[i].raw)
                cells[i] = XlsCp932Text{q.rawTextView(sources[i].col)};
            else
                cells[i] = listExportCell(q.value(sources[i].col), layout[qsizetype(i)].type);
        }
        return true;
    });
}

}  // namespace cardexport
