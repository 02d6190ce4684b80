#pragma once
// A workstation for widget tests: a copy of the staged first roster, a local
// database folder with its eight tables and an environment file naming both,
// all in a temporary folder; the main window, data module and long-lived
// dialogs started as the program starts them.
#include "scripted_prompter.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

class TMainForm;
class TDataModule1;
class ProfileFile;

// ローカルテーブル: the eight delivered tables, in the delivered order.
void writeLocalTables(ProfileFile &env);

class AppEnv {
public:
    AppEnv();
    ~AppEnv();

    QString dir() const { return m_dir.path(); }
    QString rosterPath() const { return m_dir.path() + QStringLiteral("/meisi.fdb"); }
    QString localDbPath() const { return m_dir.path() + QStringLiteral("/LocalDb"); }
    QString envPath() const { return m_dir.path() + QStringLiteral("/kankyo_meisi.ini"); }

    // Main window + data module (DataModuleCreate) + dialogs; show=true also
    // shows the window and lets the first show open the inquiry screen.
    void start(bool show = true);
    TMainForm *mainForm() const { return m_main.get(); }
    TDataModule1 *dataModule() const { return m_dm.get(); }

    ScriptedPrompter prompter;
    ScriptedChooser chooser;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TMainForm> m_main;
    std::unique_ptr<TDataModule1> m_dm;
};
