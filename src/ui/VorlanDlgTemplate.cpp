/*
 * Lays out the terminal window as constant data: a table of controls in tab order, and a table of
 * the texts its five lists start with. The port and baud texts are made from numbers at compile
 * time, then joined with the items of the parity, data bits and stop bits tables into one run. The
 * exported template at the end ties both tables to the window's title, font and style. List items
 * keep the order of their source tables, because the settings code turns a selected position
 * straight back into a port number or a table entry.
 */
#include "VorlanDlgTemplate.h"

#include "BaudRates.h"
#include "ControlIds.h"
#include "LineChoices.h"
#include "platform/PortNames.h"

#include <array>
#include <string_view>
#include <utility>

namespace {

using K = ControlKind;
using namespace ctl;

// Template order is the tab order. Positions and sizes in dialog units.
constexpr DialogItem kItems[] = {
    {IDC_RECEIVE_AREA, K::Edit, u"", 3, 14, 265, 176, Multiline | AutoVScroll | VScroll | Border},
    {IDC_PORT_LABEL, K::Static, u"串  口", 280, 20, 31, 9},
    {IDC_PORT, K::ComboBox, u"", 313, 18, 36, 52, VScroll | DisableNoScroll},
    {IDC_BAUD_LABEL, K::Static, u"波特率", 280, 33, 26, 9},
    {IDC_BAUD, K::ComboBox, u"", 313, 32, 36, 116},
    {IDC_STATUS, K::Static, u"当前状态：", 14, 264, 119, 12, StaticEdge},
    {IDC_OPEN_CLOSE, K::Button, u"关闭串口", 310, 91, 40, 19, StaticEdge | ClientEdge},
    {IDC_HEX_DISPLAY, K::CheckBox, u"十六进制", 274, 149, 45, 10},
    {IDC_CLEAR_RECEIVE, K::Button, u"清空接收", 274, 119, 36, 13, StaticEdge},
    {IDC_STOP_DISPLAY, K::Button, u"停止显示", 314, 119, 36, 13, StaticEdge},
    {IDC_MANUAL_SEND, K::Button, u"手动发送", 313, 195, 38, 17, StaticEdge | ClientEdge},
    {IDC_SEND_PERIOD_LABEL, K::Static, u"发送周期(ms)", 252, 233, 55, 8},
    {IDC_SEND_PERIOD, K::Edit, u"", 314, 231, 35, 12, AutoHScroll | ClientEdge},
    {IDC_SEND_AREA, K::Edit, u"", 3, 206, 239, 32,
     Multiline | AutoVScroll | AutoHScroll | WantReturn | VScroll | Border},
    {IDC_HEX_SEND, K::CheckBox, u"十六进制发送", 249, 201, 57, 10},
    {IDC_AUTO_SEND, K::CheckBox, u"自动发送", 249, 217, 48, 10},
    {IDC_MAIL_ICON, K::Icon, u"#155", 323, 139, 20, 20, Hidden},
    {IDC_CLEAR_SEND, K::Button, u"清空重填", 314, 215, 36, 13, StaticEdge},
    {IDC_PARITY_LABEL, K::Static, u"校验位", 280, 46, 26, 9},
    {IDC_DATA_BITS_LABEL, K::Static, u"数据位", 280, 59, 26, 9},
    {IDC_STOP_BITS_LABEL, K::Static, u"停止位", 280, 73, 26, 9},
    {IDC_PARITY, K::ComboBox, u"", 313, 45, 36, 52},
    {IDC_DATA_BITS, K::ComboBox, u"", 313, 57, 36, 47},
    {IDC_STOP_BITS, K::ComboBox, u"", 313, 70, 36, 37},
    {IDC_WEB_LINK, K::Static, kWebAddress, 5, 247, 110, 10, CenterImage},
    {IDC_SAVE_DATA, K::Button, u"保存数据", 274, 165, 36, 13, StaticEdge},
    {IDC_SAVE_PATH, K::Edit, u"", 274, 180, 76, 12, ReadOnly | AutoHScroll | StaticEdge},
    {IDC_CHOOSE_SAVE_PATH, K::Button, u"选择路径", 314, 165, 36, 13, StaticEdge},
    {IDC_CHOOSE_SEND_FILE, K::Button, u"选择发送文件", 158, 246, 51, 13, StaticEdge},
    {IDC_SEND_FILE_PATH, K::Edit, u"", 210, 246, 100, 12, ReadOnly | AutoHScroll | StaticEdge},
    {IDC_SEND_FILE, K::Button, u"发送文件", 315, 246, 36, 13, StaticEdge},
    // No icon has this name: start-up always sets the picture.
    {IDC_PORT_ICON, K::Icon, u"IDI_ICON_NOTOPEN", 282, 90, 20, 20},
    {IDC_AUTO_CLEAR, K::CheckBox, u"自动清空", 274, 135, 45, 10},
    {IDC_RECEIVE_COUNT, K::Static, u"接收计数：0", 133, 264, 67, 12, StaticEdge},
    {IDC_RESET_COUNTS, K::Button, u"计数清零", 269, 263, 36, 13, StaticEdge},
    {IDC_EXIT, K::Button, u"退出", 315, 263, 36, 13, StaticEdge},
    {IDC_SEND_COUNT, K::Static, u"发送计数：0", 200, 264, 67, 12, StaticEdge},
    {IDC_MAIL_LINK, K::Static, u"eMail", 321, 146, 21, 8, Hidden},
    {IDC_PIN, K::OwnerDraw, u"", 2, 266, 10, 10, Bitmap | Notify},
    {IDC_ABOUT, K::Button, u"关于", 118, 246, 23, 11, Hidden | Disabled},
    {IDC_STATIC, K::GroupBox, u"待发送数据区", 0, 196, 245, 46},
    {IDC_STATIC, K::GroupBox, u"接收到的数据", 0, 4, 271, 189},
    {IDC_STATIC, K::GroupBox, u"设置", 275, 4, 79, 112},
};

// A list item made at compile time: a prefix followed by a number.
struct NumberText {
    // Prefix and digits together must fit in 16 units; in a constant expression a write past the
    // end stops the build.
    std::array<char16_t, 16> chars{};
    // Units in use, and during construction the position of the next write.
    qsizetype length = 0;

    // The number must not be negative: the digit loop handles no sign.
    constexpr NumberText(std::u16string_view prefix, int number)
    {
        for (char16_t c : prefix)
            chars[static_cast<std::size_t>(length++)] = c;
        // Digits come out lowest first, so they wait here to be reversed: 12 after "COM" is held
        // as 2, 1 and copied back as "COM12", length 5. Twelve places are enough for a 32-bit int,
        // which has at most ten digits.
        std::array<char16_t, 12> digits{};
        std::size_t count = 0;
        // The test comes last so that zero still yields one digit.
        do {
            digits[count++] = static_cast<char16_t>(u'0' + number % 10);
            number /= 10;
        } while (number > 0);
        while (count > 0)
            chars[static_cast<std::size_t>(length++)] = digits[--count];
    }
    // The view points into this object and is valid only as long as the object is.
    constexpr QStringView View() const { return {chars.data(), length}; }
};

// "COM1" to "COM<kPortCount>".
constexpr auto kPortTexts = []<std::size_t... I>(std::index_sequence<I...>) {
    // NumberText has no default constructor, so the array is filled by expanding the indices;
    // index 0 gives "COM1".
    return std::array<NumberText, sizeof...(I)>{NumberText(u"COM", int(I) + 1)...};
}(std::make_index_sequence<platform::kPortCount>());

// The baud rates as the list shows them.
constexpr auto kBaudTexts = []<std::size_t... I>(std::index_sequence<I...>) {
    // Each text has the index of its rate in kBaudRates. SelectBaud looks a rate up by its plain
    // decimal text, so a prefix or separator here would make it add a second item.
    return std::array<NumberText, sizeof...(I)>{NumberText(u"", kBaudRates[I])...};
}(std::make_index_sequence<kBaudRates.size()>());

// The ports, then the baud rates, then parity, data bits and stop bits.
constexpr auto kInit = [] {
    // The size is the sum of the five sources, so the loops below fill it exactly; a list added
    // there must be counted here too.
    std::array<DlgInitItem,
               kPortTexts.size() + kBaudTexts.size() + kParities.size() + kDataBits.size() + kStopBits.size()>
        init{};
    std::size_t next = 0;
    // By reference, as the view must point into the static table; a copy would be gone after its
    // turn of the loop.
    for (const NumberText &text : kPortTexts)
        init[next++] = {IDC_PORT, text.View()};
    for (const NumberText &text : kBaudTexts)
        init[next++] = {IDC_BAUD, text.View()};
    // Table order matters here and in the next two loops: ValueAt uses the list position as the
    // index into the same table.
    for (const auto &choice : kParities)
        init[next++] = {IDC_PARITY, choice.item};
    for (const auto &choice : kDataBits)
        init[next++] = {IDC_DATA_BITS, choice.item};
    for (const auto &choice : kStopBits)
        init[next++] = {IDC_STOP_BITS, choice.item};
    return init;
}();

} // namespace

const DialogTemplate g_dlgVorlan{
    u"Vorlan_V1.2", u"新宋体", 10, 355, 276, dlg::MinimizeBox | dlg::AppWindow, kItems, kInit,
};
