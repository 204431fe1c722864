#pragma once
// The common shape of the transfer protocols: a state machine over bytes with
// no I/O and no clock of its own. The owner
//   - calls Start(now) once, then feeds what the port received: Receive(bytes, now),
//   - writes what TakeOutput() gives (a streaming sender makes more each time
//     its last piece has been taken, so the owner's writing paces it),
//   - calls Tick(now) at NextDeadlineMs() (or at any time; early ticks do
//     nothing), with now in milliseconds on any steady clock,
//   - reads progress(), and status()/failure() once it is no longer Running.
// Cancel() ends it from our side: CAN×5 (CAN×8 for ZMODEM) and backspaces,
// which erase the CANs from a shell's line should the other side have
// stopped already.
#include "transfer/Files.h"
#include "transfer/Outcome.h"

#include <QByteArray>
#include <QtGlobal>

#include <span>

namespace transfer {

namespace byte {
inline constexpr char Soh = 0x01;
inline constexpr char Stx = 0x02;
inline constexpr char Eot = 0x04;
inline constexpr char Ack = 0x06;
inline constexpr char Bs = 0x08;
inline constexpr char Nak = 0x15;
inline constexpr char Can = 0x18;
inline constexpr char Sub = 0x1A;
inline constexpr char CrcStart = 'C';
} // namespace byte

// What our cancel sends: CAN×5 for XMODEM and YMODEM (two would do), CAN×8
// for ZMODEM, whose receivers want five in a row and some of which take the
// first as an ordinary byte; then as many backspaces.
QByteArray CancelSequence(Protocol protocol);

class Machine {
public:
    enum class Status { Running, Done, Failed };

    virtual ~Machine() = default;
    Machine(const Machine &) = delete;
    Machine &operator=(const Machine &) = delete;

    virtual void Start(qint64 nowMs) = 0;
    void Receive(std::span<const char> bytes, qint64 nowMs);
    void Tick(qint64 nowMs);
    // When Tick is next due; -1 when nothing is waited for.
    qint64 NextDeadlineMs() const;

    // The bytes to send now (empty: nothing yet).
    QByteArray TakeOutput();
    bool HasOutput() const { return !m_output.isEmpty(); }

    // Answers are held back this long after the bytes they answer (released
    // by Tick). lrzsz and others empty their input queue right after they
    // write; on a line without delay, as a pseudo-terminal is, an instant
    // answer can come before that and be thrown away, which costs a
    // timeout. On a real line the answer's own bytes take longer.
    void SetTurnaroundMs(qint64 ms) { m_turnaroundMs = ms; }
    static constexpr qint64 kDefaultTurnaroundMs = 1;

    void Cancel();

    Status status() const { return m_status; }
    bool IsRunning() const { return m_status == Status::Running; }
    const Failure &failure() const { return m_failure; }
    const Progress &progress() const { return m_progress; }

protected:
    explicit Machine(Protocol protocol) : m_protocol(protocol) { m_failure.protocol = protocol; }

    virtual void OnBytes(std::span<const char> bytes, qint64 nowMs) = 0;
    virtual void OnDeadline(qint64 nowMs) = 0;
    // The output has been taken: a streaming sender makes its next piece.
    virtual void OnOutputTaken() {}
    // The transfer failed or was cancelled: a receiver removes its partial file.
    virtual void OnFailed() {}

    void Send(QByteArrayView bytes) { m_output.append(bytes); }
    void Send(char c) { m_output.append(c); }
    // What the bytes being received have made this time goes out without
    // the turnaround's hold: the other side is known to read at once (a
    // sender's next block after the ACK of a data block, which senders of
    // every make send at once too). Held all the same once the line has
    // lost an answer (see HoldEveryAnswer).
    void AnswerAtOnce() { m_atOnce = !m_holdEvery; }
    // An answer sent at once was lost: a receiver that empties its input
    // right after it writes can be slowed down (a busy machine) until our
    // answer comes first. Every later answer of the transfer waits the
    // turnaround, which costs a little time but no more losses.
    void HoldEveryAnswer() { m_holdEvery = true; }
    qsizetype OutputSize() const { return m_output.size() + m_held.size(); }
    // Forgets what has not been taken yet (a ZMODEM sender sent back).
    void DropOutput()
    {
        m_output.clear();
        m_held.clear();
        m_releaseAt = -1;
    }
    void SetDeadline(qint64 atMs) { m_deadline = atMs; }
    void ClearDeadline() { m_deadline = -1; }
    void Succeed();
    // Ends with failure; tellPeer: send our cancel, so that the other side
    // does not wait for its own timeouts.
    void Fail(FailureKind kind, bool tellPeer, qint64 block = 0, int error = 0, const QByteArray &name = {});

    // A receiver's next file: the progress starts on it (the index-th of the
    // batch) and the sink opens it. False, failed and the sender told,
    // when the sink cannot.
    bool BeginFile(Sink *sink, const FileInfo &info, int index);

    Protocol protocol() const { return m_protocol; }
    Progress &progressRef() { return m_progress; }

private:
    void Hold(qsizetype from);
    void KeepOrder(qsizetype from);

    Protocol m_protocol;
    Status m_status = Status::Running;
    Failure m_failure;
    Progress m_progress;
    QByteArray m_output;
    QByteArray m_held; // answers not to be sent before m_releaseAt
    qint64 m_releaseAt = -1;
    qint64 m_turnaroundMs = kDefaultTurnaroundMs;
    bool m_atOnce = false;
    bool m_holdEvery = false;
    qint64 m_deadline = -1;
};

// Counts CAN bytes in a row: the other side cancels with two or more (XMODEM
// and YMODEM).
class CancelWatch {
public:
    // True when c completes a cancel.
    bool See(char c)
    {
        m_count = c == byte::Can ? m_count + 1 : 0;
        return m_count >= 2;
    }
    void Reset() { m_count = 0; }

private:
    int m_count = 0;
};

} // namespace transfer
