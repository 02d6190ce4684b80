// Pictures of every screen and dialog, for the documentation and for looking
// at what a user sees: run by scripts/screenshots.sh under a virtual display
// (not part of the test run). Each screen is taken at 1366×768 and at
// 1920×1080; the dialogs and the printed pages once.
//
//   meisi_shots OUTPUT_FOLDER
#include "app/anysearch_run.h"
#include <QProgressDialog>
#include "app/application.h"
#include "app/atena_insatu.h"
#include "app/bunrui_sitei.h"
#include "app/catg_settei.h"
#include "app/database_sentaku.h"
#include "app/datamodule.h"
#include "app/gyosyu_sentaku.h"
#include "app/hiduke_pop.h"
#include "app/kaisya_syurui.h"
#include "app/mainform.h"
#include "app/meisi_syokai.h"
#include "app/meisi_toroku.h"
#include "app/meisi_yomitori.h"
#include "app/card_form_widget.h"
#include "db/card_images.h"
#include "db/yubin_dict.h"
#include "ocr/card_scan.h"
#include "ocr/scan_image.h"
#include "ocr/names.h"
#include "support/card_images.h"
#include "app/memo_toroku.h"
#include "app/postcard_dialogs.h"
#include "app/screens.h"
#include "app/syokai_widgets.h"
#include "app/tel_sentaku.h"
#include "db/card_history.h"
#include "core/textfold.h"
#include "db/cardlist.h"
#include "db/cardstore.h"
#include "db/firebird.h"
#include "report/reportproject.h"
#include "support/app_env.h"
#include "support/station.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Absolute output folder set by main; every picture and PDF path below is built from it.
QString g_out;
// Paths of the pictures that really saved, printed one per line by main at the end; a failed save
// only warns and is left out.
QStringList g_taken;

// Every statement and card store in this file goes through the database held by DataModule1().
fb::Database &db() { return DataModule1()->IBDatabase1; }
void exec(const QString &sql, const QVariantMap &params = {}) { execIn(db(), sql, params); }

// Processes events while waiting, so layouts, repaints and timers have run before a grab.
void wait(int ms = 150) { QTest::qWait(ms); }

// Grabs the widget as painted into OUTPUT/name.png.
void save(QWidget *w, const QString &name)
{
    // Pending paints land first, otherwise the grab can show a half laid out widget.
    wait();
    const QString file = g_out + QLatin1Char('/') + name + QStringLiteral(".png");
    if (w->grab().save(file))
        g_taken << file;
    else
        qWarning("could not save %s", qPrintable(file));
}

// The modal dialog that trigger opens: taken once shown, then closed.
void saveModal(const QString &name, const std::function<void()> &trigger, const std::function<void(QWidget *)> &prepare = {})
{
    // A modal dialog's exec blocks in its own event loop, so the shot is armed before trigger runs
    // and fires 400 ms later inside that loop.
    QTimer::singleShot(400, [name, prepare] {
        // If no modal is up by then, nothing is taken and the name never reaches g_taken.
        QWidget *w = QApplication::activeModalWidget();
        if (!w)
            return;
        // prepare may change the dialog, such as a resize or a selected row, before it is taken.
        if (prepare)
            prepare(w);
        save(w, name);
        // reject ends a QDialog's exec so trigger returns; any other widget is only closed.
        if (auto *d = qobject_cast<QDialog *>(w))
            d->reject();
        else
            w->close();
    });
    // Runs after the timer is armed; the wait afterwards lets the closed dialog go before the next
    // shot.
    MeisiApplication::guarded(trigger);
    wait();
}

// Sample data for seed, indexed there by modulo: 12 surnames, 10 given names, 12 readings, 6
// addresses and companies, 5 industries, 12 categories.
const char *const kSei[] = {"山田", "佐藤", "鈴木", "髙橋", "田中", "伊藤", "渡辺", "中村", "小林", "加藤", "吉田", "山口"};
const char *const kMei[] = {"太郎", "花子", "一郎", "美咲", "健", "由美", "翔太", "陽子", "大輔", "恵"};
// Kept in step with kSei: both are indexed by i % 12, so each reading belongs to its surname.
const char *const kYomi[] = {"ﾔﾏﾀﾞ", "ｻﾄｳ", "ｽｽﾞｷ", "ﾀｶﾊｼ", "ﾀﾅｶ", "ｲﾄｳ", "ﾜﾀﾅﾍﾞ", "ﾅｶﾑﾗ", "ｺﾊﾞﾔｼ", "ｶﾄｳ", "ﾖｼﾀﾞ", "ﾔﾏｸﾞﾁ"};
const char *const kKen[] = {"東京都", "神奈川県", "大阪府", "愛知県", "北海道", "福岡県"};
const char *const kSi[] = {"千代田区", "横浜市西区", "大阪市北区", "名古屋市中区", "札幌市中央区", "福岡市博多区"};
const char *const kTyo[] = {"丸の内", "みなとみらい", "梅田", "栄", "大通西", "博多駅前"};
const char *const kKaisya[] = {"日本橋商事", "東都物産", "みらい工業", "北斗建設", "さくら印刷", "ＡＢＣソリューションズ"};
const char *const kGyosyu[] = {"商社", "製造", "建設", "印刷", "情報通信"};
const char *const kCats[] = {"取引先", "顧客（法人）", "顧客（個人）", "協力会社", "仕入先", "年賀状", "暑中見舞い",
                             "同窓会", "業界団体", "北海道・東北エリア担当", "展示会で名刺交換", "官公庁"};

// Empties and refills the tables the screens read, so every run shows the same roster whatever an
// earlier run left.
void seed()
{
    // Cleared first so the inserts below start from empty tables and a rerun does not add
    // duplicates.
    for (const char *t : {"T_KANREN", "T_MEISI", "T_SAKUJYO_NO", "T_CATG_SIMP", "T_GYOSYU", "T_KENSAKU_TEL"})
        exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
    // CAT_NO 1 to 36: the first twelve are the bare names, later ones reuse kCats[i % 12] with
    // 2015 + i / 12 appended, e.g. i = 25 gives CAT_NO 26, kCats[1] plus 2017.
    for (int i = 0; i < 36; ++i)
        exec(QStringLiteral("insert into T_CATG_SIMP (CAT_NO, CAT_NAME) values (:n, :m)"),
             {{"n", i + 1}, {"m", QString::fromUtf8(kCats[i % 12]) + (i >= 12 ? QString::number(2015 + i / 12) : QString())}});
    // Each reading is a fixed prefix plus the index, so the five readings differ.
    for (int i = 0; i < 5; ++i)
        exec(QStringLiteral("insert into T_GYOSYU (GYOSYU_NAME, GYOSYU_YOMI) values (:n, :y)"),
             {{"n", QString::fromUtf8(kGyosyu[i])}, {"y", QStringLiteral("ｷﾞｮｳｼｭ%1").arg(i)}});
    // Four phone prefixes for the phone search list.
    for (const char *t : {"03", "06-6", "045", "092-7"})
        exec(QStringLiteral("insert into T_KENSAKU_TEL (KENSAKU_TEL) values (:t)"), {{"t", QLatin1String(t)}});
    // The 240 cards share one transaction and one prepared statement: only the parameters change
    // per row, and all are committed once after the loop.
    fb::Transaction tx(db());
    fb::Query q(db(), tx);
    // KAISYA_ZENGO and KAISYA_SYURUI are fixed in the SQL, the same for every card.
    q.setSql(QStringLiteral(
        "insert into T_MEISI (M_NO, TOROKUBI, SIMEI_MAE, SIMEI_ATO, YOMI, SEX, KAISYA_NAME, KAISYA_ZENGO, KAISYA_SYURUI, GYOSYU_NAME, "
        "SYOZOKU_BUSYO, YAKUSYOKU, C_YUBIN, C_JYUSYO_KEN, C_JYUSYO_SI, C_JYUSYO_TYO, C_BANTI, C_BILU, C_TEL, C_FAX, C_E_MAIL, "
        "P_YUBIN, P_JYUSYO_KEN, P_JYUSYO_SI, P_JYUSYO_TYO, P_TEL) values (:n, :d, :s, :m, :y, :x, :k, 1, '株式会社', :g, "
        ":b, :p, :zip, :ken, :si, :tyo, :banti, :bilu, :tel, :fax, :mail, :pzip, :pken, :psi, :ptyo, :ptel)"));
    // Card numbers 1 to 240 are set explicitly, so later code can name cards 1, 5 and 9 and the
    // T_KANREN rows can point at them.
    for (int i = 1; i <= 240; ++i) {
        // One index picks company and business address together, so the parts of a card's address
        // match; e.g. i = 8 gives c = 2, the third company, prefecture, city and town.
        const int c = i % 6;
        q.setParam(QStringLiteral("n"), i);
        // Registration dates one week apart, card i at i weeks after the base day.
        q.setParam(QStringLiteral("d"), QDate(2019, 4, 1).addDays(i * 7));
        q.setParam(QStringLiteral("s"), QString::fromUtf8(kSei[i % 12]));
        // The given name changes every 12 cards; with the surname at i % 12 a pair comes back only
        // after 120 cards, since i + 120 gives the same i % 12 and (i / 12) % 10.
        q.setParam(QStringLiteral("m"), QString::fromUtf8(kMei[(i / 12) % 10]));
        q.setParam(QStringLiteral("y"), QString::fromUtf8(kYomi[i % 12]) + QStringLiteral(" ﾀﾛｳ"));
        // Odd numbers 男, even 女.
        q.setParam(QStringLiteral("x"), i % 2 ? QStringLiteral("男") : QStringLiteral("女"));
        q.setParam(QStringLiteral("k"), QString::fromUtf8(kKaisya[c]));
        q.setParam(QStringLiteral("g"), QString::fromUtf8(kGyosyu[i % 5]));
        q.setParam(QStringLiteral("b"), QStringLiteral("営業本部 第二営業部"));
        q.setParam(QStringLiteral("p"), QStringLiteral("課長"));
        // First part 100 + i % 800 padded to three digits, second 27 + i padded to four, e.g. i =
        // 5 gives 105-0032.
        q.setParam(QStringLiteral("zip"), QStringLiteral("%1-%2").arg(100 + i % 800, 3, 10, QLatin1Char('0')).arg(27 + i, 4, 10, QLatin1Char('0')));
        q.setParam(QStringLiteral("ken"), QString::fromUtf8(kKen[c]));
        q.setParam(QStringLiteral("si"), QString::fromUtf8(kSi[c]));
        q.setParam(QStringLiteral("tyo"), QString::fromUtf8(kTyo[c]));
        // e.g. i = 5 gives 2-6-6 (1 + 5 % 4, 1 + 5 % 9, 1 + 5 % 20).
        q.setParam(QStringLiteral("banti"), QStringLiteral("%1-%2-%3").arg(1 + i % 4).arg(1 + i % 9).arg(1 + i % 20));
        q.setParam(QStringLiteral("bilu"), QStringLiteral("クイーンズタワーＡ　１２Ｆ"));
        // i = 1 gives 03-3333-1001 内線4001; the prefix 03-3333-10 typed in the any-field search is
        // shared by cards 1 to 99 only.
        q.setParam(QStringLiteral("tel"), QStringLiteral("03-3333-%1 内線%2").arg(1000 + i).arg(4000 + i));
        q.setParam(QStringLiteral("fax"), QStringLiteral("03-3333-%1").arg(5000 + i));
        q.setParam(QStringLiteral("mail"), QStringLiteral("ichiro.takahashi%1@sales.nihonbashi-shoji.example.co.jp").arg(i));
        // The home address is the same for every card.
        q.setParam(QStringLiteral("pzip"), QStringLiteral("220-0012"));
        q.setParam(QStringLiteral("pken"), QStringLiteral("神奈川県"));
        q.setParam(QStringLiteral("psi"), QStringLiteral("横浜市西区"));
        q.setParam(QStringLiteral("ptyo"), QStringLiteral("みなとみらい"));
        q.setParam(QStringLiteral("ptel"), QStringLiteral("045-222-%1").arg(3000 + i));
        q.exec();
    }
    tx.commit();
    // Each card gets one category, 1 + (m * 7) % 36, e.g. m = 5 gives 36 and m = 6 gives 7.
    for (int m = 1; m <= 240; ++m)
        exec(QStringLiteral("insert into T_KANREN (M_NO, CAT_NO) values (:m, :c)"), {{"m", m}, {"c", 1 + (m * 7) % 36}});
    // Card 1 already has category 8; this second row gives it two categories.
    exec(QStringLiteral("insert into T_KANREN (M_NO, CAT_NO) values (1, 10)"));
    // A family at the home address of some cards.
    for (int m = 1; m <= 240; m += 1)
        if (m % 3 != 2)
            exec(QStringLiteral("insert into T_RENMEI (M_NO, JUN, SIMEI, KEISYO) values (:m, 1, '花子', '様')"), {{"m", m}});
}

// Triggers the main window action of that object name, then waits for the screen to switch.
void open(TMainForm *m, const char *action)
{
    m->findChild<QAction *>(QLatin1String(action))->trigger();
    wait(300);
}

// The screen whose object name equals the main form's current_form_name.
Screen *current(TMainForm *m) { return m->findChild<Screen *>(m->current_form_name); }

// Clicks like a user would, at the centre of row 0 column 1, so the view's own click handling
// runs.
void clickFirstRow(QTableView *v)
{
    const QModelIndex idx = v->model()->index(0, 1);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(idx).center());
    wait();
}

// Every screen of the main window at one size.
void screens(TMainForm *m, const QSize &size)
{
    // A suffix such as _1366x768 on every picture name, so the two sizes do not overwrite each
    // other.
    const QString s = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
    // Placed at the origin; the 300 ms wait lets the layout follow the new size.
    m->setGeometry(QRect(QPoint(0, 0), size));
    wait(300);

    open(m, "syokai");
    // If the current screen is not of the expected type, its shots are skipped.
    if (auto *syokai = qobject_cast<Tmeisi_syokai *>(current(m))) {
        // Lists every card first, so the grid has rows to click.
        syokai->SpeedButton_kensaku_subeteClick();
        clickFirstRow(syokai->cxGrid1DBTableView1);
        save(m, QStringLiteral("meisi_syokai") + s);
        // Moved on with the keyboard: the highlighted row and the detail's
        // card (marked) are told apart.
        for (int i = 0; i < 2; ++i)
            QTest::keyClick(syokai->cxGrid1DBTableView1, Qt::Key_Down);
        // Lets the keyboard move repaint before the grab.
        wait();
        save(m, QStringLiteral("meisi_syokai_keyboard") + s);
        // The any-field search: 高橋 finds 髙橋, the phone by its digits;
        // where each card was found, and the words marked in the cells.
        textfold::loadKanjiVariants(QStringLiteral(STAGE_DIR "/bin/itaiji.txt"));
        // Two words in one field: a name written with the common form of a kanji, and the start of
        // a phone number.
        syokai->Edit_ken_zen->setText(QStringLiteral("高橋 03-3333-10"));
        // The first search of a roster reads every card with a box: taken as it shows.
        struct BoxShot : QObject {
            bool eventFilter(QObject *o, QEvent *e) override
            {
                if (e->type() == QEvent::Show)
                    if (auto *box = qobject_cast<QProgressDialog *>(o))
                        if (box->grab().save(g_out + QStringLiteral("/kensaku_junbi.png")))
                            g_taken << g_out + QStringLiteral("/kensaku_junbi.png");
                // Returns false so every event still reaches its object unchanged.
                return false;
            }
        } boxShot;
        // Delay 0 so the box appears even for a quick search; set to 400 again right after.
        anysearch::setProgressDelay(0);
        // Installed only around the click, so only this search's box can be taken.
        qApp->installEventFilter(&boxShot);
        QTest::mouseClick(syokai->SpeedButton_kensaku_zen, Qt::LeftButton);
        qApp->removeEventFilter(&boxShot);
        anysearch::setProgressDelay(400);
        wait();
        save(m, QStringLiteral("meisi_syokai_zenkoumoku") + s);
    }
    // The registration screen with the list filled, the first card open and a tick in row 4.
    open(m, "toroku");
    if (auto *toroku = qobject_cast<Tmeisi_toroku *>(current(m))) {
        toroku->SpeedButton_kensaku_subeteClick();
        clickFirstRow(toroku->cxGrid1DBTableView1);
        toroku->tickModel()->setChecked(4, true);
        save(m, QStringLiteral("meisi_toroku") + s);
        // Tab index 2 of the page control, taken as its own picture.
        toroku->PageControl1->setCurrentIndex(2);
        save(m, QStringLiteral("meisi_toroku_jitaku") + s);
    }
    open(m, "catg");
    if (auto *catg = qobject_cast<Tcatg_settei *>(current(m))) {
        // The delete button of panel 3 is clicked so the picture shows that state.
        catg->panelOf(3)->SAKUJYO->click();
        save(m, QStringLiteral("catg_settei") + s);
    }
    // The last three screens are taken as they open, with no preparation.
    open(m, "sentaku_kido");
    save(m, QStringLiteral("database_sentaku") + s);
    open(m, "new_meibo_kido");
    save(m, QStringLiteral("new_meibo") + s);
    open(m, "ldb");
    save(m, QStringLiteral("ldb_syokika") + s);
}

// 名刺の読み取り with a generated card read, a field chosen; then the
// inquiry screen with that card's pictures.
void yomitoriShots(TMainForm *m, AppEnv &env)
{
    // The name and postal dictionaries are read from the staged bin folder.
    names::Dictionary::setDefaultPath(QStringLiteral(STAGE_DIR "/bin/jinmei.txt"));
    const yubin::Dictionary postal(QStringLiteral(STAGE_DIR "/bin/yubin.db"));
    // The same generated card each run, built with the postal dictionary.
    const cardgen::Card card = cardgen::makeCard(3, postal);
    const QString front = env.dir() + QStringLiteral("/meisi_omote.jpg");
    const QString back = env.dir() + QStringLiteral("/meisi_ura.jpg");
    // The front is rendered, then degraded and saved as JPEG; the back is rendered in the Latin
    // layout and not degraded.
    cardgen::degrade(cardgen::render(card, cardgen::Layout::CentreName, QStringLiteral("IPAMincho"), 300), {2.5, 3, 0.3, 80, true}, 3)
        .save(front, "JPEG", 85);
    cardgen::render(card, cardgen::Layout::Latin, QStringLiteral("IPAGothic"), 300).save(back, "JPEG", 85);
    {
        // Scoped in a block so the dialog is destroyed before its queue file is removed below.
        Tmeisi_yomitori d(db(), env.dir() + QStringLiteral("/yomitori_queue.json"), m);
        d.show();
        // Queued before start: the chooser answers with the front path twice, newline separated.
        env.chooser.results << front + u'\n' + front;
        QSignalSpy shown(&d, &Tmeisi_yomitori::shownChanged);
        d.start();
        // Each wait returns at a shownChanged signal or after 120 s; the loop ends once reading
        // stops.
        while (d.reading())
            shown.wait(120000);
        d.activateWindow();
        QTest::qWaitForWindowActive(&d);
        // The town field gets focus, through its focus proxy if it has one, so the picture shows a
        // chosen field.
        if (QWidget *w = d.form()->editor("C_JYUSYO_TYO"))
            (w->focusProxy() ? w->focusProxy() : w)->setFocus();
        save(&d, QStringLiteral("yomitori_1366x768"));
        // Only when a card was read: it is stored, then shown on the inquiry screen.
        if (d.shown()) {
            CardStore store(db());
            // The callback runs in the insert's transaction with the new number; the back picture
            // is the undegraded JPEG.
            const int n = store.add(scan::recordOf(d.shown()->fields), {}, [&](fb::Transaction &tx, int no) {
                cardimage::Images im = scan::imagesOf(*d.shown());
                im.back = scan::keptJpeg(QImage(back));
                cardimage::write(db(), tx, no, im);
            }).number;
            m->setGeometry(0, 0, 1366, 768);
            open(m, "syokai");
            auto *s = qobject_cast<Tmeisi_syokai *>(current(m));
            s->SpeedButton_kensaku_subeteClick();
            s->waitForWholeList();
            QTableView *v = s->cxGrid1DBTableView1;
            // The new card's row in the list model is mapped through the filter to a view row,
            // scrolled to and clicked.
            const int row = s->listFilter()->proxyRow(s->listModel()->rowOf(n));
            v->scrollTo(v->model()->index(row, 1));
            QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(row, 1)).center());
            save(m, QStringLiteral("meisi_syokai_gazou_1366x768"));
            // Removed after the shot.
            CardStore(db()).deleteCard(n);
        }
    }
    // The queue file the dialog used is removed from the environment folder.
    QFile::remove(env.dir() + QStringLiteral("/yomitori_queue.json"));
}

void dialogs(TMainForm *m, AppEnv &env)
{
    // The dialogs are taken at 1366×768, over the inquiry screen with the first card chosen.
    m->setGeometry(0, 0, 1366, 768);
    open(m, "syokai");
    auto *syokai = qobject_cast<Tmeisi_syokai *>(current(m));
    syokai->SpeedButton_kensaku_subeteClick();
    clickFirstRow(syokai->cxGrid1DBTableView1);

    // A preset date so the dialog opens with a value.
    auto *h = dialog<Thiduke_pop>();
    h->in_hiduke = QStringLiteral("R6.1.5");
    saveModal(QStringLiteral("hiduke_pop"), [h] { h->exec(); });

    auto *g = dialog<Tgyosyu_sentaku>();
    g->in_gyosyu_name = QStringLiteral("印刷");
    saveModal(QStringLiteral("gyosyu_sentaku"), [g] { g->exec(); });

    auto *t = dialog<Ttel_sentaku>();
    saveModal(QStringLiteral("tel_sentaku"), [t] { t->exec(); });

    auto *k = dialog<Tkaisya_syurui>();
    saveModal(QStringLiteral("kaisya_syurui"), [k] { k->exec(); });

    // Set up for card 1, with its surname and given name.
    auto *b = dialog<Tbunrui_sitei>();
    b->sitei_m_no = 1;
    b->sitei_sei = QStringLiteral("髙橋");
    b->sitei_mei = QStringLiteral("一郎");
    saveModal(QStringLiteral("bunrui_sitei"), [b] { b->exec(); });
    // The same dialog again; prepare halves its height before the shot.
    saveModal(QStringLiteral("bunrui_sitei_small"), [b] { b->exec(); }, [](QWidget *w) {
        w->resize(w->width(), w->height() / 2);  // smaller: the grid scrolls
    });

    // These open from inquiry screen buttons while the first card is chosen.
    saveModal(QStringLiteral("sasidasinin_settei"), [syokai] { syokai->cxButton_sasidasininClick(); });
    saveModal(QStringLiteral("insatu_opt"), [syokai] { syokai->cxButton_optClick(); });
    saveModal(QStringLiteral("about"), [m] { m->HelpAbout1Execute(); });

    open(m, "catg");
    if (auto *catg = qobject_cast<Tcatg_settei *>(current(m))) {
        saveModal(QStringLiteral("memo_toroku"), [catg] { catg->Button_memoClick(); });
        // The category list as printed.
        ReportProject::setDefaultOutputPdf(g_out + QStringLiteral("/catg_list.pdf"));
        MeisiApplication::guarded([catg] { catg->Button_insatuClick(); });
        ReportProject::setDefaultOutputPdf(QString());
    }

    // The box shown when a new card looks like a registered one.
    QTimer::singleShot(400, [] {
        // Closed rather than rejected: choose is not a QDialog exec, and it runs directly, not
        // through guarded.
        if (QWidget *box = QApplication::activeModalWidget()) {
            save(box, QStringLiteral("meisi_toroku_tyofuku"));
            box->close();
        }
    });
    // The qualified call bypasses the virtual dispatch of env.prompter, so the base class version
    // runs and the box is shown.
    env.prompter.Prompter::choose(QStringLiteral("同じ人と思われるカードが登録されています。"),
                                  {QStringLiteral("No"), QStringLiteral("氏名"), QStringLiteral("会社名"), QStringLiteral("一致")},
                                  {{"2", "山本 太郎", "東都物産", "電話"}, {"14", "山本 太郎", "東都物産", "氏名・会社"}},
                                  {QStringLiteral("このまま登録する"), QStringLiteral("キャンセル"), QStringLiteral("登録済みのカードを開く")}, 1);

    // 履歴 of the card in the detail after two changes, and 削除したカード
    // with two deleted cards (brought back afterwards, for the pages below).
    {
        CardStore store(db());
        // Card 1 is changed twice, each update given the record before it, so its history has two
        // steps.
        card::Record c = *store.readCard(1);
        card::Record changed = c;
        changed.set("C_TEL", QStringLiteral("03-5555-0101"));
        changed.set("YAKUSYOKU", QStringLiteral("営業部長"));
        store.update(changed, c, nullptr);
        card::Record again = changed;
        again.set("BIKO", QStringLiteral("展示会で名刺交換"));
        store.update(again, changed, nullptr);
        open(m, "syokai");
        auto *s2 = qobject_cast<Tmeisi_syokai *>(current(m));
        s2->SpeedButton_kensaku_subeteClick();
        clickFirstRow(s2->cxGrid1DBTableView1);
        // Row 1 of the history grid is made current before the shot.
        saveModal(QStringLiteral("rireki"), [s2] { s2->SpeedButton_rirekiClick(); }, [](QWidget *w) {
            if (auto *g = w->findChild<QTableWidget *>(QStringLiteral("Grid_rireki")))
                g->setCurrentCell(1, 0);
        });
        saveModal(QStringLiteral("atena_insatu"), [s2] {
            // Made inside the trigger, so exec blocks until the timer rejects it.
            Tatena_insatu d(s2);
            d.exec();
        });
        // Cards 5 and 9 are deleted for the deleted-card screen and brought back after it.
        store.deleteCard(5);
        store.deleteCard(9);
        saveModal(QStringLiteral("sakujyo_meisi"), [m] { m->sakujyo_kidoClick(); });
        history::undelete(db(), 5);
        history::undelete(db(), 9);
    }

    // Qt's own dialogs, in Japanese.
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), QStringLiteral("追加登録します。よろしいですか？"),
                    QMessageBox::Yes | QMessageBox::No, m);
    // Built directly and shown non-modally, so save can take it without a timer.
    box.show();
    save(&box, QStringLiteral("messagebox_question"));
    box.close();
    QMessageBox err(QMessageBox::Critical, QStringLiteral("名簿"),
                    QStringLiteral("他の端末が同じデータを更新中のため、処理できませんでした。しばらく待ってからもう一度実行して下さい。"),
                    QMessageBox::Ok, m);
    // Detailed text adds a details button to the box.
    err.setDetailedText(QStringLiteral("deadlock\n-update conflicts with concurrent update\n-concurrent transaction number is 71"));
    err.show();
    save(&err, QStringLiteral("messagebox_engine_error"));
    err.close();
    QFileDialog files(m, QString(), env.dir(), QStringLiteral("名簿ﾌｧｲﾙ (*.fdb)"));
    // Qt's own widget dialog, so grab shows it and not a platform window.
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.resize(800, 500);
    files.show();
    save(&files, QStringLiteral("file_dialog"));
    files.close();
}

// The postcards as printed (two cards), the same over the card's own
// pre-printed boxes, the postal code boxes close up, and the preview.
void printedPages(TMainForm *m, AppEnv &env)
{
    open(m, "syokai");
    auto *syokai = qobject_cast<Tmeisi_syokai *>(current(m));
    syokai->SpeedButton_kensaku_subeteClick();
    QTableView *v = syokai->cxGrid1DBTableView1;
    // The first two rows are selected, so the printed postcards hold two cards.
    v->selectionModel()->select(QItemSelection(v->model()->index(0, 0), v->model()->index(1, 0)),
                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QString pdf = g_out + QStringLiteral("/hagaki.pdf");
    // Set only around the print call and unset after it.
    qputenv("MEISI_REPORT_PDF", QFile::encodeName(pdf));
    // The question asked during printing is answered yes.
    env.prompter.answers = {true};
    MeisiApplication::guarded([syokai] { syokai->cxButton_hagaki_insatuClick(); });
    qunsetenv("MEISI_REPORT_PDF");
    wait(300);
    // Runs pdftoppm and waits up to 120 s; its exit status is not checked, so a failed run only
    // shows as a missing picture.
    const auto png = [](const QStringList &args) {
        QProcess p;
        p.start(QStringLiteral("pdftoppm"), args);
        p.waitForFinished(120000);
    };
    // Pages 1 to 2 at 100 dpi, written with the output prefix report_hagaki.
    png({QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-f"), QStringLiteral("1"),
         QStringLiteral("-l"), QStringLiteral("2"), pdf, g_out + QStringLiteral("/report_hagaki")});
    // catg_list.pdf is written in dialogs, so this needs dialogs to have run first.
    png({QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-f"), QStringLiteral("1"),
         QStringLiteral("-l"), QStringLiteral("1"), g_out + QStringLiteral("/catg_list.pdf"), g_out + QStringLiteral("/report_categori")});

    // The card's own printing: the seven red boxes and the stamp frame.
    const QString project = DataModule1()->report_project_path;
    QFile in(project);
    // If the project file cannot be read, the on-card pages are skipped.
    if (in.open(QIODevice::ReadOnly)) {
        QJsonObject root = QJsonDocument::fromJson(in.readAll()).object();
        QJsonArray reports = root.value(QStringLiteral("reports")).toArray();
        for (int r = 0; r < reports.size(); ++r) {
            QJsonObject card = reports.at(r).toObject();
            // Only the report with this name is edited; the others pass through unchanged.
            if (card.value(QStringLiteral("name")).toString() != QLatin1String("Report_hagaki_yokogaki"))
                continue;
            QJsonObject detail = card.value(QStringLiteral("detail")).toObject();
            QJsonArray items = detail.value(QStringLiteral("items")).toArray();
            // Seven boxes 5.7 wide and 8 high at y 12, one per x value listed.
            for (double left : {44.3, 51.3, 58.3, 65.9, 72.7, 79.5, 86.3})
                items.append(QJsonObject{{"type", "box"}, {"x", left}, {"y", 12.0}, {"w", 5.7}, {"h", 8.0}, {"pen", 0.4}, {"color", "#e03030"}});
            // One larger box, 22 by 26, at 8, 8.
            items.append(QJsonObject{{"type", "box"}, {"x", 8.0}, {"y", 8.0}, {"w", 22.0}, {"h", 26.0}, {"pen", 0.3}, {"color", "#e03030"}});
            detail.insert(QStringLiteral("items"), items);
            card.insert(QStringLiteral("detail"), detail);
            // Qt JSON values are copies, so each edited level is put back into its parent, up to
            // root, or the change is lost.
            reports.replace(r, card);
        }
        root.insert(QStringLiteral("reports"), reports);
        // Removed at the end of the block, so the edited project and its PDF stay out of the
        // output folder; only the pictures made from them remain.
        QTemporaryDir tmp;
        QFile out(tmp.filePath(QStringLiteral("on_card.rav")));
        if (out.open(QIODevice::WriteOnly)) {
            out.write(QJsonDocument(root).toJson());
            out.close();
            // A separate project object runs the edited file and prints the one report to a
            // temporary PDF.
            MeisiApplication::guarded([&] {
            ReportProject onCard;
            onCard.setProjectFile(out.fileName());
            onCard.open();
            onCard.selectReport(QStringLiteral("Report_hagaki_yokogaki"));
            onCard.setOutputPdf(tmp.filePath(QStringLiteral("on_card.pdf")));
            onCard.execute();
            });
            // Page 1 at 100 dpi.
            png({QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-f"), QStringLiteral("1"),
                 QStringLiteral("-l"), QStringLiteral("1"), tmp.filePath(QStringLiteral("on_card.pdf")),
                 g_out + QStringLiteral("/report_hagaki_on_card")});
            // The postal code boxes close up (x 40-95 mm, y 8-24 mm at 300 dpi).
            png({QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-f"), QStringLiteral("1"),
                 QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-x"), QStringLiteral("472"), QStringLiteral("-y"),
                 QStringLiteral("94"), QStringLiteral("-W"), QStringLiteral("650"), QStringLiteral("-H"), QStringLiteral("190"),
                 QStringLiteral("-singlefile"), tmp.filePath(QStringLiteral("on_card.pdf")), g_out + QStringLiteral("/report_hagaki_digits")});
        }
    }

    // The preview the user prints from.
    env.prompter.answers = {true};
    // The same print click as above with MEISI_REPORT_PDF unset, and the preview that opens is
    // taken.
    saveModal(QStringLiteral("report_preview"), [syokai] { syokai->cxButton_hagaki_insatuClick(); });
}

}  // namespace

int main(int argc, char **argv)
{
    MeisiApplication app(argc, argv);
    // Without an output folder it prints usage and exits with 2.
    if (argc < 2) {
        fprintf(stderr, "使い方: meisi_shots 出力フォルダー\n");
        return 2;
    }
    // A relative folder is made absolute and created if missing.
    g_out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(g_out);
    AppEnv env;
    env.start(false);
    // Points the reports at the staged project; the main form gets the same path.
    env.dataModule()->report_project_path = QStringLiteral(STAGE_DIR "/bin/rave/Project_meisi.rav");
    env.mainForm()->report_project_path = env.dataModule()->report_project_path;
    seed();
    TMainForm *m = env.mainForm();
    m->show();
    wait(500);
    m->report_project_path = env.dataModule()->report_project_path;  // the show set the installed one
    // Every screen at both sizes.
    for (const QSize &size : {QSize(1366, 768), QSize(1920, 1080)})
        screens(m, size);
    // Order matters: dialogs writes catg_list.pdf, which printedPages converts.
    dialogs(m, env);
    yomitoriShots(m, env);
    printedPages(m, env);
    for (const QString &f : g_taken)
        printf("%s\n", qPrintable(f));
    // Errors shown through the prompter are listed on stderr, but the exit code stays 0.
    if (!env.prompter.errors.isEmpty())
        fprintf(stderr, "errors shown:\n%s\n", qPrintable(env.prompter.errors.join(QLatin1Char('\n'))));
    return 0;
}
