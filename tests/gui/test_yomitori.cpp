// 名刺の読み取り through its buttons, on a real roster, with generated card
// pictures: the fields read and their marks, the field's place on the
// picture, the save with the picture and the duplicate question, the queue
// (次へ, とばす, a picture that cannot be read) and its life across a restart.
#include "app/card_form_widget.h"
#include "app/card_picture.h"
#include "app/mainform.h"
#include "app/meisi_syokai.h"
#include "db/cardlist.h"
#include "ocr/scan_image.h"
#include "app/datamodule.h"
#include "app/meisi_yomitori.h"
#include "core/cardfields.h"
#include "db/card_images.h"
#include "db/cardstore.h"
#include "db/firebird.h"
#include "db/yubin_dict.h"
#include "ocr/names.h"
#include "support/app_env.h"
#include "support/card_images.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

fb::Database &db() { return DataModule1()->IBDatabase1; }

int cardCount() { return fb::readScalar(db(), QStringLiteral("select count(*) from T_MEISI")).toInt(); }

// Runs a button (or the opening) and waits until the reading it started is
// shown: the reading runs on its own thread.
void act(Tmeisi_yomitori &d, const std::function<void()> &fn)
{
    QSignalSpy shown(&d, &Tmeisi_yomitori::shownChanged);
    fn();
    while (d.reading())
        QVERIFY(shown.wait(180000));
}

}  // namespace

class TestYomitori : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<AppEnv> m_env;
    std::unique_ptr<yubin::Dictionary> m_postal;
    cardgen::Card m_a, m_b;
    QString m_fa, m_fb, m_back, m_bad;

    QString queuePath() const { return m_env->dir() + QStringLiteral("/queue.json"); }
    ScriptedPrompter &prompter() { return m_env->prompter; }
    ScriptedChooser &chooser() { return m_env->chooser; }

private slots:
    void initTestCase()
    {
        names::Dictionary::setDefaultPath(QStringLiteral(STAGE_DIR "/bin/jinmei.txt"));
        m_postal = std::make_unique<yubin::Dictionary>(QStringLiteral(STAGE_DIR "/bin/yubin.db"));
        m_a = cardgen::makeCard(3, *m_postal);
        m_b = cardgen::makeCard(4, *m_postal);
        m_fa = m_dir.filePath(QStringLiteral("a.png"));
        m_fb = m_dir.filePath(QStringLiteral("b.jpg"));
        m_back = m_dir.filePath(QStringLiteral("a_back.png"));
        m_bad = m_dir.filePath(QStringLiteral("not_a_picture.png"));
        QVERIFY(cardgen::render(m_a, cardgen::Layout::CentreName, QStringLiteral("IPAGothic"), 300).save(m_fa));
        QVERIFY(cardgen::render(m_b, cardgen::Layout::LeftName, QStringLiteral("IPAMincho"), 300).save(m_fb, "JPEG", 90));
        QVERIFY(cardgen::render(m_a, cardgen::Layout::Latin, QStringLiteral("IPAGothic"), 300).save(m_back));
        QFile bad(m_bad);
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("this is no picture");
    }

    void init()
    {
        m_env = std::make_unique<AppEnv>();
        m_env->start(false);
        QVERIFY(cardimage::available(db()));
    }
    void cleanup() { m_env.reset(); }

    // The fields read fill the form, each coloured by how sure it is; a
    // field that was not read keeps no colour; the field with the focus
    // shows its box on the picture.
    void readFieldsMarkedAndPlaced()
    {
        Tmeisi_yomitori d(db(), queuePath());
        d.show();
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        chooser().results << m_fa;
        act(d, [&] { d.start(); });
        QVERIFY(d.shown());
        QCOMPARE(d.form()->text("SIMEI_MAE"), m_a.fields.value(QStringLiteral("SIMEI_MAE")));
        QCOMPARE(d.form()->text("SIMEI_ATO"), m_a.fields.value(QStringLiteral("SIMEI_ATO")));
        QCOMPARE(d.view()->picture().size(), d.shown()->front.size());

        int placed = 0;
        for (const scan::Field &f : d.shown()->fields) {
            const int column = cardfields::indexOf(f.column.toLatin1().constData());
            if (cardfields::fields().at(column).kind == cardfields::Kind::Hidden)
                continue;
            QWidget *w = d.form()->editor(column);
            const QColor want = f.unsure() ? Tmeisi_yomitori::kUnsureColor : Tmeisi_yomitori::kSureColor;
            QVERIFY2(w->styleSheet().contains(want.name()), qPrintable(f.column));
            QCOMPARE(d.unsureColumns().contains(column), f.unsure());
            QCOMPARE(d.sureColumns().contains(column), !f.unsure());
            QWidget *edit = w->focusProxy() ? w->focusProxy() : w;
            edit->setFocus();
            QCOMPARE(d.view()->box(), f.box);
            placed += !f.box.isEmpty();
        }
        QVERIFY(placed >= 5);
        QWidget *unread = d.form()->editor("P_TEL");
        QVERIFY(unread->styleSheet().isEmpty());
        unread->setFocus();
        QVERIFY(d.view()->box().isEmpty());
    }

    // 保存して次へ registers the card as corrected, with its pictures (front
    // and back) in the same save; とばす drops a picture unregistered; the
    // queue is done and its file gone.
    void saveWithPicturesThenSkip()
    {
        Tmeisi_yomitori d(db(), queuePath());
        chooser().results << m_fa + u'\n' + m_fb;
        act(d, [&] { d.start(); });
        QCOMPARE(d.queue().entries.size(), 2);
        chooser().results << m_back;
        act(d, [&] { d.Button_uraClick(); });
        QVERIFY(!d.shown()->back.isNull());
        QVERIFY(d.Button_omoteura->isEnabled());
        d.form()->setText("BIKO", QStringLiteral("展示会でいただいた"));
        const int before = cardCount();
        act(d, [&] { d.Button_hozonClick(); });
        QCOMPARE(cardCount(), before + 1);
        const int n = d.lastSaved();
        CardStore store(db());
        const std::optional<card::Record> saved = store.readCard(n);
        QVERIFY(saved);
        QCOMPARE(saved->text("SIMEI_MAE"), m_a.fields.value(QStringLiteral("SIMEI_MAE")));
        QCOMPARE(saved->text("BIKO"), QStringLiteral("展示会でいただいた"));
        const std::optional<cardimage::Images> images = cardimage::read(db(), n);
        QVERIFY(images && !images->front.isEmpty() && !images->back.isEmpty());

        QCOMPARE(d.queue().entries.size(), 1);
        QCOMPARE(d.shown()->source, m_fb);
        QVERIFY(QFile::exists(queuePath()));
        act(d, [&] { d.Button_tobasuClick(); });
        QCOMPARE(cardCount(), before + 1);
        QVERIFY(d.queue().entries.isEmpty());
        QVERIFY(!d.shown());
        QVERIFY(!d.Button_hozon->isEnabled());
        QVERIFY(!QFile::exists(queuePath()));
    }

    // The same card read again: the registration's duplicate question, and
    // only このまま登録する registers it.
    void duplicateAsked_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("added");
        QTest::newRow("このまま登録する") << 0 << true;
        QTest::newRow("キャンセル") << 1 << false;
        QTest::newRow("box closed") << -1 << false;
    }
    void duplicateAsked()
    {
        QFETCH(int, button);
        QFETCH(bool, added);
        Tmeisi_yomitori d(db(), queuePath());
        chooser().results << m_fa + u'\n' + m_fa;
        act(d, [&] { d.start(); });
        act(d, [&] { d.Button_hozonClick(); });
        const int first = d.lastSaved();
        QVERIFY(first > 0);
        QVERIFY(prompter().chosenTexts.isEmpty());
        const int before = cardCount();
        prompter().choices << Prompter::Choice{button, 0};
        act(d, [&] { d.Button_hozonClick(); });
        QCOMPARE(prompter().chosenTexts.size(), 1);
        QCOMPARE(prompter().chosenButtons.first(), (QStringList{QStringLiteral("このまま登録する"), QStringLiteral("キャンセル")}));
        QCOMPARE(prompter().chosenRows.first().first().first(), QString::number(first));
        QCOMPARE(cardCount(), before + (added ? 1 : 0));
        // Not registered: the card stays on show, still queued.
        QCOMPARE(d.queue().entries.size(), added ? 0 : 1);
        QCOMPARE(bool(d.shown()), !added);
        if (added)
            QVERIFY(cardimage::read(db(), d.lastSaved()));
    }

    // The queue outlives the window: the next opening offers to go on where
    // it stood (Yes), or drops it and asks for pictures (No).
    void queueSurvivesRestart_data()
    {
        QTest::addColumn<bool>("goOn");
        QTest::newRow("go on") << true;
        QTest::newRow("drop it") << false;
    }
    void queueSurvivesRestart()
    {
        QFETCH(bool, goOn);
        {
            Tmeisi_yomitori d(db(), queuePath());
            chooser().results << m_fa + u'\n' + m_fb;
            act(d, [&] { d.start(); });
            act(d, [&] { d.Button_tugiClick(); });
            QCOMPARE(d.shown()->source, m_fb);
        }
        QVERIFY(QFile::exists(queuePath()));
        Tmeisi_yomitori d(db(), queuePath());
        prompter().answers << goOn;
        act(d, [&] { d.start(); });
        QCOMPARE(prompter().asked.size(), 1);
        QVERIFY(prompter().asked.first().contains(QStringLiteral("2 枚")));
        if (goOn) {
            QCOMPARE(d.queue().entries.size(), 2);
            QCOMPARE(d.shown()->source, m_fb);
            QCOMPARE(chooser().startPaths.size(), 1);
        } else {
            QVERIFY(d.queue().entries.isEmpty());
            QVERIFY(!QFile::exists(queuePath()));
            QCOMPARE(chooser().startPaths.size(), 2);  // the pictures asked for again
        }
    }

    // The inquiry screen shows a card's pictures small beside it (front,
    // back), a click shows one whole; a card without pictures shows none.
    void inquiryShowsPictures()
    {
        m_env.reset();
        m_env = std::make_unique<AppEnv>();
        m_env->start(true);
        auto *s = qobject_cast<Tmeisi_syokai *>(m_env->mainForm()->currentScreen());
        QVERIFY(s);
        CardStore store(db());
        cardimage::Images im;
        im.front = scan::keptJpeg(QImage(m_fa));
        im.back = scan::keptJpeg(QImage(m_back));
        const card::Record rec = scan::recordOf({{QStringLiteral("SIMEI_MAE"), QStringLiteral("画像")}});
        const int with = store.add(rec, {}, [&](fb::Transaction &tx, int n) { cardimage::write(db(), tx, n, im); }).number;
        const int without = store.add(scan::recordOf({{QStringLiteral("SIMEI_MAE"), QStringLiteral("画像なし")}}), {}).number;
        s->SpeedButton_kensaku_subeteClick();
        s->waitForWholeList();
        auto click = [&](int mNo) {
            const int row = s->listFilter()->proxyRow(s->listModel()->rowOf(mNo));
            QTableView *v = s->cxGrid1DBTableView1;
            v->scrollTo(v->model()->index(row, 1));
            QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(row, 1)).center());
        };
        CardPictureThumbs *t = s->pictures();
        click(with);
        QVERIFY(t->isVisible() && t->front()->isVisible() && t->back()->isVisible());
        QCOMPARE(t->frontImage().size(), QImage::fromData(im.front).size());
        QSize shownSize;
        QTimer::singleShot(0, t, [&] {
            QVERIFY(t->lastShown());
            shownSize = static_cast<CardPictureDialog *>(t->lastShown())->image().size();
            t->lastShown()->reject();
        });
        t->front()->click();
        QCOMPARE(shownSize, t->frontImage().size());
        click(without);
        QVERIFY(!t->isVisible());
    }

    // A file that is no picture is named, leaves the queue, and the next
    // picture is read.
    void badPictureNamedAndPassed()
    {
        Tmeisi_yomitori d(db(), queuePath());
        chooser().results << m_bad + u'\n' + m_fa;
        act(d, [&] { d.start(); });
        QCOMPARE(prompter().infos.size(), 1);
        QVERIFY(prompter().infos.first().contains(QStringLiteral("not_a_picture.png")));
        QCOMPARE(d.queue().entries.size(), 1);
        QVERIFY(d.shown());
        QCOMPARE(d.shown()->source, m_fa);
    }
};

QTEST_MAIN(TestYomitori)
#include "test_yomitori.moc"
