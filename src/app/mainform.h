#pragma once
#include <QAction>
#include <QDialog>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>

#include <atomic>
#include <functional>

class Screen;
class TDataModule1;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    QString current_form_name;
    QString report_project_path;

    // Closes the screen named by current_form_name, if any.
    void Common_form_close();
    // The caption followed by the roster in use (file name, or the whole
    // server:path name); the caption alone without one.
    static QString titleFor(const QString &rosterName);
    // Called whenever the roster connection is switched (opened or not).
    void showRosterInTitle();
    // Closes the open screen, records the name, creates the screen and shows it maximized in front.
    Screen *openScreen(const QString &name);
    Screen *currentScreen() const { return m_screen; }
    QMdiArea *mdiArea() const { return m_mdi; }

    // Menu handlers.
    void new_meibo_kidoClick();
    void sentaku_kidoClick();
    // ファイル → インポート…: cards from a CSV or vCard file (mainform_import.cpp).
    void import_kidoClick();
    // ファイル → バックアップ…: the current roster into a file the user
    // chooses, with progress and 中止 (mainform_backup.cpp).
    void backup_kidoClick();
    // ファイル → 削除したカード…: the deleted cards, to bring back.
    void sakujyo_kidoClick();
    void yomitori_kidoClick();  // 名刺の読み取り…
    // The open card screen lists the roster's cards again.
    void refreshCardList();
    void Exit1Click();
    void syokaiClick();
    void torokuClick();
    void catgClick();
    void HelpAbout1Execute();
    void ldbClick();
    void FileNew1Execute();

    // First show: reconnect and open the inquiry screen.
    void FormShow();

    // While the roster's server is attached to (an attach runs on a thread of
    // its own): the windows keep being drawn, and after a moment a note
    // ("connectingNote") says that the program is connecting and how long it
    // has waited. Returns when finished() is true.
    void waitForAttach(const QString &name, const std::function<bool()> &finished);

    // The daily backup of a local roster at the first start of a day, on a
    // worker thread; its result is told in the status bar.
    void startDailyBackup();
    // Waits for it to end (true when none runs any more).
    bool waitDailyBackup(int msecs);

    QAction *FileNew1 = nullptr;
    QAction *EditCut1 = nullptr;
    QAction *EditCopy1 = nullptr;
    QAction *EditPaste1 = nullptr;
    QAction *HelpAbout1 = nullptr;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void buildMenu();
    QMdiArea *m_mdi;
    QPointer<Screen> m_screen;
    bool m_firstShowDone = false;
    class QThread *m_dailyBackup = nullptr;
    std::atomic_bool m_stopDailyBackup{false};
};

TMainForm *MainForm();

// The blank text window (Ctrl+N); nothing in it is ever saved.
class TMDIChild : public QWidget {
    Q_OBJECT
public:
    explicit TMDIChild(QWidget *parent = nullptr);
    class QPlainTextEdit *Memo1;
};

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);
};
