#pragma once
// A hand-off spelled out as the window messages it stands for, one by one, so
// that a test can record them as the owner's window would receive them.
#include "serial/PortMessages.h"

#include <cstdint>

// fn(message, wParam, lParam) for each message of `notification`, in order:
// a WM_PORT_RECEIVED per received byte, then each of its messages.
template <typename Fn>
void ForEachMessage(const PortNotification &notification, Fn &&fn)
{
    const auto lParam = static_cast<std::intptr_t>(notification.port);
    for (const std::uint8_t byte : notification.received)
        fn(WM_PORT_RECEIVED, static_cast<std::uintptr_t>(byte), lParam);
    for (const std::uint32_t message : notification.messages)
        fn(message, notification.WParamOf(message), lParam);
}
