// Unplug and return: when the open device goes away the window shows the port
// closed and waits for the same device to come back, then reopens it with the
// current settings.
#include "VorlanDlg.h"

#include "StatusTexts.h"
#include "platform/DeviceInfo.h"
#include "platform/PortTarget.h"
#include "platform/remote/RemoteAddress.h"

#include <QLabel>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Two paths lead to the same device node.
bool SameNode(const std::string &a, const std::string &b)
{
    std::error_code ec;
    return !a.empty() && !b.empty() && fs::equivalent(a, b, ec) && !ec;
}

} // namespace

QString CVorlanDlg::DeviceGoneNote(int error) const
{
    if (const platform::RemoteAddress *address = m_port.GetTarget().Remote()) {
        const QString hostPort = QString::fromStdString(platform::HostPort(*address));
        const QString again = QStringLiteral("该地址重新应答后，Vorlan 会用相同的设置自动重新连接，除非您在此之前点击了“关闭串口”。");
        // The one loss Vorlan chooses: a server that would have it hold
        // ever more replies.
        if (error == EPROTO) {
            return QStringLiteral("与 %1 的连接已断开：服务器不停地发送 Telnet 协商，却不接收 Vorlan 的应答（协议错误）。")
                       .arg(hostPort)
                   + again;
        }
        return QStringLiteral("与 %1 的连接已断开。").arg(hostPort) + again;
    }
    // Button 1005 reads "关闭串口" while the return is waited for.
    return QStringLiteral("设备已断开。设备重新接入后，Vorlan 会用相同的设置自动重新打开它，除非您在此之前点击了“关闭串口”。");
}

void CVorlanDlg::OnPortClosed(std::uintptr_t, std::intptr_t)
{
    m_bQuietLoss = false;
    // The user has closed or reopened the port since: the news is stale.
    if (m_bPortClosed || m_port.IsOpen() || m_port.Connecting())
        return;
    ShowPortPicture(false);
    m_staticStatus->setText(StatusText(kStatusClosed));
    EndFileSendUnfinished();
    WatchForReturn();
}

void CVorlanDlg::WatchForReturn()
{
    m_lostTarget = m_port.GetTarget();
    m_strLostById = m_port.GetDeviceById();
    if (m_lostTarget.path.empty())
        return;
    if (const platform::RemoteAddress *address = m_lostTarget.Remote()) {
        // No folder shows a server's return: its address is tried.
        if (m_remoteWatcher.Watch(*address) != 0)
            return;
        connect(&m_remoteWatcher, &platform::RemoteWatcher::Answered, this, &CVorlanDlg::OnDeviceFolderChanged,
                Qt::UniqueConnection);
        // A reconnection that dropped at once was a failed attempt: the box
        // of the first loss said all there is to say.
        m_bQuietLoss = m_remoteWatcher.Retrying();
        m_staticStatus->setText(QString::asprintf(kStatusReconnecting, m_nPort));
        return;
    }
    // Where the device shows again: its path (a link's folder and the
    // folder it leads to) and its stable name.
    if (m_deviceWatcher.Watch({m_lostTarget.path, m_strLostById}) != 0)
        return;
    connect(&m_deviceWatcher, &platform::DeviceWatcher::Changed, this, &CVorlanDlg::OnDeviceFolderChanged,
            Qt::UniqueConnection);
    // It may be back already, before the watch began.
    QMetaObject::invokeMethod(this, &CVorlanDlg::OnDeviceFolderChanged, Qt::QueuedConnection);
}

void CVorlanDlg::EndReturnWatch()
{
    m_deviceWatcher.Stop();
    m_remoteWatcher.Stop();
    m_lostTarget = {};
    m_strLostById.clear();
}

bool CVorlanDlg::LostDeviceBack() const
{
    // COMn must lead to it again: COMn is opened by its number, and a
    // different device in its place is not the one that went away.
    const platform::PortTarget now = platform::ResolvePortTarget(static_cast<unsigned>(m_nPort));
    if (m_lostTarget.NamesRemote())
        return now.path == m_lostTarget.path;
    if (!m_strLostById.empty())
        return SameNode(m_strLostById, now.path);
    std::error_code ec;
    return now.path == m_lostTarget.path && fs::exists(now.path, ec);
}

void CVorlanDlg::OnDeviceFolderChanged()
{
    if (!m_deviceWatcher.IsWatching() && !m_remoteWatcher.IsWatching())
        return;
    if (m_bPortClosed || m_port.IsOpen() || m_port.Connecting()) {
        // Closed by the user or opened again by other means meanwhile.
        EndReturnWatch();
        return;
    }
    if (!LostDeviceBack())
        return;
    // Not openable yet (its permissions still being set, say): nothing is
    // shown and the next change is waited for.
    PortOpening back;
    back.afterInitialise = [this](bool opened) {
        if (!opened) {
            m_remoteWatcher.Rearm(); // a server that answered and then would not serve
            return;
        }
        const bool remote = m_remoteWatcher.IsWatching();
        EndReturnWatch();
        // Timed: if it drops before it has held, the back-off goes on.
        if (remote)
            m_remoteWatcher.Connected();
    };
    OpenPortAndShow(back);
}
