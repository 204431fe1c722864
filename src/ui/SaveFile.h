#pragma once
// Saving received data to RecvNN.txt: the parts that need no window.
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace save {

// Names Recv00.txt to Recv99.txt, tried in this order.
inline constexpr int kMaxFiles = 100;
QString RecvFileName(int n);

// Creates every missing folder along `path`, from the root down, one level at
// a time. Levels that exist or cannot be made are passed over; true when the
// folder exists afterwards.
bool CreateFolders(const QString &path);

// The line heading a save: "%Y年%m月%d日%H时%M分%S秒\r\n" of `localTime`, as
// bytes of `codePage` (UTF-8 when the code page is unknown).
QByteArray DateLine(const QDateTime &localTime, const QByteArray &codePage);

enum class Status {
    Saved,
    AllNamesTaken, // Recv00.txt to Recv99.txt all exist: nothing written
    CreateFailed,  // the free name could not be created
    WriteFailed,   // created, but not all bytes reached it: removed again
};

struct Result {
    Status status = Status::CreateFailed;
    QString fileName; // the name taken (Saved, WriteFailed)
    QString error;    // the system's text of the failed step (CreateFailed, WriteFailed)
};

// Writes `head` then `data` into the first RecvNN.txt of `folder` that does
// not exist, and flushes it to its device. The file is created new: an
// existing file is never opened, so nothing saved before is replaced or
// appended to. A file that could not be written whole is removed.
Result WriteRecvFile(const QString &folder, const QByteArray &head, const QByteArray &data);

} // namespace save
