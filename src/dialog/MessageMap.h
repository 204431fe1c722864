#pragma once
// Message maps: a window's table binding the messages and control
// notifications it handles to its handler methods. Messages and codes keep the
// values the program has always used.
#include <cstdint>
#include <span>
#include <type_traits>

inline constexpr std::uint32_t WM_DESTROY = 0x0002;
inline constexpr std::uint32_t WM_CLOSE = 0x0010;
inline constexpr std::uint32_t WM_COMMAND = 0x0111;
inline constexpr std::uint32_t WM_SYSCOMMAND = 0x0112;
inline constexpr std::uint32_t WM_TIMER = 0x0113;

// Control notification codes (high word of WM_COMMAND's wParam).
inline constexpr std::uint16_t BN_CLICKED = 0;
inline constexpr std::uint16_t CBN_SELENDOK = 9;
inline constexpr std::uint16_t EN_CHANGE = 0x0300;

// System commands (WM_SYSCOMMAND's wParam; the low four bits are the system's).
inline constexpr unsigned SC_MINIMIZE = 0xF020;
inline constexpr unsigned SC_CLOSE = 0xF060;
inline constexpr unsigned SC_RESTORE = 0xF120;

constexpr std::uintptr_t MAKEWPARAM(std::uint16_t low, std::uint16_t high)
{
    return static_cast<std::uintptr_t>(low) | (static_cast<std::uintptr_t>(high) << 16);
}
constexpr std::uint16_t LOWORD(std::uintptr_t value) { return static_cast<std::uint16_t>(value & 0xFFFF); }
constexpr std::uint16_t HIWORD(std::uintptr_t value) { return static_cast<std::uint16_t>((value >> 16) & 0xFFFF); }

template <class T>
struct MessageMapEntry {
    std::uint32_t message;
    std::uint16_t code; // WM_COMMAND only: the notification code
    int id;             // WM_COMMAND only: the control
    void (*handler)(T &window, std::uintptr_t wParam, std::intptr_t lParam);
};

namespace detail {
template <class>
struct MemberOf;
template <class C, class F>
struct MemberOf<F C::*> {
    using type = C;
};
template <auto Handler>
using WindowOf = typename MemberOf<decltype(Handler)>::type;

// Calls the handler with as much of wParam and lParam as it takes.
template <auto Handler>
void Invoke(WindowOf<Handler> &window, std::uintptr_t wParam, std::intptr_t lParam)
{
    using T = WindowOf<Handler>;
    if constexpr (std::is_invocable_v<decltype(Handler), T &>)
        (window.*Handler)();
    else if constexpr (std::is_invocable_v<decltype(Handler), T &, std::uintptr_t>)
        (window.*Handler)(wParam);
    else
        (window.*Handler)(wParam, lParam);
}
} // namespace detail

template <auto Handler>
constexpr MessageMapEntry<detail::WindowOf<Handler>> OnMessage(std::uint32_t message)
{
    return {message, 0, 0, &detail::Invoke<Handler>};
}
template <auto Handler>
constexpr MessageMapEntry<detail::WindowOf<Handler>> OnCommand(std::uint16_t code, int id)
{
    return {WM_COMMAND, code, id, &detail::Invoke<Handler>};
}
template <auto Handler>
constexpr auto OnClicked(int id) { return OnCommand<Handler>(BN_CLICKED, id); }
template <auto Handler>
constexpr auto OnChange(int id) { return OnCommand<Handler>(EN_CHANGE, id); }
template <auto Handler>
constexpr auto OnSelEndOk(int id) { return OnCommand<Handler>(CBN_SELENDOK, id); }

// Runs the first entry of the map that matches; false when none does.
template <class T>
bool DispatchMessage(std::span<const MessageMapEntry<T>> map, T &window, std::uint32_t message,
                     std::uintptr_t wParam, std::intptr_t lParam)
{
    for (const MessageMapEntry<T> &entry : map) {
        if (entry.message != message)
            continue;
        if (message == WM_COMMAND && (entry.code != HIWORD(wParam) || entry.id != LOWORD(wParam)))
            continue;
        entry.handler(window, wParam, lParam);
        return true;
    }
    return false;
}
