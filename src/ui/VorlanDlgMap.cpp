#include "VorlanDlg.h"

// The window's message map: every message and control notification the window
// handles, bound to its handler, in one place. Messages not listed go to
// CDialog.
std::span<const MessageMapEntry<CVorlanDlg>> CVorlanDlg::GetMessageMap()
{
    static constexpr MessageMapEntry<CVorlanDlg> messageMap[] = {
        OnMessage<&CVorlanDlg::OnPortReceived>(WM_PORT_RECEIVED),
        OnMessage<&CVorlanDlg::OnPortSent>(WM_PORT_SENT),
        OnMessage<&CVorlanDlg::OnPortProgress>(WM_PORT_PROGRESS),
        OnMessage<&CVorlanDlg::OnPortClosed>(WM_PORT_CLOSED),
        OnMessage<&CVorlanDlg::OnSysCommand>(WM_SYSCOMMAND),
        OnClicked<&CVorlanDlg::OnClearReceive>(1007),
        OnClicked<&CVorlanDlg::OnOpenClosePort>(1005),
        OnClicked<&CVorlanDlg::OnStopDisplay>(1008),
        OnClicked<&CVorlanDlg::OnManualSend>(1010),
        OnClicked<&CVorlanDlg::OnAutoSend>(1014),
        OnMessage<&CVorlanDlg::OnTimer>(WM_TIMER),
        OnChange<&CVorlanDlg::OnChangeSendPeriod>(1011),
        OnChange<&CVorlanDlg::OnChangeSendText>(1012),
        OnClicked<&CVorlanDlg::OnClearSend>(1018),
        OnSelEndOk<&CVorlanDlg::OnSelectPort>(1000),
        OnSelEndOk<&CVorlanDlg::OnSelectBaud>(1001),
        OnSelEndOk<&CVorlanDlg::OnSelectParity>(1020),
        OnSelEndOk<&CVorlanDlg::OnSelectDataBits>(1021),
        OnSelEndOk<&CVorlanDlg::OnSelectStopBits>(1022),
        OnClicked<&CVorlanDlg::OnSaveData>(1026),
        OnClicked<&CVorlanDlg::OnChooseSaveFolder>(1028),
        OnClicked<&CVorlanDlg::OnSendFile>(1032),
        OnClicked<&CVorlanDlg::OnResetCounts>(1041),
        OnClicked<&CVorlanDlg::OnExit>(1043),
        OnClicked<&CVorlanDlg::OnChooseSendFile>(1030),
        OnClicked<&CVorlanDlg::OnPushPin>(1059),
        OnMessage<&CVorlanDlg::OnDestroy>(WM_DESTROY),
        OnClicked<&CVorlanDlg::OnAbout>(1060),
    };
    return messageMap;
}

bool CVorlanDlg::OnWndMsg(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    return DispatchMessage(GetMessageMap(), *this, message, wParam, lParam);
}
