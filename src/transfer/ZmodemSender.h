#pragma once
// Sending with ZMODEM: ZRQINIT, then for each file ZFILE and its data as
// ZDATA with CRC-32 subpackets (CRC-16 when the receiver lacks CANFC32),
// streamed as fast as the owner takes them, from wherever the receiver's
// ZRPOS asks; ZEOF; at the end ZFIN and "OO". Escapes what the receiver's
// ZRINIT asks for (ESCCTL: every control byte).
#include "transfer/Files.h"
#include "transfer/Machine.h"
#include "transfer/ZmodemFrame.h"

#include <vector>

namespace transfer {

class ZmodemSender : public Machine {
public:
    // files: not owned, must outlive the machine.
    explicit ZmodemSender(std::vector<Source *> files);

    void Start(qint64 nowMs) override;

    bool usesCrc32() const { return m_crc32; }
    bool escapesControls() const { return m_escapeControls; }

private:
    enum class State { WaitInit, WaitPosition, Streaming, WaitEofAnswer, WaitFin };

    void OnBytes(std::span<const char> bytes, qint64 nowMs) override;
    void OnDeadline(qint64 nowMs) override;
    void OnOutputTaken() override;

    void OnHeader(const zmodem::Header &header, qint64 nowMs);
    void NextFile(qint64 nowMs);
    void SendFile(qint64 nowMs);
    void SendFrom(quint32 position, qint64 nowMs);
    void Fill();
    void SendFin(qint64 nowMs);
    void Repeat(qint64 nowMs); // the last header (and its subpacket) again
    void SendHeaderAndWait(const QByteArray &bytes, State state, qint64 nowMs);

    std::vector<Source *> m_files;
    std::size_t m_fileIndex = 0;
    Source *m_source = nullptr;
    State m_state = State::WaitInit;
    zmodem::Reader m_reader;
    zmodem::Escaper m_escaper;
    bool m_crc32 = false;
    bool m_escapeControls = false;
    qint64 m_startUntil = 0;
    qint64 m_size = 0;
    qint64 m_offset = 0; // the next byte to send
    qint64 m_lastPosition = -1; // of the last ZRPOS
    QByteArray m_last; // what Repeat() sends
    int m_tries = 0;
    bool m_armDeadline = false; // the next Tick starts the wait for the answer to ZEOF
};

} // namespace transfer
