#include "serial/SerialPort.h"

#include "platform/MessageBox.h"
#include "platform/PortNames.h"
#include "platform/SystemError.h"
#include "platform/Trace.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <new>

namespace {
// The engine whose monitor thread this is, if any.
thread_local const CSerialPort *t_monitorOf = nullptr;
} // namespace

// Owner's thread only.
struct CSerialPort::BoxQueue {
    struct Box {
        QString text;
        QString note;
        bool operator==(const Box &) const = default;
    };
    std::deque<Box> waiting;
    bool showing = false; // a box of this queue is up further up the stack
    bool dropped = false; // the engine has gone

    // Owner's thread: queues the box and has the event loop show it. The
    // same box still waiting says it already (a failing send repeated by the
    // timer, say).
    static void Queue(const std::shared_ptr<BoxQueue> &queue, const QString &text, const QString &note)
    {
        const Box box{text, note};
        if (queue->dropped || std::find(queue->waiting.begin(), queue->waiting.end(), box) != queue->waiting.end())
            return;
        queue->waiting.push_back(box);
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [queue] { ShowWaiting(queue); }, Qt::QueuedConnection);
        else
            ShowWaiting(queue);
    }

    // Shows the waiting boxes in turn, unless one is up already: it shows
    // the rest once it has been answered.
    static void ShowWaiting(const std::shared_ptr<BoxQueue> &queue)
    {
        if (queue->showing)
            return;
        queue->showing = true;
        while (!queue->dropped && !queue->waiting.empty()) {
            const Box box = queue->waiting.front();
            queue->waiting.pop_front();
            platform::MessageBox(box.text, QStringLiteral("Application Error"), platform::MB_ICONERROR, box.note);
        }
        queue->showing = false;
    }
};

CSerialPort::CSerialPort() : m_boxes(std::make_shared<BoxQueue>()) {}

bool CSerialPort::OnMonitorThread() const
{
    return t_monitorOf == this;
}

void CSerialPort::MarkMonitorThread() const
{
    t_monitorOf = this;
}

CSerialPort::~CSerialPort()
{
    m_connector.Cancel();
    // The owner is being destroyed: nothing more is handed to it.
    m_handoff.SetDropping(true);
    if (m_hStopEvent)
        m_hStopEvent->Set();
    WaitForMonitorEnd();
    ClosePort();
    m_boxes->dropped = true;
    m_boxes->waiting.clear();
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
    m_lineWatch.Stop();
    m_breakEndsAtMs = 0; // a closed connection holds no break
    delete m_hComm.exchange(nullptr);
    m_overlapped.hEvent = -1;
    m_waitHandles[1] = -1;
}

bool CSerialPort::PrepareOpen(CPortOwner *pPortOwner, unsigned portnr, std::uint32_t dwCommEvents,
                              int sendBufferSize)
{
    // Programming errors, but never a crash: no owner, nothing to report to.
    if (!pPortOwner)
        return false;

    m_connector.Cancel();
    if (m_bMonitorRunning.load() || m_pThread.joinable()) {
        WaitForMonitorEnd();
        qCDebug(lcSerial, "Thread ended");
    }

    for (auto *event : {&m_hSendEvent, &m_hStopEvent, &m_hWakeEvent}) {
        if (*event)
            (*event)->Reset();
        else
            *event = platform::Event::Create();
        if (!*event)
            return false; // the system is out of descriptors
    }
    m_bSuspended = false;
    m_waitHandles = {m_hStopEvent->fd(), m_overlapped.hEvent, m_hSendEvent->fd()};
    m_pNotifyWnd = pPortOwner;

    {
        // The size is kept, not allocated: each send brings a buffer of its
        // own length, and a file is read in pieces whatever its size.
        std::lock_guard guard(m_sendLock);
        m_nSendBufferSize = sendBufferSize;
        std::vector<char>().swap(m_pSendBuffer);
        m_pSendFile.reset();
        m_nSendLength = 1;
        m_bSendQueued = false;
        m_sendDueNs = 0;
    }
    m_nPort = portnr;
    m_dwEventMask = dwCommEvents;

    std::lock_guard sync(m_sync);
    ClosePort();
    m_target = portnr > 0 && portnr <= platform::kPortCount ? platform::ResolvePortTarget(portnr) : platform::PortTarget();
    m_nOpenError = 0;
    m_connectFailure = {};
    m_strDeviceById.clear();
    return true;
}

PortRequest CSerialPort::MakeRequest(int baud, char parity, int databits, int stopbits) const
{
    PortRequest request;
    request.target = m_target;
    request.settings = QString::asprintf("baud=%d parity=%c data=%d stop=%d", baud, parity, databits, stopbits)
                           .toStdString();
    request.eventMask = m_dwEventMask;
    request.lowerDtr = m_bLowerDtrAtOpen;
    request.lowerRts = m_bLowerRtsAtOpen;
    request.flow = m_flowControl;
    request.dcb = m_portDcb;
    return request;
}

bool CSerialPort::FinishOpen(PortSetup setup)
{
    // A failing step is shown after the lock is left: a box runs an event
    // loop, and whatever runs in it may call Initialise again.
    {
        std::lock_guard sync(m_sync);
        m_nOpenError = setup.openError;
        m_connectFailure = setup.connect;
        if (!setup.device)
            return false;
        if (m_target.kind == platform::PortTarget::Kind::Device)
            m_strDeviceById = platform::DescribeDevice(m_target.path).byId;
        m_timeouts = setup.timeouts;
        m_portDcb = setup.dcb;
        m_overlapped.hEvent = setup.device->fd();
        m_waitHandles[1] = m_overlapped.hEvent;
        m_hComm = setup.device.release();
    }
    // Queued, not shown here: the owner starts monitoring the port once this
    // has returned, and the port is read while the box is up.
    if (setup.failedStep)
        BoxQueue::Queue(m_boxes, CommErrorText(setup.failedStep, setup.stepError),
                        NoteFor(setup.failedStep, setup.stepError, QString()));
    qCDebug(lcSerial, "Initialisation for communicationport %u completed.\nUse Startmonitor to communicate.", m_nPort);
    return true;
}

bool CSerialPort::Initialise(CPortOwner *pPortOwner, unsigned portnr, int baud, char parity, int databits,
                             int stopbits, std::uint32_t dwCommEvents, int sendBufferSize)
{
    if (!PrepareOpen(pPortOwner, portnr, dwCommEvents, sendBufferSize))
        return false;
    return FinishOpen(SetUpPort(MakeRequest(baud, parity, databits, stopbits)));
}

CSerialPort::OpenResult CSerialPort::BeginInitialise(CPortOwner *pPortOwner, unsigned portnr, int baud, char parity,
                                                     int databits, int stopbits, std::uint32_t dwCommEvents,
                                                     int sendBufferSize)
{
    if (!PrepareOpen(pPortOwner, portnr, dwCommEvents, sendBufferSize))
        return OpenResult::Failed;
    PortRequest request = MakeRequest(baud, parity, databits, stopbits);
    // Only a valid address waits on the network.
    if (!m_target.Remote())
        return FinishOpen(SetUpPort(request)) ? OpenResult::Opened : OpenResult::Failed;
    CPortOwner *owner = pPortOwner;
    const int error = m_connector.Start(std::move(request), [this, owner] {
        m_handoff.Wake([this, owner] { owner->WakeOwner(*this); });
    });
    if (error) {
        m_nOpenError = error;
        m_connectFailure = {platform::ConnectFailure::Reason::System, error};
        return OpenResult::Failed;
    }
    return OpenResult::Connecting;
}

bool CSerialPort::StartMonitor()
{
    if (!m_hStopEvent)
        return false; // never initialised
    if (m_bMonitorRunning.load() && !m_hStopEvent->IsSet())
        return true; // already monitoring
    if (m_pThread.joinable())
        WaitForMonitorEnd(); // an earlier thread told to stop: let it finish
    platform::Device *device = m_hComm.load();
    if (!device)
        return false;
    // A stop asked for before this start is spent.
    m_hStopEvent->Reset();
    // Purged here rather than by the new thread, so that a byte arriving once
    // this has returned is always delivered.
    {
        std::lock_guard sync(m_sync);
        device->Purge();
    }
    m_aheadCount = 0;
    m_modemReports = device->ModemReportCount();
    // The lines are followed from before the monitor thread can close the
    // port; a device without modem lines has none to follow. A port server
    // reports its lines in the data, which the monitor thread reads.
    unsigned lines = 0;
    if (!device->LinesInData() && device->GetModemLines(&lines) == 0)
        m_lineWatch.Start(device);
    m_aheadTimes.clear();
    // Raised here as well as by the thread, so a stop or Initialise right
    // after this returns always waits for the thread.
    m_bMonitorRunning = true;
    try {
        m_pThread = std::thread(&CSerialPort::MonitorThread, this);
    } catch (const std::system_error &) {
        m_bMonitorRunning = false;
        m_lineWatch.Stop();
        return false;
    }
    qCDebug(lcSerial, "Thread started");
    return true;
}

platform::OpenFailure CSerialPort::GetOpenFailure() const
{
    if (m_nOpenError && m_target.NamesRemote()) {
        platform::OpenFailure failure;
        failure.error = m_nOpenError;
        failure.path = m_target.path;
        if (const platform::RemoteAddress *address = m_target.Remote())
            failure.address = *address;
        failure.problem = failure.address ? platform::OpenProblem::NoConnection : platform::OpenProblem::BadAddress;
        failure.connect = m_connectFailure;
        return failure;
    }
    return platform::DescribeOpenFailure(m_target.path, m_nOpenError);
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

void CSerialPort::ServeNotifications()
{
    if (std::optional<PortSetup> setup = m_connector.Take()) {
        // Taken before the owner hears of it: whatever it does then, a new
        // opening included, starts afresh.
        const bool opened = FinishOpen(std::move(*setup));
        if (m_pNotifyWnd) {
            static constexpr std::uint32_t kOpened[] = {WM_PORT_OPENED};
            PortNotification notification{m_nPort, {}, kOpened};
            notification.opened = opened;
            m_pNotifyWnd->OnPortNotification(notification);
        }
    }
    m_handoff.Serve();
    if (m_bModemLinesChanged.exchange(false) && m_pNotifyWnd) {
        static constexpr std::uint32_t kLines[] = {WM_PORT_MODEM_LINES};
        PortNotification notification{m_nPort, {}, kLines};
        notification.modemLines = m_modemLines.load();
        m_pNotifyWnd->OnPortNotification(notification);
    }
}

void CSerialPort::OnModemLinesChanged(unsigned lines)
{
    m_modemLines = lines;
    // One wake-up for any number of changes until the owner has served them.
    if (!m_bModemLinesChanged.exchange(true)) {
        CPortOwner *owner = m_pNotifyWnd;
        m_handoff.Wake([this, owner] { owner->WakeOwner(*this); });
    }
}

int CSerialPort::GetModemLines(unsigned *lines)
{
    std::lock_guard sync(m_sync);
    platform::Device *device = m_hComm.load();
    return device ? device->GetModemLines(lines) : EBADF;
}

int CSerialPort::SetModemLine(unsigned line, bool up)
{
    std::lock_guard sync(m_sync);
    platform::Device *device = m_hComm.load();
    return device ? device->SetModemLines(line, up) : EBADF;
}

int CSerialPort::SendBreak()
{
    std::lock_guard sync(m_sync);
    platform::Device *device = m_hComm.load();
    if (!device)
        return EBADF;
    if (device->LinesInData()) {
        // Ended by the monitor thread, which reads the server's answer.
        if (!m_bMonitorRunning.load())
            return EBADF;
        if (const int error = device->SetBreak(true))
            return error;
        m_breakEndsAtMs = QDeadlineTimer(platform::kBreakMs).deadline();
        m_hWakeEvent->Set();
        return 0;
    }
    if (!m_lineWatch.Running()) {
        // Not monitored, or no lines to follow: say which.
        unsigned lines = 0;
        const int error = device->GetModemLines(&lines);
        return error ? error : EBADF;
    }
    // Begun here, so that a device that will not break says so; ended by
    // the line thread, so that nobody waits for it.
    if (const int error = device->SetBreak(true))
        return error;
    m_lineWatch.EndBreakLater();
    return 0;
}

void CSerialPort::SetLowerAtOpen(bool dtr, bool rts)
{
    m_bLowerDtrAtOpen = dtr;
    m_bLowerRtsAtOpen = rts;
}

int CSerialPort::SetFlowControl(platform::FlowControl flow)
{
    m_flowControl = flow;
    std::lock_guard sync(m_sync);
    platform::Device *device = m_hComm.load();
    if (!device)
        return 0;
    const int error = device->SetFlowControl(flow);
    if (!error)
        m_portDcb.Flow = flow;
    return error;
}

void CSerialPort::StopMonitor()
{
    m_connector.Cancel();
    // A stop ends the thread before anything held is due.
    TakeBackHeldSend();
    if (m_hStopEvent)
        m_hStopEvent->Set();
}

void CSerialPort::StoreSend(const void *data, std::size_t length, bool terminate, std::int64_t dueNs)
{
    std::vector<char> buffer;
    // A count beyond any buffer's size is no count of bytes at all.
    if (!data || length > buffer.max_size() - 4 || !m_hComm.load() || !m_hSendEvent)
        return;
    // Sized once for the data, its terminating zero and the four cleared
    // bytes, and filled by one copy, before the lock is taken: a long send
    // is copied once and never holds up the monitor thread.
    try {
        buffer.reserve(std::max<std::size_t>(length + 1, 4));
    } catch (const std::bad_alloc &) {
        return; // more than the system will give: nothing is sent
    }
    const auto *bytes = static_cast<const char *>(data);
    buffer.assign(bytes, bytes + length);
    if (terminate)
        buffer.push_back(0);
    if (buffer.size() < 4)
        buffer.resize(4);
    std::unique_ptr<platform::FileSource> replaced;
    bool wasHeld = false;
    {
        std::lock_guard guard(m_sendLock);
        std::swap(m_pSendBuffer, buffer);
        replaced = std::move(m_pSendFile);
        m_nSendLength = length;
        m_bSendQueued = true;
        wasHeld = m_sendDueNs.exchange(dueNs) != 0;
    }
    m_hSendEvent->Set();
    // The monitor thread waits out a held send without watching for sends:
    // it looks again at what is in the slot now.
    if (wasHeld)
        m_hWakeEvent->Set();
    // What this send replaced is let go here, outside the lock.
}

void CSerialPort::SendFile(std::unique_ptr<platform::FileSource> file)
{
    if (!file || !m_hComm.load() || !m_hSendEvent)
        return;
    std::vector<char> replaced;
    bool wasHeld = false;
    {
        std::lock_guard guard(m_sendLock);
        std::swap(m_pSendBuffer, replaced);
        m_nSendLength = std::size_t(file->Length());
        std::swap(m_pSendFile, file);
        m_bSendQueued = true;
        wasHeld = m_sendDueNs.exchange(0) != 0;
    }
    m_hSendEvent->Set();
    if (wasHeld)
        m_hWakeEvent->Set();
}

void CSerialPort::SendText(const char *text)
{
    StoreSend(text, text ? std::strlen(text) : 0, true);
}

void CSerialPort::SendBytes(const void *bytes, std::size_t count)
{
    StoreSend(bytes, count, false);
}

void CSerialPort::SendBytesAt(const void *bytes, std::size_t count, std::chrono::steady_clock::time_point due)
{
    using namespace std::chrono;
    // 0 means at once: a time that early is due anyway.
    StoreSend(bytes, count, false, std::max<std::int64_t>(duration_cast<nanoseconds>(due.time_since_epoch()).count(), 1));
}

bool CSerialPort::TakeBackHeldSend()
{
    std::vector<char> taken;
    {
        std::lock_guard guard(m_sendLock);
        if (!m_bSendQueued || m_sendDueNs.load() == 0)
            return false;
        std::swap(m_pSendBuffer, taken);
        m_bSendQueued = false;
        m_sendDueNs = 0;
    }
    // The send event may stay set: the thread finds the slot empty. It
    // waits out the held send without watching for sends: it looks again.
    m_hWakeEvent->Set();
    return true;
}

QString CSerialPort::CommErrorText(const char *function, int error) const
{
    // Composed as a QString: no fixed buffer to overrun, however long the text.
    return QStringLiteral("WARNING:  %1 Failed with the following error: \n%2\nPort: %3\n")
        .arg(QString::fromLatin1(function), platform::SystemText(error), QString::number(m_nPort));
}

QString CSerialPort::NoteFor(const char *function, int error, const QString &note) const
{
    return note.isEmpty() && m_pNotifyWnd ? m_pNotifyWnd->CommErrorNote(function, error) : note;
}

void CSerialPort::ShowCommError(const char *function, int error, const QString &note)
{
    const QString text = CommErrorText(function, error);
    if (OnMonitorThread()) {
        // Handed over to be queued, not shown: a box shown inside the
        // hand-off would hold this thread until it is answered. The owner's
        // note is asked for there, on its own thread, where its state may be read.
        CPortOwner *owner = m_pNotifyWnd;
        m_handoff.Send(
            [this, queue = m_boxes, text, note, name = QByteArray(function), error] {
                BoxQueue::Queue(queue, text, NoteFor(name.constData(), error, note));
            },
            [this, owner] { owner->WakeOwner(*this); });
    } else {
        platform::MessageBox(text, QStringLiteral("Application Error"), platform::MB_ICONERROR,
                             NoteFor(function, error, note));
    }
}

void CSerialPort::Notify(std::span<const std::uint8_t> received, std::span<const std::uint32_t> messages,
                         std::uint64_t written, std::span<const ReadTime> readTimes)
{
    // The job keeps its own copy: it may still run on the owner's stack after
    // this thread has been let go and has read on.
    CPortOwner *owner = m_pNotifyWnd;
    // While the owner handles received bytes, the next ones are read into a
    // second buffer: the driver's small queue does not fill up behind a busy
    // owner, and the owner finds them waiting when it is done.
    bool quiet = false;
    std::function<void(int)> readAhead;
    if (!received.empty())
        readAhead = [this, &quiet](int released) { ReadAhead(released, &quiet); };
    m_handoff.Send(
        [owner, port = m_nPort, bytes = std::vector<std::uint8_t>(received.begin(), received.end()),
         events = std::vector<std::uint32_t>(messages.begin(), messages.end()), written,
         times = std::vector<ReadTime>(readTimes.begin(), readTimes.end())] {
            owner->OnPortNotification(PortNotification{port, bytes, events, written, 0, times});
        },
        [this, owner] { owner->WakeOwner(*this); }, readAhead);
}

bool CSerialPort::StopOrSendWaiting() const
{
    return m_hStopEvent->IsSet() || (m_hSendEvent->IsSet() && !SendHeld());
}

void CSerialPort::ReportReadError(int error)
{
    // Once per error: a failing device must not raise a box per read.
    if (error == m_lastReadError)
        return;
    m_lastReadError = error;
    ShowCommError("ReadFile()", error);
}
