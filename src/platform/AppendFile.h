#pragma once
#include "platform/Event.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>

#include <memory>
#include <mutex>
#include <thread>

namespace platform {

// A file written at its end, created when missing and never truncated: what
// it held before stays. It is written by a thread of its own, so that whoever
// hands it bytes never waits on it: not on a named pipe whose reader is slow
// or gone, nor on a full or slow disk. What waits to be written is bounded.
// Every call returns 0 or the system's error number (errno) of the step that
// failed.
class AppendFile : public QObject {
    Q_OBJECT
public:
    // The most bytes that may wait to be written: more means the file has
    // fallen too far behind. A pipe's (or a terminal's) reader may fall
    // behind for good; a disk only for a while.
    static constexpr qsizetype kMaxWaiting = qsizetype(1) << 20;
    static constexpr qsizetype kMaxWaitingOnDisk = qsizetype(64) << 20;
    // How long Close waits for a file that takes nothing more.
    static constexpr int kCloseWaitMs = 300;

    explicit AppendFile(QObject *parent = nullptr);
    // Closes as Close does.
    ~AppendFile() override;
    AppendFile(const AppendFile &) = delete;
    AppendFile &operator=(const AppendFile &) = delete;

    // Opens the file named by the bytes of `path` for appending, creating it
    // when missing, without waiting on it: a named pipe that nobody reads
    // gives ENXIO. An open file is closed first.
    int Open(const QByteArray &path);
    bool IsOpen() const { return m_fd >= 0; }
    // The file open is a regular file (on a disk), not a pipe, terminal or
    // the like.
    bool IsRegular() const { return m_regular; }
    // The bound of what may wait for this file.
    qsizetype MaxWaiting() const { return m_regular ? kMaxWaitingOnDisk : kMaxWaiting; }
    // A named pipe is at `path` (ENXIO from Open then means it has no reader).
    static bool IsPipe(const QByteArray &path);
    // Hands bytes to the writer and returns at once: 0; ENOBUFS when more
    // than MaxWaiting() bytes would then wait (these bytes are not taken);
    // or the error a write has met, after which nothing more is written.
    int Write(QByteArrayView bytes);
    // Writes what still waits while the file takes it, then closes the file:
    // 0, or the error of a write or of the close; ETIMEDOUT when the file
    // took nothing for kCloseWaitMs and the rest was left unwritten.
    int Close();
    // Closes at once, leaving unwritten whatever still waits.
    void Abandon();

signals:
    // A write has failed with `error` (EPIPE: a pipe's reader has gone);
    // nothing more is written. Delivered on this object's thread.
    void Failed(int error);

private:
    void Run();
    // Ends the writer, after it has written what waits when `flush`.
    int Finish(bool flush);

    int m_fd = -1;
    bool m_regular = false;
    std::thread m_writer;
    std::unique_ptr<Event> m_wake; // more to write, or the end
    std::mutex m_lock;             // guards what follows
    QByteArray m_waiting;          // handed over, not yet taken by the writer
    qsizetype m_unwritten = 0;     // bytes handed over and not yet written
    int m_error = 0;               // the write error met; then the writer has ended
    enum class End { None, Flush, Now } m_end = End::None;
};

} // namespace platform
