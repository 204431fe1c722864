#pragma once
#include <QString>

#include <functional>

class QWidget;

namespace platform {

struct SaveFileRequest {
    QString title;
    QString directory; // where the dialog starts
    QString fileName;  // the name it proposes
};

// Asks for a file to write, new or existing (an existing one is not
// replaced: the caller appends to it, so no confirmation is asked); empty
// when the user cancels. Tests replace the dialog by an answer of their own.
using SaveFileHandler = std::function<QString(const SaveFileRequest &)>;
QString GetSaveFileName(QWidget *parent, const SaveFileRequest &request);
SaveFileHandler SetSaveFileHandler(SaveFileHandler handler);

} // namespace platform
