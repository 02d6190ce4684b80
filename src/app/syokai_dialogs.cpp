#include "syokai_dialogs.h"

#include "prompter.h"
#include "screens.h"

namespace syokai {

namespace {
// Until a dialog is built the user is told so rather than shown nothing.
void notYet() { Prompter::instance().info(QStringLiteral("この機能はまだ使えません。")); }
}  // namespace

std::optional<QString> pickGyosyu(const QString &current)
{
    Q_UNUSED(current);
    notYet();
    return std::nullopt;
}

std::optional<QString> pickTel(const QString &current)
{
    Q_UNUSED(current);
    notYet();
    return std::nullopt;
}

std::optional<KaisyaPick> pickKaisyaSyurui()
{
    notYet();
    return std::nullopt;
}

void showBunruiSitei(int mNo, const QString &sei, const QString &mei)
{
    Q_UNUSED(mNo);
    Q_UNUSED(sei);
    Q_UNUSED(mei);
    notYet();
}

}  // namespace syokai
