#pragma once
// Answers a modal dialog from the event loop while the code that opened it is
// blocked in its exec(): the first visible modal QDialog other than `except`
// is handed to `answer`, which must close it.
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTimer>

#include <functional>

class ModalWatcher : public QObject {
public:
    ModalWatcher(QWidget *except, std::function<void(QDialog *)> answer, int timeoutMs = 10000)
        : m_except(except), m_answer(std::move(answer)), m_deadline(timeoutMs)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start(10);
    }

    bool Answered() const { return m_answered; }

private:
    void Poll()
    {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog && dialog != m_except && dialog->isVisible()) {
            m_timer.stop();
            m_answered = true;
            m_answer(dialog);
        } else if (m_deadline.hasExpired()) {
            m_timer.stop();
        }
    }

    QWidget *m_except;
    std::function<void(QDialog *)> m_answer;
    QDeadlineTimer m_deadline;
    QTimer m_timer;
    bool m_answered = false;
};
