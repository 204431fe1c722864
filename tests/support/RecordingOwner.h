#pragma once
// An owner for the port engine that records every notification, served from
// the test's event loop like the terminal window's.
#include "NotificationMessages.h"
#include "serial/PortOwner.h"
#include "serial/SerialPort.h"

#include <QByteArray>
#include <QObject>
#include <QThread>

#include <atomic>
#include <vector>

struct PortMessage {
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};

class RecordingOwner : public QObject, public CPortOwner {
    Q_OBJECT

public:
    std::vector<PortMessage> messages;
    QByteArray received;
    std::vector<qsizetype> chunkEnds; // where each hand-off's bytes end in `received`
    std::vector<ReadTime> readTimes;  // as handed over, `end` counted in `received`
    int sent = 0;
    int handoffs = 0;
    bool offThread = false;   // a notification ran on a thread other than ours
    bool keepMessages = true; // off for streams too long to keep

    void OnPortNotification(const PortNotification &notification) override
    {
        if (QThread::currentThread() != thread())
            offThread = true;
        ++handoffs;
        if (!notification.received.empty())
            chunkEnds.push_back(received.size() + qsizetype(notification.received.size()));
        for (const ReadTime &time : notification.readTimes)
            readTimes.push_back({std::size_t(received.size()) + time.end, time.msecs});
        ForEachMessage(notification, [&](std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
            if (keepMessages)
                messages.push_back({message, wParam, lParam});
            if (message == WM_PORT_RECEIVED)
                received.append(char(wParam));
            else if (message == WM_PORT_SENT)
                ++sent;
        });
    }

    // The port goes over in an atomic, not in the posted call: the thread
    // sanitizer cannot see the synchronisation inside Qt.
    void WakeOwner(CSerialPort &port) override
    {
        m_port.store(&port);
        QMetaObject::invokeMethod(this, "Serve", Qt::QueuedConnection);
    }

    int count(std::uint32_t message) const
    {
        int n = 0;
        for (const auto &m : messages)
            n += m.message == message;
        return n;
    }

private slots:
    void Serve()
    {
        if (CSerialPort *port = m_port.load())
            port->ServeNotifications();
    }

private:
    std::atomic<CSerialPort *> m_port{nullptr};
};

// An owner whose event loop never serves the engine: a hand-off stays pending
// until the test serves it (port.ServeNotifications()) or whoever waits for
// the thread serves or drops it.
class DeafOwner : public RecordingOwner {
public:
    std::atomic<int> wakes{0};
    void WakeOwner(CSerialPort &) override { ++wakes; }
};
