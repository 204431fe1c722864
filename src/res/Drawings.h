#pragma once
// The drawings behind Resources.cpp. Each call paints a fresh image;
// Resources.cpp keeps the results, so nothing here is cached.
#include <QImage>

namespace res::draw {

// Icons: full colour with alpha, antialiased.
QImage SerialPlug(int size = 32);   // 32x32; any other size is the same drawing scaled
QImage Notebook(int size, bool lit); // 16x16 or 32x32; lit = blue screen
QImage BearWithLetter();            // 32x32

// Cursors: 32x32, black outline, white fill, transparent elsewhere.
QImage PenHand();                   // pen tip at 5,12
QImage PointingHand();              // finger tip at 12,1

// Bitmaps: 16x15, opaque, black, white, grey 128 and grey 192 only.
QImage PinPushed();
QImage PinUnpushed();

} // namespace res::draw
