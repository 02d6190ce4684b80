#pragma once
// The sender as the postcard report receives it: report parameters, each set
// only when its condition holds.
#include <QList>
#include <QString>

#include <utility>

namespace postcard {

// The seven sender values of 差出人設定, in the order of the SASIDASININ columns.
struct SenderValues {
    QString sasidasinin;  // name
    QString yubin;
    QString jyusyo1;
    QString jyusyo2;
    QString tel;
    QString fax;
    QString mail;
};

inline const QString kReportName = QStringLiteral("Report_hagaki_yokogaki");
inline const QString kConnectionName = QStringLiteral("RvDataSetConnection_atesaki");

// (name, value) in the order prm_yubin, prm_atena, prm_jyusyo1, prm_jyusyo2,
// prm_tel, prm_fax, prm_mail, leaving out those whose condition does not
// hold: the name and both address lines always; the others only when given.
QList<std::pair<QString, QString>> reportParams(const SenderValues &s);

}  // namespace postcard
