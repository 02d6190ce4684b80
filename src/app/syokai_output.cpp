// The output commands of the inquiry screen: the spreadsheet export and the
// postcard group. Each is a slot of its own, filled by the output work.
#include "meisi_syokai.h"
#include "prompter.h"

namespace {
void notYet() { Prompter::instance().info(QStringLiteral("この機能はまだ使えません。")); }
}  // namespace

// ｴｸｾﾙ出力
void Tmeisi_syokai::SpeedButton_insatuClick() { notYet(); }

// ＜はがき印刷＞ 印刷
void Tmeisi_syokai::cxButton_hagaki_insatuClick() { notYet(); }

// ＜はがき印刷＞ ｵﾌﾟｼｮﾝ
void Tmeisi_syokai::cxButton_optClick() { notYet(); }

// ＜はがき印刷＞ 差出人設定
void Tmeisi_syokai::cxButton_sasidasininClick() { notYet(); }
