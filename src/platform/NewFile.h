#pragma once
#include <QByteArrayView>
#include <QString>

namespace platform {

// A file created new for writing, never one that was there before. Every
// call returns 0 or the system's error number (errno) of the step that
// failed. The file is closed when the object goes.
class NewFile {
public:
    NewFile() = default;
    ~NewFile();
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    // Creates `path`; EEXIST when anything has that name, a dangling link
    // included.
    int Create(const QString &path);
    // Creates a new file beside `target` (in its folder, with a hidden name
    // of its own), to take its place with CloseAs once it is complete. It
    // takes the permissions of the file there, if there is one.
    int CreateBeside(const QString &target);
    // Writes all of `bytes`, going on after short writes and interruptions.
    int Write(QByteArrayView bytes);
    // Flushes the file to its device and closes it: an error that the file
    // system reports only then (a full disk, a lost connection) is returned.
    // Without sync it is only closed (the close still reports such errors on
    // many file systems): no wait for the device, for a caller that must not
    // wait (a window's thread with a large file).
    int Close(bool sync = true);
    // Close, then the file takes `target`'s name, replacing a file there in
    // one step: readers see the old file or the complete new one. On failure
    // the file is removed and `target` is as it was.
    int CloseAs(const QString &target);
    // Closes the file if open and removes it, so that nothing incomplete is
    // left behind.
    void Discard();

private:
    int m_fd = -1;
    QString m_path;
};

} // namespace platform
