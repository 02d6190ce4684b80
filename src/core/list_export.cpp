#include "core/list_export.h"

#include "core/error.h"

#include <QDate>
#include <QDateTime>
#include <QVariant>

#include <vector>

QString listExportFileName(const QString &chosen)
{
    const qsizetype slash = std::max(chosen.lastIndexOf(QLatin1Char('/')), chosen.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = chosen.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > slash ? chosen.left(dot) : chosen;
    return stem + QStringLiteral(".xls");
}

XlsValue listExportCell(const QVariant &v, ExportCellType type)
{
    if (v.isNull())
        return {};
    switch (type) {
    case ExportCellType::Number: {
        bool ok = false;
        const double n = v.toDouble(&ok);
        if (ok)
            return n;
        return v.toString();  // kept visible rather than lost
    }
    case ExportCellType::Date:
        if (v.metaType().id() == QMetaType::QDateTime)
            return v.toDateTime().date();
        if (v.metaType().id() == QMetaType::QDate)
            return v.toDate();
        return v.toString();
    case ExportCellType::Text:
        return v.toString();
    }
    return {};
}

QString exportCardCells(const QString &chosen, const CardCellSource &next)
{
    const QString target = listExportFileName(chosen);
    const QList<ListExportColumn> &layout = listExportColumns();
    QList<XlsColumn> columns;
    for (const ListExportColumn &c : layout)
        columns.append({c.caption, c.band, c.widthPx});
    XlsWriter writer(target);
    writer.setLayout(listExportBands(), columns);
    std::vector<XlsValue> cells(size_t(layout.size()));
    while (next(cells))
        writer.addRow(cells);
    writer.finish();
    return target;
}

QString exportCardList(const QString &chosen, const QStringList &sourceColumns, const CardRowSource &next)
{
    const QList<ListExportColumn> &layout = listExportColumns();
    std::vector<int> source;
    for (const ListExportColumn &c : layout) {
        int found = -1;
        for (qsizetype i = 0; i < sourceColumns.size() && found < 0; ++i)
            if (sourceColumns[i].compare(c.column, Qt::CaseInsensitive) == 0)
                found = int(i);
        if (found < 0)
            throw AppError(QStringLiteral("Column %1 is missing from the cards.").arg(c.column));
        source.push_back(found);
    }
    QVariantList row;
    return exportCardCells(chosen, [&](std::span<XlsValue> cells) {
        if (!next(row))
            return false;
        for (qsizetype i = 0; i < layout.size(); ++i) {
            const int s = source[size_t(i)];
            cells[size_t(i)] = s < row.size() ? listExportCell(row[s], layout[i].type) : XlsValue{};
        }
        return true;
    });
}
