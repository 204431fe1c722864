/*
 * Keeps the files of a transfer test in memory: the source serves reads from one byte array, and
 * the sink puts each file it opens in a public list for the test to look at afterwards. Write,
 * Finish and Abandon act on the last file of that list, so a successful Open must come before
 * them. An error number set beforehand makes opens, reads or writes fail; 0 means no failure is
 * ordered.
 */
#pragma once
// Files in memory for the transfer machines, with failures to order.
#include "transfer/Files.h"

#include <QByteArray>
#include <QList>

#include <algorithm>

class MemorySource : public transfer::Source {
public:
    MemorySource(QByteArray name, QByteArray data, qint64 mtime = 0)
        : m_name(std::move(name)), m_data(std::move(data)), m_mtime(mtime) {}

    transfer::FileInfo Info() const override { return {m_name, m_data.size(), m_mtime}; }
    transfer::ReadResult Read(qint64 offset, std::span<char> into) override
    {
        if (m_readError != 0 && offset >= m_failAt)
            return {0, m_readError};
        // An offset at the end gives count 0 with error 0: of 100 bytes, offset 90 with room for
        // 128 gives 10, offset 100 gives 0.
        const qint64 count = std::clamp<qint64>(m_data.size() - offset, 0, qint64(into.size()));
        std::copy_n(m_data.constData() + offset, count, into.data());
        return {count, 0};
    }
    // Reads from offset on fail with error.
    void FailReadsAt(qint64 offset, int error) { m_failAt = offset, m_readError = error; }

private:
    QByteArray m_name;
    QByteArray m_data;
    qint64 m_mtime;
    qint64 m_failAt = 0;
    int m_readError = 0;
};

class MemorySink : public transfer::Sink {
public:
    struct File {
        transfer::FileInfo info;
        QByteArray data;
        bool finished = false;
    };

    int Open(const transfer::FileInfo &info) override
    {
        if (m_openError != 0)
            return m_openError;
        files.append({info, {}, false});
        return 0;
    }
    int Write(std::span<const char> data) override
    {
        // The piece is refused whole: with 1000 bytes held and a limit of 1024, 24 more are taken,
        // while 25 add nothing.
        if (m_writeError != 0 && files.last().data.size() + qint64(data.size()) > m_failAt)
            return m_writeError;
        files.last().data.append(data.data(), qsizetype(data.size()));
        return 0;
    }
    int Finish() override
    {
        files.last().finished = true;
        return 0;
    }
    void Abandon() override
    {
        files.removeLast();
        ++abandoned;
    }

    void FailOpen(int error) { m_openError = error; }
    // A write that would take the file past `size` bytes fails with error.
    void FailWritesPast(qint64 size, int error) { m_failAt = size, m_writeError = error; }

    QList<File> files;
    int abandoned = 0;

private:
    int m_openError = 0;
    qint64 m_failAt = 0;
    int m_writeError = 0;
};
