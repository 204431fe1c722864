#pragma once
// The program's own pictures, cursors and strings, drawn here in code and
// looked up by the resource numbers the program has always used.
#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace res {

enum : int {
    IDD_ABOUTBOX = 100,
    IDS_ABOUTBOX = 101,          // "关于..."
    IDD_VORLAN_DIALOG = 102,
    IDR_MAINFRAME = 128,         // icon: serial plug with its cable
    IDC_CURSOR_PEN = 133,        // cursor: hand holding a pen, hot spot 5,12
    IDI_ICON_CLOSED = 137,       // icon: notebook computer, dark screen
    IDI_ICON_OPEN = 138,         // icon: notebook computer, lit blue screen
    IDB_PIN_PUSHED = 142,        // bitmap 16x15: pin seen head-on, pushed in
    IDB_PIN_UNPUSHED = 143,      // bitmap 16x15: pin seen from the side
    IDC_CURSOR_HAND = 153,       // cursor: hand pointing up, hot spot 12,1
    IDI_ICON_MAIL = 155,         // icon: teddy bear holding an envelope
};

// Icons 128, 137, 138, 155 with every size they come in (32x32; 137 and 138
// also 16x16). A null icon for any other number.
QIcon Icon(int id);
// One image of an icon at the given size (the nearest drawn size, scaled).
QPixmap IconPixmap(int id, int size = 32);
// Cursors 133 and 153 (32x32, with their hot spots). Arrow for any other.
QCursor Cursor(int id);
// Bitmaps 142 and 143 (16x15) in black, white, grey 128 and grey 192 only,
// before any mapping to the system colours.
QPixmap Bitmap(int id);
// String 101; empty for any other number.
QString String(int id);

} // namespace res
