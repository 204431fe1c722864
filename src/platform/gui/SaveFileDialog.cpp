/*
 * Asks where to save, through g_handler when one is set and a Qt dialog otherwise. Both report a
 * cancel as an empty string, so callers need a single test. Nothing here creates or opens the
 * chosen file.
 */
#include "platform/gui/SaveFileDialog.h"

#include "platform/gui/ButtonTexts.h"

#include "platform/FileNames.h"

#include <QDir>
#include <QFileDialog>

#include <utility>

namespace platform {

namespace {
SaveFileHandler g_handler;
} // namespace

QString GetSaveFileName(QWidget *parent, const SaveFileRequest &request)
{
    if (g_handler)
        return g_handler(request);
    QFileDialog dialog(parent, request.title, request.directory);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(request.fileName);
    SetChineseButtonTexts(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // Qt has lost the bytes of names that are not UTF-8: the system has them.
    return SystemPath(QDir::cleanPath(dialog.selectedFiles().front()));
}

SaveFileHandler SetSaveFileHandler(SaveFileHandler handler)
{
    // After the swap the parameter holds the previous handler, which the caller can pass back
    // later to restore it.
    std::swap(g_handler, handler);
    return handler;
}

} // namespace platform
