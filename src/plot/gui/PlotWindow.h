#pragma once
#include "plot/PlotFeed.h"
#include "plot/SampleStore.h"

#include <QWidget>

#include <cstdint>
#include <span>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;

namespace plot {

class PlotView;

// The plot window: the numbers of the received lines as curves, beside the
// terminal window. It takes every received byte the terminal hands it and
// never holds the terminal up: a byte costs a scan for line ends, and the
// curves are drawn at most every kFrameMs.
class PlotWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFrameMs = 40;

    explicit PlotWindow(int port, QByteArray codePage, QWidget *parent = nullptr);
    // Bytes received on the port, `msecs` since the epoch when they came.
    void Receive(std::span<const std::uint8_t> bytes, std::int64_t msecs);
    // The port the window plots (its title names it).
    void SetPort(int port);

    const SampleStore &Store() const { return m_store; }
    PlotView *View() const { return m_view; }

private:
    SampleStore m_store;
    PlotFeed m_feed;
    std::int64_t m_startMs = -1; // the arrival time of the first sample, the origin of the time axis
    int m_port = 0;
    bool m_dirty = false;
    PlotView *m_view = nullptr;
    QComboBox *m_comboAxis = nullptr;
    QSpinBox *m_spinWindow = nullptr;
    QCheckBox *m_chkAll = nullptr;
    QCheckBox *m_chkAutoY = nullptr;
    QDoubleSpinBox *m_spinYMin = nullptr;
    QDoubleSpinBox *m_spinYMax = nullptr;
    QPushButton *m_btnPause = nullptr;
    QPushButton *m_btnExport = nullptr;
    QPushButton *m_btnClear = nullptr;
    QLabel *m_staticInfo = nullptr;
    QTimer *m_frame = nullptr;

    void OnFrame();
    void OnExport();
    void OnClear();
    void ApplyYLimits();
    void ShowInfo();
};

} // namespace plot
