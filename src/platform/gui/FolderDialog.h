#pragma once
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace platform {

struct FolderRequest {
    QWidget *owner = nullptr;
    QString title;
    QString startFolder;
};

// Shows one modal folder chooser; the chosen folder's absolute path, or
// nothing when the user cancels.
using FolderDialogHandler = std::function<std::optional<QString>(const FolderRequest &)>;

// The program's folder chooser: a folder dialog (with a line to type a folder
// name in) over `owner`, titled `title`, opened at `startFolder`.
std::optional<QString> BrowseForFolder(QWidget *owner, const QString &title, const QString &startFolder);

// Replaces the chooser (tests answer it in advance) and returns the previous
// one; an empty handler restores the real dialog.
FolderDialogHandler SetFolderDialogHandler(FolderDialogHandler handler);

} // namespace platform
