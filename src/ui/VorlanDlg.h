#pragma once
#include "Dialog.h"

#include "SerialPort.h"
#include "controls/HyperLink.h"
#include "controls/PushPin.h"

#include <QByteArray>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <cstdint>
#include <memory>
#include <span>

class CReceiveLog;
class CReceiveMeasure;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

// The terminal window: the program's one main window, built from template 102.
// It owns the port engine and reports to nobody; the engine reports to it.
class CVorlanDlg : public CDialog, public CPortOwner {
    Q_OBJECT
public:
    explicit CVorlanDlg(QWidget *pParent = nullptr);
    ~CVorlanDlg() override;

    // The engine's notifications, dispatched through the message map.
    void OnPortNotification(const PortNotification &notification) override;
    void WakeOwner(CSerialPort &port) override;

    // What the receive area shows and a save writes: the received text.
    const QByteArray &ReceivedText() const { return m_strReceived; }
    // Brings the receive area up to date now rather than at the end of the
    // current frame (it always is before any exchange or user input).
    void FlushReceiveDisplay();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange *pDX) override;
    bool OnWndMsg(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    void OnSysCommand(unsigned nID, std::intptr_t lParam);
    void OnAbout();
    void OnExit();
    void OnDestroy();

    // Receive display and counters (VorlanDlgReceive.cpp).
    std::intptr_t OnPortReceived(std::uintptr_t wParam, std::intptr_t lParam);
    void OnClearReceive();
    void OnStopDisplay();
    void OnResetCounts();

private:
    static std::span<const MessageMapEntry<CVorlanDlg>> GetMessageMap();

    bool m_bStayOnTop = false;
    bool m_bDisplayStopped = false;
    QString m_strSendingFile;
    int m_nFileLength = 0;
    bool m_bSendingFile = false;
    QPixmap m_hIconOpen;
    QPixmap m_hIconClosed;
    int m_nBaud = 0;
    int m_nPort = 0;
    char m_cParity = 0;
    int m_nDataBits = 0;
    int m_nStopBits = 0;
    CSerialPort m_port;
    CHyperLink m_linkWeb;
    QLabel *m_iconMail = nullptr;
    CHyperLink m_linkMail;
    QPushButton *m_btnAbout = nullptr;
    CPushPin m_pin;
    QPushButton *m_btnSendFile = nullptr;
    QLineEdit *m_editSendFile = nullptr;
    QLabel *m_staticSendCount = nullptr;
    QLabel *m_staticStatus = nullptr;
    QLabel *m_staticRecvCount = nullptr;
    QLineEdit *m_editSavePath = nullptr;
    QPushButton *m_btnManualSend = nullptr;
    QPushButton *m_btnClearSend = nullptr;
    QPushButton *m_btnExit = nullptr;
    QPushButton *m_btnResetCounts = nullptr;
    QPlainTextEdit *m_editSend = nullptr;
    QPlainTextEdit *m_editReceive = nullptr;
    QCheckBox *m_chkAutoClear = nullptr;
    QLabel *m_iconPort = nullptr;
    QComboBox *m_comboStopBits = nullptr;
    QComboBox *m_comboDataBits = nullptr;
    QComboBox *m_comboParity = nullptr;
    QCheckBox *m_chkAutoSend = nullptr;
    QCheckBox *m_chkHexSend = nullptr;
    QPushButton *m_btnStopDisplay = nullptr;
    QPushButton *m_btnOpenClose = nullptr;
    QCheckBox *m_chkHexDisplay = nullptr;
    QComboBox *m_comboBaud = nullptr;
    QComboBox *m_comboPort = nullptr;
    QByteArray m_strReceived; // the bytes received, as they came
    QString m_strSend;
    QString m_strSavePath;
    QString m_strSendFile;
    int m_nSendPeriod = 1000;
    bool m_bAutoSend = false;
    std::uint32_t m_dwPortEvents = 0;
    bool m_bPortClosed = false;
    QIcon m_hIcon;

    // The receive display's working state (VorlanDlgReceive.cpp).
    std::unique_ptr<CReceiveMeasure> m_receiveMeasure;
    std::unique_ptr<CReceiveLog> m_receiveLog;
    bool m_bReceiveAreaChanged = true; // changed other than by an append: read it again
    bool m_bAppending = false;
    QTimer *m_receiveFrame = nullptr; // running: painted less than a frame ago
    // What the area still has to take at the frame's end.
    bool m_bPendingReset = false;
    QByteArray m_pendingResetTo;
    QString m_pendingAppend;
    // The bytes of one hand-off, as one WM_PORT_RECEIVED each would: 0 when
    // shown, -1 when ignored or the display is paused.
    std::intptr_t ReceiveBytes(std::span<const std::uint8_t> bytes, std::intptr_t port);
    void ShowReceived(std::span<const std::uint8_t> bytes);
    void HoldReceivePainting();
};
