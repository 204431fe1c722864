#include "transfer/DiskFiles.h"

#include "platform/FileNames.h"

#include <cerrno>

namespace transfer {

namespace {

// Pieces of about this size go to the disk at once.
constexpr qsizetype kWriteChunk = 256 * 1024;
// Numbers tried for a taken name before giving up.
constexpr int kMaxNumber = 9999;

} // namespace

std::unique_ptr<DiskSource> DiskSource::Open(const QString &path, int *error, platform::FileKind *kind)
{
    std::unique_ptr<platform::FileSource> file =
        platform::FileSource::Open(platform::EncodeName(path).toStdString(), error, kind);
    if (!file)
        return nullptr;
    QByteArray name = platform::EncodeName(path);
    name = name.mid(name.lastIndexOf('/') + 1);
    FileInfo info{name, qint64(file->Length()), qint64(file->ModifiedTime())};
    return std::unique_ptr<DiskSource>(new DiskSource(std::move(file), std::move(info)));
}

ReadResult DiskSource::Read(qint64 offset, std::span<char> into)
{
    ReadResult result;
    // Short reads are read on: fewer bytes than asked mean the end.
    while (result.count < qint64(into.size())) {
        std::size_t got = 0;
        result.error = m_file->ReadAt(std::uint64_t(offset + result.count), into.data() + result.count,
                                      into.size() - std::size_t(result.count), &got);
        if (result.error != 0 || got == 0)
            break;
        result.count += qint64(got);
    }
    return result;
}

QByteArray SafeFileName(const QByteArray &sent)
{
    // Both separators: a sender on Windows sends its own.
    qsizetype cut = -1;
    for (qsizetype i = 0; i < sent.size(); ++i) {
        if (sent[i] == '/' || sent[i] == '\\')
            cut = i;
    }
    QByteArray name = sent.mid(cut + 1);
    if (name.isEmpty() || name == "." || name == "..")
        return QByteArrayLiteral("received");
    return name;
}

QByteArray NumberedName(const QByteArray &name, int n)
{
    return name + '.' + QByteArray::number(n);
}

DiskSink::~DiskSink()
{
    Abandon();
}

int DiskSink::Open(const FileInfo &info)
{
    Abandon();
    if (const int error = platform::MakeFolders(m_folder); error != 0)
        return error;
    const QByteArray name = SafeFileName(info.name);
    auto file = std::make_unique<platform::NewFile>();
    for (int n = 0; n <= kMaxNumber; ++n) {
        const QString path =
            m_folder + QLatin1Char('/') + platform::DecodeName(n == 0 ? name : NumberedName(name, n));
        const int error = file->Create(path);
        if (error == EEXIST)
            continue;
        if (error != 0)
            return error;
        m_file = std::move(file);
        m_path = path;
        m_size = 0;
        return 0;
    }
    return EEXIST;
}

int DiskSink::Write(std::span<const char> data)
{
    if (!m_file)
        return EBADF;
    m_buffer.append(data.data(), qsizetype(data.size()));
    m_size += qint64(data.size());
    return m_buffer.size() >= kWriteChunk ? Flush() : 0;
}

int DiskSink::Flush()
{
    const int error = m_file->Write(m_buffer);
    m_buffer.clear();
    return error;
}

int DiskSink::Finish()
{
    if (!m_file)
        return EBADF;
    int error = Flush();
    // Not synced to the device: that would hold the window up for as long as
    // the disk takes to write a large file.
    if (error == 0)
        error = m_file->Close(false);
    if (error != 0) {
        Abandon();
        return error;
    }
    m_file.reset();
    m_saved.push_back({m_path, m_size});
    m_path.clear();
    return 0;
}

void DiskSink::Abandon()
{
    if (!m_file)
        return;
    m_buffer.clear();
    m_file->Discard();
    m_file.reset();
    m_path.clear();
}

} // namespace transfer
