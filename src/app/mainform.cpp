/*
 * The main window. It holds the current screen in an MDI area and has a menu whose commands open
 * screens by registered name or run dialogs on the open roster. Window-wide edit shortcuts act on
 * the focused text field. openScreen asks the current screen to close through Common_form_close
 * before making the next one from its registry entry, and a screen that stays keeps its place. The
 * window also installs the wait shown while a database attaches. On its first show it chooses the
 * start screen and starts the daily backup.
 */
#include "mainform.h"

#include "application.h"
#include "core/paths.h"
#include "core/profile.h"
#include "datamodule.h"
#include "prompter.h"
#include "sakujyo_meisi.h"
#include "meisi_yomitori.h"
#include "db/card_images.h"
#include "screens.h"
#include "meisi_syokai.h"
#include "meisi_toroku.h"

#include "core/program_icon.h"
#include "db/firebird.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QScreen>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStringDecoder>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The one main window: set by the constructor, cleared by the destructor, returned by MainForm().
TMainForm *g_main = nullptr;

// Cut, copy and paste go to the focused text field, whichever screen has it.
enum class EditOp { Cut, Copy, Paste };
// Does nothing when the focused widget is none of the three text types.
void editCommand(EditOp op)
{
    QWidget *w = QApplication::focusWidget();
    if (auto *le = qobject_cast<QLineEdit *>(w)) {
        op == EditOp::Cut ? le->cut() : op == EditOp::Copy ? le->copy() : le->paste();
    } else if (auto *pe = qobject_cast<QPlainTextEdit *>(w)) {
        op == EditOp::Cut ? pe->cut() : op == EditOp::Copy ? pe->copy() : pe->paste();
    } else if (auto *te = qobject_cast<QTextEdit *>(w)) {
        op == EditOp::Cut ? te->cut() : op == EditOp::Copy ? te->copy() : te->paste();
    }
}
}  // namespace

TMainForm *MainForm() { return g_main; }

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent), m_mdi(new QMdiArea(this))
{
    g_main = this;
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(titleFor(QString()));
    setWindowIcon(programIcon());
    m_mdi->setObjectName(QStringLiteral("MDIArea"));
    m_mdi->setBackground(QApplication::palette().brush(QPalette::Dark));
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdi);
    buildMenu();
    // Every fb::Database attach now waits through waitForAttach; the destructor removes this hook.
    fb::Database::setAttachWait([this](const QString &name, const std::function<bool()> &finished) { waitForAttach(name, finished); });
}

TMainForm::~TMainForm()
{
    // A daily backup still running stops (it leaves no file) before the
    // engine goes.
    m_stopDailyBackup = true;
    // m_stopDailyBackup is set before the wait so that a running backup stops.
    waitDailyBackup(-1);
    // Only the registered window clears the global and the attach hook.
    if (g_main == this) {
        g_main = nullptr;
        fb::Database::setAttachWait({});
    }
}

void TMainForm::waitForAttach(const QString &name, const std::function<bool()> &finished)
{
    // Input waits (a second click must not start another command); painting,
    // timers and the list's rows go on.
    QElapsedTimer waited;
    waited.start();
    std::unique_ptr<QLabel> note;
    // The server is the part before the first ':' and then before the first '/', e.g.
    // "host/3050:/data/m.fdb" gives "host/3050" and then "host".
    const QString server = name.section(QLatin1Char(':'), 0, 0).section(QLatin1Char('/'), 0, 0);
    while (!finished()) {
        // The note appears only after 300 ms, so quick attaches show nothing; the busy cursor is
        // set together with it and is restored only in that case.
        if (!note && waited.elapsed() >= 300) {
            note = std::make_unique<QLabel>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
            note->setObjectName(QStringLiteral("connectingNote"));
            note->setFrameStyle(QFrame::Panel | QFrame::Raised);
            note->setMargin(16);
            note->setAlignment(Qt::AlignCenter);
            QApplication::setOverrideCursor(Qt::BusyCursor);
        }
        if (note) {
            // Text, size and place are renewed each pass, so the seconds count up and the note
            // stays centred on the window, or on the screen while the window is hidden.
            note->setText(QStringLiteral("名簿のサーバー「%1」に接続しています…（%2秒、%3秒まで待ちます）")
                              .arg(server)
                              .arg(waited.elapsed() / 1000)
                              .arg(fb::Database::connectTimeout()));
            note->adjustSize();
            const QRect area = isVisible() ? frameGeometry() : QApplication::primaryScreen()->availableGeometry();
            note->move(area.center() - note->rect().center());
            note->show();
        }
        // Up to 30 ms of events without user input, then a 20 ms pause, before finished is asked
        // again.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 30);
        QThread::msleep(20);
    }
    if (note)
        QApplication::restoreOverrideCursor();
}

void TMainForm::buildMenu()
{
    QMenuBar *bar = menuBar();
    QMenu *file = bar->addMenu(QStringLiteral("ファイル(&F)"));
    file->setObjectName(QStringLiteral("File1"));
    file->addAction(QStringLiteral("新しい名簿作成"), this, &TMainForm::new_meibo_kidoClick)->setObjectName(QStringLiteral("new_meibo_kido"));
    file->addAction(QStringLiteral("名簿選択"), this, &TMainForm::sentaku_kidoClick)->setObjectName(QStringLiteral("sentaku_kido"));
    file->addAction(QStringLiteral("インポート…"), this, &TMainForm::import_kidoClick)->setObjectName(QStringLiteral("import_kido"));
    file->addAction(QStringLiteral("名刺の読み取り…"), this, &TMainForm::yomitori_kidoClick)->setObjectName(QStringLiteral("yomitori_kido"));
    file->addAction(QStringLiteral("バックアップ…"), this, &TMainForm::backup_kidoClick)->setObjectName(QStringLiteral("backup_kido"));
    file->addAction(QStringLiteral("削除したカード…"), this, &TMainForm::sakujyo_kidoClick)->setObjectName(QStringLiteral("sakujyo_kido"));
    file->addAction(QStringLiteral("終了(&X)"), this, &TMainForm::Exit1Click)->setObjectName(QStringLiteral("Exit1"));

    bar->addAction(QStringLiteral("名簿照会"), this, &TMainForm::syokaiClick)->setObjectName(QStringLiteral("syokai"));
    bar->addAction(QStringLiteral("名簿登録"), this, &TMainForm::torokuClick)->setObjectName(QStringLiteral("toroku"));
    bar->addAction(QStringLiteral("分類登録"), this, &TMainForm::catgClick)->setObjectName(QStringLiteral("catg"));

    QMenu *help = bar->addMenu(QStringLiteral("ヘルプ(&H)"));
    help->setObjectName(QStringLiteral("Help1"));
    HelpAbout1 = help->addAction(QStringLiteral("バージョン情報(&A)..."), this, &TMainForm::HelpAbout1Execute);
    HelpAbout1->setObjectName(QStringLiteral("HelpAbout1"));

    QMenu *envMenu = bar->addMenu(QStringLiteral("環境設定"));
    envMenu->setObjectName(QStringLiteral("kankyo"));
    envMenu->addAction(QStringLiteral("実行環境初期化"), this, &TMainForm::ldbClick)->setObjectName(QStringLiteral("ldb"));

    // Keyboard commands: window-wide shortcuts, not on the menu.
    auto addCommand = [this](const char *name, const QString &text, const QKeySequence &key) {
        auto *a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        return a;
    };
    FileNew1 = addCommand("FileNew1", QStringLiteral("新規作成(&N)"), QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(FileNew1, &QAction::triggered, this, &TMainForm::FileNew1Execute);
    EditCut1 = addCommand("EditCut1", QStringLiteral("切り取り(&T)"), QKeySequence(Qt::CTRL | Qt::Key_X));
    connect(EditCut1, &QAction::triggered, this, [] { editCommand(EditOp::Cut); });
    EditCopy1 = addCommand("EditCopy1", QStringLiteral("コピー(&C)"), QKeySequence(Qt::CTRL | Qt::Key_C));
    connect(EditCopy1, &QAction::triggered, this, [] { editCommand(EditOp::Copy); });
    EditPaste1 = addCommand("EditPaste1", QStringLiteral("貼り付け(&P)"), QKeySequence(Qt::CTRL | Qt::Key_V));
    connect(EditPaste1, &QAction::triggered, this, [] { editCommand(EditOp::Paste); });
}

QString TMainForm::titleFor(const QString &rosterName)
{
    // E.g. a local roster /data/m.fdb gives "MDI アプリケーション - m.fdb"; an empty name gives the
    // caption alone.
    const QString caption = QStringLiteral("MDI アプリケーション");
    if (rosterName.isEmpty())
        return caption;
    // A server's roster is told apart by its server as much as its file.
    const QString shown = fb::isRemoteName(rosterName) ? rosterName : QFileInfo(rosterName).fileName();
    return caption + QStringLiteral(" - ") + shown;
}

void TMainForm::showRosterInTitle()
{
    TDataModule1 *dm = DataModule1();
    // A closed database shows the bare caption, just as a missing data module does.
    const bool open = dm && dm->IBDatabase1.isOpen();
    setWindowTitle(titleFor(open ? dm->IBDatabase1.databaseName() : QString()));
}

void TMainForm::Common_form_close()
{
    // Only these screens are closed before another opens; any other current name leaves the old
    // screen in m_screen.
    static const QStringList names = {QStringLiteral("meisi_syokai"), QStringLiteral("meisi_toroku"),
                                      QStringLiteral("catg_settei"), QStringLiteral("database_sentaku"),
                                      QStringLiteral("ldb_syokika"), QStringLiteral("new_meibo"),
                                      QStringLiteral("hajimeni")};
    if (!names.contains(current_form_name))
        return;
    // The close handler runs now; the window goes once the command is over.
    if (m_screen && !m_screen->close())
        return;
    // A refused close has returned before this, leaving m_screen set.
    m_screen = nullptr;
}

Screen *TMainForm::openScreen(const QString &name)
{
    const ScreenEntry *entry = findScreen(name);
    if (!entry)
        return nullptr;
    // When m_screen is still set afterwards (a refused close, or a current name outside the list),
    // nothing new opens.
    Common_form_close();
    if (m_screen)
        return nullptr;  // the open screen refused to close
    // The name is recorded before creation, and Common_form_close judges the next switch by it.
    current_form_name = name;
    Screen *s = entry->create();
    s->setObjectName(name);
    m_screen = s;
    QMdiSubWindow *sub = m_mdi->addSubWindow(s);
    // Closing the subwindow deletes it together with the screen inside it.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(entry->caption);
    sub->setWindowIcon(programIcon());  // Qt's logo otherwise
    sub->showMaximized();
    m_mdi->setActiveSubWindow(sub);
    sub->raise();
    return s;
}

void TMainForm::new_meibo_kidoClick() { openScreen(QStringLiteral("new_meibo")); }
void TMainForm::sentaku_kidoClick() { openScreen(QStringLiteral("database_sentaku")); }
void TMainForm::Exit1Click() { close(); }
void TMainForm::syokaiClick() { openScreen(QStringLiteral("meisi_syokai")); }
void TMainForm::torokuClick() { openScreen(QStringLiteral("meisi_toroku")); }
void TMainForm::catgClick() { openScreen(QStringLiteral("catg_settei")); }
void TMainForm::ldbClick() { openScreen(QStringLiteral("ldb_syokika")); }

// The open roster when it has what a command needs (has(db)); else the
// refusal (lacking: what the older roster lacks) and nullptr.
static fb::Database *rosterWith(bool (*has)(fb::Database &), const QString &lacking)
{
    TDataModule1 *dm = DataModule1();
    if (!dm || !dm->IBDatabase1.isOpen()) {
        Prompter::instance().info(QStringLiteral("名簿が開かれていません。名簿の選択で名簿を選んでから実行して下さい。"));
        return nullptr;
    }
    // has tests the roster for one feature, e.g. history::kept for the deleted-cards dialog; the
    // refusal joins lacking with how to add it.
    if (!has(dm->IBDatabase1)) {
        Prompter::instance().info(lacking + QStringLiteral("名簿の選択で追加機能を加えるか、meisi-cli upgrade を実行して下さい。"));
        return nullptr;
    }
    return &dm->IBDatabase1;
}

void TMainForm::sakujyo_kidoClick()
{
    fb::Database *db = rosterWith(&history::kept, QStringLiteral("この名簿は削除したカードを残していません（古い名簿です）。"));
    if (!db)
        return;
    // The dialog runs modally on the stack; the card list is searched again only when something
    // was brought back.
    Tsakujyo_meisi d(*db, this);
    d.exec();
    if (!d.broughtBack().isEmpty())
        refreshCardList();
}

void TMainForm::yomitori_kidoClick()
{
    fb::Database *db = rosterWith(&cardimage::available, QStringLiteral("この名簿には名刺の画像の表がありません（古い名簿です）。"));
    if (!db)
        return;
    Tmeisi_yomitori d(*db, QString(), this);
    // Once the window is on screen: a queue left from before is offered, else
    // the pictures are asked for.
    QTimer::singleShot(0, &d, [&d] { MeisiApplication::guarded([&d] { d.start(); }); });
    // exec starts the dialog's event loop, and the queued start runs inside it.
    d.exec();
    // A positive lastSaved means cards were stored, so the list is refreshed.
    if (d.lastSaved() > 0)
        refreshCardList();
}

void TMainForm::refreshCardList()
{
    // Only the inquiry and registration screens are refreshed; any other current screen is left as
    // it is.
    if (auto *s = qobject_cast<Tmeisi_syokai *>(currentScreen()))
        s->Common_subete_kensaku();  // the search on show, run again
    else if (auto *t = qobject_cast<Tmeisi_toroku *>(currentScreen()))
        t->Common_Itiran_kensaku_ctrl();
}

void TMainForm::HelpAbout1Execute()
{
    // The box is fetched by its registered name from the long-lived dialogs; if none is found,
    // nothing is shown.
    if (auto *box = qobject_cast<QDialog *>(longLivedDialog(QStringLiteral("TAboutBox"))))
        box->exec();
}

void TMainForm::FileNew1Execute()
{
    // One past the subwindow count, e.g. with two open the next is NONAME3; a readable file of
    // that name in the working folder fills the memo in the local 8-bit encoding.
    const int n = int(m_mdi->subWindowList().size()) + 1;
    auto *child = new TMDIChild;
    child->setWindowTitle(QStringLiteral("NONAME%1").arg(n));
    QFile f(QStringLiteral("NONAME%1").arg(n));
    if (f.open(QIODevice::ReadOnly))
        child->Memo1->setPlainText(QString::fromLocal8Bit(f.readAll()));
    QMdiSubWindow *sub = m_mdi->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(programIcon());
    sub->show();
}

void TMainForm::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    // Only the first show schedules FormShow, and later shows do nothing here.
    if (m_firstShowDone)
        return;
    m_firstShowDone = true;
    // After the window is on screen, as the first show does.
    QTimer::singleShot(0, this, [this] { MeisiApplication::guarded([this] { FormShow(); }); });
}

void TMainForm::FormShow()
{
    // Set on every call, before any of the returns below.
    report_project_path = paths::programFolder() + QStringLiteral("/rave/Project_meisi.rav");
    if (TDataModule1 *dm = DataModule1()) {
        // A roster that the start could not open was reported then; the
        // inquiry screen would only say it again. The user chooses a roster
        // on 名簿の選択 (every command also tries it again).
        if (dm->noRosterYet()) {
            openScreen(QStringLiteral("hajimeni"));
            return;
        }
        // When the start did not open the roster, neither the switch nor the backup nor the
        // inquiry screen follows.
        if (!dm->rosterOpenedAtStart())
            return;
        // The roster path comes from the environment file's current-database entry.
        dm->switchRoster(TDataModule1::environment().read(env::kCurrentDb, env::kPath));
        startDailyBackup();
    }
    // Also reached without a data module, which opens the inquiry screen directly.
    syokaiClick();
}

TMDIChild::TMDIChild(QWidget *parent) : QWidget(parent), Memo1(new QPlainTextEdit(this))
{
    setWindowTitle(QStringLiteral("MDI Child"));
    setAttribute(Qt::WA_DeleteOnClose);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(Memo1);
}

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto *outer = new QVBoxLayout(this);
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *pl = new QVBoxLayout(panel);
    auto *icon = new QLabel(panel);
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    icon->setFixedSize(48, 48);
    icon->setPixmap(QApplication::windowIcon().pixmap(48, 48));
    auto *product = new QLabel(QStringLiteral("ベルナット"), panel);
    product->setObjectName(QStringLiteral("ProductName"));
    auto *version = new QLabel(QStringLiteral("Ver 1.1"), panel);
    version->setObjectName(QStringLiteral("Version"));
    auto *comments = new QLabel(QString(), panel);
    comments->setObjectName(QStringLiteral("Comments"));
    pl->addWidget(icon);
    pl->addWidget(product);
    pl->addWidget(version);
    pl->addWidget(comments);
    outer->addWidget(panel);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    outer->addWidget(ok, 0, Qt::AlignCenter);
    // Fixed at its natural size, but never smaller than 300 × 200.
    setFixedSize(sizeHint().expandedTo(QSize(300, 200)));
}

// Registered as TAboutBox, the name HelpAbout1Execute looks up.
static const DialogRegistrar aboutReg(QStringLiteral("TAboutBox"), [](QWidget *p) { return new TAboutBox(p); });
