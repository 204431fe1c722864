/*
 * Runs a command's steps in order without blocking the thread. Advance loops over steps that
 * complete at once and returns where one has to wait; the timer or received bytes then raise
 * m_index and call it again. Every run ends through Finish, which stops the timers and reports the
 * step reached. During a wait the next step may be handed over ahead with its due time, and
 * Advance then asks for the outcome instead of sending it.
 */
#include "SequenceRunner.h"

#include <algorithm>
#include <utility>

namespace commands {

SequenceRunner::SequenceRunner(Encoder encoder, const QByteArray &codePage, Sink sink, QObject *parent)
    : QObject(parent), m_encoder(std::move(encoder)), m_sink(std::move(sink)), m_matcher(codePage)
{
    m_timeout.setTimerType(Qt::PreciseTimer);
    m_timeout.setSingleShot(true);
    connect(&m_timer, &platform::PreciseTimer::timeout, this, &SequenceRunner::OnTimer);
    connect(&m_timeout, &QTimer::timeout, this, [this] { Finish(End::TimedOut); });
}

// Splits a step into the chunks to send, each with the pause that follows it. Bad hexadecimal
// gives no pieces and a reason in *why; an empty paced text gives no pieces and no reason.
std::vector<SequenceRunner::Piece> SequenceRunner::Pieces(const Step &step, const Pacing &pacing,
                                                           const Encoder &encoder, QString *why)
{
    std::vector<Piece> pieces;
    if (step.kind == Step::Kind::Hex) {
        const std::optional<QByteArray> bytes = encoder.hex(step.text, why);
        if (!bytes)
            return {};
        if (pacing.IsNone())
            return {{*bytes, 0}};
        for (const char byte : *bytes)
            pieces.push_back({QByteArray(1, byte), pacing.charMs});
        return pieces;
    }
    if (pacing.IsNone())
        return {{encoder.text(step.text), 0}};
    // One piece per character; a line break (CR LF, LF or CR) is one.
    const QString &text = step.text;
    // With 5 ms per character and 100 ms per line, "AT\r\n" becomes "A" and "T" with 5 ms each,
    // then "\r\n" with 100 ms.
    const int afterLine = std::max(pacing.charMs, pacing.lineMs);
    for (qsizetype i = 0; i < text.size();) {
        qsizetype units = 1;
        bool lineEnd = text.at(i) == u'\r' || text.at(i) == u'\n';
        if (text.at(i) == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            units = 2;
        else if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            units = 2;
        const QByteArray bytes = encoder.text(text.mid(i, units));
        if (!bytes.isEmpty())
            pieces.push_back({bytes, lineEnd ? afterLine : pacing.charMs});
        i += units;
    }
    return pieces;
}

bool SequenceRunner::Start(const Command &command, const Pacing &pacing)
{
    if (IsRunning())
        return false;
    m_command = command;
    // The command's own pacing replaces the given one as a whole; the two are not merged.
    m_pacing = command.pacing.value_or(pacing);
    m_index = 0;
    m_carried.clear();
    m_wentOut.reset();
    m_state = State::Sending;
    ++m_run;
    Advance();
    return true;
}

void SequenceRunner::Stop()
{
    if (IsRunning())
        Finish(End::Stopped);
}

void SequenceRunner::Finish(End end, const QString &detail)
{
    m_timer.stop();
    m_timeout.stop();
    m_pieces.clear();
    // A step still handed over is taken back, as the run ends before its turn.
    if (std::exchange(m_handedStep, -1) >= 0) {
        m_handed.clear();
        if (m_ahead.takeBack)
            m_ahead.takeBack();
    }
    // Idle before the signal, so that a slot may call Start from within Finished.
    m_state = State::Idle;
    ++m_run;
    emit Finished(end, m_index, detail);
}

void SequenceRunner::Advance()
{
    // Start and Finish both change m_run, so a different value after the signal shows that a slot
    // ended this run.
    const std::uint64_t run = m_run;
    while (m_index < int(m_command.steps.size())) {
        const Step &step = m_command.steps[std::size_t(m_index)];
        emit StepStarted(m_index);
        if (run != m_run)
            return; // stopped, or stopped and started again, meanwhile
        switch (step.kind) {
        case Step::Kind::Text:
        case Step::Kind::Hex: {
            // Text received before a send cannot be the reply to it.
            m_carried.clear();
            m_wentOut.reset();
            if (m_handedStep == m_index) {
                m_handedStep = -1;
                m_state = State::Sending;
                if (!m_ahead.came(std::exchange(m_handed, QByteArray())))
                    return Finish(End::NotSent);
                // The due time, not the present, is the base for a wait that follows, so timer
                // lateness does not add up.
                m_wentOut = m_handedDue;
                break;
            }
            QString why;
            m_pieces = Pieces(step, m_pacing, m_encoder, &why);
            m_piece = 0;
            if (m_pieces.empty() && !why.isEmpty())
                return Finish(End::BadStep, why);
            m_state = State::Sending;
            if (!SendPieces())
                return Finish(End::NotSent);
            // Also waits when only the pause after the last piece is left; OnTimer then moves on.
            if (m_piece < m_pieces.size() || m_timer.isActive())
                return; // the timer sends the rest
            break;
        }
        case Step::Kind::WaitMs:
            m_carried.clear();
            if (step.ms > 0) {
                m_state = State::Waiting;
                // Never ending before it began: a step that went out long
                // ago gives no burst of the steps after it.
                const Clock::time_point now = Clock::now();
                // If the last step was due at 1000 ms, a wait of 100 ends at 1100 even when
                // reached at 1003, but at 1150 when reached only then.
                const Clock::time_point due
                    = std::max(now, std::exchange(m_wentOut, std::nullopt).value_or(now) + std::chrono::milliseconds(step.ms));
                m_timer.startAt(due);
                HandOverNext(due);
                return;
            }
            break;
        case Step::Kind::WaitFor:
            m_wentOut.reset();
            m_state = State::WaitingFor;
            // One delivery may hold two replies: after a match of "OK" in "OK READY", the rest can
            // satisfy the next wait at once.
            if (m_matcher.Start(step.text, std::exchange(m_carried, QString()))) {
                m_carried = m_matcher.Rest();
                break;
            }
            m_timeout.start(step.ms);
            return;
        }
        ++m_index;
    }
    Finish(End::Done);
}

void SequenceRunner::HandOverNext(Clock::time_point due)
{
    const std::size_t next = std::size_t(m_index) + 1;
    if (!m_ahead.handOver || next >= m_command.steps.size())
        return;
    const Step &step = m_command.steps[next];
    if (step.kind != Step::Kind::Text && step.kind != Step::Kind::Hex)
        return;
    QString why;
    const std::vector<Piece> pieces = Pieces(step, m_pacing, m_encoder, &why);
    // Paced steps keep this thread's timer; a bad one fails when it comes.
    if (pieces.size() != 1 || pieces.front().delayMs > 0 || pieces.front().bytes.isEmpty())
        return;
    if (!m_ahead.handOver(pieces.front().bytes, due))
        return;
    // Set only once the step is accepted; Advance compares it with m_index to avoid sending twice.
    m_handedStep = int(next);
    m_handed = pieces.front().bytes;
    m_handedDue = due;
}

// False only when the sink refuses a piece. True may mean paused, which callers tell from m_piece
// and the timer.
bool SequenceRunner::SendPieces()
{
    while (m_piece < m_pieces.size()) {
        const Piece &piece = m_pieces[m_piece++];
        if (!m_sink(piece.bytes))
            return false;
        if (piece.delayMs > 0) {
            m_timer.start(piece.delayMs);
            return true;
        }
    }
    return true;
}

void SequenceRunner::OnTimer()
{
    // The timer serves both pauses between pieces and whole waits; a wait goes straight to the
    // next step.
    if (m_state == State::Sending && m_piece < m_pieces.size()) {
        if (!SendPieces())
            return Finish(End::NotSent);
        if (m_piece < m_pieces.size() || m_timer.isActive())
            return;
    }
    ++m_index;
    Advance();
}

void SequenceRunner::Received(std::span<const std::uint8_t> bytes)
{
    // Bytes that arrive in any other state are dropped and never reach the matcher.
    if (m_state != State::WaitingFor || !m_matcher.Feed(bytes))
        return;
    // Left running, it would end the run as timed out during a later step.
    m_timeout.stop();
    m_carried = m_matcher.Rest();
    ++m_index;
    Advance();
}

} // namespace commands
