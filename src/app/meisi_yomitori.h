#pragma once
// 名刺の読み取り: cards read from pictures, checked and registered one by
// one. The picture stands beside the card form; every field that was read is
// coloured by how sure the reading is, and the field with the focus shows
// where it was read. Several pictures make a queue (次へ, 保存して次へ,
// とばす), kept in a file of the workstation until it is done, so that the
// next opening can go on with it. The reading runs on a thread of its own.
#include "ocr/card_scan.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <memory>

class CardFormWidget;
class CardStore;
class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
namespace fb {
class Database;
}

namespace yomitori {

// One picture (and its back) of the queue; page: the page of a scanner's
// PDF, -1 until the file has been read and found to hold one card or more.
struct Entry {
    QString front, back;
    int page = -1;
    bool operator==(const Entry &) const = default;
};

struct Queue {
    QList<Entry> entries;
    int current = 0;
    // The file of the workstation that keeps the queue; an empty queue
    // removes the file. load() of a missing or damaged file is empty.
    static Queue load(const QString &path);
    void save(const QString &path) const;
    static QString defaultPath();
};

// The picture with the box of the chosen field drawn on it.
class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(QWidget *parent = nullptr);
    void setPicture(const QImage &image);
    const QImage &picture() const { return m_image; }
    void setBox(const QRect &box);  // on the picture; empty: none
    QRect box() const { return m_box; }
    QSize sizeHint() const override { return {520, 340}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QImage m_image;
    QRect m_box;
};

class Reader;

}  // namespace yomitori

class Tmeisi_yomitori : public QDialog {
    Q_OBJECT
public:
    // Colours of the fields read: sure, and to be checked.
    static inline const QColor kSureColor{214, 240, 214};
    static inline const QColor kUnsureColor{255, 196, 140};

    // queuePath: the file that keeps the queue (empty: the workstation's).
    explicit Tmeisi_yomitori(fb::Database &db, const QString &queuePath = {}, QWidget *parent = nullptr);
    ~Tmeisi_yomitori() override;

    // On opening: a queue left from before is offered to go on with, else
    // the pictures are asked for.
    void start();

    // The buttons.
    void Button_tuikaClick();     // 画像を追加…: pictures into the queue
    void Button_uraClick();       // 裏面…: the back of the card shown
    void Button_omoteuraClick();  // 表/裏: which side is shown
    void Button_tugiClick();      // 次へ: the next picture, this one stays queued
    void Button_hozonClick();     // 保存して次へ
    void Button_tobasuClick();    // とばす: out of the queue, not registered

    CardFormWidget *form() const { return m_form; }
    yomitori::PictureView *view() const { return m_view; }
    const yomitori::Queue &queue() const { return m_queue; }
    // The card on show (fields as read), when one is.
    const scan::ScannedCard *shown() const { return m_shown ? &*m_shown : nullptr; }
    bool reading() const { return m_reading; }
    // The columns marked unsure / sure on the form.
    QList<int> unsureColumns() const;
    QList<int> sureColumns() const;
    // The number the last save took (0: none yet).
    int lastSaved() const { return m_lastSaved; }

    QPushButton *Button_tuika, *Button_ura, *Button_omoteura, *Button_tugi, *Button_hozon, *Button_tobasu,
        *Button_tojiru;
    QLabel *Label_jyoutai;
    QProgressBar *ProgressBar;

signals:
    // A card is on the form (or the queue is done, or a picture failed).
    void shownChanged();

private:
    void readCurrent();
    void cardRead(const yomitori::Entry &e, int pages, const scan::ScannedCard &c, const QString &error);
    void showCard(const scan::ScannedCard &c);
    void showEmpty(const QString &why);
    void markFields();
    void focusMoved(QWidget *now);
    void removeCurrent();
    void saveQueue();
    void updateButtons();
    void pickFor(const QByteArray &column);

    fb::Database &m_db;
    QString m_queuePath;
    yomitori::Queue m_queue;
    std::unique_ptr<CardStore> m_store;
    CardFormWidget *m_form = nullptr;
    yomitori::PictureView *m_view = nullptr;
    QThread *m_thread = nullptr;
    yomitori::Reader *m_reader = nullptr;
    scan::Knowledge m_knowledge;
    bool m_reading = false;
    bool m_showingBack = false;
    std::optional<scan::ScannedCard> m_shown;
    QHash<int, scan::Field> m_read;  // by column index of the form
    int m_lastSaved = 0;
};
