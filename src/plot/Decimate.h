#pragma once
#include "plot/SampleStore.h"

#include <cstdint>
#include <vector>

namespace plot {

// What one pixel column of the plot shows of a channel: the extent of the
// samples that fall in it, and the indices [from, to) they came from.
struct PlotColumn {
    Extent extent;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
};

// Splits the samples [from, to) of a channel into `columns` columns of
// (nearly) equal numbers of samples, keeping each column's lowest and
// highest value, so that a plot zoomed out still shows every spike.
std::vector<PlotColumn> DecimateByIndex(const SampleStore &store, int channel, std::uint64_t from,
                                        std::uint64_t to, int columns);

// The same over time: the columns split [fromMs, toMs) into equal spans of
// arrival time; a column with no sample has no extent.
std::vector<PlotColumn> DecimateByTime(const SampleStore &store, int channel, double fromMs, double toMs,
                                       int columns);

} // namespace plot
