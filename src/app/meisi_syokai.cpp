#include "meisi_syokai.h"
#include "app/anysearch_run.h"
#include "db/anysearch_data.h"
#include <QCheckBox>
#include <QThread>

#include "card_form_widget.h"
#include "card_picture.h"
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

const QString kKanrenzumiSql = QStringLiteral(
    "select M_NO,T_KANREN.CAT_NO,CAT_NAME from T_KANREN \r\n"
    "left outer join T_CATG_SIMP on T_KANREN .cat_no = T_CATG_SIMP .cat_no \r\n"
    " where M_NO =:prm_m_no \r\n"
    "order by T_KANREN .cat_no;\r\n");
const QString kCatgSql = QStringLiteral("select * from T_CATG_SIMP order by CAT_NO;");
// Rows a search shows before it returns to the event loop (a screenful).
constexpr int kFirstRows = 50;

LocalStore &localStore() { return DataModule1()->DBISAMDatabase1; }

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

static const ScreenRegistrar reg(QStringLiteral("meisi_syokai"), [] { return new Tmeisi_syokai; });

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
    m_list = new CardListModel(this);
    m_filter = new CardListFilter(this);
    m_filter->setSourceModel(m_list);
    m_loader = new CardListLoader(m_list, this);
    connect(m_loader, &CardListLoader::countReady, this,
            [this](qint64 n) { Label_kensu->setText(search::formatCount(n)); });
    connect(m_loader, &CardListLoader::finished, this, &Tmeisi_syokai::applyOrder);
    connect(m_loader, &CardListLoader::failed, this,
            [](const QString &message, const QString &details) { Prompter::instance().error(message, details); });
    m_catgModel = new CheckGridModel(30, 2, true, this);
    m_kanrenModel = new CheckGridModel(3, 2, false, this);
    zokusei_color = palette().color(QPalette::Base);
    buildLayout();
    setEnterMovesFocus(true);

    IBQuery_kanrenzumi.setSql(kKanrenzumiSql);
    IBQuery_catg.setSql(kCatgSql);
}

Tmeisi_syokai::~Tmeisi_syokai()
{
    if (m_sortThread)
        m_sortThread->wait();
}

// ---------------------------------------------------------------- layout

void Tmeisi_syokai::buildLayout()
{
    setStyleSheet(QStringLiteral(
        "QGroupBox { font-weight: bold; color: #003c8f; border: 1px solid #a8b4c8; border-radius: 3px; margin-top: 8px; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }"
        "QPushButton { padding: 2px 8px; min-height: 20px; }"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    root->setSpacing(4);

    auto *upper = new QHBoxLayout;
    upper->setSpacing(6);
    auto *left = new QVBoxLayout;
    left->setSpacing(3);
    left->addWidget(buildConditionBox());
    left->addWidget(buildButtonBar());

    cxGrid1DBTableView1 = new QTableView(this);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    m_header = new FilterHeader(cxGrid1DBTableView1);
    cxGrid1DBTableView1->setHorizontalHeader(m_header);
    cxGrid1DBTableView1->setModel(m_filter);
    cxGrid1DBTableView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1DBTableView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1DBTableView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cxGrid1DBTableView1->setAlternatingRowColors(true);
    cxGrid1DBTableView1->setWordWrap(false);
    cxGrid1DBTableView1->verticalHeader()->hide();
    cxGrid1DBTableView1->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 5);
    cxGrid1DBTableView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    cxGrid1DBTableView1->setStyleSheet(QStringLiteral(
        "QTableView { gridline-color: #d6dbe3; alternate-background-color: #f3f6fb; "
        "selection-background-color: #3d6fb6; selection-color: white; }"
        "QHeaderView::section { background: #e4e9f2; border: 0px; border-right: 1px solid #b9c3d3; "
        "border-bottom: 1px solid #b9c3d3; padding: 2px 4px; font-weight: bold; }"));
    const int widths[CardListModel::ColumnCount] = {52, 72, 72, 112, 112, 176, 92, 112, 140};
    for (int c = 0; c < CardListModel::ColumnCount; ++c) {
        cxGrid1DBTableView1->setColumnWidth(c, widths[c]);
        m_header->setFilterable(c, CardListModel::hasValueFilter(c));
    }
    m_header->setStretchLastSection(true);
    connect(m_header, &FilterHeader::filterButtonClicked, this, &Tmeisi_syokai::showFilterPopup);
    connect(cxGrid1DBTableView1, &QTableView::clicked, this, &Tmeisi_syokai::cxGrid1DBTableView1CellClick);
    m_matchDelegate = new MatchDelegate(cxGrid1DBTableView1);
    cxGrid1DBTableView1->setItemDelegate(m_matchDelegate);
    m_header->setSectionsClickable(true);
    connect(m_header, &QHeaderView::sectionClicked, this, &Tmeisi_syokai::orderByColumn);
    cxGrid1DBTableView1->installEventFilter(this);
    left->addWidget(cxGrid1DBTableView1, 1);
    upper->addLayout(left, 1);
    upper->addWidget(buildCategoryPanel());
    root->addLayout(upper, 1);
    root->addWidget(buildDetail());
}

QWidget *Tmeisi_syokai::buildConditionBox()
{
    auto *box = new QGroupBox(QStringLiteral("<条件検索>"), this);
    box->setObjectName(QStringLiteral("GroupBox_jyoken"));
    auto *g = new QGridLayout(box);
    g->setContentsMargins(6, 4, 6, 3);
    g->setHorizontalSpacing(4);
    g->setVerticalSpacing(1);
    struct E {
        QLineEdit **edit;
        const char *name;
        const char *caption;
        ImeMode ime;
        int stretch;
    };
    const E edits[8] = {
        {&Edit_ken_sei, "Edit_ken_sei", "姓", ImeMode::Hiragana, 3},
        {&Edit_ken_mei, "Edit_ken_mei", "名", ImeMode::Hiragana, 3},
        {&Edit_ken_si, "Edit_ken_si", "市郡(会社)", ImeMode::Hiragana, 4},
        {&Edit_ken_tyo, "Edit_ken_tyo", "町村(会社)", ImeMode::Hiragana, 4},
        {&Edit_ken_kaisya, "Edit_ken_kaisya", "会社名", ImeMode::Hiragana, 5},
        {&Edit_ken_gyosyu, "Edit_ken_gyosyu", "業種(※)", ImeMode::Hiragana, 4},
        {&Edit_ken_tel, "Edit_ken_tel", "会社TEL(※)", ImeMode::Off, 4},
        {&Edit_ken_yomi, "Edit_ken_yomi", "名前読み", ImeMode::HalfKatakana, 4},
    };
    for (int i = 0; i < 8; ++i) {
        auto *cap = new QLabel(QString::fromUtf8(edits[i].caption), box);
        cap->setStyleSheet(QStringLiteral("font-weight: normal; color: black;"));
        auto *e = new QLineEdit(box);
        e->setObjectName(QString::fromLatin1(edits[i].name));
        setImeMode(e, edits[i].ime);
        *edits[i].edit = e;
        cap->setBuddy(e);
        g->addWidget(cap, 0, i);
        g->addWidget(e, 1, i);
        g->setColumnStretch(i, edits[i].stretch);
    }
    Edit_ken_gyosyu->installEventFilter(this);
    Edit_ken_tel->installEventFilter(this);
    SpeedButton_kensaku_jyoken = makeButton(QStringLiteral("SpeedButton_kensaku_jyoken"), QStringLiteral("検索開始"),
                                            QStringLiteral("入力されている検索条件で検索を開始します"), box);
    SpeedButton_jyoken_clr = makeButton(QStringLiteral("SpeedButton_jyoken_clr"), QStringLiteral("条件ｸﾘｱ"),
                                        QStringLiteral("検索条件をクリアします"), box);
    SpeedButton_kensaku_jyoken->setStyleSheet(QStringLiteral("font-weight: bold; color: black;"));
    SpeedButton_jyoken_clr->setStyleSheet(QStringLiteral("font-weight: normal; color: black;"));
    g->addWidget(SpeedButton_kensaku_jyoken, 1, 8);
    g->addWidget(SpeedButton_jyoken_clr, 1, 9);
    // One box over every field, beside the prefix conditions.
    auto *zenCap = new QLabel(QStringLiteral("全項目"), box);
    zenCap->setStyleSheet(QStringLiteral("font-weight: normal; color: black;"));
    Edit_ken_zen = new QLineEdit(box);
    Edit_ken_zen->setObjectName(QStringLiteral("Edit_ken_zen"));
    Edit_ken_zen->setPlaceholderText(QStringLiteral("どの項目からでも（空白で区切って複数の言葉）"));
    Edit_ken_zen->setToolTip(QStringLiteral("名前、読み、会社、所属、役職、住所、電話、mail、メモ、分類のどこかに含むカードを探します。"
                                            "全角半角、かなカナ、大文字小文字、長音や空白、電話番号の区切りの違いは問いません"));
    setImeMode(Edit_ken_zen, ImeMode::Hiragana);
    zenCap->setBuddy(Edit_ken_zen);
    CheckBox_itaiji = new QCheckBox(QStringLiteral("異体字も"), box);
    CheckBox_itaiji->setObjectName(QStringLiteral("CheckBox_itaiji"));
    CheckBox_itaiji->setToolTip(QStringLiteral("髙と高、﨑と崎、齋と斎のような異体字を同じ字として探します"));
    CheckBox_itaiji->setChecked(true);
    CheckBox_itaiji->setStyleSheet(QStringLiteral("font-weight: normal; color: black;"));
    SpeedButton_kensaku_zen = makeButton(QStringLiteral("SpeedButton_kensaku_zen"), QStringLiteral("全項目検索"),
                                         QStringLiteral("入力した言葉をすべて含むカードを、全ての項目から探します"), box);
    SpeedButton_kensaku_zen->setStyleSheet(QStringLiteral("font-weight: bold; color: black;"));
    g->addWidget(zenCap, 2, 0, Qt::AlignRight);
    g->addWidget(Edit_ken_zen, 2, 1, 1, 6);
    g->addWidget(CheckBox_itaiji, 2, 7);
    g->addWidget(SpeedButton_kensaku_zen, 2, 8, 1, 2);
    connect(SpeedButton_kensaku_zen, &QPushButton::clicked, this, &Tmeisi_syokai::SpeedButton_kensaku_zenClick);
    connect(Edit_ken_zen, &QLineEdit::returnPressed, this, &Tmeisi_syokai::SpeedButton_kensaku_zenClick);
    auto *note = new QLabel(QStringLiteral("※:ﾀﾞﾌﾞﾙｸﾘｯｸで入力補助表示"), box);
    note->setObjectName(QStringLiteral("Label_chui"));
    note->setStyleSheet(QStringLiteral("font-weight: normal; color: #555;"));
    g->addWidget(note, 0, 8, 1, 2, Qt::AlignLeft | Qt::AlignBottom);
    connect(SpeedButton_kensaku_jyoken, &QPushButton::clicked, this, &Tmeisi_syokai::SpeedButton_kensaku_jyokenClick);
    connect(SpeedButton_jyoken_clr, &QPushButton::clicked, this, &Tmeisi_syokai::SpeedButton_jyoken_clrClick);
    return box;
}

QWidget *Tmeisi_syokai::buildButtonBar()
{
    auto *bar = new QWidget(this);
    auto *h = new QHBoxLayout(bar);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    SpeedButton_before_page = makeButton(QStringLiteral("SpeedButton_before_page"), QStringLiteral("先頭へ"),
                                         QStringLiteral("先頭行へ位置づけします"), bar);
    SpeedButton_next_page = makeButton(QStringLiteral("SpeedButton_next_page"), QStringLiteral("最後へ"),
                                       QStringLiteral("最終行へ位置づけします"), bar);
    SpeedButton_kensaku_subete = makeButton(QStringLiteral("SpeedButton_kensaku_subete"), QStringLiteral("全て表示"),
                                            QStringLiteral("登録内容全てを一覧表示します"), bar);
    SpeedButton_insatu = makeButton(QStringLiteral("SpeedButton_insatu"), QStringLiteral("ｴｸｾﾙ出力"),
                                    QStringLiteral("一覧表示内容をエクセルへ出力します"), bar);
    h->addWidget(SpeedButton_before_page);
    h->addWidget(SpeedButton_next_page);
    h->addWidget(SpeedButton_kensaku_subete);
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
    Label_kensu = new QLabel(QStringLiteral("0"), bar);
    Label_kensu->setObjectName(QStringLiteral("Label_kensu"));
    Label_kensu->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label_kensu->setMinimumWidth(70);
    Label_kensu->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 11pt; color: #a00000;"));
    h->addWidget(kensuCap);
    h->addWidget(Label_kensu);
    h->addSpacing(4);

    connect(SpeedButton_before_page, &QPushButton::clicked, this, &Tmeisi_syokai::SpeedButton_before_pageClick);
    connect(SpeedButton_next_page, &QPushButton::clicked, this, &Tmeisi_syokai::SpeedButton_next_pageClick);
    connect(SpeedButton_kensaku_subete, &QPushButton::clicked, this, &Tmeisi_syokai::SpeedButton_kensaku_subeteClick);
    connect(SpeedButton_insatu, &QPushButton::clicked, this, &Tmeisi_syokai::SpeedButton_insatuClick);
    connect(cxButton_hagaki_insatu, &QPushButton::clicked, this, &Tmeisi_syokai::cxButton_hagaki_insatuClick);
    connect(cxButton_atena, &QPushButton::clicked, this, &Tmeisi_syokai::cxButton_atenaClick);
    connect(cxButton_opt, &QPushButton::clicked, this, &Tmeisi_syokai::cxButton_optClick);
    connect(cxButton_sasidasinin, &QPushButton::clicked, this, &Tmeisi_syokai::cxButton_sasidasininClick);
    return bar;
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
    for (QPushButton *b : {SpeedButton_chk_clr, SpeedButton_and_kensaku, SpeedButton_or_kensaku}) {
        b->setStyleSheet(QStringLiteral("font-weight: normal; color: black;"));
        h->addWidget(b);
    }
    v->addLayout(h);
    cxGrid_catg = new CheckGridView(m_catgModel, panel);
    cxGrid_catg->setObjectName(QStringLiteral("cxGrid_catg"));
    cxGrid_catg->setStyleSheet(QStringLiteral("font-weight: normal; color: black;"));
    v->addWidget(cxGrid_catg, 1);
    connect(SpeedButton_chk_clr, &QPushButton::clicked, this, &Tmeisi_syokai::SpeedButton_chk_clrClick);
    connect(SpeedButton_and_kensaku, &QPushButton::clicked, this, &Tmeisi_syokai::SpeedButton_and_kensakuClick);
    connect(SpeedButton_or_kensaku, &QPushButton::clicked, this, &Tmeisi_syokai::SpeedButton_or_kensakuClick);
    connect(m_catgModel, &CheckGridModel::tickChanged, this, &Tmeisi_syokai::writeTick);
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

    m_form = new CardFormWidget(cardfields::Screen::Syokai, frame);
    m_form->setJointNamesShown(IBDatabase.isOpen() && renmei::available(IBDatabase));
    cxPageControl1 = m_form->pages();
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

bool Tmeisi_syokai::eventFilter(QObject *watched, QEvent *event)
{
    // Selecting all rows and going to the end take the whole result.
    if (watched == cxGrid1DBTableView1 && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        // Enter on the focused row loads its card, as a click does.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier) {
            MeisiApplication::guarded([this] { Common_Itiran_Sentaku_Edit(); });
            return true;
        }
        if (k->matches(QKeySequence::SelectAll) || k->matches(QKeySequence::MoveToEndOfDocument) ||
            k->matches(QKeySequence::SelectEndOfDocument) || k->key() == Qt::Key_End)
            MeisiApplication::guarded([this] { waitForWholeList(); });
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == Edit_ken_gyosyu) {
            Edit_ken_gyosyuDblClick();
            return true;
        }
        if (watched == Edit_ken_tel) {
            Edit_ken_telDblClick();
            return true;
        }
    }
    return Screen::eventFilter(watched, event);
}

// ---------------------------------------------------------------- opening and closing

void Tmeisi_syokai::FormShow()
{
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
    m_loader->stop();
    if (m_sortThread)
        m_sortThread->wait();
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
    // meanwhile. The list is read on an attachment of the loader's own, in
    // a transaction begun for this search and rolled back at its end; the
    // count is taken in that same transaction after the list.
    IBQuery_itiran.close();
    if (IBTransaction_itiran.isActive())
        IBTransaction_itiran.rollback();
    m_filter->clearValueFilters();
    for (int c = 0; c < CardListModel::ColumnCount; ++c)
        m_header->setFilterActive(c, false);
    m_matchDelegate->setWords({}, false);
    m_matchFields.clear();
    ++m_sortGen;
    m_loader->setConnection(IBDatabase);
    m_loader->start(m_search);
    // The first screenful is shown at once; the rest follows while the
    // window takes input. A statement the database refuses ends here with
    // the list empty and the count as it was.
    m_loader->waitForRows(kFirstRows);
    Label_kensu->setToolTip(QString());
    if (m_loader->countKnown())
        Label_kensu->setText(search::formatCount(m_loader->count()));
    else
        Label_kensu->clear();

    if (m_filter->rowCount() > 0) {
        const QModelIndex first = m_filter->index(0, 0);
        cxGrid1DBTableView1->selectionModel()->setCurrentIndex(
            first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        cxGrid1DBTableView1->scrollToTop();
    }
}

void Tmeisi_syokai::SpeedButton_kensaku_zenClick()
{
    const QList<anysearch::Word> words = anysearch::parseWords(Edit_ken_zen->text());
    if (words.isEmpty()) {
        Prompter::instance().info(QStringLiteral("探す言葉を入力して下さい"));
        Edit_ken_zen->setFocus();
        return;
    }
    const bool variants = CheckBox_itaiji->isChecked();
    m_loader->stop();
    m_filter->clearValueFilters();
    for (int c = 0; c < CardListModel::ColumnCount; ++c)
        m_header->setFilterActive(c, false);
    ++m_sortGen;
    m_list->clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    const std::optional<std::vector<anysearch::Hit>> found = anysearch::findOnScreen(this, IBDatabase, words, variants);
    if (!found) {
        Label_kensu->clear();
        return;
    }
    const std::vector<anysearch::Hit> &hits = *found;
    const anysearch::Data &data = anysearch::dataFor(IBDatabase.databaseName());
    m_matchFields.clear();
    m_matchFields.reserve(qsizetype(hits.size()));
    for (const anysearch::Hit &h : hits)
        m_matchFields.insert(h.no, h.fields);
    m_list->setMatchColumn(QStringLiteral("一致した項目"),
                           [this](int no) { return anysearch::describeFields(m_matchFields.value(no)); });
    cxGrid1DBTableView1->setColumnWidth(CardListModel::ColMatch, 150);
    m_matchDelegate->setWords(words, variants);
    m_list->append(data.rows(hits, 0, hits.size()));
    Label_kensu->setText(search::formatCount(qint64(hits.size())));
    Label_kensu->setToolTip(QString());
    if (m_filter->rowCount() > 0) {
        const QModelIndex first = m_filter->index(0, 0);
        cxGrid1DBTableView1->selectionModel()->setCurrentIndex(
            first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        cxGrid1DBTableView1->scrollToTop();
    }
    applyOrder();
}

void Tmeisi_syokai::orderByColumn(int column)
{
    if (column < 0 || column >= m_list->columnCount())
        return;
    m_sortOrder = column == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_sortColumn = column;
    m_header->setSortIndicatorShown(true);
    m_header->setSortIndicator(column, m_sortOrder);
    applyOrder();
}

void Tmeisi_syokai::applyOrder()
{
    if (m_sortColumn < 0 || m_loader->isLoading() || m_sortColumn >= m_list->columnCount())
        return;
    const quint64 gen = ++m_sortGen;
    // The column's bytes now; the order in a thread, so that the window
    // keeps answering while a million rows are put in order.
    auto source = std::make_shared<CardListModel::SortSource>(m_list->sortSource(m_sortColumn));
    const Qt::SortOrder order = m_sortOrder;
    auto rows = std::make_shared<std::vector<int>>();
    if (m_sortThread)
        m_sortThread->wait();
    m_sortThread = QThread::create([source, order, rows] { *rows = CardListModel::sortOrder(*source, order); });
    QThread *thread = m_sortThread;
    connect(thread, &QThread::finished, this, [this, gen, rows, thread] {
        if (m_sortThread == thread)
            m_sortThread = nullptr;
        thread->deleteLater();
        if (gen == m_sortGen && rows->size() == size_t(m_list->rowCount()))
            m_list->reorder(*rows);
    });
    thread->start();
}

void Tmeisi_syokai::waitForWholeList()
{
    if (!m_loader->isLoading())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    m_loader->waitForEnd();
}

void Tmeisi_syokai::SpeedButton_kensaku_subeteClick()
{
    setStatements(search::allCards());
    Common_subete_kensaku();
}

void Tmeisi_syokai::SpeedButton_kensaku_jyokenClick()
{
    const QStringList texts = {Edit_ken_sei->text(),    Edit_ken_mei->text(),    Edit_ken_si->text(),
                               Edit_ken_tyo->text(),    Edit_ken_kaisya->text(), Edit_ken_gyosyu->text(),
                               Edit_ken_tel->text(),    Edit_ken_yomi->text()};
    // The builder refuses a character without a Shift-JIS form, naming it.
    setStatements(search::conditionSearch(texts));
    Common_subete_kensaku();
}

void Tmeisi_syokai::SpeedButton_jyoken_clrClick()
{
    for (QLineEdit *e : {Edit_ken_sei, Edit_ken_mei, Edit_ken_si, Edit_ken_tyo, Edit_ken_kaisya, Edit_ken_gyosyu,
                         Edit_ken_tel, Edit_ken_yomi})
        e->clear();
}

void Tmeisi_syokai::SpeedButton_before_pageClick()
{
    if (m_filter->rowCount() == 0)
        return;
    const QModelIndex i = m_filter->index(0, 0);
    cxGrid1DBTableView1->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    cxGrid1DBTableView1->scrollTo(i);
}

void Tmeisi_syokai::SpeedButton_next_pageClick()
{
    waitForWholeList();
    if (m_filter->rowCount() == 0)
        return;
    const QModelIndex i = m_filter->index(m_filter->rowCount() - 1, 0);
    cxGrid1DBTableView1->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    cxGrid1DBTableView1->scrollTo(i);
}

void Tmeisi_syokai::fillCatgKensaku()
{
    cxGrid_catg->setUpdatesEnabled(false);
    const auto repaint = qScopeGuard([this] { cxGrid_catg->setUpdatesEnabled(true); });
    LocalTable table(localStore(), QStringLiteral("catg_kensaku"));
    table.beginExclusive();
    table.empty();
    IBQuery_catg.close();
    IBQuery_catg.exec();
    const int no = IBQuery_catg.columnIndex(QStringLiteral("CAT_NO"));
    const int name = IBQuery_catg.columnIndex(QStringLiteral("CAT_NAME"));
    while (IBQuery_catg.next())
        table.append({{QStringLiteral("CAT_NO"), IBQuery_catg.value(no)},
                      {QStringLiteral("CAT_NAME"), IBQuery_catg.value(name)},
                      {QStringLiteral("SENTAKU"), false}});
    table.commit();
    IBQuery_catg.close();
    IBTransaction_catg.rollback();
    QVector<CheckGridItem> items;
    for (const LocalRow &r : table.rows())
        items.append({r.value(QStringLiteral("CAT_NO")).toInt(), r.value(QStringLiteral("CAT_NAME")).toString(),
                      r.value(QStringLiteral("SENTAKU")).toBool(), r.rowid});
    m_catgModel->setItems(items);
    cxGrid_catg->setCurrentIndex(m_catgModel->indexOf(items.isEmpty() ? -1 : 0));
}

void Tmeisi_syokai::writeTick(int item, bool on)
{
    LocalTable table(localStore(), QStringLiteral("catg_kensaku"));
    table.update(m_catgModel->items().at(item).rowId, {{QStringLiteral("SENTAKU"), on}});
}

QList<int> Tmeisi_syokai::tickedCatNos()
{
    QList<int> nos;
    LocalTable table(localStore(), QStringLiteral("catg_kensaku"));
    for (const LocalRow &r : table.rows())
        if (r.value(QStringLiteral("SENTAKU")).toBool())
            nos.append(r.value(QStringLiteral("CAT_NO")).toInt());
    return nos;
}

void Tmeisi_syokai::SpeedButton_chk_clrClick()
{
    cxGrid_catg->setUpdatesEnabled(false);
    const auto repaint = qScopeGuard([this] { cxGrid_catg->setUpdatesEnabled(true); });
    LocalTable table(localStore(), QStringLiteral("catg_kensaku"));
    table.beginExclusive();
    for (const LocalRow &r : table.rows())
        if (r.value(QStringLiteral("SENTAKU")).toBool())
            table.update(r.rowid, {{QStringLiteral("SENTAKU"), false}});
    table.commit();
    QVector<CheckGridItem> items = m_catgModel->items();
    for (CheckGridItem &it : items)
        it.checked = false;
    m_catgModel->setItems(items);
    cxGrid_catg->setCurrentIndex(m_catgModel->indexOf(items.isEmpty() ? -1 : 0));
}

void Tmeisi_syokai::SpeedButton_and_kensakuClick()
{
    catg_chk_su = int(tickedCatNos().size());
    if (catg_chk_su == 0) {
        Prompter::instance().info(QStringLiteral("チェックされていません"));
        return;
    }
    and_or_kbn = QStringLiteral("and");
    Common_Itiran_kensaku_ctrl();
}

void Tmeisi_syokai::SpeedButton_or_kensakuClick()
{
    catg_chk_su = int(tickedCatNos().size());
    if (catg_chk_su == 0) {
        Prompter::instance().info(QStringLiteral("チェックされていません"));
        return;
    }
    and_or_kbn = QStringLiteral("or");
    Common_Itiran_kensaku_ctrl();
}

void Tmeisi_syokai::Common_Itiran_kensaku_ctrl()
{
    cxGrid_catg->setUpdatesEnabled(false);
    const auto repaint = qScopeGuard([this] { cxGrid_catg->setUpdatesEnabled(true); });
    const QList<int> nos = tickedCatNos().mid(0, catg_chk_su);
    if (nos.isEmpty())
        return;
    setStatements(search::categorySearch(
        nos, and_or_kbn == QLatin1String("and") ? search::CategoryMode::And : search::CategoryMode::Or));
    Common_subete_kensaku();
    const auto &items = m_catgModel->items();
    for (int i = 0; i < items.size(); ++i)
        if (items[i].checked) {
            cxGrid_catg->setCurrentIndex(m_catgModel->indexOf(i));
            cxGrid_catg->scrollTo(m_catgModel->indexOf(i));
            break;
        }
}

void Tmeisi_syokai::showFilterPopup(int column, const QPoint &pos)
{
    waitForWholeList();
    const QStringList current = m_filter->valueFilter(column);
    auto *popup = new ValueFilterPopup(m_filter->distinctValues(column),
                                       QSet<QString>(current.begin(), current.end()), this);
    popup->setObjectName(QStringLiteral("filter_popup"));
    connect(popup, &ValueFilterPopup::applied, this, [this, column](const QSet<QString> &ticked) {
        if (ticked.isEmpty())
            m_filter->clearValueFilter(column);
        else
            m_filter->setValueFilter(column, QStringList(ticked.begin(), ticked.end()));
        m_header->setFilterActive(column, m_filter->isFiltered(column));
        // 件数 follows what the list shows; the search's count stays in the tip.
        bool filtered = false;
        for (int c = 0; c < CardListModel::ColumnCount; ++c)
            filtered = filtered || m_filter->isFiltered(c);
        const qint64 all = m_loader->countKnown() ? m_loader->count() : m_list->rowCount();
        Label_kensu->setText(search::formatCount(filtered ? m_filter->rowCount() : all));
        Label_kensu->setToolTip(filtered ? QStringLiteral("絞り込み中（検索結果 %1 件）").arg(search::formatCount(all)) : QString());
    });
    popup->move(pos);
    popup->show();
}

QList<int> Tmeisi_syokai::selectedCardNumbers() const
{
    QList<int> rows;
    for (const QModelIndex &i : cxGrid1DBTableView1->selectionModel()->selectedRows())
        rows.append(i.row());
    std::sort(rows.begin(), rows.end());
    QList<int> nos;
    for (int r : rows)
        nos.append(m_list->mNo(m_filter->sourceRow(r)));
    return nos;
}

// ---------------------------------------------------------------- detail

QWidget *Tmeisi_syokai::detailControl(const QString &name) const { return m_form->editorNamed(name); }

QString Tmeisi_syokai::detailText(const QString &name) const
{
    const auto &fields = cardfields::fields();
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].syokai == name.toLatin1())
            return m_form->text(i);
    return {};
}

std::optional<int> Tmeisi_syokai::detailCardNumber() const
{
    if (!m_detailOpen)
        return std::nullopt;
    bool ok = false;
    const int n = detailText(QStringLiteral("cxDBTextEdit4")).toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

void Tmeisi_syokai::clearDetail()
{
    m_form->setTexts({});
    m_kanrenModel->setItems({});
    m_thumbs->clear();
    m_detailOpen = false;
    m_list->setMarkedCard(0);
}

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
    loadDetail(m_list->mNo(m_filter->sourceRow(cur.row())));
}

void Tmeisi_syokai::loadDetail(int mNo)
{
    // A fresh read: the card as it stands now.
    const std::optional<card::Record> rec = m_store->readCard(mNo);
    if (!rec)
        throw AppError(QStringLiteral("No.%1 の明細は他の端末で削除されています。再検索してください。").arg(mNo));

    m_form->setBaseline(*rec);
    m_form->setJointNames(renmei::read(m_store->database(), mNo));
    m_thumbs->showCard(m_store->database(), mNo);
    writeDetailRow(rec->values);
    m_detailOpen = true;
    m_list->setMarkedCard(mNo);
    showDetailRow(readDetailRow());
    Common_kanrenzumi_refresh();
}

void Tmeisi_syokai::Common_kanrenzumi_refresh()
{
    const std::optional<int> mNo = detailCardNumber();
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
    if (!m_detailOpen) {
        Prompter::instance().info(QStringLiteral("明細を選択して下さい"));
        return;
    }
    const QVector<QVariant> posted = readDetailRow();
    if (!Prompter::instance().ask(QStringLiteral("登録しますか？"))) {
        showDetailRow(posted);  // the values of the last load or save
        return;
    }
    // Post: a field the roster cannot hold stops here with its message,
    // the typing stays on the screen.
    const card::Record rec = detailRecord();
    const std::optional<QList<renmei::Name>> names = m_form->changedJointNames();
    writeDetailRow(rec.values);

    // Saved only while the roster still holds the card as the detail showed
    // it, however often it is pressed; a card deleted meanwhile is written
    // back under its number.
    const int mNo = rec.value("M_NO").toInt();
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
    m_form->setBaseline(rec);
    if (names)
        m_form->setJointNames(*names);
    showDetailRow(rec.values);  // as stored (a postal code in its stored form)

    Prompter::instance().info(QStringLiteral("登録しました。再検索により一覧表が最新になります。"));
    SpeedButton_syusei_endClick();
}

void Tmeisi_syokai::cxDBButtonEdit1PropertiesButtonClick()
{
    const std::optional<picklists::KaisyaPick> pick = picklists::pickKaisyaSyurui();
    if (!pick || pick->syurui.isEmpty())
        return;
    m_form->setText("KAISYA_SYURUI", pick->syurui);
    m_form->setText("KAISYA_ZENGO", QString::number(pick->zengo));
}

void Tmeisi_syokai::cxDBButtonEdit2PropertiesButtonClick()
{
    if (const std::optional<QString> out = picklists::pickGyosyu(m_form->text("GYOSYU_NAME")))
        m_form->setText("GYOSYU_NAME", *out);
}

void Tmeisi_syokai::pickDate()
{
    if (const std::optional<QDate> d = picklists::pickDate(m_form->text("TOROKUBI")))
        m_form->setText("TOROKUBI", cardform::formatDate(*d));
}

void Tmeisi_syokai::Edit_ken_gyosyuDblClick()
{
    if (const std::optional<QString> out = picklists::pickGyosyu(Edit_ken_gyosyu->text()))
        Edit_ken_gyosyu->setText(*out);
}

void Tmeisi_syokai::Edit_ken_telDblClick()
{
    if (const std::optional<QString> out = picklists::pickTel(Edit_ken_tel->text()))
        Edit_ken_tel->setText(*out);
}

void Tmeisi_syokai::SpeedButton_bun_sitei_hyojiClick()
{
    const std::optional<int> mNo = detailCardNumber();
    if (!mNo || *mNo == 0) {
        Prompter::instance().info(QStringLiteral("明細が選択されていません"));
        return;
    }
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

QString Tmeisi_syokai::HanToZen(const QString &text) const { return ::HanToZen(text); }
QString Tmeisi_syokai::ZenToHan(const QString &text) const { return ::ZenToHan(text); }
