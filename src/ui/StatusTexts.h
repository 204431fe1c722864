#pragma once
// The status line's texts. The formats are filled with port, baud rate,
// parity letter, data bits and stop bits; each handler has always shown its
// own, blanks included, and users compare them as they are.

inline constexpr const char *kStatusOpen = "COM%d状态：打开，%d,%c,%d,%d";
inline constexpr const char *kStatusOpenSpaced = "COM%d状态： 打开，%d,%c,%d,%d";
inline constexpr const char *kStatusOpenLine = "状态：COM%d 打开，%d,%c,%d,%d";
inline constexpr const char *kStatusClosedSpaced = "COM%d状态： 关闭，%d,%c,%d,%d";
inline constexpr const char *kStatusClosed = "COM%d状态：关闭，%d,%c,%d,%d";
inline constexpr const char *kStatusPortClosed = "串口状态：关闭";
// A port server's connection dropped; the window waits to reconnect (port only).
inline constexpr const char *kStatusReconnecting = "COM%d状态：正在重新连接…";
// After the settings of a raw TCP port: they stay here, the far port keeps its own.
inline constexpr const char *kStatusLocalMark = "（本地）";
// Ours: filled with the port number alone. The last opening failed: no port
// is open, whatever was open before.
inline constexpr const char *kStatusOpenFailed = "COM%d状态：打开失败";
// Ours: filled with the port number and the server's HOST:PORT, while a port
// server's port is being connected to.
inline constexpr const char *kStatusConnecting = "COM%d状态：正在连接 %s…";

// The engine's send buffer for typed sending (a file send sizes its own).
inline constexpr int kSendBufferSize = 512;
