/*
 * Provides the card inquiry screen: a list panel with condition, any-field and category searches,
 * and below it a detail form where a chosen card is shown, edited and saved. loadDetail reads the
 * card through CardStore, stores it as the one row of the local table Msyosai_kensaku and shows
 * that row back. Saving checks the card against the form's baseline and writes joint names inside
 * the same update. Each roster read runs in a transaction that is rolled back once its rows are
 * in, and m_detailOpen gates every action on the detail.
 */
#include "meisi_syokai.h"
#include "app/anysearch_run.h"
#include "db/anysearch_data.h"
#include <QCheckBox>
#include <QThread>

#include "card_form_widget.h"
#include "card_picture.h"
#include "card_list_panel.h"
#include "category_ticks.h"
#include "core/cardform.h"
#include "core/error.h"
#include "core/text.h"
#include "application.h"
#include "datamodule.h"
#include "db/engine_error.h"
#include "db/cardstore.h"
#include "db/renmei.h"
#include "db/localstore.h"
#include "imemode.h"
#include "prompter.h"
#include "picklists.h"
#include "rireki.h"
#include "syokai_widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QWheelEvent>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>


namespace {

// Lists the categories given to one card, with names, ordered by number. Common_kanrenzumi_refresh
// reads its columns by position, CAT_NO at 1 and CAT_NAME at 2, so the select order must stay as
// it is.
const QString kKanrenzumiSql = QStringLiteral(
    "select M_NO,T_KANREN.CAT_NO,CAT_NAME from T_KANREN \r\n"
    "left outer join T_CATG_SIMP on T_KANREN .cat_no = T_CATG_SIMP .cat_no \r\n"
    " where M_NO =:prm_m_no \r\n"
    "order by T_KANREN .cat_no;\r\n");
// Lists every category; fillCatgKensaku looks its columns up by name.
const QString kCatgSql = QStringLiteral("select * from T_CATG_SIMP order by CAT_NO;");

// Assumes the data module exists; every caller on this screen relies on that.
LocalStore &localStore() { return DataModule1()->DBISAMDatabase1; }

// autoDefault is off so that Enter, which moves the focus on this screen, never presses a button.
// Tab-only focus keeps a mouse click from taking the focus away from the field being typed in.
QPushButton *makeButton(const QString &name, const QString &caption, const QString &hint, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setStatusTip(hint);
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

QLabel *heading(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: #003c8f;"));
    return l;
}

}  // namespace

// Registers a factory under the screen name "meisi_syokai"; each call creates a new screen.
static const ScreenRegistrar reg(QStringLiteral("meisi_syokai"), [] { return new Tmeisi_syokai; });

// Every query is tied to the shared roster connection through a transaction of its own, so each
// read can be rolled back without touching the others. The CardStore used for loading and saving
// works on the same connection.
Tmeisi_syokai::Tmeisi_syokai()
    : IBDatabase(DataModule1()->IBDatabase1),
      IBTransaction_itiran(IBDatabase),
      IBQuery_itiran(IBDatabase, IBTransaction_itiran),
      IBTransaction_kensu(IBDatabase),
      IBQuery_kensu(IBDatabase, IBTransaction_kensu),
      IBTransaction_kanrenzumi(IBDatabase),
      IBQuery_kanrenzumi(IBDatabase, IBTransaction_kanrenzumi),
      IBTransaction_catg(IBDatabase),
      IBQuery_catg(IBDatabase, IBTransaction_catg),
      IBTransaction_excel(IBDatabase),
      m_store(std::make_unique<CardStore>(IBDatabase))
{
    setObjectName(QStringLiteral("meisi_syokai"));
    setWindowTitle(QStringLiteral("名簿照会"));
    // Model behind the grid of the open card's categories, cxGrid_kanrenzumi.
    m_kanrenModel = new CheckGridModel(3, 2, false, this);
    zokusei_color = palette().color(QPalette::Base);
    buildLayout();
    setEnterMovesFocus(true);

    IBQuery_kanrenzumi.setSql(kKanrenzumiSql);
    IBQuery_catg.setSql(kCatgSql);
}

// stop() runs before the query and transaction members are destroyed. The panel itself, being a
// child widget, is deleted later by QWidget's destructor.
Tmeisi_syokai::~Tmeisi_syokai() { m_panel->stop(); }

CardListModel *Tmeisi_syokai::listModel() const { return m_panel->model(); }
CardListFilter *Tmeisi_syokai::listFilter() const { return m_panel->filter(); }
CardListLoader *Tmeisi_syokai::listLoader() const { return m_panel->loader(); }
bool Tmeisi_syokai::isOrdering() const { return m_panel->isOrdering(); }
void Tmeisi_syokai::orderByColumn(int column) { m_panel->orderByColumn(column); }
void Tmeisi_syokai::waitForWholeList() { m_panel->waitForWholeList(); }

// ---------------------------------------------------------------- layout

void Tmeisi_syokai::buildLayout()
{
    // The rules reach every widget inside the screen.
    setStyleSheet(QStringLiteral(
        "QGroupBox { font-weight: bold; color: #003c8f; border: 1px solid #a8b4c8; border-radius: 3px; margin-top: 8px; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }"
        "QPushButton { padding: 2px 8px; min-height: 20px; }"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    root->setSpacing(4);

    // Only the list stretches sideways; the category panel keeps its fixed width, and the detail
    // area below takes no extra height.
    auto *upper = new QHBoxLayout;
    upper->setSpacing(6);
    auto *left = new QVBoxLayout;
    left->setSpacing(3);
    left->addWidget(buildList(), 1);
    upper->addLayout(left, 1);
    upper->addWidget(buildCategoryPanel());
    root->addLayout(upper, 1);
    root->addWidget(buildDetail());
}

QWidget *Tmeisi_syokai::buildList()
{
    m_panel = new CardListPanel(CardListPanel::Style::Box, IBDatabase, this);
    // Addresses of the condition fields in the order of the panel's Edit_ken array; the two orders
    // must match.
    QLineEdit **edits[search::kConditionCount] = {&Edit_ken_sei, &Edit_ken_mei, &Edit_ken_si, &Edit_ken_tyo,
                                                  &Edit_ken_kaisya, &Edit_ken_gyosyu, &Edit_ken_tel, &Edit_ken_yomi};
    // Copies the panel's control pointers into this screen's CardListControls part. The widgets
    // used below, such as the grid, the search buttons and Edit_ken, are only valid after this
    // line.
    static_cast<CardListControls &>(*this) = *m_panel;
    for (int i = 0; i < search::kConditionCount; ++i)
        *edits[i] = Edit_ken[i];
    m_header = m_panel->header();
    cxGrid1DBTableView1->setStyleSheet(QStringLiteral(
        "QTableView { gridline-color: #d6dbe3; alternate-background-color: #f3f6fb; "
        "selection-background-color: #3d6fb6; selection-color: white; }"
        "QHeaderView::section { background: #e4e9f2; border: 0px; border-right: 1px solid #b9c3d3; "
        "border-bottom: 1px solid #b9c3d3; padding: 2px 4px; font-weight: bold; }"));
    connect(SpeedButton_kensaku_jyoken, &QPushButton::clicked, this, &Tmeisi_syokai::SpeedButton_kensaku_jyokenClick);
    connect(SpeedButton_kensaku_subete, &QPushButton::clicked, this, &Tmeisi_syokai::SpeedButton_kensaku_subeteClick);
    // The count label shows what the panel reports after each search, with its tooltip.
    connect(m_panel, &CardListPanel::countChanged, this, [this](const QString &text, const QString &tip) {
        Label_kensu->setText(text);
        Label_kensu->setToolTip(tip);
    });
    // A single click and an activation both load the current row into the detail.
    connect(m_panel, &CardListPanel::cardClicked, this,
            [this] { cxGrid1DBTableView1CellClick(cxGrid1DBTableView1->currentIndex()); });
    connect(m_panel, &CardListPanel::cardActivated, this, [this] { Common_Itiran_Sentaku_Edit(); });

    // The bar under the conditions: export, postcards and the count.
    QHBoxLayout *h = m_panel->buttonBar();
    // The new widgets are parented to the bar that holds the panel's own buttons, so they sit in
    // the same row.
    QWidget *bar = SpeedButton_kensaku_subete->parentWidget();
    SpeedButton_insatu = makeButton(QStringLiteral("SpeedButton_insatu"), QStringLiteral("ｴｸｾﾙ出力"),
                                    QStringLiteral("一覧表示内容をエクセルへ出力します"), bar);
    h->addSpacing(10);
    h->addWidget(SpeedButton_insatu);
    h->addSpacing(10);

    auto *hagaki = new QFrame(bar);
    hagaki->setObjectName(QStringLiteral("Panel_hagaki"));
    hagaki->setFrameShape(QFrame::StyledPanel);
    hagaki->setStyleSheet(QStringLiteral("QFrame#Panel_hagaki { background: #eef2f8; border: 1px solid #a8b4c8; border-radius: 3px; }"));
    auto *hh = new QHBoxLayout(hagaki);
    hh->setContentsMargins(6, 1, 2, 1);
    hh->setSpacing(3);
    hh->addWidget(heading(QStringLiteral("＜はがき印刷＞"), hagaki));
    cxButton_hagaki_insatu = makeButton(QStringLiteral("cxButton_hagaki_insatu"), QStringLiteral("印刷"),
                                        QStringLiteral("選択明細のはがきを印刷します。差出人を印刷する場合は、差出人設定を行って下さい。"), hagaki);
    cxButton_opt = makeButton(QStringLiteral("cxButton_opt"), QStringLiteral("ｵﾌﾟｼｮﾝ"),
                              QStringLiteral("選択明細のはがきを印刷します。差出人を印刷する場合は、差出人設定を行って下さい。"), hagaki);
    cxButton_sasidasinin = makeButton(QStringLiteral("cxButton_sasidasinin"), QStringLiteral("差出人設定"),
                                      QStringLiteral("はがきに印刷する差出人を設定します。"), hagaki);
    cxButton_atena = makeButton(QStringLiteral("cxButton_atena"), QStringLiteral("ラベル・封筒"),
                                QStringLiteral("選択明細の宛名を宛名ラベルか封筒に印刷します。"), hagaki);
    hh->addWidget(cxButton_hagaki_insatu);
    hh->addWidget(cxButton_atena);
    hh->addWidget(cxButton_opt);
    hh->addWidget(cxButton_sasidasinin);
    h->addWidget(hagaki);
    h->addStretch(1);

    auto *kensuCap = new QLabel(QStringLiteral("件数："), bar);
    kensuCap->setObjectName(QStringLiteral("Label_kensu_caption"));
    // Label_kensu is only ever changed by the countChanged handler above.
    Label_kensu = new QLabel(QStringLiteral("0"), bar);
    Label_kensu->setObjectName(QStringLiteral("Label_kensu"));
    Label_kensu->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label_kensu->setMinimumWidth(70);
    Label_kensu->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 11pt; color: #a00000;"));
    h->addWidget(kensuCap);
    h->addWidget(Label_kensu);
    h->addSpacing(4);

    connect(SpeedButton_insatu, &QPushButton::clicked, this, &Tmeisi_syokai::SpeedButton_insatuClick);
    connect(cxButton_hagaki_insatu, &QPushButton::clicked, this, &Tmeisi_syokai::cxButton_hagaki_insatuClick);
    connect(cxButton_atena, &QPushButton::clicked, this, &Tmeisi_syokai::cxButton_atenaClick);
    connect(cxButton_opt, &QPushButton::clicked, this, &Tmeisi_syokai::cxButton_optClick);
    connect(cxButton_sasidasinin, &QPushButton::clicked, this, &Tmeisi_syokai::cxButton_sasidasininClick);
    return m_panel;
}

QWidget *Tmeisi_syokai::buildCategoryPanel()
{
    auto *panel = new QGroupBox(QStringLiteral("＜分類検索＞"), this);
    panel->setObjectName(QStringLiteral("Panel_bunrui_kensaku"));
    panel->setFixedWidth(360);
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(3);
    auto *h = new QHBoxLayout;
    h->setSpacing(3);
    SpeedButton_chk_clr = makeButton(QStringLiteral("SpeedButton_chk_clr"), QStringLiteral("ﾁｪｯｸｸﾘｱ"),
                                     QStringLiteral("レチェックを全てクリアします"), panel);
    SpeedButton_and_kensaku = makeButton(QStringLiteral("SpeedButton_and_kensaku"), QStringLiteral("検索開始(and)"),
                                         QStringLiteral("レﾁｪｯｸ項目を全て満たすものを検索します"), panel);
    SpeedButton_or_kensaku = makeButton(QStringLiteral("SpeedButton_or_kensaku"), QStringLiteral("検索開始(or)"),
                                        QStringLiteral("レﾁｪｯｸ項目のいづれかを満たすものを検索します"), panel);
    // Tick panel over the category list, keeping its ticks in the local store. The pair and the 30
    // are passed as they stand.
    m_catgTicks = new CategoryTicks(&localStore(), {QStringLiteral("catg_kensaku"), QStringLiteral("SENTAKU")}, 30,
                                    CategoryTicks::Cell::NumberThenName, panel);
    // The three buttons join the tick panel's own button row, set to normal weight and black.
    for (QPushButton *b : {SpeedButton_chk_clr, SpeedButton_and_kensaku, SpeedButton_or_kensaku}) {
        b->setStyleSheet(QStringLiteral("font-weight: normal; color: black;"));
        m_catgTicks->buttonRow()->addWidget(b);
    }
    m_catgModel = m_catgTicks->model();
    cxGrid_catg = m_catgTicks->view();
    cxGrid_catg->setObjectName(QStringLiteral("cxGrid_catg"));
    cxGrid_catg->setStyleSheet(QStringLiteral("font-weight: normal; color: black;"));
    v->addWidget(m_catgTicks, 1);
    connect(SpeedButton_chk_clr, &QPushButton::clicked, this, &Tmeisi_syokai::SpeedButton_chk_clrClick);
    connect(SpeedButton_and_kensaku, &QPushButton::clicked, this, &Tmeisi_syokai::SpeedButton_and_kensakuClick);
    connect(SpeedButton_or_kensaku, &QPushButton::clicked, this, &Tmeisi_syokai::SpeedButton_or_kensakuClick);
    return panel;
}

QWidget *Tmeisi_syokai::buildDetail()
{
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Panel_syosai"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setStyleSheet(QStringLiteral("QFrame#Panel_syosai { background: #e9edf3; border: 1px solid #a8b4c8; }"));
    auto *v = new QVBoxLayout(frame);
    v->setContentsMargins(6, 4, 6, 4);
    v->setSpacing(3);

    // Joint names are shown only while the roster is open and renmei support is available in it.
    m_form = new CardFormWidget(cardfields::Screen::Syokai, frame);
    m_form->setJointNamesShown(IBDatabase.isOpen() && renmei::available(IBDatabase));
    cxPageControl1 = m_form->pages();
    // Maps a pick request to the picker for that column; any other column is ignored.
    connect(m_form, &CardFormWidget::pickRequested, this, [this](const QByteArray &column) {
        if (column == "KAISYA_SYURUI")
            cxDBButtonEdit1PropertiesButtonClick();
        else if (column == "GYOSYU_NAME")
            cxDBButtonEdit2PropertiesButtonClick();
        else if (column == "TOROKUBI")
            pickDate();
    });

    auto *top = new QHBoxLayout;
    top->setSpacing(4);
    top->addWidget(heading(QStringLiteral("＜詳 細＞"), frame));
    top->addSpacing(12);
    top->addWidget(new QLabel(QStringLiteral("Ｎｏ"), frame));
    // The number field is moved into the heading row. Its width fits seven digits plus 8 pixels.
    QWidget *number = m_form->numberControl();
    number->setParent(frame);
    number->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 8);
    top->addWidget(number);
    top->addSpacing(12);
    SpeedButton_syusei = makeButton(QStringLiteral("SpeedButton_syusei"), QStringLiteral("修正入力可能状態へ"),
                                    QStringLiteral("修正入力可能状態にします"), frame);
    SpeedButton_syusei_end = makeButton(QStringLiteral("SpeedButton_syusei_end"), QStringLiteral("修正入力状態終了"),
                                        QStringLiteral("修正入力可能状態を終了します"), frame);
    SpeedButton_toroku = makeButton(QStringLiteral("SpeedButton_toroku"), QStringLiteral("修正内容登録"),
                                    QStringLiteral("入力内容をデータベースへ登録します"), frame);
    top->addWidget(SpeedButton_syusei);
    top->addWidget(SpeedButton_syusei_end);
    top->addWidget(SpeedButton_toroku);
    top->addStretch(1);
    v->addLayout(top);

    // Beside the person area: 分類指定へ and the card's categories.
    auto *side = new QWidget(frame);
    auto *sv = new QVBoxLayout(side);
    sv->setContentsMargins(0, 0, 0, 0);
    sv->setSpacing(2);
    sv->addWidget(heading(QStringLiteral("＜設定済分類＞"), side));
    auto *right = new QHBoxLayout;
    right->setSpacing(4);
    SpeedButton_bun_sitei_hyoji = makeButton(QStringLiteral("SpeedButton_bun_sitei_hyoji"), QStringLiteral("分類指定へ"),
                                             QStringLiteral("入力内容をデータベースへ登録します"), side);
    auto *rb = new QVBoxLayout;
    rb->addWidget(SpeedButton_bun_sitei_hyoji);
    SpeedButton_rireki = makeButton(QStringLiteral("SpeedButton_rireki"), QStringLiteral("履歴"),
                                    QStringLiteral("このカードの変更の履歴を表示します"), side);
    rb->addWidget(SpeedButton_rireki);
    rb->addStretch(1);
    right->addLayout(rb);
    cxGrid_kanrenzumi = new CheckGridView(m_kanrenModel, side);
    cxGrid_kanrenzumi->setObjectName(QStringLiteral("cxGrid_kanrenzumi"));
    cxGrid_kanrenzumi->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Fixed at three rows of text with 4 pixels each, plus 4, and no vertical scroll bar. For
    // example, a 16-pixel font gives 3 × 20 + 4 = 64 pixels.
    cxGrid_kanrenzumi->setFixedHeight(3 * (fontMetrics().height() + 4) + 4);
    right->addWidget(cxGrid_kanrenzumi, 1);
    sv->addLayout(right);
    side->setFixedWidth(360);
    m_form->setSideWidget(side);
    m_thumbs = new CardPictureThumbs(frame);
    m_form->setSideWidget(m_thumbs);
    v->addWidget(m_form, 1);

    connect(SpeedButton_syusei, &QPushButton::clicked, this, &Tmeisi_syokai::SpeedButton_syuseiClick);
    connect(SpeedButton_syusei_end, &QPushButton::clicked, this, &Tmeisi_syokai::SpeedButton_syusei_endClick);
    connect(SpeedButton_toroku, &QPushButton::clicked, this, &Tmeisi_syokai::SpeedButton_torokuClick);
    connect(SpeedButton_bun_sitei_hyoji, &QPushButton::clicked, this, &Tmeisi_syokai::SpeedButton_bun_sitei_hyojiClick);
    connect(SpeedButton_rireki, &QPushButton::clicked, this, &Tmeisi_syokai::SpeedButton_rirekiClick);
    return frame;
}

// ---------------------------------------------------------------- opening and closing

void Tmeisi_syokai::FormShow()
{
    // Opening always starts in read-only mode with an empty detail, lists every card and fills the
    // category list unticked.
    zokusei_read_only = true;
    zokusei_button_enabled = false;
    zokusei_color = QApplication::palette().color(QPalette::Base);
    Common_nyuryoku_zokusei();
    clearDetail();

    itiran_koumoku = search::kItiranKoumoku;
    setStatements(search::allCards());
    Common_subete_kensaku();

    fillCatgKensaku();

    cxPageControl1->setCurrentIndex(0);
    Edit_ken_sei->setFocus();
}

void Tmeisi_syokai::FormClose()
{
    // The panel is stopped before the transactions are rolled back. A failed rollback is ignored
    // so that closing always finishes, and m_detailOpen is cleared at the end.
    m_panel->stop();
    for (fb::Transaction *t : {&IBTransaction_catg, &IBTransaction_itiran, &IBTransaction_kensu,
                               &IBTransaction_excel}) {
        try {
            if (t->isActive())
                t->rollback();
        } catch (...) {
            // the connection may be gone already; nothing is left to undo
        }
    }
    m_detailOpen = false;
}

// ---------------------------------------------------------------- searches

void Tmeisi_syokai::setStatements(const search::Search &s) { m_search = s; }

void Tmeisi_syokai::Common_subete_kensaku()
{
    // IBQuery_itiranBeforeOpen: a fresh read sees what was committed
    // meanwhile. The list is read on an attachment of the panel's own, in
    // a transaction begun for this search and rolled back at its end; the
    // count is the number of rows it read.
    IBQuery_itiran.close();
    // An open list transaction is rolled back first, so that the new search sees what was
    // committed meanwhile.
    if (IBTransaction_itiran.isActive())
        IBTransaction_itiran.rollback();
    // m_search was set by the caller through setStatements; this runs whatever was stored last.
    m_panel->run(m_search);
}

void Tmeisi_syokai::SpeedButton_kensaku_zenClick() { m_panel->runAnyField(); }

void Tmeisi_syokai::SpeedButton_kensaku_subeteClick()
{
    setStatements(search::allCards());
    Common_subete_kensaku();
}

void Tmeisi_syokai::SpeedButton_kensaku_jyokenClick()
{
    // The builder refuses a character without a Shift-JIS form, naming it.
    setStatements(search::conditionSearch(m_panel->conditionTexts()));
    Common_subete_kensaku();
}

void Tmeisi_syokai::SpeedButton_jyoken_clrClick() { m_panel->clearConditions(); }
// Both page buttons simply hand over to the panel's first() and last().
void Tmeisi_syokai::SpeedButton_before_pageClick() { m_panel->first(); }
void Tmeisi_syokai::SpeedButton_next_pageClick() { m_panel->last(); }

// Reads every category as an unticked item, then rolls the read-only transaction back. The mapping
// gives each item its local row, with CAT_NO, CAT_NAME and a false SENTAKU.
void Tmeisi_syokai::fillCatgKensaku()
{
    IBQuery_catg.close();
    IBQuery_catg.exec();
    const int no = IBQuery_catg.columnIndex(QStringLiteral("CAT_NO"));
    const int name = IBQuery_catg.columnIndex(QStringLiteral("CAT_NAME"));
    QVector<CheckGridItem> items;
    while (IBQuery_catg.next())
        items.append({IBQuery_catg.value(no).toInt(), IBQuery_catg.text(name), false, 0});
    IBQuery_catg.close();
    IBTransaction_catg.rollback();
    m_catgTicks->setItems(items, [](const CheckGridItem &it) -> LocalValues {
        return {{QStringLiteral("CAT_NO"), it.no}, {QStringLiteral("CAT_NAME"), it.name}, {QStringLiteral("SENTAKU"), false}};
    });
    m_catgTicks->showFirstTicked(0);
}

QList<int> Tmeisi_syokai::tickedCatNos() { return m_catgTicks->ticked(); }

void Tmeisi_syokai::SpeedButton_chk_clrClick()
{
    m_catgTicks->clearTicks();
    m_catgTicks->showFirstTicked(0);
}

void Tmeisi_syokai::SpeedButton_and_kensakuClick() { categorySearch(QStringLiteral("and")); }

void Tmeisi_syokai::SpeedButton_or_kensakuClick() { categorySearch(QStringLiteral("or")); }

void Tmeisi_syokai::categorySearch(const QString &kbn)
{
    // The tick count is stored in catg_chk_su, and Common_Itiran_kensaku_ctrl reads it. With
    // nothing ticked the user is told and no search runs.
    catg_chk_su = int(tickedCatNos().size());
    if (catg_chk_su == 0) {
        Prompter::instance().info(QStringLiteral("チェックされていません"));
        return;
    }
    and_or_kbn = kbn;
    Common_Itiran_kensaku_ctrl();
}

void Tmeisi_syokai::Common_Itiran_kensaku_ctrl()
{
    // Drawing of the tick grid is held back during the search. The scope guard turns it back on at
    // every exit, including the early return and any exception.
    cxGrid_catg->setUpdatesEnabled(false);
    const auto repaint = qScopeGuard([this] { cxGrid_catg->setUpdatesEnabled(true); });
    // Takes the first catg_chk_su tick numbers. Since that count was just taken from the same
    // list, three ticks give mid(0, 3), which is all three.
    const QList<int> nos = tickedCatNos().mid(0, catg_chk_su);
    if (nos.isEmpty())
        return;
    // Only the exact text "and" selects And; any other kbn searches with Or.
    setStatements(search::categorySearch(
        nos, and_or_kbn == QLatin1String("and") ? search::CategoryMode::And : search::CategoryMode::Or));
    Common_subete_kensaku();
    m_catgTicks->showFirstTicked(-1);
}

QList<int> Tmeisi_syokai::selectedCardNumbers() const { return m_panel->selectedCardNumbers(); }

// ---------------------------------------------------------------- detail

QWidget *Tmeisi_syokai::detailControl(const QString &name) const { return m_form->editorNamed(name); }

// Scans the field table for the entry whose syokai name equals name, and returns its text from the
// form. Returns an empty string when no field matches.
QString Tmeisi_syokai::detailText(const QString &name) const
{
    const auto &fields = cardfields::fields();
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].syokai == name.toLatin1())
            return m_form->text(i);
    return {};
}

// Returns nothing while no detail is open or when the number field does not parse as an integer,
// as with an empty field. A field of "0" gives 0, which the callers below reject themselves.
std::optional<int> Tmeisi_syokai::detailCardNumber() const
{
    if (!m_detailOpen)
        return std::nullopt;
    bool ok = false;
    const int n = detailText(QStringLiteral("cxDBTextEdit4")).toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// Clears the form, the category grid and the pictures. m_detailOpen goes false, so
// detailCardNumber returns nothing until another card is loaded.
void Tmeisi_syokai::clearDetail()
{
    m_form->setTexts({});
    m_kanrenModel->setItems({});
    m_thumbs->clear();
    m_detailOpen = false;
    listModel()->setMarkedCard(0);
}

// Values are taken by field position. A missing position becomes an empty text, and date fields go
// through cardform::formatDate.
void Tmeisi_syokai::showDetailRow(const QVector<QVariant> &v)
{
    const auto &fields = cardfields::fields();
    for (int i = 0; i < fields.size(); ++i) {
        const QVariant &x = v.value(i);
        if (fields[i].kind == cardfields::Kind::Date)
            m_form->setText(i, cardform::formatDate(x.toDate()));
        else
            m_form->setText(i, x.isNull() ? QString() : x.toString());
    }
}

// Keeps exactly one row in the local table Msyosai_kensaku: the table is opened exclusively,
// emptied, given the new row and committed. Each column is named by the field's detail name.
void Tmeisi_syokai::writeDetailRow(const QVector<QVariant> &v)
{
    LocalTable table(localStore(), QStringLiteral("Msyosai_kensaku"));
    LocalValues values;
    const auto &fields = cardfields::fields();
    for (int i = 0; i < fields.size(); ++i)
        values.append({QString::fromLatin1(fields[i].detail), v.value(i)});
    table.beginExclusive();
    table.empty();
    table.append(values);
    table.commit();
}

QVector<QVariant> Tmeisi_syokai::readDetailRow() const
{
    // An empty table gives a vector of null values, one per field, so showDetailRow then blanks
    // every field.
    LocalTable table(localStore(), QStringLiteral("Msyosai_kensaku"));
    const QList<LocalRow> rows = table.rows();
    const auto &fields = cardfields::fields();
    QVector<QVariant> v(fields.size());
    if (rows.isEmpty())
        return v;
    for (int i = 0; i < fields.size(); ++i)
        v[i] = rows.first().value(QString::fromLatin1(fields[i].detail));
    return v;
}

card::Record Tmeisi_syokai::detailRecord() const
{
    // The record is keyed by the baseline's M_NO, or 0 when the form has no baseline.
    return m_form->record(m_form->baseline() ? m_form->baseline()->value("M_NO").toInt() : 0);
}

void Tmeisi_syokai::cxGrid1DBTableView1CellClick(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    Common_Itiran_Sentaku_Edit();
}

void Tmeisi_syokai::Common_Itiran_Sentaku_Edit()
{
    const QModelIndex cur = cxGrid1DBTableView1->currentIndex();
    if (!cur.isValid())
        return;
    // The view's row is a filtered row, so it is first mapped back to the model row, and the card
    // number is read from there.
    loadDetail(listModel()->mNo(listFilter()->sourceRow(cur.row())));
}

// Writes the loaded values to the local row and shows them read back from it. m_detailOpen and the
// shown number must be set before Common_kanrenzumi_refresh, which reads both through
// detailCardNumber.
void Tmeisi_syokai::loadDetail(int mNo)
{
    // A fresh read: the card as it stands now.
    const card::Record rec = m_form->loadCard(*m_store, mNo);
    m_thumbs->showCard(m_store->database(), mNo);
    writeDetailRow(rec.values);
    m_detailOpen = true;
    listModel()->setMarkedCard(mNo);
    showDetailRow(readDetailRow());
    Common_kanrenzumi_refresh();
}

void Tmeisi_syokai::Common_kanrenzumi_refresh()
{
    const std::optional<int> mNo = detailCardNumber();
    // Any earlier read is ended first. With no card open, the grid is emptied and no query runs.
    if (IBTransaction_kanrenzumi.isActive())
        IBTransaction_kanrenzumi.rollback();
    IBQuery_kanrenzumi.close();
    if (!mNo) {
        m_kanrenModel->setItems({});
        return;
    }
    IBQuery_kanrenzumi.setParam(QStringLiteral("prm_m_no"), *mNo);
    IBQuery_kanrenzumi.exec();
    QVector<CheckGridItem> items;
    while (IBQuery_kanrenzumi.next())
        items.append({IBQuery_kanrenzumi.value(1).toInt(), IBQuery_kanrenzumi.text(2), false, 0});
    IBQuery_kanrenzumi.close();
    IBTransaction_kanrenzumi.rollback();
    m_kanrenModel->setItems(items);
}

void Tmeisi_syokai::Common_nyuryoku_zokusei()
{
    m_form->applyMode(zokusei_read_only, zokusei_button_enabled, zokusei_color);
}

void Tmeisi_syokai::SpeedButton_syuseiClick()
{
    // Edit mode unlocks the fields and the pick buttons on a cyan background. Ending edit mode
    // locks them again on plain white, not the palette colour that FormShow uses.
    zokusei_read_only = false;
    zokusei_button_enabled = true;
    zokusei_color = QColor(0, 255, 255);
    Common_nyuryoku_zokusei();
}

void Tmeisi_syokai::SpeedButton_syusei_endClick()
{
    zokusei_read_only = true;
    zokusei_button_enabled = false;
    zokusei_color = QColor(255, 255, 255);
    Common_nyuryoku_zokusei();
}

void Tmeisi_syokai::SpeedButton_torokuClick()
{
    // Nothing can be saved until a card has been loaded.
    if (!m_detailOpen) {
        Prompter::instance().info(QStringLiteral("明細を選択して下さい"));
        return;
    }
    // The local row still holds the last loaded or saved values, so answering no puts those back
    // over the typing.
    const QVector<QVariant> posted = readDetailRow();
    if (!Prompter::instance().ask(QStringLiteral("登録しますか？"))) {
        showDetailRow(posted);  // the values of the last load or save
        return;
    }
    // Post: a field the roster cannot hold stops here with its message,
    // the typing stays on the screen.
    const card::Record rec = detailRecord();
    // The changed joint names are taken before the local row is overwritten with the typed values.
    const std::optional<QList<renmei::Name>> names = m_form->changedJointNames();
    writeDetailRow(rec.values);

    // Saved only while the roster still holds the card as the detail showed
    // it, however often it is pressed; a card deleted meanwhile is written
    // back under its number.
    const int mNo = rec.value("M_NO").toInt();
    // The joint names are written inside the same transaction as the card, under the number the
    // card is saved with. On CardChanged, accepting reloads the card and drops the typing; either
    // way the method ends in edit mode.
    try {
        m_store->update(rec, *m_form->baseline(), nullptr, [&](fb::Transaction &tx, int number) {
            if (names)
                renmei::writeIn(m_store->database(), tx, number, *names);
        });
    } catch (const CardChanged &e) {
        if (askReloadChangedCard(e.message()))
            loadDetail(mNo);
        return;
    }
    // The new baseline makes a second press compare against what was just saved.
    m_form->setBaseline(rec);
    if (names)
        m_form->setJointNames(*names);
    showDetailRow(rec.values);  // as stored (a postal code in its stored form)

    Prompter::instance().info(QStringLiteral("登録しました。再検索により一覧表が最新になります。"));
    // A successful save leaves edit mode.
    SpeedButton_syusei_endClick();
}

void Tmeisi_syokai::cxDBButtonEdit1PropertiesButtonClick()
{
    const std::optional<picklists::KaisyaPick> pick = picklists::pickKaisyaSyurui();
    // A cancelled pick, or one with an empty kind, leaves both fields as they were; otherwise the
    // position is written as its number text.
    if (!pick || pick->syurui.isEmpty())
        return;
    m_form->setText("KAISYA_SYURUI", pick->syurui);
    m_form->setText("KAISYA_ZENGO", QString::number(pick->zengo));
}

void Tmeisi_syokai::cxDBButtonEdit2PropertiesButtonClick()
{
    // A cancelled pick leaves the field as it was.
    if (const std::optional<QString> out = picklists::pickGyosyu(m_form->text("GYOSYU_NAME")))
        m_form->setText("GYOSYU_NAME", *out);
}

void Tmeisi_syokai::pickDate()
{
    // A cancelled pick leaves the date as it was; a chosen date is written in the form's date
    // format.
    if (const std::optional<QDate> d = picklists::pickDate(m_form->text("TOROKUBI")))
        m_form->setText("TOROKUBI", cardform::formatDate(*d));
}

void Tmeisi_syokai::Edit_ken_gyosyuDblClick() { m_panel->pickGyosyuCondition(); }
void Tmeisi_syokai::Edit_ken_telDblClick() { m_panel->pickTelCondition(); }

void Tmeisi_syokai::SpeedButton_bun_sitei_hyojiClick()
{
    const std::optional<int> mNo = detailCardNumber();
    // Card number 0 is refused just like a missing number.
    if (!mNo || *mNo == 0) {
        Prompter::instance().info(QStringLiteral("明細が選択されていません"));
        return;
    }
    // After the category dialog, the focus returns to the first name field and the card's category
    // grid is read again.
    picklists::showBunruiSitei(*mNo, m_form->text("SIMEI_MAE"), m_form->text("SIMEI_ATO"));
    m_form->editor("SIMEI_MAE")->setFocus();
    Common_kanrenzumi_refresh();
}

void Tmeisi_syokai::SpeedButton_rirekiClick()
{
    const std::optional<int> mNo = detailCardNumber();
    if (!mNo || *mNo == 0) {
        Prompter::instance().info(QStringLiteral("明細が選択されていません"));
        return;
    }
    // A roster that keeps no change history is turned away with instructions, before any dialog
    // opens.
    if (!history::kept(IBDatabase)) {
        Prompter::instance().info(QStringLiteral("この名簿は変更の履歴を記録していません（古い名簿です）。"
                                                 "名簿の選択で追加機能を加えるか、meisi-cli upgrade を実行して下さい。"));
        return;
    }
    Trireki d(IBDatabase, *mNo, this);
    d.exec();
    // A version written back: the detail shows the card as it is now.
    if (d.restored()) {
        loadDetail(*mNo);
        Common_kanrenzumi_refresh();
    }
}

// The :: prefix calls the free functions, which would otherwise be hidden inside the class by
// these member functions of the same name.
QString Tmeisi_syokai::HanToZen(const QString &text) const { return ::HanToZen(text); }
QString Tmeisi_syokai::ZenToHan(const QString &text) const { return ::ZenToHan(text); }
