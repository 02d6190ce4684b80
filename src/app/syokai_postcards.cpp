// The postcard group of the inquiry screen: address extraction, printing,
// print options and sender settings.
#include "meisi_syokai.h"

#include "core/error.h"
#include "core/postcard_params.h"
#include "datamodule.h"
#include "db/localstore.h"
#include "db/postcard_extract.h"
#include "db/yubin_dict.h"
#include "atena_insatu.h"
#include "postcard_dialogs.h"
#include "prompter.h"
#include "report/reportproject.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QScopeGuard>
#include <QItemSelectionModel>
#include <QTableView>

#include <algorithm>

namespace {

// The selected cards in list order, read from the selection's ranges: asking
// the selection model row by row costs seconds for thousands of rows.
QList<int> selectedCards(const Tmeisi_syokai &s)
{
    QList<std::pair<int, int>> ranges;
    for (const QItemSelectionRange &r : s.cxGrid1DBTableView1->selectionModel()->selection())
        ranges.append({r.top(), r.bottom()});
    std::sort(ranges.begin(), ranges.end());
    QList<int> nos;
    int next = 0;  // rows before this one are taken (ranges may overlap)
    for (const auto &[top, bottom] : ranges) {
        for (int row = std::max(top, next); row <= bottom; ++row)
            nos.append(s.listModel()->mNo(s.listFilter()->sourceRow(row)));
        next = std::max(next, bottom + 1);
    }
    return nos;
}

}  // namespace

bool Tmeisi_syokai::FormCloseQuery() { return !m_extracting; }

void Tmeisi_syokai::Common_Insatu_tyusyutu()
{
    Tsyorityu_msg *box = dialog<Tsyorityu_msg>();
    const Tinsatu_opt *opt = dialog<Tinsatu_opt>();
    const postcard::PrintOptions options = opt ? opt->options() : postcard::PrintOptions{};
    const QList<int> cards = selectedCards(*this);

    // The list is not drawn again while the screen is disabled: drawing it
    // asks the selection about every cell, which for thousands of separately
    // picked cards costs more than the extraction itself. Stopped before the
    // box comes up, since the list changes its colours when the window
    // loses the focus to the box.
    cxGrid1DBTableView1->setUpdatesEnabled(false);
    setEnabled(false);
    m_extracting = true;
    // Whatever happens, the box goes and the screen takes input again.
    auto restore = qScopeGuard([this, box] {
        cxGrid1DBTableView1->setUpdatesEnabled(true);
        m_extracting = false;
        if (box)
            box->hide();
        setEnabled(true);
        window()->activateWindow();
    });
    unsigned char ownStop = 0;  // without the box nothing can ask to stop
    unsigned char &tyusi = box ? box->tyusi : ownStop;
    tyusi = 0;
    if (box) {
        box->cxLabel_msg->setText(QStringLiteral("印刷用データの作成中"));
        box->step = 2;
        box->ProgressBar1->setValue(0);
        box->showCentred();
    }

    postcard::ExtractHooks hooks;
    hooks.beforeCard = postcard::pollEvents(50, [&tyusi] { return tyusi == 1; });
    hooks.progress = [box](int position) {
        if (!box)
            return;
        // Drawn at the next pass of the event loop rather than at once, as
        // the bar itself would: the box is drawn every 50 ms all the same.
        QProgressBar *bar = box->ProgressBar1;
        bar->setUpdatesEnabled(false);
        bar->setValue(position);
        bar->setUpdatesEnabled(true);
    };
    // Postal codes that belong to another prefecture are counted, to be
    // shown before printing; without a dictionary nothing is counted.
    m_yubinMismatches = 0;
    const yubin::Dictionary *dict = nullptr;
    try {
        dict = &yubin::Dictionary::shared();
    } catch (const AppError &) {
    }
    // They are gathered while the cards are read and checked in one pass;
    // the cards are named, so that the user can mend them.
    m_mismatchLines.clear();
    QList<std::pair<QString, QString>> codes;
    QStringList names;
    if (dict) {
        codes.reserve(cards.size());
        hooks.address = [&codes, &names](const postcard::AddressSource &a) {
            codes.append({a.yubin, a.ken});
            const QString person = (a.simeiMae.trimmed() + QStringLiteral("　") + a.simeiAto.trimmed()).trimmed();
            names.append(person.isEmpty() ? a.kaisyaName.trimmed() : person);
        };
    }
    const postcard::ExtractResult r =
        postcard::extractAddressRows(IBDatabase, DataModule1()->DBISAMDatabase1, cards, options, hooks);
    if (dict && !r.stopped) {
        const QList<qsizetype> at = dict->disagreeingAt(codes);
        m_yubinMismatches = int(at.size());
        constexpr int kListed = 10;
        for (qsizetype i = 0; i < at.size() && i < kListed; ++i) {
            const qsizetype k = at[i];
            m_mismatchLines << QStringLiteral("・No.%1 %2（〒%3 %4）")
                                   .arg(cards.value(k))
                                   .arg(names.value(k).trimmed(), codes[k].first, codes[k].second);
        }
        if (at.size() > kListed)
            m_mismatchLines << QStringLiteral("ほか %1 件").arg(at.size() - kListed);
    }
}

// ＜はがき印刷＞ 印刷
bool Tmeisi_syokai::extractForPrint(const QString &what)
{
    Prompter &p = Prompter::instance();
    if (!cxGrid1DBTableView1->selectionModel()->hasSelection()) {
        p.info(QStringLiteral("明細を一件以上選択して下さい"));
        return false;
    }
    if (!p.ask(QStringLiteral("選択の明細を%1します。よろしいですか？\n（%2 件）").arg(what).arg(selectedCards(*this).size()))) {
        cxGrid1DBTableView1->setFocus();
        return false;
    }
    Common_Insatu_tyusyutu();
    if (const Tsyorityu_msg *box = dialog<Tsyorityu_msg>(); box && box->tyusi == 1) {
        p.info(QStringLiteral("処理を取消ました。"));
        cxGrid1DBTableView1->setFocus();
        return false;
    }
    if (m_yubinMismatches > 0
        && !p.ask(QStringLiteral("〒と県が合わない宛先が %1 件あります。\n%2\nこのまま印刷しますか？")
                      .arg(m_yubinMismatches)
                      .arg(m_mismatchLines.join(QLatin1Char('\n'))))) {
        cxGrid1DBTableView1->setFocus();
        return false;
    }
    // A card whose chosen address is empty would print with a name alone:
    // the user decides, leaving them out by default.
    LocalStore &local = DataModule1()->DBISAMDatabase1;
    if (const int noAddress = postcard::countWithoutAddress(local); noAddress > 0) {
        if (p.ask(QStringLiteral("印刷先の住所がない明細が %1 件あります。\nこれらを除いて印刷しますか？\n（「いいえ」で名前だけのものも印刷します）")
                      .arg(noAddress))) {
            postcard::dropWithoutAddress(local);
            if (LocalTable(local, postcard::kAtesakiTable).rows().isEmpty()) {
                p.info(QStringLiteral("印刷先の住所がある明細がありません。"));
                cxGrid1DBTableView1->setFocus();
                return false;
            }
        }
    }
    // The report reads JYUSYO_ATESAKI through the screen's connection; made
    // for each print so that it follows a reopened local database.
    RvDataSetConnection_atesaki.reset();
    RvDataSetConnection_atesaki = std::make_unique<ReportConnection>(
        postcard::kConnectionName,
        std::make_shared<SqliteTableSource>(DataModule1()->DBISAMDatabase1.database(), postcard::kAtesakiTable));
    return true;
}

void Tmeisi_syokai::openReportProject(ReportProject &project)
{
    const Tsasidasinin_settei *sender = dialog<Tsasidasinin_settei>();
    project.setProjectFile(DataModule1()->report_project_path);
    project.open();
    const postcard::SenderValues senderValues = sender ? sender->sender : postcard::SenderValues{};
    for (const auto &[name, value] : postcard::reportParams(senderValues))
        project.setParam(name, value);
    for (const auto &[name, value] : postcard::senderLayoutParams(senderValues))
        project.setParam(name, value);
}

void Tmeisi_syokai::cxButton_hagaki_insatuClick()
{
    const Tinsatu_opt *opt = dialog<Tinsatu_opt>();
    if (opt && opt->baitai != Tinsatu_opt::kBaitaiHagaki) {
        printMailing(opt->baitai);
        return;
    }
    if (!extractForPrint(QStringLiteral("はがき印刷")))
        return;
    const postcard::PrintSettings settings = opt ? opt->settings : postcard::PrintSettings{};

    ReportProject RvProject_meisi;
    openReportProject(RvProject_meisi);
    RvProject_meisi.setOffsetMm(QPointF(settings.offsetX, settings.offsetY));
    RvProject_meisi.selectReport(postcard::reportNameFor(settings.layout));
    RvProject_meisi.execute();
    RvProject_meisi.close();
}

// ＜はがき印刷＞ ラベル・封筒: the same extraction, printed on the paper the dialog chooses.
void Tmeisi_syokai::cxButton_atenaClick() { printMailing(Tinsatu_opt::kBaitaiHagaki); }

void Tmeisi_syokai::printMailing(int medium)
{
    const QString what = medium == Tinsatu_opt::kBaitaiLabel  ? QStringLiteral("宛名ラベルに印刷")
                         : medium == Tinsatu_opt::kBaitaiFuto ? QStringLiteral("封筒に印刷")
                                                              : QStringLiteral("宛名ラベル・封筒に印刷");
    if (!extractForPrint(what))
        return;
    Tatena_insatu d(this);
    if (medium == Tinsatu_opt::kBaitaiLabel)
        d.Radio_label->setChecked(true);
    else if (medium == Tinsatu_opt::kBaitaiFuto)
        d.Radio_futo->setChecked(true);
    if (d.exec() != QDialog::Accepted)
        return;
    const mailing::Job job = d.job();
    ReportProject RvProject_meisi;
    openReportProject(RvProject_meisi);
    // A text its label or envelope cannot hold stops the print here, before
    // anything is printed.
    mailing::prepare(RvProject_meisi, job, *RvDataSetConnection_atesaki->source(), postcard::kConnectionName);
    RvProject_meisi.setOffsetMm(d.offset());
    RvProject_meisi.execute();
    RvProject_meisi.close();
}

// ＜はがき印刷＞ ｵﾌﾟｼｮﾝ
void Tmeisi_syokai::cxButton_optClick()
{
    if (auto *d = dialog<Tinsatu_opt>())
        d->exec();
}

// ＜はがき印刷＞ 差出人設定
void Tmeisi_syokai::cxButton_sasidasininClick()
{
    if (auto *d = dialog<Tsasidasinin_settei>())
        d->exec();
}
