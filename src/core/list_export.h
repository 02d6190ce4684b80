#pragma once
// The card list export: every card of the roster to an Excel workbook laid
// out as listExportColumns() describes, one card per row.
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "core/export_layout.h"
#include "core/xls_writer.h"

#include <functional>
#include <span>

// The name the export writes: the chosen name with its extension (the part
// of the file name from its last dot) replaced by ".xls".
QString listExportFileName(const QString &chosen);

// Gives the next card's values, one per name of the source's columns (null
// QVariant for a null column), and returns true; returns false after the
// last card.
using CardRowSource = std::function<bool(QVariantList &row)>;

// Writes every card that next() gives to listExportFileName(chosen),
// through a temporary file beside it that replaces an existing file only
// when the whole workbook is written. sourceColumns names the columns of
// the rows (as "select * from T_MEISI" returns them); every exported column
// must be among them. Throws AppError (an error of next() passes through);
// the target is then untouched. Returns the name written.
QString exportCardList(const QString &chosen, const QStringList &sourceColumns, const CardRowSource &next);

// The cell of a value read for a column of the given type: null -> empty;
// a number or date column whose value is not one stays visible as text.
XlsValue listExportCell(const QVariant &value, ExportCellType type);

// Fills the cells of the next card, one per column of listExportColumns()
// (texts may be views valid until the next call), and returns true; returns
// false after the last card.
using CardCellSource = std::function<bool(std::span<XlsValue> cells)>;

// As exportCardList(), from a source that gives the cells themselves.
QString exportCardCells(const QString &chosen, const CardCellSource &next);
