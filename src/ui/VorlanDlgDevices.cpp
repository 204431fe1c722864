// Which device each COMn is (tooltips of the port list; the status line's,
// VorlanDlgModem.cpp, begins with it) and why a port would not open (the
// second line of the failure boxes).
#include "VorlanDlg.h"

#include "CommErrorNotes.h"
#include "platform/DeviceInfo.h"
#include "platform/FileNames.h"
#include "platform/PortNames.h"
#include "platform/RemoteAddress.h"
#include "platform/SystemError.h"
#include "platform/gui/AppMessageBox.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QToolTip>

namespace {

// Device names and what sysfs says of them are bytes: every one is shown.
QString Text(const std::string &s)
{
    return platform::DisplayName(platform::DecodeName(QByteArray::fromStdString(s)));
}

// A rule that hands the device to dialout: by its USB ids where sysfs has
// them (they survive re-plugging into another socket), else by its name.
QString UdevRule(const std::string &path)
{
    // The USB ids are used only when both are there; with one missing the rule goes by the
    // device's name instead.
    const platform::DeviceInfo info = platform::DescribeDevice(path);
    QString match;
    if (!info.vendorId.empty() && !info.productId.empty()) {
        match = QStringLiteral("ATTRS{idVendor}==\"%1\", ATTRS{idProduct}==\"%2\"")
                    .arg(Text(info.vendorId), Text(info.productId));
    } else {
        // KERNEL compares the kernel's own device name, so the resolved path is preferred to a
        // symlink such as one under /dev/serial/by-id. The leading /dev/ has to go as well:
        // /dev/ttyUSB0 gives KERNEL=="ttyUSB0".
        QString name = Text(info.realPath.empty() ? path : info.realPath);
        name.remove(QRegularExpression(QStringLiteral("^/dev/")));
        match = QStringLiteral("KERNEL==\"%1\"").arg(name);
    }
    // ATTRS also looks at the parents of the tty, which is where a USB adapter carries its ids.
    // Mode 0660 lets the owner and the group read and write, and nobody else.
    return QStringLiteral("SUBSYSTEM==\"tty\", %1, GROUP=\"dialout\", MODE=\"0660\"").arg(match);
}

} // namespace

// Builds one line per known fact, leaving out the empty ones. A remote address returns first, so
// it is never looked up as a local device. StatusTooltip() uses the same text as its beginning.
QString CVorlanDlg::DeviceDescription(const std::string &path)
{
    // A port server's port is described by its address.
    if (const auto address = platform::ParseRemoteAddress(path))
        return QString::fromStdString(platform::AddressText(*address));
    const platform::DeviceInfo info = platform::DescribeDevice(path);
    if (!info.present)
        return QStringLiteral("没有设备");
    QStringList lines{Text(info.path)};
    // The resolved path and the by-id path are added only where they differ from the path asked
    // for, so a plain /dev/ttyUSB0 is not listed twice.
    if (info.realPath != info.path)
        lines << Text(info.realPath);
    if (!info.byId.empty() && info.byId != info.path)
        lines << Text(info.byId);
    if (!info.manufacturer.empty())
        lines << QStringLiteral("制造商：") + Text(info.manufacturer);
    if (!info.product.empty())
        lines << QStringLiteral("产品：") + Text(info.product);
    if (!info.serial.empty())
        lines << QStringLiteral("序列号：") + Text(info.serial);
    return lines.join(u'\n');
}

void CVorlanDlg::RefreshPortTooltips()
{
    // Rows count from 0 and ports from 1: row 0 is described as COM1, row 2 as COM3.
    for (int i = 0; i < m_comboPort->count(); ++i)
        m_comboPort->setItemData(i, DeviceDescription(platform::ResolvePortPath(static_cast<unsigned>(i + 1))),
                                 Qt::ToolTipRole);
}

// Turns the failure held by m_port into a sentence with advice. None gives an empty text; a case
// that breaks out of the switch ends in the general sentence with the system's error text.
QString CVorlanDlg::OpenFailureReason() const
{
    const platform::OpenFailure failure = m_port.GetOpenFailure();
    const QString device = Text(failure.path);
    switch (failure.problem) {
    case platform::OpenProblem::None:
        return {};
    case platform::OpenProblem::NoDevice:
        // Without a path there is only the port number to name. It fills both places: port 3 gives
        // COM3 and VORLAN_COM3.
        if (failure.path.empty())
            return QStringLiteral("没有与 COM%1 对应的串口设备。请插上设备，或用环境变量 VORLAN_COM%1 指定设备路径。").arg(m_nPort);
        return QStringLiteral("找不到设备 %1。请检查设备是否已插好。").arg(device);
    case platform::OpenProblem::NoPermission: {
        // An unknown group is taken to be dialout. Joining a group is advised when the group is
        // unknown or may open the device; otherwise membership would not help, and the text below
        // offers a udev rule.
        const QString group = failure.group.empty() ? QStringLiteral("dialout") : Text(failure.group);
        if (failure.group.empty() || failure.groupMayOpen)
            return QStringLiteral("没有权限打开 %1（它属于 %2 组）。请运行 sudo usermod -aG %2 $USER 加入该组，然后重新登录。")
                .arg(device, group);
        const QString who = failure.group == "root" ? QStringLiteral("只有 root 能读写它")
                                                     : QStringLiteral("它属于 %1 组，但该组不能读写它").arg(group);
        return QStringLiteral("没有权限打开 %1：%2，加入哪个组都没有用。请用一条 udev 规则把它交给 dialout 组，例如在 "
                              "/etc/udev/rules.d/99-serial.rules 中写入：\n%3\n然后运行 sudo udevadm control --reload-rules && "
                              "sudo udevadm trigger，重新插入设备；您须在 dialout 组中（sudo usermod -aG dialout $USER，然后重新登录）。")
            .arg(device, who, UdevRule(failure.path));
    }
    case platform::OpenProblem::InUse:
        // The holder is optional: without it the port is known to be locked, but not by which
        // program.
        if (failure.holder)
            return QStringLiteral("%1 正被另一个程序使用：%2（进程号 %3）。请先关闭该程序。")
                .arg(device, Text(failure.holder->name))
                .arg(failure.holder->pid);
        return QStringLiteral("%1 已被另一个程序锁定。请先关闭使用它的程序。").arg(device);
    case platform::OpenProblem::NotSerial:
        // Port 1 can be mapped by the --port option, so the advice names that option then, and the
        // environment variable otherwise.
        if (m_bPortMapped && m_nPort == 1)
            return QStringLiteral("%1 不是串口设备。请检查命令行选项 --port。").arg(device);
        return QStringLiteral("%1 不是串口设备。请检查环境变量 VORLAN_COM%2。").arg(device).arg(m_nPort);
    case platform::OpenProblem::BadAddress:
        return QStringLiteral("%1 不是有效的远程串口地址。请写成 rfc2217://主机:端口 或 tcp://主机:端口。").arg(device);
    case platform::OpenProblem::NoConnection:
        // Without a parsed address there is no connection text to build, so the general sentence
        // is used.
        if (failure.address)
            return platform::ConnectFailureText(*failure.address, failure.connect);
        break;
    case platform::OpenProblem::Other:
        break;
    }
    return QStringLiteral("无法打开 %1：%2").arg(device, platform::ChineseSystemText(failure.error));
}

QString CVorlanDlg::CommErrorNote(const char *function, int error) const
{
    // Whether the port is remote is read from the device path at the time of the error and goes to
    // the note together with the line settings.
    const bool remote = platform::IsRemoteAddress(m_port.GetDevicePath());
    return EngineErrorNote(function, error, {m_nBaud, m_cParity, m_nDataBits, m_nStopBits, remote});
}

void CVorlanDlg::OpenFailureBox(const QString &text)
{
    platform::AfxMessageBox(text, platform::MB_OK, OpenFailureReason());
}

// The result says whether the watched object is the port list, whatever the event was; only Show
// rebuilds the tooltips.
bool CVorlanDlg::WatchDeviceTooltips(QObject *watched, QEvent *event)
{
    // The list is described afresh each time it opens, so a device plugged
    // in since shows.
    if (m_comboPort && watched == m_comboPort->view()) {
        if (event->type() == QEvent::Show)
            RefreshPortTooltips();
        return true;
    }
    return false;
}
