#pragma once
#include <cstdint>

// Bytes received and sent since start or the last reset of the counts, as
// the counter labels show them. This is the one place that changes them:
// each wraps like the 32-bit count it is instead of overflowing.
class CCounts {
public:
    void AddReceived(std::int64_t bytes) { m_nReceived = Wrapped(m_nReceived, bytes); }
    void AddSent(std::int64_t bytes) { m_nSent = Wrapped(m_nSent, bytes); }
    void Reset()
    {
        m_nReceived = 0;
        m_nSent = 0;
    }
    const std::int32_t &Received() const { return m_nReceived; }
    const std::int32_t &Sent() const { return m_nSent; }

private:
    static std::int32_t Wrapped(std::int32_t count, std::int64_t bytes)
    {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(count) + static_cast<std::uint32_t>(bytes));
    }

    std::int32_t m_nReceived = 0;
    std::int32_t m_nSent = 0;
};

// The program's counts.
extern CCounts g_counts;
// The counts as the program reads them; only g_counts changes them.
extern const std::int32_t &g_nReceived;
extern const std::int32_t &g_nSent;
