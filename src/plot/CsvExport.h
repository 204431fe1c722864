#pragma once
#include "plot/SampleStore.h"

#include <QByteArray>

namespace plot {

// The samples as CSV: a header of "time_ms" and the channel names, then one
// row per kept sample: its arrival time in ms and each channel's value,
// empty where the line had none. Numbers are written in their shortest
// form that reads back as exactly the same value. The rows hold the
// channels the header names: write it all before more samples come.
class CsvWriter {
public:
    explicit CsvWriter(const SampleStore &store) : m_store(store), m_next(store.Begin()) {}
    // The header on the first call, then rows until about `budget` bytes;
    // empty once every sample is written.
    QByteArray Next(std::size_t budget = 1 << 20);

private:
    const SampleStore &m_store;
    std::uint64_t m_next;
    bool m_headerDone = false;
    int m_channels = 0; // as the header names them
};

} // namespace plot
