#include "VorlanDlg.h"

// The window's message map: every message and control notification the window
// handles, bound to its handler, in one place. Messages not listed go to
// CDialog. The rows still commented out are bound as their handlers are built.
std::span<const MessageMapEntry<CVorlanDlg>> CVorlanDlg::GetMessageMap()
{
    static constexpr MessageMapEntry<CVorlanDlg> messageMap[] = {
        OnMessage<&CVorlanDlg::OnPortReceived>(WM_PORT_RECEIVED),
        // OnMessage<&CVorlanDlg::OnPortSent>(WM_PORT_SENT),           file sending
        OnMessage<&CVorlanDlg::OnSysCommand>(WM_SYSCOMMAND),
        OnClicked<&CVorlanDlg::OnClearReceive>(1007),
        // OnClicked<&CVorlanDlg::OnOpenClosePort>(1005),              port settings
        OnClicked<&CVorlanDlg::OnStopDisplay>(1008),
        // OnClicked<&CVorlanDlg::OnManualSend>(1010),                 typed sending
        // OnClicked<&CVorlanDlg::OnAutoSend>(1014),                   typed sending
        // OnMessage<&CVorlanDlg::OnTimer>(WM_TIMER),                  timers 1 to 3
        // OnChange<&CVorlanDlg::OnChangeSendPeriod>(1011),            typed sending
        // OnChange<&CVorlanDlg::OnChangeSendText>(1012),              typed sending
        // OnClicked<&CVorlanDlg::OnClearSend>(1018),                  typed sending
        // OnSelEndOk<&CVorlanDlg::OnSelectPort>(1000),                port settings
        // OnSelEndOk<&CVorlanDlg::OnSelectBaud>(1001),                port settings
        // OnSelEndOk<&CVorlanDlg::OnSelectParity>(1020),              port settings
        // OnSelEndOk<&CVorlanDlg::OnSelectDataBits>(1021),            port settings
        // OnSelEndOk<&CVorlanDlg::OnSelectStopBits>(1022),            port settings
        // OnClicked<&CVorlanDlg::OnSaveData>(1026),                   saving
        // OnClicked<&CVorlanDlg::OnChooseSaveFolder>(1028),           saving
        // OnClicked<&CVorlanDlg::OnSendFile>(1032),                   file sending
        OnClicked<&CVorlanDlg::OnResetCounts>(1041),
        OnClicked<&CVorlanDlg::OnExit>(1043),
        // OnClicked<&CVorlanDlg::OnChooseSendFile>(1030),             file sending
        // OnClicked<&CVorlanDlg::OnPushPin>(1059),                    push pin
        OnMessage<&CVorlanDlg::OnDestroy>(WM_DESTROY),
        OnClicked<&CVorlanDlg::OnAbout>(1060),
    };
    return messageMap;
}

bool CVorlanDlg::OnWndMsg(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    return DispatchMessage(GetMessageMap(), *this, message, wParam, lParam);
}
