/*
 * Edits the category list as pages of fixed panels, each bound to one entry of m_rows by its row
 * index, or to none when row is -1. Common_gamen_edit loads the rows and copies them into the
 * catg_itiran work table. Typing in a panel flows back into m_rows through signal lambdas, while
 * showPage writes m_rows into the panels with those signals blocked. The update button runs the
 * number, name and encoding checks, builds a plan with catg::planUpdate, asks for confirmation,
 * runs it and reloads; printing posts the rows to the work table, which the report reads.
 */
#include "catg_settei.h"

#include "application.h"
#include "datamodule.h"
#include "imemode.h"
#include "mainform.h"
#include "memo_toroku.h"
#include "prompter.h"
#include "core/text.h"
#include "db/catg_update.h"
#include "report/reportproject.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// The work table written by postWorkTable and read by the report connection.
const QString kWorkTable = QStringLiteral("catg_itiran");
constexpr int kTickW = 30, kNoW = 44, kNameW = 150, kCountW = 44;
// Panels and headings share one width, so the headings stand over their fields.
constexpr int kPanelW = kTickW + kNoW + kNameW + kCountW + 3 * 4 + 2 * 2 + 4;
// The roster's CAT_NAME holds 50 bytes; catg_itiran holds 100.
constexpr int kRosterNameBytes = 50;
// The field validator uses the work table's limit; the roster's smaller one is enforced by
// checkWritable at update time.
constexpr int kWorkNameBytes = 100;

// Refuses input whose code page 932 form is longer than the work table's
// column, so that nothing typed is cut off unseen.
class ByteLengthValidator : public QValidator {
public:
    ByteLengthValidator(int bytes, QObject *parent) : QValidator(parent), m_bytes(bytes) {}
    // Returns Invalid rather than Intermediate, so a keystroke that would pass the byte limit is
    // refused outright.
    State validate(QString &input, int &) const override
    {
        return cp932::byteLength(input) <= m_bytes ? Acceptable : Invalid;
    }

private:
    int m_bytes;
};

// Zero shows as an empty field, so an added row's number starts blank.
QString numberText(int n) { return n == 0 ? QString() : QString::number(n); }

}  // namespace

// ---------------------------------------------------------------- CatgPanel

CatgPanel::CatgPanel(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    SAKUJYO = new QCheckBox(this);
    SAKUJYO->setObjectName(QStringLiteral("SAKUJYO"));
    SAKUJYO->setFixedWidth(kTickW);
    SAKUJYO->setStyleSheet(QStringLiteral("QCheckBox { padding-left: 7px; }"));
    CAT_NO = new QLineEdit(this);
    CAT_NO->setObjectName(QStringLiteral("CAT_NO"));
    CAT_NO->setFixedWidth(kNoW);
    CAT_NO->setAlignment(Qt::AlignRight);
    // Numbers are limited to 0..32767 as they are typed.
    CAT_NO->setValidator(new QIntValidator(0, 32767, CAT_NO));
    setImeMode(CAT_NO, ImeMode::Off);
    CAT_NAME = new QLineEdit(this);
    CAT_NAME->setObjectName(QStringLiteral("CAT_NAME"));
    CAT_NAME->setMinimumWidth(kNameW);
    CAT_NAME->setValidator(new ByteLengthValidator(kWorkNameBytes, CAT_NAME));
    setImeMode(CAT_NAME, ImeMode::Hiragana);
    SIYO_KENSU = new QLabel(this);
    SIYO_KENSU->setObjectName(QStringLiteral("SIYO_KENSU"));
    SIYO_KENSU->setFixedWidth(kCountW);
    SIYO_KENSU->setAlignment(Qt::AlignCenter);
    QPalette pal = SIYO_KENSU->palette();
    pal.setColor(QPalette::WindowText, Qt::magenta);
    SIYO_KENSU->setPalette(pal);

    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(2, 1, 2, 1);
    l->setSpacing(4);
    l->addWidget(SAKUJYO);
    l->addWidget(CAT_NO);
    l->addWidget(CAT_NAME, 1);
    l->addWidget(SIYO_KENSU);
    setCurrent(false);
}

void CatgPanel::setCurrent(bool on)
{
    m_current = on;
    QPalette pal = palette();
    // The current panel is tinted; every other panel is light grey.
    pal.setColor(QPalette::Window, on ? QColor(0xFF, 0xE8, 0xA8) : QColor(0xF4, 0xF4, 0xF4));
    setPalette(pal);
}

// ---------------------------------------------------------------- Tcatg_settei

Tcatg_settei::Tcatg_settei()
{
    setObjectName(QStringLiteral("catg_settei"));
    setWindowTitle(QStringLiteral("分類登録"));

    fb::Database &db = DataModule1()->IBDatabase1;
    IBTransaction_catg = std::make_unique<fb::Transaction>(db);
    IBTransaction_upd = std::make_unique<fb::Transaction>(db);
    IBTransaction_kanren = std::make_unique<fb::Transaction>(db);
    LocalStore &local = DataModule1()->DBISAMDatabase1;
    Table_tbl_catg = std::make_unique<LocalTable>(local, kWorkTable);
    Table_catgchk_no = std::make_unique<LocalTable>(local, QStringLiteral("catgchk_no"));
    Table_catgchk_name = std::make_unique<LocalTable>(local, QStringLiteral("catgchk_name"));
    // The report reads catg_itiran straight from the local store's database.
    RvDataSetConnection1 = std::make_unique<ReportConnection>(
        QStringLiteral("RvDataSetConnection1"), std::make_shared<SqliteTableSource>(local.database(), kWorkTable));

    // Headings over each of the four panel columns, then the panels, filled
    // down each column first (the list reads like the printed one).
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(2);
    for (int c = 0; c < kAcross; ++c) {
        auto *head = new QWidget(this);
        auto *hl = new QHBoxLayout(head);
        hl->setContentsMargins(3, 0, 3, 0);
        hl->setSpacing(4);
        auto label = [head](const QString &text, int width, Qt::Alignment align) {
            auto *lb = new QLabel(text, head);
            if (width > 0)
                lb->setFixedWidth(width);
            lb->setAlignment(align);
            return lb;
        };
        hl->addWidget(label(QStringLiteral("削除"), kTickW, Qt::AlignCenter));
        hl->addWidget(label(QStringLiteral("Ｎｏ"), kNoW, Qt::AlignCenter));
        hl->addWidget(label(QStringLiteral("分類名"), 0, Qt::AlignLeft | Qt::AlignVCenter), 1);
        hl->addWidget(label(QStringLiteral("使用数"), kCountW, Qt::AlignCenter));
        head->setFixedWidth(kPanelW);
        grid->addWidget(head, 0, c);
    }
    // One panel per slot of a page; their contents are swapped by showPage instead of creating
    // panels per row.
    for (int i = 0; i < kPerPage; ++i) {
        auto *p = new CatgPanel(this);
        p->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        p->setFixedWidth(kPanelW);
        QSizePolicy sp = p->sizePolicy();
        // Hidden panels keep their space, so the grid and headings do not move on a short last
        // page.
        sp.setRetainSizeWhenHidden(true);
        p->setSizePolicy(sp);
        // Fills down a column before moving right: panel kDown lands at the top of the second
        // column.
        grid->addWidget(p, 1 + i % kDown, i / kDown);
        m_panels.append(p);
        // Focus or a click on a field or the panel makes its row current (see eventFilter).
        for (QWidget *w : std::initializer_list<QWidget *>{p->SAKUJYO, p->CAT_NO, p->CAT_NAME})
            w->installEventFilter(this);
        p->installEventFilter(this);
        // Panels with row -1 show no entry, so their changes are dropped.
        connect(p->SAKUJYO, &QCheckBox::toggled, this, [this, p](bool on) {
            if (p->row >= 0)
                m_rows[p->row].sakujyo = on;
        });
        connect(p->CAT_NO, &QLineEdit::textChanged, this, [this, p](const QString &t) {
            // Text that does not parse, including an empty field, stores 0, which the checks treat
            // as no number.
            if (p->row >= 0)
                m_rows[p->row].catNo = t.trimmed().toInt();
        });
        connect(p->CAT_NAME, &QLineEdit::textChanged, this, [this, p](const QString &t) {
            if (p->row >= 0)
                m_rows[p->row].catName = t;
        });
    }

    m_pager = new QScrollBar(Qt::Vertical, this);
    m_pager->setObjectName(QStringLiteral("ScrollBar_page"));
    // One step per page: the bar's value is the page index.
    m_pager->setPageStep(1);
    connect(m_pager, &QScrollBar::valueChanged, this, [this](int v) { setPage(v); });
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("Label_page"));

    auto button = [this](const QString &name, const QString &caption, void (Tcatg_settei::*slot)()) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setMinimumWidth(96);
        // The member pointer is bound into the lambda, so each button calls its own handler.
        connect(b, &QPushButton::clicked, this, [this, slot] { (this->*slot)(); });
        return b;
    };
    Button_sounyu = button(QStringLiteral("Button_sounyu"), QStringLiteral("分類追加"), &Tcatg_settei::Button_sounyuClick);
    Button_insatu = button(QStringLiteral("Button_insatu"), QStringLiteral("分類印刷"), &Tcatg_settei::Button_insatuClick);
    Button_memo = button(QStringLiteral("Button_memo"), QStringLiteral("分類メモ"), &Tcatg_settei::Button_memoClick);
    Button_kousin = button(QStringLiteral("Button_kousin"), QStringLiteral("更新"), &Tcatg_settei::Button_kousinClick);

    auto *top = new QHBoxLayout;
    top->addWidget(Button_sounyu);
    top->addWidget(Button_insatu);
    top->addWidget(Button_memo);
    top->addStretch(1);
    top->addWidget(m_pageLabel);

    auto *middle = new QHBoxLayout;
    middle->addLayout(grid);
    middle->addWidget(m_pager);
    middle->addStretch(1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(Button_kousin);

    auto *l = new QVBoxLayout(this);
    l->addLayout(top);
    l->addLayout(middle);
    l->addStretch(1);
    l->addLayout(bottom);
    showPage();
}

Tcatg_settei::~Tcatg_settei() = default;

// Each showing reloads from the database, dropping edits that were not saved.
void Tcatg_settei::FormShow() { Common_gamen_edit(); }

void Tcatg_settei::FormClose()
{
    Table_tbl_catg->close();
    RvDataSetConnection1.reset();
}

// Load: catg_itiran refilled from Catg_Itiran_QUERY by number.
void Tcatg_settei::Common_gamen_edit()
{
    fb::Database &db = DataModule1()->IBDatabase1;
    IBTransaction_catg->rollback();
    QList<catg::WorkRow> rows = catg::loadCategories(db, *IBTransaction_catg);
    m_rows = std::move(rows);
    // The work table is refilled so it matches the freshly loaded rows.
    postWorkTable();
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_page = 0;
    showPage();
}

void Tcatg_settei::postWorkTable()
{
    LocalTable &t = *Table_tbl_catg;
    // Empty and refill run in one exclusive transaction; on an exception it is rolled back and the
    // exception rethrown.
    t.beginExclusive();
    try {
        t.empty();
        for (const catg::WorkRow &r : m_rows)
            t.append({{QStringLiteral("CAT_NO"), r.catNo},
                      {QStringLiteral("CAT_NAME"), r.catName},
                      {QStringLiteral("CAT_RYAKUSYO"), r.catRyakusyo},
                      {QStringLiteral("USER_BUNRUI"), r.userBunrui},
                      {QStringLiteral("SIYO_KENSU"), r.catNoMae == 0 ? QVariant() : QVariant(r.siyoKensu)},  // none yet for an added row
                      {QStringLiteral("SAKUJYO"), r.sakujyo},
                      {QStringLiteral("CAT_NO_MAE"), r.catNoMae}});
        t.commit();
    } catch (...) {
        t.rollback();
        throw;
    }
}

// Never below one: no rows gives 1 page, and kPerPage + 1 rows give 2.
int Tcatg_settei::pageCount() const { return qMax(1, int((m_rows.size() + kPerPage - 1) / kPerPage)); }

void Tcatg_settei::setPage(int page)
{
    page = qBound(0, page, pageCount() - 1);
    // An unchanged page returns early, which also stops the pager's own valueChanged from
    // redrawing.
    if (page == m_page)
        return;
    m_page = page;
    showPage();
}

void Tcatg_settei::showPage()
{
    // Clamped again because rows may have shrunk since m_page was set.
    m_page = qBound(0, m_page, pageCount() - 1);
    for (int i = 0; i < kPerPage; ++i) {
        CatgPanel *p = m_panels[i];
        const int row = m_page * kPerPage + i;
        // Blocked so filling the fields does not run the lambdas that copy edits back into m_rows.
        const QSignalBlocker b1(p->SAKUJYO), b2(p->CAT_NO), b3(p->CAT_NAME);
        if (row < m_rows.size()) {
            const catg::WorkRow &r = m_rows[row];
            p->row = row;
            p->SAKUJYO->setChecked(r.sakujyo);
            p->CAT_NO->setText(numberText(r.catNo));
            p->CAT_NAME->setText(r.catName);
            // Rows with no catNoMae show no count, the same rule postWorkTable uses.
            p->SIYO_KENSU->setText(r.catNoMae == 0 ? QString() : QString::number(r.siyoKensu));
            p->setCurrent(row == m_current);
            p->setVisible(true);
        } else {
            p->row = -1;
            p->SAKUJYO->setChecked(false);
            p->CAT_NO->clear();
            p->CAT_NAME->clear();
            p->SIYO_KENSU->clear();
            p->setCurrent(false);
            p->setVisible(false);  // keeps its place: the columns stay where they are
        }
    }
    {
        // Blocked so setValue does not call setPage back.
        const QSignalBlocker b(m_pager);
        m_pager->setRange(0, pageCount() - 1);
        m_pager->setValue(m_page);
    }
    // The pager appears only with two or more pages; the label then shows the page and total, else
    // only the row count.
    m_pager->setVisible(pageCount() > 1);
    m_pageLabel->setText(pageCount() > 1 ? QStringLiteral("%1 / %2 ページ（%3件）").arg(m_page + 1).arg(pageCount()).arg(m_rows.size())
                                         : QStringLiteral("%1件").arg(m_rows.size()));
}

void Tcatg_settei::setCurrent(int row)
{
    m_current = row;
    for (CatgPanel *p : m_panels)
        p->setCurrent(p->row >= 0 && p->row == row);
}

CatgPanel *Tcatg_settei::panelOf(int row)
{
    if (row < 0 || row >= m_rows.size())
        return nullptr;
    // Switches to the row's page first; the panel is the row's slot on that page.
    setPage(row / kPerPage);
    setCurrent(row);
    return m_panels[row % kPerPage];
}

void Tcatg_settei::focusNumber(int row)
{
    if (CatgPanel *p = panelOf(row)) {
        p->CAT_NO->setFocus();
        p->CAT_NO->selectAll();
    }
}

void Tcatg_settei::focusName(int row)
{
    if (CatgPanel *p = panelOf(row)) {
        p->CAT_NAME->setFocus();
        p->CAT_NAME->selectAll();
    }
}

bool Tcatg_settei::eventFilter(QObject *watched, QEvent *event)
{
    // Focus entering, or a press on, a panel or any of its children makes that panel's row
    // current; the event is passed on, not consumed.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonPress) {
        for (CatgPanel *p : m_panels) {
            if (p == watched || p->isAncestorOf(qobject_cast<QWidget *>(watched))) {
                if (p->row >= 0 && p->row != m_current)
                    setCurrent(p->row);
                break;
            }
        }
    }
    return Screen::eventFilter(watched, event);
}

void Tcatg_settei::wheelEvent(QWheelEvent *e)
{
    if (pageCount() > 1 && e->angleDelta().y() != 0) {
        // Wheel down goes to the next page and up to the previous; setPage stops at either end.
        setPage(m_page + (e->angleDelta().y() < 0 ? 1 : -1));
        e->accept();
        return;
    }
    Screen::wheelEvent(e);
}

// 分類追加: a new empty row before the first.
void Tcatg_settei::Button_sounyuClick()
{
    catg::WorkRow r;
    r.sakujyo = false;  // Table_tbl_catgAfterInsert
    // Prepending moves every existing row one index down; showPage rebinds the panels to the new
    // indices.
    m_rows.prepend(r);
    m_page = 0;
    m_current = 0;
    showPage();
    focusNumber(0);
}

// Number check through catgchk_no (rows ticked for deletion count too).
bool Tcatg_settei::checkNumbers()
{
    LocalTable &t = *Table_catgchk_no;
    t.beginExclusive();
    int dup = -1;
    try {
        t.empty();
        // Stops at the first repeat; rows with number 0 are skipped. Numbers 3, 5, 3 give dup 2,
        // and the third row is focused.
        for (int i = 0; i < m_rows.size() && dup < 0; ++i) {
            const int n = m_rows[i].catNo;
            if (n == 0)
                continue;
            if (t.findByKey(n))
                dup = i;
            else
                t.append({{QStringLiteral("CAT_NO"), n}});
        }
        t.commit();
    } catch (...) {
        t.rollback();
        throw;
    }
    if (dup < 0)
        return true;
    focusNumber(dup);
    Prompter::instance().info(QStringLiteral("カテゴリＮＯが重複しています。)"));
    return false;
}

// Name check through catgchk_name; a duplicate name is only asked about.
bool Tcatg_settei::checkNames()
{
    LocalTable &t = *Table_catgchk_name;
    t.beginExclusive();
    try {
        t.empty();
        // Only rows with a number take part; a null name counts as empty, so null and empty names
        // match each other.
        for (int i = 0; i < m_rows.size(); ++i) {
            const catg::WorkRow &r = m_rows[i];
            if (r.catNo == 0)
                continue;
            const QString name = r.catName.isNull() ? QStringLiteral("") : r.catName;
            // A repeated name is asked about; going on skips the append, so later repeats are
            // compared with the first row holding that name.
            if (const auto found = t.findByKey(name)) {
                focusName(i);
                const QString earlier = QString::number(found->value(QStringLiteral("CAT_NO")).toInt());
                if (!Prompter::instance().ask(QStringLiteral("カテゴリ名が重複しています。続行しますか？(NO=") + earlier +
                                              QStringLiteral(")"))) {
                    // Committed before returning, so the transaction is not left open when the
                    // user stops.
                    t.commit();
                    return false;
                }
                continue;
            }
            t.append({{QStringLiteral("CAT_NAME"), name}, {QStringLiteral("CAT_NO"), r.catNo}});
        }
        t.commit();
    } catch (...) {
        t.rollback();
        throw;
    }
    return true;
}

// Names the roster cannot take are refused here with the row in front of the
// user, rather than by the server in the middle of the write.
bool Tcatg_settei::checkWritable()
{
    for (int i = 0; i < m_rows.size(); ++i) {
        const catg::WorkRow &r = m_rows[i];
        // Rows ticked SAKUJYO or with number 0 are not checked.
        if (r.sakujyo || r.catNo == 0)
            continue;
        QString bad;
        // bad receives the character that code page 932 cannot hold, and it is shown in the
        // message.
        if (!cp932::canEncode(r.catName, &bad)) {
            focusName(i);
            Prompter::instance().info(QStringLiteral("分類名に使えない文字「%1」があります。").arg(bad));
            return false;
        }
        const qsizetype len = cp932::byteLength(r.catName);
        // Counted in code page 932 bytes: 26 full-width characters take 52 bytes and are refused.
        if (len > kRosterNameBytes) {
            focusName(i);
            Prompter::instance().info(cp932::tooLongMessage(QStringLiteral("分類名"), kRosterNameBytes, len) + QLatin1Char('\n') + r.catName);
            return false;
        }
    }
    return true;
}

// 更新. The writes are all or nothing (db/catg_update.h): categories and
// links in one transaction, committed after the last statement.
void Tcatg_settei::Button_kousinClick()
{
    Prompter &p = Prompter::instance();
    // Each check focuses the row it stops on and shows its own message, so only the first failure
    // is reported.
    if (!checkNumbers())
        return;
    if (!checkNames())
        return;
    if (!checkWritable())
        return;
    const catg::Plan plan = catg::planUpdate(m_rows);
    if (plan.refused()) {
        // A refused plan focuses the number of the row it names.
        focusNumber(plan.refusedRow);
        p.info(plan.refusal);
        return;
    }
    if (!p.ask(QStringLiteral("更新しますか？"))) {
        p.info(QStringLiteral("処理を取消ました。"));
        return;
    }
    fb::Database &db = DataModule1()->IBDatabase1;
    // If runPlan throws, the reload, message and close below do not run.
    catg::runPlan(db, *IBTransaction_upd, plan);
    Common_gamen_edit();
    p.info(QStringLiteral("更新しました"));
    close();
}

void Tcatg_settei::Button_memoClick()
{
    // The memo dialog runs only when dialog() returns one.
    if (auto *d = dialog<Tmemo_toroku>())
        d->exec();
}

// 分類印刷: the rows as they stand on the screen, edits included.
void Tcatg_settei::Button_insatuClick()
{
    // Posted first, so the printout includes unsaved edits, added rows and rows ticked SAKUJYO.
    postWorkTable();
    ReportProject RvProject_meisi;
    RvProject_meisi.setProjectFile(MainForm()->report_project_path);
    RvProject_meisi.open();
    RvProject_meisi.selectReport(QStringLiteral("Report_categori"));
    RvProject_meisi.execute();
    RvProject_meisi.close();
}

// Registers the screen under catg_settei with a factory that creates a new Tcatg_settei.
static const ScreenRegistrar reg(QStringLiteral("catg_settei"), [] { return new Tcatg_settei; });
