/*
 * Binds the window's messages and control notifications to member functions through one constant
 * table. Engine messages, timer and system messages are matched by message number, while buttons,
 * edits and lists are matched by control id through OnClicked, OnChange and OnSelEndOk. OnWndMsg()
 * receives a message and passes it, with the table and this window, to DispatchMessage(), whose
 * result it returns. A new handler therefore needs an entry here before a message reaches it this
 * way.
 */
#include "VorlanDlg.h"

// The window's message map: every message and control notification the window
// handles, bound to its handler, in one place. Messages not listed go to
// CDialog.
std::span<const MessageMapEntry<CVorlanDlg>> CVorlanDlg::GetMessageMap()
{
    // Static because the function returns a span, which only points at the array: a local one
    // would be gone when the caller reads it. The handlers are template arguments, so a misspelt
    // name does not compile.
    static constexpr MessageMapEntry<CVorlanDlg> messageMap[] = {
        OnMessage<&CVorlanDlg::OnPortReceived>(WM_PORT_RECEIVED),
        OnMessage<&CVorlanDlg::OnPortSent>(WM_PORT_SENT),
        OnMessage<&CVorlanDlg::OnPortProgress>(WM_PORT_PROGRESS),
        OnMessage<&CVorlanDlg::OnPortClosed>(WM_PORT_CLOSED),
        OnMessage<&CVorlanDlg::OnPortModemLines>(WM_PORT_MODEM_LINES),
        OnMessage<&CVorlanDlg::OnPortOpened>(WM_PORT_OPENED),
        OnMessage<&CVorlanDlg::OnSysCommand>(WM_SYSCOMMAND),
        OnClicked<&CVorlanDlg::OnClearReceive>(IDC_CLEAR_RECEIVE),
        OnClicked<&CVorlanDlg::OnOpenClosePort>(IDC_OPEN_CLOSE),
        OnClicked<&CVorlanDlg::OnStopDisplay>(IDC_STOP_DISPLAY),
        OnClicked<&CVorlanDlg::OnManualSendTyped>(IDC_MANUAL_SEND),
        OnClicked<&CVorlanDlg::OnAutoSend>(IDC_AUTO_SEND),
        OnMessage<&CVorlanDlg::OnTimer>(WM_TIMER),
        OnChange<&CVorlanDlg::OnChangeSendPeriod>(IDC_SEND_PERIOD),
        OnChange<&CVorlanDlg::OnChangeSendText>(IDC_SEND_AREA),
        OnClicked<&CVorlanDlg::OnClearSend>(IDC_CLEAR_SEND),
        OnSelEndOk<&CVorlanDlg::OnSelectPort>(IDC_PORT),
        OnSelEndOk<&CVorlanDlg::OnSelectBaud>(IDC_BAUD),
        OnSelEndOk<&CVorlanDlg::OnSelectParity>(IDC_PARITY),
        OnSelEndOk<&CVorlanDlg::OnSelectDataBits>(IDC_DATA_BITS),
        OnSelEndOk<&CVorlanDlg::OnSelectStopBits>(IDC_STOP_BITS),
        OnClicked<&CVorlanDlg::OnSaveData>(IDC_SAVE_DATA),
        OnClicked<&CVorlanDlg::OnChooseSaveFolder>(IDC_CHOOSE_SAVE_PATH),
        OnClicked<&CVorlanDlg::OnSendFile>(IDC_SEND_FILE),
        OnClicked<&CVorlanDlg::OnResetCounts>(IDC_RESET_COUNTS),
        OnClicked<&CVorlanDlg::OnExit>(IDC_EXIT),
        OnClicked<&CVorlanDlg::OnChooseSendFile>(IDC_CHOOSE_SEND_FILE),
        OnClicked<&CVorlanDlg::OnPushPin>(IDC_PIN),
        OnMessage<&CVorlanDlg::OnDestroy>(WM_DESTROY),
        OnClicked<&CVorlanDlg::OnAbout>(IDC_ABOUT),
    };
    return messageMap;
}

bool CVorlanDlg::OnWndMsg(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    return DispatchMessage(GetMessageMap(), *this, message, wParam, lParam);
}
