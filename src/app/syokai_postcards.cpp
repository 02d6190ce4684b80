// The postcard group of the inquiry screen: address extraction, printing,
// print options and sender settings.
#include "meisi_syokai.h"
#include "prompter.h"

namespace {
void notYet() { Prompter::instance().info(QStringLiteral("この機能はまだ使えません。")); }
}  // namespace

bool Tmeisi_syokai::FormCloseQuery() { return !m_extracting; }

void Tmeisi_syokai::Common_Insatu_tyusyutu() { notYet(); }

// ＜はがき印刷＞ 印刷
void Tmeisi_syokai::cxButton_hagaki_insatuClick() { notYet(); }

// ＜はがき印刷＞ ｵﾌﾟｼｮﾝ
void Tmeisi_syokai::cxButton_optClick() { notYet(); }

// ＜はがき印刷＞ 差出人設定
void Tmeisi_syokai::cxButton_sasidasininClick() { notYet(); }
