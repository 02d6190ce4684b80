/*
 * The card entry screen keeps one card form at the top, the card list under it and a category tick
 * panel at the right, all built on one CardStore. A click in the list loads that card into the
 * form, puts its number in Label_no and reads its categories again from Kanren_Itiran_QUERY.
 * Label_no's text is the state the other methods share. When it is empty, 登録 runs a duplicate
 * check and then adds a new card. When it holds a number, 登録 updates that card against the form's
 * baseline and 削除 deletes it. After each write Label_no is cleared and the list is read again,
 * standing on iti_m_no.
 */
#include "meisi_toroku.h"

#include "app/card_form_widget.h"
#include "app/card_list_panel.h"
#include "app/category_ticks.h"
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

// Prompts and results for saving and deleting; Button_torokuClick picks kAddAsk or kUpdateAsk by
// whether Label_no is empty.
const QString kAddAsk = QStringLiteral("追加登録します。よろしいですか？");
const QString kUpdateAsk = QStringLiteral("修正登録します。よろしいですか？");
const QString kAdded = QStringLiteral("追加しました");
const QString kUpdated = QStringLiteral("更新しました");
const QString kDelNone = QStringLiteral("削除データを選択して下さい");
const QString kDelAsk = QStringLiteral("削除しますか？");
const QString kDeleted = QStringLiteral("削除しました");

// autoDefault is turned off, so a button does not become the default button just by taking focus.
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

// A label paints its Window colour only with autoFillBackground on; the palette change alone would
// not show.
void setBackground(QLabel *l, const QColor &c)
{
    QPalette p = l->palette();
    p.setColor(QPalette::Window, c);
    l->setPalette(p);
    l->setAutoFillBackground(true);
}

}  // namespace

// The category query gets a transaction of its own on the data module's database. m_store must
// exist before buildUi, because buildUi and buildList read m_store->database().
Tmeisi_toroku::Tmeisi_toroku()
{
    setObjectName(QStringLiteral("meisi_toroku"));
    setWindowTitle(QStringLiteral("名簿登録"));
    fb::Database &db = DataModule1()->IBDatabase1;
    IBTransaction_kanren = std::make_unique<fb::Transaction>(db);
    IBQuery_kanren = std::make_unique<fb::Query>(db, *IBTransaction_kanren);
    m_store = std::make_unique<CardStore>(db);
    buildUi();
    setEnterMovesFocus(true);
}

Tmeisi_toroku::~Tmeisi_toroku() = default;

// Searches the form's editors by object name first, then the list's condition edits; nullptr when
// neither has the name.
QWidget *Tmeisi_toroku::control(const QString &name) const
{
    if (QWidget *w = m_form->editorNamed(name))
        return w;
    for (QLineEdit *e : Edit_ken)
        if (e->objectName() == name)
            return e;
    return nullptr;
}

CardListModel *Tmeisi_toroku::listModel() const { return m_panel->model(); }
CardListFilter *Tmeisi_toroku::listFilter() const { return m_panel->filter(); }
FilterHeader *Tmeisi_toroku::listHeader() const { return m_panel->header(); }
CardListLoader *Tmeisi_toroku::listLoader() const { return m_panel->loader(); }
bool Tmeisi_toroku::isOrdering() const { return m_panel->isOrdering(); }
int Tmeisi_toroku::focusedCard() const { return m_panel->focusedCard(); }

// ---------------------------------------------------------------- layout

void Tmeisi_toroku::buildUi()
{
    m_form = new CardFormWidget(cardfields::Screen::Toroku, this);
    // Joint names are shown only when the database is open and renmei reports them available
    // there.
    m_form->setJointNamesShown(m_store->database().isOpen() && renmei::available(m_store->database()));
    // These are the form's own editors, reached through typed pointers; qobject_cast gives null if
    // an editor is of another type.
    Label_no = qobject_cast<QLabel *>(m_form->numberControl());
    edit_hizuke = qobject_cast<QLineEdit *>(m_form->editor("TOROKUBI"));
    Edit_simei_mae = qobject_cast<QLineEdit *>(m_form->editor("SIMEI_MAE"));
    ComboBox_sex = qobject_cast<QComboBox *>(m_form->editor("SEX"));
    Label_kaisya_zengo_kbn = qobject_cast<QLineEdit *>(m_form->editor("KAISYA_ZENGO"));
    PageControl1 = m_form->pages();
    // pickRequested carries the column whose pick list was asked for; columns not named here are
    // ignored.
    connect(m_form, &CardFormWidget::pickRequested, this, [this](const QByteArray &column) {
        if (column == "TOROKUBI")
            edit_hizukeDblClick();
        else if (column == "KAISYA_SYURUI")
            Edit_kaisya_syuruiClick();
        else if (column == "GYOSYU_NAME")
            Edit_gyosyu_nameClick();
    });
    // Header, form and list stack on the left, with the list taking the spare height; the category
    // panel sits at the right with a fixed width.
    auto *top = new QHBoxLayout(this);
    top->setContentsMargins(4, 4, 4, 4);
    top->setSpacing(6);
    auto *left = new QVBoxLayout;
    left->setSpacing(4);
    left->addWidget(buildHeader());
    left->addWidget(m_form);
    left->addWidget(buildList(), 1);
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
    // Label_no comes from the form and is moved into the header bar; its background tells a new
    // card (kNewColor) from a loaded one.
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
    // Focus leaving 登録 or 削除 reaches eventFilter, which clears the result message.
    Button_toroku->installEventFilter(this);
    Button_del->installEventFilter(this);
    return bar;
}

QWidget *Tmeisi_toroku::buildList()
{
    m_panel = new CardListPanel(CardListPanel::Style::Strip, m_store->database(), this);
    // Assigns the panel's CardListControls part to this screen's base, so Edit_ken, the search
    // buttons and cxGrid1DBTableView1 used below are the panel's widgets.
    static_cast<CardListControls &>(*this) = *m_panel;
    // Two of the condition edits get names of their own for the double-click pick handlers at the
    // end of the file.
    Edit_ken_gyosyu = Edit_ken[5];
    Edit_ken_tel = Edit_ken[6];
    listModel()->setHeading(CardListModel::ColTel, QStringLiteral("会社TEL"));
    connect(SpeedButton_kensaku_jyoken, &QPushButton::clicked, this, &Tmeisi_toroku::SpeedButton_kensaku_jyokenClick);
    connect(SpeedButton_kensaku_subete, &QPushButton::clicked, this, &Tmeisi_toroku::SpeedButton_kensaku_subeteClick);
    // Only a click loads a card: keys, 先頭へ and 最後へ leave the form.
    connect(m_panel, &CardListPanel::cardClicked, this, [this] { cxGrid1DBTableView1CellClick(); });
    return m_panel;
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
    // The tick panel gets the local database only when it is open, otherwise null.
    m_tickPanel = new CategoryTicks(DataModule1()->DBISAMDatabase1.isOpen() ? &DataModule1()->DBISAMDatabase1 : nullptr,
                                    {QStringLiteral("kanren_1"), QStringLiteral("CAT_NO_SENTAKU")}, 35,
                                    CategoryTicks::Cell::NameThenNumber, panel);
    // Two heading pairs (ﾁｪｯｸ, 分類) for the two columns of ticks, which the fixed width below sizes
    // at 170 pixels each plus 12.
    for (int i = 0; i < 2; ++i) {
        m_tickPanel->buttonRow()->addWidget(label(panel, QStringLiteral("ﾁｪｯｸ")));
        m_tickPanel->buttonRow()->addWidget(label(panel, QStringLiteral("分類")), 1);
    }
    m_ticks = m_tickPanel->model();
    cxGrid2 = m_tickPanel->view();
    cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
    v->addWidget(m_tickPanel, 1);
    panel->setFixedWidth(2 * 170 + 12);
    connect(Button_cat_clr, &QPushButton::clicked, this, &Tmeisi_toroku::Button_cat_clrClick);
    return panel;
}

// ---------------------------------------------------------------- opening and closing

void Tmeisi_toroku::FormShow()
{
    // Opening starts from all cards at the top, a new card with an empty number, a cleared date
    // and the form's first page.
    itiran_koumoku = search::kItiranKoumoku;
    iti_m_no = 0;
    m_panel->run({search::torokuAllCards(), {}}, iti_m_no);
    setLabelNo(0);
    // Label_no is empty here, so the category query runs with a null card number.
    Common_kanren_edit();
    edit_hizuke->clear();
    PageControl1->setCurrentIndex(0);
    Edit_simei_mae->setFocus();
}

void Tmeisi_toroku::FormClose()
{
    // Stops the list's background reading before closing the local tick table and dropping the
    // category query's snapshot.
    m_panel->stop();
    m_tickPanel->closeTable();
    IBTransaction_kanren->rollback();
}

bool Tmeisi_toroku::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    if (t == QEvent::FocusOut && watched == Button_toroku)
        Button_torokuExit();
    if (t == QEvent::FocusOut && watched == Button_del)
        Button_delExit();
    // Every event is passed on to Screen's filter; the focus checks above only add the message
    // clearing.
    return Screen::eventFilter(watched, event);
}

// ---------------------------------------------------------------- list

// The last read again (a statement or the any-field words), standing on
// the first card numbered at least iti_m_no. A failing read leaves the
// list empty; the form and ticks stay.
void Tmeisi_toroku::Common_Itiran_kensaku_ctrl() { m_panel->refresh(iti_m_no); }

void Tmeisi_toroku::SpeedButton_kensaku_jyokenClick()
{
    // The builder refuses a character the roster cannot hold before it
    // becomes the list statement that every later refresh runs.
    const search::Statement s = search::torokuConditionSearch(m_panel->conditionTexts());
    // Standing on the first card numbered at least 0 puts a new search at the top of its result.
    iti_m_no = 0;
    m_panel->run({s, {}}, iti_m_no);
}

void Tmeisi_toroku::SpeedButton_jyoken_clrClick() { m_panel->clearConditions(); }

void Tmeisi_toroku::SpeedButton_kensaku_subeteClick()
{
    // Shows every card, from the top.
    iti_m_no = 0;
    m_panel->run({search::torokuAllCards(), {}}, iti_m_no);
}

void Tmeisi_toroku::SpeedButton_kensaku_zenClick()
{
    // Like the other searches, the any-field search starts at the top of its result.
    iti_m_no = 0;
    m_panel->runAnyField(iti_m_no);
}

// before_page moves to the list's first row and next_page to its last; neither loads a card into
// the form.
void Tmeisi_toroku::SpeedButton_before_pageClick() { m_panel->first(); }
void Tmeisi_toroku::SpeedButton_next_pageClick() { m_panel->last(); }

// ---------------------------------------------------------------- the card form

QStringList Tmeisi_toroku::formTexts() const { return m_form->texts(); }

void Tmeisi_toroku::setFormTexts(const QStringList &texts) { m_form->setTexts(texts); }

// 0 stands for a new card: empty text and kNewColor. Any other number is shown with kLoadedColor.
// The empty text is what saving and deleting test.
void Tmeisi_toroku::setLabelNo(int mNo)
{
    Label_no->setText(mNo ? QString::number(mNo) : QString());
    setBackground(Label_no, mNo ? kLoadedColor : kNewColor);
}

void Tmeisi_toroku::cxGrid1DBTableView1CellClick()
{
    // A card number of 0 with no current row means nothing is selected, so nothing is loaded.
    const int mNo = focusedCard();
    if (mNo == 0 && !cxGrid1DBTableView1->currentIndex().isValid())
        return;
    Common_Itiran_Sentaku_Edit(mNo);
}

void Tmeisi_toroku::Common_Itiran_Sentaku_Edit(int mNo)
{
    // The number is set only after the read, so a read that throws leaves Label_no and the ticks
    // as they were.
    m_form->showRecord(m_form->loadCard(*m_store, mNo));
    setLabelNo(mNo);
    Common_kanren_edit();
}

void Tmeisi_toroku::Common_kanren_edit()
{
    // Closed and rolled back first, so every read starts from a fresh snapshot even if an earlier
    // one was left open.
    IBQuery_kanren->close();
    IBTransaction_kanren->rollback();
    IBQuery_kanren->setSql(QStringLiteral("select * from Kanren_Itiran_QUERY(:prm_m_no);"));
    const QString no = Label_no->text();
    // An empty Label_no (a new card) passes a null card number to the procedure.
    IBQuery_kanren->setParam(QStringLiteral("prm_m_no"), no.isEmpty() ? QVariant() : QVariant(no.toInt()));
    IBQuery_kanren->exec();
    const int cCat = IBQuery_kanren->columnIndex(QStringLiteral("CAT_NO_MAST"));
    const int cName = IBQuery_kanren->columnIndex(QStringLiteral("CAT_NAME"));
    const int cSel = IBQuery_kanren->columnIndex(QStringLiteral("CAT_NO_SENTAKU"));
    QVector<CheckGridItem> items;
    int ticked = 0;
    while (IBQuery_kanren->next()) {
        CheckGridItem it;
        it.no = IBQuery_kanren->value(cCat).toInt();
        it.name = IBQuery_kanren->text(cName);
        it.checked = IBQuery_kanren->value(cSel).toInt() != 0;
        // Counts the checked rows for the ﾁｪｯｸ済数 label.
        ticked += it.checked ? 1 : 0;
        items.append(it);
    }
    IBQuery_kanren->close();
    // Rolled back as soon as the rows are read, so no snapshot stays open while the user types.
    IBTransaction_kanren->rollback();
    // The local table keeps card numbers in 16 bits; a larger one is left out.
    const int m = no.toInt();
    // For example, card 40000 gets a null M_NO. An empty label gives toInt 0, which also gets
    // null.
    const QVariant mNo = m > 0 && m <= 32767 ? QVariant(m) : QVariant();
    // Each item becomes one local row. CAT_NO_SENTAKU_MAE keeps the tick as it was loaded beside
    // the current CAT_NO_SENTAKU.
    m_tickPanel->setItems(items, [&mNo](const CheckGridItem &it) -> LocalValues {
        return {{QStringLiteral("CAT_NO_MAST"), it.no},
                {QStringLiteral("CAT_NAME"), it.name},
                {QStringLiteral("M_NO"), mNo},
                {QStringLiteral("CAT_NO_SENTAKU"), it.checked},
                {QStringLiteral("CAT_NO_SENTAKU_MAE"), it.checked}};
    });
    Label_chk_su->setText(QString::number(ticked));
    m_tickPanel->showFirstTicked(int(items.size()) - 1);
}

QList<int> Tmeisi_toroku::tickedCategories() const { return m_tickPanel->ticked(); }

void Tmeisi_toroku::Button_cat_clrClick() { m_tickPanel->clearTicks(); }

void Tmeisi_toroku::focusSei() { m_form->focusFirst(); }

void Tmeisi_toroku::Button_sinkiClick()
{
    // 新規 clears only the number, so the next 登録 adds a card; the typed fields stay, and the date
    // becomes today.
    setLabelNo(0);
    edit_hizuke->setText(cardform::formatDate(QDate::currentDate()));
    focusSei();
}

void Tmeisi_toroku::Button_clrClick()
{
    // 入力ｸﾘｱ keeps Label_no, so a later 登録 still updates the loaded card.
    m_form->clearTexts();
    focusSei();
}

// ---------------------------------------------------------------- save and delete

void Tmeisi_toroku::Button_torokuClick()
{
    // Add or update is decided only by whether Label_no is empty.
    const bool add = Label_no->text().isEmpty();
    if (!Prompter::instance().ask(add ? kAddAsk : kUpdateAsk))
        return;
    // Everything typed is checked before a number is taken or a row written.
    const std::optional<QList<renmei::Name>> names = m_form->changedJointNames();
    // also stays empty unless the joint names changed. When set, the store calls it with its
    // transaction and the card number, so the names are written with the card.
    CardStore::InSameTx also;
    if (names)
        also = [&](fb::Transaction &tx, int number) { renmei::writeIn(m_store->database(), tx, number, *names); };
    CardStore::Saved s;
    if (add) {
        // For an add only, an empty KAISYA_ZENGO is set to "0" on the screen before the record is
        // built.
        if (Label_kaisya_zengo_kbn->text().isEmpty())
            Label_kaisya_zengo_kbn->setText(QStringLiteral("0"));
        // A new record is built with number 0; the number the store gives comes back in s.number.
        const card::Record r = cardform::toRecord(m_form->texts(), 0);
        // A duplicate the user does not choose to add stops the save before anything is written.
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
    // After either save the number goes back to empty, so the texts still on the form would be
    // added as a new card at the next 登録.
    Label_msg->setText(s.added ? kAdded : kUpdated);
    setLabelNo(0);
    // The list read again stands on the saved card.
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
        // Tells which card was written (for example "No.12 は登録済みです"), followed by the read error's
        // message in brackets.
        Prompter::instance().info(QStringLiteral("%1が、一覧表を読み直せませんでした。全て表示で表示し直してください。\n（%2）")
                                      .arg(done, e.message()));
    }
}

bool Tmeisi_toroku::Common_tyofuku_chk(const card::Record &r)
{
    // Returns true only for the Add answer. Open loads the existing card into the form and selects
    // its list row. Any other answer only stops the save.
    const tyofuku::Answer a = tyofuku::ask(m_store->database(), r, true);
    if (a.kind == tyofuku::Answer::Add)
        return true;
    if (a.kind == tyofuku::Answer::Open) {
        Common_Itiran_Sentaku_Edit(a.mNo);
        const int row = listFilter()->proxyRow(listModel()->rowOf(a.mNo));
        // proxyRow is negative when the card is not in the list or is filtered out, and then the
        // selection stays.
        if (row >= 0)
            cxGrid1DBTableView1->setCurrentIndex(listFilter()->index(row, 0));
    }
    return false;
}

void Tmeisi_toroku::Button_delClick()
{
    // Deleting needs a loaded card, because only a loaded card has a number in Label_no.
    if (Label_no->text().isEmpty()) {
        Prompter::instance().info(kDelNone);
        return;
    }
    if (!Prompter::instance().ask(kDelAsk))
        return;
    const int mNo = Label_no->text().toInt();
    m_store->deleteCard(mNo);
    Label_msg->setText(kDeleted);
    // Standing on the deleted number puts the list on the next card after it; deleting 57, for
    // example, lands on the first card numbered above 57.
    iti_m_no = mNo;
    setLabelNo(0);
    refreshAfterWrite(QStringLiteral("No.%1 は削除済みです").arg(mNo));
}

// Leaving either button clears 追加しました or 削除しました, so the message shows only until focus moves on.
void Tmeisi_toroku::Button_torokuExit() { Label_msg->clear(); }
void Tmeisi_toroku::Button_delExit() { Label_msg->clear(); }

// ---------------------------------------------------------------- pick lists

void Tmeisi_toroku::edit_hizukeDblClick()
{
    // The date picker starts from the current text; a cancel leaves the field unchanged.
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
    // A cancelled pick, or one with an empty company type, leaves both fields as they were.
    if (!pick || pick->syurui.isEmpty())
        return;
    m_form->setText("KAISYA_SYURUI", pick->syurui);
    // The type's zengo value goes into KAISYA_ZENGO as text, together with the type.
    m_form->setText("KAISYA_ZENGO", QString::number(pick->zengo));
}

void Tmeisi_toroku::Edit_ken_gyosyuDblClick() { m_panel->pickGyosyuCondition(); }
void Tmeisi_toroku::Edit_ken_telDblClick() { m_panel->pickTelCondition(); }

// A static registrar enters the screen under meisi_toroku when the program starts; the factory
// makes a new Tmeisi_toroku each time it is called.
static const ScreenRegistrar reg(QStringLiteral("meisi_toroku"), [] { return new Tmeisi_toroku; });
