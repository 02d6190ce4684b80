/*
 * A screen whose first button rebuilds the local work database after the user confirms. It opens
 * the local store, or sets aside a damaged file and makes it anew, then runs each table's creation
 * script from the environment's script folder. It ends by reopening the store and closing the
 * screen. Every step reports through tell to the prompter.
 */
#include "ldb_syokika.h"

#include "core/error.h"
#include "core/profile.h"
#include "datamodule.h"
#include "db/localinit.h"
#include "db/localstore.h"
#include "prompter.h"

#include <QDir>
#include <QGridLayout>
#include <QPushButton>

// Registered as ldb_syokika, the name the main window's 実行環境初期化 command opens.
static const ScreenRegistrar reg(QStringLiteral("ldb_syokika"), [] { return new Tldb_syokika; });

namespace {
void tell(const QString &text) { Prompter::instance().info(text); }
}  // namespace

Tldb_syokika::Tldb_syokika()
{
    setWindowTitle(QStringLiteral("実行環境初期化"));
    cxButton_syokika = new QPushButton(QStringLiteral("初期化実行"), this);
    cxButton_syokika->setObjectName(QStringLiteral("cxButton_syokika"));
    cxButton_close = new QPushButton(QStringLiteral("閉じる"), this);
    cxButton_close->setObjectName(QStringLiteral("cxButton_close"));
    for (QPushButton *b : {cxButton_syokika, cxButton_close})
        b->setMinimumSize(120, 34);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(16);
    grid->addWidget(cxButton_syokika, 0, 0);
    grid->addWidget(cxButton_close, 0, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(1, 1);

    connect(cxButton_syokika, &QPushButton::clicked, this, [this] { cxButton_syokikaClick(); });
    connect(cxButton_close, &QPushButton::clicked, this, [this] { close(); });
}

QString Tldb_syokika::fnc_SqlYomikomi(const QString &folder, const QString &table)
{
    // Both helpers pass tell, so the localdb routines report through the same prompter;
    // fnc_CreateTables needs FQuery, which is set only once the button has run.
    return localdb::readScript(folder, table, tell);
}

bool Tldb_syokika::fnc_CreateTables(const QString &table, const QString &script)
{
    return localdb::createTable(*FQuery, table, script, tell);
}

void Tldb_syokika::cxButton_syokikaClick()
{
    if (!Prompter::instance().ask(QStringLiteral("実行環境を初期化します。よろしいですか？")))
        return;
    TDataModule1 *dm = DataModule1();
    // Without a data module there is no local store to open, so the command stops with an error.
    if (!dm)
        throw AppError(QStringLiteral("ローカルデータベースが開かれていません。"));
    LocalStore &local = dm->DBISAMDatabase1;
    // A start that failed before the local database was opened leaves it
    // closed; open it from the environment file as the start does.
    bool damaged = false;
    if (!local.isOpen()) {
        try {
            // openLocal reports a damaged file by throwing LocalDamagedError; that case goes the
            // same way as an open store found damaged.
            localdb::openLocal(local, TDataModule1::environment(), tell);
        } catch (const LocalDamagedError &) {
            damaged = true;
        }
    } else {
        damaged = local.isDamaged();
    }
    // A damaged file is made anew; the old one stays beside it for whoever
    // wants to look into it.
    if (damaged) {
        // setAsideDamaged returns the path the old file was kept under, which the message shows.
        const QString kept = local.setAsideDamaged();
        local.open();
        tell(QStringLiteral("壊れていたローカルデータベースを %1 として残し、新しく作り直します。").arg(QDir::toNativeSeparators(kept)));
    }
    FQuery = &local;
    FTable = &local;

    const ProfileFile envFile = TDataModule1::environment();
    const bool ok = localdb::createTables(local, localdb::scriptFolder(envFile), env::localTables(envFile), tell);

    // The store is closed and reopened whatever createTables returned; the success message follows
    // only when it returned true.
    local.close();
    local.open();
    if (ok)
        tell(QStringLiteral("正常に初期化しました。"));
    close();
}
