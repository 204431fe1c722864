#pragma once
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace platform {

struct OpenFileRequest {
    QString directory;   // where the dialog starts
    QStringList filters; // "Name(pattern)" entries, the first one selected
};

// Asks for one existing file to open; empty when the user cancels. Tests
// replace the dialog by an answer of their own.
using OpenFileHandler = std::function<QString(const OpenFileRequest &)>;
QString GetOpenFileName(QWidget *parent, const OpenFileRequest &request);
OpenFileHandler SetOpenFileHandler(OpenFileHandler handler);

} // namespace platform
