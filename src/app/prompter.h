#pragma once
// Every message box and file dialog of the program goes through here, so that
// tests can answer them.
#include <QString>
#include <QStringList>

class QWidget;

class Prompter {
public:
    virtual ~Prompter() = default;
    // A Yes/No question captioned "確認"; true only for Yes.
    virtual bool ask(const QString &text) = 0;
    // An information or refusal box with an OK button.
    virtual void info(const QString &text) = 0;
    // The application's general error report.
    virtual void error(const QString &text) = 0;
    // A list to pick one line from, with OK and キャンセル (a double-click
    // picks too); the index picked, -1 when cancelled (what a prompter that
    // shows nothing answers).
    virtual int pickLine(const QString &title, const QString &text, const QStringList &items)
    {
        Q_UNUSED(title);
        Q_UNUSED(text);
        Q_UNUSED(items);
        return -1;
    }

    // The same with the engine's or system's own text under 詳細 (details).
    virtual void error(const QString &text, const QString &details)
    {
        (void)details;
        error(text);
    }

    // A question with a list under it and a button for each answer (the
    // likely duplicates of a card, of an import). button: the index of the
    // button pressed, -1 when the box was closed; row: the list row selected
    // (-1 when none).
    struct Choice {
        int button = -1;
        int row = -1;
    };
    virtual Choice choose(const QString &text, const QStringList &headers, const QList<QStringList> &rows,
                          const QStringList &buttons, int defaultButton);

    static Prompter &instance();
    // Replaces the prompter (tests); nullptr restores the message boxes.
    static void install(Prompter *p);
};

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // Native paths in and out; an empty result means the user cancelled.
    virtual QString openFile(QWidget *parent, const QString &startPath, const QString &filter) = 0;
    virtual QString saveFile(QWidget *parent, const QString &startPath, const QString &filter) = 0;
    // Several files to open at once; empty when cancelled.
    virtual QStringList openFiles(QWidget *parent, const QString &startPath, const QString &filter)
    {
        const QString one = openFile(parent, startPath, filter);
        return one.isEmpty() ? QStringList{} : QStringList{one};
    }
    // A save dialog offering several file types: *filterIndex receives the
    // type chosen (its position in filter), -1 when not known. The dialog
    // adds the type's extension to a name typed without one.
    virtual QString saveFileTyped(QWidget *parent, const QString &startPath, const QString &filter, int *filterIndex)
    {
        *filterIndex = -1;
        return saveFile(parent, startPath, filter);
    }

    static FileChooser &instance();
    static void install(FileChooser *c);
};

// A save refused because another workstation changed the card since it was
// loaded: the refusal, and the question whether to read the card again
// (true for Yes). Both card screens ask it.
bool askReloadChangedCard(const QString &refusal);

// Converts a filter written the old way ("名簿ﾌｧｲﾙ(*.fdb)|*.fdb") to Qt's form.
QString qtFileFilter(const QString &filter);
