#include "FolderDialog.h"

#include <QDir>
#include <QFileDialog>

#include <utility>

namespace platform {

namespace {

std::optional<QString> ShowFolderDialog(const FolderRequest &request)
{
    const QString folder = QFileDialog::getExistingDirectory(request.owner, request.title, request.startFolder,
                                                             QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return std::nullopt;
    return QDir::cleanPath(QDir(folder).absolutePath());
}

FolderDialogHandler &Handler()
{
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
