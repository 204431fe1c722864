// The terminal window's typed sending: the send area sent once or
// periodically, as text or as hexadecimal pairs, and the send counter.
#include "VorlanDlg.h"

#include "Counters.h"
#include "SendParsing.h"
#include "Timers.h"
#include "platform/gui/AppMessageBox.h"
#include "platform/gui/CodePage.h"

#include <QCheckBox>
#include <QLabel>

#include <cstddef>
#include <cstdint>

void CVorlanDlg::SendMessageBox(const QString &text)
{
    // The box runs its own message loop: timer ticks reach the window
    // meanwhile and must not open further boxes.
    const bool wasOpen = m_bSendBoxOpen;
    m_bSendBoxOpen = true;
    platform::AfxMessageBox(text);
    m_bSendBoxOpen = wasOpen;
}

void CVorlanDlg::StopAutoSend()
{
    m_chkAutoSend->setChecked(false);
    m_bAutoSend = false;
    KillTimer(TIMER_AUTO_SEND);
}

void CVorlanDlg::OnManualSend()
{
    if (!m_port.IsOpen()) {
        // Periodic sending ends with the box unticked, so that the box and
        // the state agree and the ticks do not repeat this message.
        StopAutoSend();
        SendMessageBox(QStringLiteral("串口没有打开，请打开串口"));
        return;
    }
    UpdateData(true);
    if (m_strSend.isEmpty()) {
        SendMessageBox(QStringLiteral("请在待发送数据区输入要发送的字符！"));
        return;
    }

    if (m_chkHexSend->isChecked()) {
        const HexParse parse = ParseHexText(m_strSend);
        if (parse.fault != HexFault::None) {
            // Nothing goes out, and periodic sending ends as for a closed
            // port: the ticks would meet the same text and say it again.
            StopAutoSend();
            SendMessageBox(HexFaultText(parse));
            return;
        }
        if (parse.bytes.isEmpty()) {
            // Only blanks and line breaks: nothing to send.
            SendMessageBox(QStringLiteral("请在待发送数据区输入要发送的字符！"));
            return;
        }
        SendOut(parse.bytes);
        g_counts.AddSent(parse.bytes.size());
    } else {
        // The send area in the system code page, line breaks as CR LF. The
        // whole text, zero bytes included: a serial line carries them, and
        // the counter counts what went out. Line breaks go out as the send
        // area's menu chose (CR LF unless chosen otherwise).
        const QByteArray line = WithLineEnds(platform::ToAnsi(m_strSend), m_lineEnd);
        SendOut(line);
        g_counts.AddSent(line.size());
    }
    ShowCounts(CountsChange::Sent);
}

void CVorlanDlg::OnAutoSend()
{
    m_bAutoSend = !m_bAutoSend;
    if (!m_bAutoSend) {
        KillTimer(TIMER_AUTO_SEND);
        return;
    }
    // m_strSend is current: every change of the send area exchanges it.
    if (m_strSend.isEmpty()) {
        // Stays on without a timer; the next click switches it off.
        SendMessageBox(QStringLiteral("请在待发送数据区输入要发送的字符！"));
        return;
    }
    if (!m_port.IsOpen()) {
        m_bAutoSend = false;
        m_chkAutoSend->setChecked(false);
        SendMessageBox(QStringLiteral("串口没有打开，请打开串口"));
        return;
    }
    if (m_nSendPeriod <= 0) {
        // A timer without a positive period would send as fast as the
        // window runs and starve it.
        m_bAutoSend = false;
        m_chkAutoSend->setChecked(false);
        SendMessageBox(QStringLiteral("发送周期必须大于0毫秒"));
        return;
    }
    SetTimer(TIMER_AUTO_SEND, m_nSendPeriod);
}

void CVorlanDlg::OnTimer(std::uintptr_t nIDEvent)
{
    switch (nIDEvent) {
    case TIMER_AUTO_SEND:
        // Nor during a file send: the file goes out whole, and its own
        // WM_PORT_SENT ends it. Nor while a port server's port is being
        // connected to: it is not lost, only not there yet.
        if (!m_bSendBoxOpen && !m_bSendingFile && !m_port.Connecting())
            OnManualSend();
        break;
    case TIMER_SAVE_NOTICE:
        OnSaveNoticeTimer();
        break;
    case TIMER_FILE_DONE:
        OnFileSendDone();
        break;
    default:
        break;
    }
    // The dialog's default handling has nothing to do for a timer.
}

void CVorlanDlg::OnChangeSendPeriod()
{
    // Takes effect the next time periodic sending is switched on.
    m_nSendPeriod = LeadingDecimal(GetDlgItemText(IDC_SEND_PERIOD));
}

void CVorlanDlg::OnChangeSendText()
{
    UpdateData(true);
}

void CVorlanDlg::OnClearSend()
{
    m_strSend.clear();
    UpdateData(false);
}
