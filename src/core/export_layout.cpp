/*
 * Builds, once per process, the band names and the export columns, derived from the card field
 * table.
 */
#include "core/export_layout.h"

#include "core/cardfields.h"

const QStringList &listExportBands()
{
    static const QStringList bands{QStringLiteral("共通"), QStringLiteral("会社"),
                                   QStringLiteral("連絡先"), QStringLiteral("自宅")};
    return bands;
}

const QList<ListExportColumn> &listExportColumns()
{
    static const QList<ListExportColumn> columns = [] {
        QList<ListExportColumn> c;
        for (const cardfields::Field &f : cardfields::fields()) {
            // Date fields become date cells, text fields text cells, all others number cells.
            const ExportCellType t = f.kind == cardfields::Kind::Date ? ExportCellType::Date
                                     : f.isText()                      ? ExportCellType::Text
                                                                       : ExportCellType::Number;
            c.append({QString::fromLatin1(f.column), f.exportCaption, f.exportBand, f.exportWidth, t});
        }
        // The export shows the date after the name.
        c.move(cardfields::indexOf("TOROKUBI"), cardfields::indexOf("SIMEI_ATO"));
        return c;
    }();
    return columns;
}
