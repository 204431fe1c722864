#pragma once
#include <QByteArray>
#include <QString>

namespace platform {

// The system code page is the locale's character set (LC_CTYPE): UTF-8
// normally, GBK/GB18030 under a zh_CN.GBK locale. A plain "C" locale counts
// as UTF-8, as Qt itself treats it. Every byte rule of the program (lengths,
// what is sent, what is saved) is on bytes in this code page.
QByteArray CodePageName();

// Text to bytes of the code page and back.
QByteArray ToAnsi(const QString &text);
QString FromAnsi(const QByteArray &bytes);

// Length of the text in bytes of the code page (a double-byte character
// counts two under GBK, a Chinese character three under UTF-8).
qsizetype AnsiLength(const QString &text);

} // namespace platform
