#pragma once
// What the terminal window does for XMODEM, YMODEM and ZMODEM: the choice of
// how 发送文件 sends ("发送方式", the context menu of the file field and its
// button), receiving from the receive area's menu or on a ZMODEM sender's
// start, and running one transfer: its machine fed from the received
// hand-offs and timers, its bytes written through the engine, its progress
// in the file field. Built when the window is, it changes nothing of the
// window until one of these is used.
#include "transfer/Session.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

class CVorlanDlg;
class QAction;
class QActionGroup;
class QMenu;
class QShortcut;
class QTimer;

class CTransferHooks : public QObject {
    Q_OBJECT
public:
    explicit CTransferHooks(CVorlanDlg &dlg);
    ~CTransferHooks() override;

    // The way 发送文件 sends: a protocol, or none for the file's bytes as they are.
    std::optional<transfer::Protocol> SendMethod() const { return m_method; }
    void SetSendMethod(std::optional<transfer::Protocol> method);
    bool ZmodemAuto() const { return m_zmodemAuto; }
    void SetZmodemAuto(bool on);

    // 发送文件 with a protocol chosen: sends `path` that way and gives true;
    // false when the raw send is chosen (the window sends as it always has).
    bool SendFile(const QString &path);
    // Receives into the save folder; XMODEM asks for the file's name.
    void ReceiveFile(transfer::Protocol protocol);
    // The received bytes of a hand-off: how many of them, from the start,
    // are the window's to show; the rest belong to a transfer.
    std::size_t Received(std::span<const std::uint8_t> bytes)
    {
        if (!m_session && !m_zmodemAuto)
            return bytes.size();
        return TakeReceived(bytes);
    }
    // The engine has written what it was last given (WM_PORT_SENT): true
    // when that was the transfer's.
    bool WriteDone();
    // A transfer runs (from its start until its last bytes are written).
    bool Running() const { return m_session != nullptr; }
    // Ends a running transfer from our side (停止, Escape); true when one ran.
    bool Cancel();
    // The port was closed or re-initialised: a transfer under way has lost it.
    void PortLost();
    // The receive area's menu gains "接收文件" and "自动接收 ZMODEM".
    void AddToReceiveMenu(QMenu *menu);
    // The menu "发送方式" of the file field and its button.
    void ShowSendMenu(const QPoint &globalPos);

private:
    CVorlanDlg &m_dlg;
    std::optional<transfer::Protocol> m_method;
    bool m_zmodemAuto = false;
    QActionGroup *m_methods = nullptr;
    QAction *m_autoAction = nullptr;
    std::unique_ptr<transfer::Session> m_session;
    QElapsedTimer m_clock;
    bool m_writing = false; // the engine writes the transfer's bytes
    QTimer *m_deadline = nullptr; // the machine's next deadline
    QTimer *m_display = nullptr; // the progress, at most ten times a second
    QTimer *m_doneNotice = nullptr; // the outcome shown in the file field
    QShortcut *m_escape = nullptr;
    transfer::ZmodemStartWatch m_zmodemStart;

    std::size_t TakeReceived(std::span<const std::uint8_t> bytes);
    void Begin(std::unique_ptr<transfer::Session> session);
    void StartWhenOpen(std::unique_ptr<transfer::Session> session);
    // Writes what the machine has to send, ticks it, and ends the transfer
    // once it has ended and all it said has been written.
    void Pump();
    void Finish();
    void ShowProgress();
    void EndNotice();
};
