#pragma once
#include <QByteArrayView>
#include <QString>

namespace platform {

// A file written at its end, created when missing and never truncated: what
// it held before stays. Every call returns 0 or the system's error number
// (errno) of the step that failed. The file is closed when the object goes.
class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile &) = delete;
    AppendFile &operator=(const AppendFile &) = delete;

    // Opens `path` for appending, creating it when missing; an open file is
    // closed first.
    int Open(const QString &path);
    bool IsOpen() const { return m_fd >= 0; }
    // Writes all of `bytes` at the file's end, going on after short writes
    // and interruptions; on an error, what went before stays written.
    int Write(QByteArrayView bytes);
    // Closes the file; an error the file system reports only then is returned.
    int Close();

private:
    int m_fd = -1;
};

} // namespace platform
