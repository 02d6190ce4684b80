/*
 * Keeps the table of every command and wraps each command's work as a Run. The table is a
 * function-local static, built on the first call to commands() and kept for the whole run, so
 * findCommand can return a pointer into it. The table's order is the order of the usage text.
 * onSession and onRoster fill only onRoster and leave alone empty, so main opens a session before
 * it calls them.
 */
#include "commands.h"

#include "session.h"

namespace cli {

const std::vector<Command> &commands()
{
    static const std::vector<Command> all = {
        searchCommand(), findWordsCommand(), transferCommand(), duplicatesCommand(), postcardsCommand(), cardsCommand(),
        indexesCommand(), upgradeCommand(), historyCommand(),   backupCommand(),    yubinCommand(),     scanCommand(),
    };
    return all;
}

const Command *findCommand(const QString &name)
{
    // The search goes through each command's names, aliases included, and the first command that
    // matches wins. nullptr means no command has that name.
    for (const Command &c : commands())
        if (c.names.contains(name))
            return &c;
    return nullptr;
}

QByteArray usage()
{
    QByteArray text =
        "使い方: meisi-cli [--ini ファイル] [--roster 名簿] コマンド [オプション]\n"
        "\n"
        "コマンド:\n";
    for (const Command &c : commands())
        text += c.usage;
    text +=
        "\n"
        "  --ini ファイル    環境ファイル（省略時: プログラムと同じフォルダーの kankyo_meisi.ini、パッケージで入れたときは ~/.config/meisi/kankyo_meisi.ini）\n"
        "  --roster 名簿     この実行で使う名簿: ローカルのパス、Windows 形式のパス、またはサーバー:パス\n"
        "  一覧              印刷順のカード番号と範囲。例: 1,5,7-9\n"
        "  --dict ファイル   郵便番号辞書（省略時: プログラムと同じフォルダーの yubin.db）\n"
        "\n"
        "終了コード: 0 成功、2 使い方の誤り、3 索引が足りない（--add なしの indexes）、1 その他のエラー\n";
    return text;
}

Run onSession(std::function<int(Session &)> work)
{
    Run run;
    run.onRoster = std::move(work);
    return run;
}

Run onRoster(RosterWork work)
{
    // Wraps a function of the database as session work, handing it s.db().
    return onSession([work = std::move(work)](Session &s) { return work(s.db()); });
}

}  // namespace cli
