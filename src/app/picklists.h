#pragma once
// The one place where the card screens open the long-lived pick lists, each
// shown modally with its hand-over fields. Nothing comes back (nullopt) when
// the dialog is not there, and the user is told so.
#include <QDate>
#include <QString>

#include <optional>

namespace picklists {

// The date popup: in_hiduke in; the picked date, or nullopt when none was picked.
std::optional<QDate> pickDate(const QString &current);
// The industry list: in_gyosyu_name in, out_gyosyu_name back (cleared after).
std::optional<QString> pickGyosyu(const QString &current);
// The phone list: in_tel in, out_tel back.
std::optional<QString> pickTel(const QString &current);

struct KaisyaPick {
    QString syurui;  // empty: nothing picked
    int zengo = 0;
};
// The company-type list.
std::optional<KaisyaPick> pickKaisyaSyurui();

// The category assignment dialog for one card.
void showBunruiSitei(int mNo, const QString &sei, const QString &mei);

}  // namespace picklists
