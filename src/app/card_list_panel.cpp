/*
 * Builds the card list that both card screens share and runs its reads. The constructor sets up a
 * CardListModel behind a CardListFilter proxy, shown by one QTableView, and a CardListLoader that
 * fills the model in blocks and reports the count, the end of a read and any failure back to the
 * panel. A read starts in run (a search statement) or in refresh (any-field words, found in one
 * pass). Both reset the highlights and the filters first, and standOn then focuses the requested
 * card. Ordering by a heading runs on its own QThread against a snapshot of one column, and a
 * generation counter, raised by every read and every ordering, drops results that arrive too late.
 * Several actions wait for the whole result first (最後へ, select-all or End, the value filter popup)
 * so that they see every row.
 */
#include "card_list_panel.h"

#include "app/anysearch_run.h"
#include "app/application.h"
#include "app/imemode.h"
#include "app/picklists.h"
#include "app/prompter.h"
#include "app/syokai_widgets.h"
#include "db/anysearch_data.h"
#include "db/cardlist.h"
#include "db/firebird.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// Rows a read shows before it returns to the event loop (a screenful).
constexpr int kFirstRows = 50;

// One condition edit: its object name, the caption shown above it (Box layout only), the input
// mode set on it, and its column stretch in the Box grid.
struct Condition {
    const char *name;
    const char *caption;  // over the edit in the condition box
    ImeMode ime;
    int stretch;
};
// Indexed like Edit_ken: entry i builds Edit_ken[i], conditionTexts returns the texts in this
// order, and the Strip layout places entry i over list column i + 1.
const Condition kConditions[search::kConditionCount] = {
    {"Edit_ken_sei", "姓", ImeMode::Hiragana, 3},
    {"Edit_ken_mei", "名", ImeMode::Hiragana, 3},
    {"Edit_ken_si", "市郡(会社)", ImeMode::Hiragana, 4},
    {"Edit_ken_tyo", "町村(会社)", ImeMode::Hiragana, 4},
    {"Edit_ken_kaisya", "会社名", ImeMode::Hiragana, 5},
    {"Edit_ken_gyosyu", "業種(※)", ImeMode::Hiragana, 4},
    {"Edit_ken_tel", "会社TEL(※)", ImeMode::Off, 4},
    {"Edit_ken_yomi", "名前読み", ImeMode::HalfKatakana, 4},
};
// Positions of 業種 and 会社TEL in kConditions; only these two edits open pick lists on a
// double-click.
constexpr int kGyosyu = 5;
constexpr int kTel = 6;

// autoDefault is off so that Enter in a condition edit does not press the nearest button; the hint
// is used both as the tooltip and as the status-bar text.
QPushButton *makeButton(const char *name, const QString &caption, const QString &hint, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    b->setStatusTip(hint);
    b->setAutoDefault(false);
    return b;
}

QLabel *boldLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

}  // namespace

CardListPanel::CardListPanel(Style style, fb::Database &db, QWidget *parent)
    : QWidget(parent), m_style(style), m_db(db)
{
    setObjectName(QStringLiteral("card_list_panel"));
    m_list = new CardListModel(this);
    m_filter = new CardListFilter(this);
    m_filter->setSourceModel(m_list);
    // The loader writes straight into m_list. countReady refreshes 件数, and finished calls
    // applyOrder, which does nothing while loading, so a chosen order is applied once all rows are
    // in.
    m_loader = new CardListLoader(m_list, this);
    connect(m_loader, &CardListLoader::countReady, this, &CardListPanel::showCount);
    connect(m_loader, &CardListLoader::finished, this, &CardListPanel::applyOrder);
    connect(m_loader, &CardListLoader::failed, this,
            [](const QString &message, const QString &details) { Prompter::instance().error(message, details); });

    SpeedButton_kensaku_jyoken = makeButton("SpeedButton_kensaku_jyoken",
                                            style == Style::Strip ? QStringLiteral("条件検索") : QStringLiteral("検索開始"),
                                            QStringLiteral("入力されている検索条件で検索を開始します"), this);
    SpeedButton_jyoken_clr = makeButton("SpeedButton_jyoken_clr", QStringLiteral("条件ｸﾘｱ"),
                                        QStringLiteral("検索条件をクリアします"), this);
    SpeedButton_kensaku_subete = makeButton("SpeedButton_kensaku_subete", QStringLiteral("全て表示"),
                                            QStringLiteral("登録内容全てを一覧表示します"), this);
    SpeedButton_before_page = makeButton("SpeedButton_before_page", QStringLiteral("先頭へ"),
                                         QStringLiteral("先頭行へ位置づけします"), this);
    SpeedButton_next_page = makeButton("SpeedButton_next_page", QStringLiteral("最後へ"),
                                       QStringLiteral("最終行へ位置づけします"), this);
    // The edits and buttons are created with the panel as their parent; buildStrip or buildBox
    // then moves them into their own container.
    for (int i = 0; i < search::kConditionCount; ++i) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(kConditions[i].name));
        setImeMode(e, kConditions[i].ime);
        Edit_ken[i] = e;
    }
    Edit_ken[kGyosyu]->setToolTip(QStringLiteral("ダブルクリックで業種選択"));
    Edit_ken[kTel]->setToolTip(QStringLiteral("ダブルクリックでTEL選択"));
    // Only these two edits are watched, for the double-click that eventFilter handles.
    Edit_ken[kGyosyu]->installEventFilter(this);
    Edit_ken[kTel]->installEventFilter(this);
    connect(SpeedButton_jyoken_clr, &QPushButton::clicked, this, &CardListPanel::clearConditions);
    connect(SpeedButton_before_page, &QPushButton::clicked, this, &CardListPanel::first);
    connect(SpeedButton_next_page, &QPushButton::clicked, this, &CardListPanel::last);

    // buildList must run before buildStrip, because buildStrip connects to m_header and to the
    // table's scroll bar, and both are created here.
    buildList();
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(3);
    // The table takes all spare height (stretch 1) under the condition area.
    v->addWidget(style == Style::Strip ? buildStrip() : buildBox());
    v->addWidget(cxGrid1DBTableView1, 1);
}

// stop waits for a running ordering thread, so none is still working when the panel goes away.
CardListPanel::~CardListPanel() { stop(); }

// ---------------------------------------------------------------- layout

QWidget *CardListPanel::buildAnyFieldRow(QWidget *parent)
{
    // Both layouts use this row. Enter in the edit and the button both call runAnyField with no
    // card to stand on, so the first row gets the focus.
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    auto *cap = new QLabel(QStringLiteral("全項目"), row);
    Edit_ken_zen = new QLineEdit(row);
    Edit_ken_zen->setObjectName(QStringLiteral("Edit_ken_zen"));
    Edit_ken_zen->setPlaceholderText(QStringLiteral("どの項目からでも（空白で区切って複数の言葉）"));
    Edit_ken_zen->setToolTip(QStringLiteral("名前、読み、会社、所属、役職、住所、電話、mail、メモ、分類のどこかに含むカードを探します。"
                                            "全角半角、かなカナ、大文字小文字、長音や空白、電話番号の区切りの違いは問いません"));
    setImeMode(Edit_ken_zen, ImeMode::Hiragana);
    cap->setBuddy(Edit_ken_zen);
    CheckBox_itaiji = new QCheckBox(QStringLiteral("異体字も"), row);
    CheckBox_itaiji->setObjectName(QStringLiteral("CheckBox_itaiji"));
    CheckBox_itaiji->setToolTip(QStringLiteral("髙と高、﨑と崎、齋と斎のような異体字を同じ字として探します"));
    // Variant matching starts on; runAnyField reads the box at each search into m_variants.
    CheckBox_itaiji->setChecked(true);
    SpeedButton_kensaku_zen = makeButton("SpeedButton_kensaku_zen", QStringLiteral("全項目検索"),
                                         QStringLiteral("入力した言葉をすべて含むカードを、全ての項目から探します"), row);
    h->addWidget(cap);
    h->addWidget(Edit_ken_zen, 1);
    h->addWidget(CheckBox_itaiji);
    h->addWidget(SpeedButton_kensaku_zen);
    connect(SpeedButton_kensaku_zen, &QPushButton::clicked, this, [this] { runAnyField(); });
    connect(Edit_ken_zen, &QLineEdit::returnPressed, this, [this] { runAnyField(); });
    return row;
}

QWidget *CardListPanel::buildStrip()
{
    auto *box = new QWidget(this);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto *line = new QHBoxLayout;
    line->addWidget(boldLabel(QStringLiteral("<名簿データ選択>"), box));
    line->addSpacing(10);
    for (QPushButton *b : {SpeedButton_kensaku_jyoken, SpeedButton_jyoken_clr, SpeedButton_kensaku_subete,
                           SpeedButton_before_page, SpeedButton_next_page})
        line->addWidget(b);
    line->addSpacing(16);
    line->addWidget(buildAnyFieldRow(box), 1);
    v->addLayout(line);

    // The edits stand above the list columns they filter.
    m_strip = new QWidget(box);
    m_strip->setObjectName(QStringLiteral("condition_strip"));
    m_stripCaption = new QLabel(QStringLiteral("条件→"), m_strip);
    m_stripCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The edits get no layout: placeConditionEdits sets their geometry by hand so that they follow
    // the header sections.
    for (QLineEdit *e : Edit_ken)
        e->setParent(m_strip);
    // One pixel of room above and below an edit; placeConditionEdits matches this with height - 2
    // at y = 1.
    m_strip->setFixedHeight(Edit_ken[0]->sizeHint().height() + 2);
    // Watched for Resize, so that the edits are placed again when the strip changes width.
    m_strip->installEventFilter(this);
    v->addWidget(m_strip);
    // Section resizes, header geometry changes and horizontal scrolling all move the columns, so
    // each of them places the edits again.
    connect(m_header, &QHeaderView::sectionResized, this, &CardListPanel::placeConditionEdits);
    connect(m_header, &QHeaderView::geometriesChanged, this, &CardListPanel::placeConditionEdits);
    connect(cxGrid1DBTableView1->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &CardListPanel::placeConditionEdits);
    return box;
}

QWidget *CardListPanel::buildBox()
{
    auto *outer = new QWidget(this);
    auto *v = new QVBoxLayout(outer);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(3);
    auto *box = new QGroupBox(QStringLiteral("<条件検索>"), outer);
    box->setObjectName(QStringLiteral("GroupBox_jyoken"));
    auto *g = new QGridLayout(box);
    g->setContentsMargins(6, 4, 6, 3);
    g->setHorizontalSpacing(4);
    g->setVerticalSpacing(1);
    const QString plain = QStringLiteral("font-weight: normal; color: black;");
    // Grid row 0 holds the captions and row 1 the edits, one grid column per condition (0–7),
    // weighted by the table's stretches; columns 8 and 9 take the note and the two buttons.
    for (int i = 0; i < search::kConditionCount; ++i) {
        auto *cap = new QLabel(QString::fromUtf8(kConditions[i].caption), box);
        cap->setStyleSheet(plain);
        Edit_ken[i]->setParent(box);
        cap->setBuddy(Edit_ken[i]);
        g->addWidget(cap, 0, i);
        g->addWidget(Edit_ken[i], 1, i);
        g->setColumnStretch(i, kConditions[i].stretch);
    }
    SpeedButton_kensaku_jyoken->setParent(box);
    SpeedButton_jyoken_clr->setParent(box);
    SpeedButton_kensaku_jyoken->setStyleSheet(QStringLiteral("font-weight: bold; color: black;"));
    SpeedButton_jyoken_clr->setStyleSheet(plain);
    g->addWidget(SpeedButton_kensaku_jyoken, 1, 8);
    g->addWidget(SpeedButton_jyoken_clr, 1, 9);
    auto *note = new QLabel(QStringLiteral("※:ﾀﾞﾌﾞﾙｸﾘｯｸで入力補助表示"), box);
    note->setObjectName(QStringLiteral("Label_chui"));
    note->setStyleSheet(QStringLiteral("font-weight: normal; color: #555;"));
    g->addWidget(note, 0, 8, 1, 2, Qt::AlignLeft | Qt::AlignBottom);
    QWidget *any = buildAnyFieldRow(box);
    any->setStyleSheet(plain);
    SpeedButton_kensaku_zen->setStyleSheet(QStringLiteral("font-weight: bold; color: black;"));
    // The any-field row spans all ten grid columns under the conditions.
    g->addWidget(any, 2, 0, 1, 10);
    v->addWidget(box);

    auto *bar = new QWidget(outer);
    m_bar = new QHBoxLayout(bar);
    m_bar->setContentsMargins(0, 0, 0, 0);
    m_bar->setSpacing(4);
    // The move buttons and 全て表示 go to a separate bar; m_bar stays open for the buttons a screen
    // adds through buttonBar.
    for (QPushButton *b : {SpeedButton_before_page, SpeedButton_next_page, SpeedButton_kensaku_subete}) {
        b->setParent(bar);
        m_bar->addWidget(b);
    }
    v->addWidget(bar);
    return outer;
}

void CardListPanel::buildList()
{
    cxGrid1DBTableView1 = new QTableView(this);
    cxGrid1DBTableView1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    m_header = new FilterHeader(cxGrid1DBTableView1);
    cxGrid1DBTableView1->setHorizontalHeader(m_header);
    // The view shows the filter proxy, so a view row must be mapped through sourceRow before
    // m_list is asked for its card number.
    cxGrid1DBTableView1->setModel(m_filter);
    cxGrid1DBTableView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1DBTableView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // 照会 (Box) lets several rows be selected for selectedCardNumbers; 登録 (Strip) allows one.
    cxGrid1DBTableView1->setSelectionMode(m_style == Style::Box ? QAbstractItemView::ExtendedSelection
                                                                : QAbstractItemView::SingleSelection);
    cxGrid1DBTableView1->setAlternatingRowColors(true);
    cxGrid1DBTableView1->setWordWrap(false);
    cxGrid1DBTableView1->verticalHeader()->hide();
    cxGrid1DBTableView1->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 5);
    cxGrid1DBTableView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One width per model column. In Strip style, column 0 lies under the strip caption and
    // columns 1–8 under the eight condition edits.
    const int widths[CardListModel::ColumnCount] = {56, 84, 84, 112, 112, 170, 100, 112, 140};
    for (int c = 0; c < CardListModel::ColumnCount; ++c) {
        cxGrid1DBTableView1->setColumnWidth(c, widths[c]);
        // Only the columns that CardListModel allows get a filter button in the header.
        m_header->setFilterable(c, CardListModel::hasValueFilter(c));
    }
    // 会社名 takes what the window leaves, so that the last column (名前読み)
    // stays whole on a 1366-wide screen.
    m_header->setSectionResizeMode(CardListModel::ColKaisya, QHeaderView::Stretch);
    m_matchDelegate = new MatchDelegate(cxGrid1DBTableView1);
    cxGrid1DBTableView1->setItemDelegate(m_matchDelegate);
    m_header->setSectionsClickable(true);
    connect(m_header, &FilterHeader::filterButtonClicked, this, &CardListPanel::showFilterPopup);
    connect(m_header, &QHeaderView::sectionClicked, this, &CardListPanel::orderByColumn);
    // A click on empty space gives an invalid index and emits nothing.
    connect(cxGrid1DBTableView1, &QTableView::clicked, this, [this](const QModelIndex &i) {
        if (i.isValid())
            emit cardClicked(m_list->mNo(m_filter->sourceRow(i.row())));
    });
    // Watched for Enter and for the keys that reach the end of the list.
    cxGrid1DBTableView1->installEventFilter(this);
}

void CardListPanel::placeConditionEdits()
{
    // Box style has no strip (m_strip stays null), so there is nothing to place.
    if (!m_strip)
        return;
    QTableView *v = cxGrid1DBTableView1;
    const int x0 = v->viewport()->x();
    const int h = m_strip->height() - 2;
    // Example: with no scrolling, a section at viewport position 56 and 84 wide gives the edit x =
    // x0 + 56 and width 83, leaving a one-pixel gap. Scrolled 100 pixels right, it starts at x0 -
    // 44 and stays visible because part of it is still inside the strip.
    auto place = [&](QWidget *w, int section) {
        const int x = x0 + m_header->sectionViewportPosition(section);
        const int wd = m_header->sectionSize(section);
        w->setGeometry(x, 1, std::max(0, wd - 1), h);
        // Hidden once the section lies wholly left or right of the strip.
        w->setVisible(x + wd > 0 && x < m_strip->width());
    };
    // The 条件→ caption sits over column 0, and edit i over column i + 1.
    place(m_stripCaption, 0);
    for (int i = 0; i < search::kConditionCount; ++i)
        place(Edit_ken[i], i + 1);
}

bool CardListPanel::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    if (watched == m_strip && t == QEvent::Resize)
        placeConditionEdits();
    if (watched == cxGrid1DBTableView1 && t == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        // Enter on the focused row loads its card, where the screen asks for it.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier &&
            isSignalConnected(QMetaMethod::fromSignal(&CardListPanel::cardActivated))) {
            MeisiApplication::guarded([this] {
                // focusedCard gives 0 when no row is current, and then nothing is emitted.
                if (const int n = focusedCard())
                    emit cardActivated(n);
            });
            return true;
        }
        // Selecting all rows and going to the end take the whole result.
        if (k->matches(QKeySequence::SelectAll) || k->matches(QKeySequence::MoveToEndOfDocument) ||
            k->matches(QKeySequence::SelectEndOfDocument) || k->key() == Qt::Key_End)
            MeisiApplication::guarded([this] { waitForWholeList(); });
    }
    // Double-clicks on the 業種 and TEL edits open their pick lists and are consumed.
    if (t == QEvent::MouseButtonDblClick) {
        if (watched == Edit_ken[kGyosyu]) {
            pickGyosyuCondition();
            return true;
        }
        if (watched == Edit_ken[kTel]) {
            pickTelCondition();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- conditions

QStringList CardListPanel::conditionTexts() const
{
    // One entry per condition in Edit_ken order, empty texts included.
    QStringList texts;
    for (QLineEdit *e : Edit_ken)
        texts << e->text();
    return texts;
}

void CardListPanel::clearConditions()
{
    for (QLineEdit *e : Edit_ken)
        e->clear();
}

void CardListPanel::pickGyosyuCondition()
{
    // The current text is passed as the starting value; an empty optional (nothing picked) leaves
    // the edit as it was.
    if (const std::optional<QString> out = picklists::pickGyosyu(Edit_ken[kGyosyu]->text()))
        Edit_ken[kGyosyu]->setText(*out);
}

void CardListPanel::pickTelCondition()
{
    if (const std::optional<QString> out = picklists::pickTel(Edit_ken[kTel]->text()))
        Edit_ken[kTel]->setText(*out);
}

// ---------------------------------------------------------------- reading

void CardListPanel::resetForRead()
{
    // The inquiry list starts each search unfiltered; registration keeps
    // the filters through the reads that follow its saves.
    if (m_style == Style::Box) {
        m_filter->clearValueFilters();
        for (int c = 0; c < CardListModel::ColumnCount; ++c)
            m_header->setFilterActive(c, false);
    }
    // Both styles drop the any-field highlighting and the per-card match fields of the last read.
    m_matchDelegate->setWords({}, false);
    m_matchFields.clear();
    // Raising the generation makes an ordering thread still working on the previous rows drop its
    // result when it finishes.
    ++m_sortGen;
}

void CardListPanel::run(const search::Search &s, int atCard)
{
    m_search = s;
    // Clearing the words makes refresh repeat this statement rather than the last any-field
    // search.
    m_words.clear();
    resetForRead();
    m_loader->setConnection(m_db);
    m_loader->start(s);
    // The first screenful at once; a statement the database refuses ends
    // here with the list empty and the count as it was.
    m_loader->waitForRows(kFirstRows);
    // showCount leaves 件数 empty while the loader's total is not yet known.
    showCount();
    // standOn may wait for more rows when atCard lies beyond the first screenful.
    standOn(atCard);
}

bool CardListPanel::runAnyField(int atCard)
{
    // An empty word list stops here with a prompt and the focus back on the box; the previous
    // words and list stay as they were.
    const QList<anysearch::Word> words = anysearch::parseWords(Edit_ken_zen->text());
    if (words.isEmpty()) {
        Prompter::instance().info(QStringLiteral("探す言葉を入力して下さい"));
        Edit_ken_zen->setFocus();
        return false;
    }
    // Words and the variant choice are kept so that a later refresh repeats the same search.
    m_words = words;
    m_variants = CheckBox_itaiji->isChecked();
    refresh(atCard);
    return true;
}

void CardListPanel::refresh(int atCard)
{
    // No words means the last search was a statement, so run repeats it.
    if (m_words.isEmpty()) {
        run(m_search, atCard);
        return;
    }
    // A statement read still loading is stopped before the list is cleared, so its rows do not mix
    // into the any-field result.
    m_loader->stop();
    resetForRead();
    m_list->clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard restores the cursor on every way out, including the early return and a throw.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    // The one place the any-field search is asked (its first read of the
    // roster runs on a thread of its own, and can be stopped).
    const std::optional<std::vector<anysearch::Hit>> found = anysearch::findOnScreen(this, m_db, m_words, m_variants);
    // No result: the list stays empty and both count texts are blanked.
    if (!found) {
        emit countChanged(QString(), QString());
        return;
    }
    const std::vector<anysearch::Hit> &hits = *found;
    const anysearch::Data &data = anysearch::dataFor(m_db.databaseName());
    m_matchFields.reserve(qsizetype(hits.size()));
    // Each hit's field set, keyed by card number, feeds the 一致した項目 column through describeFields;
    // a card missing from the map yields a default-constructed value.
    for (const anysearch::Hit &h : hits)
        m_matchFields.insert(h.no, h.fields);
    m_list->setMatchColumn(QStringLiteral("一致した項目"),
                           [this](int no) { return anysearch::describeFields(m_matchFields.value(no)); });
    cxGrid1DBTableView1->setColumnWidth(CardListModel::ColMatch, 150);
    m_matchDelegate->setWords(m_words, m_variants);
    // All hits are appended at once rather than through the loader; showCount then takes the
    // list's row count as the total.
    m_list->append(data.rows(hits, 0, hits.size()));
    showCount();
    standOn(atCard);
    // Applies the last heading order, if one was chosen, to the new rows.
    applyOrder();
}

void CardListPanel::standOn(int atCard)
{
    // The rows come in card number order: wait for the card or the end.
    if (atCard > 0)
        while (m_loader->isLoading() && (m_list->rowCount() == 0 || m_list->mNo(m_list->rowCount() - 1) < atCard))
            m_loader->waitForRows(m_list->rowCount() + 1);
    const int rows = m_filter->rowCount();
    if (rows == 0)
        return;
    // The shown row of the smallest card number not below atCard (the list
    // may stand in another order), else the last row.
    int at = rows - 1;
    int best = std::numeric_limits<int>::max();
    // Example: shown numbers 30, 150 and 125 with atCard 120 give best 125 on row 2. With atCard
    // 200 no number qualifies, and the last row stays chosen.
    if (atCard > 0) {
        for (int r = 0; r < rows; ++r) {
            const int n = m_list->mNo(m_filter->sourceRow(r));
            if (n >= atCard && n < best) {
                best = n;
                at = r;
            }
        }
    } else {
        at = 0;
    }
    // A proxy index, so the selection follows the filtered and ordered view.
    const QModelIndex idx = m_filter->index(at, 0);
    cxGrid1DBTableView1->selectionModel()->setCurrentIndex(idx,
                                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The first row scrolls to the top; any other row is centred in the view.
    if (at == 0)
        cxGrid1DBTableView1->scrollToTop();
    else
        cxGrid1DBTableView1->scrollTo(idx, QAbstractItemView::PositionAtCenter);
}

void CardListPanel::showCount()
{
    bool filtered = false;
    // Example: a search of 1200 cards narrowed by a value filter to 35 rows emits 35 as the text
    // and the 1200 total in the tip; unfiltered, the text is the total and the tip is empty.
    for (int c = 0; c < CardListModel::ColumnCount; ++c)
        filtered = filtered || m_filter->isFiltered(c);
    std::optional<qint64> all;
    // After an any-field search the list holds every hit, so its row count is the total; otherwise
    // the loader's count is used once it is known.
    if (!m_words.isEmpty())
        all = m_list->rowCount();
    else if (m_loader->countKnown())
        all = m_loader->count();
    if (!all) {
        emit countChanged(QString(), QString());
        return;
    }
    // 件数 follows what the list shows; the search's count stays in the tip.
    emit countChanged(search::formatCount(filtered ? m_filter->rowCount() : *all),
                      filtered ? QStringLiteral("絞り込み中（検索結果 %1 件）").arg(search::formatCount(*all)) : QString());
}

void CardListPanel::stop()
{
    m_loader->stop();
    // Blocks until the ordering thread ends; its finished handler, queued to this thread, clears
    // m_sortThread later.
    if (m_sortThread)
        m_sortThread->wait();
}

void CardListPanel::waitForWholeList()
{
    // Returns at once when nothing is loading, as after a finished read or an any-field search.
    if (!m_loader->isLoading())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    m_loader->waitForEnd();
}

// ---------------------------------------------------------------- moving, filtering, ordering

void CardListPanel::first()
{
    // An empty view has no row to focus, so the request is ignored.
    if (m_filter->rowCount() == 0)
        return;
    const QModelIndex i = m_filter->index(0, 0);
    cxGrid1DBTableView1->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    cxGrid1DBTableView1->scrollTo(i);
}

void CardListPanel::last()
{
    // The whole result is loaded first; otherwise the last row would only be the last one loaded
    // so far.
    waitForWholeList();
    if (m_filter->rowCount() == 0)
        return;
    const QModelIndex i = m_filter->index(m_filter->rowCount() - 1, 0);
    cxGrid1DBTableView1->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    cxGrid1DBTableView1->scrollTo(i);
}

void CardListPanel::showFilterPopup(int column, const QPoint &pos)
{
    if (!CardListModel::hasValueFilter(column))
        return;
    // Waiting for the whole list makes the popup offer every distinct value of the result, not
    // only those of the rows loaded so far.
    waitForWholeList();
    const QStringList current = m_filter->valueFilter(column);
    // Values already filtered on start out ticked.
    auto *popup = new ValueFilterPopup(m_filter->distinctValues(column), QSet<QString>(current.begin(), current.end()), this);
    popup->setObjectName(QStringLiteral("filter_popup"));
    connect(popup, &ValueFilterPopup::applied, this, [this, column](const QSet<QString> &ticked) {
        // Unticking every value clears the filter instead of filtering down to nothing; the
        // heading's marker and 件数 follow the change.
        if (ticked.isEmpty())
            m_filter->clearValueFilter(column);
        else
            m_filter->setValueFilter(column, QStringList(ticked.begin(), ticked.end()));
        m_header->setFilterActive(column, m_filter->isFiltered(column));
        showCount();
    });
    popup->move(pos);
    popup->show();
}

void CardListPanel::orderByColumn(int column)
{
    if (column < 0 || column >= m_list->columnCount())
        return;
    // Example: the first click on column 3 sorts ascending, the next descending, the next
    // ascending again; a click on column 4 then starts ascending.
    m_sortOrder = column == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    // The column is kept, so the order is applied again after each later read, through the
    // loader's finished signal or through refresh.
    m_sortColumn = column;
    m_header->setSortIndicatorShown(true);
    m_header->setSortIndicator(column, m_sortOrder);
    applyOrder();
}

void CardListPanel::applyOrder()
{
    // If no column is chosen yet, or a read is still loading, nothing is ordered now; the loader's
    // finished signal calls this again.
    if (m_sortColumn < 0 || m_loader->isLoading() || m_sortColumn >= m_list->columnCount())
        return;
    // This generation identifies the ordering; resetForRead or a later ordering raises m_sortGen
    // and makes this result stale.
    const quint64 gen = ++m_sortGen;
    // The column's bytes now; the order in a thread, so that the window
    // keeps answering while a million rows are put in order.
    auto source = std::make_shared<CardListModel::SortSource>(m_list->sortSource(m_sortColumn));
    const Qt::SortOrder order = m_sortOrder;
    // The column snapshot and the result vector are shared between the worker lambda and the
    // finished handler, so the worker reads only the snapshot and never the model.
    auto rows = std::make_shared<std::vector<int>>();
    // At most one ordering thread runs: the previous one is waited for before the next is created.
    if (m_sortThread)
        m_sortThread->wait();
    m_sortThread = QThread::create([source, order, rows] { *rows = CardListModel::sortOrder(*source, order); });
    QThread *thread = m_sortThread;
    // Clears m_sortThread only if no newer thread has replaced it, and deletes the thread object
    // later.
    connect(thread, &QThread::finished, this, [this, gen, rows, thread] {
        if (m_sortThread == thread)
            m_sortThread = nullptr;
        thread->deleteLater();
        // The order is applied only if no read or ordering began in the meantime and the row count
        // still matches; otherwise it is dropped.
        if (gen == m_sortGen && rows->size() == size_t(m_list->rowCount()))
            m_list->reorder(*rows);
    });
    thread->start();
}

// ---------------------------------------------------------------- rows

int CardListPanel::focusedCard() const
{
    const QModelIndex i = cxGrid1DBTableView1->currentIndex();
    // The current row is a proxy row, mapped through sourceRow before the card number is read.
    return i.isValid() ? m_list->mNo(m_filter->sourceRow(i.row())) : 0;
}

QList<int> CardListPanel::selectedCardNumbers() const
{
    QList<int> rows;
    for (const QModelIndex &i : cxGrid1DBTableView1->selectionModel()->selectedRows())
        rows.append(i.row());
    // Rows are sorted by view position, so the numbers come in list order and not in the order the
    // rows were selected.
    std::sort(rows.begin(), rows.end());
    QList<int> nos;
    for (int r : rows)
        nos.append(m_list->mNo(m_filter->sourceRow(r)));
    return nos;
}
