// The real window (offscreen) while a port server's port is connected to,
// at an address that never answers (a listener whose queue is full): how
// long a click on "停止显示" waits for its handler, posted every 100 ms for
// 3 s from the moment the window is created with that address as COM1, and
// from the moment that address is chosen as COM2 in the port list.
// Prints one line per figure: name value unit.
#include "BenchSupport.h"
#include "ControlIds.h"
#include "LoopbackPorts.h"
#include "VorlanDlg.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <pty.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClicks = 30;
constexpr auto kEvery = std::chrono::milliseconds(100);

// Posts the clicks from a thread of its own, as the window system queues a
// user's clicks whatever the window's thread is doing; each handler notes
// how long its click waited.
class ClickProbe {
public:
    explicit ClickProbe(QPushButton *button) : m_button(button)
    {
        QObject::connect(button, &QPushButton::clicked, button, [this] {
            std::lock_guard guard(m_lock);
            if (m_handled < m_posted.size())
                m_longestMs = std::max(m_longestMs, std::chrono::duration<double, std::milli>(
                                                        Clock::now() - m_posted[m_handled++])
                                                        .count());
        });
        m_poster = std::thread([this] {
            for (int i = 0; i < kClicks; ++i) {
                {
                    std::lock_guard guard(m_lock);
                    m_posted.push_back(Clock::now());
                }
                QMetaObject::invokeMethod(m_button, "click", Qt::QueuedConnection);
                std::this_thread::sleep_for(kEvery);
            }
        });
    }
    ~ClickProbe()
    {
        if (m_poster.joinable())
            m_poster.join();
    }
    ClickProbe(const ClickProbe &) = delete;
    ClickProbe &operator=(const ClickProbe &) = delete;

    // Serves the window until every click has been handled: the longest
    // wait, in ms.
    double Finish()
    {
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            std::lock_guard guard(m_lock);
            if (m_handled == std::size_t(kClicks))
                loop.quit();
        });
        check.start(10);
        loop.exec();
        m_poster.join();
        return m_longestMs;
    }

private:
    QPushButton *m_button;
    std::thread m_poster;
    std::mutex m_lock;
    std::vector<Clock::time_point> m_posted;
    std::size_t m_handled = 0;
    double m_longestMs = 0;
};

// The window, with the clicks beginning once its controls are there and
// before it opens its port.
class BenchDlg : public CVorlanDlg {
public:
    std::unique_ptr<ClickProbe> probe;

protected:
    bool OnInitDialog() override
    {
        probe = std::make_unique<ClickProbe>(findChild<QPushButton *>(ControlName(IDC_STOP_DISPLAY)));
        return CVorlanDlg::OnInitDialog();
    }
};

QByteArray Address(const SilentServer &server)
{
    return "rfc2217://127.0.0.1:" + QByteArray::number(server.port());
}

// The window created with the address as COM1.
double AtStartMs(const SilentServer &server)
{
    qputenv("VORLAN_COM1", Address(server));
    BenchDlg dlg;
    dlg.Create();
    dlg.show();
    const double longest = dlg.probe->Finish();
    dlg.close();
    return longest;
}

// The address chosen as COM2 with COM1 open on a pseudo-terminal.
double ChosenMs(const SilentServer &server)
{
    bench::Pty pty;
    qputenv("VORLAN_COM1", pty.slave);
    qputenv("VORLAN_COM2", Address(server));
    CVorlanDlg dlg;
    dlg.Create();
    dlg.show();
    QApplication::processEvents();
    auto *ports = dlg.findChild<QComboBox *>(ControlName(IDC_PORT));
    ClickProbe probe(dlg.findChild<QPushButton *>(ControlName(IDC_STOP_DISPLAY)));
    ports->setCurrentIndex(1);
    emit ports->activated(1);
    const double longest = probe.Finish();
    dlg.close();
    return longest;
}

} // namespace

int main(int argc, char **argv)
{
    bench::DefaultToOffscreen();
    QApplication app(argc, argv);
    const bench::Selection wanted(argc, argv);
    if (!wanted("remote.connect_click_latency_ms"))
        return 0;
    // A box would wait for a user: answered at once.
    platform::SetMessageBoxHandler([](const platform::BoxRequest &) { return platform::IDOK; });
    SilentServer server;
    if (server.port() == 0) {
        std::fprintf(stderr, "cannot set up a port that never answers\n");
        return 1;
    }
    double longest = 0;
    for (int i = 0; i < 2; ++i)
        longest = std::max({longest, AtStartMs(server), ChosenMs(server)});
    std::printf("remote.connect_click_latency_ms %.1f ms\n", longest);
    std::fflush(stdout);
    return 0;
}
