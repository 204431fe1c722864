/*
 * Turns a sample store into a picture, and mouse input into changes of what the picture covers.
 * Setters and mouse handlers change members and request a repaint where the picture depends on
 * them; paintEvent then takes the x range from Shown, maps it to samples with Indices, scales y
 * and draws curves, legend and readout. Live, the range is computed from the store at each paint;
 * paused, it is m_frozen, which the wheel and drags rewrite. Its numbers are sample indices or
 * milliseconds depending on m_axis, so SetXAxis has to convert it.
 */
#include "plot/gui/PlotView.h"

#include "plot/Decimate.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace plot {

namespace {

constexpr int kMargin = 8;
constexpr int kLegendBox = 10;
constexpr double kZoomStep = 1.25;

QString Number(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

// The view keeps only the pointer, so the store has to stay alive for as long as the view paints
// or handles the mouse.
PlotView::PlotView(const SampleStore *store, QWidget *parent) : QWidget(parent), m_store(store)
{
    // Without tracking, moves arrive only while a button is held, and the readout would not follow
    // the mouse.
    setMouseTracking(true);
    setMinimumSize(240, 160);
    // paintEvent draws no background of its own; Qt fills it with the Window colour set here.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
}

// The table is sized by kMaxChannels, so raising that above sixteen needs more colours here: the
// added entries would be invalid default ones.
QColor PlotView::ChannelColour(int channel)
{
    // Sixteen colours told apart on white, the first ones the most distinct.
    static const QColor colours[kMaxChannels] = {
        QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e),
        QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b), QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f),
        QColor(0xbc, 0xbd, 0x22), QColor(0x17, 0xbe, 0xcf), QColor(0x00, 0x00, 0x80), QColor(0x80, 0x00, 0x00),
        QColor(0x00, 0x64, 0x00), QColor(0xb8, 0x86, 0x0b), QColor(0x4b, 0x00, 0x82), QColor(0x00, 0x00, 0x00)};
    return colours[static_cast<std::size_t>(channel) % kMaxChannels];
}

void PlotView::SetXAxis(XAxis axis)
{
    if (m_axis == axis)
        return;
    // A paused view keeps the same samples in sight on the other axis.
    if (m_paused && m_store->Size() > 0) {
        // Must come before m_axis changes: Indices reads m_frozen in the units of the old axis,
        // while XOf below gives positions on the new one.
        const auto [from, to] = Indices(m_frozen);
        m_axis = axis;
        m_frozen = {XOf(from), XOf(to > from ? to - 1 : from) + (axis == XAxis::Index ? 1 : 0)};
    }
    m_axis = axis;
    update();
}

void PlotView::SetSampleWindow(std::uint64_t samples)
{
    m_window = samples;
    update();
}

void PlotView::SetYLimits(std::optional<std::pair<double, double>> limits)
{
    m_yLimits = limits;
    update();
}

void PlotView::SetPaused(bool paused)
{
    // Only the step from live to paused takes a new range; a repeated call with true keeps the
    // zoom and pan.
    if (paused && !m_paused)
        m_frozen = LiveRange();
    m_paused = paused;
    m_dragAt.reset();
    update();
}

void PlotView::SetChannelShown(int channel, bool shown)
{
    m_hidden[static_cast<std::size_t>(channel)] = !shown;
    update();
}

PlotView::XRange PlotView::LiveRange() const
{
    const std::uint64_t end = m_store->End();
    // The count is compared before subtracting, because end - m_window would wrap round in
    // unsigned arithmetic when fewer samples exist. With samples 0 to 4999 and a window of 1000,
    // begin is 4000 and the index range 4000 to 4999.
    const std::uint64_t begin = m_window == 0 || end - m_store->Begin() <= m_window ? m_store->Begin() : end - m_window;
    if (begin == end)
        return {0, 1};
    // A lone sample 0 gives the range 0 to 1. Both axes keep a width above zero here, since
    // paintEvent divides by it.
    if (m_axis == XAxis::Index)
        return {static_cast<double>(begin), static_cast<double>(std::max(end, begin + 2) - 1)};
    const double from = m_store->Time(begin);
    const double to = m_store->Time(end - 1);
    return {from, to > from ? to : from + 1};
}

double PlotView::XOf(std::uint64_t index) const
{
    return m_axis == XAxis::Index ? static_cast<double>(index) : m_store->Time(index);
}

std::pair<std::uint64_t, std::uint64_t> PlotView::Indices(const XRange &range) const
{
    const std::uint64_t begin = m_store->Begin();
    const std::uint64_t end = m_store->End();
    if (m_axis == XAxis::Index) {
        // Clamped while still a double: panning can take the range below 0, and converting a
        // negative double to an unsigned integer is undefined.
        const auto clamp = [&](double x) {
            return static_cast<std::uint64_t>(std::clamp(x, static_cast<double>(begin), static_cast<double>(end)));
        };
        // A range of 10.4 to 20.6 gives [10, 21), so samples 10 to 20. Sample 10 lies left of the
        // plot area and is cut by the clip rectangle.
        return {clamp(std::floor(range.from)), clamp(std::floor(range.to) + 1)};
    }
    // The next double above range.to is searched for, so that a sample exactly at range.to is
    // still included.
    return {m_store->FirstAtOrAfter(range.from), m_store->FirstAtOrAfter(std::nextafter(range.to, HUGE_VAL))};
}

QRectF PlotView::PlotArea() const
{
    // Room for a negative number with six digits and a two-digit exponent, the form Number gives
    // large values.
    const int labels = fontMetrics().horizontalAdvance(QStringLiteral("-0.00000e+00")) + kMargin;
    const int rows = fontMetrics().height();
    // One text row is left above for the legend and one below for the x limits. The size stays at
    // least 1 because callers divide by it.
    return QRectF(labels, kMargin + rows, std::max(1, width() - labels - kMargin),
                  std::max(1, height() - 2 * kMargin - 2 * rows));
}

// Painting and clicking both use this rectangle, so an entry reacts exactly where it is drawn.
QRect PlotView::LegendRect(int channel) const
{
    // Entries in one row along the top, left to right.
    int x = static_cast<int>(PlotArea().left());
    const QFontMetrics metrics = fontMetrics();
    for (int c = 0; c < channel; ++c)
        x += kLegendBox + 4 + metrics.horizontalAdvance(m_store->Name(c)) + 12;
    return QRect(x, kMargin / 2, kLegendBox + 4 + metrics.horizontalAdvance(m_store->Name(channel)),
                 metrics.height());
}

std::optional<std::uint64_t> PlotView::Nearest(double x, const XRange &range, const QRectF &area) const
{
    // Without samples there is no last index, and End() - 1 below would not name a kept sample.
    if (m_store->Size() == 0)
        return std::nullopt;
    const double at = range.from + (x - area.left()) / area.width() * (range.to - range.from);
    std::uint64_t index;
    if (m_axis == XAxis::Index) {
        index = static_cast<std::uint64_t>(std::clamp(std::round(at), static_cast<double>(m_store->Begin()),
                                                      static_cast<double>(m_store->End() - 1)));
    } else {
        index = std::min(m_store->FirstAtOrAfter(at), m_store->End() - 1);
        // The search gives the right-hand neighbour; the left one wins only if strictly closer.
        // With samples at 100 and 140 ms, 115 picks the first and 120 the second.
        if (index > m_store->Begin() && at - m_store->Time(index - 1) < m_store->Time(index) - at)
            --index;
    }
    return index;
}

void PlotView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF area = PlotArea();
    const XRange range = Shown();
    const auto [from, to] = Indices(range);
    const int channels = m_store->ChannelCount();

    // Y: the extent of what is shown, or the fixed limits.
    double low = 0;
    double high = 1;
    if (m_yLimits) {
        std::tie(low, high) = *m_yLimits;
    } else {
        Extent all;
        for (int c = 0; c < channels; ++c) {
            if (ChannelShown(c))
                all.Add(m_store->Range(c, from, to));
        }
        if (all.any) {
            // Values from 0 to 100 are shown from -5 to 105. A flat curve has no height to take a
            // share of: at 3 it gets 2 to 4, at 200 it gets 190 to 210.
            const double pad = all.max > all.min ? (all.max - all.min) * 0.05 : std::max(std::abs(all.min) * 0.05, 1.0);
            low = all.min - pad;
            high = all.max + pad;
        }
    }
    // Equal or reversed limits would make yPixel divide by zero or flip the plot; 5 and 2 become 5
    // to 6.
    if (!(high > low))
        high = low + 1;
    const auto yPixel = [&](double y) { return area.bottom() - (y - low) / (high - low) * area.height(); };
    const auto xPixel = [&](double x) { return area.left() + (x - range.from) / (range.to - range.from) * area.width(); };

    // Frame, limits of both axes.
    painter.setPen(QColor(0xc0, 0xc0, 0xc0));
    painter.drawRect(area);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics = fontMetrics();
    painter.drawText(QRectF(0, area.top(), area.left() - 4, metrics.height()), Qt::AlignRight, Number(high));
    painter.drawText(QRectF(0, area.bottom() - metrics.height(), area.left() - 4, metrics.height()), Qt::AlignRight,
                     Number(low));
    const QString unit = m_axis == XAxis::Time ? QStringLiteral(" ms") : QString();
    painter.drawText(QRectF(area.left(), area.bottom() + 2, area.width(), metrics.height()), Qt::AlignLeft,
                     Number(range.from) + unit);
    painter.drawText(QRectF(area.left(), area.bottom() + 2, area.width(), metrics.height()), Qt::AlignRight,
                     Number(range.to) + unit);

    // The curves: few samples one by one, many as each column's extent.
    painter.setClipRect(area);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int columns = static_cast<int>(area.width());
    for (int c = 0; c < channels; ++c) {
        if (!ChannelShown(c))
            continue;
        painter.setPen(QPen(ChannelColour(c), 1));
        QPolygonF line;
        // Ends the current stretch of curve at a gap. A lone sample is drawn as a point, since a
        // polyline of one point shows nothing.
        const auto flush = [&] {
            if (line.size() == 1)
                painter.drawPoint(line.front());
            else if (line.size() > 1)
                painter.drawPolyline(line);
            line.clear();
        };
        // On an area 600 pixels wide, up to 1200 samples are drawn singly. Beyond that the two
        // points per column are fewer than the samples.
        if (to - from <= static_cast<std::uint64_t>(columns) * 2) {
            for (std::uint64_t i = from; i < to; ++i) {
                const double y = m_store->Value(c, i);
                if (std::isnan(y)) {
                    flush();
                    continue;
                }
                line << QPointF(xPixel(XOf(i)), yPixel(y));
            }
        } else {
            const std::vector<PlotColumn> parts = m_axis == XAxis::Index
                                                      ? DecimateByIndex(*m_store, c, from, to, columns)
                                                      : DecimateByTime(*m_store, c, range.from, range.to, columns);
            for (int x = 0; x < static_cast<int>(parts.size()); ++x) {
                const Extent &extent = parts[static_cast<std::size_t>(x)].extent;
                // A column without values breaks the curve, as a NaN does above.
                if (!extent.any) {
                    flush();
                    continue;
                }
                // Lowest and highest point share one polyline, giving a vertical stroke over the
                // column's spread that is joined to its neighbours.
                line << QPointF(area.left() + x + 0.5, yPixel(extent.min))
                     << QPointF(area.left() + x + 0.5, yPixel(extent.max));
            }
        }
        flush();
    }
    // The legend lies above the plot area and would otherwise be clipped away.
    painter.setClipping(false);

    // The legend: a struck-through name is hidden.
    for (int c = 0; c < channels; ++c) {
        const QRect rect = LegendRect(c);
        painter.fillRect(QRect(rect.left(), rect.center().y() - kLegendBox / 2, kLegendBox, kLegendBox),
                         ChannelShown(c) ? ChannelColour(c) : QColor(0xe0, 0xe0, 0xe0));
        QFont font = painter.font();
        font.setStrikeOut(!ChannelShown(c));
        painter.setFont(font);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect.adjusted(kLegendBox + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_store->Name(c));
        // The readout below uses the same painter font and must not be struck through.
        font.setStrikeOut(false);
        painter.setFont(font);
    }

    // The readout of the sample nearest to the mouse.
    m_readout.reset();
    if (m_mouse && area.contains(*m_mouse)) {
        m_readout = Nearest(m_mouse->x(), range, area);
        if (m_readout) {
            const std::uint64_t i = *m_readout;
            QStringList parts{QStringLiteral("#%1").arg(i), QStringLiteral("%1 ms").arg(Number(m_store->Time(i)))};
            for (int c = 0; c < channels; ++c) {
                const double y = m_store->Value(c, i);
                if (ChannelShown(c) && !std::isnan(y))
                    parts << m_store->Name(c) + '=' + Number(y);
            }
            const double x = xPixel(XOf(i));
            painter.setPen(QPen(QColor(0x90, 0x90, 0x90), 1, Qt::DashLine));
            painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
            const QString text = parts.join(QStringLiteral("  "));
            const QRectF box(area.left() + 4, area.top() + 4, metrics.horizontalAdvance(text) + 8, metrics.height() + 4);
            painter.fillRect(box, QColor(255, 255, 255, 220));
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(box, Qt::AlignCenter, text);
        }
    }
}

void PlotView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Legend entries come first, so a click on one never starts a drag.
    for (int c = 0; c < m_store->ChannelCount(); ++c) {
        if (LegendRect(c).contains(event->position().toPoint())) {
            SetChannelShown(c, !ChannelShown(c));
            return;
        }
    }
    if (m_paused)
        m_dragAt = event->position();
}

void PlotView::mouseMoveEvent(QMouseEvent *event)
{
    m_mouse = event->position().toPoint();
    if (m_dragAt && m_paused) {
        // Pixels become x units, and the range moves against the mouse so that the curve follows
        // it: 60 pixels right on 600 with a range of 1000 lowers both ends by 100. m_dragAt moves
        // along, so each event adds only its own step.
        const double shift = (event->position().x() - m_dragAt->x()) / PlotArea().width() * (m_frozen.to - m_frozen.from);
        m_frozen.from -= shift;
        m_frozen.to -= shift;
        m_dragAt = event->position();
    }
    update();
}

void PlotView::mouseReleaseEvent(QMouseEvent *)
{
    m_dragAt.reset();
}

void PlotView::leaveEvent(QEvent *)
{
    m_mouse.reset();
    update();
}

void PlotView::wheelEvent(QWheelEvent *event)
{
    // A live range is recomputed at each paint, so zooming it would have no effect. A purely
    // horizontal wheel turn has y 0 and would otherwise count as zooming out.
    if (!m_paused || event->angleDelta().y() == 0)
        return;
    // Zooms about the point under the mouse, which stays where it is.
    const QRectF area = PlotArea();
    // With 0 to 1000 in view and the mouse a quarter across, at is 250; zooming in gives a span of
    // 800 and the range 50 to 850, where 250 is again a quarter across.
    const double share = std::clamp((event->position().x() - area.left()) / area.width(), 0.0, 1.0);
    const double at = m_frozen.from + share * (m_frozen.to - m_frozen.from);
    const double factor = event->angleDelta().y() > 0 ? 1 / kZoomStep : kZoomStep;
    // The lower bound keeps repeated zooming from shrinking the range to nothing, which xPixel
    // could not divide by.
    const double span = std::max((m_frozen.to - m_frozen.from) * factor, 1e-3);
    m_frozen = {at - share * span, at + (1 - share) * span};
    update();
}

} // namespace plot
