/*
 * Keeps two registries that ScreenRegistrar and DialogRegistrar fill from other files. It also
 * keeps two fixed tables, screens by current_form_name and long-lived dialogs by class name; each
 * table's create looks up the registry when it is called and falls back to a placeholder.
 * Long-lived dialogs are created once, hidden, and held by class name as QPointers, so one deleted
 * elsewhere reads as null. Screen gives every screen a show step that runs once and a close
 * sequence (query, close step, clearing the main form's current name, closing its MDI sub-window).
 * It can also make Enter move the focus on as Tab does.
 */
#include "screens.h"

#include "application.h"
#include "mainform.h"

#include <QCloseEvent>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Function-local statics are built on first use, so registrars running in other files' static
// initialisers can insert regardless of the order in which translation units are initialised.
QHash<QString, std::function<Screen *()>> &screenFactories()
{
    static QHash<QString, std::function<Screen *()>> f;
    return f;
}

QHash<QString, std::function<QWidget *(QWidget *)>> &dialogFactories()
{
    static QHash<QString, std::function<QWidget *(QWidget *)>> f;
    return f;
}

// QPointer entries become null when their dialog is deleted, so longLivedDialog never returns a
// dangling pointer.
QHash<QString, QPointer<QWidget>> &liveDialogs()
{
    static QHash<QString, QPointer<QWidget>> d;
    return d;
}

}  // namespace

ScreenRegistrar::ScreenRegistrar(const QString &name, std::function<Screen *()> create)
{
    // A second registration under the same name replaces the first, through QHash::insert.
    screenFactories().insert(name, std::move(create));
}

DialogRegistrar::DialogRegistrar(const QString &className, std::function<QWidget *(QWidget *)> create)
{
    dialogFactories().insert(className, std::move(create));
}

const QList<ScreenEntry> &screenTable()
{
    // Built once on first call. Name and caption are captured by value and the registry is read
    // inside create, so a factory registered after the table was built is still used.
    static const QList<ScreenEntry> table = [] {
        const QList<QPair<QString, QString>> rows = {
            {QStringLiteral("meisi_syokai"), QStringLiteral("名簿照会")},
            {QStringLiteral("meisi_toroku"), QStringLiteral("名簿登録")},
            {QStringLiteral("catg_settei"), QStringLiteral("分類登録")},
            {QStringLiteral("database_sentaku"), QStringLiteral("名簿の選択")},
            {QStringLiteral("ldb_syokika"), QStringLiteral("実行環境初期化")},
            {QStringLiteral("new_meibo"), QStringLiteral("新しい名簿の作成")},
            {QStringLiteral("hajimeni"), QStringLiteral("はじめに")},
        };
        QList<ScreenEntry> t;
        for (const auto &[name, caption] : rows) {
            t.append({name, caption, [name = name, caption = caption]() -> Screen * {
                          const auto f = screenFactories().value(name);
                          // With no registered factory a PlaceholderScreen is made; either way the
                          // table's caption becomes the window title.
                          Screen *s = f ? f() : new PlaceholderScreen(caption);
                          s->setWindowTitle(caption);
                          return s;
                      }});
        }
        return t;
    }();
    return table;
}

// Linear search returning the first match. The pointer refers into the static table and stays
// valid for the program's life.
const ScreenEntry *findScreen(const QString &name)
{
    for (const ScreenEntry &e : screenTable())
        if (e.name == name)
            return &e;
    return nullptr;
}

const QList<DialogEntry> &dialogTable()
{
    static const QList<DialogEntry> table = [] {
        const QList<QPair<QString, QString>> rows = {
            {QStringLiteral("Thiduke_pop"), QStringLiteral("日付選択")},
            {QStringLiteral("Tgyosyu_sentaku"), QStringLiteral("業種選択・登録")},
            {QStringLiteral("Ttel_sentaku"), QStringLiteral("TEL選択")},
            {QStringLiteral("Tmemo_toroku"), QStringLiteral("分類メモ")},
            {QStringLiteral("Tkaisya_syurui"), QStringLiteral("会社種類選択")},
            {QStringLiteral("TAboutBox"), QStringLiteral("バージョン情報")},
            {QStringLiteral("Tbunrui_sitei"), QStringLiteral("カテゴリ指定")},
            {QStringLiteral("Tsyorityu_msg"), QString()},
            {QStringLiteral("Tsasidasinin_settei"), QStringLiteral("差出人設定")},
            {QStringLiteral("Tinsatu_opt"), QStringLiteral("はがき印刷オプション")},
        };
        QList<DialogEntry> t;
        for (const auto &[cls, caption] : rows) {
            t.append({cls, caption, [cls = cls, caption = caption](QWidget *parent) -> QWidget * {
                          const auto f = dialogFactories().value(cls);
                          // The one row with an empty caption gets its class name as the title
                          // inside PlaceholderDialog.
                          return f ? f(parent) : new PlaceholderDialog(cls, caption, parent);
                      }});
        }
        return t;
    }();
    return table;
}

QWidget *longLivedDialog(const QString &className) { return liveDialogs().value(className); }

// Classes that already have a live dialog are skipped, so a repeated call only replaces dialogs
// that were destroyed. Each new one gets parent and starts hidden.
void createLongLivedDialogs(QWidget *parent)
{
    for (const DialogEntry &e : dialogTable()) {
        if (liveDialogs().value(e.className))
            continue;
        QWidget *w = e.create(parent);
        w->hide();
        liveDialogs().insert(e.className, w);
    }
}

void destroyLongLivedDialogs()
{
    // delete on a null QPointer does nothing, so dialogs already destroyed are skipped; clear then
    // drops every entry.
    for (auto &p : liveDialogs())
        delete p.data();
    liveDialogs().clear();
}

Screen::Screen(QWidget *parent) : QWidget(parent)
{
    // An accepted close therefore destroys the screen.
    setAttribute(Qt::WA_DeleteOnClose);
}

void Screen::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // m_shown makes the filter setup and FormShow run on the first show only, not when the window
    // is shown again.
    if (m_shown)
        return;
    m_shown = true;
    // Only children that exist at the first show get the filter; controls added later don't move
    // the focus on Enter.
    if (m_enterMoves) {
        for (QWidget *w : findChildren<QWidget *>())
            w->installEventFilter(this);
    }
    MeisiApplication::guarded([this] { FormShow(); });
}

void Screen::closeEvent(QCloseEvent *e)
{
    // The sub-window closing after the screen asks again: the contract ran already.
    if (m_closed) {
        e->accept();
        return;
    }
    // The query runs first. False ignores the close without touching m_closed, so the next close
    // attempt asks again.
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    // m_closed is set before FormClose, so the close that the sub-window later passes back to the
    // screen is accepted at once.
    m_closed = true;
    FormClose();
    if (TMainForm *m = MainForm())
        m->current_form_name.clear();
    e->accept();
    // The sub-window (if any) goes with the screen.
    if (QWidget *p = parentWidget(); p && p->inherits("QMdiSubWindow")) {
        p->setAttribute(Qt::WA_DeleteOnClose);
        // The zero-delay timer closes the sub-window after this event has returned, and
        // WA_DeleteOnClose then destroys it.
        QTimer::singleShot(0, p, [p] { p->close(); });
    }
}

bool Screen::eventFilter(QObject *watched, QEvent *event)
{
    if (m_enterMoves && event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        auto *w = qobject_cast<QWidget *>(watched);
        // Only Return or Enter with no modifier counts; multi-line editors, buttons and item views
        // keep the key for their own use.
        if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) && ke->modifiers() == Qt::NoModifier && w &&
            !w->inherits("QPlainTextEdit") && !w->inherits("QTextEdit") && !w->inherits("QAbstractButton") &&
            !w->inherits("QAbstractItemView")) {
            // The same key event climbs to the parents when a control ignores
            // it; only the control that had the focus moves it on.
            if (w->hasFocus())
                focusNextChild();
            return false;  // not swallowed: the control still sees the key
        }
    }
    return QWidget::eventFilter(watched, event);
}

PlaceholderScreen::PlaceholderScreen(const QString &caption)
{
    setWindowTitle(caption);
    auto *l = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("「%1」の画面はまだ使えません。").arg(caption), this);
    label->setObjectName(QStringLiteral("placeholder_label"));
    label->setAlignment(Qt::AlignCenter);
    l->addWidget(label);
}

PlaceholderDialog::PlaceholderDialog(const QString &className, const QString &caption, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(className);
    // An empty caption falls back to the class name as the title.
    setWindowTitle(caption.isEmpty() ? className : caption);
    auto *l = new QVBoxLayout(this);
    l->addWidget(new QLabel(QStringLiteral("この機能はまだ使えません。"), this));
}
