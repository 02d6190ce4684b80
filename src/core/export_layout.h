#pragma once
// The layout of the card list export: four bands over the 47 card columns,
// each column with its caption, pixel width and cell type. Shared by the
// inquiry screen's export and by batch tools.
#include <QList>
#include <QString>
#include <QStringList>

enum class ExportCellType { Number, Date, Text };

struct ListExportColumn {
    QString column;   // column of T_MEISI
    QString caption;  // heading text in the second row
    int band;         // index into listExportBands()
    int widthPx;      // width on screen in pixels; 0 = the default width
    ExportCellType type;
};

// "共通", "会社", "連絡先", "自宅".
const QStringList &listExportBands();

// The 47 columns in band order and position within the band.
const QList<ListExportColumn> &listExportColumns();
