#pragma once
// The long-lived dialogs the inquiry screen opens, each shown modally with
// its hand-over fields. Nothing comes back (nullopt) when the dialog is not
// there.
#include <QString>

#include <optional>

namespace syokai {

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

}  // namespace syokai
