// The output commands of the inquiry screen: the spreadsheet export. The
// postcard group lives in syokai_postcards.cpp.
#include "meisi_syokai.h"
#include "prompter.h"

namespace {
void notYet() { Prompter::instance().info(QStringLiteral("この機能はまだ使えません。")); }
}  // namespace

// ｴｸｾﾙ出力
void Tmeisi_syokai::SpeedButton_insatuClick() { notYet(); }
