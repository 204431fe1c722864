#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform {

// Telnet with the com port control option (RFC 2217), without a socket:
// bytes received go in, data bytes and the server's answers come out; what
// is to be sent is appended to a buffer the caller sends.
namespace telnet {
inline constexpr std::uint8_t SE = 240, NOP = 241, SB = 250, WILL = 251, WONT = 252, DO = 253, DONT = 254, IAC = 255;
inline constexpr std::uint8_t kBinary = 0, kSuppressGoAhead = 3, kComPort = 44;
} // namespace telnet

// The com port option's commands as the client sends them; the server
// answers each with its code + kServerOffset.
enum class ComCommand : std::uint8_t {
    Signature = 0,
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
    NotifyLineState = 6,
    NotifyModemState = 7,
    FlowControlSuspend = 8,
    FlowControlResume = 9,
    SetLineStateMask = 10,
    SetModemStateMask = 11,
    PurgeData = 12,
};
inline constexpr std::uint8_t kServerOffset = 100;
inline constexpr std::size_t kComCommandCount = 13;

// Values of SET-PARITY, SET-STOPSIZE, SET-CONTROL and PURGE-DATA.
namespace com {
inline constexpr std::uint8_t kParityNone = 1, kParityOdd = 2, kParityEven = 3, kParityMark = 4, kParitySpace = 5;
inline constexpr std::uint8_t kStopOne = 1, kStopTwo = 2, kStopOneAndHalf = 3;
inline constexpr std::uint8_t kFlowNone = 1, kBreakOn = 5, kBreakOff = 6, kDtrOn = 8, kDtrOff = 9, kRtsOn = 11,
                              kRtsOff = 12;
inline constexpr std::uint8_t kPurgeReceive = 1, kPurgeTransmit = 2, kPurgeBoth = 3;
// NOTIFY-MODEMSTATE bits.
inline constexpr std::uint8_t kModemCd = 0x80, kModemRi = 0x40, kModemDsr = 0x20, kModemCts = 0x10;
} // namespace com

class TelnetCodec {
public:
    // One state per option and side: off, asked for by us, on.
    enum class OptionState : std::uint8_t { Off, Asked, On };

    // comPort: offer the com port option (RFC 2217) besides BINARY and
    // SUPPRESS-GO-AHEAD both ways.
    explicit TelnetCodec(bool comPort = true);

    // Our offers, to be sent first; appended to *out.
    void Start(std::vector<std::uint8_t> *out);

    // Decodes received bytes in place: the data bytes end up at the front
    // and their count is returned. Commands, answers and notifications are
    // taken in; replies to the server's negotiation are appended to *out.
    // A command split over any number of calls is put together again.
    std::size_t Decode(std::uint8_t *bytes, std::size_t length, std::vector<std::uint8_t> *out);

    // Appends data with every IAC doubled.
    static void Escape(std::span<const std::uint8_t> data, std::vector<std::uint8_t> *out);
    // How many bytes of data went out whole when the first `sent` bytes of
    // its escaped form did; *halfIac when the last of them is the first half
    // of a doubled IAC, whose data byte is then not counted.
    static std::size_t DataSent(std::span<const std::uint8_t> data, std::size_t sent, bool *halfIac);
    // Appends IAC SB COM-PORT-OPTION command value IAC SE, IACs in the value doubled.
    static void AppendCommand(ComCommand command, std::span<const std::uint8_t> value, std::vector<std::uint8_t> *out);
    static void AppendBaudRate(std::uint32_t baud, std::vector<std::uint8_t> *out); // 0: ask for the current one

    // Where negotiation stands.
    OptionState Local(std::uint8_t option) const { return m_local[option]; }   // we WILL
    OptionState Remote(std::uint8_t option) const { return m_remote[option]; } // the server WILL
    // The server has said DO or DONT to the com port option (or we never offered it).
    bool ComPortDecided() const { return m_local[telnet::kComPort] != OptionState::Asked; }
    bool ComPortAccepted() const { return m_local[telnet::kComPort] == OptionState::On; }
    // BINARY both ways (or refused) and the com port option decided.
    bool NegotiationSettled() const;

    // The server's answers: how many came for each client command, and the
    // value of the latest.
    std::uint32_t AnswerCount(ComCommand command) const { return m_answerCount[Index(command)]; }
    const std::vector<std::uint8_t> &LastAnswer(ComCommand command) const { return m_lastAnswer[Index(command)]; }
    // From NOTIFY-MODEMSTATE and NOTIFY-LINESTATE; counts tell news apart.
    std::uint8_t ModemState() const { return m_modemState; }
    std::uint32_t ModemStateCount() const { return m_modemStateCount; }
    std::uint8_t LineState() const { return m_lineState; }
    std::uint32_t LineStateCount() const { return m_lineStateCount; }
    // FLOWCONTROL-SUSPEND received and not yet resumed: the server wants no data.
    bool Suspended() const { return m_suspended; }

private:
    enum class State : std::uint8_t { Data, Iac, Option, Sub, SubIac };
    static std::size_t Index(ComCommand command) { return static_cast<std::size_t>(command); }
    void Negotiate(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t> *out);
    void SubnegotiationEnded();
    bool WantLocal(std::uint8_t option) const;
    bool WantRemote(std::uint8_t option) const;

    bool m_comPort;
    State m_state = State::Data;
    std::uint8_t m_verb = 0;
    std::vector<std::uint8_t> m_sub; // option code and its bytes, IACs undone
    std::array<OptionState, 256> m_local{};
    std::array<OptionState, 256> m_remote{};
    std::array<std::uint32_t, kComCommandCount> m_answerCount{};
    std::array<std::vector<std::uint8_t>, kComCommandCount> m_lastAnswer;
    std::uint8_t m_modemState = 0;
    std::uint32_t m_modemStateCount = 0;
    std::uint8_t m_lineState = 0;
    std::uint32_t m_lineStateCount = 0;
    bool m_suspended = false;
};

} // namespace platform
