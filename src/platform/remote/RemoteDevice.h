#pragma once
#include "platform/Device.h"
#include "platform/PortSettings.h"
#include "platform/remote/RemoteAddress.h"
#include "platform/remote/RemoteConnect.h"
#include "platform/remote/TelnetCodec.h"

#include <QDeadlineTimer>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace platform {

// A serial port on another machine, reached over TCP: with RFC 2217 the
// line settings and control lines go to the server; over raw TCP they are
// kept here and have no effect on the far side. Each call returns 0 or an
// error number; not thread-safe (the engine serialises the calls, as for a
// local device).
class RemoteDevice final : public Device {
public:
    // Connects within kConnectTimeoutMs. With RFC 2217, negotiates BINARY
    // and SUPPRESS-GO-AHEAD both ways and the com port option, reads the
    // server's line settings, waiting at most kAnswerTimeoutMs for each, and
    // asks it to report every input line as it changes. A server that
    // neither takes nor refuses the com port option in that time is not
    // connected (NoAnswer); one that refuses it is (its settings then fail).
    // Null on failure: the reason in *failure, and in *error the system's
    // error when there is one, else EHOSTUNREACH. A cancelFd that is or
    // becomes readable ends the attempt at once (ECANCELED), and every
    // later wait for the server until SetCancelFd.
    static std::unique_ptr<RemoteDevice> Open(const RemoteAddress &address, int *error,
                                              ConnectFailure *failure = nullptr, int cancelFd = -1);
    ~RemoteDevice() override;

    const RemoteAddress &address() const { return m_address; }
    bool IsRfc2217() const { return m_address.kind == RemoteAddress::Kind::Rfc2217; }

    // The server reports its input lines among the data (NOTIFY-MODEMSTATE),
    // which Read takes in; the count grows with each report.
    bool LinesInData() const override { return true; }
    std::uint32_t ModemReportCount() const override { return m_codec.ModemStateCount(); }
    // Data bytes that came while an answer was awaited and wait here for
    // Read: the socket's readability does not announce them.
    bool HasPending() const override { return m_inputStart < m_input.size(); }
    // An event that, readable, cuts short every wait for the server
    // (ECANCELED); -1 for none.
    void SetCancelFd(int fd) override { m_cancelFd = fd; }

    // The line settings last confirmed by the server (over raw TCP: last set).
    // Only BaudRate, Parity, ByteSize and StopBits are written.
    int GetState(Dcb *dcb) const override;
    // Sends rate, data bits, parity and stop bits, flow control off, then
    // RTS on if asked; they count as applied only when every answer matches
    // the request. EINVAL when the server answers another value (or the Dcb
    // holds one the line cannot take), ETIMEDOUT when it does not answer in
    // kAnswerTimeoutMs, ENOTSUP when it refused the com port option; then
    // GetState still gives the settings applied before.
    int SetState(const Dcb &dcb) override;
    // A port server's flow control stays off; over raw TCP nothing reaches it.
    int SetFlowControl(FlowControl flow) override;
    // DTR and RTS as last set, and the input lines as the server last
    // reported them. Raw TCP carries no lines: ENOTTY, as a device without
    // modem lines gives, for them and for a break.
    int GetModemLines(unsigned *lines) const override;
    // Each line, and a break, by SET-CONTROL, confirmed as SetState's
    // settings are. A server that does not answer (ser2net on a
    // pseudo-terminal) or refused the com port option has no lines to drive
    // there: ENOTTY, as a local device without modem lines.
    int SetModemLines(unsigned lines, bool up) override;
    int SetBreak(bool on) override;
    // A socket has no such wait: whoever reads the data takes the reports.
    int WaitModemChange(unsigned) const override { return ENOTTY; }
    // What has come but not been read is dropped, here and in the socket,
    // then PURGE-DATA (both queues, or the receive queue) goes to the server
    // and its answer is waited for (at most kAnswerTimeoutMs); data that
    // comes before the answer is dropped too.
    int Purge() override;
    int PurgeInput() override;
    // Bytes that may be read: those kept here, and what the socket holds
    // (commands among them). EIO once the connection has gone (closed,
    // reset, or found dead by keep-alive), as for a tty that hung up.
    int InQueue(std::size_t *count) const override;
    // Data bytes only, commands taken out; *got is 0 when none are there now.
    // EIO once the server has closed the connection. EPROTO, from then on
    // for every call, once the server has made more replies wait for it
    // than any server needs (it negotiates without end and does not read):
    // the connection is not used again.
    int Read(void *buffer, std::size_t capacity, std::size_t *got) override;
    // Sends what fits now without waiting, an IAC doubled; a byte counts as
    // written only once all of its escaped form has gone to the socket.
    int WriteSome(const void *data, std::size_t length, std::size_t *written) override;

    // One control line by SET-CONTROL, the server's own answer as it comes:
    // ETIMEDOUT when it does not answer, ENOTSUP when it refused the com
    // port option; over raw TCP accepted here.
    int SetDtr(bool on);
    int SetRts(bool on);

private:
    struct Request {
        ComCommand command;
        std::vector<std::uint8_t> value;
    };
    RemoteDevice(int fd, RemoteAddress address);
    // Open's connection and negotiation; the reason in *failure.
    static std::unique_ptr<RemoteDevice> Connect(const RemoteAddress &address, ConnectFailure *failure,
                                                 int cancelFd);
    int Negotiate();
    // Which input lines the server reports (SET-MODEMSTATE-MASK, com::kModem* bits).
    int SetModemStateMask(std::uint8_t mask);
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

    int m_cancelFd = -1;
    RemoteAddress m_address;
    TelnetCodec m_codec;
    Dcb m_dcb;
    unsigned m_outputLines = kLineDtr | kLineRts; // DTR and RTS, as last set
    std::vector<std::uint8_t> m_out;     // escaped bytes and commands not yet sent
    std::size_t m_owed = 0;              // data bytes whose escaped form m_out completes
    std::vector<std::uint8_t> m_escaped; // scratch for WriteSome
    std::vector<std::uint8_t> m_input;   // data bytes read ahead
    std::size_t m_inputStart = 0;
    int m_broken = 0; // EPROTO once the server made too much wait for it
};

} // namespace platform
