// evboard-pictures FOLDER: draws the board dialog's connection pictures,
// Connected.bmp and unConnected.bmp, into FOLDER. They are made at build
// time so that no binary file lives in the source tree.

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <cstdio>

namespace {

constexpr int kSide = 32;

// A plug on the left and a socket on the right on their cables: pushed
// together when connected, apart with a gap when not.
QImage DrawPlugs(bool connected) {
    const QColor ink = connected ? QColor(0x2E, 0x7D, 0x32) : QColor(0xC6, 0x28, 0x28);
    const QColor ground = connected ? QColor(0xE3, 0xF4, 0xE4) : QColor(0xFB, 0xE4, 0xE4);
    QImage image(kSide, kSide, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ground);
    painter.drawRoundedRect(QRectF(1, 1, kSide - 2, kSide - 2), 6, 6);

    const int gap = connected ? 0 : 6;
    const int plugLeft = 8 - gap / 2;
    const int socketLeft = 18 + gap / 2;
    painter.setBrush(ink);
    painter.drawRect(plugLeft, 11, 6, 10);
    painter.drawRect(plugLeft + 6, 12, 4 - (connected ? 0 : 1), 2);
    painter.drawRect(plugLeft + 6, 18, 4 - (connected ? 0 : 1), 2);
    painter.drawRect(socketLeft, 11, 6, 10);
    painter.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(3, 16, plugLeft, 16);
    painter.drawLine(socketLeft + 6, 16, kSide - 4, 16);
    return image;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: evboard-pictures FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const bool saved = DrawPlugs(true).save(folder.filePath(QStringLiteral("Connected.bmp")), "BMP") &&
                       DrawPlugs(false).save(folder.filePath(QStringLiteral("unConnected.bmp")), "BMP");
    if (!saved)
        std::fprintf(stderr, "evboard-pictures: cannot write into %s\n", argv[1]);
    return saved ? 0 : 1;
}
