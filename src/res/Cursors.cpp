// The two hand cursors. A cursor is black and white only, so each part of the
// hand is painted as a smooth silhouette, cut at half coverage and then
// outlined: the border pixels of a part turn black, its inside white. Parts
// are laid back to front, so a finger shows its outline across the palm.
#include "Drawings.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace res::draw {

namespace {

constexpr int kSize = 32;

class MonoCursor {
public:
    MonoCursor() : m_image(kSize, kSize, QImage::Format_ARGB32)
    {
        m_image.fill(Qt::transparent);
    }

    // One part of the drawing; `shape` paints its silhouette in any opaque
    // colour.
    void Part(const std::function<void(QPainter &)> &shape)
    {
        QImage mask(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            shape(p);
        }
        const auto inside = [&mask](int x, int y) {
            return x >= 0 && y >= 0 && x < kSize && y < kSize && qAlpha(mask.pixel(x, y)) >= 128;
        };
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                if (!inside(x, y))
                    continue;
                const bool edge = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
                m_image.setPixel(x, y, edge ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
            }
        }
    }

    // Black detail lines inside the drawing (creases, the cuff), pixel-exact.
    void Lines(const QList<QLine> &lines)
    {
        QPainter p(&m_image);
        p.setPen(QPen(Qt::black, 1));
        p.drawLines(lines);
    }

    QImage Image() const { return m_image; }

private:
    QImage m_image;
};

// A finger: a round-ended bar from a to b.
void Capsule(QPainter &p, QPointF a, QPointF b, double width)
{
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    p.strokePath(path, QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap));
}

} // namespace

QImage PenHand()
{
    // A right hand writing, seen from the thumb side. The pen's tip is the hot
    // spot at 5,12 and its end points up to the right. Points are placed
    // along the pen (s) and across it (t, positive below the pen).
    const QPointF tip(5.5, 12.5);
    const QPointF along(0.871, -0.491);
    const QPointF across(0.491, 0.871);
    const auto at = [&](double s, double t) { return tip + s * along + t * across; };

    MonoCursor cursor;
    cursor.Part([&](QPainter &p) { // fist and wrist, below the pen
        p.save();
        p.translate(at(12.5, 7.5));
        p.rotate(-29.4);
        p.drawEllipse(QPointF(0, 0), 6.5, 5.0);
        p.restore();
        Capsule(p, at(13, 9), at(24, 17), 8);
    });
    cursor.Part([&](QPainter &p) { // pen
        p.drawPolygon(QPolygonF({at(-0.8, 0), at(4, -2.2), at(4, 2.2)}));
        Capsule(p, at(4, 0), at(21, 0), 4.4);
    });
    cursor.Part([&](QPainter &p) { // thumb, below the pen
        Capsule(p, at(6.5, 3.2), at(10.5, 7.5), 4.2);
    });
    cursor.Part([&](QPainter &p) { // index finger, wrapped over the pen
        Capsule(p, at(8.5, -2.0), at(12, 4.5), 4.2);
    });
    cursor.Part([&](QPainter &p) { // shirt cuff
        Capsule(p, at(19.5, 11.5), at(30, 19), 10);
    });
    // The nib.
    cursor.Lines({QLineF(at(-0.5, 0), at(1.5, 0)).toLine()});
    return cursor.Image();
}

QImage PointingHand()
{
    // A hand pointing up with the index finger, its tip at 12,1 (the hot
    // spot); the other fingers curled, the thumb out to the left.
    MonoCursor cursor;
    cursor.Part([](QPainter &p) { // palm with the curled fingers
        p.drawRoundedRect(QRectF(9.5, 15, 17.5, 12), 4, 4);
        p.drawRect(QRectF(11, 20, 14, 10));
        p.drawEllipse(QPointF(16.8, 14.0), 2.6, 2.6);
        p.drawEllipse(QPointF(21.2, 14.6), 2.5, 2.5);
        p.drawEllipse(QPointF(24.8, 16.4), 2.2, 2.2);
    });
    cursor.Part([](QPainter &p) { // index finger
        Capsule(p, {12.5, 3.7}, {12.5, 17}, 5.4);
    });
    cursor.Part([](QPainter &p) { // thumb
        Capsule(p, {13, 23}, {7, 17.5}, 5.4);
    });
    cursor.Lines({QLine(19, 14, 19, 17), QLine(23, 15, 23, 18)});
    return cursor.Image();
}

} // namespace res::draw
