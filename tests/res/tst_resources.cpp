/*
 * Asks for icons, cursors, bitmaps and a text by resource number and judges the pictures by their
 * pixels, without stored pictures to compare with. Pixmaps are turned into QImage first, since a
 * QPixmap gives no access to single pixels; Count() then tallies those that fit a condition. The
 * plug is also drawn directly through res::draw, so that its other sizes can be held against the
 * 32-pixel icon. The test class has no members of its own, so its slots don't depend on each
 * other's order.
 */
#include "res/Drawings.h"
#include "res/Resources.h"

#include <QImage>
#include <QSet>
#include <QTest>

#include <algorithm>

namespace {

// How many pixels of the image satisfy pred.
template <typename Pred>
int Count(const QImage &image, Pred pred)
{
    // pixel() gives plain, unmultiplied ARGB whatever the image's format, so a condition can
    // compare it with qRgb() values.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += pred(image.pixel(x, y)) ? 1 : 0;
    return n;
}

// Opaque, and blue well ahead of both other channels. (0, 120, 215) passes, as 215 is above 80 and
// above 160; (0, 180, 215) fails, as 215 is not above 220. White and grey can't pass.
bool Blue(QRgb c)
{
    return qAlpha(c) == 255 && qBlue(c) > qRed(c) + 80 && qBlue(c) > qGreen(c) + 40;
}

} // namespace

// Qt Test finds the rows of a test by name, so a renamed slot needs its _data partner renamed with
// it.
class TestResources : public QObject {
    Q_OBJECT
private slots:
    void kindOfEachNumber_data();
    void kindOfEachNumber();
    void iconSizes_data();
    void iconSizes();
    void iconPixmapAnySize_data();
    void iconPixmapAnySize();
    void plugDrawnAtThemeSizes_data();
    void plugDrawnAtThemeSizes();
    void portIconsTellOpenFromClosed_data();
    void portIconsTellOpenFromClosed();
    void cursors_data();
    void cursors();
    void bitmaps_data();
    void bitmaps();
    void pinBitmapsDiffer();
    void aboutString();
    void drawnOnce();
};

// A number belongs to one kind at most. The dialogs' numbers and the unknown ones, 0 and -1 among
// them, must give nothing from any of the lookups.
void TestResources::kindOfEachNumber_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("icon");
    QTest::addColumn<bool>("cursor");
    QTest::addColumn<bool>("bitmap");
    QTest::addColumn<bool>("string");
    QTest::newRow("0") << 0 << false << false << false << false;
    QTest::newRow("-1") << -1 << false << false << false << false;
    QTest::newRow("100 dialog") << 100 << false << false << false << false;
    QTest::newRow("101 string") << 101 << false << false << false << true;
    QTest::newRow("102 dialog") << 102 << false << false << false << false;
    QTest::newRow("128 icon") << 128 << true << false << false << false;
    QTest::newRow("133 cursor") << 133 << false << true << false << false;
    QTest::newRow("137 icon") << 137 << true << false << false << false;
    QTest::newRow("138 icon") << 138 << true << false << false << false;
    QTest::newRow("142 bitmap") << 142 << false << false << true << false;
    QTest::newRow("143 bitmap") << 143 << false << false << true << false;
    QTest::newRow("153 cursor") << 153 << false << true << false << false;
    QTest::newRow("155 icon") << 155 << true << false << false << false;
    QTest::newRow("999") << 999 << false << false << false << false;
}

void TestResources::kindOfEachNumber()
{
    QFETCH(int, id);
    QFETCH(bool, icon);
    QFETCH(bool, cursor);
    QFETCH(bool, bitmap);
    QFETCH(bool, string);
    // All the lookups are tried with each number, so asking for the wrong kind has to give an
    // empty result.
    QCOMPARE(!res::Icon(id).isNull(), icon);
    QCOMPARE(!res::IconPixmap(id).isNull(), icon);
    // A QCursor has no null state, so the plain arrow is the sign that nothing was found.
    QCOMPARE(res::Cursor(id).shape(), cursor ? Qt::BitmapCursor : Qt::ArrowCursor);
    QCOMPARE(!res::Bitmap(id).isNull(), bitmap);
    QCOMPARE(!res::String(id).isEmpty(), string);
}

void TestResources::iconSizes_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QList<int>>("sizes");
    // Qt Test refuses a value whose type differs from its column's, hence the casts to int.
    QTest::newRow("128 plug") << int(res::IDR_MAINFRAME) << QList<int>{32};
    QTest::newRow("137 closed") << int(res::IDI_ICON_CLOSED) << QList<int>{16, 32};
    QTest::newRow("138 open") << int(res::IDI_ICON_OPEN) << QList<int>{16, 32};
    QTest::newRow("155 bear") << int(res::IDI_ICON_MAIL) << QList<int>{32};
}

void TestResources::iconSizes()
{
    QFETCH(int, id);
    QFETCH(QList<int>, sizes);
    QList<int> drawn;
    for (const QSize &size : res::Icon(id).availableSizes()) {
        // Icons are square, so the width alone can stand for the size from here on.
        QCOMPARE(size.width(), size.height());
        drawn << size.width();
    }
    // Sorted because the order in which QIcon lists its sizes is not something to rely on.
    std::sort(drawn.begin(), drawn.end());
    QCOMPARE(drawn, sizes);

    for (int size : sizes) {
        const QImage image = res::IconPixmap(id, size).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        // A picture on a transparent ground: clear corners, a solid middle
        // taking up a good part of the square.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(size - 1, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
        // More than a third of the square must be fully opaque: at 16 pixels 256 / 3 is 85, so at
        // least 86; at 32 it is 341, so at least 342.
        const int solid = Count(image, [](QRgb c) { return qAlpha(c) == 255; });
        QVERIFY2(solid > size * size / 3, qPrintable(QString::number(solid)));
    }
}

void TestResources::iconPixmapAnySize_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("size");
    // These sizes are not among those listed in iconSizes_data(), some smaller and some larger, so
    // the picture has to be fitted to the request.
    QTest::newRow("128 at 16") << int(res::IDR_MAINFRAME) << 16;
    QTest::newRow("128 at 48") << int(res::IDR_MAINFRAME) << 48;
    QTest::newRow("137 at 20") << int(res::IDI_ICON_CLOSED) << 20;
    QTest::newRow("138 at 64") << int(res::IDI_ICON_OPEN) << 64;
    QTest::newRow("155 at 24") << int(res::IDI_ICON_MAIL) << 24;
}

void TestResources::iconPixmapAnySize()
{
    QFETCH(int, id);
    QFETCH(int, size);
    const QPixmap pixmap = res::IconPixmap(id, size);
    // QIcon's own pixmap() may give less than was asked for, so the exact size is checked. A ratio
    // of 1 means that the size is in real pixels, not scaled for the screen.
    QCOMPARE(pixmap.size(), QSize(size, size));
    QCOMPARE(pixmap.devicePixelRatio(), 1.0);
}

void TestResources::plugDrawnAtThemeSizes_data()
{
    QTest::addColumn<int>("size");
    for (int size : {16, 22, 24, 48, 64, 128, 256})
        QTest::addRow("%d", size) << size;
}

// The desktop's icons: the same drawing at each size, filling the square as
// the window's 32x32 icon does, not a corner of it nor a scaled-up blur.
void TestResources::plugDrawnAtThemeSizes()
{
    QFETCH(int, size);
    const QImage icon = res::IconPixmap(res::IDR_MAINFRAME).toImage();
    // Brought to the icon's format first, since images of different formats don't compare equal
    // even when they look the same.
    QCOMPARE(res::draw::SerialPlug().convertToFormat(icon.format()), icon);

    const QImage image = res::draw::SerialPlug(size);
    QCOMPARE(image.size(), QSize(size, size));
    // The share of the square the picture covers, edges counted by their alpha.
    const auto covered = [](const QImage &picture) {
        // An edge pixel of alpha 128 counts as about half a pixel. Dividing by the area makes the
        // shares of different sizes comparable.
        double alpha = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                alpha += qAlpha(picture.pixel(x, y)) / 255.0;
        return alpha / (picture.width() * picture.height());
    };
    // iconSizes() demands that more than a third of the icon is solid. A 32-pixel drawing left in
    // the corner of a 64-pixel square would cover a quarter of the icon's share, about 0.08
    // instead of 0.33, and miss the limit.
    QVERIFY2(qAbs(covered(image) - covered(icon)) < 0.08, qPrintable(QString::number(covered(image))));
    // Brought to the same size, it looks like the icon: close pixel by pixel
    // on average.
    const int common = qMin(size, 32);
    const auto at = [common](const QImage &picture) {
        return picture.scaled(common, common, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32);
    };
    const QImage mine = at(image);
    const QImage theirs = at(icon);
    double difference = 0;
    for (int y = 0; y < common; ++y)
        for (int x = 0; x < common; ++x) {
            const QRgb a = mine.pixel(x, y);
            const QRgb b = theirs.pixel(x, y);
            difference += qAbs(qAlpha(a) - qAlpha(b)) + qAbs(qGray(a) - qGray(b));
        }
    // A pixel can differ by 255 in alpha and by 255 in grey, so dividing by twice 255 for each
    // pixel gives a mean from 0 to 1.
    difference /= common * common * 2 * 255;
    QVERIFY2(difference < 0.06, qPrintable(QString::number(difference)));
}

void TestResources::portIconsTellOpenFromClosed_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("16") << 16;
    QTest::newRow("32") << 32;
}

void TestResources::portIconsTellOpenFromClosed()
{
    QFETCH(int, size);
    const QImage closed = res::IconPixmap(res::IDI_ICON_CLOSED, size).toImage();
    const QImage open = res::IconPixmap(res::IDI_ICON_OPEN, size).toImage();
    QVERIFY(closed != open);
    // Open: a lit blue screen covering a fair part of the icon. Closed: no
    // blue at all, so the two cannot be mistaken at a glance.
    QCOMPARE(Count(closed, Blue), 0);
    const int blue = Count(open, Blue);
    // More than an eighth of the square: at least 33 of 256 pixels at size 16, and at least 129 of
    // 1024 at size 32.
    QVERIFY2(blue > size * size / 8, qPrintable(QString::number(blue)));
}

void TestResources::cursors_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QPoint>("hotSpot");
    QTest::newRow("133 pen") << int(res::IDC_CURSOR_PEN) << QPoint(5, 12);
    QTest::newRow("153 hand") << int(res::IDC_CURSOR_HAND) << QPoint(12, 1);
}

void TestResources::cursors()
{
    QFETCH(int, id);
    QFETCH(QPoint, hotSpot);
    const QCursor cursor = res::Cursor(id);
    QCOMPARE(cursor.shape(), Qt::BitmapCursor);
    QCOMPARE(cursor.hotSpot(), hotSpot);
    const QImage image = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(32, 32));

    // qRgb() sets alpha to 255, so a transparent pixel, whose colour may also be 0, is not counted
    // as black.
    const QRgb black = qRgb(0, 0, 0);
    const QRgb white = qRgb(255, 255, 255);
    const int blacks = Count(image, [&](QRgb c) { return c == black; });
    const int whites = Count(image, [&](QRgb c) { return c == white; });
    const int clear = Count(image, [](QRgb c) { return qAlpha(c) == 0; });
    // The three counts must add up to all 1024 pixels, which rules out any other colour and any
    // half-transparent edge.
    QCOMPARE(blacks + whites + clear, 32 * 32);
    // The sum alone would also hold for an empty or a one-coloured picture; these lower limits
    // rule that out.
    QVERIFY(whites > 100);
    QVERIFY(blacks > 50);
    QVERIFY(clear > 300);
    // The hot spot lies on the outline of the pen's tip or the finger's tip,
    // with nothing of the drawing beyond it.
    QCOMPARE(image.pixel(hotSpot), black);
    // The pen points left, so the pixel beyond (5, 12) is (4, 12). The finger points up, so beyond
    // (12, 1) is (12, 0).
    const QPoint beyond = id == res::IDC_CURSOR_PEN ? hotSpot - QPoint(1, 0) : hotSpot - QPoint(0, 1);
    QCOMPARE(qAlpha(image.pixel(beyond)), 0);
    // No white pixel touches the transparent ground: the outline is closed.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (image.pixel(x, y) == white)
                for (QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint n = QPoint(x, y) + d;
                    // Checked before pixel(), which must not be asked for a place outside the
                    // image. A white pixel on the border fails here too, as no outline could close
                    // around it.
                    QVERIFY(image.rect().contains(n));
                    QVERIFY(qAlpha(image.pixel(n)) != 0);
                }
}

void TestResources::bitmaps_data()
{
    QTest::addColumn<int>("id");
    QTest::newRow("142 pushed") << int(res::IDB_PIN_PUSHED);
    QTest::newRow("143 unpushed") << int(res::IDB_PIN_UNPUSHED);
}

void TestResources::bitmaps()
{
    QFETCH(int, id);
    const QImage image = res::Bitmap(id).toImage();
    QCOMPARE(image.size(), QSize(16, 15));
    // Exactly these four colours, all of them used, opaque; grey 192 is the
    // ground, so it fills the corners.
    const QSet<QRgb> palette{qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(128, 128, 128), qRgb(192, 192, 192)};
    QSet<QRgb> used;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            used.insert(image.pixel(x, y));
    // Equal sets work both ways: a stray colour fails, and so does one of the four that is never
    // used. Alpha is part of the value, so a see-through pixel counts as stray.
    QCOMPARE(used, palette);
    for (QPoint corner : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 14), QPoint(15, 14)})
        QCOMPARE(image.pixel(corner), qRgb(192, 192, 192));
}

void TestResources::pinBitmapsDiffer()
{
    // bitmaps() would pass if both numbers gave the same picture, so the difference needs its own
    // check.
    QVERIFY(res::Bitmap(res::IDB_PIN_PUSHED).toImage() != res::Bitmap(res::IDB_PIN_UNPUSHED).toImage());
}

void TestResources::aboutString()
{
    // Written as code points so a mis-encoded source file cannot pass.
    QCOMPARE(res::String(res::IDS_ABOUTBOX), QString::fromUtf16(u"\u5173\u4e8e..."));
}

// Two pixmaps made separately have different cache keys even when their pixels are equal, so equal
// keys show that the second call handed out the first picture again.
void TestResources::drawnOnce()
{
    // The same shared picture each time, not a new drawing.
    QCOMPARE(res::Icon(res::IDI_ICON_OPEN).cacheKey(), res::Icon(res::IDI_ICON_OPEN).cacheKey());
    QCOMPARE(res::Bitmap(res::IDB_PIN_PUSHED).cacheKey(), res::Bitmap(res::IDB_PIN_PUSHED).cacheKey());
    QCOMPARE(res::Cursor(res::IDC_CURSOR_HAND).pixmap().cacheKey(),
             res::Cursor(res::IDC_CURSOR_HAND).pixmap().cacheKey());
}

// QPixmap, QIcon and QCursor need a GUI application, so the guiless main would not do here.
QTEST_MAIN(TestResources)
#include "tst_resources.moc"
