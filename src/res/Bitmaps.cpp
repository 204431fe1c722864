// The two push-pin bitmaps, pixel by pixel. They use the four colours that
// are later mapped to the system's 3-D colours, and nothing else, so every
// stroke is unantialiased.
#include "Drawings.h"

#include <QPainter>

#include <cmath>

namespace res::draw {

namespace {

const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QColor kShadow(128, 128, 128);
const QColor kFace(192, 192, 192);

QImage NewBitmap()
{
    QImage image(16, 15, QImage::Format_RGB32);
    image.fill(kFace);
    return image;
}

// The pixels whose centres lie within r of (cx, cy), as row spans, so the
// disc is the same every time and symmetric about its centre.
void Disc(QPainter &p, double cx, double cy, double r, const QColor &colour)
{
    for (int y = int(std::floor(cy - r)); y <= int(std::ceil(cy + r)); ++y) {
        const double dy = y + 0.5 - cy;
        if (dy * dy > r * r)
            continue;
        const double half = std::sqrt(r * r - dy * dy);
        const int x0 = int(std::ceil(cx - half - 0.5));
        const int x1 = int(std::floor(cx + half - 0.5));
        if (x1 >= x0)
            p.fillRect(x0, y, x1 - x0 + 1, 1, colour);
    }
}

} // namespace

QImage PinPushed()
{
    QImage image = NewBitmap();
    QPainter p(&image);
    const double c = 7.5; // centre of pixel 7,7
    // Shadow cast down and to the right by the head, then the head: a black
    // rim, lit from the top left, shaded to the bottom right.
    Disc(p, c + 1, c + 1, 5.6, kShadow);
    Disc(p, c, c, 5.6, kBlack);
    Disc(p, c, c, 4.6, kWhite);
    Disc(p, c + 0.7, c + 0.7, 4.2, kShadow);
    Disc(p, c + 0.2, c + 0.2, 3.9, kFace);
    // The raised knob in the middle of the head.
    Disc(p, c, c, 2.3, kShadow);
    Disc(p, c - 0.5, c - 0.5, 1.3, kWhite);
    return image;
}

QImage PinUnpushed()
{
    QImage image = NewBitmap();
    QPainter p(&image);
    // From the side: the flat head on the left seen edge-on, the grip, the
    // collar and a long needle pointing right; lit from above.
    p.fillRect(1, 2, 3, 11, kBlack); // head
    p.fillRect(2, 3, 1, 9, kWhite);
    p.fillRect(4, 5, 5, 5, kBlack); // grip
    p.fillRect(4, 6, 5, 1, kWhite);
    p.fillRect(4, 7, 5, 1, kFace);
    p.fillRect(4, 8, 5, 1, kShadow);
    p.fillRect(9, 4, 2, 7, kBlack); // collar
    p.fillRect(9, 5, 1, 5, kShadow);
    p.fillRect(11, 7, 5, 1, kBlack); // needle
    // Shadow on the background below.
    p.fillRect(2, 13, 3, 1, kShadow);
    p.fillRect(5, 10, 4, 1, kShadow);
    p.fillRect(10, 11, 2, 1, kShadow);
    p.fillRect(12, 8, 4, 1, kShadow);
    return image;
}

} // namespace res::draw
