#pragma once
// The setup program's message boxes. Tests install a scripted one; the
// non-interactive install answers Yes and prints.
#include <QString>

class SetupPrompter {
public:
    virtual ~SetupPrompter() = default;
    // A Yes/No question captioned "確認"; true only for Yes.
    virtual bool ask(const QString &text) = 0;
    // An information or refusal box with an OK button.
    virtual void info(const QString &text) = 0;

    static SetupPrompter &instance();
    // Replaces the prompter; nullptr restores the message boxes.
    static void install(SetupPrompter *p);
};

// Answers every question with Yes and writes every text to the console.
class ConsolePrompter : public SetupPrompter {
public:
    bool ask(const QString &text) override;
    void info(const QString &text) override;
};
