/*
 * Moves file data from m_buffers[1], which ReadPiece fills, to m_buffers[0], which Pending hands
 * out. Callers alternate Pending and Written; a ReadAhead in between only spares the next Pending
 * the file read. A span from Pending holds until a later Pending moves to another piece.
 */
#include "serial/WriteSource.h"

CWriteSource::CWriteSource(const char *bytes, std::size_t length)
    : m_length(length), m_ended(true), m_piece(bytes), m_pieceLength(length)
{
}

CWriteSource::CWriteSource(platform::FileSource *file) : m_file(file), m_length(file->Length())
{
    for (std::vector<char> &buffer : m_buffers)
        buffer.resize(kPieceSize);
}

void CWriteSource::ReadPiece(std::vector<char> *buffer, std::size_t *length)
{
    *length = 0;
    if (m_ended)
        return;
    std::size_t got = 0;
    m_readError = m_file->Read(buffer->data(), buffer->size(), &got);
    *length = got;
    m_fetched += got;
    // Bytes that came along with an error still go out as the last piece.
    if (m_readError || got == 0) {
        m_ended = true;
        // A file that shrank is sent as far as it goes; after an error,
        // what is missing is missing from the write.
        if (!m_readError)
            m_length = m_fetched;
    }
}

bool CWriteSource::ReadAhead()
{
    if (!m_file || m_nextRead || m_ended)
        return false;
    ReadPiece(&m_buffers[1], &m_nextLength);
    m_nextRead = true;
    return true;
}

std::span<const char> CWriteSource::Pending()
{
    // Holds on a file's first call too, as 0 == 0, and again after the end, where ReadPiece leaves
    // length 0 and the span stays empty.
    if (m_done == m_pieceLength && m_file) {
        if (!m_nextRead)
            ReadPiece(&m_buffers[1], &m_nextLength);
        std::swap(m_buffers[0], m_buffers[1]);
        m_piece = m_buffers[0].data();
        m_pieceLength = m_nextLength;
        m_done = 0;
        m_nextRead = false;
    }
    return {m_piece + m_done, m_pieceLength - m_done};
}
