/*
 * Dialog that chooses between printing address labels and printing envelopes. One group box per
 * choice is enabled by its radio button. The enable lambda runs again on any radio or paper
 * change, and it reloads the offset kept for the paper now chosen into the two spin boxes. job()
 * turns the controls into a mailing::Job and throws AppError for a choice it cannot build. 印刷
 * checks that job, keeps a custom sheet and the offset, then accepts. 調整用印刷 prints a calibration
 * page through a ReportProject using the offset shown.
 */
#include "atena_insatu.h"

#include "core/error.h"
#include "core/postcard_params.h"
#include "datamodule.h"
#include "prompter.h"
#include "report/calibration.h"
#include "report/reportproject.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Item data of the 自分の用紙 entry. job() turns it into a "custom:" spec built from Edit_custom. At
// 印刷, a sheet whose name equals this value is kept as the custom sheet.
const QString kCustom = QStringLiteral("custom");

// Offset field for the print-position adjustment: −20 to +20 mm, one decimal place, in steps of
// 0.5.
QDoubleSpinBox *offsetSpin(QWidget *parent, const QString &name)
{
    auto *s = new QDoubleSpinBox(parent);
    s->setObjectName(name);
    s->setRange(-20, 20);
    s->setDecimals(1);
    s->setSingleStep(0.5);
    s->setSuffix(QStringLiteral(" mm"));
    return s;
}

}  // namespace

Tatena_insatu::Tatena_insatu(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("atena_insatu"));
    setWindowTitle(QStringLiteral("宛名ラベル・封筒の印刷"));
    auto *v = new QVBoxLayout(this);

    Radio_label = new QRadioButton(QStringLiteral("宛名ラベル（A4 ラベル用紙）"), this);
    Radio_label->setObjectName(QStringLiteral("Radio_label"));
    Radio_label->setChecked(true);
    v->addWidget(Radio_label);
    auto *labelBox = new QGroupBox(this);
    auto *lf = new QFormLayout(labelBox);
    Combo_sheet = new QComboBox(labelBox);
    Combo_sheet->setObjectName(QStringLiteral("Combo_sheet"));
    for (const labels::Sheet &s : labels::standardSheets())
        Combo_sheet->addItem(QStringLiteral("%1（%2 面、%3 × %4 mm）").arg(s.name).arg(s.perSheet()).arg(s.width).arg(s.height), s.name);
    Combo_sheet->addItem(QStringLiteral("自分の用紙"), kCustom);
    lf->addRow(QStringLiteral("用紙"), Combo_sheet);
    Edit_custom = new QLineEdit(labelBox);
    Edit_custom->setObjectName(QStringLiteral("Edit_custom"));
    Edit_custom->setPlaceholderText(QStringLiteral("3x6,64x40,20,9,64,42"));
    Edit_custom->setToolTip(QStringLiteral("列x行,ラベルの幅x高さ,上余白,左余白,横ピッチ,縦ピッチ（ミリメートル、x は半角）"));
    // If the kept custom sheet cannot be read (AppError), the edit is simply left empty and the
    // dialog still opens.
    if (const auto kept = [] {
            try {
                return mailing::keptCustomSheet();
            } catch (const AppError &) {
                return std::optional<labels::Sheet>();
            }
        }())
        Edit_custom->setText(labels::customText(*kept));
    lf->addRow(QStringLiteral("自分の用紙（列x行,幅x高さ,上,左,横ピッチ,縦ピッチ mm）"), Edit_custom);
    Spin_start = new QSpinBox(labelBox);
    Spin_start->setObjectName(QStringLiteral("Spin_start"));
    Spin_start->setRange(1, 44);
    Spin_start->setToolTip(QStringLiteral("使いかけの用紙の何枚目のラベルから印刷するか（左から右、上から下に数えて）"));
    lf->addRow(QStringLiteral("開始位置"), Spin_start);
    Combo_label_layout = new QComboBox(labelBox);
    Combo_label_layout->setObjectName(QStringLiteral("Combo_label_layout"));
    // Here index 1 is 縦書き, and job() reads it that way. The envelope combo below has the opposite
    // order.
    Combo_label_layout->addItems({QStringLiteral("横書き"), QStringLiteral("縦書き")});
    Combo_label_layout->setToolTip(QStringLiteral("縦書きは高さ %1 mm 以上のラベルに印刷できます。").arg(labels::kTateMinHeight));
    lf->addRow(QStringLiteral("書き方"), Combo_label_layout);
    v->addWidget(labelBox);

    Radio_futo = new QRadioButton(QStringLiteral("封筒"), this);
    Radio_futo->setObjectName(QStringLiteral("Radio_futo"));
    v->addWidget(Radio_futo);
    auto *futoBox = new QGroupBox(this);
    auto *ff = new QFormLayout(futoBox);
    Combo_futo = new QComboBox(futoBox);
    Combo_futo->setObjectName(QStringLiteral("Combo_futo"));
    for (const envelope::Kind &k : envelope::kinds())
        Combo_futo->addItem(QStringLiteral("%1（%2 × %3 mm）").arg(k.name).arg(k.mm.width()).arg(k.mm.height()), k.key);
    ff->addRow(QStringLiteral("封筒"), Combo_futo);
    Combo_layout = new QComboBox(futoBox);
    Combo_layout->setObjectName(QStringLiteral("Combo_layout"));
    Combo_layout->addItems({QStringLiteral("縦書き"), QStringLiteral("横書き")});
    ff->addRow(QStringLiteral("書き方"), Combo_layout);
    Check_ura = new QCheckBox(QStringLiteral("裏に差出人を印刷する（封筒を裏返して差し直す印刷）"), futoBox);
    Check_ura->setObjectName(QStringLiteral("Check_ura"));
    ff->addRow(Check_ura);
    Combo_marking = new QComboBox(futoBox);
    Combo_marking->setObjectName(QStringLiteral("Combo_marking"));
    // The marking combo is editable, so free text is allowed. The empty first item means no
    // marking, and job() refuses more than 8 characters.
    Combo_marking->setEditable(true);
    Combo_marking->addItem(QString());
    Combo_marking->addItems(envelope::markings());
    ff->addRow(QStringLiteral("表記（左下）"), Combo_marking);
    v->addWidget(futoBox);

    auto *offBox = new QGroupBox(QStringLiteral("印刷位置の調整（この用紙の種類ごとに保存）"), this);
    auto *of = new QFormLayout(offBox);
    Spin_x = offsetSpin(offBox, QStringLiteral("Spin_x"));
    Spin_y = offsetSpin(offBox, QStringLiteral("Spin_y"));
    of->addRow(QStringLiteral("右へ"), Spin_x);
    of->addRow(QStringLiteral("下へ"), Spin_y);
    Button_kousei = new QPushButton(QStringLiteral("調整用印刷"), offBox);
    Button_kousei->setObjectName(QStringLiteral("Button_kousei"));
    Button_kousei->setToolTip(QStringLiteral("選んだ用紙に十字の印と目盛りを印刷します。ずれを測って上の値に加えて下さい。"));
    of->addRow(Button_kousei);
    connect(Button_kousei, &QPushButton::clicked, this, &Tatena_insatu::Button_kouseiClick);
    v->addWidget(offBox);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *print = buttons->addButton(QStringLiteral("印刷"), QDialogButtonBox::AcceptRole);
    print->setObjectName(QStringLiteral("Button_insatu"));
    QPushButton *cancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Button_cancel"));
    v->addWidget(buttons);
    connect(print, &QPushButton::clicked, this, &Tatena_insatu::Button_insatuClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Runs after every radio toggle and every sheet or envelope change. It calls paperChanged, so
    // an offset typed into the spin boxes is replaced by the kept one whenever the paper changes.
    auto enable = [this, labelBox, futoBox] {
        labelBox->setEnabled(Radio_label->isChecked());
        futoBox->setEnabled(Radio_futo->isChecked());
        Edit_custom->setEnabled(Combo_sheet->currentData().toString() == kCustom);
        // 長形 envelopes print their boxes in vertical writing only.
        Combo_layout->setEnabled(Combo_futo->currentData().toString() == QLatin1String("kaku2"));
        // Any envelope other than kaku2 is forced to index 0, which is 縦書き in this combo.
        if (!Combo_layout->isEnabled())
            Combo_layout->setCurrentIndex(0);
        paperChanged();
    };
    for (QRadioButton *r : {Radio_label, Radio_futo})
        connect(r, &QRadioButton::toggled, this, enable);
    for (QComboBox *c : {Combo_sheet, Combo_futo})
        connect(c, &QComboBox::currentIndexChanged, this, enable);
    // Called once here so that the enabled state and the offsets shown match the initial choice
    // before the dialog appears.
    enable();
}

mailing::Job Tatena_insatu::job() const
{
    mailing::Job j;
    if (Radio_label->isChecked()) {
        const QString name = Combo_sheet->currentData().toString();
        // A custom choice reaches parseSheet as "custom:" plus the trimmed edit text, for example
        // "custom:3x6,64x40,20,9,64,42". A malformed spec throws from parseSheet.
        j.sheet = labels::parseSheet(name == kCustom ? QStringLiteral("custom:") + Edit_custom->text().trimmed() : name);
        j.start = Spin_start->value();
        j.tate = Combo_label_layout->currentIndex() == 1;
    } else {
        j.kind = envelope::kindOf(Combo_futo->currentData().toString());
        // Index 0 is 縦書き in the envelope combo, the reverse of the label combo.
        j.tate = Combo_layout->currentIndex() == 0;
        j.back = Check_ura->isChecked();
        // Printing on the back of the envelope drops the marking, so the 8-character check only
        // applies to front prints.
        j.marking = j.back ? QString() : Combo_marking->currentText().trimmed();
        // The limit counts QString units, so 8 kanji pass and a ninth character fails.
        if (j.marking.size() > 8)
            throw AppError(QStringLiteral("表記は 8 文字までにして下さい。"));
    }
    return j;
}

QPointF Tatena_insatu::offset() const { return {Spin_x->value(), Spin_y->value()}; }

// Fills the offset spin boxes with the offset kept for the current paper kind.
void Tatena_insatu::paperChanged()
{
    // The offset shown is the one kept for the paper kind now chosen.
    mailing::Job j;
    // For labels the job keeps its default fields. For envelopes only the kind is set before
    // keptOffset is asked.
    if (Radio_futo->isChecked())
        j.kind = envelope::kindOf(Combo_futo->currentData().toString());
    const QPointF kept = mailing::keptOffset(j);
    Spin_x->setValue(kept.x());
    Spin_y->setValue(kept.y());
}

void Tatena_insatu::Button_kouseiClick()
{
    try {
        // A bad custom sheet or an over-long marking throws AppError here. It is shown below and
        // nothing is printed.
        const mailing::Job j = job();
        ReportProject project;
        project.setProjectFile(DataModule1()->report_project_path);
        project.open();
        const ReportDefinition page = mailing::calibrationReport(j);
        project.addReport(page);
        project.selectReport(page.name);
        // The offset goes to the report twice: as the prm_offset text parameter and as a
        // millimetre offset on the project.
        project.setParam(QStringLiteral("prm_offset"), postcard::formatOffset(Spin_x->value(), Spin_y->value()));
        project.setOffsetMm(offset());
        project.execute();
        project.close();
    } catch (const AppError &e) {
        Prompter::instance().error(e.message());
    }
}

void Tatena_insatu::Button_insatuClick()
{
    mailing::Job j;
    try {
        j = job();
        // Both the building of the job and mailing::check can reject it. The message is shown and
        // the dialog stays open so the user can correct the choice.
        mailing::check(j);
    } catch (const AppError &e) {
        Prompter::instance().error(e.message());
        return;
    }
    // Only a custom sheet is stored. Choosing a standard sheet leaves the previously kept custom
    // sheet as it was.
    if (j.sheet && j.sheet->name == kCustom)
        mailing::keepCustomSheet(*j.sheet);
    // The offset is kept for this job's paper before accepting, so that the next paperChanged for
    // the same paper shows it.
    mailing::keepOffset(j, offset());
    accept();
}
