/*
 * Runs the plot window: received bytes go in through Receive, pass through m_feed into m_store,
 * and are drawn by the view, which reads the same store. Receive only marks the window dirty; the
 * timer's OnFrame does the refreshing, so many small arrivals cost one repaint. The controls act
 * on the view's range, limits and pause state and leave the samples alone, except for the clear
 * button, which restarts store, feed and time origin together.
 */
#include "plot/gui/PlotWindow.h"

#include "plot/CsvExport.h"
#include "plot/gui/PlotView.h"
#include "platform/FileNames.h"
#include "platform/NewFile.h"
#include "platform/SystemError.h"
#include "platform/gui/AppMessageBox.h"
#include "platform/gui/SaveFileDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

namespace plot {

// m_feed takes the address of m_store, so m_store has to stay declared before it. Initial control
// values are set before the signals are connected, so no handler runs on a half-built window.
PlotWindow::PlotWindow(int port, QByteArray codePage, QWidget *parent)
    : QWidget(parent, Qt::Window), m_feed(&m_store, std::move(codePage))
{
    // Closing deletes the window, so a pointer held elsewhere is no longer valid afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    m_view = new PlotView(&m_store, this);

    m_comboAxis = new QComboBox(this);
    // The order matters: the handler below takes entry 1 as the time axis.
    m_comboAxis->addItems({QStringLiteral("样本序号"), QStringLiteral("到达时间")});
    m_spinWindow = new QSpinBox(this);
    m_spinWindow->setRange(100, static_cast<int>(SampleStore::kDefaultCapacity));
    // Has to match the view's own starting window of 1000, as no signal passes this value on.
    m_spinWindow->setValue(1000);
    m_spinWindow->setSingleStep(100);
    m_spinWindow->setGroupSeparatorShown(false);
    m_chkAll = new QCheckBox(QStringLiteral("全部"), this);
    m_chkAutoY = new QCheckBox(QStringLiteral("自动缩放"), this);
    m_chkAutoY->setChecked(true);
    m_spinYMin = new QDoubleSpinBox(this);
    m_spinYMax = new QDoubleSpinBox(this);
    for (QDoubleSpinBox *spin : {m_spinYMin, m_spinYMax}) {
        spin->setRange(-1e12, 1e12);
        spin->setDecimals(3);
        spin->setEnabled(false);
    }
    m_spinYMax->setValue(100);
    m_btnPause = new QPushButton(QStringLiteral("暂停"), this);
    m_btnExport = new QPushButton(QStringLiteral("导出 CSV…"), this);
    m_btnClear = new QPushButton(QStringLiteral("清除"), this);
    m_staticInfo = new QLabel(this);

    auto *controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("X 轴："), this));
    controls->addWidget(m_comboAxis);
    controls->addSpacing(8);
    controls->addWidget(new QLabel(QStringLiteral("最近样本数："), this));
    controls->addWidget(m_spinWindow);
    controls->addWidget(m_chkAll);
    controls->addSpacing(8);
    controls->addWidget(m_chkAutoY);
    controls->addWidget(new QLabel(QStringLiteral("Y 下限："), this));
    controls->addWidget(m_spinYMin);
    controls->addWidget(new QLabel(QStringLiteral("Y 上限："), this));
    controls->addWidget(m_spinYMax);
    controls->addStretch(1);
    controls->addWidget(m_btnPause);
    controls->addWidget(m_btnExport);
    controls->addWidget(m_btnClear);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_staticInfo);

    connect(m_comboAxis, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_view->SetXAxis(index == 1 ? PlotView::XAxis::Time : PlotView::XAxis::Index); });
    // The view takes 0 as all kept samples, so the number box is disabled while that is chosen.
    const auto applyWindow = [this] {
        m_spinWindow->setEnabled(!m_chkAll->isChecked());
        m_view->SetSampleWindow(m_chkAll->isChecked() ? 0 : static_cast<std::uint64_t>(m_spinWindow->value()));
    };
    connect(m_spinWindow, &QSpinBox::valueChanged, this, applyWindow);
    connect(m_chkAll, &QCheckBox::toggled, this, applyWindow);
    connect(m_chkAutoY, &QCheckBox::toggled, this, [this] { ApplyYLimits(); });
    connect(m_spinYMin, &QDoubleSpinBox::valueChanged, this, [this] { ApplyYLimits(); });
    connect(m_spinYMax, &QDoubleSpinBox::valueChanged, this, [this] { ApplyYLimits(); });
    connect(m_btnPause, &QPushButton::clicked, this, [this] {
        m_view->SetPaused(!m_view->Paused());
        // The label names what the next click does, so it is set after the state has changed.
        m_btnPause->setText(m_view->Paused() ? QStringLiteral("继续") : QStringLiteral("暂停"));
    });
    connect(m_btnExport, &QPushButton::clicked, this, &PlotWindow::OnExport);
    connect(m_btnClear, &QPushButton::clicked, this, &PlotWindow::OnClear);

    m_frame = new QTimer(this);
    m_frame->setInterval(kFrameMs);
    connect(m_frame, &QTimer::timeout, this, &PlotWindow::OnFrame);
    m_frame->start();

    SetPort(port);
    ShowInfo();
    resize(760, 420);
}

void PlotWindow::SetPort(int port)
{
    if (port == m_port)
        return;
    m_port = port;
    setWindowTitle(QStringLiteral("Vorlan 绘图 – COM%1").arg(port));
}

void PlotWindow::Receive(std::span<const std::uint8_t> bytes, std::int64_t msecs)
{
    // The first bytes to arrive set the origin, even if they complete no sample. If they come at
    // 5000, bytes at 5040 get the time 40.
    if (m_startMs < 0)
        m_startMs = msecs;
    m_feed.Feed(bytes, static_cast<double>(msecs - m_startMs));
    m_dirty = true;
}

void PlotWindow::OnFrame()
{
    if (!m_dirty)
        return;
    m_dirty = false;
    // The counts are refreshed even while paused, because samples still arrive.
    ShowInfo();
    // A paused plot shows what it showed; the store keeps filling.
    if (!m_view->Paused())
        m_view->update();
}

void PlotWindow::ApplyYLimits()
{
    const bool automatic = m_chkAutoY->isChecked();
    m_spinYMin->setEnabled(!automatic);
    m_spinYMax->setEnabled(!automatic);
    // A lower limit at or above the upper one falls back to automatic scaling. This also covers
    // half-typed input, such as 5 on the way to 500 with a lower limit of 50.
    if (automatic || m_spinYMin->value() >= m_spinYMax->value())
        m_view->SetYLimits(std::nullopt);
    else
        m_view->SetYLimits(std::pair(m_spinYMin->value(), m_spinYMax->value()));
}

void PlotWindow::ShowInfo()
{
    // End() also counts samples already dropped: after 1,000,250 samples with room for 1,000,000,
    // the text gives 1000250 and 250 dropped.
    QString text = QStringLiteral("样本：%1    通道：%2    无数字的行：%3")
                       .arg(m_store.End())
                       .arg(m_store.ChannelCount())
                       .arg(m_feed.Skipped());
    if (m_store.Dropped() > 0) {
        text += QStringLiteral("    已丢弃最早的 %1 个样本（每个通道最多保留 %2 个）")
                    .arg(m_store.Dropped())
                    .arg(m_store.Capacity());
    }
    m_staticInfo->setText(text);
}

void PlotWindow::OnExport()
{
    platform::SaveFileRequest request;
    request.title = QStringLiteral("导出 CSV");
    request.directory = QDir::currentPath();
    request.fileName = QStringLiteral("plot.csv");
    const QString path = platform::GetSaveFileName(this, request);
    if (path.isEmpty())
        return;
    // Written beside the file and put in its place once complete, so that a
    // failure leaves no half file and no old file lost.
    platform::NewFile file;
    CsvWriter writer(m_store);
    int error = file.CreateBeside(path);
    // An empty piece marks the end of the data. The error is tested first, so after a failed
    // creation or write no further piece is fetched.
    for (QByteArray piece; !error && !(piece = writer.Next()).isEmpty();)
        error = file.Write(piece);
    if (!error)
        error = file.CloseAs(path);
    else
        file.Discard();
    if (error) {
        // Both texts go in through one arg call, so a %2 inside a file name is not taken for a
        // placeholder.
        platform::AfxMessageBox(QStringLiteral("无法导出到文件 %1：%2")
                                    .arg(platform::DisplayName(path), platform::ChineseSystemText(error)));
    }
}

void PlotWindow::OnClear()
{
    m_store.Clear();
    m_feed.Reset();
    // The next bytes start again at time 0. That needs the emptied store, since the search by time
    // relies on times that do not go back.
    m_startMs = -1;
    ShowInfo();
    m_view->update();
}

} // namespace plot
