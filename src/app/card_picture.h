#pragma once
// The pictures of a card read from a scan, small beside the card on the
// inquiry screen (front, and back when there is one); a click shows the
// picture whole.
#include "db/card_images.h"

#include <QDialog>
#include <QImage>
#include <QWidget>

class QToolButton;

class CardPictureThumbs : public QWidget {
    Q_OBJECT
public:
    explicit CardPictureThumbs(QWidget *parent = nullptr);

    // The pictures of card mNo (none on a roster without the table): hidden
    // when the card has none.
    void showCard(fb::Database &db, int mNo);
    void clear();

    QToolButton *front() const { return m_front; }
    QToolButton *back() const { return m_back; }
    const QImage &frontImage() const { return m_frontImage; }
    const QImage &backImage() const { return m_backImage; }
    // The dialog of the last click (tests), or nullptr.
    QDialog *lastShown() const { return m_shown; }

private:
    void enlarge(const QImage &image, const QString &title);

    QToolButton *m_front, *m_back;
    QImage m_frontImage, m_backImage;
    QDialog *m_shown = nullptr;
};

// The picture whole, as large as the screen allows.
class CardPictureDialog : public QDialog {
    Q_OBJECT
public:
    CardPictureDialog(const QImage &image, const QString &title, QWidget *parent = nullptr);
    const QImage &image() const { return m_image; }

private:
    QImage m_image;
};
