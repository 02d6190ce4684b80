/*
 * Routes the setup program's Yes/No questions and notices through one replaceable prompter. By
 * default that is a Qt message box over the active window; install() can swap in another, such as
 * ConsolePrompter, which answers every question with Yes and prints each text to standard output.
 */
#include "setup_prompter.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace {

class BoxPrompter : public SetupPrompter {
public:
    bool ask(const QString &text) override
    {
        QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), text, QMessageBox::Yes | QMessageBox::No,
                        QApplication::activeWindow());
        box.setDefaultButton(QMessageBox::Yes);
        // Any result other than the Yes button, No included, gives false.
        return box.exec() == QMessageBox::Yes;
    }
    void info(const QString &text) override
    {
        // The window titles stay as they are (an application display name
        // would follow every one of them); the boxes carry the program's.
        QMessageBox box(QMessageBox::Information, QStringLiteral("セットアップ"), text, QMessageBox::Ok,
                        QApplication::activeWindow());
        box.exec();
    }
};

BoxPrompter g_boxes;
SetupPrompter *g_prompter = &g_boxes;

void print(const QString &text)
{
    // Converted to the local 8-bit encoding, then flushed so each line shows at once even when the
    // output is piped.
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

SetupPrompter &SetupPrompter::instance() { return *g_prompter; }
// A null pointer falls back to the static message-box prompter, so instance() always has an object
// to return.
void SetupPrompter::install(SetupPrompter *p) { g_prompter = p ? p : &g_boxes; }

bool ConsolePrompter::ask(const QString &text)
{
    print(QStringLiteral("確認: %1 → はい").arg(text));
    return true;
}

void ConsolePrompter::info(const QString &text) { print(text); }
