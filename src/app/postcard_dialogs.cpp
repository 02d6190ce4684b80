/*
 * Holds three dialogs used around postcard printing. Tsyorityu_msg is a frameless, modeless
 * progress box kept above other windows, advanced by StepIt and placed by showCentred.
 * Tsasidasinin_settei edits the sender's seven fields, kept as one row of the local SASIDASININ
 * table: showing it loads or repairs the table, 設定 checks every field before writing any, and
 * closing it in any way clears the edits. Tinsatu_opt collects the paper, prefecture, address and
 * postcard options. It restores the workstation's saved postcard settings, saves them on 設定 and
 * can print a calibration page with the current offsets. Each dialog is registered by name so it
 * can be created elsewhere.
 */
#include "postcard_dialogs.h"

#include "application.h"
#include "core/error.h"
#include "core/profile.h"
#include "core/text.h"
#include "datamodule.h"
#include "db/localinit.h"
#include "db/localstore.h"
#include "mainform.h"
#include "prompter.h"
#include "report/reportproject.h"
#include "screens.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

// ---------------------------------------------------------------- Tsyorityu_msg

Tsyorityu_msg::Tsyorityu_msg(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Tsyorityu_msg"));
    // Modeless, so the caller can keep working and stepping the bar while the box is up.
    setModal(false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Panel_syorityu"));
    frame->setStyleSheet(QStringLiteral("QFrame#Panel_syorityu { background: #f4f6fa; border: 2px solid #5a6f94; }"));
    outer->addWidget(frame);
    auto *l = new QVBoxLayout(frame);
    l->setContentsMargins(18, 14, 18, 14);
    l->setSpacing(10);
    cxLabel_msg = new QLabel(frame);
    cxLabel_msg->setObjectName(QStringLiteral("cxLabel_msg"));
    cxLabel_msg->setAlignment(Qt::AlignCenter);
    QFont f = cxLabel_msg->font();
    f.setPointSizeF(f.pointSizeF() * 1.2);
    f.setBold(true);
    cxLabel_msg->setFont(f);
    l->addWidget(cxLabel_msg);
    ProgressBar1 = new QProgressBar(frame);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setMinimumWidth(320);
    l->addWidget(ProgressBar1);
    cxButton_bunrui_sitei = new QPushButton(QStringLiteral("中止"), frame);
    cxButton_bunrui_sitei->setObjectName(QStringLiteral("cxButton_bunrui_sitei"));
    // Not an auto-default button, so Enter does not press 中止.
    cxButton_bunrui_sitei->setAutoDefault(false);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(cxButton_bunrui_sitei);
    row->addStretch();
    l->addLayout(row);
    connect(cxButton_bunrui_sitei, &QPushButton::clicked, this, &Tsyorityu_msg::cxButton_bunrui_siteiClick);
}

// Adds step and clamps at the maximum: at 98 with a step of 5 the bar shows 100, not 103.
void Tsyorityu_msg::StepIt() { ProgressBar1->setValue(std::min(ProgressBar1->value() + step, ProgressBar1->maximum())); }

void Tsyorityu_msg::showCentred()
{
    // Sized first so that width() and height() below are the final ones.
    adjustSize();
    QRect area;
    // Centred over the main form while it is visible, otherwise over the available area of this
    // dialog's screen; with neither, it shows where it was.
    if (TMainForm *m = MainForm(); m && m->isVisible())
        area = m->frameGeometry();
    else if (QScreen *s = screen())
        area = s->availableGeometry();
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2));
    show();
    raise();
    activateWindow();
}

// ---------------------------------------------------------------- Tsasidasinin_settei

namespace {

const QString kSenderTable = QStringLiteral("SASIDASININ");

// One sender column: the edit's object name, the table column, its byte limit, the label caption
// and an input hint, empty for none.
struct SenderField {
    const char *control;
    const char *column;
    int bytes;
    const char *caption;
    const char *hint;
};

// The order matches edits in the constructor and fields(); indices 4 to 6 (TEL, FAX, MAIL) get the
// half-width conversion in cxButton_setteiClick.
const SenderField kSenderFields[7] = {
    {"cxDBTextEdit_sasidasinin", "SASIDASININ", 20, "差出人", ""},
    {"cxDBTextEdit_yubin", "YUBIN", 8, "〒", "入力例) ｢123-4567｣"},
    {"cxDBTextEdit_jyusyo1", "JYUSYO1", 50, "住所１", "入力例) ｢○○市△△町１-２-３｣"},
    {"cxDBTextEdit_jyusyo2", "JYUSYO2", 50, "住所２", "入力例) ｢××ビル２F｣"},
    {"cxDBTextEdit_tel", "TEL", 15, "ＴＥＬ", "入力例) ｢XXXX･XX･XXX｣"},
    {"cxDBTextEdit_fax", "FAX", 15, "ＦＡＸ", "入力例) ｢XXXX･XX･XXX｣"},
    {"cxDBTextEdit_mail", "MAIL", 100, "Ｍａｉｌ", ""},
};

QPushButton *dialogButton(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setMinimumWidth(90);
    return b;
}

}  // namespace

Tsasidasinin_settei::Tsasidasinin_settei(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Tsasidasinin_settei"));
    setWindowTitle(QStringLiteral("差出人設定"));
    auto *root = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    QLineEdit **edits[7] = {&cxDBTextEdit_sasidasinin, &cxDBTextEdit_yubin, &cxDBTextEdit_jyusyo1, &cxDBTextEdit_jyusyo2,
                            &cxDBTextEdit_tel,         &cxDBTextEdit_fax,   &cxDBTextEdit_mail};
    for (int i = 0; i < 7; ++i) {
        const SenderField &f = kSenderFields[i];
        auto *label = new QLabel(QString::fromUtf8(f.caption), this);
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(f.control));
        // Wide enough for the column's bytes in half-width characters.
        edit->setMinimumWidth(std::min(f.bytes, 50) * fontMetrics().horizontalAdvance(QLatin1Char('0')) + 12);
        label->setBuddy(edit);
        grid->addWidget(label, i, 0, Qt::AlignRight);
        grid->addWidget(edit, i, 1);
        if (*f.hint) {
            auto *hint = new QLabel(QString::fromUtf8(f.hint), this);
            hint->setStyleSheet(QStringLiteral("color: #555;"));
            grid->addWidget(hint, i, 2);
        }
        // Each edit is filtered so that plain Enter moves to the next field.
        edit->installEventFilter(this);
        *edits[i] = edit;
    }
    grid->setColumnStretch(1, 1);
    root->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    cxButton_settei = dialogButton(QStringLiteral("cxButton_settei"), QStringLiteral("設定"), this);
    cxButton_modoru = dialogButton(QStringLiteral("cxButton_modoru"), QStringLiteral("戻る"), this);
    buttons->addWidget(cxButton_settei);
    buttons->addWidget(cxButton_modoru);
    root->addLayout(buttons);
    connect(cxButton_settei, &QPushButton::clicked, this, [this] { MeisiApplication::guarded([this] { cxButton_setteiClick(); }); });
    connect(cxButton_modoru, &QPushButton::clicked, this, &Tsasidasinin_settei::cxButton_modoruClick);
}

// Same order as kSenderFields, so an index into one is an index into the other.
QList<QLineEdit *> Tsasidasinin_settei::fields() const
{
    return {cxDBTextEdit_sasidasinin, cxDBTextEdit_yubin, cxDBTextEdit_jyusyo1, cxDBTextEdit_jyusyo2,
            cxDBTextEdit_tel,         cxDBTextEdit_fax,   cxDBTextEdit_mail};
}

void Tsasidasinin_settei::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // When guarded returns false, the dialog is rejected on the next event-loop pass, after the
    // show has finished.
    if (!MeisiApplication::guarded([this] { FormShow(); }))
        QTimer::singleShot(0, this, &QDialog::reject);
}

void Tsasidasinin_settei::openSenderTable()
{
    LocalStore &store = DataModule1()->DBISAMDatabase1;
    // 0 means no row is known; cxButton_setteiClick then empties the table and appends.
    m_rowid = 0;
    QStringList values(7);
    bool failed = false;
    try {
        LocalTable t(store, kSenderTable);
        t.open();
        // A missing column counts as a failure, just like a table that does not open.
        for (const SenderField &f : kSenderFields)
            if (t.info().indexOf(QString::fromLatin1(f.column)) < 0)
                throw AppError(QString());
        const QList<LocalRow> rows = t.rows();
        if (!rows.isEmpty()) {
            for (int i = 0; i < 7; ++i)
                values[i] = rows.first().value(QString::fromLatin1(kSenderFields[i].column)).toString();
            // The rowid is kept so the save can tell whether this row is still the first one.
            m_rowid = rows.first().rowid;
        }
    } catch (const std::exception &) {
        failed = true;  // not shown: the table is recovered below
    }
    // Recovery first tries to empty the existing table under an exclusive lock. If that fails, it
    // creates the table from the script in the local SQL folder. If that fails too, the AppError
    // ends FormShow.
    if (failed) {
        values = QStringList(7);
        m_rowid = 0;
        // Emptied; a table that does not open or lacks a field is made anew
        // from its script (its row could not be read anyway).
        bool recovered = false;
        try {
            LocalTable t(store, kSenderTable);
            t.open();
            for (const SenderField &f : kSenderFields)
                if (t.info().indexOf(QString::fromLatin1(f.column)) < 0)
                    throw AppError(QString());
            t.beginExclusive();
            t.empty();
            t.commit();
            recovered = true;
        } catch (const std::exception &) {
        }
        if (!recovered) {
            const QString folder = TDataModule1::environment().read(env::kLocalDbSqlPath, env::kPath);
            // The callbacks do nothing, so reading the script and creating the table report
            // nothing themselves.
            const QString script = localdb::readScript(folder, kSenderTable, [](const QString &) {});
            if (script.isEmpty() || !localdb::createTable(store, kSenderTable, script, [](const QString &) {}))
                throw AppError(QStringLiteral("差出人のテーブル(SASIDASININ)を開けません。実行環境初期化を行って下さい。"));
        }
    }
    // Edits are filled only after reading or recovery succeeded; a recovered table shows all seven
    // fields empty.
    const QList<QLineEdit *> f = fields();
    for (int i = 0; i < 7; ++i)
        f[i]->setText(values[i]);
}

void Tsasidasinin_settei::FormShow()
{
    openSenderTable();
    cxDBTextEdit_sasidasinin->setFocus();
    cxDBTextEdit_sasidasinin->selectAll();
}

void Tsasidasinin_settei::cxButton_setteiClick()
{
    const QList<QLineEdit *> f = fields();
    LocalValues row;
    for (int i = 0; i < 7; ++i) {
        QString text = f[i]->text();
        // Example: a TEL of 10 full-width digits is 20 bytes against 15, so it is converted to
        // half width; one that fits stays as typed.
        const QString caption = QString::fromUtf8(kSenderFields[i].caption);
        // Phone, fax and mail print in half width: typed in full width they
        // are kept in that form when they would not fit otherwise.
        if (i >= 4 && cp932::byteLength(text) > kSenderFields[i].bytes)
            text = ZenToHan(text);
        QString bad;
        // Every field is checked before the table is touched, so one bad field writes nothing. The
        // message names the first character that cannot be encoded, or else gives the length
        // against the limit.
        if (!cp932::canEncode(text, &bad) || cp932::byteLength(text) > kSenderFields[i].bytes) {
            Prompter::instance().info(bad.isEmpty() ? cp932::tooLongMessage(caption, kSenderFields[i].bytes, cp932::byteLength(text))
                                                    : QStringLiteral("%1に使えない文字「%2」があります。").arg(caption, bad));
            f[i]->setFocus();
            return;
        }
        row.append({QString::fromLatin1(kSenderFields[i].column), text});
    }
    LocalTable t(DataModule1()->DBISAMDatabase1, kSenderTable);
    // The table is held exclusively from here to the commit.
    t.beginExclusive();
    // The stored row is updated only while it is still the table's first row. Otherwise the table
    // is emptied and the values appended, so it keeps a single row and m_rowid names it.
    if (m_rowid != 0 && !t.rows().isEmpty() && t.rows().first().rowid == m_rowid) {
        t.update(m_rowid, row);
    } else {
        t.empty();
        m_rowid = t.append(row);
    }
    t.commit();
    // sender takes the edits' text before done() clears the edits.
    sender = {f[0]->text(), f[1]->text(), f[2]->text(), f[3]->text(), f[4]->text(), f[5]->text(), f[6]->text()};
    accept();
}

void Tsasidasinin_settei::cxButton_modoruClick() { reject(); }

void Tsasidasinin_settei::FormClose()
{
    // Nothing typed reaches the table without 設定.
    for (QLineEdit *e : fields())
        e->clear();
}

void Tsasidasinin_settei::done(int r)
{
    // Runs on accept, reject and the window's close button alike.
    FormClose();
    QDialog::done(r);
}

bool Tsasidasinin_settei::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        // Only Enter with no modifiers moves focus; returning true keeps the key from both the
        // edit and the dialog's default-button handling.
        if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) && ke->modifiers() == Qt::NoModifier) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

static const DialogRegistrar senderReg(QStringLiteral("Tsasidasinin_settei"), [](QWidget *p) { return new Tsasidasinin_settei(p); });

// ---------------------------------------------------------------- Tinsatu_opt

namespace {

// Builds a group box of radio buttons whose ids are their item indices, laid out column by column
// with item 0 checked. The QButtonGroup is returned through group and is owned by the box.
QGroupBox *radioGroup(const QString &name, const QString &caption, const QStringList &items, int columns,
                      QButtonGroup *&group, QWidget *parent)
{
    auto *box = new QGroupBox(caption, parent);
    box->setObjectName(name);
    auto *grid = new QGridLayout(box);
    group = new QButtonGroup(box);
    // Rows per column, rounded up: 3 items in 1 column give 3 rows; 3 items in 3 columns give 1
    // row, so i / rows puts each in its own column.
    const int rows = (int(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
        auto *r = new QRadioButton(items[i], box);
        // Object names join the group's name and the index, e.g. cxRadioGroup_baitai_2 for 封筒.
        r->setObjectName(QStringLiteral("%1_%2").arg(name).arg(i));
        group->addButton(r, i);
        grid->addWidget(r, i % rows, i / rows);
    }
    group->button(0)->setChecked(true);
    return box;
}

}  // namespace

Tinsatu_opt::Tinsatu_opt(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Tinsatu_opt"));
    setWindowTitle(QStringLiteral("はがき印刷オプション"));
    auto *root = new QVBoxLayout(this);
    cxRadioGroup_ken_insatu = radioGroup(QStringLiteral("cxRadioGroup_ken_insatu"), QStringLiteral("宛先に県名を印刷する"),
                                         {QStringLiteral("印刷する"), QStringLiteral("印刷しない")}, 2, kenItems, this);
    cxRadioGroup_insatu_jyusyo =
        radioGroup(QStringLiteral("cxRadioGroup_insatu_jyusyo"), QStringLiteral("印刷先の住所"),
                   {QStringLiteral("会社住所"), QStringLiteral("連絡先住所"), QStringLiteral("自宅住所")}, 1, jyusyoItems, this);
    // Labels and envelopes take the same addresses: the paper is chosen here,
    // its sheet or envelope when printing.
    cxRadioGroup_baitai = radioGroup(QStringLiteral("cxRadioGroup_baitai"), QStringLiteral("印刷する用紙"),
                                     {QStringLiteral("はがき"), QStringLiteral("宛名ラベル"), QStringLiteral("封筒")}, 3, baitaiItems,
                                     this);
    // Added in a different order from their creation, with the paper first.
    root->addWidget(cxRadioGroup_baitai);
    root->addWidget(cxRadioGroup_ken_insatu);
    root->addWidget(cxRadioGroup_insatu_jyusyo);

    cxRadioGroup_layout = radioGroup(QStringLiteral("cxRadioGroup_layout"), QStringLiteral("はがきの書き方"),
                                     {QStringLiteral("横書き"), QStringLiteral("縦書き")}, 2, layoutItems, this);
    root->addWidget(cxRadioGroup_layout);
    auto *atena = new QGroupBox(QStringLiteral("宛名"), this);
    auto *atenaGrid = new QGridLayout(atena);
    atenaGrid->addWidget(new QLabel(QStringLiteral("敬称"), atena), 0, 0);
    cxComboBox_keisyo = new QComboBox(atena);
    cxComboBox_keisyo->setObjectName(QStringLiteral("cxComboBox_keisyo"));
    cxComboBox_keisyo->addItems(postcard::honorifics());
    cxComboBox_keisyo->setToolTip(QStringLiteral("会社名だけの明細には「御中」を付けます。"));
    atenaGrid->addWidget(cxComboBox_keisyo, 0, 1);
    cxCheckBox_kaisya = new QCheckBox(QStringLiteral("会社名・部署・役職を氏名の上に印刷する"), atena);
    cxCheckBox_kaisya->setObjectName(QStringLiteral("cxCheckBox_kaisya"));
    atenaGrid->addWidget(cxCheckBox_kaisya, 1, 0, 1, 2);
    root->addWidget(atena);

    auto *offset = new QGroupBox(QStringLiteral("印刷位置の調整（mm）"), this);
    auto *offsetGrid = new QGridLayout(offset);
    auto spin = [offset](const QString &name) {
        auto *b = new QDoubleSpinBox(offset);
        b->setObjectName(name);
        // Offsets run from minus to plus kMaxOffsetMm in 0.5 mm steps and are shown to one
        // decimal.
        b->setRange(-postcard::kMaxOffsetMm, postcard::kMaxOffsetMm);
        b->setDecimals(1);
        b->setSingleStep(0.5);
        b->setSuffix(QStringLiteral(" mm"));
        return b;
    };
    cxSpinEdit_offset_x = spin(QStringLiteral("cxSpinEdit_offset_x"));
    cxSpinEdit_offset_y = spin(QStringLiteral("cxSpinEdit_offset_y"));
    offsetGrid->addWidget(new QLabel(QStringLiteral("右へ"), offset), 0, 0);
    offsetGrid->addWidget(cxSpinEdit_offset_x, 0, 1);
    offsetGrid->addWidget(new QLabel(QStringLiteral("下へ"), offset), 0, 2);
    offsetGrid->addWidget(cxSpinEdit_offset_y, 0, 3);
    cxButton_kousei = dialogButton(QStringLiteral("cxButton_kousei"), QStringLiteral("調整用印刷"), offset);
    cxButton_kousei->setToolTip(QStringLiteral("無地のはがきに十字の印を印刷します。ずれを測って上の値に加えて下さい。"));
    offsetGrid->addWidget(cxButton_kousei, 1, 0, 1, 4);
    root->addWidget(offset);
    connect(cxButton_kousei, &QPushButton::clicked, this, &Tinsatu_opt::cxButton_kouseiClick);
    // The postcard's writing and offset are the postcard's; labels and
    // envelopes choose theirs with their paper.
    connect(baitaiItems, &QButtonGroup::idToggled, this, [this, offset] {
        // Runs on idToggled, which fires for the button turned off as well as the one turned on;
        // checkedId gives the current choice either way.
        const bool hagaki = baitaiItems->checkedId() == kBaitaiHagaki;
        cxRadioGroup_layout->setEnabled(hagaki);
        offset->setEnabled(hagaki);
    });

    // The workstation's last confirmed choice.
    settings = postcard::loadSettings();
    // Only the postcard settings are restored; the prefecture, address and paper groups start at
    // their first item.
    layoutItems->button(settings.layout == postcard::Layout::Tate ? 1 : 0)->setChecked(true);
    // A saved honorific that is no longer in the list gives indexOf -1, which is clamped to the
    // first entry.
    cxComboBox_keisyo->setCurrentIndex(std::max(0, int(postcard::honorifics().indexOf(settings.keisyo))));
    cxCheckBox_kaisya->setChecked(settings.withCompany);
    cxSpinEdit_offset_x->setValue(settings.offsetX);
    cxSpinEdit_offset_y->setValue(settings.offsetY);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    cxButton1 = dialogButton(QStringLiteral("cxButton1"), QStringLiteral("設定"), this);
    cxButton2 = dialogButton(QStringLiteral("cxButton2"), QStringLiteral("キャンセル"), this);
    buttons->addWidget(cxButton1);
    buttons->addWidget(cxButton2);
    root->addLayout(buttons);
    connect(cxButton1, &QPushButton::clicked, this, &Tinsatu_opt::cxButton1Click);
    connect(cxButton2, &QPushButton::clicked, this, &Tinsatu_opt::cxButton2Click);
}

int Tinsatu_opt::kenItemIndex() const { return kenItems->checkedId(); }
int Tinsatu_opt::jyusyoItemIndex() const { return jyusyoItems->checkedId(); }
void Tinsatu_opt::setKenItemIndex(int i) { kenItems->button(i)->setChecked(true); }
void Tinsatu_opt::setJyusyoItemIndex(int i) { jyusyoItems->button(i)->setChecked(true); }

void Tinsatu_opt::cxButton1Click()
{
    // Only this button writes ken_insatu, insatu_jyusyo and baitai; キャンセル closes without touching
    // them.
    ken_insatu = kenItemIndex();
    insatu_jyusyo = jyusyoItemIndex();
    baitai = baitaiItems->checkedId();
    settings.layout = layoutItems->checkedId() == 1 ? postcard::Layout::Tate : postcard::Layout::Yoko;
    settings.keisyo = cxComboBox_keisyo->currentText();
    settings.withCompany = cxCheckBox_kaisya->isChecked();
    settings.offsetX = cxSpinEdit_offset_x->value();
    settings.offsetY = cxSpinEdit_offset_y->value();
    // Saved for the workstation and restored by the next construction.
    postcard::saveSettings(settings);
    close();
}

// The calibration page, moved by the offset as the dialog shows it now.
void Tinsatu_opt::cxButton_kouseiClick()
{
    // Uses the offsets shown now, saved or not, both as the prm_offset parameter and as the
    // project's offset.
    ReportProject project;
    project.setProjectFile(DataModule1()->report_project_path);
    project.open();
    project.setParam(QStringLiteral("prm_offset"),
                     postcard::formatOffset(cxSpinEdit_offset_x->value(), cxSpinEdit_offset_y->value()));
    project.setOffsetMm(QPointF(cxSpinEdit_offset_x->value(), cxSpinEdit_offset_y->value()));
    project.selectReport(postcard::kKouseiReportName);
    project.execute();
    project.close();
}


// The groups keep the choice: the next opening shows it, the options do not take it.
void Tinsatu_opt::cxButton2Click() { close(); }

// Registers factories for Tinsatu_opt and Tsyorityu_msg by name.
static const DialogRegistrar optReg(QStringLiteral("Tinsatu_opt"), [](QWidget *p) { return new Tinsatu_opt(p); });
static const DialogRegistrar boxReg(QStringLiteral("Tsyorityu_msg"), [](QWidget *p) { return new Tsyorityu_msg(p); });
