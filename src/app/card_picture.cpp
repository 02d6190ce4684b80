/*
 * Shows a card's front and back pictures as small clickable buttons and opens a dialog with the
 * chosen picture at full size. showCard reads the stored bytes, decodes them into the kept images
 * and sizes the buttons from them. A click hands the kept image to enlarge, which runs a modal
 * CardPictureDialog and points m_shown at it only while it is open.
 */
#include "card_picture.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Thumbnail height in pixels; the width follows the picture's aspect ratio, so a 600x360 scan
// becomes 120x72.
constexpr int kThumbHeight = 72;

QToolButton *thumbButton(const QString &name, const QString &tip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    // Buttons start hidden, and setThumb shows one only once it has a picture.
    b->hide();
    return b;
}

void setThumb(QToolButton *b, const QImage &image)
{
    // A null image hides the button, so a card with no back picture shows the front thumbnail
    // alone.
    b->setVisible(!image.isNull());
    if (image.isNull())
        return;
    const QPixmap p = QPixmap::fromImage(image.scaledToHeight(kThumbHeight, Qt::SmoothTransformation));
    b->setIcon(p);
    // The icon size is set from the scaled pixmap, so the button shows it at that size rather than
    // at the style's icon size.
    b->setIconSize(p.size());
}

}  // namespace

CardPictureThumbs::CardPictureThumbs(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CardPictureThumbs"));
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    m_front = thumbButton(QStringLiteral("Thumb_omote"), QStringLiteral("名刺の表（クリックで拡大）"), this);
    m_back = thumbButton(QStringLiteral("Thumb_ura"), QStringLiteral("名刺の裏（クリックで拡大）"), this);
    h->addWidget(m_front);
    h->addWidget(m_back);
    // The lambdas read the member image when clicked, so a click always enlarges the picture of
    // the latest showCard.
    connect(m_front, &QToolButton::clicked, this, [this] { enlarge(m_frontImage, QStringLiteral("名刺の表")); });
    connect(m_back, &QToolButton::clicked, this, [this] { enlarge(m_backImage, QStringLiteral("名刺の裏")); });
    hide();
}

void CardPictureThumbs::showCard(fb::Database &db, int mNo)
{
    const std::optional<cardimage::Images> im = cardimage::read(db, mNo);
    // No stored record gives null images; bytes that do not decode also leave a null QImage.
    m_frontImage = im ? QImage::fromData(im->front) : QImage();
    m_backImage = im && !im->back.isEmpty() ? QImage::fromData(im->back) : QImage();
    setThumb(m_front, m_frontImage);
    setThumb(m_back, m_backImage);
    // Only the front picture decides visibility: a card with a back picture but no usable front
    // stays hidden.
    setVisible(!m_frontImage.isNull());
}

void CardPictureThumbs::clear()
{
    m_frontImage = m_backImage = QImage();
    setThumb(m_front, {});
    setThumb(m_back, {});
    hide();
}

void CardPictureThumbs::enlarge(const QImage &image, const QString &title)
{
    if (image.isNull())
        return;
    CardPictureDialog d(image, title, this);
    // m_shown points at a dialog on the stack, so it is reset as soon as exec returns and before
    // the dialog is destroyed.
    m_shown = &d;
    d.exec();
    m_shown = nullptr;
}

CardPictureDialog::CardPictureDialog(const QImage &image, const QString &title, QWidget *parent)
    : QDialog(parent), m_image(image)
{
    setObjectName(QStringLiteral("CardPictureDialog"));
    setWindowTitle(title);
    auto *v = new QVBoxLayout(this);
    auto *l = new QLabel(this);
    l->setObjectName(QStringLiteral("Label_gazou"));
    l->setAlignment(Qt::AlignCenter);
    // Whole, and no larger than the screen leaves room for.
    QSize room(1200, 800);
    // Uses the parent's screen, else the primary screen; with neither, the 1200x800 room stays.
    if (const QScreen *s = parent ? parent->screen() : QGuiApplication::primaryScreen())
        room = s->availableSize() - QSize(60, 120);
    // Scaled only when a side exceeds the room, and never enlarged; a 3000x1800 picture in
    // 1860x920 room keeps its ratio and becomes about 1533x920.
    l->setPixmap(QPixmap::fromImage(image.size().width() > room.width() || image.size().height() > room.height()
                                        ? image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                        : image));
    v->addWidget(l, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("閉じる"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(buttons);
}
