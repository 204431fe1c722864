#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// What stands at a path that is not a regular file.
enum class FileKind { Regular, Folder, Pipe, Socket, Device, Other };

// A regular file read from start to end in pieces, never past the length it
// had when it was opened: bytes appended later are not read.
class FileSource {
public:
    // Opens path for reading without ever waiting on it (a named pipe would
    // wait for a writer, a device for its hardware): anything but a regular
    // file is refused before it is opened, its kind in *kind. Null on
    // failure; *error is the error number of a failed call, 0 for a refusal.
    static std::unique_ptr<FileSource> Open(const std::string &path, int *error, FileKind *kind);
    ~FileSource();
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;

    // The file's length when it was opened.
    std::uint64_t Length() const { return m_length; }
    // Its modification time then, in seconds since 1970.
    std::int64_t ModifiedTime() const { return m_mtime; }
    // Reads the next bytes, up to capacity; *got is 0 once Length() bytes
    // have been read, or earlier when the file has shrunk. Returns 0 or an
    // error number.
    int Read(void *buffer, std::size_t capacity, std::size_t *got);
    // Reads at `offset` without moving on (a protocol may ask for a part
    // again), never past Length(): *got is 0 at or past it. 0 or an error number.
    int ReadAt(std::uint64_t offset, void *buffer, std::size_t capacity, std::size_t *got);

private:
    FileSource(int fd, std::uint64_t length, std::int64_t mtime) : m_fd(fd), m_length(length), m_mtime(mtime) {}
    int m_fd;
    std::uint64_t m_length;
    std::int64_t m_mtime;
    std::uint64_t m_read = 0;
};

} // namespace platform
