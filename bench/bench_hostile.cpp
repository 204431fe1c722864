// The real window (offscreen) on a remote port whose server turns hostile:
// one that accepts every connection and closes it at once, as ser2net does
// while the device behind it is missing (the connections it gets in 10 s,
// over RFC 2217 and raw TCP, the larger); and one that floods Telnet
// negotiations and reads nothing (the growth of the resident size while it
// floods for 20 s or 64 MiB). Every box is answered at once.
// Prints one line per figure: name value unit.
#include "BenchSupport.h"
#include "HostileServer.h"
#include "VorlanDlg.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

using Mode = HostileServer::Mode;

// Events served for the time, or until done.
void Serve(qint64 ms, const std::function<bool()> &done = {})
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms && !(done && done()))
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The window with COM1 on the server, once it shows the port open.
void OpenOn(CVorlanDlg &dlg, const HostileServer &server, const char *scheme)
{
    qputenv("VORLAN_COM1", QByteArray(scheme) + "://127.0.0.1:" + QByteArray::number(server.port()));
    dlg.Create();
    dlg.show();
    Serve(10000, [&] { return dlg.GetPort().IsOpen(); });
    if (!dlg.GetPort().IsOpen()) {
        std::fprintf(stderr, "the window did not open %s://127.0.0.1:%u\n", scheme, unsigned(server.port()));
        std::exit(1);
    }
}

int ReconnectsIn10s(const char *scheme)
{
    HostileServer server;
    CVorlanDlg dlg;
    OpenOn(dlg, server, scheme);
    const int before = server.connections();
    server.SetMode(Mode::Drop);
    Serve(10000);
    const int made = server.connections() - before;
    dlg.close();
    return made;
}

double NegotiationFloodGrowthMiB()
{
    HostileServer server;
    CVorlanDlg dlg;
    OpenOn(dlg, server, "rfc2217");
    Serve(200);
    bench::ResetPeakRss();
    const long before = bench::StatusKiB("VmRSS:");
    server.SetMode(Mode::Flood);
    Serve(20000, [&] { return server.flooded() >= 64 * bench::MiB; });
    const long peak = bench::StatusKiB("VmHWM:");
    server.SetMode(Mode::Serve);
    dlg.close();
    return double(peak - before) / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    bench::DefaultToOffscreen();
    QApplication app(argc, argv);
    const bench::Selection wanted(argc, argv);
    platform::SetMessageBoxHandler([](const platform::BoxRequest &) { return platform::IDOK; });
    if (wanted("remote.reconnects_per_10s"))
        std::printf("remote.reconnects_per_10s %d connections\n",
                    std::max(ReconnectsIn10s("rfc2217"), ReconnectsIn10s("tcp")));
    if (wanted("remote.negflood.rss_growth_mib"))
        std::printf("remote.negflood.rss_growth_mib %.2f MiB\n", NegotiationFloodGrowthMiB());
    std::fflush(stdout);
    return 0;
}
