#include "VorlanDlgTemplate.h"

namespace {

using K = ControlKind;
using namespace ctl;

// Template order is the tab order. Positions and sizes in dialog units.
constexpr DialogItem kItems[] = {
    {1009, K::Edit, u"", 3, 14, 265, 176, Multiline | AutoVScroll | VScroll | Border},
    {1054, K::Static, u"串  口", 280, 20, 31, 9},
    {1000, K::ComboBox, u"", 313, 18, 36, 52, VScroll | DisableNoScroll},
    {1055, K::Static, u"波特率", 280, 33, 26, 9},
    {1001, K::ComboBox, u"", 313, 32, 36, 116},
    {1004, K::Static, u"当前状态：", 14, 264, 119, 12, StaticEdge},
    {1005, K::Button, u"关闭串口", 310, 91, 40, 19, StaticEdge | ClientEdge},
    {1006, K::CheckBox, u"十六进制", 274, 149, 45, 10},
    {1007, K::Button, u"清空接收", 274, 119, 36, 13, StaticEdge},
    {1008, K::Button, u"停止显示", 314, 119, 36, 13, StaticEdge},
    {1010, K::Button, u"手动发送", 313, 195, 38, 17, StaticEdge | ClientEdge},
    {1051, K::Static, u"发送周期(ms)", 252, 233, 55, 8},
    {1011, K::Edit, u"", 314, 231, 35, 12, AutoHScroll | ClientEdge},
    {1012, K::Edit, u"", 3, 206, 239, 32, Multiline | AutoVScroll | AutoHScroll | WantReturn | VScroll | Border},
    {1013, K::CheckBox, u"十六进制发送", 249, 201, 57, 10},
    {1014, K::CheckBox, u"自动发送", 249, 217, 48, 10},
    {1015, K::Icon, u"#155", 323, 139, 20, 20, Hidden},
    {1018, K::Button, u"清空重填", 314, 215, 36, 13, StaticEdge},
    {1056, K::Static, u"校验位", 280, 46, 26, 9},
    {1057, K::Static, u"数据位", 280, 59, 26, 9},
    {1058, K::Static, u"停止位", 280, 73, 26, 9},
    {1020, K::ComboBox, u"", 313, 45, 36, 52},
    {1021, K::ComboBox, u"", 313, 57, 36, 47},
    {1022, K::ComboBox, u"", 313, 70, 36, 37},
    {1023, K::Static, kWebAddress, 5, 247, 110, 10, CenterImage},
    {1026, K::Button, u"保存数据", 274, 165, 36, 13, StaticEdge},
    {1027, K::Edit, u"", 274, 180, 76, 12, ReadOnly | AutoHScroll | StaticEdge},
    {1028, K::Button, u"选择路径", 314, 165, 36, 13, StaticEdge},
    {1030, K::Button, u"选择发送文件", 158, 246, 51, 13, StaticEdge},
    {1031, K::Edit, u"", 210, 246, 100, 12, ReadOnly | AutoHScroll | StaticEdge},
    {1032, K::Button, u"发送文件", 315, 246, 36, 13, StaticEdge},
    // No icon has this name: start-up always sets the picture.
    {1035, K::Icon, u"IDI_ICON_NOTOPEN", 282, 90, 20, 20},
    {1037, K::CheckBox, u"自动清空", 274, 135, 45, 10},
    {1040, K::Static, u"接收计数：0", 133, 264, 67, 12, StaticEdge},
    {1041, K::Button, u"计数清零", 269, 263, 36, 13, StaticEdge},
    {1043, K::Button, u"退出", 315, 263, 36, 13, StaticEdge},
    {1049, K::Static, u"发送计数：0", 200, 264, 67, 12, StaticEdge},
    {1053, K::Static, u"eMail", 321, 146, 21, 8, Hidden},
    {1059, K::OwnerDraw, u"", 2, 266, 10, 10, Bitmap | Notify},
    {1060, K::Button, u"关于", 118, 246, 23, 11, Hidden | Disabled},
    {IDC_STATIC, K::GroupBox, u"待发送数据区", 0, 196, 245, 46},
    {IDC_STATIC, K::GroupBox, u"接收到的数据", 0, 4, 271, 189},
    {IDC_STATIC, K::GroupBox, u"设置", 275, 4, 79, 112},
};

constexpr DlgInitItem kInit[] = {
    {1000, u"COM1"}, {1000, u"COM2"}, {1000, u"COM3"}, {1000, u"COM4"}, {1000, u"COM5"},
    {1001, u"300"}, {1001, u"600"}, {1001, u"1200"}, {1001, u"2400"}, {1001, u"4800"}, {1001, u"9600"},
    {1001, u"19200"}, {1001, u"38400"}, {1001, u"43000"}, {1001, u"56000"}, {1001, u"57600"}, {1001, u"115200"},
    {1020, u"NONE"}, {1020, u"ODD"}, {1020, u"EVEN"},
    {1021, u"8"}, {1021, u"7"}, {1021, u"6"}, {1021, u""}, {1021, u""},
    {1022, u"1"}, {1022, u"2"},
};

} // namespace

const DialogTemplate g_dlgVorlan{
    u"Vorlan_V1.2", u"新宋体", 10, 355, 276, dlg::MinimizeBox | dlg::AppWindow, kItems, kInit,
};
