#include "meisi_toroku.h"

#include "app/card_form_widget.h"
#include "app/datamodule.h"
#include "app/picklists.h"
#include "app/imemode.h"
#include "app/mainform.h"
#include "app/prompter.h"
#include "app/syokai_widgets.h"
#include "app/tyofuku_chk.h"
#include "core/card.h"
#include "core/cardform.h"
#include "core/duplicates.h"
#include "core/shortdate.h"
#include "core/text.h"
#include "core/error.h"
#include "db/card_transfer.h"
#include "db/cardlist.h"
#include "db/cardstore.h"
#include "db/renmei.h"
#include "db/firebird.h"
#include "db/localstore.h"

#include <algorithm>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kAddAsk = QStringLiteral("追加登録します。よろしいですか？");
const QString kUpdateAsk = QStringLiteral("修正登録します。よろしいですか？");
const QString kAdded = QStringLiteral("追加しました");
const QString kUpdated = QStringLiteral("更新しました");
const QString kDelNone = QStringLiteral("削除データを選択して下さい");
const QString kDelAsk = QStringLiteral("削除しますか？");
const QString kDeleted = QStringLiteral("削除しました");

struct ConditionEdit {
    const char *control;
    ImeMode ime;
};
const ConditionEdit kConditionEdits[search::kConditionCount] = {
    {"Edit_ken_sei", ImeMode::Hiragana},    {"Edit_ken_mei", ImeMode::Hiragana}, {"Edit_ken_si", ImeMode::Hiragana},
    {"Edit_ken_tyo", ImeMode::Hiragana},    {"Edit_ken_kaisya", ImeMode::Hiragana}, {"Edit_ken_gyosyu", ImeMode::Hiragana},
    {"Edit_ken_tel", ImeMode::Off},         {"Edit_ken_yomi", ImeMode::HalfKatakana},
};

QPushButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

QLabel *label(QWidget *parent, const QString &text)
{
    auto *l = new QLabel(text, parent);
    return l;
}

void setBackground(QLabel *l, const QColor &c)
{
    QPalette p = l->palette();
    p.setColor(QPalette::Window, c);
    l->setPalette(p);
    l->setAutoFillBackground(true);
}

// The tick grid's cell: check box, category name, number right aligned.
class TickDelegate : public CheckGridDelegate {
public:
    using CheckGridDelegate::CheckGridDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const override
    {
        const auto *model = qobject_cast<const CheckGridModel *>(index.model());
        if (!model || model->itemAt(index) < 0) {
            QStyledItemDelegate::paint(p, opt, index);
            return;
        }
        p->save();
        const QPalette &pal = opt.palette;
        const bool selected = opt.state & QStyle::State_Selected;
        p->fillRect(opt.rect, selected ? pal.color(QPalette::Highlight).lighter(170) : pal.color(QPalette::Base));
        QStyleOptionButton box;
        const int s = QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth);
        box.rect = QRect(opt.rect.left() + 3, opt.rect.center().y() - s / 2, s, s);
        box.state = QStyle::State_Enabled |
                    (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        box.palette = pal;
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, p);
        p->setPen(pal.color(QPalette::Text));
        const int numW = opt.fontMetrics.horizontalAdvance(QStringLiteral("00000"));
        const QRect numRect(opt.rect.right() - numW - 4, opt.rect.top(), numW, opt.rect.height());
        const QRect nameRect(box.rect.right() + 5, opt.rect.top(), numRect.left() - box.rect.right() - 8, opt.rect.height());
        p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                    opt.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, nameRect.width()));
        p->drawText(numRect, Qt::AlignRight | Qt::AlignVCenter, QString::number(index.data(Qt::UserRole).toInt()));
        p->setPen(pal.color(QPalette::Midlight));
        p->drawLine(opt.rect.bottomLeft(), opt.rect.bottomRight());
        p->drawLine(opt.rect.topRight(), opt.rect.bottomRight());
        p->restore();
    }
};

}  // namespace

Tmeisi_toroku::Tmeisi_toroku()
{
    setObjectName(QStringLiteral("meisi_toroku"));
    setWindowTitle(QStringLiteral("名簿登録"));
    fb::Database &db = DataModule1()->IBDatabase1;
    IBTransaction_itiran = std::make_unique<fb::Transaction>(db);
    IBQuery_itiran = std::make_unique<fb::Query>(db, *IBTransaction_itiran);
    IBTransaction_kanren = std::make_unique<fb::Transaction>(db);
    IBQuery_kanren = std::make_unique<fb::Query>(db, *IBTransaction_kanren);
    m_store = std::make_unique<CardStore>(db);
    if (DataModule1()->DBISAMDatabase1.isOpen())
        Table_kanren_1 = std::make_unique<LocalTable>(DataModule1()->DBISAMDatabase1, QStringLiteral("kanren_1"));
    buildUi();
    setEnterMovesFocus(true);
}

Tmeisi_toroku::~Tmeisi_toroku() = default;

QWidget *Tmeisi_toroku::control(const QString &name) const
{
    if (QWidget *w = m_form->editorNamed(name))
        return w;
    return m_controls.value(name);
}

// ---------------------------------------------------------------- layout

void Tmeisi_toroku::buildUi()
{
    m_form = new CardFormWidget(cardfields::Screen::Toroku, this);
    m_form->setJointNamesShown(m_store->database().isOpen() && renmei::available(m_store->database()));
    Label_no = qobject_cast<QLabel *>(m_form->numberControl());
    edit_hizuke = qobject_cast<QLineEdit *>(m_form->editor("TOROKUBI"));
    Edit_simei_mae = qobject_cast<QLineEdit *>(m_form->editor("SIMEI_MAE"));
    ComboBox_sex = qobject_cast<QComboBox *>(m_form->editor("SEX"));
    Label_kaisya_zengo_kbn = qobject_cast<QLineEdit *>(m_form->editor("KAISYA_ZENGO"));
    PageControl1 = m_form->pages();
    connect(m_form, &CardFormWidget::pickRequested, this, [this](const QByteArray &column) {
        if (column == "TOROKUBI")
            edit_hizukeDblClick();
        else if (column == "KAISYA_SYURUI")
            Edit_kaisya_syuruiClick();
        else if (column == "GYOSYU_NAME")
            Edit_gyosyu_nameClick();
    });
    auto *top = new QHBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);
    top->setSpacing(6);
    auto *left = new QVBoxLayout;
    left->setSpacing(4);
    left->addWidget(buildHeader());
    left->addWidget(m_form);
    left->addWidget(buildConditionRow());
    left->addWidget(cxGrid1DBTableView1, 1);
    top->addLayout(left, 1);
    top->addWidget(buildCategoryPanel());
}

QWidget *Tmeisi_toroku::buildHeader()
{
    auto *bar = new QFrame(this);
    bar->setFrameShape(QFrame::StyledPanel);
    auto *l = new QHBoxLayout(bar);
    l->setContentsMargins(4, 2, 4, 2);
    Button_sinki = button(bar, "Button_sinki", QStringLiteral("新規"));
    Button_clr = button(bar, "Button_clr", QStringLiteral("入力ｸﾘｱ"));
    Label_no->setParent(bar);
    QFont bold = Label_no->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    Label_no->setFont(bold);
    Label_no->setAlignment(Qt::AlignCenter);
    Label_no->setMinimumWidth(80);
    Label_no->setFrameShape(QFrame::Panel);
    Label_no->setFrameShadow(QFrame::Sunken);
    setBackground(Label_no, kNewColor);
    Label_msg = new QLabel(bar);
    Label_msg->setObjectName(QStringLiteral("Label_msg"));
    QPalette red = Label_msg->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label_msg->setPalette(red);
    Label_msg->setFont(bold);
    Button_toroku = button(bar, "Button_toroku", QStringLiteral("登録"));
    Button_del = button(bar, "Button_del", QStringLiteral("削除"));
    for (QPushButton *b : {Button_sinki, Button_clr, Button_toroku, Button_del})
        b->setMinimumWidth(80);
    auto *noCaption = label(bar, QStringLiteral("No"));
    noCaption->setFont(bold);
    l->addWidget(Button_sinki);
    l->addWidget(Button_clr);
    l->addSpacing(16);
    l->addWidget(noCaption);
    l->addWidget(Label_no);
    l->addSpacing(16);
    l->addWidget(Label_msg, 1);
    l->addWidget(Button_toroku);
    l->addWidget(Button_del);

    connect(Button_sinki, &QPushButton::clicked, this, &Tmeisi_toroku::Button_sinkiClick);
    connect(Button_clr, &QPushButton::clicked, this, &Tmeisi_toroku::Button_clrClick);
    connect(Button_toroku, &QPushButton::clicked, this, &Tmeisi_toroku::Button_torokuClick);
    connect(Button_del, &QPushButton::clicked, this, &Tmeisi_toroku::Button_delClick);
    Button_toroku->installEventFilter(this);
    Button_del->installEventFilter(this);
    return bar;
}

QWidget *Tmeisi_toroku::buildConditionRow()
{
    auto *box = new QWidget(this);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto *line = new QHBoxLayout;
    auto *heading = label(box, QStringLiteral("<名簿データ選択>"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    SpeedButton_kensaku_jyoken = button(box, "SpeedButton_kensaku_jyoken", QStringLiteral("条件検索"));
    SpeedButton_jyoken_clr = button(box, "SpeedButton_jyoken_clr", QStringLiteral("条件ｸﾘｱ"));
    SpeedButton_kensaku_subete = button(box, "SpeedButton_kensaku_subete", QStringLiteral("全て表示"));
    SpeedButton_before_page = button(box, "SpeedButton_before_page", QStringLiteral("先頭へ"));
    SpeedButton_next_page = button(box, "SpeedButton_next_page", QStringLiteral("最後へ"));
    line->addWidget(heading);
    line->addSpacing(10);
    for (QPushButton *b : {SpeedButton_kensaku_jyoken, SpeedButton_jyoken_clr, SpeedButton_kensaku_subete,
                           SpeedButton_before_page, SpeedButton_next_page})
        line->addWidget(b);
    line->addStretch(1);
    v->addLayout(line);
    connect(SpeedButton_kensaku_jyoken, &QPushButton::clicked, this, &Tmeisi_toroku::SpeedButton_kensaku_jyokenClick);
    connect(SpeedButton_jyoken_clr, &QPushButton::clicked, this, &Tmeisi_toroku::SpeedButton_jyoken_clrClick);
    connect(SpeedButton_kensaku_subete, &QPushButton::clicked, this, &Tmeisi_toroku::SpeedButton_kensaku_subeteClick);
    connect(SpeedButton_before_page, &QPushButton::clicked, this, &Tmeisi_toroku::SpeedButton_before_pageClick);
    connect(SpeedButton_next_page, &QPushButton::clicked, this, &Tmeisi_toroku::SpeedButton_next_pageClick);

    // The edits stand above the list columns they filter.
    m_conditionStrip = new QWidget(box);
    m_conditionStrip->setObjectName(QStringLiteral("condition_strip"));
    m_conditionCaption = label(m_conditionStrip, QStringLiteral("条件→"));
    m_conditionCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (int i = 0; i < search::kConditionCount; ++i) {
        auto *e = new QLineEdit(m_conditionStrip);
        e->setObjectName(QString::fromLatin1(kConditionEdits[i].control));
        setImeMode(e, kConditionEdits[i].ime);
        m_controls.insert(e->objectName(), e);
        Edit_ken[i] = e;
    }
    Edit_ken_gyosyu = Edit_ken[5];
    Edit_ken_tel = Edit_ken[6];
    Edit_ken_gyosyu->setToolTip(QStringLiteral("ダブルクリックで業種選択"));
    Edit_ken_tel->setToolTip(QStringLiteral("ダブルクリックでTEL選択"));
    Edit_ken_gyosyu->installEventFilter(this);
    Edit_ken_tel->installEventFilter(this);
    m_conditionStrip->setFixedHeight(Edit_ken[0]->sizeHint().height() + 2);
    m_conditionStrip->installEventFilter(this);
    v->addWidget(m_conditionStrip);

    // The list.
    cxGrid1DBTableView1 = new QTableView(this);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    m_list = new CardListModel(this);
    m_list->setHeading(CardListModel::ColTel, QStringLiteral("会社TEL"));
    m_filter = new CardListFilter(this);
    m_filter->setSourceModel(m_list);
    m_header = new FilterHeader(cxGrid1DBTableView1);
    cxGrid1DBTableView1->setHorizontalHeader(m_header);
    cxGrid1DBTableView1->setModel(m_filter);
    for (int c = 0; c < CardListModel::ColumnCount; ++c)
        m_header->setFilterable(c, CardListModel::hasValueFilter(c));
    cxGrid1DBTableView1->verticalHeader()->hide();
    cxGrid1DBTableView1->verticalHeader()->setDefaultSectionSize(cxGrid1DBTableView1->fontMetrics().height() + 6);
    cxGrid1DBTableView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1DBTableView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1DBTableView1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1DBTableView1->setAlternatingRowColors(true);
    cxGrid1DBTableView1->setWordWrap(false);
    const int widths[CardListModel::ColumnCount] = {56, 90, 90, 120, 120, 170, 110, 110, 140};
    for (int c = 0; c < CardListModel::ColumnCount; ++c)
        cxGrid1DBTableView1->setColumnWidth(c, widths[c]);
    // 会社名 takes what the window leaves, so that the last column (名前読み)
    // and its condition edit stay whole on a 1366-wide screen.
    m_header->setSectionResizeMode(CardListModel::ColKaisya, QHeaderView::Stretch);
    connect(cxGrid1DBTableView1, &QTableView::clicked, this, [this] { cxGrid1DBTableView1CellClick(); });
    connect(m_header, &FilterHeader::filterButtonClicked, this, &Tmeisi_toroku::openValueFilter);
    connect(m_header, &QHeaderView::sectionResized, this, &Tmeisi_toroku::placeConditionEdits);
    connect(m_header, &QHeaderView::geometriesChanged, this, &Tmeisi_toroku::placeConditionEdits);
    connect(cxGrid1DBTableView1->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &Tmeisi_toroku::placeConditionEdits);
    return box;
}

void Tmeisi_toroku::placeConditionEdits()
{
    if (!m_conditionStrip)
        return;
    const int x0 = cxGrid1DBTableView1->frameWidth() + cxGrid1DBTableView1->viewport()->x() - cxGrid1DBTableView1->frameWidth();
    const int h = m_conditionStrip->height() - 2;
    auto place = [&](QWidget *w, int section) {
        const int x = x0 + m_header->sectionViewportPosition(section);
        const int wd = m_header->sectionSize(section);
        w->setGeometry(x, 1, std::max(0, wd - 1), h);
        w->setVisible(x + wd > 0 && x < m_conditionStrip->width());
    };
    place(m_conditionCaption, 0);
    for (int i = 0; i < search::kConditionCount; ++i)
        place(Edit_ken[i], i + 1);
}

QWidget *Tmeisi_toroku::buildCategoryPanel()
{
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("category_panel"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(3);
    auto *heading = label(panel, QStringLiteral("＜分類選択＞"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    v->addWidget(heading);
    auto *line = new QHBoxLayout;
    line->addWidget(label(panel, QStringLiteral("ﾁｪｯｸ済数")));
    Label_chk_su = new QLabel(panel);
    Label_chk_su->setObjectName(QStringLiteral("Label_chk_su"));
    Label_chk_su->setMinimumWidth(40);
    Label_chk_su->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label_chk_su->setFrameShape(QFrame::Panel);
    Label_chk_su->setFrameShadow(QFrame::Sunken);
    line->addWidget(Label_chk_su);
    line->addStretch(1);
    Button_cat_clr = button(panel, "Button_cat_clr", QStringLiteral("全ｸﾘｱ"));
    line->addWidget(Button_cat_clr);
    v->addLayout(line);
    auto *caps = new QHBoxLayout;
    for (int i = 0; i < 2; ++i) {
        caps->addWidget(label(panel, QStringLiteral("ﾁｪｯｸ")));
        caps->addWidget(label(panel, QStringLiteral("分類")), 1);
    }
    v->addLayout(caps);
    m_ticks = new CheckGridModel(35, 2, true, this);
    cxGrid2 = new CheckGridView(m_ticks, panel);
    cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
    cxGrid2->setItemDelegate(new TickDelegate(cxGrid2));
    cxGrid2->verticalHeader()->setDefaultSectionSize(cxGrid2->fontMetrics().height() + 4);
    v->addWidget(cxGrid2, 1);
    panel->setFixedWidth(2 * 170 + 12);
    connect(Button_cat_clr, &QPushButton::clicked, this, &Tmeisi_toroku::Button_cat_clrClick);
    connect(m_ticks, &CheckGridModel::tickChanged, this, [this](int item, bool on) {
        if (!Table_kanren_1)
            return;
        const CheckGridItem &it = m_ticks->items().at(item);
        Table_kanren_1->update(it.rowId, {{QStringLiteral("CAT_NO_SENTAKU"), on}});
    });
    return panel;
}

// ---------------------------------------------------------------- opening and closing

void Tmeisi_toroku::FormShow()
{
    itiran_koumoku = search::kItiranKoumoku;
    m_itiranSql = search::torokuAllCards();
    iti_m_no = 0;
    Common_Itiran_kensaku_ctrl();
    setLabelNo(0);
    Common_kanren_edit();
    edit_hizuke->clear();
    PageControl1->setCurrentIndex(0);
    placeConditionEdits();
    Edit_simei_mae->setFocus();
}

void Tmeisi_toroku::FormClose()
{
    if (Table_kanren_1)
        Table_kanren_1->close();
    IBTransaction_itiran->rollback();
    IBTransaction_kanren->rollback();
}

bool Tmeisi_toroku::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    if (watched == m_conditionStrip && t == QEvent::Resize)
        placeConditionEdits();
    if (t == QEvent::FocusOut && watched == Button_toroku)
        Button_torokuExit();
    if (t == QEvent::FocusOut && watched == Button_del)
        Button_delExit();
    if (t == QEvent::MouseButtonDblClick) {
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

// ---------------------------------------------------------------- list

void Tmeisi_toroku::Common_Itiran_kensaku_ctrl()
{
    // A failing read leaves the list empty; the form and ticks stay.
    m_list->clear();
    IBQuery_itiran->close();
    IBTransaction_itiran->rollback();
    cardlist::bind(*IBQuery_itiran, m_itiranSql);
    IBQuery_itiran->exec();
    m_list->fill(*IBQuery_itiran, m_itiranSql.checks);
    IBQuery_itiran->close();
    IBTransaction_itiran->rollback();

    // The first shown card numbered at least iti_m_no, else the last.
    const int rows = m_filter->rowCount();
    if (rows == 0)
        return;
    int at = rows - 1;
    for (int r = 0; r < rows; ++r) {
        if (m_list->mNo(m_filter->sourceRow(r)) >= iti_m_no) {
            at = r;
            break;
        }
    }
    const QModelIndex idx = m_filter->index(at, 0);
    cxGrid1DBTableView1->setCurrentIndex(idx);
    cxGrid1DBTableView1->scrollTo(idx, QAbstractItemView::PositionAtCenter);
}

int Tmeisi_toroku::focusedCard() const
{
    const QModelIndex i = cxGrid1DBTableView1->currentIndex();
    if (!i.isValid())
        return 0;
    return m_list->mNo(m_filter->sourceRow(i.row()));
}

void Tmeisi_toroku::SpeedButton_kensaku_jyokenClick()
{
    QStringList texts;
    for (QLineEdit *e : Edit_ken)
        texts << e->text();
    // The builder refuses a character the roster cannot hold before it
    // becomes the list statement that every later refresh runs.
    m_itiranSql = search::torokuConditionSearch(texts);
    iti_m_no = 0;
    Common_Itiran_kensaku_ctrl();
}

void Tmeisi_toroku::SpeedButton_jyoken_clrClick()
{
    for (QLineEdit *e : Edit_ken)
        e->clear();
}

void Tmeisi_toroku::SpeedButton_kensaku_subeteClick()
{
    m_itiranSql = search::torokuAllCards();
    iti_m_no = 0;
    Common_Itiran_kensaku_ctrl();
}

void Tmeisi_toroku::SpeedButton_before_pageClick()
{
    if (m_filter->rowCount() > 0)
        cxGrid1DBTableView1->setCurrentIndex(m_filter->index(0, 0));
}

void Tmeisi_toroku::SpeedButton_next_pageClick()
{
    const int n = m_filter->rowCount();
    if (n > 0)
        cxGrid1DBTableView1->setCurrentIndex(m_filter->index(n - 1, 0));
}

void Tmeisi_toroku::openValueFilter(int section, const QPoint &pos)
{
    if (!CardListModel::hasValueFilter(section))
        return;
    const QStringList now = m_filter->valueFilter(section);
    auto *popup = new ValueFilterPopup(m_filter->distinctValues(section), QSet<QString>(now.begin(), now.end()), this);
    connect(popup, &ValueFilterPopup::applied, this, [this, section](const QSet<QString> &ticked) {
        if (ticked.isEmpty())
            m_filter->clearValueFilter(section);
        else
            m_filter->setValueFilter(section, QStringList(ticked.begin(), ticked.end()));
        m_header->setFilterActive(section, m_filter->isFiltered(section));
    });
    popup->move(pos);
    popup->show();
}

// ---------------------------------------------------------------- the card form

QStringList Tmeisi_toroku::formTexts() const { return m_form->texts(); }

void Tmeisi_toroku::setFormTexts(const QStringList &texts) { m_form->setTexts(texts); }

void Tmeisi_toroku::setLabelNo(int mNo)
{
    Label_no->setText(mNo ? QString::number(mNo) : QString());
    setBackground(Label_no, mNo ? kLoadedColor : kNewColor);
}

void Tmeisi_toroku::cxGrid1DBTableView1CellClick()
{
    const int mNo = focusedCard();
    if (mNo == 0 && !cxGrid1DBTableView1->currentIndex().isValid())
        return;
    Common_Itiran_Sentaku_Edit(mNo);
}

void Tmeisi_toroku::Common_Itiran_Sentaku_Edit(int mNo)
{
    const std::optional<card::Record> r = m_store->readCard(mNo);
    if (!r)
        throw AppError(QStringLiteral("No %1 のデータは他の端末で削除されています。全て表示で一覧を最新にして下さい。").arg(mNo));
    m_form->showRecord(*r);
    m_form->setJointNames(renmei::read(m_store->database(), mNo));
    setLabelNo(mNo);
    Common_kanren_edit();
}

void Tmeisi_toroku::Common_kanren_edit()
{
    QVector<CheckGridItem> items;
    int ticked = 0;
    cxGrid2->setUpdatesEnabled(false);
    auto restore = qScopeGuard([this] { cxGrid2->setUpdatesEnabled(true); });
    if (Table_kanren_1) {
        Table_kanren_1->open();
        Table_kanren_1->empty();
    }
    IBQuery_kanren->close();
    IBTransaction_kanren->rollback();
    IBQuery_kanren->setSql(QStringLiteral("select * from Kanren_Itiran_QUERY(:prm_m_no);"));
    const QString no = Label_no->text();
    IBQuery_kanren->setParam(QStringLiteral("prm_m_no"), no.isEmpty() ? QVariant() : QVariant(no.toInt()));
    IBQuery_kanren->exec();
    const int cCat = IBQuery_kanren->columnIndex(QStringLiteral("CAT_NO_MAST"));
    const int cName = IBQuery_kanren->columnIndex(QStringLiteral("CAT_NAME"));
    const int cSel = IBQuery_kanren->columnIndex(QStringLiteral("CAT_NO_SENTAKU"));
    if (Table_kanren_1)
        Table_kanren_1->beginExclusive();
    while (IBQuery_kanren->next()) {
        CheckGridItem it;
        it.no = IBQuery_kanren->value(cCat).toInt();
        it.name = IBQuery_kanren->text(cName);
        it.checked = IBQuery_kanren->value(cSel).toInt() != 0;
        if (it.checked)
            ++ticked;
        if (Table_kanren_1) {
            // The local table keeps card numbers in 16 bits; a larger one is left out.
            const int m = no.toInt();
            it.rowId = Table_kanren_1->append({{QStringLiteral("CAT_NO_MAST"), it.no},
                                               {QStringLiteral("CAT_NAME"), it.name},
                                               {QStringLiteral("M_NO"), m > 0 && m <= 32767 ? QVariant(m) : QVariant()},
                                               {QStringLiteral("CAT_NO_SENTAKU"), it.checked},
                                               {QStringLiteral("CAT_NO_SENTAKU_MAE"), it.checked}});
        }
        items.append(it);
    }
    if (Table_kanren_1)
        Table_kanren_1->commit();
    IBQuery_kanren->close();
    IBTransaction_kanren->rollback();
    m_ticks->setItems(items);
    Label_chk_su->setText(QString::number(ticked));
    int at = items.size() - 1;
    for (int i = 0; i < items.size(); ++i)
        if (items[i].checked) {
            at = i;
            break;
        }
    if (at >= 0) {
        cxGrid2->setCurrentIndex(m_ticks->indexOf(at));
        cxGrid2->scrollTo(m_ticks->indexOf(at));
    }
}

QList<int> Tmeisi_toroku::tickedCategories() const
{
    QList<int> out;
    for (const CheckGridItem &it : m_ticks->items())
        if (it.checked)
            out << it.no;
    return out;
}

void Tmeisi_toroku::Button_cat_clrClick()
{
    cxGrid2->setUpdatesEnabled(false);
    for (int i = 0; i < m_ticks->items().size(); ++i)
        if (m_ticks->items().at(i).checked)
            m_ticks->setChecked(i, false);
    cxGrid2->setUpdatesEnabled(true);
}

void Tmeisi_toroku::focusSei() { m_form->focusFirst(); }

void Tmeisi_toroku::Button_sinkiClick()
{
    setLabelNo(0);
    edit_hizuke->setText(cardform::formatDate(QDate::currentDate()));
    focusSei();
}

void Tmeisi_toroku::Button_clrClick()
{
    m_form->clearTexts();
    focusSei();
}

// ---------------------------------------------------------------- save and delete

void Tmeisi_toroku::Button_torokuClick()
{
    const bool add = Label_no->text().isEmpty();
    if (!Prompter::instance().ask(add ? kAddAsk : kUpdateAsk))
        return;
    // Everything typed is checked before a number is taken or a row written.
    const std::optional<QList<renmei::Name>> names = m_form->changedJointNames();
    CardStore::InSameTx also;
    if (names)
        also = [&](fb::Transaction &tx, int number) { renmei::writeIn(m_store->database(), tx, number, *names); };
    CardStore::Saved s;
    if (add) {
        if (Label_kaisya_zengo_kbn->text().isEmpty())
            Label_kaisya_zengo_kbn->setText(QStringLiteral("0"));
        const card::Record r = cardform::toRecord(m_form->texts(), 0);
        if (!Common_tyofuku_chk(r))
            return;
        s = m_store->add(r, tickedCategories(), also);
    } else {
        // Label_no holds a number only after a card was loaded (the form's baseline).
        const int mNo = Label_no->text().toInt();
        const card::Record r = m_form->record(mNo);
        const QList<int> ticks = tickedCategories();
        try {
            s = m_store->update(r, *m_form->baseline(), &ticks, also);
        } catch (const CardChanged &e) {
            // The typing stays on the screen until the user reloads the card.
            if (askReloadChangedCard(e.message()))
                Common_Itiran_Sentaku_Edit(mNo);
            return;
        }
    }
    Label_msg->setText(s.added ? kAdded : kUpdated);
    setLabelNo(0);
    iti_m_no = s.number;
    refreshAfterWrite(QStringLiteral("No.%1 は登録済みです").arg(s.number));
}

void Tmeisi_toroku::refreshAfterWrite(const QString &done)
{
    // The roster holds the change already: a list that cannot be read again
    // must not look like a failed save (a second click would store it twice).
    try {
        Common_Itiran_kensaku_ctrl();
    } catch (const AppError &e) {
        Prompter::instance().info(QStringLiteral("%1が、一覧表を読み直せませんでした。全て表示で表示し直してください。\n（%2）")
                                      .arg(done, e.message()));
    }
}

bool Tmeisi_toroku::Common_tyofuku_chk(const card::Record &r)
{
    const tyofuku::Answer a = tyofuku::ask(m_store->database(), r, true);
    if (a.kind == tyofuku::Answer::Add)
        return true;
    if (a.kind == tyofuku::Answer::Open) {
        Common_Itiran_Sentaku_Edit(a.mNo);
        for (int row = 0; row < m_filter->rowCount(); ++row)
            if (m_list->mNo(m_filter->sourceRow(row)) == a.mNo) {
                cxGrid1DBTableView1->setCurrentIndex(m_filter->index(row, 0));
                break;
            }
    }
    return false;
}

void Tmeisi_toroku::Button_delClick()
{
    if (Label_no->text().isEmpty()) {
        Prompter::instance().info(kDelNone);
        return;
    }
    if (!Prompter::instance().ask(kDelAsk))
        return;
    const int mNo = Label_no->text().toInt();
    m_store->deleteCard(mNo);
    Label_msg->setText(kDeleted);
    iti_m_no = mNo;
    setLabelNo(0);
    refreshAfterWrite(QStringLiteral("No.%1 は削除済みです").arg(mNo));
}

void Tmeisi_toroku::Button_torokuExit() { Label_msg->clear(); }
void Tmeisi_toroku::Button_delExit() { Label_msg->clear(); }

// ---------------------------------------------------------------- pick lists

void Tmeisi_toroku::edit_hizukeDblClick()
{
    if (const std::optional<QDate> d = picklists::pickDate(edit_hizuke->text()))
        edit_hizuke->setText(cardform::formatDate(*d));
}

void Tmeisi_toroku::Edit_gyosyu_nameClick()
{
    if (const std::optional<QString> out = picklists::pickGyosyu(m_form->text("GYOSYU_NAME")))
        m_form->setText("GYOSYU_NAME", *out);
}

void Tmeisi_toroku::Edit_kaisya_syuruiClick()
{
    const std::optional<picklists::KaisyaPick> pick = picklists::pickKaisyaSyurui();
    if (!pick || pick->syurui.isEmpty())
        return;
    m_form->setText("KAISYA_SYURUI", pick->syurui);
    m_form->setText("KAISYA_ZENGO", QString::number(pick->zengo));
}

void Tmeisi_toroku::Edit_ken_gyosyuDblClick()
{
    if (const std::optional<QString> out = picklists::pickGyosyu(Edit_ken_gyosyu->text()))
        Edit_ken_gyosyu->setText(*out);
}

void Tmeisi_toroku::Edit_ken_telDblClick()
{
    if (const std::optional<QString> out = picklists::pickTel(Edit_ken_tel->text()))
        Edit_ken_tel->setText(*out);
}

static const ScreenRegistrar reg(QStringLiteral("meisi_toroku"), [] { return new Tmeisi_toroku; });
