#pragma once
// What a transfer reads its files from and writes them to. The machines do no
// file I/O of their own: the owner hands them these, and errors come back as
// error numbers (errno values), never as exceptions.
#include <QByteArray>
#include <QtGlobal>

#include <span>

namespace transfer {

// A file as the protocols announce it: the name as bytes (the sender's, as
// it went over the line), its length (-1: not known, as with XMODEM), and its
// modification time in seconds since 1970 (0: not known).
struct FileInfo {
    QByteArray name;
    qint64 size = -1;
    qint64 mtime = 0;
};

// The outcome of a read: the bytes read, or an error number.
struct ReadResult {
    qint64 count = 0;
    int error = 0;
};

// One file to send. Read() is given the offset so that a receiver that asks
// for a part again (ZMODEM's ZRPOS) costs no seeking state here; fewer bytes
// than asked mean the end of the file.
class Source {
public:
    virtual ~Source() = default;
    virtual FileInfo Info() const = 0;
    virtual ReadResult Read(qint64 offset, std::span<char> into) = 0;
};

// Where received files go, one after another. Every call returns 0 or an
// error number. Open() starts a file with what the sender told of it (the
// sink picks the real name: it never overwrites); Finish() completes it;
// Abandon() removes a partly written one after a failure or a cancel.
class Sink {
public:
    virtual ~Sink() = default;
    virtual int Open(const FileInfo &info) = 0;
    virtual int Write(std::span<const char> data) = 0;
    virtual int Finish() = 0;
    virtual void Abandon() = 0;
};

} // namespace transfer
