/*
 * Reduces a range of samples to one extent per pixel column. Both functions cut the range into
 * adjoining index ranges and let the store's Range find the extent of each, so no sample is lost
 * or counted twice at a border.
 */
#include "plot/Decimate.h"

#include <algorithm>

namespace plot {

std::vector<PlotColumn> DecimateByIndex(const SampleStore &store, int channel, std::uint64_t from,
                                        std::uint64_t to, int columns)
{
    std::vector<PlotColumn> result;
    if (columns <= 0 || from >= to)
        return result;
    result.resize(static_cast<std::size_t>(columns));
    const std::uint64_t count = to - from;
    for (int c = 0; c < columns; ++c) {
        PlotColumn &column = result[static_cast<std::size_t>(c)];
        // Multiplying before dividing spreads the remainder: 10 samples in 4 columns give [0, 2),
        // [2, 5), [5, 7), [7, 10). With more columns than samples some stay empty.
        column.from = from + count * static_cast<std::uint64_t>(c) / static_cast<std::uint64_t>(columns);
        column.to = from + count * static_cast<std::uint64_t>(c + 1) / static_cast<std::uint64_t>(columns);
        column.extent = store.Range(channel, column.from, column.to);
    }
    return result;
}

std::vector<PlotColumn> DecimateByTime(const SampleStore &store, int channel, double fromMs, double toMs,
                                       int columns)
{
    std::vector<PlotColumn> result;
    // Written as a negation so that a NaN bound is turned away too.
    if (columns <= 0 || !(fromMs < toMs))
        return result;
    result.resize(static_cast<std::size_t>(columns));
    const double span = (toMs - fromMs) / columns;
    std::uint64_t index = store.FirstAtOrAfter(fromMs);
    for (int c = 0; c < columns; ++c) {
        PlotColumn &column = result[static_cast<std::size_t>(c)];
        // The last column ends at toMs itself, as the summed spans may miss it by rounding.
        const double end = c + 1 == columns ? toMs : fromMs + span * (c + 1);
        column.from = index;
        column.to = store.FirstAtOrAfter(end);
        column.extent = store.Range(channel, column.from, column.to);
        index = column.to;
    }
    return result;
}

} // namespace plot
