#pragma once
// How a transfer is doing and how it ended, as values the window shows.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace transfer {

enum class Protocol { Xmodem, Xmodem1k, Ymodem, Zmodem };

// The bytes of the current file done, of its length (-1: not known), the
// file's name as sent and its place in a batch (0 for the first).
struct Progress {
    QByteArray name;
    qint64 done = 0;
    qint64 total = -1;
    int file = 0;
};

enum class FailureKind {
    ReceiverSilent, // the receiver never asked for the first block (60 s)
    SenderSilent, // the sender never started (60 s)
    TooManyRetries, // one block (or ZMODEM position) failed again and again
    OutOfSequence, // a block came whose number makes no sense
    CancelledByPeer, // the other side sent CAN CAN (or ZMODEM's abort)
    Cancelled, // we cancelled
    ReadFailed, // the file to send could not be read (error)
    WriteFailed, // a received file could not be written (error)
    BadHeader, // the other side sent what the protocol does not allow
};

struct Failure {
    FailureKind kind = FailureKind::Cancelled;
    Protocol protocol = Protocol::Xmodem;
    // TooManyRetries, OutOfSequence: the block's number counted from the
    // start of the file (XMODEM/YMODEM), or the byte offset (ZMODEM).
    qint64 block = 0;
    int error = 0; // ReadFailed, WriteFailed: the error number
    QByteArray name; // the file, when one is concerned
};

// The text the window shows for a failure; systemReason is the system's text
// for failure.error (the caller has it in the user's language).
QString FailureText(const Failure &failure, const QString &systemReason = {});

} // namespace transfer
