// The plot window: opened from the receive area's menu, the window's menu
// or --plot, fed with every received byte while it is open.
#include "VorlanDlg.h"

#include "plot/gui/PlotWindow.h"
#include "platform/gui/CodePage.h"

#include <QDateTime>

void CVorlanDlg::OnPlot()
{
    if (!m_plot)
        m_plot = new plot::PlotWindow(static_cast<int>(m_nPort), platform::CodePageName(), this);
    m_plot->show();
    m_plot->raise();
    m_plot->activateWindow();
}

plot::PlotWindow *CVorlanDlg::PlotWindow() const
{
    return m_plot;
}

void CVorlanDlg::PlotReceived(std::span<const std::uint8_t> bytes, std::intptr_t port,
                              std::span<const ReadTime> times)
{
    m_plot->SetPort(static_cast<int>(port));
    if (times.empty()) {
        m_plot->Receive(bytes, QDateTime::currentMSecsSinceEpoch());
        return;
    }
    // Each piece at the time it was read, so that a line's time is when its
    // end came.
    std::size_t start = 0;
    for (const ReadTime &time : times) {
        const std::size_t end = std::min(time.end, bytes.size());
        if (end > start)
            m_plot->Receive(bytes.subspan(start, end - start), time.msecs);
        start = std::max(start, end);
    }
    if (start < bytes.size())
        m_plot->Receive(bytes.subspan(start), times.back().msecs);
}
