#pragma once
#include "plot/LineParser.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace plot {

// The lowest and highest value among some samples of one channel.
struct Extent {
    double min = 0;
    double max = 0;
    bool any = false; // false: no sample had a value
    void Add(double value);
    void Add(const Extent &other);
};

// The samples of the plot: one per line of numbers, with the line's
// arrival time and a value for each channel (NaN where the line had none).
// Keeps the newest `capacity` samples, dropping the oldest; a sample keeps
// its index (0 for the first since the start or Clear) when older ones go.
// Each channel keeps the extent of every block of kBlock samples, so that
// the extent of any range costs O(kBlock + length / kBlock), however many
// samples are drawn.
class SampleStore {
public:
    static constexpr std::size_t kDefaultCapacity = 1'000'000;
    static constexpr std::size_t kBlock = 256;

    explicit SampleStore(std::size_t capacity = kDefaultCapacity);

    // The channel for a key of a line, made on first sight with `name`
    // as its name; -1 once kMaxChannels exist.
    int Channel(std::string_view key, const QString &name);
    // The channel for a key, -1 when there is none yet.
    int Find(std::string_view key) const;
    int ChannelCount() const { return static_cast<int>(m_channels.size()); }
    const QString &Name(int channel) const { return m_channels[static_cast<std::size_t>(channel)].name; }

    // Adds one sample: values[c] for channel c, NaN for none; channels past
    // values.size() get NaN.
    void Append(double timeMs, std::span<const double> values);
    void Clear();

    // The samples kept are those with indices [Begin(), End()).
    std::uint64_t Begin() const { return m_end - m_size; }
    std::uint64_t End() const { return m_end; }
    std::size_t Size() const { return m_size; }
    std::size_t Capacity() const { return m_capacity; }
    // Samples dropped for the limit since the start or Clear.
    std::uint64_t Dropped() const { return Begin(); }

    double Time(std::uint64_t index) const { return m_times[Slot(index)]; }
    double Value(int channel, std::uint64_t index) const;
    // The first kept index whose time is at or after timeMs (End() if none).
    std::uint64_t FirstAtOrAfter(double timeMs) const;
    // The extent of a channel over the kept indices [from, to).
    Extent Range(int channel, std::uint64_t from, std::uint64_t to) const;

private:
    struct Column {
        std::string key;
        QString name;
        std::vector<double> values; // slot = index % capacity
        std::vector<Extent> blocks; // slot = (index / kBlock) % block count
    };
    std::size_t m_capacity;
    std::size_t m_blockCount;
    std::uint64_t m_end = 0;
    std::size_t m_size = 0;
    std::vector<double> m_times;
    std::vector<Column> m_channels;

    std::size_t Slot(std::uint64_t index) const { return static_cast<std::size_t>(index % m_capacity); }
    std::size_t BlockSlot(std::uint64_t block) const { return static_cast<std::size_t>(block % m_blockCount); }
    Extent Scan(const Column &column, std::uint64_t from, std::uint64_t to) const;
};

} // namespace plot
