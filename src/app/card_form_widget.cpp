/*
 * Builds a card entry form from the field table cardfields::fields(): the person fields at the
 * top, a row for joint names (連名), and three tab pages, each holding its own fields and an
 * AddressBlockWidget. m_controls holds one widget per field, at the field's index, so text,
 * setText, texts and setTexts convert between the widgets and a column-ordered text list, and
 * showRecord and record convert that list to and from card::Record against a baseline record.
 * applyMode sets editability and background for each field kind, and markChanged highlights
 * columns that have an earlier value. The event filter turns a double-click on a date, or a click
 * or Down on a pick list, into pickRequested. The page's int value is used as its tab index and as
 * its m_blocks index.
 */
#include "card_form_widget.h"

#include "address_block_widget.h"
#include "imemode.h"
#include "syokai_widgets.h"
#include "yubin_assist.h"

#include "core/error.h"
#include "core/shortdate.h"
#include "db/cardstore.h"
#include "db/renmei.h"
#include "ocr/card_fields.h"
#include "ocr/names.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

using cardfields::Kind;
using cardfields::Page;

namespace {

// A combo box that can be made read-only like the text edits.
class SexCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Keeps the flag that showPopup, wheelEvent and keyPressEvent check, and makes the line edit
    // read-only so the text cannot be typed over either.
    void setReadOnly(bool on)
    {
        m_ro = on;
        if (lineEdit())
            lineEdit()->setReadOnly(on);
    }
    // While read-only, the list never opens, so no other entry can be chosen from it.
    void showPopup() override
    {
        if (!m_ro)
            QComboBox::showPopup();
    }

protected:
    void wheelEvent(QWheelEvent *e) override
    {
        if (!m_ro)
            QComboBox::wheelEvent(e);
    }
    // While read-only, these keys are swallowed because they would step through or open the
    // choices. Other keys, such as Tab, still pass through.
    void keyPressEvent(QKeyEvent *e) override
    {
        if (m_ro && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down || e->key() == Qt::Key_PageUp ||
                     e->key() == Qt::Key_PageDown || e->key() == Qt::Key_F4))
            return;
        QComboBox::keyPressEvent(e);
    }

private:
    bool m_ro = false;
};

// Sets the Base colour in every colour group, so the mode colour stays the same when the widget is
// inactive or disabled. Disabled text is set to dark grey so it stays readable on that colour.
void setBackground(QWidget *w, const QColor &c)
{
    QPalette pal = w->palette();
    for (auto g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        pal.setColor(g, QPalette::Base, c);
    pal.setColor(QPalette::Disabled, QPalette::Text, QColor(70, 70, 70));
    w->setPalette(pal);
}

}  // namespace

// m_controls gets one slot per field table entry before any control is made, because createControl
// and buildPage write into it by field index. A field with row < 0 still gets a control, so it
// keeps a value, but it is not laid out.
CardFormWidget::CardFormWidget(cardfields::Screen screen, QWidget *parent) : QWidget(parent), m_screen(screen)
{
    setObjectName(QStringLiteral("card_form"));
    const auto &fields = cardfields::fields();
    m_controls.resize(fields.size());

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    m_top = new QHBoxLayout;
    m_top->setSpacing(8);
    auto *person = new QWidget(this);
    person->setObjectName(QStringLiteral("person_area"));
    QGridLayout *pg = AddressBlockWidget::slotGrid(person);
    pg->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < fields.size(); ++i) {
        const cardfields::Field &f = fields[i];
        if (f.page != Page::Person)
            continue;
        QWidget *w = createControl(f, i, person);
        if (f.row >= 0)
            AddressBlockWidget::place(pg, f, f.row, w);
    }
    m_top->addWidget(person, 1);
    v->addLayout(m_top);

    m_jointRow = new QWidget(this);
    auto *jr = new QHBoxLayout(m_jointRow);
    jr->setContentsMargins(0, 0, 0, 0);
    auto *jl = new QLabel(QStringLiteral("連名"), m_jointRow);
    m_jointNames = new QLineEdit(m_jointRow);
    m_jointNames->setObjectName(QStringLiteral("renmei_edit"));
    m_jointNames->setPlaceholderText(QStringLiteral("花子:様;一郎:くん（4名まで、敬称を省くと様）"));
    m_jointNames->setToolTip(QStringLiteral("名前の横に並べて印刷する連名です。名前:敬称 を ; で区切って4名まで。"));
    jl->setBuddy(m_jointNames);
    jr->addWidget(jl);
    jr->addWidget(m_jointNames, 1);
    v->addWidget(m_jointRow);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(screen == cardfields::Screen::Toroku ? QStringLiteral("PageControl1")
                                                                : QStringLiteral("cxPageControl1"));
    // buildPage also creates m_blocks for each page, so it must run before the loop below that
    // uses m_blocks.
    for (Page p : {Page::Company, Page::Contact, Page::Home})
        m_pages->addTab(buildPage(p), cardfields::pageCaption(p, screen));
    v->addWidget(m_pages);
    // A page chosen by the user takes the focus to its first field.
    connect(m_pages, &QTabWidget::tabBarClicked, this, [this](int page) {
        // The focus change is posted to the event loop so that it runs after the clicked tab has
        // become current. The first field laid out on that page gets the focus.
        QTimer::singleShot(0, this, [this, page] {
            const auto &fields = cardfields::fields();
            for (int i = 0; i < fields.size(); ++i)
                if (int(fields[i].page) == page && fields[i].row >= 0) {
                    m_controls[i]->setFocus();
                    break;
                }
        });
    });

    // A block whose nameField is negative has no name edit. qobject_cast yields null if that
    // control is not a QLineEdit.
    for (int b = 0; b < 3; ++b) {
        const int name = cardfields::addressBlocks().at(b).nameField;
        if (name >= 0)
            m_blocks[b]->setNameEdit(qobject_cast<QLineEdit *>(m_controls[name]));
        YubinAssist::attach(m_blocks[b]);
    }

    // A name typed by hand with 読み empty: the reading the name
    // dictionaries give, for the user to check.
    for (const char *col : {"SIMEI_MAE", "SIMEI_ATO"})
        if (auto *e = qobject_cast<QLineEdit *>(editor(col)))
            connect(e, &QLineEdit::editingFinished, this, [this] { suggestReading(); });
}

// Fills 読み only while it is empty or still holds this form's last suggestion. For example, if
// "やまだ" was suggested and left untouched, changing the name replaces it. A reading the user typed
// is never overwritten, and nothing happens while SIMEI_MAE is blank.
void CardFormWidget::suggestReading()
{
    auto *yomi = qobject_cast<QLineEdit *>(editor("YOMI"));
    // A reading this form suggested is suggested again when the name changes.
    if (!yomi || yomi->isReadOnly() || (!yomi->text().isEmpty() && yomi->text() != m_suggestedYomi) ||
        text("SIMEI_MAE").trimmed().isEmpty())
        return;
    const QString r = scan::suggestedReading(text("SIMEI_MAE"), text("SIMEI_ATO"), names::Dictionary::shared());
    // An empty result clears the field only if the field still shows the last suggestion. If the
    // user has already emptied the field, it stays empty and the remembered suggestion is kept.
    if (!r.isEmpty() || yomi->text() == m_suggestedYomi) {
        yomi->setText(r);
        m_suggestedYomi = r;
    }
}

// Fields that belong to an address block (block >= 0) are skipped here. The block widget makes
// their edits, and the loop at the end stores those edits in m_controls under the block's column
// for each Part.
QWidget *CardFormWidget::buildPage(Page page)
{
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("page_%1").arg(int(page)));
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(6, 5, 6, 4);
    v->setSpacing(3);
    auto *own = new QWidget(w);
    QGridLayout *grid = AddressBlockWidget::slotGrid(own);
    grid->setContentsMargins(0, 0, 0, 0);
    const auto &fields = cardfields::fields();
    bool any = false;
    for (int i = 0; i < fields.size(); ++i) {
        const cardfields::Field &f = fields[i];
        if (f.page != page || f.block >= 0)
            continue;
        QWidget *c = createControl(f, i, own);
        if (f.row >= 0) {
            AddressBlockWidget::place(grid, f, f.row, c);
            any = true;
        }
    }
    // The page's own grid is hidden when none of its fields has a row, so only the address block
    // shows.
    if (any)
        v->addWidget(own);
    else
        own->hide();
    const int b = int(page);
    m_blocks[b] = new AddressBlockWidget(b, m_screen, w);
    v->addWidget(m_blocks[b]);
    v->addStretch(1);
    for (int p = 0; p < cardfields::PartCount; ++p)
        m_controls[cardfields::addressBlocks().at(b).column(cardfields::Part(p))] = m_blocks[b]->edit(cardfields::Part(p));
    return w;
}

// Each Kind maps to a fixed widget type. applyMode, text and setText rely on that mapping when
// they cast.
QWidget *CardFormWidget::createControl(const cardfields::Field &f, int column, QWidget *parent)
{
    QWidget *w = nullptr;
    switch (f.kind) {
    case Kind::Number:
        // On the Toroku screen the number is a plain label. On other screens it is a read-only,
        // frameless, unfocusable line edit.
        if (m_screen == cardfields::Screen::Toroku) {
            w = new QLabel(parent);
        } else {
            auto *e = new QLineEdit(parent);
            e->setReadOnly(true);
            e->setFrame(false);
            e->setAlignment(Qt::AlignCenter);
            e->setFocusPolicy(Qt::NoFocus);
            e->setStyleSheet(QStringLiteral("background: transparent; font-weight: bold; color: #a00000;"));
            w = e;
        }
        break;
    case Kind::Text:
        w = new QLineEdit(parent);
        break;
    case Kind::Hidden:
        // A hidden field still holds text, so its value takes part in texts() and setTexts().
        // clearTexts resets it to "0".
        w = new QLineEdit(parent);
        w->hide();
        break;
    case Kind::Choice: {
        auto *c = new SexCombo(parent);
        // Editable with NoInsert, so any text can be shown without being added to the list. Index
        // -1 with an empty edit text starts the field blank instead of showing 男.
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->addItems({QStringLiteral("男"), QStringLiteral("女")});
        c->setCurrentIndex(-1);
        c->setEditText(QString());
        w = c;
        break;
    }
    case Kind::Date: {
        auto *d = new NullableDateEdit(parent);
        d->setToolTip(QStringLiteral("ダブルクリックで日付選択"));
        // The filter lets a double-click open the date picker; see eventFilter.
        d->installEventFilter(this);
        // A date typed in another form (R6.1.5, 20240105) is shown as stored.
        connect(d, &QLineEdit::editingFinished, d, [d] {
            if (const QDate date = parseShortDate(d->text()); date.isValid())
                d->setText(cardform::formatDate(date));
        });
        w = d;
        break;
    }
    case Kind::PickList: {
        // Filled from its list only: the company type brings its position.
        auto *b = new ButtonEdit(parent);
        // The filter goes on the inner edit because that edit receives the clicks and keys. For
        // the same reason the IME mode is set on it, and the general setImeMode call after the
        // switch skips this kind.
        b->edit()->setReadOnly(true);
        b->edit()->setObjectName(QString::fromLatin1(f.control(m_screen)) + QStringLiteral("_edit"));
        b->edit()->installEventFilter(this);
        b->setToolTip(QStringLiteral("クリックまたは↓キーで選択"));
        setImeMode(b->edit(), f.ime);
        // The column is copied by value so the lambda does not depend on the field table entry.
        const QByteArray col = f.column;
        connect(b, &ButtonEdit::buttonClicked, this, [this, col] { emit pickRequested(col); });
        w = b;
        break;
    }
    }
    w->setObjectName(QString::fromLatin1(f.control(m_screen)));
    if (f.kind != Kind::PickList)
        setImeMode(w, f.ime);
    m_controls[column] = w;
    return w;
}

void CardFormWidget::setSideWidget(QWidget *w) { m_top->addWidget(w); }

// Searches the field table by the control name used on this screen and returns nullptr if no field
// has that name.
QWidget *CardFormWidget::editorNamed(const QString &controlName) const
{
    const QByteArray name = controlName.toLatin1();
    const auto &fields = cardfields::fields();
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].control(m_screen) == name)
            return m_controls[i];
    return nullptr;
}

// ButtonEdit and QComboBox are tested before QLineEdit, so each widget type is read through its
// own text accessor. A column outside m_controls yields a null widget, and the result is then an
// empty string.
QString CardFormWidget::text(int column) const
{
    QWidget *w = m_controls.value(column);
    if (auto *b = qobject_cast<ButtonEdit *>(w))
        return b->text();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    return {};
}

// The cursor is moved to position 0 so the start of a long value is visible. A combo takes any
// text through setEditText, even text that is not in its list.
void CardFormWidget::setText(int column, const QString &text)
{
    QWidget *w = m_controls.value(column);
    if (auto *b = qobject_cast<ButtonEdit *>(w)) {
        b->setText(text);
        b->edit()->setCursorPosition(0);
    } else if (auto *c = qobject_cast<QComboBox *>(w)) {
        c->setEditText(text);
    } else if (auto *e = qobject_cast<QLineEdit *>(w)) {
        e->setText(text);
        e->setCursorPosition(0);
    } else if (auto *l = qobject_cast<QLabel *>(w)) {
        l->setText(text);
    }
}

cardform::Texts CardFormWidget::texts() const
{
    cardform::Texts t;
    for (int i = 0; i < m_controls.size(); ++i)
        t << text(i);
    return t;
}

void CardFormWidget::setTexts(const cardform::Texts &texts)
{
    for (int i = 0; i < m_controls.size(); ++i)
        setText(i, texts.value(i));
}

// Number fields are left alone so the card number stays shown. A combo's index is reset to -1
// before its text is cleared. The joint-name baseline is also reset, so an empty row counts as
// unchanged.
void CardFormWidget::clearTexts()
{
    const auto &fields = cardfields::fields();
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].kind == Kind::Number)
            continue;
        if (auto *c = qobject_cast<QComboBox *>(m_controls[i]))
            c->setCurrentIndex(-1);
        setText(i, fields[i].kind == Kind::Hidden ? QStringLiteral("0") : QString());
    }
    setJointNames({});
}

void CardFormWidget::setJointNamesShown(bool shown) { m_jointRow->setVisible(shown); }

bool CardFormWidget::jointNamesShown() const { return !m_jointRow->isHidden(); }

// The names are kept as the baseline that changedJointNames compares against.
void CardFormWidget::setJointNames(const QList<renmei::Name> &names)
{
    m_jointBaseline = names;
    m_jointNames->setText(renmei::toField(names));
}

// Returns nothing when the row is hidden or when the parsed text equals the baseline. A result
// therefore means the user edited the names.
std::optional<QList<renmei::Name>> CardFormWidget::changedJointNames() const
{
    if (!jointNamesShown())
        return std::nullopt;
    const QList<renmei::Name> names = renmei::fromField(m_jointNames->text());
    if (names == m_jointBaseline)
        return std::nullopt;
    return names;
}

// A column counts as changed if before has a key for it, whatever the value. Changed columns
// become bold with a yellow background, and their tooltip shows the earlier value, or （空） if it
// was empty. Every other column is reset, and m_marked is rebuilt from scratch on each call.
void CardFormWidget::markChanged(const QHash<int, QString> &before)
{
    const auto &fields = cardfields::fields();
    m_marked.clear();
    for (int i = 0; i < fields.size(); ++i) {
        QWidget *w = m_controls[i];
        if (!w)
            continue;
        const bool changed = before.contains(i);
        // For a ButtonEdit, the inner edit is styled because that is what the user sees.
        QWidget *shown = qobject_cast<ButtonEdit *>(w) ? static_cast<ButtonEdit *>(w)->edit() : w;
        QFont f = shown->font();
        f.setBold(changed);
        shown->setFont(f);
        // A style sheet, so that it outlasts the mode's background.
        shown->setStyleSheet(changed ? QStringLiteral("background: rgb(255, 243, 176);") : QString());
        shown->setToolTip(changed ? QStringLiteral("前の版: %1").arg(before.value(i).isEmpty() ? QStringLiteral("（空）") : before.value(i))
                                  : QString());
        if (changed)
            m_marked << i;
    }
}

QList<int> CardFormWidget::markedColumns() const { return m_marked; }

// Person fields sit above the tabs, so no page switch is needed for them.
void CardFormWidget::showPageOf(int column)
{
    const Page page = cardfields::fields().at(column).page;
    if (page != Page::Person)
        m_pages->setCurrentIndex(int(page));
}

// The record is kept as the baseline that record() passes to cardform::toRecord.
void CardFormWidget::showRecord(const card::Record &r)
{
    setTexts(cardform::fromRecord(r));
    m_baseline = r;
}

card::Record CardFormWidget::record(int number) const
{
    // When no record has been shown or loaded, toRecord gets nullptr as the base.
    return cardform::toRecord(texts(), number, m_baseline ? &*m_baseline : nullptr);
}

// Pick lists are disabled rather than made read-only. eventFilter checks isEnabled, so a disabled
// pick list no longer emits pickRequested. Number and Hidden fields are not changed.
void CardFormWidget::applyMode(bool readOnly, bool picksEnabled, const QColor &color)
{
    m_jointNames->setReadOnly(readOnly);
    setBackground(m_jointNames, color);
    const auto &fields = cardfields::fields();
    for (int i = 0; i < fields.size(); ++i) {
        QWidget *w = m_controls[i];
        switch (fields[i].kind) {
        case Kind::Text:
        case Kind::Date:
            static_cast<QLineEdit *>(w)->setReadOnly(readOnly);
            setBackground(w, color);
            break;
        case Kind::Choice:
            static_cast<SexCombo *>(w)->setReadOnly(readOnly);
            setBackground(w, color);
            if (auto *e = static_cast<QComboBox *>(w)->lineEdit())
                setBackground(e, color);
            break;
        case Kind::PickList:
            w->setEnabled(picksEnabled);
            setBackground(static_cast<ButtonEdit *>(w)->edit(), color);
            break;
        case Kind::Number:
        case Kind::Hidden:
            break;
        }
    }
}

// Assumes SIMEI_MAE is a QLineEdit. Selecting all its text lets typing replace the name at once.
void CardFormWidget::focusFirst()
{
    auto *e = qobject_cast<QLineEdit *>(editor("SIMEI_MAE"));
    e->setFocus(Qt::OtherFocusReason);
    e->selectAll();
}

// Matches either a control itself (date edits carry the filter) or the inner edit of a ButtonEdit
// (pick lists carry it there). Returns -1 for anything else.
int CardFormWidget::columnOfWatched(QObject *watched) const
{
    for (int i = 0; i < m_controls.size(); ++i) {
        QWidget *w = m_controls[i];
        if (w == watched)
            return i;
        if (auto *b = qobject_cast<ButtonEdit *>(w); b && b->edit() == watched)
            return i;
    }
    return -1;
}

// Only double-clicks, mouse presses and key presses are examined. Returning true consumes the
// event, so the widget's own handling, such as word selection on double-click, does not run.
bool CardFormWidget::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    if (t != QEvent::MouseButtonDblClick && t != QEvent::MouseButtonPress && t != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int column = columnOfWatched(watched);
    if (column < 0)
        return QWidget::eventFilter(watched, event);
    const cardfields::Field &f = cardfields::fields().at(column);
    auto *w = static_cast<QWidget *>(watched);
    if (f.kind == Kind::Date) {
        if (t == QEvent::MouseButtonDblClick && !static_cast<QLineEdit *>(w)->isReadOnly()) {
            emit pickRequested(f.column);
            return true;
        }
    } else if (f.kind == Kind::PickList && w->isEnabled()) {
        // Only the left button or the Down key opens the list. The edit is focused first so focus
        // is on this field when the picker opens.
        const bool click = t == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        const bool down = t == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down;
        if (click || down) {
            w->setFocus();
            emit pickRequested(f.column);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Throws AppError if the card no longer exists. Otherwise it sets the baseline and the joint names
// from the database. The texts are not put into the controls here; the returned record is for the
// caller.
card::Record CardFormWidget::loadCard(CardStore &store, int mNo)
{
    const std::optional<card::Record> r = store.readCard(mNo);
    if (!r)
        throw AppError(QStringLiteral("No.%1 のカードは他の端末で削除されています。再検索して下さい。").arg(mNo));
    m_baseline = r;
    setJointNames(renmei::read(store.database(), mNo));
    return *r;
}
