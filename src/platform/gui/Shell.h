#pragma once
// Opening a link with the desktop's programs. Results are the codes the
// program has always reported: above 32 is success, 32 and below name the
// failure (the hyperlink's table of texts).
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QUrl;

namespace platform {

enum : int {
    SE_ERR_FNF = 2,           // program not found
    SE_ERR_PNF = 3,           // its folder not found
    SE_ERR_ACCESSDENIED = 5,  // not allowed to run it
    ERROR_BAD_FORMAT = 11,    // there, but it would not start
    SE_ERR_NOASSOC = 31,      // nothing to open it with
    SHELL_OK = 33,
};

// Hands the target (a web or mailto: address) to the desktop's handler for
// it: SHELL_OK, or SE_ERR_NOASSOC when none takes it.
int ShellOpen(const QString &target);

// Replaces what ShellOpen uses (QDesktopServices::openUrl) and returns the
// previous one; an empty opener restores the desktop's.
using UrlOpener = std::function<bool(const QUrl &)>;
UrlOpener SetUrlOpener(UrlOpener opener);

// The Exec line of the desktop entry of the default application for
// `mimeType`, as the mimeapps.list files (then the mimeinfo.cache files) of
// the XDG folders name it; nothing when there is none.
std::optional<QString> DefaultHandlerCommand(const QString &mimeType);

// An Exec line split into its arguments by the desktop entry's quoting rules
// (blanks separate, double quotes group, a backslash in quotes escapes).
QStringList SplitExecLine(const QString &exec);

// Starts argv[0] with the other elements as its arguments, without a shell
// and without waiting: SHELL_OK, SE_ERR_FNF, SE_ERR_PNF, SE_ERR_ACCESSDENIED
// or ERROR_BAD_FORMAT.
int StartProgram(const QStringList &argv);

} // namespace platform
