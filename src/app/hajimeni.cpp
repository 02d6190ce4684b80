/*
 * First-start screen for when the environment file names no roster. Creating a roster copies a
 * template to the given path, writes that path to the environment file as the current roster, and
 * opens it through the data module. It can also add one sample card, and then hands over to the
 * main window's syokaiClick, or closes if there is no main window. Opening an existing roster is
 * left to the main window's sentaku_kidoClick.
 */
#include "hajimeni.h"

#include "application.h"
#include "core/card.h"
#include "core/installation.h"
#include "core/profile.h"
#include "datamodule.h"
#include "db/cardstore.h"
#include "imemode.h"
#include "mainform.h"
#include "prompter.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

static const ScreenRegistrar reg(QStringLiteral("hajimeni"), [] { return new Thajimeni; });

namespace {

// One card that shows what a card holds; only when the user asks for it.
card::Record sampleCard()
{
    // Every field here is text, set column by column.
    card::Record r;
    const QList<QPair<const char *, QString>> values = {
        {"SIMEI_MAE", QStringLiteral("見本")},
        {"SIMEI_ATO", QStringLiteral("太郎")},
        {"YOMI", QStringLiteral("ﾐﾎﾝ ﾀﾛｳ")},
        {"KAISYA_NAME", QStringLiteral("見本商事")},
        {"KAISYA_SYURUI", QStringLiteral("株式会社")},
        {"SYOZOKU_BUSYO", QStringLiteral("営業部")},
        {"YAKUSYOKU", QStringLiteral("部長")},
        {"C_YUBIN", QStringLiteral("100-0001")},
        {"C_JYUSYO_KEN", QStringLiteral("東京都")},
        {"C_JYUSYO_SI", QStringLiteral("千代田区")},
        {"C_JYUSYO_TYO", QStringLiteral("千代田")},
        {"C_BANTI", QStringLiteral("1-1")},
        {"C_TEL", QStringLiteral("03-0000-0000")},
        {"BIKO", QStringLiteral("見本のカードです。不要になったら削除して下さい。")},
    };
    for (const auto &[column, value] : values)
        r.set(column, value);
    // This field is the one integer value and is set after the loop.
    r.set("KAISYA_ZENGO", 1);
    return r;
}

}  // namespace

Thajimeni::Thajimeni()
{
    Label_setumei = new QLabel(QStringLiteral("名簿がまだありません。名刺を登録する名簿を新しく作成するか、"
                                              "事務所で使っている名簿を開いて下さい。"),
                               this);
    Label_setumei->setObjectName(QStringLiteral("Label_setumei"));
    Label_setumei->setWordWrap(true);

    auto *newBox = new QGroupBox(QStringLiteral("新しい名簿を作成する"), this);
    newBox->setObjectName(QStringLiteral("GroupBox_sakusei"));
    auto *pathLabel = new QLabel(QStringLiteral("名簿ファイル："), newBox);
    Edit_path = new QLineEdit(newBox);
    Edit_path->setObjectName(QStringLiteral("Edit_path"));
    Edit_path->setMinimumWidth(460);
    // The path is typed with the input method off.
    setImeMode(Edit_path, ImeMode::Off);
    pathLabel->setBuddy(Edit_path);
    Button_sansyo = new QPushButton(QStringLiteral("...参照"), newBox);
    Button_sansyo->setObjectName(QStringLiteral("Button_sansyo"));
    CheckBox_mihon = new QCheckBox(QStringLiteral("見本のカードを1枚入れる"), newBox);
    CheckBox_mihon->setObjectName(QStringLiteral("CheckBox_mihon"));
    Button_sakusei = new QPushButton(QStringLiteral("作成して始める"), newBox);
    Button_sakusei->setObjectName(QStringLiteral("Button_sakusei"));
    auto *grid = new QGridLayout(newBox);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(12);
    grid->addWidget(pathLabel, 0, 0);
    grid->addWidget(Edit_path, 0, 1);
    grid->addWidget(Button_sansyo, 0, 2);
    grid->addWidget(CheckBox_mihon, 1, 1);
    grid->addWidget(Button_sakusei, 2, 2);

    auto *openBox = new QGroupBox(QStringLiteral("作成済みの名簿を開く"), this);
    openBox->setObjectName(QStringLiteral("GroupBox_hiraku"));
    auto *openText = new QLabel(QStringLiteral("このパソコンの名簿ファイル、またはサーバーの名簿を選びます。"), openBox);
    openText->setWordWrap(true);
    Button_hiraku = new QPushButton(QStringLiteral("名簿の選択..."), openBox);
    Button_hiraku->setObjectName(QStringLiteral("Button_hiraku"));
    auto *openRow = new QHBoxLayout(openBox);
    openRow->addWidget(openText, 1);
    openRow->addWidget(Button_hiraku);

    for (QPushButton *b : {Button_sansyo, Button_sakusei, Button_hiraku})
        b->setMinimumSize(130, 30);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->setSpacing(18);
    outer->addWidget(Label_setumei);
    outer->addWidget(newBox);
    outer->addWidget(openBox);
    outer->addStretch(1);
    // Readable on a wide window: the boxes keep a line's length.
    setMaximumWidth(900);

    connect(Button_sansyo, &QPushButton::clicked, this, [this] { Button_sansyoClick(); });
    // Only creating a roster runs inside MeisiApplication::guarded. It can throw from the template
    // copy, the switch or the card insert.
    connect(Button_sakusei, &QPushButton::clicked, this, [this] { MeisiApplication::guarded([this] { Button_sakuseiClick(); }); });
    connect(Button_hiraku, &QPushButton::clicked, this, [this] { Button_hirakuClick(); });
}

void Thajimeni::FormShow()
{
    // Each show replaces whatever was typed with the default folder plus 名簿.fdb.
    Edit_path->setText(installation::defaultRosterFolder() + QStringLiteral("/名簿.fdb"));
    // As the default button, Enter creates the roster.
    Button_sakusei->setDefault(true);
}

void Thajimeni::Button_sansyoClick()
{
    // The save dialog starts from the current text. ".fdb" is added unless the name already ends
    // with it in any case, so "a.FDB" is kept as is.
    const QString chosen = FileChooser::instance().saveFile(this, Edit_path->text(), kFilter);
    if (!chosen.isEmpty())
        Edit_path->setText(chosen.endsWith(QLatin1String(".fdb"), Qt::CaseInsensitive) ? chosen : chosen + QStringLiteral(".fdb"));
}

void Thajimeni::Button_sakuseiClick()
{
    QString path = Edit_path->text().trimmed();
    // Empty or relative paths are refused before anything is copied.
    if (path.isEmpty() || !QFileInfo(path).isAbsolute()) {
        Prompter::instance().info(QStringLiteral("名簿ファイルの場所を「/」から始まる形で指定して下さい。"));
        Edit_path->setFocus();
        return;
    }
    // "/home/u/a" becomes "/home/u/a.fdb".
    if (!path.endsWith(QLatin1String(".fdb"), Qt::CaseInsensitive))
        path += QStringLiteral(".fdb");
    // The steps run in this order: copy the template, store the path, open it. If switchRoster
    // throws, the environment file already names the new path.
    installation::copyTemplateRoster(path);
    TDataModule1::environment().write(env::kCurrentDb, env::kPath, path);
    TDataModule1 *dm = DataModule1();
    dm->switchRoster(path);
    // The sample card is added only after switchRoster has opened the new roster, through that
    // same connection.
    if (CheckBox_mihon->isChecked())
        CardStore(dm->IBDatabase1).add(sampleCard(), {});
    Prompter::instance().info(QStringLiteral("名簿「%1」を作成しました。").arg(path));
    // Without a main window the screen simply closes.
    if (auto *main = MainForm())
        main->syokaiClick();
    else
        close();
}

void Thajimeni::Button_hirakuClick()
{
    // Without a main window the button does nothing.
    if (auto *main = MainForm())
        main->sentaku_kidoClick();
}
