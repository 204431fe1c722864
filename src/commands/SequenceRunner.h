#pragma once
// Runs one command's steps: sends, waits and waits for replies, paced as
// asked, driven by timers and by received bytes alone, so that the thread
// it runs on never waits. What to send goes to the owner's sink.
#include "Command.h"
#include "ReplyMatcher.h"
#include "platform/PreciseTimer.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace commands {

class SequenceRunner : public QObject {
    Q_OBJECT
public:
    // Puts bytes on the line; false when they cannot go (the port is closed).
    using Sink = std::function<bool(const QByteArray &)>;
    enum class End {
        Done,     // every step ran
        Stopped,  // Stop()
        TimedOut, // a wait_for's timeout passed
        NotSent,  // the sink refused
        BadStep,  // a step's bytes could not be made (hex that is none)
    };

    SequenceRunner(Encoder encoder, const QByteArray &codePage, Sink sink, QObject *parent = nullptr);

    using Clock = std::chrono::steady_clock;
    // Where the port can keep the time itself: when a wait_ms begins, the
    // text or hex step after it (unpaced) is handed over to go out when the
    // wait ends, so that no late wake-up of this thread delays it. The step
    // itself still comes when the wait ends, as any other.
    struct Ahead {
        // The bytes, to go out at `due`; false when they cannot (the step is
        // then sent as usual when it comes).
        std::function<bool(const QByteArray &, Clock::time_point due)> handOver;
        // The step has come: its bytes, handed over before, are its send.
        // False when they cannot go, as the sink's.
        Sink came;
        // The run ended before the step came: the bytes are taken back.
        std::function<void()> takeBack;
    };
    void SetAhead(Ahead ahead) { m_ahead = std::move(ahead); }

    // Runs `command` with `pacing` where it has none of its own. Refused
    // (false) while a command runs.
    bool Start(const Command &command, const Pacing &pacing);
    void Stop();
    bool IsRunning() const { return m_state != State::Idle; }
    // The step running, from 0.
    int StepIndex() const { return m_index; }
    const Command &Running() const { return m_command; }

    // Bytes received, as the window hands them over.
    void Received(std::span<const std::uint8_t> bytes);

    // The bytes of a text or hex step as sent, each character (or line end)
    // apart with the delay after it, or all in one piece with no pacing.
    struct Piece {
        QByteArray bytes;
        int delayMs = 0;
    };
    static std::vector<Piece> Pieces(const Step &step, const Pacing &pacing, const Encoder &encoder, QString *why);

signals:
    void StepStarted(int index);
    // `detail`: the reason of a BadStep.
    void Finished(commands::SequenceRunner::End end, int step, const QString &detail);

private:
    enum class State { Idle, Sending, Waiting, WaitingFor };
    Encoder m_encoder;
    Sink m_sink;
    ReplyMatcher m_matcher;
    platform::PreciseTimer m_timer; // a wait or the delay after a piece, kept to the millisecond
    QTimer m_timeout; // a wait_for's time-out
    Command m_command;
    Pacing m_pacing;
    State m_state = State::Idle;
    int m_index = 0;
    std::vector<Piece> m_pieces;
    std::size_t m_piece = 0;
    QString m_carried;      // text after the last match, for a wait_for right after it
    std::uint64_t m_run = 0; // counts starts and stops, to notice either during a signal
    Ahead m_ahead;
    int m_handedStep = -1;   // the step whose bytes are handed over ahead, -1: none
    QByteArray m_handed;
    Clock::time_point m_handedDue;
    // When the step before a wait went out by the port's clock: the wait
    // counts from then, not from when this thread got round to it.
    std::optional<Clock::time_point> m_wentOut;

    // Runs steps from m_index on until one has to wait.
    void Advance();
    // Sends pieces until one has a delay; false when the sink refused.
    bool SendPieces();
    void Finish(End end, const QString &detail = {});
    void OnTimer();
    // When a wait of `ms` begins: hands the next step over to go out at `due`.
    void HandOverNext(Clock::time_point due);
};

} // namespace commands
