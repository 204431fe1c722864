// The terminal window's one way of opening the port and showing the outcome,
// taken by start-up, button 1005, the five lists, the file send, the end of a
// file send and a device's return. A port server's port is connected to off
// the window's thread, and its outcome shown when it comes. What shows the
// port's state (the picture, the status line, button 1005) is here too. The
// callers above pass what must happen on the way; nothing here calls back.
#include "VorlanDlg.h"

#include "StatusTexts.h"
#include "platform/RemoteAddress.h"

#include <QLabel>
#include <QPushButton>

bool CVorlanDlg::OpenPortAndShow(const PortOpening &how)
{
    // An opening still connecting is replaced: its outcome will not come.
    m_pendingOpening.reset();
    const CSerialPort::OpenResult result = m_port.BeginInitialise(
        this, static_cast<unsigned>(m_nPort), m_nBaud, m_cParity, m_nDataBits, m_nStopBits, m_dwPortEvents,
        how.sendBuffer);
    // Whatever was monitored has ended with the port it had.
    if (how.whenReplaced)
        how.whenReplaced();
    if (result != CSerialPort::OpenResult::Connecting)
        return ShowOpenOutcome(how, result == CSerialPort::OpenResult::Opened);

    m_pendingOpening = how;
    ShowPortPicture(false);
    if (!how.failure.isEmpty()) {
        // Nothing has failed yet: a click of 1005 now ends the attempt.
        m_bOpenFailed = false;
        const auto address = platform::ParseRemoteAddress(m_port.GetDevicePath());
        const std::string where = address ? platform::HostPort(*address) : m_port.GetDevicePath();
        m_staticStatus->setText(QString::asprintf(kStatusConnecting, m_nPort, where.c_str()));
    }
    ShowOpenCloseButton();
    return false;
}

void CVorlanDlg::OnPortOpened(std::uintptr_t wParam, std::intptr_t)
{
    // Replaced or closed meanwhile: that outcome was never asked for.
    if (!m_pendingOpening)
        return;
    const PortOpening how = std::move(*m_pendingOpening);
    m_pendingOpening.reset();
    ShowOpenOutcome(how, wParam != 0);
}

bool CVorlanDlg::ShowOpenOutcome(const PortOpening &how, bool opened)
{
    if (how.afterInitialise)
        how.afterInitialise(opened);
    if (!opened) {
        if (how.failure.isEmpty())
            return false;
        // The window tells the truth before the box asks for attention.
        ShowOpenFailed();
        OpenFailureBox(how.failure);
        return false;
    }
    m_bOpenFailed = false;
    ShowOpenCloseButton();
    if (how.heldStatus && m_bPortClosed) {
        // Nothing is read or written until the user reopens the port.
        ShowPortPicture(false);
        m_staticStatus->setText(StatusText(how.heldStatus));
        return true;
    }
    m_port.StartMonitor();
    ShowPortPicture(true);
    if (how.whenOpen)
        how.whenOpen();
    m_staticStatus->setText(StatusText(how.openStatus));
    return true;
}

void CVorlanDlg::ShowOpenFailed()
{
    m_bOpenFailed = true;
    ShowPortPicture(false);
    m_staticStatus->setText(QString::asprintf(kStatusOpenFailed, m_nPort));
    ShowOpenCloseButton();
}

void CVorlanDlg::ShowOpenCloseButton()
{
    m_btnOpenClose->setText(m_bPortClosed || m_bOpenFailed ? QStringLiteral("打开串口") : QStringLiteral("关闭串口"));
}

QString CVorlanDlg::StatusText(const char *format) const
{
    QString text = QString::asprintf(format, m_nPort, m_nBaud, m_cParity, m_nDataBits, m_nStopBits);
    // Over raw TCP the settings shown are not in force on the far side.
    if (const auto address = platform::ParseRemoteAddress(m_port.GetDevicePath());
        address && address->kind == platform::RemoteAddress::Kind::Tcp)
        text += QString::fromUtf8(kStatusLocalMark);
    return text;
}

void CVorlanDlg::ShowPortPicture(bool open)
{
    m_iconPort->setPixmap(open ? m_hIconOpen : m_hIconClosed);
    m_bPortShownOpen = open;
    RefreshModemMenu();
}
