/*
 * Separates a received telnet stream into plain data and protocol commands, and builds the bytes
 * to be sent back. Decode walks the input through a small state machine whose state lasts between
 * calls; a finished option verb goes to Negotiate, a finished subnegotiation to
 * SubnegotiationEnded, which stores the server's answers for the getters. Nothing is sent here:
 * Start, Negotiate and the Append methods only add to the caller's buffer. Start comes first, so
 * that a later DO or WILL can be told as the answer to our own offer.
 */
#include "platform/remote/TelnetCodec.h"

#include <algorithm>
#include <cstring>

namespace platform {

using namespace telnet;

namespace {

// A subnegotiation longer than any the com port option knows is cut, so a
// broken server cannot make us hold an unbounded amount.
constexpr std::size_t kMaxSubnegotiation = 4096;

void AppendNegotiation(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t> *out)
{
    out->insert(out->end(), {IAC, verb, option});
}

} // namespace

TelnetCodec::TelnetCodec(bool comPort) : m_comPort(comPort) {}

bool TelnetCodec::WantLocal(std::uint8_t option) const
{
    // The com port option is wanted on our side only, so a server that says WILL to it is answered
    // with DONT.
    return option == kBinary || option == kSuppressGoAhead || (m_comPort && option == kComPort);
}

bool TelnetCodec::WantRemote(std::uint8_t option) const
{
    return option == kBinary || option == kSuppressGoAhead;
}

bool TelnetCodec::NegotiationSettled() const
{
    // Off counts as settled, whether refused or not yet asked, so this also holds before Start.
    // SUPPRESS-GO-AHEAD is not waited for.
    return m_local[kBinary] != OptionState::Asked && m_remote[kBinary] != OptionState::Asked && ComPortDecided();
}

void TelnetCodec::Start(std::vector<std::uint8_t> *out)
{
    for (const std::uint8_t option : {kBinary, kSuppressGoAhead, kComPort}) {
        // Only options that are Off are asked for: calling again repeats no offer that is pending
        // or accepted.
        if (WantLocal(option) && m_local[option] == OptionState::Off) {
            m_local[option] = OptionState::Asked;
            AppendNegotiation(WILL, option, out);
        }
        if (WantRemote(option) && m_remote[option] == OptionState::Off) {
            m_remote[option] = OptionState::Asked;
            AppendNegotiation(DO, option, out);
        }
    }
}

// Answers only what changes an option's state, so that two sides never
// bounce the same offer back and forth.
void TelnetCodec::Negotiate(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t> *out)
{
    // DO and DONT speak of our side of an option, WILL and WONT of the server's; each side has its
    // own state.
    const bool local = verb == DO || verb == DONT;
    const bool enable = verb == DO || verb == WILL;
    OptionState &state = local ? m_local[option] : m_remote[option];
    const bool wanted = local ? WantLocal(option) : WantRemote(option);
    if (enable) {
        if (state == OptionState::On)
            return;
        if (!wanted) {
            AppendNegotiation(local ? WONT : DONT, option, out);
            return;
        }
        // In state Asked the server's verb is the answer to our offer and gets no reply. From Off
        // it is the server's own offer, which must be agreed to: DO 0 is answered with WILL 0.
        if (state == OptionState::Off)
            AppendNegotiation(local ? WILL : DO, option, out);
        state = OptionState::On;
    } else {
        // Only the end of an option that was On is confirmed. A refusal of our offer (Asked) just
        // turns it Off.
        if (state == OptionState::On)
            AppendNegotiation(local ? WONT : DONT, option, out);
        state = OptionState::Off;
    }
}

void TelnetCodec::SubnegotiationEnded()
{
    if (m_sub.size() < 2 || m_sub[0] != kComPort)
        return;
    const std::uint8_t code = m_sub[1];
    const std::span<const std::uint8_t> value(m_sub.data() + 2, m_sub.size() - 2);
    // Lets through codes 100 to 112 only, which keeps Index within the arrays of 13 entries. Code
    // 101 becomes 1, SetBaudRate.
    if (code < kServerOffset || code >= kServerOffset + kComCommandCount)
        return;
    const auto command = static_cast<ComCommand>(code - kServerOffset);
    switch (command) {
    case ComCommand::NotifyModemState:
        if (!value.empty()) {
            m_modemState = value[0];
            ++m_modemStateCount;
        }
        break;
    case ComCommand::NotifyLineState:
        if (!value.empty()) {
            m_lineState = value[0];
            ++m_lineStateCount;
        }
        break;
    case ComCommand::FlowControlSuspend:
        m_suspended = true;
        break;
    case ComCommand::FlowControlResume:
        m_suspended = false;
        break;
    default:
        // An empty value is stored and counted too. The count rises even when the value is the
        // same as before, so a caller can tell a new answer from an old one.
        m_lastAnswer[Index(command)].assign(value.begin(), value.end());
        ++m_answerCount[Index(command)];
        break;
    }
}

std::size_t TelnetCodec::Decode(std::uint8_t *bytes, std::size_t length, std::vector<std::uint8_t> *out)
{
    std::size_t in = 0;
    // kept never passes in, so data moved to the front overwrites no byte still to be read. The
    // four bytes 65 255 255 66 become 65 255 66, and 3 is returned.
    std::size_t kept = 0;
    while (in < length) {
        if (m_state == State::Data) {
            // Runs of data are moved as a whole; only an IAC stops them.
            const auto *found = static_cast<const std::uint8_t *>(std::memchr(bytes + in, IAC, length - in));
            const std::size_t end = found ? static_cast<std::size_t>(found - bytes) : length;
            if (end > in) {
                // Until something has been taken out, the data already lies in its place. After
                // that the two ranges may overlap, hence memmove.
                if (kept != in)
                    std::memmove(bytes + kept, bytes + in, end - in);
                kept += end - in;
                in = end;
            }
            if (in < length) {
                m_state = State::Iac;
                ++in;
            }
            continue;
        }
        const std::uint8_t byte = bytes[in++];
        switch (m_state) {
        case State::Data:
            break;
        case State::Iac:
            if (byte == IAC) {
                bytes[kept++] = IAC; // a doubled IAC is one data byte
                m_state = State::Data;
            } else if (byte >= WILL && byte <= DONT) {
                m_verb = byte;
                m_state = State::Option;
            } else if (byte == SB) {
                m_sub.clear();
                m_state = State::Sub;
            } else {
                m_state = State::Data; // NOP, GA, and the rest: nothing to do
            }
            break;
        case State::Option:
            Negotiate(m_verb, byte, out);
            m_state = State::Data;
            break;
        case State::Sub:
            // Bytes past the limit are dropped, but the state stays Sub, so the rest of an
            // overlong subnegotiation does not leak into the data.
            if (byte == IAC)
                m_state = State::SubIac;
            else if (m_sub.size() < kMaxSubnegotiation)
                m_sub.push_back(byte);
            break;
        case State::SubIac:
            if (byte == IAC) {
                if (m_sub.size() < kMaxSubnegotiation)
                    m_sub.push_back(IAC);
                m_state = State::Sub;
            } else if (byte == SE) {
                SubnegotiationEnded();
                m_state = State::Data;
            } else {
                // A command inside a subnegotiation ends it broken; take
                // what it held and look at the command anew.
                SubnegotiationEnded();
                // The byte is read again as the one after an IAC: in 255 250 44 107 16 255 251 0
                // the 251 ends the subnegotiation and then counts as WILL. Stepping back stays
                // within the buffer, since this byte was read in this call.
                m_state = State::Iac;
                --in;
            }
            break;
        }
    }
    return kept;
}

void TelnetCodec::Escape(std::span<const std::uint8_t> data, std::vector<std::uint8_t> *out)
{
    out->reserve(out->size() + data.size());
    for (const std::uint8_t byte : data) {
        out->push_back(byte);
        if (byte == IAC)
            out->push_back(IAC);
    }
}

std::size_t TelnetCodec::DataSent(std::span<const std::uint8_t> data, std::size_t sent, bool *halfIac)
{
    // Walks the data at its escaped cost. For 1 255 2 with sent = 2, the 1 costs one byte and the
    // 255 would need two more, so the result is 1 and *halfIac is true; with sent = 3 it is 2 and
    // false. sent must not exceed the escaped length, or *halfIac comes out true without a split
    // IAC.
    std::size_t done = 0;
    std::size_t wire = 0;
    while (done < data.size()) {
        const std::size_t cost = data[done] == IAC ? 2 : 1;
        if (wire + cost > sent)
            break;
        wire += cost;
        ++done;
    }
    *halfIac = wire < sent;
    return done;
}

void TelnetCodec::AppendCommand(ComCommand command, std::span<const std::uint8_t> value, std::vector<std::uint8_t> *out)
{
    // Command codes end at 12 and cannot be mistaken for an IAC, so only the value needs escaping.
    out->insert(out->end(), {IAC, SB, kComPort, static_cast<std::uint8_t>(command)});
    Escape(value, out);
    out->insert(out->end(), {IAC, SE});
}

void TelnetCodec::AppendBaudRate(std::uint32_t baud, std::vector<std::uint8_t> *out)
{
    // Four bytes, highest first: 115200 goes out as 0 1 194 0.
    const std::uint8_t value[] = {static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
                                  static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)};
    AppendCommand(ComCommand::SetBaudRate, value, out);
}

} // namespace platform
