/*
 * Turns received bytes into rows of the sample store. The parser calls AddLine for each line it
 * completes, so lines that end within one Feed share its time.
 */
#include "plot/PlotFeed.h"

#include <QStringDecoder>

#include <limits>

namespace plot {

PlotFeed::PlotFeed(SampleStore *store, QByteArray codePage) : m_store(store), m_codePage(std::move(codePage)) {}

void PlotFeed::Feed(std::span<const std::uint8_t> bytes, double timeMs)
{
    m_parser.Feed(bytes, [&](std::span<const LineValue> values) { AddLine(values, timeMs); });
}

void PlotFeed::AddLine(std::span<const LineValue> values, double timeMs)
{
    // The row is reused, so old values must go; a channel this line does not name stays NaN.
    m_row.fill(std::numeric_limits<double>::quiet_NaN());
    for (const LineValue &value : values) {
        // Channels are found by raw key bytes; decoding is needed only for a new key.
        int channel = m_store->Find(value.key);
        if (channel < 0) {
            QStringDecoder decoder(m_codePage.constData());
            if (!decoder.isValid())
                decoder = QStringDecoder(QStringDecoder::Utf8);
            const QString name = decoder(QByteArrayView(value.key.data(), static_cast<qsizetype>(value.key.size())));
            channel = m_store->Channel(value.key, name);
            if (channel < 0)
                continue; // every channel is taken
        }
        // A key repeated in a line keeps its last value.
        m_row[static_cast<std::size_t>(channel)] = value.value;
    }
    // The count is read after the loop, so it includes channels this line added.
    m_store->Append(timeMs, std::span<const double>(m_row.data(), static_cast<std::size_t>(m_store->ChannelCount())));
}

} // namespace plot
