#pragma once
// 名簿照会: the screen that opens at start. Card searches, the card list, the
// category checklist, the detail of one card with its save, and the card's
// categories.
#include "core/card.h"
#include "core/search.h"
#include "db/cardlist.h"
#include "db/firebird.h"
#include "report/reportdata.h"
#include "card_list_panel.h"
#include "screens.h"

class ReportProject;

#include <QColor>
#include <QHash>
#include <QVariant>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QCheckBox;
class QThread;
class MatchDelegate;
class QPushButton;
class QTableView;
class QTabWidget;
class QGroupBox;
class CheckGridModel;
class CheckGridView;
class FilterHeader;
class ButtonEdit;
class NullableDateEdit;
class CardStore;
class CardFormWidget;
class CardPictureThumbs;
class CardListPanel;
class CategoryTicks;

class Tmeisi_syokai : public Screen, public CardListControls {
    Q_OBJECT
public:
    Tmeisi_syokai();
    ~Tmeisi_syokai() override;

    void FormShow() override;

    // ---- searches ----
    void SpeedButton_jyoken_clrClick();
    void SpeedButton_kensaku_jyokenClick();
    void SpeedButton_before_pageClick();
    void SpeedButton_next_pageClick();
    void SpeedButton_kensaku_subeteClick();
    void SpeedButton_chk_clrClick();
    void SpeedButton_and_kensakuClick();
    void SpeedButton_or_kensakuClick();
    void Common_subete_kensaku();
    void Common_Itiran_kensaku_ctrl();
    void categorySearch(const QString &kbn);  // 検索開始(and) / 検索開始(or)
    // 全項目検索: the words of Edit_ken_zen in any field of the cards,
    // forgivingly; the list says where each card was found.
    void SpeedButton_kensaku_zenClick();
    // A click on a list heading: the whole list in the order of that column,
    // ascending, and descending at the next click. Kept for the next search.
    void orderByColumn(int column);
    // The order is reckoned in a thread of its own; true while it is.
    bool isOrdering() const;

    // ---- detail ----
    void cxGrid1DBTableView1CellClick(const QModelIndex &index);
    void Common_Itiran_Sentaku_Edit();
    void Common_nyuryoku_zokusei();
    void SpeedButton_syuseiClick();
    void SpeedButton_syusei_endClick();
    void SpeedButton_torokuClick();
    void SpeedButton_bun_sitei_hyojiClick();
    // 履歴: the versions of the card in the detail (rireki.h).
    void SpeedButton_rirekiClick();
    void cxDBButtonEdit1PropertiesButtonClick();  // company type
    void cxDBButtonEdit2PropertiesButtonClick();  // industry
    void Edit_ken_gyosyuDblClick();
    void Edit_ken_telDblClick();

    // ---- output (syokai_output.cpp; filled by the postcard and export work) ----
    void SpeedButton_insatuClick();       // ｴｸｾﾙ出力
    void cxButton_hagaki_insatuClick();   // 印刷
    void cxButton_atenaClick();           // ラベル・封筒
    void cxButton_optClick();             // ｵﾌﾟｼｮﾝ
    void cxButton_sasidasininClick();     // 差出人設定

    // Width conversions of a text (the argument stays as it is).
    QString HanToZen(const QString &text) const;
    QString ZenToHan(const QString &text) const;

    // ---- postcards (syokai_postcards.cpp) ----
    // Fills JYUSYO_ATESAKI from the selected cards under the progress box.
    void Common_Insatu_tyusyutu();
    bool isExtracting() const { return m_extracting; }
    // Cards of the last extraction whose 〒 and 県 disagree (postal dictionary).
    int yubinMismatches() const { return m_yubinMismatches; }
    // The postcard report's rows (JYUSYO_ATESAKI), registered while the screen lives.
    std::unique_ptr<ReportConnection> RvDataSetConnection_atesaki;

    // ---- for the output commands and tests ----
    // Card numbers of the selected list rows, in list order.
    QList<int> selectedCardNumbers() const;
    // The card number in the detail; nothing before the first load.
    std::optional<int> detailCardNumber() const;
    QWidget *detailControl(const QString &name) const;
    QString detailText(const QString &name) const;
    CardListModel *listModel() const;
    CardListFilter *listFilter() const;
    // Reads the list in the background after its first screenful.
    CardListLoader *listLoader() const;
    // Waits until every row of the last search is in the list (the filter,
    // 最後へ, selecting all and printing work on the whole result).
    void waitForWholeList();
    CheckGridModel *catgModel() const { return m_catgModel; }
    CheckGridModel *kanrenzumiModel() const { return m_kanrenModel; }
    bool isEditMode() const { return !zokusei_read_only; }

    // Controls of the condition box and the button bar.
    QLineEdit *Edit_ken_sei, *Edit_ken_mei, *Edit_ken_si, *Edit_ken_tyo, *Edit_ken_kaisya, *Edit_ken_gyosyu,
        *Edit_ken_tel, *Edit_ken_yomi;
    QPushButton *SpeedButton_insatu, *cxButton_hagaki_insatu, *cxButton_opt, *cxButton_sasidasinin, *cxButton_atena;
    QLabel *Label_kensu;
    CardPictureThumbs *pictures() const { return m_thumbs; }  // the card's pictures beside the detail
    FilterHeader *m_header;
    CheckGridView *cxGrid_catg;
    QPushButton *SpeedButton_chk_clr, *SpeedButton_and_kensaku, *SpeedButton_or_kensaku;
    QPushButton *SpeedButton_syusei, *SpeedButton_syusei_end, *SpeedButton_toroku, *SpeedButton_bun_sitei_hyoji,
        *SpeedButton_rireki;
    QTabWidget *cxPageControl1;
    CheckGridView *cxGrid_kanrenzumi;

    // ---- data ----
    QString itiran_koumoku;
    int catg_chk_su = 0;
    QString and_or_kbn;
    bool zokusei_read_only = true;
    bool zokusei_button_enabled = false;
    QColor zokusei_color;

    fb::Database &IBDatabase;
    fb::Transaction IBTransaction_itiran;
    fb::Query IBQuery_itiran;
    fb::Transaction IBTransaction_kensu;
    fb::Query IBQuery_kensu;
    fb::Transaction IBTransaction_kanrenzumi;
    fb::Query IBQuery_kanrenzumi;
    fb::Transaction IBTransaction_catg;
    fb::Query IBQuery_catg;
    fb::Transaction IBTransaction_excel;  // the export's (rolled back on close)

protected:
    void FormClose() override;
    // Refused while the postcard extraction runs.
    bool FormCloseQuery() override;

private:
    // The selection's addresses extracted for a print of what (はがき印刷 ...),
    // with the user's answers; false when the print stops.
    bool extractForPrint(const QString &what);
    // The report project with the sender's values.
    void openReportProject(ReportProject &project);
    // Labels or envelopes of the extracted addresses; medium: the paper
    // the options chose (1 labels, 2 envelopes), 0 to choose in the dialog.
    void printMailing(int medium);
    void buildLayout();
    QWidget *buildList();
    QWidget *buildCategoryPanel();
    QWidget *buildDetail();

    // The list statements set by the searches.
    void setStatements(const search::Search &s);

    // catg_kensaku
    void fillCatgKensaku();
    QList<int> tickedCatNos();

    // Msyosai_kensaku: the one detail row
    void writeDetailRow(const QVector<QVariant> &fieldValues);  // by descriptor order
    QVector<QVariant> readDetailRow() const;
    void showDetailRow(const QVector<QVariant> &fieldValues);
    // The detail as a card record by the save rule of both card screens
    // (fields left as loaded keep their stored values); throws AppError.
    card::Record detailRecord() const;
    void Common_kanrenzumi_refresh();
    void clearDetail();
    void loadDetail(int mNo);  // a fresh read of card mNo into the detail; throws when it is gone

    void pickDate();  // the date popup for 日付

    search::Search m_search;
    CardListPanel *m_panel = nullptr;
    CategoryTicks *m_catgTicks = nullptr;  // catg_kensaku
    CheckGridModel *m_catgModel;
    CheckGridModel *m_kanrenModel;
    CardFormWidget *m_form = nullptr;
    CardPictureThumbs *m_thumbs = nullptr;  // the card's pictures, when read from a scan
    bool m_detailOpen = false;  // Msyosai_kensaku holds a card
    // The card's reads and its save (a transaction of its own for each, so
    // that no snapshot is held open between them).
    std::unique_ptr<CardStore> m_store;
    int m_kanrenzumiCard = 0;
    bool m_extracting = false;  // Common_Insatu_tyusyutu is running
    int m_yubinMismatches = 0;
    QStringList m_mismatchLines;  // the first of those cards, one line each
};
