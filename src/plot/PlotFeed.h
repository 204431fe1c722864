#pragma once
#include "plot/LineParser.h"
#include "plot/SampleStore.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <span>

namespace plot {

// Received bytes into samples: each line of numbers becomes one sample of
// the store, at the time the bytes came. A channel's name is its key
// decoded in the display's code page.
class PlotFeed {
public:
    PlotFeed(SampleStore *store, QByteArray codePage);
    void Feed(std::span<const std::uint8_t> bytes, double timeMs);
    // Lines without a number since the start or Reset.
    std::uint64_t Skipped() const { return m_parser.Skipped(); }
    // Forgets an unfinished line.
    void Reset() { m_parser.Reset(); }

private:
    SampleStore *m_store;
    QByteArray m_codePage;
    LineParser m_parser;
    std::array<double, kMaxChannels> m_row{};

    void AddLine(std::span<const LineValue> values, double timeMs);
};

} // namespace plot
