/*
 * Reads business-card pictures one by one into a new card that is checked and then registered. The
 * list of pictures is a Queue that is kept as JSON and written back after every change to its
 * entries or position. readCurrent hands the current entry to a Reader that lives on its own
 * thread. The result comes back through cardRead on the dialog's thread, where a scanner PDF is
 * split into one entry per page and the card is shown with its read fields coloured. m_reading is
 * true from the hand-off until cardRead, and it disables the buttons that would change the queue.
 */
#include "meisi_yomitori.h"

#include "app/application.h"
#include "app/card_form_widget.h"
#include "app/datamodule.h"
#include "app/picklists.h"
#include "app/prompter.h"
#include "app/tyofuku_chk.h"
#include "core/cardform.h"
#include "core/error.h"
#include "db/card_images.h"
#include "db/card_transfer.h"
#include "db/cardstore.h"
#include "db/localstore.h"
#include "db/renmei.h"
#include "db/yubin_dict.h"
#include "ocr/card_ocr.h"
#include "ocr/names.h"
#include "ocr/scan_image.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QVBoxLayout>

#include <utility>

namespace yomitori {

// ---------------------------------------------------------------- the queue

Queue Queue::load(const QString &path)
{
    // A file that is missing gives an empty queue.
    Queue q;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return q;
    // Text that does not parse as JSON gives an empty object, so a damaged file also loads as an
    // empty queue.
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    for (const QJsonValue &v : o.value(QStringLiteral("entries")).toArray()) {
        const QJsonObject e = v.toObject();
        // An entry with no "page" key reads as -1, which means its file has not yet been split
        // into pages.
        Entry entry{e.value(QStringLiteral("front")).toString(), e.value(QStringLiteral("back")).toString(),
                    e.value(QStringLiteral("page")).toInt(-1)};
        if (!entry.front.isEmpty())
            q.entries << entry;
    }
    // Keeps current inside the entries, for example a stored 5 with 3 entries becomes 2; with no
    // entries qMax gives 0..0, so current is 0.
    q.current = qBound(0, o.value(QStringLiteral("current")).toInt(), qMax(0, int(q.entries.size()) - 1));
    return q;
}

void Queue::save(const QString &path) const
{
    // Removing the file rather than writing an empty list means start() finds nothing to offer
    // next time.
    if (entries.isEmpty()) {
        QFile::remove(path);
        return;
    }
    QJsonArray a;
    for (const Entry &e : entries)
        a.append(QJsonObject{{QStringLiteral("front"), e.front}, {QStringLiteral("back"), e.back}, {QStringLiteral("page"), e.page}});
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written whole or not at all: a queue half written would lose pictures.
    QSaveFile f(path);
    // A failed open, write or commit throws AppError with the path and the file's error; QSaveFile
    // replaces the old file only on commit.
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(QJsonDocument(QJsonObject{{QStringLiteral("entries"), a}, {QStringLiteral("current"), current}}).toJson()) < 0 ||
        !f.commit())
        throw AppError(QStringLiteral("読み取りの順番待ちを「%1」に書けません: %2").arg(QDir::toNativeSeparators(path), f.errorString()));
}

// The local database's folder is used when the data module has a file path; otherwise the
// application's local data folder is used.
QString Queue::defaultPath()
{
    // Beside the workstation's local tables: one queue per workstation.
    if (TDataModule1 *dm = DataModule1(); dm && !dm->DBISAMDatabase1.filePath().isEmpty())
        return QFileInfo(dm->DBISAMDatabase1.filePath()).absolutePath() + QStringLiteral("/yomitori_queue.json");
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/yomitori_queue.json");
}

// ---------------------------------------------------------------- the picture

PictureView::PictureView(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(240, 160);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PictureView::setPicture(const QImage &image)
{
    m_image = image;
    m_box = {};
    update();
}

void PictureView::setBox(const QRect &box)
{
    m_box = box;
    update();
}

void PictureView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(96, 96, 96));
    if (m_image.isNull())
        return;
    // Scales the picture into the widget less 4 px on each side, keeping its shape. For example, a
    // 1000×600 image in a 408×408 view fits 400×240 and is centred at (4, 84).
    const QSize fit = m_image.size().scaled(size() - QSize(8, 8), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, m_image);
    if (m_box.isEmpty())
        return;
    // One factor serves both axes because the aspect ratio was kept. With s = 0.4, a box at (100,
    // 50) sized 200×40 is drawn at (44, 104) sized 80×16.
    const double s = double(fit.width()) / m_image.width();
    const QRectF b(target.left() + m_box.left() * s, target.top() + m_box.top() * s, m_box.width() * s, m_box.height() * s);
    p.setPen(QPen(QColor(230, 0, 0), 3));
    p.setBrush(QColor(255, 0, 0, 40));
    // The outline is drawn 3 px outside the box on each side.
    p.drawRect(b.adjusted(-3, -3, 3, 3));
}

// ---------------------------------------------------------------- the reading thread

// Lives on the reading thread: the models and the postal dictionary (its
// SQLite connection) are made and used there only.
class Reader : public QObject {
public:
    using Done = std::function<void(int pages, const scan::ScannedCard &, const QString &error)>;

    // Called on the reading thread. The OCR engine is made on the first read and then reused. done
    // is called exactly once, with an error text when a step threw. pages stays 0 if loading
    // failed before the pages were counted.
    void read(const Entry &e, const QList<cardio::CompanyType> &types, const Done &done)
    {
        scan::ScannedCard c;
        int pages = 0;
        QString error;
        try {
            if (!m_ocr)
                m_ocr = std::make_unique<scan::CardOcr>();
            // A dictionary that fails to open leaves m_postal null, so reading goes on without it
            // and the open is tried again on the next read.
            if (!m_postal && QFile::exists(yubin::Dictionary::defaultPath())) {
                try {
                    m_postal = std::make_unique<yubin::Dictionary>(yubin::Dictionary::defaultPath());
                } catch (const AppError &) {
                }
            }
            scan::Knowledge k;
            k.postal = m_postal.get();
            k.companyTypes = types;
            k.names = &names::Dictionary::shared();
            QList<QImage> fronts = scan::loadPages(e.front);
            QList<QImage> backs = e.back.isEmpty() ? QList<QImage>{} : scan::loadPages(e.back);
            pages = int(fronts.size());
            // An entry that has not been split yet (page -1) is read from its first page.
            const int page = qMax(0, e.page);
            // For example, an entry for page index 2 of a two-page file fails with the message for
            // page 3.
            if (page >= fronts.size())
                throw AppError(QStringLiteral("「%1」には %2 ページ目がありません。").arg(QDir::toNativeSeparators(e.front)).arg(page + 1));
            // The chosen pages are moved out of the lists. A back is used only when the back file
            // has that page.
            c = scan::readCard(*m_ocr, k, std::exchange(fronts[page], QImage()),
                               page < backs.size() ? std::exchange(backs[page], QImage()) : QImage());
            c.source = e.front;
        } catch (const AppError &x) {
            error = x.message();
        } catch (const std::exception &x) {
            error = QString::fromLocal8Bit(x.what());
        }
        // Outside the try, so the callback runs after both the success path and the error path.
        done(pages, c, error);
    }

private:
    std::unique_ptr<scan::CardOcr> m_ocr;
    std::unique_ptr<yubin::Dictionary> m_postal;
};

}  // namespace yomitori

using namespace yomitori;

namespace {

// Used for both the front and the back pictures.
const QString kImageFilter = QStringLiteral("名刺の画像(*.png *.jpg *.jpeg *.tif *.tiff *.pdf)|*.png;*.jpg;*.jpeg;*.tif;*.tiff;*.pdf");

QLabel *legend(const QString &text, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setAutoFillBackground(true);
    l->setStyleSheet(QStringLiteral("background: %1; border: 1px solid #999; padding: 1px 6px;").arg(color.name()));
    return l;
}

}  // namespace

// An empty queuePath falls back to Queue::defaultPath().
Tmeisi_yomitori::Tmeisi_yomitori(fb::Database &db, const QString &queuePath, QWidget *parent)
    : QDialog(parent), m_db(db), m_queuePath(queuePath.isEmpty() ? Queue::defaultPath() : queuePath),
      m_store(std::make_unique<CardStore>(db))
{
    setObjectName(QStringLiteral("Tmeisi_yomitori"));
    setWindowTitle(QStringLiteral("名刺の読み取り"));
    setSizeGripEnabled(true);

    auto *top = new QHBoxLayout;
    auto button = [this](const QString &text, const char *name) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    Button_tuika = button(QStringLiteral("画像を追加…"), "Button_tuika");
    Button_ura = button(QStringLiteral("裏面の画像…"), "Button_ura");
    Button_omoteura = button(QStringLiteral("裏面を見る"), "Button_omoteura");
    Label_jyoutai = new QLabel(this);
    Label_jyoutai->setObjectName(QStringLiteral("Label_jyoutai"));
    Label_jyoutai->setTextFormat(Qt::PlainText);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setMaximumWidth(160);
    ProgressBar->setTextVisible(false);
    ProgressBar->hide();
    top->addWidget(Button_tuika);
    top->addWidget(Button_ura);
    top->addWidget(Button_omoteura);
    top->addSpacing(12);
    top->addWidget(Label_jyoutai, 1);
    top->addWidget(ProgressBar);

    auto *left = new QVBoxLayout;
    m_view = new PictureView(this);
    m_view->setObjectName(QStringLiteral("PictureView"));
    left->addWidget(m_view, 1);
    auto *keys = new QHBoxLayout;
    keys->addWidget(legend(QStringLiteral("読み取った項目"), kSureColor, this));
    keys->addWidget(legend(QStringLiteral("確かでない読み取り（確認して下さい）"), kUnsureColor, this));
    auto *boxKey = new QLabel(QStringLiteral("赤枠：選んだ項目を読み取った所"), this);
    keys->addWidget(boxKey);
    keys->addStretch(1);
    left->addLayout(keys);

    m_form = new CardFormWidget(cardfields::Screen::Toroku, this);
    m_form->setObjectName(QStringLiteral("CardForm"));
    m_form->applyMode(false, true, Qt::white);
    m_form->numberControl()->hide();  // a new card: its number comes with the save
    // Joint names are shown only when the roster is open and renmei reports them available for it.
    m_form->setJointNamesShown(db.isOpen() && renmei::available(db));
    connect(m_form, &CardFormWidget::pickRequested, this,
            [this](const QByteArray &column) { MeisiApplication::guarded([&] { pickFor(column); }); });

    auto *middle = new QHBoxLayout;
    middle->addLayout(left, 1);
    middle->addWidget(m_form, 0);

    auto *bottom = new QHBoxLayout;
    Button_tugi = button(QStringLiteral("次へ"), "Button_tugi");
    Button_tugi->setToolTip(QStringLiteral("この画像は順番待ちに残して、次の画像へ進みます"));
    Button_tobasu = button(QStringLiteral("とばす"), "Button_tobasu");
    Button_tobasu->setToolTip(QStringLiteral("この画像は登録せずに順番待ちから外します"));
    Button_hozon = button(QStringLiteral("保存して次へ"), "Button_hozon");
    Button_hozon->setToolTip(QStringLiteral("カードを画像とともに登録して、次の画像へ進みます"));
    Button_tojiru = button(QStringLiteral("閉じる"), "Button_tojiru");
    bottom->addWidget(Button_tugi);
    bottom->addWidget(Button_tobasu);
    bottom->addStretch(1);
    bottom->addWidget(Button_hozon);
    bottom->addWidget(Button_tojiru);

    auto *v = new QVBoxLayout(this);
    v->addLayout(top);
    v->addLayout(middle, 1);
    v->addLayout(bottom);

    // Each button handler runs inside MeisiApplication::guarded.
    auto on = [this](QPushButton *b, void (Tmeisi_yomitori::*fn)()) {
        connect(b, &QPushButton::clicked, this, [this, fn] { MeisiApplication::guarded([this, fn] { (this->*fn)(); }); });
    };
    on(Button_tuika, &Tmeisi_yomitori::Button_tuikaClick);
    on(Button_ura, &Tmeisi_yomitori::Button_uraClick);
    on(Button_omoteura, &Tmeisi_yomitori::Button_omoteuraClick);
    on(Button_tugi, &Tmeisi_yomitori::Button_tugiClick);
    on(Button_hozon, &Tmeisi_yomitori::Button_hozonClick);
    on(Button_tobasu, &Tmeisi_yomitori::Button_tobasuClick);
    connect(Button_tojiru, &QPushButton::clicked, this, &QDialog::reject);
    // Focus changes anywhere in the application arrive here; focusMoved draws a box only for
    // widgets inside this dialog.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { focusMoved(now); });

    // Read here, on this thread: the roster connection is this thread's.
    if (db.isOpen())
        m_knowledge.companyTypes = transfer::companyTypes(db);
    names::Dictionary::shared();  // loaded before the reading thread uses it
    // The thread belongs to the dialog. The Reader has no parent, so it is moved to the thread and
    // deleted through deleteLater when the thread finishes.
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("yomitori"));
    m_reader = new Reader;
    m_reader->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_reader, &QObject::deleteLater);
    m_thread->start();

    resize(1320, 700);
    showEmpty(QStringLiteral("「画像を追加…」で名刺の画像を選んで下さい。"));
}

Tmeisi_yomitori::~Tmeisi_yomitori()
{
    // A reading under way ends first; what it would have shown is dropped.
    m_thread->quit();
    // Blocks until the thread has stopped. A result that is still posted is then skipped by the
    // QPointer check in readCurrent.
    m_thread->wait();
}

// Yes resumes the saved queue and reads its current entry. No empties the queue, and saving an
// empty queue deletes the file. Either refusal or no saved queue leads to the file chooser.
void Tmeisi_yomitori::start()
{
    const Queue left = Queue::load(m_queuePath);
    if (!left.entries.isEmpty()) {
        if (Prompter::instance().ask(QStringLiteral("前回読み取りの途中だった画像が %1 枚あります。続けますか？\n"
                                                    "（いいえ：順番待ちを取りやめます。画像のファイルは消えません）")
                                         .arg(left.entries.size()))) {
            m_queue = left;
            readCurrent();
            return;
        }
        m_queue = {};
        saveQueue();
    }
    Button_tuikaClick();
}

void Tmeisi_yomitori::Button_tuikaClick()
{
    // The chooser opens in the folder of the last queued picture; with an empty queue the folder
    // is left empty.
    const QString from = m_queue.entries.isEmpty() ? QString() : QFileInfo(m_queue.entries.last().front).absolutePath();
    const QStringList files = FileChooser::instance().openFiles(this, from, kImageFilter);
    if (files.isEmpty())
        return;
    // A reading starts only if the queue was empty. Otherwise the card on show stays and only the
    // buttons change, for example 次へ becomes enabled once there are two entries.
    const bool idle = m_queue.entries.isEmpty();
    for (const QString &f : files)
        m_queue.entries << Entry{f, {}, -1};
    saveQueue();
    if (idle)
        readCurrent();
    else
        updateButtons();
}

void Tmeisi_yomitori::Button_uraClick()
{
    // While reading, entries are not changed: the reading carries its own copy of the entry, and
    // cardRead finds it again by value.
    if (m_reading || m_queue.entries.isEmpty())
        return;
    Entry &e = m_queue.entries[m_queue.current];
    const QString back = FileChooser::instance().openFile(this, QFileInfo(e.front).absolutePath(), kImageFilter);
    if (back.isEmpty())
        return;
    // Giving the entry a back makes it a different value, and the card is read again with both
    // sides.
    e.back = back;
    saveQueue();
    readCurrent();
}

void Tmeisi_yomitori::Button_omoteuraClick()
{
    if (!m_shown || m_shown->back.isNull())
        return;
    m_showingBack = !m_showingBack;
    m_view->setPicture(m_showingBack ? m_shown->back : m_shown->front);
    Button_omoteura->setText(m_showingBack ? QStringLiteral("表面を見る") : QStringLiteral("裏面を見る"));
    focusMoved(QApplication::focusWidget());
}

void Tmeisi_yomitori::Button_tugiClick()
{
    // Wraps to the start, so with 3 entries and current 2 the next is 0.
    if (m_reading || m_queue.entries.size() < 2)
        return;
    m_queue.current = (m_queue.current + 1) % int(m_queue.entries.size());
    saveQueue();
    readCurrent();
}

void Tmeisi_yomitori::Button_tobasuClick()
{
    if (m_reading || m_queue.entries.isEmpty())
        return;
    removeCurrent();
    readCurrent();
}

void Tmeisi_yomitori::Button_hozonClick()
{
    if (m_reading || !m_shown)
        return;
    // Everything typed is checked before a number is taken or a row written.
    const card::Record r = cardform::toRecord(m_form->texts(), 0);
    const std::optional<QList<renmei::Name>> names = m_form->changedJointNames();
    // The save goes on only when the duplicate check answers Add.
    if (tyofuku::ask(m_db, r, false).kind != tyofuku::Answer::Add)
        return;
    const cardimage::Images images = scan::imagesOf(*m_shown);
    // Joint names (only when they were changed) and the pictures are written in the card's own
    // transaction, using the number add assigned.
    const CardStore::Saved s = m_store->add(r, {}, [&](fb::Transaction &tx, int number) {
        if (names)
            renmei::writeIn(m_db, tx, number, *names);
        cardimage::write(m_db, tx, number, images);
    });
    m_lastSaved = s.number;
    removeCurrent();
    readCurrent();
    // readCurrent has already set the label to the next reading or the done message, so the number
    // is put in front of that text.
    Label_jyoutai->setText(QStringLiteral("No.%1 を登録しました。").arg(s.number) + Label_jyoutai->text());
}

// After the removal the same index holds the next entry. When the last entry is removed, current
// wraps to 0; for example, removing index 2 of 3 gives current 0.
void Tmeisi_yomitori::removeCurrent()
{
    m_queue.entries.removeAt(m_queue.current);
    if (m_queue.current >= m_queue.entries.size())
        m_queue.current = 0;
    saveQueue();
}

void Tmeisi_yomitori::saveQueue() { m_queue.save(m_queuePath); }

// Clearing m_shown first disables saving and the back toggle until the result arrives.
void Tmeisi_yomitori::readCurrent()
{
    m_shown.reset();
    if (m_queue.entries.isEmpty()) {
        showEmpty(QStringLiteral("順番待ちの画像はすべて済みました。「画像を追加…」で続けられます。"));
        return;
    }
    // A copy: it goes to the thread and comes back so that cardRead can find the entry again even
    // if the queue has moved.
    const Entry e = m_queue.entries[m_queue.current];
    m_reading = true;
    Label_jyoutai->setText(QStringLiteral("読み取り中… %1（%2／%3 枚目）")
                               .arg(QFileInfo(e.front).fileName())
                               .arg(m_queue.current + 1)
                               .arg(m_queue.entries.size()));
    ProgressBar->setRange(0, 0);  // busy: a reading gives no steps
    ProgressBar->show();
    updateButtons();
    QPointer<Tmeisi_yomitori> self(this);
    // The company types are copied so that the reading thread never touches the dialog's members.
    const QList<cardio::CompanyType> types = m_knowledge.companyTypes;
    Reader *reader = m_reader;
    // The lambda runs on the reader's thread. Its callback posts cardRead back to the application
    // object's thread, and a QPointer guards that call.
    QMetaObject::invokeMethod(reader, [reader, e, types, self] {
        reader->read(e, types, [e, self](int pages, const scan::ScannedCard &c, const QString &error) {
            // Back on the window's thread; dropped when the window is gone.
            QMetaObject::invokeMethod(qApp, [=] {
                if (self)
                    self->cardRead(e, pages, c, error);
            });
        });
    });
}

// The entry is looked up by value because current may have moved or the entry may have gone while
// the reading ran.
void Tmeisi_yomitori::cardRead(const Entry &e, int pages, const scan::ScannedCard &c, const QString &error)
{
    m_reading = false;
    ProgressBar->hide();
    const qsizetype at = m_queue.entries.indexOf(e);
    // If the entry is gone, the reading starts again with whatever is current now.
    if (at < 0) {  // the queue changed meanwhile
        readCurrent();
        return;
    }
    m_queue.current = int(at);
    // A file that could not be read leaves the queue before the message, so one bad file does not
    // block the rest.
    if (!error.isEmpty()) {
        // The picture leaves the queue (its file stays); the others go on.
        m_queue.entries.removeAt(at);
        if (m_queue.current >= m_queue.entries.size())
            m_queue.current = 0;
        saveQueue();
        Prompter::instance().info(QStringLiteral("「%1」を読み取れませんでした。\n%2").arg(QDir::toNativeSeparators(e.front), error));
        readCurrent();
        emit shownChanged();
        return;
    }
    // On a file's first reading it becomes one entry per page, at least one. For example, a 3-page
    // file at index 1 becomes pages 0, 1 and 2 at indexes 1 to 3. current stays 1, which is page
    // 0, the page just read.
    if (e.page < 0) {
        // A scanner's PDF: one entry per page, each saved or passed on its own.
        QList<Entry> each;
        for (int p = 0; p < qMax(1, pages); ++p)
            each << Entry{e.front, e.back, p};
        m_queue.entries.removeAt(at);
        for (int p = 0; p < each.size(); ++p)
            m_queue.entries.insert(at + p, each[p]);
        saveQueue();
    }
    scan::ScannedCard shown = c;
    // The page suffix appears only for files of more than one page.
    if (pages > 1)
        shown.source += QStringLiteral("（%1ページ）").arg(qMax(0, e.page) + 1);
    showCard(shown);
}

void Tmeisi_yomitori::showCard(const scan::ScannedCard &c)
{
    m_shown = c;
    m_showingBack = false;
    m_form->showRecord(scan::recordOf(c.fields));
    // With no baseline, every field of the new card counts as typed.
    m_form->setBaseline(std::nullopt);  // a new card: every field is saved as typed
    m_form->setJointNames({});
    m_read.clear();
    // A read field whose column name is not a form column is left unmarked and has no box.
    for (const scan::Field &f : c.fields) {
        const int column = cardfields::indexOf(f.column.toLatin1().constData());
        if (column >= 0)
            m_read.insert(column, f);
    }
    markFields();
    m_view->setPicture(c.front);
    Button_omoteura->setText(QStringLiteral("裏面を見る"));
    Label_jyoutai->setText(QStringLiteral("%1（%2／%3 枚目）　色の付いた項目は読み取った値です。確かめて直し、保存して下さい。")
                               .arg(QFileInfo(c.source).fileName())
                               .arg(m_queue.current + 1)
                               .arg(m_queue.entries.size()));
    updateButtons();
    m_form->focusFirst();
    focusMoved(QApplication::focusWidget());
    emit shownChanged();
}

void Tmeisi_yomitori::showEmpty(const QString &why)
{
    m_shown.reset();
    m_read.clear();
    m_form->clearTexts();
    m_form->setBaseline(std::nullopt);
    markFields();
    m_view->setPicture({});
    Label_jyoutai->setText(why);
    ProgressBar->hide();
    updateButtons();
    emit shownChanged();
}

// Read fields get a colour and a tooltip with their confidence; every other field has both
// cleared. Hidden and number fields are never marked.
void Tmeisi_yomitori::markFields()
{
    const auto &fields = cardfields::fields();
    for (int i = 0; i < fields.size(); ++i) {
        QWidget *w = m_form->editor(i);
        if (!w || fields[i].kind == cardfields::Kind::Hidden || fields[i].kind == cardfields::Kind::Number)
            continue;
        const auto f = m_read.constFind(i);
        if (f == m_read.cend()) {
            w->setStyleSheet(QString());
            w->setToolTip(QString());
            continue;
        }
        // A style sheet, so that it outlasts the mode's background.
        const QColor c = f->unsure() ? kUnsureColor : kSureColor;
        w->setStyleSheet(QStringLiteral("QLineEdit, QComboBox { background: %1; }").arg(c.name()));
        w->setToolTip(f->unsure() ? QStringLiteral("読み取り（確かさ %1%）：確認して下さい").arg(f->confidence)
                                  : QStringLiteral("読み取り（確かさ %1%）").arg(f->confidence));
    }
}

QList<int> Tmeisi_yomitori::unsureColumns() const
{
    QList<int> out;
    for (auto it = m_read.cbegin(); it != m_read.cend(); ++it)
        if (it->unsure())
            out << it.key();
    // Sorted because QHash iteration order is arbitrary.
    std::sort(out.begin(), out.end());
    return out;
}

QList<int> Tmeisi_yomitori::sureColumns() const
{
    QList<int> out;
    for (auto it = m_read.cbegin(); it != m_read.cend(); ++it)
        if (!it->unsure())
            out << it.key();
    std::sort(out.begin(), out.end());
    return out;
}

// A box is drawn only while the front is on show and focus is inside this dialog, in the editor of
// a read field or in one of its children. Any other case sets an empty box, which clears it.
void Tmeisi_yomitori::focusMoved(QWidget *now)
{
    QRect box;
    if (now && !m_showingBack && isAncestorOf(now)) {
        for (auto it = m_read.cbegin(); it != m_read.cend(); ++it) {
            QWidget *w = m_form->editor(it.key());
            if (w && (w == now || w->isAncestorOf(now))) {
                box = it->box;
                break;
            }
        }
    }
    m_view->setBox(box);
}

void Tmeisi_yomitori::updateButtons()
{
    const bool any = !m_queue.entries.isEmpty();
    // 次へ needs at least two entries, matching the check in Button_tugiClick.
    Button_tugi->setEnabled(!m_reading && m_queue.entries.size() > 1);
    Button_tobasu->setEnabled(!m_reading && any);
    Button_hozon->setEnabled(!m_reading && m_shown.has_value());
    Button_ura->setEnabled(!m_reading && m_shown.has_value());
    // Not gated by m_reading: readCurrent clears m_shown, so this is already off during a reading.
    Button_omoteura->setEnabled(m_shown && !m_shown->back.isNull());
}

void Tmeisi_yomitori::pickFor(const QByteArray &column)
{
    // Each picker writes to the form only when a value was chosen. A company type with an empty
    // name is ignored, and otherwise its before/after code is stored as KAISYA_ZENGO.
    if (column == "TOROKUBI") {
        if (const std::optional<QDate> d = picklists::pickDate(m_form->text("TOROKUBI")))
            m_form->setText("TOROKUBI", cardform::formatDate(*d));
    } else if (column == "KAISYA_SYURUI") {
        const std::optional<picklists::KaisyaPick> pick = picklists::pickKaisyaSyurui();
        if (pick && !pick->syurui.isEmpty()) {
            m_form->setText("KAISYA_SYURUI", pick->syurui);
            m_form->setText("KAISYA_ZENGO", QString::number(pick->zengo));
        }
    } else if (column == "GYOSYU_NAME") {
        if (const std::optional<QString> out = picklists::pickGyosyu(m_form->text("GYOSYU_NAME")))
            m_form->setText("GYOSYU_NAME", *out);
    }
}
