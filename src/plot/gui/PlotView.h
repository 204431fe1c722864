#pragma once
#include "plot/SampleStore.h"

#include <QRectF>
#include <QWidget>

#include <array>
#include <optional>

namespace plot {

// Draws the channels of a store as curves, each pixel column from the
// extent of its samples (so that no spike hides when zoomed out), with a
// legend that hides or shows a channel on a click and a readout of the
// sample nearest to the mouse. While paused, the wheel zooms and a drag
// pans; live, the newest samples fill the width.
class PlotView : public QWidget {
    Q_OBJECT
public:
    explicit PlotView(const SampleStore *store, QWidget *parent = nullptr);

    enum class XAxis { Index, Time };
    void SetXAxis(XAxis axis);
    // How many of the newest samples are drawn; 0: all kept.
    void SetSampleWindow(std::uint64_t samples);
    // Fixed limits, or none for auto-scaling.
    void SetYLimits(std::optional<std::pair<double, double>> limits);
    void SetPaused(bool paused);
    bool Paused() const { return m_paused; }
    bool ChannelShown(int channel) const { return !m_hidden[static_cast<std::size_t>(channel)]; }
    void SetChannelShown(int channel, bool shown);
    // The colour of a channel's curve and legend entry.
    static QColor ChannelColour(int channel);
    // The legend entry of a channel, in the view's coordinates (for clicks).
    QRect LegendRect(int channel) const;
    // The sample the readout names, if any.
    std::optional<std::uint64_t> ReadoutSample() const { return m_readout; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // The x range drawn, in samples or in ms of arrival.
    struct XRange {
        double from = 0;
        double to = 1;
    };
    const SampleStore *m_store;
    XAxis m_axis = XAxis::Index;
    std::uint64_t m_window = 1000;
    std::optional<std::pair<double, double>> m_yLimits;
    bool m_paused = false;
    XRange m_frozen;                 // what a pause keeps in view, zoomed and panned
    std::optional<QPointF> m_dragAt; // where a pan's drag is
    std::optional<QPoint> m_mouse;
    std::optional<std::uint64_t> m_readout;
    std::array<bool, kMaxChannels> m_hidden{};

    XRange LiveRange() const;
    XRange Shown() const { return m_paused ? m_frozen : LiveRange(); }
    // The kept sample indices [from, to) the x range covers.
    std::pair<std::uint64_t, std::uint64_t> Indices(const XRange &range) const;
    double XOf(std::uint64_t index) const;
    QRectF PlotArea() const;
    std::optional<std::uint64_t> Nearest(double x, const XRange &range, const QRectF &area) const;
};

} // namespace plot
