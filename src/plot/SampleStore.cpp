/*
 * Keeps plot samples in ring buffers, one for the times and one per channel, all addressed by the
 * sample index modulo the capacity. Append writes the next slot of every buffer and folds each
 * value into its block's extent; only then do m_end and m_size move on. Range answers from those
 * extents and scans single samples where a block is only partly covered. The buffers must stay
 * equally long, which is why Channel fills a late column up to the length of m_times.
 */
#include "plot/SampleStore.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace plot {

namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// Appends without letting the vector's doubling pass the store's limit.
void Push(std::vector<double> *values, double value, std::size_t capacity)
{
    // With a limit of 1,000,000 the room grows from 1024 by doubling to 524,288, then to 1,000,000
    // instead of 1,048,576.
    if (values->size() == values->capacity())
        values->reserve(std::min(capacity, std::max<std::size_t>(values->size() * 2, 1024)));
    values->push_back(value);
}

} // namespace

void Extent::Add(double value)
{
    // NaN stands for no value. Taken as the first value it would stay in min and max for good, as
    // comparisons with NaN are false.
    if (std::isnan(value))
        return;
    if (!any) {
        min = max = value;
        any = true;
        return;
    }
    min = std::min(min, value);
    max = std::max(max, value);
}

void Extent::Add(const Extent &other)
{
    // An empty extent holds 0 and 0, which must not count as values.
    if (other.any) {
        Add(other.min);
        Add(other.max);
    }
}

SampleStore::SampleStore(std::size_t capacity)
    : m_capacity(std::max<std::size_t>(capacity, 1)),
      // One block more than the samples fill: the oldest, partly dropped
      // block keeps its slot while the newest fills.
      m_blockCount(m_capacity / kBlock + 2)
{
}

int SampleStore::Find(std::string_view key) const
{
    for (std::size_t c = 0; c < m_channels.size(); ++c) {
        if (m_channels[c].key == key)
            return static_cast<int>(c);
    }
    return -1;
}

int SampleStore::Channel(std::string_view key, const QString &name)
{
    if (const int found = Find(key); found >= 0)
        return found;
    if (m_channels.size() >= static_cast<std::size_t>(kMaxChannels))
        return -1;
    Column column;
    column.key = std::string(key);
    column.name = name;
    // The channel had no value in the samples before it was first seen.
    column.values.assign(m_times.size(), kNone);
    column.blocks.assign(m_times.empty() ? 0 : m_blockCount, Extent{});
    m_channels.push_back(std::move(column));
    return static_cast<int>(m_channels.size() - 1);
}

void SampleStore::Append(double timeMs, std::span<const double> values)
{
    // Once the buffers are full this slot holds the oldest sample: with capacity 3 and m_end 4 it
    // is slot 1, where sample 4 replaces sample 1.
    const std::size_t slot = Slot(m_end);
    const std::uint64_t block = m_end / kBlock;
    const bool newBlock = m_end % kBlock == 0;
    if (m_times.size() < m_capacity)
        Push(&m_times, timeMs, m_capacity);
    else
        m_times[slot] = timeMs;
    for (std::size_t c = 0; c < m_channels.size(); ++c) {
        Column &column = m_channels[c];
        const double value = c < values.size() ? values[c] : kNone;
        if (column.values.size() < m_capacity)
            Push(&column.values, value, m_capacity);
        else
            column.values[slot] = value;
        if (column.blocks.empty())
            column.blocks.assign(m_blockCount, Extent{});
        Extent &extent = column.blocks[BlockSlot(block)];
        // The slot may still hold the extent of the block m_blockCount earlier, which would widen
        // the new one.
        if (newBlock)
            extent = Extent{};
        extent.Add(value);
    }
    ++m_end;
    m_size = std::min(m_size + 1, m_capacity);
}

void SampleStore::Clear()
{
    m_end = 0;
    m_size = 0;
    m_times.clear();
    m_times.shrink_to_fit();
    // Channels keep their key, name and number; only their data goes. Append allocates the blocks
    // again.
    for (Column &column : m_channels) {
        column.values.clear();
        column.values.shrink_to_fit();
        column.blocks.clear();
    }
}

double SampleStore::Value(int channel, std::uint64_t index) const
{
    return m_channels[static_cast<std::size_t>(channel)].values[Slot(index)];
}

std::uint64_t SampleStore::FirstAtOrAfter(double timeMs) const
{
    // Times only grow: a binary search over the kept indices.
    std::uint64_t low = Begin();
    std::uint64_t high = End();
    while (low < high) {
        const std::uint64_t middle = low + (high - low) / 2;
        if (Time(middle) < timeMs)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

Extent SampleStore::Scan(const Column &column, std::uint64_t from, std::uint64_t to) const
{
    Extent extent;
    for (std::uint64_t i = from; i < to; ++i)
        extent.Add(column.values[Slot(i)]);
    return extent;
}

Extent SampleStore::Range(int channel, std::uint64_t from, std::uint64_t to) const
{
    from = std::max(from, Begin());
    to = std::min(to, End());
    if (from >= to)
        return {};
    const Column &column = m_channels[static_cast<std::size_t>(channel)];
    // Whole blocks from their extents, the ragged ends sample by sample.
    const std::uint64_t firstWhole = (from + kBlock - 1) / kBlock;
    // For samples 100 to 999 (to is 1000), blocks 1 and 2 are whole, while 100 to 255 and 768 to
    // 999 are scanned.
    const std::uint64_t lastWhole = to / kBlock; // blocks [firstWhole, lastWhole) lie inside
    if (firstWhole >= lastWhole)
        return Scan(column, from, to);
    Extent extent = Scan(column, from, firstWhole * kBlock);
    for (std::uint64_t block = firstWhole; block < lastWhole; ++block)
        extent.Add(column.blocks[BlockSlot(block)]);
    extent.Add(Scan(column, lastWhole * kBlock, to));
    return extent;
}

} // namespace plot
