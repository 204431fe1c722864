#pragma once
#include "PortSettings.h"
#include "RemoteAddress.h"
#include "RemoteConnect.h"
#include "SerialDevice.h"
#include "TelnetCodec.h"

#include <QDeadlineTimer>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace platform {

// A serial port on another machine, reached over TCP: with RFC 2217 the
// line settings and control lines go to the server; over raw TCP they are
// kept here and have no effect on the far side. The same calls as
// SerialDevice, each returning 0 or an error number; not thread-safe (the
// engine serialises the calls, as for a local device).
class RemoteDevice {
public:
    // Connects within kConnectTimeoutMs. With RFC 2217, negotiates BINARY
    // and SUPPRESS-GO-AHEAD both ways and the com port option, and reads the
    // server's line settings, waiting at most kAnswerTimeoutMs for each; a
    // server that neither takes nor refuses the com port option in that
    // time is not connected (NoAnswer); one that refuses it is (its
    // settings then fail). Null on failure, the reason in *failure.
    // A cancelFd that is or becomes readable ends the attempt at once
    // (ECANCELED), and every later wait for the server until SetCancelFd.
    static std::unique_ptr<RemoteDevice> Open(const RemoteAddress &address, ConnectFailure *failure,
                                              int cancelFd = -1);
    ~RemoteDevice();
    RemoteDevice(const RemoteDevice &) = delete;
    RemoteDevice &operator=(const RemoteDevice &) = delete;

    // The socket: readable when bytes or a hang-up have come (see HasPending).
    int fd() const { return m_fd; }
    const RemoteAddress &address() const { return m_address; }
    bool IsRfc2217() const { return m_address.kind == RemoteAddress::Kind::Rfc2217; }

    int SetTimeouts(const CommTimeouts &timeouts);
    const CommTimeouts &Timeouts() const { return m_timeouts; }
    int SetMask(std::uint32_t mask);
    std::uint32_t Mask() const { return m_mask; }
    // The line settings last confirmed by the server (over raw TCP: last set).
    // Only BaudRate, Parity, ByteSize and StopBits are written.
    int GetState(Dcb *dcb) const;
    // Sends rate, data bits, parity and stop bits, flow control off, then
    // RTS on if asked; they count as applied only when every answer matches
    // the request. EINVAL when the server answers another value (or the Dcb
    // holds one the line cannot take), ETIMEDOUT when it does not answer in
    // kAnswerTimeoutMs, ENOTSUP when it refused the com port option; then
    // GetState still gives the settings applied before.
    int SetState(const Dcb &dcb);
    // What has come but not been read is dropped, here and in the socket,
    // then PURGE-DATA (both queues, or the receive queue) goes to the server
    // and its answer is waited for (at most kAnswerTimeoutMs); data that
    // comes before the answer is dropped too.
    int Purge();
    int PurgeInput();
    // Bytes that may be read: those kept here, and what the socket holds
    // (commands among them). EIO once the connection has gone (closed,
    // reset, or found dead by keep-alive), as for a tty that hung up.
    int InQueue(std::size_t *count) const;
    // Data bytes only, commands taken out; *got is 0 when none are there now.
    // EIO once the server has closed the connection. EPROTO, from then on
    // for every call, once the server has made more replies wait for it
    // than any server needs (it negotiates without end and does not read):
    // the connection is not used again.
    int Read(void *buffer, std::size_t capacity, std::size_t *got);
    // Sends what fits now without waiting, an IAC doubled; a byte counts as
    // written only once all of its escaped form has gone to the socket.
    int WriteSome(const void *data, std::size_t length, std::size_t *written);

    // Control lines by SET-CONTROL, each confirmed as SetState's settings are;
    // over raw TCP accepted here.
    int SetDtr(bool on);
    int SetRts(bool on);
    int SetBreak(bool on);
    // Which input lines the server reports (SET-MODEMSTATE-MASK), and the
    // last it reported (com::kModem* bits).
    int SetModemStateMask(std::uint8_t mask);
    std::uint8_t ModemState() const { return m_codec.ModemState(); }
    // Grows with each NOTIFY-MODEMSTATE, which Read takes in without data.
    std::uint32_t ModemStateCount() const { return m_codec.ModemStateCount(); }

    // Data bytes that came while an answer was awaited and wait here for
    // Read: the socket's readability does not announce them.
    bool HasPending() const { return m_inputStart < m_input.size(); }

    // An event that, readable, cuts short every wait for the server
    // (ECANCELED); -1 for none.
    void SetCancelFd(int fd) { m_cancelFd = fd; }

private:
    struct Request {
        ComCommand command;
        std::vector<std::uint8_t> value;
    };
    RemoteDevice(int fd, RemoteAddress address);
    int Negotiate();
    // Sends the requests (one per command at most) and waits until every one
    // is answered with its own value (query: with any value); EINVAL when
    // one was answered otherwise, ETIMEDOUT when one was not, by the
    // deadline. The latest answers are in *answers, in the order of the requests.
    int Exchange(const std::vector<Request> &requests, std::vector<std::vector<std::uint8_t>> *answers = nullptr,
                 bool query = false);
    int Control(std::uint8_t value);
    // Sends what waits in m_out as far as the socket takes it now.
    int FlushOut();
    // Waits until the deadline for input or room, reads and decodes what has
    // come (data kept for Read), sends what waits.
    int Pump(const QDeadlineTimer &deadline);
    // Takes the commands out of bytes received, in place; *data data bytes remain.
    int Decode(std::uint8_t *bytes, std::size_t length, std::size_t *data);
    void DropInput();
    // Drops the data kept here and what the socket holds now.
    int DropReceived();
    int PurgeServer(std::uint8_t queues);

    int m_fd;
    int m_cancelFd = -1;
    RemoteAddress m_address;
    TelnetCodec m_codec;
    CommTimeouts m_timeouts;
    std::uint32_t m_mask = 0;
    Dcb m_dcb;
    std::vector<std::uint8_t> m_out;     // escaped bytes and commands not yet sent
    std::size_t m_owed = 0;              // data bytes whose escaped form m_out completes
    std::vector<std::uint8_t> m_escaped; // scratch for WriteSome
    std::vector<std::uint8_t> m_input;   // data bytes read ahead
    std::size_t m_inputStart = 0;
    int m_broken = 0; // EPROTO once the server made too much wait for it
};

} // namespace platform
