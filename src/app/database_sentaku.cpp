#include "database_sentaku.h"

#include "core/paths.h"
#include "core/profile.h"
#include "datamodule.h"
#include "prompter.h"
#include "roster_indexes.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

static const ScreenRegistrar reg(QStringLiteral("database_sentaku"), [] { return new Tdatabase_sentaku; });

Tdatabase_sentaku::Tdatabase_sentaku()
{
    setWindowTitle(QStringLiteral("名簿の選択"));
    Label1 = new QLabel(QStringLiteral("名簿の選択："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit_database_name = new QLineEdit(this);
    Edit_database_name->setObjectName(QStringLiteral("Edit_database_name"));
    Edit_database_name->setReadOnly(true);
    Edit_database_name->setFrame(false);
    Edit_database_name->setMinimumWidth(460);
    // Read-only and borderless: it reads as text on the form.
    Edit_database_name->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    Button_sansyo = new QPushButton(QStringLiteral("...参照"), this);
    Button_sansyo->setObjectName(QStringLiteral("Button_sansyo"));
    Button_settei = new QPushButton(QStringLiteral("選択実行"), this);
    Button_settei->setObjectName(QStringLiteral("Button_settei"));
    for (QPushButton *b : {Button_sansyo, Button_settei})
        b->setMinimumSize(110, 30);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(16);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Edit_database_name, 0, 1);
    grid->addWidget(Button_sansyo, 0, 2);
    grid->addWidget(Button_settei, 1, 2);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(2, 1);

    connect(Button_sansyo, &QPushButton::clicked, this, [this] { Button_sansyoClick(); });
    connect(Button_settei, &QPushButton::clicked, this, [this] { Button_setteiClick(); });
}

void Tdatabase_sentaku::FormShow()
{
    if (TDataModule1 *dm = DataModule1())
        Edit_database_name->setText(dm->IBDatabase1.databaseName());
}

void Tdatabase_sentaku::Button_sansyoClick()
{
    const QString start = paths::resolve(kStartFolder) + QLatin1Char('/') + kStartName;
    const QString chosen = FileChooser::instance().openFile(this, start, kFilter);
    if (!chosen.isEmpty())
        Edit_database_name->setText(chosen);
}

void Tdatabase_sentaku::Button_setteiClick()
{
    Prompter &p = Prompter::instance();
    if (!p.ask(QStringLiteral("設定してよろしいですか"))) {
        p.info(QStringLiteral("設定しませんでした。"));
        return;
    }
    const QString name = Edit_database_name->text();
    TDataModule1::environment().write(env::kCurrentDb, env::kPath, name);
    DataModule1()->switchRoster(name);
    p.info(QStringLiteral("設定しました。"));
    offerRosterIndexes(DataModule1()->IBDatabase1);
    close();
}
