/*
 * Ties one protocol machine to the disk file or folder it works on, and turns its progress and
 * results into text for the window. Send sets m_source and Receive sets m_sink, never both, and
 * the other methods tell the direction by which one is there. The machine holds plain pointers to
 * these, so the session must own them for as long as the machine lives. Start comes before Text,
 * whose rate counts from the time Start was given.
 */
#include "transfer/Session.h"

#include "transfer/BlockReceiver.h"
#include "transfer/BlockSender.h"
#include "transfer/ZmodemReceiver.h"
#include "transfer/ZmodemSender.h"

#include "platform/FileNames.h"

#include <QStringList>

#include <algorithm>

namespace transfer {

QString ProtocolName(Protocol protocol)
{
    switch (protocol) {
    case Protocol::Xmodem:
        return QStringLiteral("XMODEM");
    case Protocol::Xmodem1k:
        return QStringLiteral("XMODEM-1K");
    case Protocol::Ymodem:
        return QStringLiteral("YMODEM");
    case Protocol::Zmodem:
        return QStringLiteral("ZMODEM");
    }
    return {};
}

QString ProgressText(Protocol protocol, bool sending, const QString &name, qint64 done, qint64 total,
                     qint64 bytesPerSecond)
{
    QString text = QStringLiteral("%1 %2").arg(ProtocolName(protocol),
                                               sending ? QStringLiteral("发送") : QStringLiteral("接收"));
    if (!name.isEmpty())
        text += QLatin1Char(' ') + name;
    // 640 of 1000 bytes give 64%. A length of 0 falls to the last branch, which also keeps it out
    // of the division. Numbers are put into their own piece before it is joined on, so a "%1" in a
    // name stays as it is.
    if (total > 0)
        text += QStringLiteral(" %1%").arg(done * 100 / total);
    else if (total < 0)
        text += QStringLiteral(" %1 KB").arg(done / 1024);
    else
        text += QStringLiteral(" 100%");
    return text + QStringLiteral("  %1 KB/s").arg(bytesPerSecond / 1024);
}

// Searches the kept tail and the new bytes as one. The literal is in two parts because "\x18B00"
// would be read as one long hex escape.
qsizetype ZmodemStartWatch::Feed(std::span<const char> bytes)
{
    // One ZPAD is enough: the second is not always there.
    static const QByteArray start("*\x18" "B00");
    QByteArray seen = m_tail;
    seen.append(bytes.data(), qsizetype(bytes.size()));
    qsizetype at = seen.indexOf(start);
    if (at < 0) {
        // One byte less than a whole start, the most that an unfinished one can have.
        m_tail = seen.right(start.size() - 1);
        return -1;
    }
    m_tail.clear();
    // Steps back over the pads in front, so that the header is handed on from its first one.
    while (at > 0 && seen[at - 1] == '*')
        --at;
    // Turns the place in `seen` into one in `bytes`. With "**" and ZDLE kept from before and "B00"
    // new, the header begins at 0 and the tail is 3 long: -3, given as 0.
    return std::max<qsizetype>(0, at - (seen.size() - qsizetype(bytes.size())));
}

std::unique_ptr<Session> Session::Send(Protocol protocol, const QString &path, int *error, platform::FileKind *kind)
{
    std::unique_ptr<DiskSource> source = DiskSource::Open(path, error, kind);
    if (!source)
        return nullptr;
    // The constructor is private, which make_unique cannot reach.
    std::unique_ptr<Session> session(new Session(protocol));
    session->m_source = std::move(source);
    const std::vector<Source *> files{session->m_source.get()};
    if (protocol == Protocol::Zmodem)
        session->m_machine = std::make_unique<ZmodemSender>(files);
    else
        session->m_machine = std::make_unique<BlockSender>(protocol, files);
    return session;
}

std::unique_ptr<Session> Session::Receive(Protocol protocol, const QString &folder, const QByteArray &xmodemName)
{
    std::unique_ptr<Session> session(new Session(protocol));
    session->m_sink = std::make_unique<DiskSink>(folder);
    if (protocol == Protocol::Zmodem)
        session->m_machine = std::make_unique<ZmodemReceiver>(session->m_sink.get());
    else
        session->m_machine = std::make_unique<BlockReceiver>(protocol, session->m_sink.get(),
                                                             FileInfo{xmodemName, -1, 0});
    return session;
}

Session::~Session()
{
    // The machine goes first: it refers to the file and the folder.
    m_machine.reset();
}

void Session::Start(qint64 nowMs)
{
    m_startMs = nowMs;
    m_machine->Start(nowMs);
}

QString Session::Text(qint64 nowMs) const
{
    const Progress &progress = m_machine->progress();
    qint64 before = 0; // of the files done already
    if (m_sink) {
        for (const DiskSink::Saved &file : m_sink->saved())
            before += file.size;
    }
    // At least 1 ms, so that a call at the start time does not divide by zero. 512000 bytes after
    // 500 ms give 1024000 bytes per second, shown as 1000 KB/s.
    const qint64 elapsed = std::max<qint64>(1, nowMs - m_startMs);
    const qint64 rate = (before + progress.done) * 1000 / elapsed;
    return ProgressText(m_protocol, sending(), platform::DisplayName(platform::DecodeName(progress.name)), progress.done,
                        progress.total, rate);
}

qint64 Session::FileBytes() const
{
    // A sent file counts only once the machine is Done; a receiver's finished files count even
    // when a later one failed.
    if (m_source)
        return m_machine->status() == Machine::Status::Done ? m_source->Info().size : 0;
    qint64 bytes = 0;
    for (const DiskSink::Saved &file : m_sink->saved())
        bytes += file.size;
    return bytes;
}

QString Session::FileNames() const
{
    if (m_source)
        return platform::DisplayName(platform::DecodeName(m_source->Info().name));
    QStringList names;
    for (const DiskSink::Saved &file : m_sink->saved())
        names << platform::DisplayName(file.path.mid(file.path.lastIndexOf(QLatin1Char('/')) + 1));
    return names.join(QStringLiteral(", "));
}

} // namespace transfer
