#pragma once
// Replaces the program's folder chooser for the life of the object: every
// request is recorded and answered with the folder set in advance (nothing,
// that is Cancel, unless told otherwise).
#include "platform/gui/FolderDialog.h"

#include <optional>
#include <vector>

class FolderAnswer {
public:
    FolderAnswer()
    {
        m_previous = platform::SetFolderDialogHandler([this](const platform::FolderRequest &request) {
            m_requests.push_back(request);
            return m_next;
        });
    }
    ~FolderAnswer() { platform::SetFolderDialogHandler(m_previous); }
    FolderAnswer(const FolderAnswer &) = delete;
    FolderAnswer &operator=(const FolderAnswer &) = delete;

    // The answer to every following request; nothing is Cancel.
    void Answer(std::optional<QString> folder) { m_next = std::move(folder); }
    const std::vector<platform::FolderRequest> &requests() const { return m_requests; }

private:
    std::optional<QString> m_next;
    std::vector<platform::FolderRequest> m_requests;
    platform::FolderDialogHandler m_previous;
};
