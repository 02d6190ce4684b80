#pragma once
// The roster's per-table row statements: parameters named after a column carry
// the row's new values, OLD_ plus the column the values as read.
#include <QString>
#include <QStringList>

namespace roster {

// The 47 columns of T_MEISI in declared order.
const QStringList &meisiColumns();

struct RowStatements {
    QString insert;
    QString update;
    QString remove;
    QString refresh;
};

// For T_MEISI, T_KANREN, T_CATG_SIMP, T_GYOSYU, T_KENSAKU_TEL, T_BUNRUI_MEMO,
// T_SAKUJYO_NO (upper case). Throws AppError for any other name.
const RowStatements &rowStatements(const QString &table);

}  // namespace roster
