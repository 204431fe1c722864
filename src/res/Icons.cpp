// The full-colour icons, painted antialiased on a transparent ground.
#include "Drawings.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

namespace res::draw {

namespace {

QImage NewIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QPen Outline(const QColor &colour, double width = 1.0)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QLinearGradient Vertical(double top, double bottom, const QColor &from, const QColor &to)
{
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    return g;
}

} // namespace

QImage SerialPlug(int size)
{
    QImage image = NewIcon(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 32-unit grid; other sizes (the desktop's icon theme) scale
    // the strokes, not the finished picture, so large ones stay sharp.
    p.scale(size / 32.0, size / 32.0);
    const QColor line(40, 40, 48);

    // The cable leaves the back of the hood and curls away to the right.
    QPainterPath cable;
    cable.moveTo(16, 23);
    cable.cubicTo(16, 31, 24, 31, 26, 26);
    cable.cubicTo(27.5, 22, 30, 22, 31, 24);
    p.strokePath(cable, Outline(line, 4.2));
    p.strokePath(cable, Outline(QColor(110, 110, 120), 2.4));
    p.save();
    p.translate(-0.5, -0.5);
    p.strokePath(cable, Outline(QColor(170, 170, 180), 0.8));
    p.restore();

    // Hood, narrowing towards the cable, with the strain relief below it.
    p.setPen(Outline(line));
    p.setBrush(Vertical(18, 25, QColor(90, 90, 100), QColor(55, 55, 62)));
    p.drawRoundedRect(QRectF(13.5, 20.5, 5, 5), 1, 1);
    p.setBrush(Vertical(13, 22, QColor(215, 212, 200), QColor(150, 146, 132)));
    p.drawPolygon(QPolygonF({{4.5, 12.5}, {27.5, 12.5}, {23.5, 21.5}, {8.5, 21.5}}));

    // Metal flange with its two screw holes.
    QLinearGradient steel(0, 2, 0, 14);
    steel.setColorAt(0, QColor(250, 250, 252));
    steel.setColorAt(0.5, QColor(190, 192, 198));
    steel.setColorAt(1, QColor(130, 132, 140));
    p.setBrush(steel);
    p.drawRoundedRect(QRectF(1.5, 2.5, 29, 11), 1.5, 1.5);
    p.setBrush(QColor(30, 30, 36));
    p.setPen(Outline(QColor(110, 112, 120), 0.8));
    for (double x : {4.5, 27.5})
        p.drawEllipse(QPointF(x, 8), 1.5, 1.5);

    // The D-shaped shell, wider at the top, dark inside, with nine pins.
    QPainterPath shell;
    shell.addPolygon(QPolygonF({{6.5, 4.3}, {25.5, 4.3}, {23.2, 11.7}, {8.8, 11.7}}));
    shell.closeSubpath();
    p.setPen(QPen(QColor(235, 236, 240), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(52, 52, 64));
    p.drawPath(shell);
    p.setPen(QPen(line, 0.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shell);

    QRadialGradient gold(0, 0, 1.3, -0.4, -0.4);
    gold.setColorAt(0, QColor(255, 240, 160));
    gold.setColorAt(1, QColor(190, 140, 30));
    p.setPen(Qt::NoPen);
    const auto pin = [&](double x, double y) {
        p.save();
        p.translate(x, y);
        p.setBrush(gold);
        p.drawEllipse(QPointF(0, 0), 1.15, 1.15);
        p.restore();
    };
    for (int i = 0; i < 5; ++i)
        pin(16 + (i - 2) * 3.4, 6.6);
    for (int i = 0; i < 4; ++i)
        pin(16 + (i - 1.5) * 3.4, 9.6);
    return image;
}

QImage Notebook(int size, bool lit)
{
    QImage image = NewIcon(size);
    QPainter p(&image);
    // Lit: a blue screen with the outline of a window on it and a green
    // power light; closed: a dark screen with a faint reflection.
    const QColor line(36, 36, 40);
    const QColor plastic(196, 196, 190);
    const QColor keys(120, 120, 124);

    if (size < 32) {
        // The small one is laid out on whole pixels so it stays sharp.
        p.fillRect(2, 0, 12, 10, line);
        p.fillRect(3, 1, 10, 8, plastic);
        p.fillRect(4, 2, 8, 6, lit ? QColor(24, 72, 240) : QColor(20, 20, 22));
        if (lit) {
            p.fillRect(5, 3, 5, 1, QColor(230, 230, 230));
            p.fillRect(5, 4, 5, 2, QColor(150, 190, 255));
        } else {
            p.fillRect(9, 3, 2, 1, QColor(90, 90, 96));
            p.fillRect(8, 4, 2, 1, QColor(70, 70, 76));
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(line);
        p.drawPolygon(QPolygonF({{2, 10}, {14, 10}, {16, 15}, {0, 15}}));
        p.setBrush(plastic);
        p.drawPolygon(QPolygonF({{2.8, 10.8}, {13.2, 10.8}, {14.8, 14.2}, {1.2, 14.2}}));
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(4, 12, 8, 1, keys);
        p.fillRect(3, 13, 10, 1, keys);
        if (lit)
            p.fillRect(13, 13, 1, 1, QColor(0, 200, 0));
        return image;
    }

    p.setRenderHint(QPainter::Antialiasing);
    // Lid.
    p.setPen(Outline(line));
    p.setBrush(Vertical(2, 20, QColor(220, 220, 214), QColor(160, 160, 154)));
    p.drawRoundedRect(QRectF(4.5, 1.5, 23, 18), 1.5, 1.5);
    const QRectF screen(7, 4, 18, 13);
    p.setPen(Outline(QColor(90, 90, 90), 1.0));
    if (lit) {
        p.setBrush(Vertical(4, 17, QColor(70, 130, 255), QColor(0, 40, 200)));
        p.drawRect(screen);
        // A window on the desktop.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(235, 235, 235));
        p.drawRect(QRectF(9, 6, 10, 7));
        p.setBrush(QColor(0, 0, 140));
        p.drawRect(QRectF(9, 6, 10, 2));
        p.setBrush(QColor(150, 150, 150));
        p.drawRect(QRectF(10, 9, 7, 0.8));
        p.drawRect(QRectF(10, 11, 5, 0.8));
    } else {
        p.setBrush(Vertical(4, 17, QColor(60, 62, 66), QColor(14, 14, 16)));
        p.drawRect(screen);
        // Glare across the glass.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 40));
        p.drawPolygon(QPolygonF({{15, 4}, {21, 4}, {13, 17}, {7, 17}}));
    }

    // Base in perspective, its keyboard and its front edge.
    p.setPen(Outline(line));
    p.setBrush(Vertical(19, 28, QColor(210, 210, 204), QColor(170, 170, 164)));
    p.drawPolygon(QPolygonF({{4.5, 19.5}, {27.5, 19.5}, {30.5, 27.5}, {1.5, 27.5}}));
    p.setBrush(Vertical(27, 30, QColor(150, 150, 146), QColor(100, 100, 98)));
    p.drawRoundedRect(QRectF(1.5, 27.5, 29, 2.5), 0.8, 0.8);
    p.setPen(Qt::NoPen);
    p.setBrush(keys);
    for (int row = 0; row < 3; ++row) {
        const double y = 21 + row * 2;
        const double inset = 6 - row * 1.0;
        const int count = 10 + row;
        const double width = (32 - 2 * inset) / count;
        for (int k = 0; k < count; ++k)
            p.drawRect(QRectF(inset + k * width + 0.2, y, width - 0.6, 1.2));
    }
    p.setBrush(lit ? QColor(40, 230, 40) : QColor(40, 70, 40));
    p.drawEllipse(QPointF(26, 28.8), 0.9, 0.9);
    return image;
}

QImage BearWithLetter()
{
    QImage image = NewIcon(32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor line(70, 38, 14);
    const QColor fur(176, 112, 52);
    const QColor light(226, 182, 126);
    QRadialGradient furShade(13, 8, 14);
    furShade.setColorAt(0, QColor(200, 136, 70));
    furShade.setColorAt(1, QColor(150, 90, 38));

    p.setPen(Outline(line));
    // Feet, body, ears, head, back to front.
    p.setBrush(fur);
    p.drawEllipse(QPointF(10, 28.5), 4, 2.6);
    p.drawEllipse(QPointF(22, 28.5), 4, 2.6);
    p.setBrush(furShade);
    p.drawEllipse(QPointF(16, 22), 9, 7.5);
    p.setBrush(fur);
    p.drawEllipse(QPointF(8.5, 4), 3.3, 3.3);
    p.drawEllipse(QPointF(23.5, 4), 3.3, 3.3);
    p.setPen(Qt::NoPen);
    p.setBrush(light);
    p.drawEllipse(QPointF(8.8, 4.3), 1.7, 1.7);
    p.drawEllipse(QPointF(23.2, 4.3), 1.7, 1.7);
    p.setPen(Outline(line));
    p.setBrush(furShade);
    p.drawEllipse(QPointF(16, 9.5), 7.5, 6.8);
    // Face: muzzle, nose, eyes.
    p.setBrush(light);
    p.drawEllipse(QPointF(16, 12.3), 3.4, 2.6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 12, 8));
    p.drawEllipse(QPointF(16, 11.3), 1.3, 0.9);
    p.drawEllipse(QPointF(12.8, 8.3), 1.0, 1.1);
    p.drawEllipse(QPointF(19.2, 8.3), 1.0, 1.1);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(12.5, 8.0), 0.35, 0.35);
    p.drawEllipse(QPointF(18.9, 8.0), 0.35, 0.35);
    p.setPen(Outline(QColor(20, 12, 8), 0.7));
    p.drawArc(QRectF(14.5, 11.6, 3, 2.2), 200 * 16, 140 * 16);

    // The envelope held up in front of the tummy, a little askew, wider than
    // the bear so it reads as something held.
    p.save();
    p.translate(16, 22.5);
    p.rotate(-8);
    const QRectF letter(-9, -5.5, 18, 11);
    p.setPen(Outline(QColor(50, 50, 60)));
    p.setBrush(QColor(252, 252, 246));
    p.drawRect(letter);
    p.setPen(Outline(QColor(50, 50, 60), 0.9));
    p.setBrush(QColor(228, 228, 218));
    p.drawPolygon(QPolygonF({{-9, -5.5}, {9, -5.5}, {0, 1.5}}));
    // Airmail stripes along the bottom and a red stamp.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
        p.setBrush(i % 2 ? QColor(30, 60, 200) : QColor(220, 30, 30));
        p.drawRect(QRectF(-8 + i * 2.8, 3.6, 1.6, 1.2));
    }
    p.setBrush(QColor(220, 30, 30));
    p.drawRect(QRectF(4.6, -1.2, 2.8, 3));
    p.restore();

    // Paws gripping the sides of the envelope.
    p.setPen(Outline(line));
    p.setBrush(fur);
    p.drawEllipse(QPointF(7.3, 23.5), 2.5, 2.8);
    p.drawEllipse(QPointF(24.7, 21.2), 2.5, 2.8);
    return image;
}

} // namespace res::draw
