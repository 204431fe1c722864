#include "SerialPort.h"

#include "platform/MessageBox.h"
#include "platform/PortNames.h"
#include "platform/SystemError.h"
#include "platform/Trace.h"

#include <QString>

#include <algorithm>
#include <cstring>

namespace {
// The engine whose monitor thread this is, if any.
thread_local const CSerialPort *t_monitorOf = nullptr;
} // namespace

CSerialPort::CSerialPort() = default;

bool CSerialPort::OnMonitorThread() const
{
    return t_monitorOf == this;
}

void CSerialPort::MarkMonitorThread(const CSerialPort *port)
{
    t_monitorOf = port;
}

CSerialPort::~CSerialPort()
{
    // The owner is being destroyed: nothing more is handed to it.
    m_handoff.SetDropping(true);
    if (m_hStopEvent)
        m_hStopEvent->Set();
    WaitForMonitorEnd();
    ClosePort();
    qCDebug(lcSerial, "Thread ended");
}

void CSerialPort::WaitForMonitorEnd()
{
    if (m_bMonitorRunning.load()) {
        m_hStopEvent->Set();
        // The thread may be handing a notification to this very thread:
        // serve it, else sleep until the thread has ended.
        m_handoff.ServeUntil([this] { return !m_bMonitorRunning.load(); });
    }
    if (m_pThread.joinable())
        m_pThread.join();
}

void CSerialPort::ClosePort()
{
    delete m_hComm.exchange(nullptr);
    m_overlapped.hEvent = -1;
    m_waitHandles[1] = -1;
}

bool CSerialPort::Initialise(CPortOwner *pPortOwner, unsigned portnr, int baud, char parity, int databits,
                             int stopbits, std::uint32_t dwCommEvents, int sendBufferSize)
{
    Q_ASSERT(portnr > 0 && portnr < 6);
    Q_ASSERT(pPortOwner != nullptr);

    if (m_bMonitorRunning.load() || m_pThread.joinable()) {
        WaitForMonitorEnd();
        qCDebug(lcSerial, "Thread ended");
    }

    for (auto *event : {&m_hSendEvent, &m_hStopEvent, &m_hWakeEvent}) {
        if (*event)
            (*event)->Reset();
        else
            *event = platform::Event::Create();
        Q_ASSERT(*event); // only an exhausted file table fails this
    }
    m_bSuspended = false;
    m_waitHandles = {m_hStopEvent->fd(), m_overlapped.hEvent, m_hSendEvent->fd()};
    m_pNotifyWnd = pPortOwner;

    {
        std::lock_guard guard(m_sendLock);
        m_nSendBufferSize = sendBufferSize;
        m_pSendBuffer.assign(static_cast<std::size_t>(std::max(sendBufferSize, 0)), 0);
        m_nSendLength = 1;
    }
    m_nPort = portnr;
    m_dwEventMask = dwCommEvents;

    std::lock_guard sync(m_sync);
    ClosePort();

    const QByteArray settings = QString::asprintf("baud=%d parity=%c data=%d stop=%d", baud, parity, databits, stopbits).toLatin1();
    int error = 0;
    std::unique_ptr<platform::SerialDevice> device = platform::SerialDevice::Open(platform::ResolvePortPath(portnr), &error);
    if (!device)
        return false;

    m_timeouts = {1000, 1000, 1000, 1000, 1000};

    if ((error = device->SetTimeouts(m_timeouts))) {
        ShowCommError("SetCommTimeouts()", error);
    } else if ((error = device->SetMask(dwCommEvents))) {
        ShowCommError("SetCommMask()", error);
    } else if ((error = device->GetState(&m_portDcb))) {
        ShowCommError("GetCommState()", error);
    } else {
        m_portDcb.EvtChar = 'q';
        m_portDcb.fRtsControl = platform::RTS_CONTROL_ENABLE;
        if ((error = platform::BuildCommDcb(settings.toStdString(), &m_portDcb)))
            ShowCommError("BuildCommDCB()", error);
        else if ((error = device->SetState(m_portDcb)))
            ShowCommError("SetCommState()", error);
    }
    device->Purge();

    m_overlapped.hEvent = device->fd();
    m_waitHandles[1] = m_overlapped.hEvent;
    m_hComm = device.release();
    qCDebug(lcSerial, "Initialisation for communicationport %u completed.\nUse Startmonitor to communicate.", portnr);
    return true;
}

bool CSerialPort::StartMonitor()
{
    Q_ASSERT(!m_bMonitorRunning.load());
    if (m_pThread.joinable())
        WaitForMonitorEnd(); // an earlier thread told to stop: let it finish
    // Purged here rather than by the new thread, so that a byte arriving once
    // this has returned is always delivered.
    if (platform::SerialDevice *device = m_hComm.load()) {
        std::lock_guard sync(m_sync);
        device->Purge();
    }
    // Raised here as well as by the thread, so a stop or Initialise right
    // after this returns always waits for the thread.
    m_bMonitorRunning = true;
    try {
        m_pThread = std::thread(&CSerialPort::MonitorThread, this);
    } catch (const std::system_error &) {
        m_bMonitorRunning = false;
        return false;
    }
    qCDebug(lcSerial, "Thread started");
    return true;
}

bool CSerialPort::SuspendMonitor()
{
    qCDebug(lcSerial, "Thread suspended");
    m_bSuspended = true;
    if (m_hWakeEvent)
        m_hWakeEvent->Set();
    return true;
}

bool CSerialPort::ResumeMonitor()
{
    qCDebug(lcSerial, "Thread resumed");
    m_bSuspended = false;
    if (m_hWakeEvent)
        m_hWakeEvent->Set();
    return true;
}

void CSerialPort::StopMonitor()
{
    if (m_hStopEvent)
        m_hStopEvent->Set();
}

void CSerialPort::StoreSend(const void *data, std::size_t length, bool terminate)
{
    {
        std::lock_guard guard(m_sendLock);
        // The buffer grows for longer data instead of being overrun; the
        // terminating zero of a text and the four cleared bytes always fit.
        const std::size_t needed = std::max<std::size_t>(length + (terminate ? 1 : 0), 4);
        if (m_pSendBuffer.size() < needed)
            m_pSendBuffer.resize(needed);
        std::fill_n(m_pSendBuffer.begin(), 4, 0);
        if (length)
            std::memcpy(m_pSendBuffer.data(), data, length);
        if (terminate)
            m_pSendBuffer[length] = 0;
        m_nSendLength = static_cast<std::int32_t>(length);
    }
    m_hSendEvent->Set();
}

void CSerialPort::SendText(const char *text)
{
    Q_ASSERT(m_hComm.load() != nullptr);
    StoreSend(text, std::strlen(text), true);
}

void CSerialPort::SendBytes(const void *bytes, int count)
{
    Q_ASSERT(m_hComm.load() != nullptr);
    StoreSend(bytes, static_cast<std::size_t>(std::max(count, 0)), false);
}

void CSerialPort::ShowCommError(const char *function, int error)
{
    // Composed as a QString: no fixed buffer to overrun, however long the text.
    const QString text = QStringLiteral("WARNING:  %1 Failed with the following error: \n%2\nPort: %3\n")
                             .arg(QString::fromLatin1(function), platform::SystemText(error), QString::number(m_nPort));
    const auto show = [text] { platform::MessageBox(text, QStringLiteral("Application Error"), platform::MB_ICONERROR); };
    if (OnMonitorThread())
        m_handoff.Send(show, [this] { m_pNotifyWnd->WakeOwner(*this); });
    else
        show();
}

void CSerialPort::Notify(const PortNotification &notification)
{
    m_handoff.Send([&] { m_pNotifyWnd->OnPortNotification(notification); },
                   [this] { m_pNotifyWnd->WakeOwner(*this); });
}
