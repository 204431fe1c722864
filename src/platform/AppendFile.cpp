#include "platform/AppendFile.h"

#include "platform/Wait.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <pthread.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {

AppendFile::AppendFile(QObject *parent) : QObject(parent) {}

AppendFile::~AppendFile()
{
    Close();
}

int AppendFile::Open(const QByteArray &path)
{
    Close();
    int error = 0;
    if (!m_wake)
        m_wake = Event::Create(&error);
    if (!m_wake)
        return error ? error : EMFILE;
    m_wake->Reset();
    // O_NONBLOCK: a named pipe without a reader fails at once (ENXIO) instead
    // of waiting for one, and one whose reader is slow never holds up the
    // writer's end (a regular file ignores it).
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return errno;
    m_fd = fd;
    struct stat info {};
    m_regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    m_waiting.clear();
    m_unwritten = 0;
    m_error = 0;
    m_end = End::None;
    try {
        m_writer = std::thread(&AppendFile::Run, this);
    } catch (const std::system_error &e) {
        ::close(m_fd);
        m_fd = -1;
        return e.code().value();
    }
    return 0;
}

bool AppendFile::IsPipe(const QByteArray &path)
{
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

int AppendFile::Write(QByteArrayView bytes)
{
    if (m_fd < 0)
        return EBADF;
    if (bytes.isEmpty())
        return 0;
    bool wake = false;
    {
        std::lock_guard guard(m_lock);
        if (m_error)
            return m_error;
        if (m_unwritten + bytes.size() > MaxWaiting())
            return ENOBUFS;
        // The writer needs waking only when it has run out of work.
        wake = m_waiting.isEmpty();
        m_waiting.append(bytes);
        m_unwritten += bytes.size();
    }
    if (wake)
        m_wake->Set();
    return 0;
}

int AppendFile::Close()
{
    return Finish(true);
}

void AppendFile::Abandon()
{
    Finish(false);
}

int AppendFile::Finish(bool flush)
{
    if (m_fd < 0)
        return 0;
    {
        std::lock_guard guard(m_lock);
        m_end = flush ? End::Flush : End::Now;
    }
    m_wake->Set();
    if (m_writer.joinable())
        m_writer.join();
    int error = m_error;
    // Linux closes the descriptor even when close reports an error: no retry.
    if (::close(m_fd) != 0 && errno != EINTR && !error)
        error = errno;
    m_fd = -1;
    return flush ? error : 0;
}

void AppendFile::Run()
{
    // A pipe whose reader has gone raises SIGPIPE in the thread that writes
    // to it: held back here, the write fails with EPIPE instead, whatever
    // the rest of the program does with the signal.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    QByteArray buffer; // taken from m_waiting; written from `done` on
    qsizetype done = 0;
    std::optional<QDeadlineTimer> giveUp; // while ending: when a file that takes nothing is left
    const auto fail = [this](int error) {
        std::lock_guard guard(m_lock);
        m_error = error;
        return error;
    };
    for (;;) {
        m_wake->Reset();
        End end = End::None;
        {
            std::lock_guard guard(m_lock);
            end = m_end;
            if (done == buffer.size()) {
                buffer.clear();
                done = 0;
                std::swap(buffer, m_waiting);
            }
        }
        if (end == End::Now || (end == End::Flush && buffer.isEmpty()))
            return;
        if (end == End::Flush && !giveUp)
            giveUp = QDeadlineTimer(kCloseWaitMs);
        if (buffer.isEmpty()) {
            WaitHandle wake[] = {{m_wake->fd(), kWaitReadable, 0}};
            WaitForHandles(wake, -1);
            continue;
        }
        const ssize_t n = ::write(m_fd, buffer.constData() + done, std::size_t(buffer.size() - done));
        if (n > 0) {
            done += n;
            std::lock_guard guard(m_lock);
            m_unwritten -= n;
            if (giveUp)
                giveUp = QDeadlineTimer(kCloseWaitMs);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            // Full: wait until it takes more, or for the end.
            if (giveUp && giveUp->hasExpired()) {
                fail(ETIMEDOUT);
                return;
            }
            WaitHandle handles[] = {{m_wake->fd(), kWaitReadable, 0}, {m_fd, kWaitWritable, 0}};
            WaitForHandles(handles, giveUp ? int(giveUp->remainingTime()) : -1);
            continue;
        }
        // A regular file takes at least one byte or fails.
        const int error = fail(n < 0 ? errno : EIO);
        QMetaObject::invokeMethod(this, [this, error] { emit Failed(error); }, Qt::QueuedConnection);
        return;
    }
}

} // namespace platform
