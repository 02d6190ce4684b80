// The output commands of the inquiry screen: the spreadsheet export. The
// postcard group lives in syokai_postcards.cpp.
#include "core/paths.h"
#include "db/card_export.h"
#include "meisi_syokai.h"
#include "prompter.h"

// ｴｸｾﾙ出力: every card of the roster, whatever the list shows.
void Tmeisi_syokai::SpeedButton_insatuClick()
{
    // A fresh read each time: the export's own transaction ends with it.
    struct EndRead {
        fb::Transaction &tx;
        ~EndRead() { tx.rollback(); }
    } endRead{IBTransaction_excel};
    IBTransaction_excel.rollback();
    const QString chosen =
        FileChooser::instance().saveFile(this, paths::resolve(QStringLiteral("D:\\名簿一覧表.xls")), QString());
    if (chosen.isEmpty()) {
        Prompter::instance().info(QStringLiteral("処理終了しませんでした。"));
        return;
    }
    fb::Query IBQuery_excel(IBDatabase, IBTransaction_excel);
    cardexport::exportAllCards(IBQuery_excel, chosen);
    Prompter::instance().info(QStringLiteral("出力しました"));
}
