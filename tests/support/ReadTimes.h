#pragma once
// Read times for time-stamp tests: when each byte of a stream is read, and
// those times as the engine hands them over with a hand-off's bytes.
#include "serial/PortMessages.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <vector>

// Reads of a few bytes at one time, some less than 20 ms after the last,
// some more, from just before a midnight on.
inline std::vector<qint64> MakeTimes(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    std::vector<qint64> times;
    qint64 ms = QDateTime(QDate(2026, 12, 16), QTime(23, 59, 58)).toMSecsSinceEpoch();
    while (qsizetype(times.size()) < size) {
        ms += random.bounded(8) == 0 ? 20 + random.bounded(30) : random.bounded(20);
        times.insert(times.end(), std::size_t(1 + random.bounded(40)), ms);
    }
    times.resize(std::size_t(size));
    return times;
}

// The read times of bytes at..at+count-1 of the stream, as one hand-off.
inline std::vector<ReadTime> ReadTimes(const std::vector<qint64> &times, qsizetype at, qsizetype count)
{
    std::vector<ReadTime> reads;
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 ms = times[std::size_t(at + i)];
        if (!reads.empty() && reads.back().msecs == ms)
            reads.back().end = std::size_t(i + 1);
        else
            reads.push_back({std::size_t(i + 1), ms});
    }
    return reads;
}
