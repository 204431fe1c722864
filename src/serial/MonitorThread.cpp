// The monitor thread: waits for stop, comm event and send at once, reads
// and writes the port, and hands every notification to the owner.
#include "serial/SerialPort.h"
#include "serial/WriteSource.h"

#include "platform/Trace.h"
#include "platform/Wait.h"

#include <QDeadlineTimer>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <utility>

namespace {

constexpr unsigned kMonitorExitCode = 100;
constexpr std::size_t kReadChunk = 64 * 1024;
// How often a long write reports its progress: about as often as a screen
// can show it.
constexpr auto kProgressInterval = std::chrono::milliseconds(33);

// The time bytes are read at: what their time stamps show, however long
// the owner takes to get round to them.
std::int64_t ReadMsecs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t SteadyNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// Errors after which the device is not coming back on this descriptor
// (EPROTO: a port server broke the protocol and its connection is dropped).
bool DeviceGone(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV || error == EBADF || error == EPROTO;
}

} // namespace

unsigned CSerialPort::MonitorThread()
{
    using platform::kWaitGone;
    using platform::kWaitReadable;
    MarkMonitorThread();
    m_bMonitorRunning = true;
    m_lastReadError = 0;

    // Line events go out on every comm-event wake-up whose mask has them, in
    // this order, after the received bytes.
    std::vector<std::uint32_t> lineEvents;
    const std::uint32_t mask = m_dwEventMask;
    for (const auto &[bit, message] : {std::pair{EV_CTS, WM_PORT_CTS}, std::pair{EV_BREAK, WM_PORT_BREAK},
                                       std::pair{EV_ERR, WM_PORT_LINE_ERROR}, std::pair{EV_RING, WM_PORT_RING},
                                       std::pair{EV_RXFLAG, WM_PORT_FLAG_CHAR}}) {
        if (mask & bit)
            lineEvents.push_back(message);
    }
    // Only received bytes wake the thread: a tty's readability is its one
    // comm event. Without EV_RXCHAR nothing would drain the input, so the
    // port is then watched for hang-up alone.
    const short commEvents = (mask & EV_RXCHAR) ? kWaitReadable : 0;

    for (;;) {
        const bool suspended = m_bSuspended.load();
        // A send held back until its time is not waited for, its time is.
        const std::int64_t sendDue = m_sendDueNs.load();
        const std::int64_t sendLeft = sendDue ? sendDue - SteadyNs() : 0;
        platform::WaitHandle handles[] = {
            {m_waitHandles[0], kWaitReadable, 0},
            {suspended ? -1 : m_waitHandles[1], commEvents, 0},
            {suspended || sendLeft > 0 ? -1 : m_waitHandles[2], kWaitReadable, 0},
            {m_hWakeEvent->fd(), kWaitReadable, 0},
        };
        // Bytes read ahead are handed over without waiting for more.
        platform::Device *device = m_hComm.load();
        const bool ahead = (m_aheadCount > 0 || (device && device->HasPending())) && !suspended && (mask & EV_RXCHAR)
                           && device;
        int timeout = ahead ? 0 : -1;
        if (const std::int64_t breakEnds = m_breakEndsAtMs.load(); breakEnds && !ahead)
            timeout = int(std::clamp<std::int64_t>(breakEnds - QDeadlineTimer::current().deadline(), 0, INT_MAX));
        std::chrono::nanoseconds wait = timeout < 0 ? std::chrono::nanoseconds(-1) : std::chrono::milliseconds(timeout);
        if (sendLeft > 0 && !suspended && (wait.count() < 0 || wait.count() > sendLeft))
            wait = std::chrono::nanoseconds(sendLeft);
        const int ready = platform::WaitForHandles(handles, wait);
        EndRemoteBreakIfDue();
        if (ready <= 0 && !ahead)
            continue;

        // IsSet() confirms a wake-up under the event's lock, which also
        // orders everything the owner did before it set the event. A stop is
        // looked at on every pass, also between the batches of a flood.
        if (m_hStopEvent->IsSet()) {
            // Close the port before lowering the flag, so whoever waits for
            // the flag finds the port closed; under the lock, as the owner
            // may be driving a modem line on it.
            {
                std::lock_guard sync(m_sync);
                ClosePort();
            }
            m_bMonitorRunning = false;
            m_handoff.Notify();
            return kMonitorExitCode;
        }
        if (handles[3].revents) {
            // Suspended or resumed: wait again on what is to be waited for now.
            m_hWakeEvent->Reset();
            continue;
        }

        // The comm event comes before a send waiting at the same time: what
        // has arrived is handed over, then the send is written.
        if (handles[1].revents || ahead) {
            std::size_t count = 0;
            int error = (mask & EV_RXCHAR) ? ReadAvailable(lineEvents, &count) : 0;
            if (!error && count == 0 && (handles[1].revents & kWaitGone))
                error = EIO;
            // Reported once; then only stop and send are waited for.
            if (error)
                ReportDeviceGone(error);
            if (m_hStopEvent->IsSet())
                continue;
        }
        if (m_hSendEvent->IsSet())
            WritePending(lineEvents);
    }
}

void CSerialPort::EndRemoteBreakIfDue()
{
    const std::int64_t breakEnds = m_breakEndsAtMs.load();
    if (!breakEnds || QDeadlineTimer::current().deadline() < breakEnds)
        return;
    m_breakEndsAtMs = 0;
    std::lock_guard sync(m_sync);
    if (platform::Device *device = m_hComm.load()) {
        if (const int error = device->SetBreak(false))
            qCDebug(lcSerial, "WARNING: ending the break failed: error %d", error);
    }
}

void CSerialPort::ReportDeviceGone(int error)
{
    {
        std::lock_guard sync(m_sync);
        ClosePort();
    }
    // The owner may have closed or reopened the port meanwhile: then the
    // news is stale.
    if (m_hStopEvent->IsSet())
        return;
    static constexpr std::uint32_t kClosed[] = {WM_PORT_CLOSED};
    Notify({}, kClosed);
    if (!m_hStopEvent->IsSet() && m_pNotifyWnd->WantsDeviceGoneBox())
        ShowCommError("WaitCommEvent()", error, m_pNotifyWnd->DeviceGoneNote(error));
}

int CSerialPort::ReadAvailable(std::span<const std::uint32_t> lineEvents, std::size_t *count, bool oneBatch)
{
    *count = 0;
    platform::Device *device = m_hComm.load();
    if (!device)
        return 0;
    std::vector<std::uint8_t> &buffer = m_readBuffer;
    if (buffer.size() < kReadChunk)
        buffer.resize(kReadChunk);

    bool eventsSent = false;
    for (;;) {
        std::size_t waiting = 0;
        std::size_t got = 0;
        int error = 0;
        {
            // What was read ahead comes first.
            m_readTimes.clear();
            if (m_aheadCount > 0) {
                std::swap(buffer, m_aheadBuffer);
                std::swap(m_readTimes, m_aheadTimes);
                got = std::exchange(m_aheadCount, 0);
            }
            std::lock_guard sync(m_sync);
            error = device->InQueue(&waiting);
            // A tty hands out at most one line-discipline buffer (4 KiB) per
            // read: read again while there is room, so one hand-off carries
            // up to kReadChunk bytes.
            while (!error && waiting > 0 && got < buffer.size()) {
                std::size_t n = 0;
                error = device->Read(buffer.data() + got, buffer.size() - got, &n);
                if (n == 0)
                    break;
                got += n;
                m_readTimes.push_back({got, ReadMsecs()});
            }
            if (!error && got > 0)
                error = device->InQueue(&waiting);
        }
        if (got > 0) {
            // Everything read at once goes over in one hand-off; the line
            // events ride with the last one.
            const bool last = error || waiting == 0 || oneBatch || StopOrSendWaiting();
            *count += got;
            Notify({buffer.data(), got}, last ? lineEvents : std::span<const std::uint32_t>{}, 0, m_readTimes);
            eventsSent = eventsSent || last;
        }
        if (error) {
            if (DeviceGone(error))
                return error;
            ReportReadError(error);
            break;
        }
        if (got > 0)
            m_lastReadError = 0;
        if (got == 0 || (waiting == 0 && m_aheadCount == 0) || oneBatch || StopOrSendWaiting())
            break;
    }
    if (!eventsSent && !lineEvents.empty())
        Notify({}, lineEvents);
    // A port server tells its input lines among the data.
    if (const std::uint32_t reports = device->ModemReportCount(); reports != m_modemReports) {
        m_modemReports = reports;
        unsigned lines = 0;
        {
            std::lock_guard sync(m_sync);
            device->GetModemLines(&lines);
        }
        OnModemLinesChanged(lines);
    }
    return 0;
}

void CSerialPort::ReadAhead(int released, bool *quiet)
{
    using platform::kWaitReadable;
    platform::Device *device = m_hComm.load();
    if (m_aheadBuffer.size() < m_readBuffer.size())
        m_aheadBuffer.resize(m_readBuffer.size());
    const bool room = device && !*quiet && !m_bSuspended.load() && m_aheadCount < m_aheadBuffer.size();
    platform::WaitHandle handles[] = {
        {released, kWaitReadable, 0},
        {room ? device->fd() : -1, kWaitReadable, 0},
    };
    if (platform::WaitForHandles(handles, -1) <= 0 || handles[0].revents || !handles[1].revents)
        return;
    std::size_t got = 0;
    int error = 0;
    {
        std::lock_guard sync(m_sync);
        error = device->Read(m_aheadBuffer.data() + m_aheadCount, m_aheadBuffer.size() - m_aheadCount, &got);
    }
    m_aheadCount += got;
    if (got > 0)
        m_aheadTimes.push_back({m_aheadCount, ReadMsecs()});
    // An error, or a hang-up with nothing to read, is left to the next
    // regular read, which reports it; until then the device is not watched.
    if (error || got == 0)
        *quiet = true;
}

int CSerialPort::WriteAll(platform::Device *device, CWriteSource *source, std::uint64_t *written,
                          std::span<const std::uint32_t> lineEvents, bool *progressReported)
{
    using Clock = std::chrono::steady_clock;
    using platform::kWaitGone;
    using platform::kWaitReadable;
    using platform::kWaitWritable;
    // The time-outs bound how long the line may refuse bytes: the multiplier
    // per byte plus the constant, as the program has always kept them.
    const platform::CommTimeouts &timeouts = device->Timeouts();
    const bool bounded = timeouts.WriteTotalTimeoutMultiplier != 0 || timeouts.WriteTotalTimeoutConstant != 0;
    const long double budgetMs = static_cast<long double>(timeouts.WriteTotalTimeoutMultiplier) * source->Length()
                                 + timeouts.WriteTotalTimeoutConstant;
    const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<long long>(std::min<long double>(budgetMs, 1e15L)));
    const bool reading = (m_dwEventMask & EV_RXCHAR) != 0;
    auto nextProgress = Clock::now() + kProgressInterval;
    static constexpr std::uint32_t kProgress[] = {WM_PORT_PROGRESS};

    *written = 0;
    for (;;) {
        const std::span<const char> pending = source->Pending();
        if (pending.empty())
            break;
        std::size_t n = 0;
        int error = 0;
        {
            std::lock_guard sync(m_sync);
            error = device->WriteSome(pending.data(), pending.size(), &n);
        }
        if (error)
            return error;
        source->Written(n);
        *written += n;
        if (*written == source->Length())
            break;
        if (n > 0 && Clock::now() >= nextProgress) {
            Notify({}, kProgress, *written);
            *progressReported = true;
            nextProgress = Clock::now() + kProgressInterval;
        }
        // A piece gone out whole: the next one goes at once.
        if (n == pending.size())
            continue;
        // The output queue is full: the next piece of a file is read while
        // the line drains it, then the queue is tried again.
        if (source->ReadAhead())
            continue;

        // Still full: wait for room, for input and for a stop.
        int timeout = -1;
        if (bounded) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return ETIMEDOUT;
            timeout = static_cast<int>(std::min<long long>(left, INT_MAX));
        }
        platform::WaitHandle handles[] = {
            {m_waitHandles[0], kWaitReadable, 0},
            {device->fd(), static_cast<short>(kWaitWritable | (reading ? kWaitReadable : 0)), 0},
        };
        const int ready = platform::WaitForHandles(handles, timeout);
        if (ready < 0)
            return -ready;
        if (m_hStopEvent->IsSet())
            return ECANCELED;
        if (reading && (handles[1].revents & kWaitReadable)) {
            // Keep reading while writing: what the device answers meanwhile
            // would otherwise overflow the driver's small input buffer.
            std::size_t got = 0;
            if (const int readError = ReadAvailable(lineEvents, &got, true))
                return readError;
        } else if (handles[1].revents & kWaitGone) {
            return EIO;
        }
    }
    return 0;
}

bool CSerialPort::SendHeld() const
{
    const std::int64_t due = m_sendDueNs.load();
    return due != 0 && SteadyNs() < due;
}

void CSerialPort::WritePending(std::span<const std::uint32_t> lineEvents)
{
    std::uint64_t length = 0;
    std::unique_ptr<platform::FileSource> file;
    {
        // Take the slot's data; a send from now on fills the slot afresh.
        // One held back stays, its event set, until its time.
        std::lock_guard guard(m_sendLock);
        if (SendHeld())
            return;
        m_hSendEvent->Reset();
        if (!m_bSendQueued)
            return; // taken back
        m_bSendQueued = false;
        m_sendDueNs = 0;
        std::swap(m_pSendBuffer, m_writeBuffer);
        file = std::move(m_pSendFile);
        length = file ? m_nSendLength : std::min(m_nSendLength, m_writeBuffer.size());
    }
    // The written bytes are not kept once the write has ended.
    const auto release = qScopeGuard([this] { std::vector<char>().swap(m_writeBuffer); });
    CWriteSource source = file ? CWriteSource(file.get()) : CWriteSource(m_writeBuffer.data(), length);
    m_nWriteLength = length;
    m_overlapped.Offset = 0;
    m_overlapped.OffsetHigh = 0;

    std::uint64_t written = 0;
    bool progressReported = false;
    int error = EBADF; // no port: the attempt fails
    bool gone = false;
    if (platform::Device *device = m_hComm.load()) {
        error = 0;
        // Output is never purged here: a write returns once its bytes are
        // queued in the driver, not once they are on the line, so the queue
        // holds only what earlier sends handed over, still going out.
        if (m_dwEventMask & EV_RXCHAR) {
            // A terminal loses nothing it was sent: what has arrived goes to
            // the owner; what arrives from now on is read during the write.
            std::size_t got = 0;
            error = ReadAvailable({}, &got, true);
        } else {
            // Nobody reads this port's input: it is discarded, as ever.
            std::lock_guard sync(m_sync);
            device->PurgeInput();
        }
        if (!error)
            error = WriteAll(device, &source, &written, lineEvents, &progressReported);
        gone = DeviceGone(error);
    }
    // A file that turned out shorter has gone out whole when all it held has.
    m_nWriteLength = source.Length();
    if (source.ReadError())
        qCDebug(lcSerial, "WARNING: reading the file to send failed: error %d", source.ReadError());
    // A stop ends the thread without a word to the owner.
    if (error == ECANCELED)
        return;
    // A time-out is only traced; a vanished device is reported once, as
    // such, after the answer, which finds the port closed already.
    if (gone) {
        std::lock_guard sync(m_sync);
        ClosePort();
    } else if (error && error != ETIMEDOUT && !DeviceGone(error)) {
        ShowCommError("WriteFile()", error);
    }
    if (written != length)
        qCDebug(lcSerial, "WARNING: WriteFile() error.. Bytes Sent: %llu; Message Length: %llu",
                static_cast<unsigned long long>(written), static_cast<unsigned long long>(length));

    // A write that ended short, or whose progress was reported, says how far
    // it came at its end, so that the owner can tell it from one that went
    // out whole.
    static constexpr std::uint32_t kSent[] = {WM_PORT_SENT};
    static constexpr std::uint32_t kProgressSent[] = {WM_PORT_PROGRESS, WM_PORT_SENT};
    if (written != length || progressReported)
        Notify({}, kProgressSent, written);
    else
        Notify({}, kSent);
    if (gone)
        ReportDeviceGone(error);
}
