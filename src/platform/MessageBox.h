#pragma once
#include <QString>
#include <cstdint>
#include <functional>

namespace platform {

// Message box styles, with the values the program has always used.
enum : std::uint32_t {
    MB_OK = 0x00000000,
    MB_OKCANCEL = 0x00000001,
    MB_YESNOCANCEL = 0x00000003,
    MB_YESNO = 0x00000004,
    MB_ICONERROR = 0x00000010,
    MB_ICONQUESTION = 0x00000020,
    MB_ICONEXCLAMATION = 0x00000030,
    MB_ICONINFORMATION = 0x00000040,
    MB_TYPEMASK = 0x0000000F,
    MB_ICONMASK = 0x000000F0,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct BoxRequest {
    QString text;
    QString caption;
    std::uint32_t style = MB_OK;
    QString informativeText; // a second, smaller line beneath the text; may be empty
};

// Shows one modal box and returns the button pressed (IDOK, ...).
using MessageBoxHandler = std::function<int(const BoxRequest &)>;

// The program's one message box. Runs the handler on the thread of the
// QCoreApplication; a call from any other thread is carried over and waits for
// the answer. Without an application object it runs on the caller's thread.
int MessageBox(const QString &text, const QString &caption, std::uint32_t style,
               const QString &informativeText = QString());

// Installs the handler that shows boxes (the GUI installs a real one, tests a
// recorder) and returns the previous one. With none installed, boxes are
// written to standard error and answered IDOK.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

} // namespace platform
