#include "shell/app_icon.h"

#include <QPainter>
#include <QPixmap>

namespace {

const QColor kBody(0x24, 0x3b, 0x55);
const QColor kPins(0xb4, 0xbe, 0xc8);
const QColor kWaves(0xf0, 0x8a, 0x24);
const QColor kMark(0x6c, 0xc4, 0xbc);

// One picture on a 64-unit square, scaled to each size; below 32 pixels the
// outer wave and a pin a side go, and strokes thicken, or they would blur
// into the body.
QPixmap DrawIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 64.0, size / 64.0);
    const bool small = size < 32;

    painter.setPen(Qt::NoPen);
    painter.setBrush(kPins);
    const int pins = small ? 2 : 3;
    for (int i = 0; i < pins; ++i) {
        const double y = small ? 35 + i * 13 : 33 + i * 9;
        painter.drawRect(QRectF(7, y, 9, 5));
        painter.drawRect(QRectF(48, y, 9, 5));
    }
    painter.setBrush(kBody);
    painter.drawRoundedRect(QRectF(13, 28, 38, 31), 4, 4);
    if (!small) {
        painter.setBrush(kMark);
        painter.drawEllipse(QPointF(20.5, 35), 2.5, 2.5);
    }

    const double stroke = small ? 6 : 4;
    painter.setPen(QPen(kBody, stroke, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(32, 28), QPointF(32, 15));
    painter.setPen(QPen(kWaves, stroke, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    for (int ring = 1; ring <= (small ? 1 : 2); ++ring) {
        const double radius = 1 + 7 * ring;
        const QRectF circle(32 - radius, 14 - radius, 2 * radius, 2 * radius);
        // Angles in sixteenths of a degree, counter-clockwise from three o'clock.
        painter.drawArc(circle, -35 * 16, 70 * 16);
        painter.drawArc(circle, 145 * 16, 70 * 16);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(kWaves);
    painter.drawEllipse(QPointF(32, 14), small ? 4.5 : 3.5, small ? 4.5 : 3.5);
    return pixmap;
}

}  // namespace

QIcon ParamoraIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(DrawIcon(size));
    return icon;
}
