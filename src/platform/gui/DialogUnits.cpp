#include "platform/gui/DialogUnits.h"

#include <QFontMetrics>
#include <QStringList>

namespace platform {

namespace {

// MulDiv: a * b / c rounded half away from zero.
int MulDiv(int a, int b, int c)
{
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

} // namespace

QFont DialogFont(QStringView face, int pointSize)
{
    QFont font;
    // Fonts fall back in list order. The fixed-pitch faces (新宋体 = NSimSun)
    // keep Latin letters at half the width of a CJK character.
    QStringList families{face.toString()};
    if (face == u"新宋体")
        families << QStringLiteral("NSimSun") << QStringLiteral("WenQuanYi Micro Hei Mono");
    else if (face == u"宋体")
        families << QStringLiteral("SimSun");
    families << QStringLiteral("WenQuanYi Micro Hei");
    font.setFamilies(families);
    font.setPointSize(pointSize);
    return font;
}

BaseUnits DialogBaseUnits(const QFont &font)
{
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(width + 26) / 52, metrics.height()};
}

int DluToPixelsX(int dlu, BaseUnits units)
{
    return MulDiv(dlu, units.cx, 4);
}

int DluToPixelsY(int dlu, BaseUnits units)
{
    return MulDiv(dlu, units.cy, 8);
}

QRect MapDialogRect(const QRect &dlu, BaseUnits units)
{
    return QRect(DluToPixelsX(dlu.x(), units), DluToPixelsY(dlu.y(), units), DluToPixelsX(dlu.width(), units),
                 DluToPixelsY(dlu.height(), units));
}

} // namespace platform
