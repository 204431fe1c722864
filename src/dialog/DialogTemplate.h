#pragma once
// Dialog templates: a dialog's controls as a table in dialog units, built into
// widgets in template order (which is also the tab order).
#include "platform/gui/DialogUnits.h"

#include <QStringView>

#include <cstdint>
#include <span>
#include <vector>

class QWidget;

enum class ControlKind {
    Edit,      // single-line QLineEdit, or QPlainTextEdit with ctl::Multiline
    Static,    // text label
    Icon,      // picture label; text "#n" names icon n of the resources
    Button,    // push button
    CheckBox,  // automatic check box
    ComboBox,  // drop-down list; its height is that of the open list
    GroupBox,  // frame with a title, below the controls it frames
    OwnerDraw, // button painted by the class attached to it
};

namespace ctl {
// Control styles that matter here.
enum : std::uint32_t {
    Hidden = 1u << 0,
    Disabled = 1u << 1,
    Multiline = 1u << 2,
    AutoVScroll = 1u << 3,
    AutoHScroll = 1u << 4, // a multi-line edit with it does not wrap lines
    VScroll = 1u << 5,
    Border = 1u << 6,
    ReadOnly = 1u << 7,
    WantReturn = 1u << 8, // a multi-line edit takes Enter as a line break
    StaticEdge = 1u << 9,
    ClientEdge = 1u << 10,
    CenterImage = 1u << 11, // a label's text is centred vertically
    DisableNoScroll = 1u << 12, // a list's scroll bar shows even when not needed
    DefPushButton = 1u << 13,
    Notify = 1u << 14,
    Bitmap = 1u << 15,
};
} // namespace ctl

namespace dlg {
// Window styles of a dialog.
enum : std::uint32_t {
    MinimizeBox = 1u << 0,
    AppWindow = 1u << 1, // a main window with its own task-bar entry
};
} // namespace dlg

inline constexpr int IDC_STATIC = -1;

struct DialogItem {
    int id;
    ControlKind kind;
    QStringView text;
    int x, y, cx, cy; // dialog units
    std::uint32_t styles = 0;
};

// One item of a list's initial content, added in table order.
struct DlgInitItem {
    int id;
    QStringView text;
};

struct DialogTemplate {
    QStringView caption;
    QStringView face;
    int pointSize;
    int cx, cy; // client size in dialog units
    std::uint32_t styles;
    std::span<const DialogItem> items;
    std::span<const DlgInitItem> init;
};

// The object name of control `id` ("ctl1009"), by which it can be found.
QString ControlName(int id);

// Creates the template's controls as children of `dialog`, placed with the
// base units, in template order; returns them in that order.
std::vector<QWidget *> CreateControls(QWidget *dialog, std::span<const DialogItem> items, platform::BaseUnits units);

// Adds the initial items of the lists.
void ExecuteDlgInit(QWidget *dialog, std::span<const DlgInitItem> init);
