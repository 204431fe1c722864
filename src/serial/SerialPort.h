#pragma once
#include "serial/Handoff.h"
#include "serial/LineWatch.h"
#include "serial/PortMessages.h"
#include "serial/PortConnector.h"
#include "serial/PortOwner.h"

#include "platform/Device.h"
#include "platform/DeviceInfo.h"
#include "platform/Event.h"
#include "platform/FileSource.h"
#include "platform/PortSettings.h"
#include "platform/PortTarget.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

class CWriteSource;

// The serial port engine: owns one port, its events and its send buffer, and
// while the port is monitored one worker thread that reads, writes and reports
// to the owner. Every public operation runs on the owner's thread.
class CSerialPort {
public:
    CSerialPort();
    virtual ~CSerialPort();
    CSerialPort(const CSerialPort &) = delete;
    CSerialPort &operator=(const CSerialPort &) = delete;

    // Stops a running monitor thread, opens COM<portnr> and configures it.
    // False when the port cannot be opened (nothing is shown then) or there
    // is no owner; a failing configuration step gives the box of
    // ShowCommError, queued to come up once this has returned (so that the
    // port is read while it is up), and still gives true. The send buffer,
    // port number and mask are taken over either way. Safe to call from
    // anywhere on the owner's thread, a notification or a box included.
    bool Initialise(CPortOwner *pPortOwner, unsigned portnr, int baud, char parity, int databits,
                    int stopbits, std::uint32_t dwCommEvents, int sendBufferSize);

    enum class OpenResult { Failed, Opened, Connecting };
    // Initialise for an owner that must not wait on the network. A local
    // tty (or an address that is not valid) is opened here and now, exactly
    // as Initialise does it: Opened or Failed. A port server's port is
    // connected, negotiated and set up on a thread of its own: Connecting,
    // at once; the outcome comes to the owner as WM_PORT_OPENED once it is
    // known. A port server's port whose settings could not be applied is
    // not open. A later Initialise or BeginInitialise, StopMonitor or the
    // engine's end cancels the attempt at once, and no WM_PORT_OPENED comes
    // for it.
    OpenResult BeginInitialise(CPortOwner *pPortOwner, unsigned portnr, int baud, char parity, int databits,
                               int stopbits, std::uint32_t dwCommEvents, int sendBufferSize);
    // A port server's port is being opened: from BeginInitialise's
    // Connecting until its WM_PORT_OPENED or its cancelling.
    bool Connecting() const { return m_connector.Busy(); }
    // The engine holds an open port: from an Initialise that opened it
    // until it is closed (a stop, a device gone, the next Initialise).
    bool IsOpen() const { return m_hComm.load() != nullptr; }
    // Starts the monitor thread on the open port (a thread told to stop is
    // let finish first; one still monitoring is kept). False when no port is
    // open or the thread cannot be created.
    bool StartMonitor();
    // Holds the monitor thread at its next wait (only a stop is then served).
    bool SuspendMonitor();
    bool ResumeMonitor();
    // Asks the monitor thread to close the port and end, ending a write in
    // progress; does not wait. Cancels a port server's port being opened.
    void StopMonitor();

    // Hand data to the monitor thread, replacing what it has not begun to
    // write; they copy it once and do not wait, whatever its length. The
    // buffer grows to fit longer data. Nothing happens without an open port,
    // without data, or with a count no buffer can have (a negative one
    // converted, say) or the system cannot give.
    void SendText(const char *text);
    void SendBytes(const void *bytes, std::size_t count);
    // SendBytes, but the monitor thread writes them not before `due` (at
    // once when it has passed), keeping the time itself: no hand-off between
    // threads lies between the moment and the write. Until then a send
    // replaces them, as it would any send not begun, and so does a stop.
    void SendBytesAt(const void *bytes, std::size_t count, std::chrono::steady_clock::time_point due);
    // Takes back what SendBytesAt handed over and is not yet being written:
    // true when it did (no WM_PORT_SENT comes for it then), false when
    // there was nothing held, or the write has begun.
    bool TakeBackHeldSend();
    // The same for a file, which the monitor thread reads piece by piece as
    // the line takes it, up to the length it had when it was opened; the
    // send buffer is not used. Nothing happens without a file or a port.
    void SendFile(std::unique_ptr<platform::FileSource> file);
    // How many bytes the write under way or last ended sets out to send: the
    // count handed over, or less when a file turned out shorter than its
    // length. For the owner, in the notifications of that write.
    std::uint64_t GetWriteLength() const { return m_nWriteLength.load(); }

    // Why the last Initialise could not open its port (problem None when it could).
    platform::OpenFailure GetOpenFailure() const;
    // What the last Initialise resolved COMn to: a device path or a port
    // server's address (Kind::None: nothing, or never initialised).
    const platform::PortTarget &GetTarget() const { return m_target; }
    // The /dev/serial/by-id name of the device the last Initialise opened
    // (empty: none, or it has none): which device it was, once it is gone.
    const std::string &GetDeviceById() const { return m_strDeviceById; }

    platform::Dcb GetPortDcb() const { return m_portDcb; }
    std::uint32_t GetEventMask() const { return m_dwEventMask; }
    int GetSendBufferSize() const { return m_nSendBufferSize; }

    // The modem lines. Safe to call while the monitor thread runs; each
    // returns 0 or an error number and shows nothing: EBADF when no port is
    // open, one for which platform::NoModemLines() holds when the device
    // has no modem lines.
    // The lines (platform::ModemLine bits) as they are now.
    int GetModemLines(unsigned *lines);
    // Raises (up) or lowers DTR or RTS (platform::kLineDtr, kLineRts).
    int SetModemLine(unsigned line, bool up);
    // A break of platform::kBreakMs on the monitored port; returns once it
    // has begun, and the line thread ends it (or a stop does, early).
    int SendBreak();
    // DTR and RTS are raised at every Initialise unless lowered here.
    void SetLowerAtOpen(bool dtr, bool rts);
    // Kept for every later Initialise, and applied to the open port at once:
    // the error when the device would not take it (its flow control is then
    // as it was), 0 when it did or no port is open.
    int SetFlowControl(platform::FlowControl flow);
    platform::FlowControl GetFlowControl() const { return m_flowControl; }

    // The engine's error box for a failed system call, with the system's text
    // for `error` and `note` beneath it (without one, the owner's
    // CommErrorNote). On the owner's thread it is shown at
    // once. From the monitor thread it is queued: shown from the owner's
    // event loop after the hand-off that carries it has returned, so that the
    // thread goes on reading (and a lost device is reopened) while it is up.
    // Queued boxes come up one after another, an identical one still waiting
    // only once, and are dropped with the engine.
    void ShowCommError(const char *function, int error, const QString &note = QString());

    // Owner's thread: runs the notification the monitor thread is waiting to
    // hand over, if any (see CPortOwner::WakeOwner).
    // Delivers the latest change of the modem lines and the outcome of
    // BeginInitialise's connecting as well.
    void ServeNotifications();

private:
    struct Overlapped {
        std::uint32_t Offset = 0;
        std::uint32_t OffsetHigh = 0;
        int hEvent = -1; // the port itself: readable is its comm event
    };

    std::size_t m_nSendLength = 1; // guarded by m_sendLock
    bool m_bSendQueued = false;    // the slot holds a send not yet taken; guarded by m_sendLock
    // When the slot's send is due (steady clock, ns; 0: at once). Written
    // under m_sendLock, read by the monitor thread to time its wait.
    std::atomic<std::int64_t> m_sendDueNs{0};
    // Monitor thread: the send is held back until its time.
    bool SendHeld() const;

    // Non-null exactly while the engine holds an open port.
    std::atomic<platform::Device *> m_hComm{nullptr};
    // The tests' one way to the device itself.
    friend platform::Device *EngineDevice(const CSerialPort &port);
    std::thread m_pThread;
    std::mutex m_sync;
    std::atomic<bool> m_bMonitorRunning{false};
    std::unique_ptr<platform::Event> m_hSendEvent;
    std::unique_ptr<platform::Event> m_hStopEvent;
    std::array<int, 3> m_waitHandles{-1, -1, -1}; // stop, comm event, send: lowest index wins
    Overlapped m_overlapped;
    platform::CommTimeouts m_timeouts;
    platform::Dcb m_portDcb;
    CPortOwner *m_pNotifyWnd = nullptr;
    unsigned m_nPort = 0;
    std::vector<char> m_pSendBuffer; // the one slot, guarded by m_sendLock
    std::unique_ptr<platform::FileSource> m_pSendFile; // or a file in the slot, guarded by m_sendLock
    std::uint32_t m_dwEventMask = 0;
    int m_nSendBufferSize = 0;

    std::mutex m_sendLock;
    std::vector<char> m_writeBuffer; // the monitor thread's copy while it writes
    std::atomic<std::uint64_t> m_nWriteLength{0};
    std::vector<std::uint8_t> m_readBuffer;
    std::vector<ReadTime> m_readTimes; // when m_readBuffer's bytes were read
    // Read while the owner was still busy with the previous bytes; handed
    // over before anything read later. The monitor thread's own.
    std::vector<std::uint8_t> m_aheadBuffer;
    std::size_t m_aheadCount = 0;
    std::vector<ReadTime> m_aheadTimes;
    int m_lastReadError = 0;
    platform::PortTarget m_target;
    std::string m_strDeviceById;
    int m_nOpenError = 0; // the monitor thread's: shown once until a read succeeds
    // When the monitor thread is to end a port server's break (steady clock,
    // ms; 0: no break on). A tty's break is the line watch's.
    std::atomic<std::int64_t> m_breakEndsAtMs{0};
    void EndRemoteBreakIfDue();
    platform::ConnectFailure m_connectFailure; // why the last remote port was not reached
    std::uint32_t m_modemReports = 0; // the monitor thread's: a remote port's line reports seen
    std::unique_ptr<platform::Event> m_hWakeEvent; // re-reads m_bSuspended
    std::atomic<bool> m_bSuspended{false};
    CHandoff m_handoff;
    // The engine's boxes waiting to be shown on the owner's thread.
    struct BoxQueue;
    std::shared_ptr<BoxQueue> m_boxes;
    QString CommErrorText(const char *function, int error) const;
    // `note`, or without one the owner's CommErrorNote. Owner's thread.
    QString NoteFor(const char *function, int error, const QString &note) const;
    // Follows the modem lines while the port is monitored; started by
    // StartMonitor, stopped by ClosePort. Its thread leaves the latest lines
    // here and has the owner serve them.
    CLineWatch m_lineWatch{[this](unsigned lines) { OnModemLinesChanged(lines); }};
    std::atomic<unsigned> m_modemLines{0};
    std::atomic<bool> m_bModemLinesChanged{false};
    bool m_bLowerDtrAtOpen = false;
    bool m_bLowerRtsAtOpen = false;
    platform::FlowControl m_flowControl = platform::FlowControl::None;

    // The line thread: a change of the modem lines.
    void OnModemLinesChanged(unsigned lines);

    // Opens a port server's port for BeginInitialise; its thread wakes the
    // owner when done.
    CPortConnector m_connector;
    // Initialise's first half, on the owner's thread: the monitor thread
    // ended, an opening under way cancelled, the events, send buffer, port
    // number and mask taken over, the port closed and COMn resolved. False
    // without an owner or events.
    bool PrepareOpen(CPortOwner *pPortOwner, unsigned portnr, std::uint32_t dwCommEvents, int sendBufferSize);
    PortRequest MakeRequest(int baud, char parity, int databits, int stopbits) const;
    // The second half: the outcome taken over, a local tty's failed step
    // shown. True when the port is open.
    bool FinishOpen(PortSetup setup);

    // The monitor thread's procedure; returns its exit code, 100, on stop.
    unsigned MonitorThread();
    // Reads what is waiting in batches and hands each over, lineEvents with
    // the last; stops early when a stop or a send waits, so that neither
    // starves under a flood; with oneBatch, after one batch whatever waits.
    // Other read errors are shown once each. Returns 0, or the error with
    // which the device went away; *count: bytes read.
    int ReadAvailable(std::span<const std::uint32_t> lineEvents, std::size_t *count, bool oneBatch = false);
    // Writes the send buffer, reading all the while and reporting how far it
    // has come (WM_PORT_PROGRESS), and answers with WM_PORT_SENT; a stop ends
    // it at once, without an answer.
    void WritePending(std::span<const std::uint32_t> lineEvents);

    bool OnMonitorThread() const;
    void MarkMonitorThread() const;
    void WaitForMonitorEnd();
    // Ends the line thread and closes the port; under m_sync whenever the
    // monitor thread or the owner may be using the port.
    void ClosePort();
    // Hands a notification to the owner and waits until it has run; with
    // received bytes, reads on meanwhile (ReadAhead).
    void Notify(std::span<const std::uint8_t> received, std::span<const std::uint32_t> messages,
                std::uint64_t written = 0, std::span<const ReadTime> readTimes = {});
    // Monitor thread, while a hand-off waits: reads what arrives into
    // m_aheadBuffer until `released` is readable.
    void ReadAhead(int released, bool *quiet);
    bool StopOrSendWaiting() const;
    void ReportReadError(int error);
    // Monitor thread: the device has gone away with `error`. The port is
    // closed, the owner told (WM_PORT_CLOSED) and then shown the box, so
    // that it can act while the box is up; both are left out once the owner
    // has stopped the thread itself, the box when the owner wants none.
    void ReportDeviceGone(int error);
    int WriteAll(platform::Device *device, CWriteSource *source, std::uint64_t *written,
                 std::span<const std::uint32_t> lineEvents, bool *progressReported);
    void StoreSend(const void *data, std::size_t length, bool terminate, std::int64_t dueNs = 0);
};
