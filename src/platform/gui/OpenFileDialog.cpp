#include "platform/gui/OpenFileDialog.h"

#include "platform/gui/ButtonTexts.h"

#include "platform/FileNames.h"

#include <QFileDialog>

#include <utility>

namespace platform {

namespace {
OpenFileHandler g_handler;
} // namespace

QString GetOpenFileName(QWidget *parent, const OpenFileRequest &request)
{
    if (g_handler)
        return g_handler(request);
    QFileDialog dialog(parent, QString(), request.directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(request.filters);
    SetChineseButtonTexts(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // Qt has lost the bytes of names that are not UTF-8: the system has them.
    return SystemPath(dialog.selectedFiles().front());
}

OpenFileHandler SetOpenFileHandler(OpenFileHandler handler)
{
    std::swap(g_handler, handler);
    return handler;
}

} // namespace platform
