#include "Resources.h"

#include "Drawings.h"

#include <QCoreApplication>
#include <QPixmap>

#include <cstdlib>
#include <map>

namespace res {

namespace {

// Everything drawn so far. The drawings are wanted at start-up and again on
// every port open and close, so each is painted once. Pixmaps must not
// outlive the application object, hence the clean-up routine (a later
// application simply draws them again).
struct Cache {
    std::map<int, QIcon> icons;
    std::map<int, QCursor> cursors;
    std::map<int, QPixmap> bitmaps;
};

Cache *g_cache = nullptr;

Cache &TheCache()
{
    if (!g_cache) {
        g_cache = new Cache;
        qAddPostRoutine([] {
            delete g_cache;
            g_cache = nullptr;
        });
    }
    return *g_cache;
}

QIcon DrawIcon(int id)
{
    QIcon icon;
    switch (id) {
    case IDR_MAINFRAME:
        icon.addPixmap(QPixmap::fromImage(draw::SerialPlug()));
        break;
    case IDI_ICON_CLOSED:
    case IDI_ICON_OPEN:
        for (int size : {16, 32})
            icon.addPixmap(QPixmap::fromImage(draw::Notebook(size, id == IDI_ICON_OPEN)));
        break;
    case IDI_ICON_MAIL:
        icon.addPixmap(QPixmap::fromImage(draw::BearWithLetter()));
        break;
    default:
        break;
    }
    return icon;
}

} // namespace

QIcon Icon(int id)
{
    auto &icons = TheCache().icons;
    auto it = icons.find(id);
    if (it == icons.end()) {
        QIcon icon = DrawIcon(id);
        if (icon.isNull())
            return icon; // unknown numbers are not remembered
        it = icons.emplace(id, std::move(icon)).first;
    }
    return it->second;
}

QPixmap IconPixmap(int id, int size)
{
    const QIcon icon = Icon(id);
    if (icon.isNull() || size <= 0)
        return {};
    // Nearest drawn size; on a tie the larger, since shrinking keeps more detail.
    QSize best;
    for (const QSize &drawn : icon.availableSizes()) {
        const int gap = std::abs(drawn.width() - size);
        const int bestGap = std::abs(best.width() - size);
        if (best.isEmpty() || gap < bestGap || (gap == bestGap && drawn.width() > best.width()))
            best = drawn;
    }
    // Asking with devicePixelRatio 1 returns the drawn pixmap itself.
    const QPixmap drawn = icon.pixmap(best, 1.0);
    if (drawn.width() == size)
        return drawn;
    return drawn.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QCursor Cursor(int id)
{
    if (id != IDC_CURSOR_PEN && id != IDC_CURSOR_HAND)
        return QCursor(Qt::ArrowCursor);
    auto &cursors = TheCache().cursors;
    auto it = cursors.find(id);
    if (it == cursors.end()) {
        const QCursor cursor = id == IDC_CURSOR_PEN
            ? QCursor(QPixmap::fromImage(draw::PenHand()), 5, 12)
            : QCursor(QPixmap::fromImage(draw::PointingHand()), 12, 1);
        it = cursors.emplace(id, cursor).first;
    }
    return it->second;
}

QPixmap Bitmap(int id)
{
    if (id != IDB_PIN_PUSHED && id != IDB_PIN_UNPUSHED)
        return {};
    auto &bitmaps = TheCache().bitmaps;
    auto it = bitmaps.find(id);
    if (it == bitmaps.end()) {
        const QImage image = id == IDB_PIN_PUSHED ? draw::PinPushed() : draw::PinUnpushed();
        it = bitmaps.emplace(id, QPixmap::fromImage(image)).first;
    }
    return it->second;
}

QString String(int id)
{
    if (id == IDS_ABOUTBOX)
        return QStringLiteral("关于...");
    return {};
}

} // namespace res
