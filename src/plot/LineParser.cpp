#include "plot/LineParser.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace plot {

namespace {

bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == ',' || c == ';';
}

// Reads a number that fills [begin, end) exactly: optional sign, digits
// with an optional point, an optional exponent. Infinities, NaNs and hex
// floats are no numbers a device prints as samples.
bool ReadNumber(const char *begin, const char *end, double *value)
{
    const char *p = begin;
    if (p != end && *p == '+')
        ++p; // from_chars takes '-' but not '+'
    if (p == end || !(std::isdigit(static_cast<unsigned char>(*p)) || *p == '.' || (*p == '-' && p == begin)))
        return false;
    const auto [last, error] = std::from_chars(p, end, *value, std::chars_format::general);
    return error == std::errc() && last == end && std::isfinite(*value);
}

constexpr std::string_view kPositions[kMaxChannels] = {"1", "2",  "3",  "4",  "5",  "6",  "7",  "8",
                                                       "9", "10", "11", "12", "13", "14", "15", "16"};

} // namespace

void LineParser::Reset()
{
    m_partial.clear();
    m_afterCr = false;
    m_overlong = false;
    m_skipped = 0;
}

std::span<const LineValue> LineParser::ParseLine(std::string_view line)
{
    m_values.clear();
    int bare = 0;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n && static_cast<int>(m_values.size()) < kMaxChannels) {
        while (i < n && IsSeparator(line[i]))
            ++i;
        if (i == n)
            break;
        // A token runs to the next separator; a ':' or '=' in it ends a name.
        std::size_t end = i;
        while (end < n && !IsSeparator(line[end]) && line[end] != ':' && line[end] != '=')
            ++end;
        std::string_view key;
        const bool named = end < n && (line[end] == ':' || line[end] == '=');
        if (named) {
            key = line.substr(i, end - i);
            i = end + 1;
            while (i < n && (line[i] == ' ' || line[i] == '\t'))
                ++i; // "temp: 23.6" is as good as "temp:23.6"
            end = i;
            while (end < n && !IsSeparator(line[end]))
                ++end;
            if (key.empty())
                break;
        } else {
            key = kPositions[bare];
        }
        double value = 0;
        if (!ReadNumber(line.data() + i, line.data() + end, &value))
            break;
        if (!named)
            ++bare;
        m_values.push_back({key, value});
        i = end;
    }
    return m_values;
}

void LineParser::EndLine(std::string_view line, const Sink &sink)
{
    if (m_overlong) {
        m_overlong = false;
        ++m_skipped;
        return;
    }
    const std::span<const LineValue> values = ParseLine(line);
    if (values.empty()) {
        // An empty line is a pause between samples, not junk.
        if (line.find_first_not_of(" \t,;") != std::string_view::npos)
            ++m_skipped;
        return;
    }
    sink(values);
}

void LineParser::Feed(std::span<const std::uint8_t> bytes, const Sink &sink)
{
    const char *p = reinterpret_cast<const char *>(bytes.data());
    const char *const end = p + bytes.size();
    if (p != end && m_afterCr && *p == '\n')
        ++p;
    m_afterCr = false;
    while (p != end) {
        // Both ends of a line are searched at once: the nearer one wins.
        const char *lf = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char *stop = lf ? lf : end;
        const char *cr = static_cast<const char *>(std::memchr(p, '\r', static_cast<std::size_t>(stop - p)));
        const char *eol = cr ? cr : lf;
        if (!eol) {
            if (m_overlong || m_partial.size() + static_cast<std::size_t>(end - p) > kMaxLine) {
                m_overlong = true;
                m_partial.clear();
            } else {
                m_partial.append(p, end);
            }
            return;
        }
        if (m_partial.empty()) {
            EndLine(std::string_view(p, static_cast<std::size_t>(eol - p)), sink);
        } else {
            if (m_partial.size() + static_cast<std::size_t>(eol - p) > kMaxLine)
                m_overlong = true;
            else
                m_partial.append(p, eol);
            EndLine(m_partial, sink);
            m_partial.clear();
        }
        p = eol + 1;
        if (*eol == '\r') {
            if (p == end)
                m_afterCr = true;
            else if (*p == '\n')
                ++p;
        }
    }
}

} // namespace plot
