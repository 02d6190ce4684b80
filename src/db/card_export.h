#pragma once
// The card list export read from the roster, without widgets: the inquiry
// screen's ｴｸｾﾙ出力 after its file dialog, and batch tools.
#include <QString>

namespace fb {
class Query;
}

namespace cardexport {

inline const QString kExcelSql = QStringLiteral("select * from T_MEISI;");

// Runs "select * from T_MEISI;" on q (in q's transaction; the screen uses the
// single-card query's) and writes every card, in the order the database
// delivers them, to listExportFileName(chosen). The query is closed again,
// also on an error. Throws AppError; the target is then untouched. Returns
// the name written.
QString exportAllCards(fb::Query &q, const QString &chosen);

}  // namespace cardexport
