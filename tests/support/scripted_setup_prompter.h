#pragma once
// Answers the setup program's questions in order and records every text, in
// place of its message boxes.
#include "setup/setup_prompter.h"

#include <QStringList>

class ScriptedSetupPrompter : public SetupPrompter {
public:
    ScriptedSetupPrompter() { SetupPrompter::install(this); }
    ~ScriptedSetupPrompter() override { SetupPrompter::install(nullptr); }

    QList<bool> answers;  // answers to ask(), taken from the front; No when empty
    QStringList asked;
    QStringList infos;
    QStringList all;      // questions and information, in order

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
};
