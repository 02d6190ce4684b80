#pragma once
// The program's icon, drawn rather than shipped as a picture: a name card
// with 名 on it. Used by the windows of meisi and by the desktop entry that
// tamsel_setup writes. Header only: the programs that draw it link QtGui.
#include <QColor>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

inline QImage programIconImage(int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal m = size * 0.06;
    const QRectF card(m, size * 0.16, size - 2 * m, size * 0.68);
    QPainterPath path;
    path.addRoundedRect(card, size * 0.08, size * 0.08);
    p.fillPath(path, QColor(0x1F, 0x4E, 0x8C));
    p.setPen(QPen(QColor(0x0F, 0x2E, 0x5C), qMax(1.0, size / 48.0)));
    p.drawPath(path);
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QFont f(QStringLiteral("IPAPGothic"));
        f.setPixelSize(int(size * 0.5));
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(card, Qt::AlignCenter, QStringLiteral("名"));
    } else {
        // Without a GUI application (setup from the command line) no font can
        // be had: the card's lines of text as bars.
        for (int i = 0; i < 3; ++i)
            p.fillRect(QRectF(card.left() + card.width() * 0.15, card.top() + card.height() * (0.25 + 0.2 * i),
                              card.width() * (i == 0 ? 0.45 : 0.7), card.height() * 0.08),
                       Qt::white);
    }
    return img;
}

inline QIcon programIcon()
{
    QIcon icon;
    for (int s : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(programIconImage(s)));
    return icon;
}
