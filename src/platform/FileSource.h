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
    // Reads the next bytes, up to capacity; *got is 0 once Length() bytes
    // have been read, or earlier when the file has shrunk. Returns 0 or an
    // error number.
    int Read(void *buffer, std::size_t capacity, std::size_t *got);

private:
    FileSource(int fd, std::uint64_t length) : m_fd(fd), m_length(length) {}
    int m_fd;
    std::uint64_t m_length;
    std::uint64_t m_read = 0;
};

} // namespace platform
