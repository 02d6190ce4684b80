/*
 * Opens each long-lived pick-list dialog modally, filling its input fields and reading its output
 * fields back. When dialog<T>() yields null, a not-yet-available message is shown and nullopt
 * comes back. pickDate returns nullopt when no date was picked. The other pickers return whatever
 * the dialog's output fields hold, which may be empty.
 */
#include "picklists.h"

#include "bunrui_sitei.h"
#include "gyosyu_sentaku.h"
#include "hiduke_pop.h"
#include "kaisya_syurui.h"
#include "prompter.h"
#include "screens.h"
#include "tel_sentaku.h"

namespace picklists {

namespace {
// A dialog that is not there (not created at start) is said so plainly.
void missing() { Prompter::instance().info(QStringLiteral("この機能はまだ使えません。")); }
}  // namespace

std::optional<QDate> pickDate(const QString &current)
{
    auto *d = dialog<Thiduke_pop>();
    if (!d) {
        missing();
        return std::nullopt;
    }
    d->in_hiduke = current;
    d->exec();
    if (d->out_hiduke.isNull())
        return std::nullopt;
    return d->out_hiduke;
}

std::optional<QString> pickGyosyu(const QString &current)
{
    auto *d = dialog<Tgyosyu_sentaku>();
    if (!d) {
        missing();
        return std::nullopt;
    }
    d->in_gyosyu_name = current;
    d->exec();
    const QString out = d->out_gyosyu_name;
    // The input name is cleared after each use so the next opening does not start from it.
    d->in_gyosyu_name.clear();
    return out;
}

std::optional<QString> pickTel(const QString &current)
{
    auto *d = dialog<Ttel_sentaku>();
    if (!d) {
        missing();
        return std::nullopt;
    }
    d->in_tel = current;
    d->exec();
    return d->out_tel;
}

std::optional<KaisyaPick> pickKaisyaSyurui()
{
    auto *d = dialog<Tkaisya_syurui>();
    if (!d) {
        missing();
        return std::nullopt;
    }
    d->exec();
    return KaisyaPick{d->out_kaisya_syurui, d->out_zengo_kbn};
}

void showBunruiSitei(int mNo, const QString &sei, const QString &mei)
{
    auto *d = dialog<Tbunrui_sitei>();
    if (!d) {
        missing();
        return;
    }
    d->sitei_m_no = mNo;
    d->sitei_sei = sei;
    d->sitei_mei = mei;
    d->exec();
}

}  // namespace picklists
