#pragma once
// One transfer as the window runs it: the machine with its file or folder,
// and what the window shows of it. No widgets and no clock of its own: the
// owner feeds it received bytes, its time and the moment its writes are done.
#include "transfer/DiskFiles.h"
#include "transfer/Machine.h"

#include <QString>

#include <memory>
#include <span>

namespace transfer {

// "XMODEM", "XMODEM-1K", "YMODEM", "ZMODEM".
QString ProtocolName(Protocol protocol);

// What the file field shows while a transfer runs:
// "YMODEM 发送 fw.bin 64%  412 KB/s". Without a known length, the bytes so far.
QString ProgressText(Protocol protocol, bool sending, const QString &name, qint64 done, qint64 total,
                     qint64 bytesPerSecond);

// Watches received bytes for a ZMODEM sender's start (its ZRQINIT header,
// "**" ZDLE "B00"), whose pieces may come in any number of hand-offs.
class ZmodemStartWatch {
public:
    // -1 while no start has been seen; else where in `bytes` the sender's
    // header begins (0 when it began in an earlier piece).
    qsizetype Feed(std::span<const char> bytes);
    void Reset() { m_tail.clear(); }

private:
    QByteArray m_tail; // the end of what came before, for a header cut in two
};

class Session {
public:
    // A file to send with `protocol`: null when it cannot be opened (see
    // DiskSource::Open for *error and *kind).
    static std::unique_ptr<Session> Send(Protocol protocol, const QString &path, int *error,
                                         platform::FileKind *kind);
    // Files into `folder`; xmodemName: what the file is called for XMODEM,
    // whose sender sends no name.
    static std::unique_ptr<Session> Receive(Protocol protocol, const QString &folder,
                                            const QByteArray &xmodemName = {});
    ~Session();

    Machine &machine() { return *m_machine; }
    const Machine &machine() const { return *m_machine; }
    Protocol protocol() const { return m_protocol; }
    bool sending() const { return m_source != nullptr; }

    // The progress text at nowMs (on the clock Start was given).
    QString Text(qint64 nowMs) const;
    void Start(qint64 nowMs);
    // The bytes of the files that went across whole: the sent file's
    // length, or the received files' lengths.
    qint64 FileBytes() const;
    // The names of the received files as saved, or the sent file's name.
    QString FileNames() const;

private:
    Session(Protocol protocol) : m_protocol(protocol) {}

    Protocol m_protocol;
    std::unique_ptr<DiskSource> m_source;
    std::unique_ptr<DiskSink> m_sink;
    std::unique_ptr<Machine> m_machine;
    qint64 m_startMs = 0;
};

} // namespace transfer
