#include "db/card_export.h"

#include "core/error.h"
#include "core/list_export.h"
#include "core/text.h"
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

    // Where each exported column comes from. Texts are decoded from the
    // fetched bytes into one buffer per row, without a QString per cell.
    struct Source {
        int col;
        bool decode;
    };
    const QList<ListExportColumn> &layout = listExportColumns();
    std::vector<Source> sources;
    for (const ListExportColumn &c : layout) {
        const int col = q.columnIndex(c.column);
        if (col < 0)
            throw AppError(QStringLiteral("Column %1 is missing from the cards.").arg(c.column));
        sources.push_back({col, c.type == ExportCellType::Text && q.isCodePageText(col)});
    }
    std::vector<char16_t> buffer(4096);
    std::vector<std::pair<qsizetype, qsizetype>> spans(sources.size());
    return exportCardCells(chosen, [&](std::span<XlsValue> cells) {
        if (!q.next())
            return false;
        qsizetype used = 0;
        for (size_t i = 0; i < sources.size(); ++i) {
            if (!sources[i].decode) {
                cells[i] = listExportCell(q.value(sources[i].col), layout[qsizetype(i)].type);
                continue;
            }
            const QByteArrayView raw = q.rawTextView(sources[i].col);
            if (used + raw.size() + 1 > qsizetype(buffer.size()))
                buffer.resize(std::max(buffer.size() * 2, size_t(used + raw.size() + 1)));
            const qsizetype n = cp932::decodeInto(raw.data(), raw.size(), buffer.data() + used);
            spans[i] = {used, n};
            used += n;
        }
        // Views only now: the buffer may have grown on the way.
        for (size_t i = 0; i < sources.size(); ++i)
            if (sources[i].decode)
                cells[i] = QStringView(buffer.data() + spans[i].first, spans[i].second);
        return true;
    });
}

}  // namespace cardexport
