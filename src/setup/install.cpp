#include "install.h"

#include "core/error.h"
#include "core/paths.h"
#include "core/private_folder.h"
#include "core/profile.h"
#include "setup_files.h"
#include "setup_prompter.h"

#include "core/program_icon.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace setup {

QString mediumFolder() { return paths::programFolder(); }

namespace {

// Desktops of this platform start programs from the user's applications
// menu and desktop folder (XDG): the same entry there, with the program's
// icon. The desktop folder is used only when it exists.
void createUserEntries(const QString &bin)
{
    const QString target = bin + QLatin1Char('\\') + kMainProgram;
    const QString iconDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                            QStringLiteral("/icons/hicolor/256x256/apps");
    QString icon;
    if (QDir().mkpath(iconDir) && programIconImage(256).save(iconDir + QStringLiteral("/tamsel-meisi.png")))
        icon = iconDir + QStringLiteral("/tamsel-meisi.png");
    const QString apps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (!apps.isEmpty() && QDir().mkpath(apps))
        CreateShortcut(apps, kShortcutName, target, QString(), bin, icon, 0);
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir() && QDir(desktop) != QDir::home())
        CreateShortcut(desktop, kShortcutName, target, QString(), bin, icon, 0);
}

// The drive root cannot take a folder: missing from the map, or read-only
// (no write bits; the superuser would be let through by mkdir alone).
bool probe(const QString &driveRoot, const QString &root)
{
    const QFileInfo drive(driveRoot);
    if (!drive.isDir() || isReadOnly(drive.absoluteFilePath()))
        return false;
    if (!QDir().mkdir(root))
        return false;
    QDir().rmdir(root);
    return true;
}

// The folder 0700 and every file directly in it 0600; empty, or what failed.
QString makeOwnerOnly(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return QString();
    for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (f.isSymLink())
            continue;
        if (const QString e = privdir::setMode(f.filePath(), 0600); !e.isEmpty())
            return e;
    }
    return privdir::setMode(folder, 0700);
}

}  // namespace

InstallOutcome installProgram(QChar drive, const QString &medium, QWidget *owner)
{
    SetupPrompter &prompter = SetupPrompter::instance();
    const QString d = QString(drive.toLower());
    const QString rootName = d + QStringLiteral(":\\tamsel");
    const QString root = paths::resolve(rootName);

    // 1. A tree already there is never overwritten.
    if (QFileInfo::exists(root)) {
        prompter.info(rootName + QStringLiteral("が存在する為、インストールできません。ドライブを変更するか｢tamsel｣フォルダを削除してから再度実行して下さい。"));
        return InstallOutcome::RootExists;
    }
    // 2. The folder made by the probe goes again before the question.
    if (!probe(paths::resolve(d + QLatin1Char(':')), root)) {
        prompter.info(QStringLiteral("指定のドライブにはインストールできません"));
        return InstallOutcome::ProbeFailed;
    }
    // 3.
    if (!prompter.ask(d + QStringLiteral("ドライブにプログラムをインストールします。よろしいですか？")))
        return InstallOutcome::Declined;

    // 4. A copy that fails part way leaves no tree and is reported.
    QString why;
    if (!CopyDirectoryTree(owner, QDir(medium).filePath(QStringLiteral("tamsel")), d + QLatin1Char(':'), &why)) {
        prompter.info(QStringLiteral("プログラムのコピーに失敗したため、インストールを中止しました。\n%1").arg(why));
        return InstallOutcome::CopyFailed;
    }

    // From here on a failure takes the copied tree away again, so that the
    // next installation is not refused because of a half-made one.
    const auto abandon = [&](const QString &text) {
        QString message = text;
        const QString shortage = shortageOn(root);
        if (!shortage.isEmpty())
            message += QLatin1Char('\n') + shortage;
        if (!QDir(root).removeRecursively())
            message += QStringLiteral("\n%1 を削除できませんでした。削除してから再度実行して下さい。").arg(rootName);
        prompter.info(message);
        return InstallOutcome::EnvironmentFailed;
    };
    try {
        // 5. The roster is written to; the medium may have shipped it read-only.
        const QString roster = paths::resolve(rootName + QStringLiteral("\\db\\meisi.FDB"));
        if (isReadOnly(roster) && !clearReadOnly(roster))
            return abandon(QStringLiteral("名簿ファイル %1 を書き込めるようにできないため、インストールを中止しました。")
                               .arg(QDir::toNativeSeparators(roster)));

        // The local database keeps the names and addresses of the postcards
        // last printed: its folder and files are the owner's alone.
        if (const QString e = makeOwnerOnly(paths::resolve(rootName + QStringLiteral("\\LocalDb"))); !e.isEmpty())
            return abandon(QStringLiteral("ローカルデータベースのフォルダを他の利用者から読めないようにできないため、インストールを中止しました。\n%1").arg(e));

        // 6. The file holds the connection password: owner-only.
        ProfileFile env(rootName + QStringLiteral("\\bin\\kankyo_meisi.ini"), true);
        paths::moveEnvironmentToDrive(env, d.at(0));
    } catch (const AppError &e) {
        return abandon(QStringLiteral("環境ファイルを書き換えられないため、インストールを中止しました。\n%1").arg(e.message()));
    } catch (const std::exception &e) {
        return abandon(QStringLiteral("インストールを中止しました。\n%1").arg(QString::fromLocal8Bit(e.what())));
    }

    // 7. A desktop folder that is not there leaves no shortcut; the
    // installation itself is complete all the same.
    const QString bin = rootName + QStringLiteral("\\bin");
    CreateShortcut(kDesktopFolder, kShortcutName, bin + QLatin1Char('\\') + kMainProgram, QString(), bin, QString(), 0);
    createUserEntries(bin);

    // 8.
    prompter.info(QStringLiteral("プログラムのインストールが終了しました。ディスクトップの「ベルナット」をクリックして起動して下さい。"));
    return InstallOutcome::Installed;
}

}  // namespace setup
