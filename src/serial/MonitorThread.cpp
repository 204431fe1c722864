// The monitor thread: waits for stop, comm event and send at once, reads
// and writes the port, and hands every notification to the owner.
#include "SerialPort.h"

#include "platform/Trace.h"

#include <cerrno>
#include <poll.h>

namespace {

constexpr unsigned kMonitorExitCode = 100;
constexpr std::size_t kReadChunk = 64 * 1024;

// Errors after which the device is not coming back on this descriptor.
bool DeviceGone(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV || error == EBADF;
}

} // namespace

unsigned CSerialPort::MonitorThread(CSerialPort *port)
{
    MarkMonitorThread(port);
    port->m_bMonitorRunning = true;

    // Line events go out on every comm-event wake-up whose mask has them, in
    // this order, after the received bytes.
    std::vector<std::uint32_t> lineEvents;
    const std::uint32_t mask = port->m_dwEventMask;
    for (const auto &[bit, message] : {std::pair{EV_CTS, WM_PORT_CTS}, std::pair{EV_BREAK, WM_PORT_BREAK},
                                       std::pair{EV_ERR, WM_PORT_LINE_ERROR}, std::pair{EV_RING, WM_PORT_RING},
                                       std::pair{EV_RXFLAG, WM_PORT_FLAG_CHAR}}) {
        if (mask & bit)
            lineEvents.push_back(message);
    }
    // Only received bytes wake the thread: a tty's readability is its one
    // comm event. Without EV_RXCHAR nothing would drain the input, so the
    // port is then watched for hang-up alone.
    const short commEvents = (mask & EV_RXCHAR) ? POLLIN : 0;

    for (;;) {
        const bool suspended = port->m_bSuspended.load();
        pollfd fds[4] = {
            {port->m_waitHandles[0], POLLIN, 0},
            {suspended ? -1 : port->m_waitHandles[1], commEvents, 0},
            {suspended ? -1 : port->m_waitHandles[2], POLLIN, 0},
            {port->m_hWakeEvent->fd(), POLLIN, 0},
        };
        if (::poll(fds, 4, -1) <= 0)
            continue;

        // IsSet() confirms the wake-up under the event's lock, which also
        // orders everything the owner did before it set the event.
        if (fds[0].revents && port->m_hStopEvent->IsSet()) {
            // Stop: close the port before lowering the flag, so whoever waits
            // for the flag finds the port closed.
            port->ClosePort();
            port->m_bMonitorRunning = false;
            port->m_handoff.Notify();
            return kMonitorExitCode;
        }
        if (fds[3].revents)
            port->m_hWakeEvent->Reset();
        if (port->m_bSuspended.load())
            continue;

        if (fds[1].revents) {
            int error = 0;
            bool gone = fds[1].revents & (POLLHUP | POLLERR | POLLNVAL);
            if (gone)
                error = EIO;
            else if (mask & EV_RXCHAR)
                gone = !ReadAvailable(port, lineEvents, &error);
            if (gone) {
                // Reported once; then only stop and send are waited for.
                port->ShowCommError("WaitCommEvent()", error);
                std::lock_guard sync(port->m_sync);
                port->ClosePort();
            }
            continue; // the comm event wins over a send waiting at the same time
        }
        if (fds[2].revents && port->m_hSendEvent->IsSet())
            WritePending(port);
    }
}

bool CSerialPort::ReadAvailable(CSerialPort *port, std::span<const std::uint32_t> lineEvents, int *error)
{
    platform::SerialDevice *device = port->m_hComm.load();
    std::vector<std::uint8_t> &buffer = port->m_readBuffer;
    if (buffer.size() < kReadChunk)
        buffer.resize(kReadChunk);

    std::size_t waiting = 0;
    {
        std::lock_guard sync(port->m_sync);
        *error = device->InQueue(&waiting);
    }
    bool eventsSent = false;
    while (!*error && waiting > 0) {
        // A tty hands out at most one line-discipline buffer (4 KiB) per
        // read: read again while more is waiting and there is room, so one
        // hand-off carries up to kReadChunk bytes.
        std::size_t got = 0;
        {
            std::lock_guard sync(port->m_sync);
            while (got < buffer.size()) {
                std::size_t n = 0;
                *error = device->Read(buffer.data() + got, buffer.size() - got, &n);
                if (*error || n == 0)
                    break;
                got += n;
            }
            if (!*error)
                *error = device->InQueue(&waiting);
        }
        if (got == 0)
            continue;
        // Everything read at once goes over in one hand-off; the line events
        // ride with the last one.
        const bool last = *error || waiting == 0;
        PortNotification notification{port->m_nPort, {buffer.data(), got}, {}};
        if (last)
            notification.messages = lineEvents;
        port->Notify(notification);
        eventsSent = eventsSent || last;
    }
    if (*error)
        return !DeviceGone(*error);
    if (!eventsSent && !lineEvents.empty())
        port->Notify(PortNotification{port->m_nPort, {}, lineEvents});
    return true;
}

void CSerialPort::WritePending(CSerialPort *port)
{
    port->m_hSendEvent->Reset();
    std::size_t length = 0;
    {
        // Take the slot's data; a send from now on fills the slot afresh.
        std::lock_guard guard(port->m_sendLock);
        std::swap(port->m_pSendBuffer, port->m_writeBuffer);
        length = static_cast<std::size_t>(port->m_nSendLength);
    }

    std::size_t written = 0;
    int error = 0;
    {
        std::lock_guard sync(port->m_sync);
        port->m_overlapped.Offset = 0;
        port->m_overlapped.OffsetHigh = 0;
        if (platform::SerialDevice *device = port->m_hComm.load()) {
            // Unread input and queued output are discarded before every write.
            device->Purge();
            error = device->Write(port->m_writeBuffer.data(), length, &written);
        }
    }
    // A time-out is only traced; a vanished device is reported by the wait.
    if (error && error != ETIMEDOUT && !DeviceGone(error))
        port->ShowCommError("WriteFile()", error);
    if (written != length)
        qCDebug(lcSerial, "WARNING: WriteFile() error.. Bytes Sent: %zu; Message Length: %zu", written, length);

    static constexpr std::uint32_t kSent[] = {WM_PORT_SENT};
    port->Notify(PortNotification{port->m_nPort, {}, kSent});
}
