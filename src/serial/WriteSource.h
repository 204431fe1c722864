#pragma once
#include "platform/FileSource.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The data of one write, handed out a piece at a time: a send's bytes as one
// piece, or a file read into two buffers in turn, so that the next piece is
// read while the driver drains the last and memory stays the same whatever
// the file's length.
class CWriteSource {
public:
    static constexpr std::size_t kPieceSize = 128 * 1024;

    // The first `length` bytes at `bytes`, which outlive this.
    CWriteSource(const char *bytes, std::size_t length);
    // The file, up to the length it had when it was opened; it outlives this.
    explicit CWriteSource(platform::FileSource *file);

    // What the write is to send: the length handed over, or less once a file
    // turned out shorter (known when its end is reached).
    std::uint64_t Length() const { return m_length; }
    // The error with which reading the file failed (the write then ends there), or 0.
    int ReadError() const { return m_readError; }

    // The bytes of the current piece not yet written, fetching the next
    // piece when the current one is out; empty once there is no more.
    std::span<const char> Pending();
    // `count` bytes of Pending() went out.
    void Written(std::size_t count) { m_done += count; }
    // Reads the next piece now if it has not been read yet and there is one;
    // true when it did (the driver has had time to drain meanwhile).
    bool ReadAhead();

private:
    void ReadPiece(std::vector<char> *buffer, std::size_t *length);

    platform::FileSource *m_file = nullptr;
    std::uint64_t m_length = 0;
    std::uint64_t m_fetched = 0; // bytes read from the file so far
    int m_readError = 0;
    bool m_ended = false; // the file gave all it had

    const char *m_piece = nullptr; // the current piece
    std::size_t m_pieceLength = 0;
    std::size_t m_done = 0; // of the current piece, written

    std::array<std::vector<char>, 2> m_buffers; // a file's: current, next
    std::size_t m_nextLength = 0;
    bool m_nextRead = false;
};
