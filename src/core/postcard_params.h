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
inline const QString kTateReportName = QStringLiteral("Report_hagaki_tategaki");
// A plain postcard with marks at known places, to read the printer's offset from.
inline const QString kKouseiReportName = QStringLiteral("Report_hagaki_kousei");

enum class Layout { Yoko = 0, Tate = 1 };
inline QString reportNameFor(Layout l) { return l == Layout::Tate ? kTateReportName : kReportName; }

// The workstation's postcard settings, kept in the environment file under
// [印刷オプション]: layout, honorific, business addressing and the printer's
// offset in millimetres.
struct PrintSettings {
    Layout layout = Layout::Yoko;
    QString keisyo = QStringLiteral("様");
    bool withCompany = false;
    double offsetX = 0, offsetY = 0;
};
inline const QString kSettingsSection = QStringLiteral("印刷オプション");
// The workstation's 印刷オプション from / into the environment file.
PrintSettings loadSettings();
void saveSettings(const PrintSettings &s);
// The largest offset taken, in millimetres either way.
inline constexpr double kMaxOffsetMm = 20.0;

// Reads "X,Y" in millimetres (blanks allowed, full-width digits too). False,
// leaving x and y alone, for anything else or beyond kMaxOffsetMm.
bool parseOffset(const QString &text, double *x, double *y);
QString formatOffset(double x, double y);
inline const QString kConnectionName = QStringLiteral("RvDataSetConnection_atesaki");

// (name, value) in the order prm_yubin, prm_atena, prm_jyusyo1, prm_jyusyo2,
// prm_tel, prm_fax, prm_mail, leaving out those whose condition does not
// hold: the name and both address lines always; the others only when given.
QList<std::pair<QString, QString>> reportParams(const SenderValues &s);

// What the vertical card needs besides: prm_s_yubin1 ... prm_s_yubin7, the
// digits of the sender's postal code one per sender box (none when the code
// does not hold seven digits), and prm_tate_jyusyo1/2, the sender's address
// with kanji numerals.
QList<std::pair<QString, QString>> senderLayoutParams(const SenderValues &s);

}  // namespace postcard
