#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plot {

// At most this many channels are plotted; values past them are ignored.
inline constexpr int kMaxChannels = 16;

// One number of a line and the channel it belongs to: a name given in the
// line (`temp:23.6`, `hum=43.9`), or for a bare number its place among the
// line's bare numbers, as "1", "2" … (bytes, undecoded).
struct LineValue {
    std::string_view key;
    double value = 0;
};

// Splits received bytes into lines (ended by LF, CR or CR LF, also when the
// CR and the LF come in different pieces) and reads the numbers of each
// line. Separators are blanks, tabs, commas and semicolons. A malformed
// number ends the line's reading at it, keeping what came before; a line
// without any number is skipped and counted (an empty line is not counted). Numbers are plain ASCII
// (sign, digits, point, exponent) in every code page, so no decoding is
// needed to find them.
class LineParser {
public:
    using Sink = std::function<void(std::span<const LineValue>)>;

    // A line longer than this is not a line of numbers a device prints:
    // it is skipped (and counted) instead of growing without bound.
    static constexpr std::size_t kMaxLine = 4096;

    // Calls sink once for each completed line that holds a number.
    void Feed(std::span<const std::uint8_t> bytes, const Sink &sink);
    // Lines skipped since the start or the last Reset.
    std::uint64_t Skipped() const { return m_skipped; }
    // Forgets an unfinished line.
    void Reset();

    // Reads one line (without its end); public for the tests.
    // Returns the values, valid until the next call.
    std::span<const LineValue> ParseLine(std::string_view line);

private:
    std::string m_partial;
    bool m_afterCr = false;  // a CR ended the last line: an LF next belongs to it
    bool m_overlong = false; // the unfinished line has passed kMaxLine
    std::uint64_t m_skipped = 0;
    std::vector<LineValue> m_values;

    void EndLine(std::string_view line, const Sink &sink);
};

} // namespace plot
