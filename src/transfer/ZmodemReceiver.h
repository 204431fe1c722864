#pragma once
// Receiving with ZMODEM: ZRINIT (full duplex, overlapped I/O, CRC-32), the
// files the sender names, each from ZFILE to ZEOF, a ZRPOS from where the
// data stopped making sense after any error; ZFIN answered, "OO" awaited.
#include "transfer/Files.h"
#include "transfer/Machine.h"
#include "transfer/ZmodemFrame.h"

#include <vector>

namespace transfer {

class ZmodemReceiver : public Machine {
public:
    // sink: not owned, must outlive the machine. escapeControls: ask the
    // sender to escape every control byte (links that eat some).
    explicit ZmodemReceiver(Sink *sink, bool escapeControls = false);

    void Start(qint64 nowMs) override;

    // The files received whole, as their senders described them.
    const std::vector<FileInfo> &files() const { return m_files; }

private:
    enum class State { WaitFile, FileInfo, WaitData, Data, WaitOverAndOut };

    void OnBytes(std::span<const char> bytes, qint64 nowMs) override;
    void OnDeadline(qint64 nowMs) override;
    void OnFailed() override;

    void OnHeader(const zmodem::Header &header, qint64 nowMs);
    void OnData(qint64 nowMs);
    void OnBadData(qint64 nowMs);
    void SendInit(qint64 nowMs);
    // Asks for the data from what we have; counts the tries at one position.
    void AskFrom(qint64 nowMs);
    void Answer(const zmodem::Header &header, State state, qint64 nowMs);

    Sink *m_sink;
    quint8 m_flags;
    State m_state = State::WaitFile;
    zmodem::Reader m_reader;
    bool m_readingInit = false; // the subpacket of a ZSINIT
    qint64 m_startUntil = 0;
    bool m_started = false; // the sender has been heard
    bool m_fileOpen = false;
    FileInfo m_current;
    qint64 m_written = 0;
    qint64 m_askedAt = -1; // the position of our last ZRPOS
    int m_tries = 0;
    int m_overAndOut = 0; // the 'O's of "OO" seen
    QByteArray m_last; // our last header, for repeating it
    std::vector<FileInfo> m_files;
};

} // namespace transfer
