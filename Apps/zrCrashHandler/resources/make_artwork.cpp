// Draws the crash handler's own artwork: the dialog's banner (427 x 56) as a
// PNG for the Qt dialog and a 24-bit BMP for the Windows resource, and the
// program icon in eight sizes. Run once; its output is kept in the sources.
//   zrCrashArtwork OUTPUT_DIRECTORY

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include <cstdio>

namespace {

// A cracked hexagon: the program's mark.
void drawMark(QPainter& painter, const QRectF& box, const QColor& fill, const QColor& crack) {
    QPainterPath hexagon;
    const QPointF centre = box.center();
    // Only the width sets the size of the hexagon, so the box should be square.
    const double radius = box.width() / 2;
    for (int i = 0; i < 6; ++i) {
        // Corners lie 60 degrees apart. The first is at -90 degrees, which is straight up because
        // y grows downwards, so the hexagon stands on a point.
        const double angle = (60.0 * i - 90.0) * M_PI / 180.0;
        const QPointF corner(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        i == 0 ? hexagon.moveTo(corner) : hexagon.lineTo(corner);
    }
    hexagon.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(hexagon);
    QPainterPath line;
    // The crack is a zigzag from top to bottom, given in fractions of the radius so that it scales
    // with the mark.
    line.moveTo(centre.x() - radius * 0.15, box.top() + radius * 0.1);
    line.lineTo(centre.x() + radius * 0.12, centre.y() - radius * 0.1);
    line.lineTo(centre.x() - radius * 0.1, centre.y() + radius * 0.15);
    line.lineTo(centre.x() + radius * 0.18, box.bottom() - radius * 0.1);
    // Never thinner than one pixel. The 16-pixel icon has a radius of 7.36 and so a line of 1.03,
    // just above that limit.
    painter.setPen(QPen(crack, std::max(1.0, radius * 0.14), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // With the fill brush still set, drawPath would also fill the area that the open line
    // encloses.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line);
}

QImage banner() {
    QImage image(427, 56, QImage::Format_RGB888);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(0, 0, 427, 56);
    background.setColorAt(0, QColor(0x1f, 0x2a, 0x38));
    background.setColorAt(1, QColor(0x3a, 0x4f, 0x66));
    // A new QImage has undefined pixels, so the gradient must cover the whole picture before
    // anything else is drawn.
    painter.fillRect(image.rect(), background);
    drawMark(painter, QRectF(10, 6, 44, 44), QColor(0xe8, 0x8a, 0x2e), QColor(0x1f, 0x2a, 0x38));
    QFont title(QStringLiteral("DejaVu Sans"), 20, QFont::Bold);
    painter.setFont(title);
    painter.setPen(Qt::white);
    // The mark ends at x = 10 + 44 = 54, so text from 66 on leaves a gap of 12 pixels.
    painter.drawText(QRectF(66, 4, 340, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("KEL"));
    QFont subtitle(QStringLiteral("DejaVu Sans"), 10);
    painter.setFont(subtitle);
    painter.setPen(QColor(0xc8, 0xd3, 0xdf));
    painter.drawText(QRectF(66, 30, 340, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Crash report"));
    return image;
}

QImage icon(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    // Clears the undefined pixels of the new image; the corners around the hexagon stay
    // transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    drawMark(painter, QRectF(size * 0.04, size * 0.04, size * 0.92, size * 0.92), QColor(0xe8, 0x8a, 0x2e),
             QColor(0x1f, 0x2a, 0x38));
    return image;
}

// Both helpers write the low byte first, as the icon format wants: 32 becomes 20 00 in
// hexadecimal.
void putU16(QByteArray& out, int value) { out.append(char(value & 0xff)).append(char((value >> 8) & 0xff)); }
void putU32(QByteArray& out, quint32 value) {
    for (int i = 0; i < 4; ++i) out.append(char((value >> (8 * i)) & 0xff));
}

// An icon file of 32-bit images, each stored as PNG.
QByteArray iconFile(const QList<int>& sizes) {
    QList<QByteArray> images;
    for (int size : sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        icon(size).save(&buffer, "PNG");
        images.append(png);
    }
    QByteArray out;
    // The icon file's header: a reserved zero, type 1 for icons, and the number of images.
    putU16(out, 0);
    putU16(out, 1);
    putU16(out, int(sizes.size()));
    // The image data starts after the 6-byte header and one 16-byte entry per image: with eight
    // sizes at 6 + 128 = 134.
    quint32 offset = 6 + 16 * quint32(sizes.size());
    for (int i = 0; i < sizes.size(); ++i) {
        // Width and height have one byte each, in which 0 stands for 256.
        out.append(char(sizes[i] >= 256 ? 0 : sizes[i])).append(char(sizes[i] >= 256 ? 0 : sizes[i]));
        out.append(char(0)).append(char(0));
        putU16(out, 1);
        putU16(out, 32);
        putU32(out, quint32(images[i].size()));
        putU32(out, offset);
        offset += quint32(images[i].size());
    }
    // The images must follow in the order of the entries, because the offsets were summed up in
    // that order.
    for (const QByteArray& image : images) out.append(image);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // Checked after the application object is made, since Qt takes its own options out of argc and
    // argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: zrCrashArtwork OUTPUT_DIRECTORY\n");
        return 2;
    }
    const QString directory = QString::fromLocal8Bit(argv[1]);
    const QImage picture = banner();
    // The first failure stops the chain, so later files are not attempted, while those already
    // written stay.
    bool written = picture.save(directory + "/banner.png", "PNG") && picture.save(directory + "/banner.bmp", "BMP");
    QFile iconOut(directory + "/KelCrashHandler.ico");
    written = written && iconOut.open(QIODevice::WriteOnly) &&
              iconOut.write(iconFile({16, 24, 32, 48, 64, 96, 128, 256})) > 0;
    if (!written) std::fprintf(stderr, "zrCrashArtwork: cannot write into %s\n", argv[1]);
    return written ? 0 : 1;
}
