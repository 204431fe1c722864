#pragma once
#include <QFont>
#include <QRect>
#include <QStringView>

namespace platform {

// A dialog's base units: the average width of its font's characters and the
// font's height, in pixels. One horizontal dialog unit is cx/4 pixels, one
// vertical unit cy/8.
struct BaseUnits {
    int cx = 0;
    int cy = 0;
};

// The dialog font of a template: the named face when it is installed, else the
// CJK face that stands in for it ("新宋体" and "宋体" are Windows faces).
QFont DialogFont(QStringView face, int pointSize);

// Average width as Windows measures it: the 52 letters A-Z a-z, rounded.
BaseUnits DialogBaseUnits(const QFont &font);

// Dialog units to pixels (rounded, as MapDialogRect does).
int DluToPixelsX(int dlu, BaseUnits units);
int DluToPixelsY(int dlu, BaseUnits units);
QRect MapDialogRect(const QRect &dlu, BaseUnits units);

} // namespace platform
