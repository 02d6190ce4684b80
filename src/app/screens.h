#pragma once
// The screens of the main window (one open at a time) and the long-lived
// dialogs, each table in one place.
#include <QDialog>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class TMainForm;

// Base of every screen: a child window of the main window that, when it
// closes, clears current_form_name and is destroyed.
class Screen : public QWidget {
    Q_OBJECT
public:
    explicit Screen(QWidget *parent = nullptr);
    // The screen's own show step (loads its data). Called once, after the
    // window is shown; errors go to the general error report.
    virtual void FormShow() {}

protected:
    void closeEvent(QCloseEvent *e) override;
    // Extra work of the screen's close handler (before the contract runs).
    virtual void FormClose() {}
    // False keeps the screen open (for instance while a long command runs).
    virtual bool FormCloseQuery() { return true; }
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Enter moves the focus on as Tab does (the registration and inquiry screens).
    void setEnterMovesFocus(bool on) { m_enterMoves = on; }

private:
    bool m_shown = false;
    bool m_closed = false;
    bool m_enterMoves = false;
};

struct ScreenEntry {
    QString name;     // current_form_name
    QString caption;
    std::function<Screen *()> create;
};

// In the order Common_form_close compares them.
const QList<ScreenEntry> &screenTable();
const ScreenEntry *findScreen(const QString &name);

struct DialogEntry {
    QString className;
    QString caption;
    std::function<QWidget *(QWidget *parent)> create;
};

// The ten long-lived dialogs in their creation order.
const QList<DialogEntry> &dialogTable();

// The long-lived dialog of class T (created at start).
QWidget *longLivedDialog(const QString &className);
template <typename T> T *dialog() { return qobject_cast<T *>(longLivedDialog(QString::fromLatin1(T::staticMetaObject.className()))); }
void createLongLivedDialogs(QWidget *parent);
void destroyLongLivedDialogs();

// A screen that is not built yet: its caption and one line saying so.
class PlaceholderScreen : public Screen {
    Q_OBJECT
public:
    explicit PlaceholderScreen(const QString &caption);
};

class PlaceholderDialog : public QDialog {
    Q_OBJECT
public:
    PlaceholderDialog(const QString &className, const QString &caption, QWidget *parent);
};

// Screens and dialogs register their factories from their own source file:
//   static const ScreenRegistrar reg(QStringLiteral("meisi_syokai"), [] { return new Tmeisi_syokai; });
struct ScreenRegistrar {
    ScreenRegistrar(const QString &name, std::function<Screen *()> create);
};
struct DialogRegistrar {
    DialogRegistrar(const QString &className, std::function<QWidget *(QWidget *parent)> create);
};
