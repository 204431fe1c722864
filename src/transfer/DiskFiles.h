#pragma once
// The transfer's files on disk: a file to send, and a folder that received
// files are written into. The system calls are the platform's.
#include "transfer/Files.h"

#include "platform/FileSource.h"
#include "platform/NewFile.h"

#include <QString>

#include <memory>
#include <vector>

namespace transfer {

class DiskSource : public Source {
public:
    // Opens a regular file (never anything that could wait, see
    // platform::FileSource): null on failure, with *error its error number
    // (0: not a regular file, its kind in *kind). `path` as
    // platform::DecodeName gives names; the name sent is its last part.
    static std::unique_ptr<DiskSource> Open(const QString &path, int *error, platform::FileKind *kind);

    FileInfo Info() const override { return m_info; }
    ReadResult Read(qint64 offset, std::span<char> into) override;

private:
    DiskSource(std::unique_ptr<platform::FileSource> file, FileInfo info)
        : m_file(std::move(file)), m_info(std::move(info)) {}
    std::unique_ptr<platform::FileSource> m_file;
    FileInfo m_info;
};

// The name a received file gets in its folder from the name its sender
// gave: the last part of the sender's path (a sender's folders are its own,
// and "../" or an absolute path must not lead out of the folder); "." and
// ".." and a name left empty become "received".
QByteArray SafeFileName(const QByteArray &sent);
// The n-th name tried when `name` is taken: "name.1", "name.2", ...
QByteArray NumberedName(const QByteArray &name, int n);

// Writes the received files into one folder, made when missing. A file
// never replaces anything there: a taken name gets ".1", ".2", ... A file
// that does not arrive whole is removed.
class DiskSink : public Sink {
public:
    explicit DiskSink(QString folder) : m_folder(std::move(folder)) {}
    ~DiskSink() override;

    int Open(const FileInfo &info) override;
    int Write(std::span<const char> data) override;
    int Finish() override;
    void Abandon() override;

    struct Saved {
        QString path;
        qint64 size = 0;
    };
    // The files written whole, in order.
    const std::vector<Saved> &saved() const { return m_saved; }
    // The path of the file being written (empty when none).
    const QString &current() const { return m_path; }

private:
    int Flush();

    QString m_folder;
    std::unique_ptr<platform::NewFile> m_file;
    QString m_path;
    QByteArray m_buffer; // written in large pieces rather than one per block
    qint64 m_size = 0; // of the file being written
    std::vector<Saved> m_saved;
};

} // namespace transfer
