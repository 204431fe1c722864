#pragma once
// Replaces the program's message box for the life of the object: every box is
// recorded (with whether it came up on the GUI thread) and answered OK.
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QThread>

#include <functional>
#include <mutex>
#include <vector>

class BoxRecorder {
public:
    struct Box {
        platform::BoxRequest request;
        bool onGuiThread;
    };

    BoxRecorder()
    {
        m_previous = platform::SetMessageBoxHandler([this](const platform::BoxRequest &request) {
            std::function<void()> whileShown;
            {
                std::lock_guard guard(m_lock);
                const bool onGui = QCoreApplication::instance()
                    && QThread::currentThread() == QCoreApplication::instance()->thread();
                m_boxes.push_back({request, onGui});
                std::swap(whileShown, m_whileShown);
            }
            if (whileShown)
                whileShown();
            return platform::IDOK;
        });
    }
    ~BoxRecorder() { platform::SetMessageBoxHandler(m_previous); }

    std::vector<Box> boxes() const
    {
        std::lock_guard guard(m_lock);
        return m_boxes;
    }
    std::size_t count() const { return boxes().size(); }

    // Runs once, inside the next box, as a timer or a click would while the
    // box's own event loop runs.
    void WhileNextBoxShown(std::function<void()> action)
    {
        std::lock_guard guard(m_lock);
        m_whileShown = std::move(action);
    }

private:
    mutable std::mutex m_lock;
    std::vector<Box> m_boxes;
    platform::MessageBoxHandler m_previous;
    std::function<void()> m_whileShown;
};
