/*
 * Asks for a folder through a replaceable handler, falling back to a Qt dialog. BrowseForFolder
 * packs its arguments into a request and consults the one handler slot that SetFolderDialogHandler
 * fills. The result of a handler goes back unchanged, while the dialog's pick is made absolute and
 * cleaned first.
 */
#include "platform/gui/FolderDialog.h"

#include "platform/gui/ButtonTexts.h"

#include "platform/FileNames.h"

#include <QDir>
#include <QFileDialog>

#include <utility>

namespace platform {

namespace {

std::optional<QString> ShowFolderDialog(const FolderRequest &request)
{
    QFileDialog dialog(request.owner, request.title, request.startFolder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    SetChineseButtonTexts(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // Qt has lost the bytes of names that are not UTF-8: the system has them.
    return SystemPath(QDir::cleanPath(QDir(dialog.selectedFiles().front()).absolutePath()));
}

FolderDialogHandler &Handler()
{
    // Built on first use, so a handler can be set even while other static objects are still being
    // constructed.
    static FolderDialogHandler handler;
    return handler;
}

} // namespace

std::optional<QString> BrowseForFolder(QWidget *owner, const QString &title, const QString &startFolder)
{
    const FolderRequest request{owner, title, startFolder};
    if (const FolderDialogHandler &handler = Handler())
        return handler(request);
    return ShowFolderDialog(request);
}

FolderDialogHandler SetFolderDialogHandler(FolderDialogHandler handler)
{
    return std::exchange(Handler(), std::move(handler));
}

} // namespace platform
