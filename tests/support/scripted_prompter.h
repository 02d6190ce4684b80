#pragma once
// Answers the program's questions in order and records everything asked or
// shown, in place of the message boxes and file dialogs.
#include "app/prompter.h"

#include <QStringList>

#include <functional>

class ScriptedPrompter : public Prompter {
public:
    ScriptedPrompter() { Prompter::install(this); }
    ~ScriptedPrompter() override { Prompter::install(nullptr); }

    QList<bool> answers;      // answers to ask(), taken from the front; No when empty
    QStringList asked;        // questions
    QStringList infos;        // information boxes
    QStringList errors;       // the general error report
    QStringList all;          // everything, in order
    QList<int> picks;         // answers to pickLine(), taken from the front; cancel (-1) when empty
    QList<QStringList> offered;  // the lines of each list offered by pickLine()
    std::function<int(const QStringList &)> pickBy;  // answers a list by its lines when picks is empty

    bool ask(const QString &text) override
    {
        asked << text;
        all << text;
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    void info(const QString &text) override
    {
        infos << text;
        all << text;
    }
    QStringList details;       // the details of each error report ("" when none)
    void error(const QString &text) override { error(text, QString()); }
    void error(const QString &text, const QString &detail) override
    {
        errors << text;
        details << detail;
        all << text;
    }
    int pickLine(const QString &title, const QString &text, const QStringList &items) override
    {
        offered << items;
        all << title + QLatin1Char(':') + text;
        if (picks.isEmpty())
            return pickBy ? pickBy(items) : -1;
        return picks.takeFirst();
    }
    // choose(): answered from the front (cancel when empty); what was shown is kept.
    QList<Choice> choices;
    QStringList chosenTexts;
    QList<QList<QStringList>> chosenRows;
    QList<QStringList> chosenButtons;
    Choice choose(const QString &text, const QStringList &, const QList<QStringList> &rows, const QStringList &buttons,
                  int) override
    {
        chosenTexts << text;
        chosenRows << rows;
        chosenButtons << buttons;
        all << text;
        return choices.isEmpty() ? Choice{} : choices.takeFirst();
    }
    void clear()
    {
        chosenTexts.clear();
        chosenRows.clear();
        chosenButtons.clear();
        offered.clear();
        pickBy = nullptr;
        asked.clear();
        infos.clear();
        errors.clear();
        details.clear();
        all.clear();
    }
};

class ScriptedChooser : public FileChooser {
public:
    ScriptedChooser() { FileChooser::install(this); }
    ~ScriptedChooser() override { FileChooser::install(nullptr); }

    QStringList results;       // answers, taken from the front; cancel when empty
    QStringList startPaths;    // where each dialog started
    QStringList filters;

    QString openFile(QWidget *, const QString &startPath, const QString &filter) override { return take(startPath, filter); }
    QString saveFile(QWidget *, const QString &startPath, const QString &filter) override { return take(startPath, filter); }
    // Several files: one answer, the names separated by line breaks.
    QStringList openFiles(QWidget *, const QString &startPath, const QString &filter) override
    {
        const QString r = take(startPath, filter);
        return r.isEmpty() ? QStringList{} : r.split(u'\n');
    }
    // The file type picked in a typed save dialog, from the front; -1 (by
    // the extension) when empty.
    QList<int> filterIndexes;
    QString saveFileTyped(QWidget *, const QString &startPath, const QString &filter, int *filterIndex) override
    {
        *filterIndex = filterIndexes.isEmpty() ? -1 : filterIndexes.takeFirst();
        return take(startPath, filter);
    }

private:
    QString take(const QString &startPath, const QString &filter)
    {
        startPaths << startPath;
        filters << filter;
        return results.isEmpty() ? QString() : results.takeFirst();
    }
};
