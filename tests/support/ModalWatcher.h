#pragma once
// Answers a modal dialog from the event loop while the code that opened it is
// blocked in its exec(): the first visible modal QDialog that `wanted` accepts
// (or any other than `except`) is handed to `answer`, which must close it.
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTimer>

#include <functional>

class ModalWatcher : public QObject {
public:
    using Wanted = std::function<bool(QDialog *)>;
    using Answer = std::function<void(QDialog *)>;

    ModalWatcher(Wanted wanted, Answer answer, int timeoutMs = 10000)
        : m_wanted(std::move(wanted)), m_answer(std::move(answer)), m_deadline(timeoutMs)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start(10);
    }
    ModalWatcher(QWidget *except, Answer answer)
        : ModalWatcher([except](QDialog *dialog) { return dialog != except; }, std::move(answer))
    {
    }

    bool Answered() const { return m_answered; }

private:
    void Poll()
    {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible() && m_wanted(dialog)) {
            m_timer.stop();
            m_answered = true;
            m_answer(dialog);
        } else if (m_deadline.hasExpired()) {
            m_timer.stop();
        }
    }

    Wanted m_wanted;
    Answer m_answer;
    QDeadlineTimer m_deadline;
    QTimer m_timer;
    bool m_answered = false;
};
