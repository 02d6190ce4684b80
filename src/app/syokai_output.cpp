// The output commands of the inquiry screen: the export of every card. The
// postcard group lives in syokai_postcards.cpp.
#include "core/card_io.h"
#include "core/paths.h"
#include "db/card_export.h"
#include "db/card_transfer.h"
#include "meisi_syokai.h"
#include "prompter.h"

#include <QFileInfo>

namespace {
// The types the save dialog offers, in this order.
const QString kExportTypes = QStringLiteral(
    "Excelファイル(*.xls)|*.xls|CSVファイル UTF-8(*.csv)|*.csv|CSVファイル Shift-JIS(*.csv)|*.csv|vCardファイル(*.vcf)|*.vcf");
}  // namespace

// ｴｸｾﾙ出力: every card of the roster, whatever the list shows, as a
// workbook, a CSV file or vCards.
void Tmeisi_syokai::SpeedButton_insatuClick()
{
    // A fresh read each time: the export's own transaction ends with it.
    struct EndRead {
        fb::Transaction &tx;
        ~EndRead() { tx.rollback(); }
    } endRead{IBTransaction_excel};
    IBTransaction_excel.rollback();
    int type = -1;
    const QString chosen = FileChooser::instance().saveFileTyped(
        this, paths::resolve(QStringLiteral("D:\\名簿一覧表.xls")), kExportTypes, &type);
    if (chosen.isEmpty()) {
        Prompter::instance().info(QStringLiteral("処理終了しませんでした。"));
        return;
    }
    // The extension decides; a name without a known one takes the type chosen.
    const QString suffix = QFileInfo(chosen).suffix().toLower();
    cardio::Format format = cardio::formatForFile(chosen);
    if (suffix != QLatin1String("xls") && format == cardio::Format::Xls)
        format = type == 1 || type == 2 ? cardio::Format::Csv : type == 3 ? cardio::Format::Vcard : cardio::Format::Xls;
    if (format == cardio::Format::Xls) {
        fb::Query IBQuery_excel(IBDatabase, IBTransaction_excel);
        cardexport::exportAllCards(IBQuery_excel, chosen);
    } else {
        transfer::exportCards(IBDatabase, chosen, format, type == 2 ? textfile::Encoding::Cp932 : textfile::Encoding::Utf8);
    }
    Prompter::instance().info(QStringLiteral("出力しました"));
}
