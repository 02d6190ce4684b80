#pragma once
// 名簿登録: cards typed in and kept one at a time, with a condition row, the
// card list and the card's category ticks.
#include "app/card_list_panel.h"
#include "app/screens.h"
#include "core/card.h"
#include "core/search.h"

#include <QColor>
#include <QHash>
#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QWidget;
class CardFormWidget;
class CardListLoader;
class CardListModel;
class CardListPanel;
class CardListFilter;
class CardStore;
class CategoryTicks;
class CheckGridModel;
class CheckGridView;
class FilterHeader;
class LocalTable;
namespace fb {
class Query;
class Transaction;
}  // namespace fb

class Tmeisi_toroku : public Screen, public CardListControls {
    Q_OBJECT
public:
    Tmeisi_toroku();
    ~Tmeisi_toroku() override;

    static inline const QColor kNewColor{0, 255, 0};       // lime: a new card
    static inline const QColor kLoadedColor{255, 0, 255};  // fuchsia: a card from the list

    void FormShow() override;

    // Header bar
    QPushButton *Button_sinki;
    QPushButton *Button_clr;
    QLabel *Label_no;
    QLabel *Label_msg;
    QPushButton *Button_toroku;
    QPushButton *Button_del;
    QLineEdit *Label_kaisya_zengo_kbn;  // hidden

    // Controls of the card form (M_NO's is Label_no)
    QLineEdit *edit_hizuke;
    QComboBox *ComboBox_sex;
    QLineEdit *Edit_simei_mae;
    QTabWidget *PageControl1;
    // A form control by name (Edit_simei_mae, ...), or nullptr.
    QWidget *control(const QString &name) const;

    // Condition row and list
    QLineEdit *Edit_ken_gyosyu;
    QLineEdit *Edit_ken_tel;
    CardListModel *listModel() const;
    CardListFilter *listFilter() const;
    FilterHeader *listHeader() const;
    CardListLoader *listLoader() const;
    bool isOrdering() const;
    // Card number of the list's focused row (0 when none).
    int focusedCard() const;

    // Category panel
    QLabel *Label_chk_su;
    QPushButton *Button_cat_clr;
    CheckGridView *cxGrid2;
    CheckGridModel *tickModel() const { return m_ticks; }

    int iti_m_no = 0;
    QString itiran_koumoku;

    // Handlers
    void SpeedButton_kensaku_jyokenClick();
    void SpeedButton_jyoken_clrClick();
    void SpeedButton_kensaku_subeteClick();
    void SpeedButton_before_pageClick();
    void SpeedButton_next_pageClick();
    // 全項目検索: the words of Edit_ken_zen in any field of the cards.
    void SpeedButton_kensaku_zenClick();
    void cxGrid1DBTableView1CellClick();  // loads the focused row's card
    void Button_sinkiClick();
    void Button_clrClick();
    void Button_cat_clrClick();
    void Button_torokuClick();
    void Button_delClick();
    void Button_torokuExit();
    void Button_delExit();
    void edit_hizukeDblClick();
    void Edit_gyosyu_nameClick();
    void Edit_kaisya_syuruiClick();
    void Edit_ken_gyosyuDblClick();
    void Edit_ken_telDblClick();

    void refreshAfterWrite(const QString &done);
    void Common_Itiran_kensaku_ctrl();
    // Before a new card is added: its likely duplicates in the roster, shown
    // with a choice to add it anyway, cancel, or open the existing card.
    // True when the save goes on.
    bool Common_tyofuku_chk(const card::Record &r);
    void Common_Itiran_Sentaku_Edit(int mNo);
    void Common_kanren_edit();

    // The form as texts in column order (cardform::Texts) and back.
    QStringList formTexts() const;
    void setFormTexts(const QStringList &texts);

protected:
    void FormClose() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    QWidget *buildHeader();
    QWidget *buildList();
    QWidget *buildCategoryPanel();
    void setLabelNo(int mNo);  // 0: empty, lime
    void focusSei();           // 姓, its text selected so that typing replaces it
    QList<int> tickedCategories() const;

    CardFormWidget *m_form = nullptr;
    CardListPanel *m_panel = nullptr;
    CheckGridModel *m_ticks = nullptr;
    CategoryTicks *m_tickPanel = nullptr;  // kanren_1

    std::unique_ptr<fb::Transaction> IBTransaction_kanren;
    std::unique_ptr<fb::Query> IBQuery_kanren;
    std::unique_ptr<CardStore> m_store;
};
