#pragma once
#include "dialog/Dialog.h"

#include "ControlIds.h"
#include "EchoArea.h"
#include "LineEnd.h"
#include "StartOptions.h"
#include "StatusTexts.h"

#include "controls/HyperLink.h"
#include "controls/PushPin.h"
#include "platform/DeviceWatcher.h"
#include "platform/remote/RemoteWatcher.h"
#include "serial/SerialPort.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIcon>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTextCharFormat>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

class CCommandHooks;
class CDataExchange;
class CTransferHooks;
class CReceiveLog;
class CSearchArea;
namespace plot {
class PlotWindow;
}
class QAction;
class QMenu;
namespace platform {
class AppendFile;
}
class CReceiveMeasure;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPoint;
class QPushButton;
class QTimer;

// The terminal window: the program's one main window, built from template 102.
// It owns the port engine and reports to nobody; the engine reports to it.
class CVorlanDlg : public CDialog, public CPortOwner {
    Q_OBJECT
    friend class CCommandHooks; // the history and saved commands (VorlanDlgCommands.cpp)
    friend class CTransferHooks; // XMODEM, YMODEM and ZMODEM (VorlanDlgTransfer.cpp)

public:
    explicit CVorlanDlg(QWidget *pParent = nullptr);
    ~CVorlanDlg() override;

    // The engine's notifications, dispatched through the message map.
    void OnPortNotification(const PortNotification &notification) override;
    void WakeOwner(CSerialPort &port) override;
    // Beneath the engine's box when the device has gone: it is reopened on
    // its return (VorlanDlgReturn.cpp).
    QString DeviceGoneNote(int error) const override;
    // No box for a reconnected port server's connection that dropped at
    // once: that was one more failed attempt, and the status line says the
    // window is still reconnecting.
    bool WantsDeviceGoneBox() const override { return !m_bQuietLoss.load(); }
    // Beneath the engine's other boxes: what failed, with the settings being
    // applied, and what to do (VorlanDlgDevices.cpp).
    QString CommErrorNote(const char *function, int error) const override;

    // The command line's choices for this run; given before the window is
    // created, applied at start-up.
    void SetStartOptions(const StartOptions &options) { m_startOptions = options; }
    const StartOptions &GetStartOptions() const { return m_startOptions; }

    // The engine, for reading back the line settings it was given.
    const CSerialPort &GetPort() const { return m_port; }
    // What the receive area shows and a save writes: the received text.
    const QByteArray &ReceivedText() const { return m_strReceived; }
    // Brings the receive area up to date now rather than at the end of the
    // current frame (it always is before any exchange or user input).
    void FlushReceiveDisplay();

    // For this run: DTR and/or RTS lowered right after every open, so that
    // a board that resets on DTR is not held in reset (VorlanDlgModem.cpp).
    void SetLowerAtOpen(bool dtr, bool rts);
    // Flow control, as the status line's menu sets it: applied to the open
    // port at once and at every later open. Before Create: the start-up's.
    void SetFlowControl(platform::FlowControl flow);
    // Time stamps on received lines (the receive area's menu, --timestamps):
    // what arrives from now on is shown with them, or without.
    void SetTimestamps(bool on);
    bool Timestamps() const { return m_bTimestamps; }
    // Local echo (the receive area's menu, --echo): what goes out from now on
    // is shown in the receive area too, marked, never counted, saved or
    // recorded (VorlanDlgEcho.cpp).
    void SetEcho(bool on) { m_echo.on = on; }
    bool Echo() const { return m_echo.on; }
    // Records every received byte, raw, at the end of `path` (a name as
    // platform::DecodeName gives it; created when missing, appended to when
    // not; --log) until StopRecording, the window closing or a write failing.
    // The file is written off the window's thread: a named pipe or a full
    // disk never holds the window up. A file that cannot be opened (a named
    // pipe nobody reads included) is shown in a box and gives false.
    // Recording again replaces the file recorded to.
    bool StartRecording(const QString &path);
    void StopRecording();
    // The file being recorded to, as an absolute path; empty when none.
    const QString &RecordingPath() const { return m_strRecordPath; }
    // Opens the plot window (or brings it to the front): the numbers of the
    // received lines as curves (VorlanDlgPlot.cpp). Null while it is closed.
    void OnPlot();
    plot::PlotWindow *PlotWindow() const;

protected:
    bool OnInitDialog() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void DoDataExchange(CDataExchange *pDX) override;
    bool OnWndMsg(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;
    // Enter's OK command: nothing. Only Exit, Escape and the close box end
    // the window.
    void OnOK() override;

    void OnSysCommand(unsigned nID, std::intptr_t lParam);
    void OnAbout();
    void OnExit();
    void OnDestroy();

    // Port settings and status line.
    void OnOpenClosePort();
    void OnSelectPort();
    void OnSelectBaud();
    void OnSelectParity();
    void OnSelectDataBits();
    void OnSelectStopBits();

    // Typed and periodic sending.
    void OnManualSend();
    // A click of 手动发送: sent as OnManualSend sends, and kept in the history.
    void OnManualSendTyped();
    void OnAutoSend();
    void OnTimer(std::uintptr_t nIDEvent);
    void OnChangeSendPeriod();
    void OnChangeSendText();
    void OnClearSend();
    // The send area's context menu with the line-end choice (VorlanDlgLineEnd.cpp).
    void OnSendAreaMenu(const QPoint &position);

    // File sending.
    void OnChooseSendFile();
    void OnSendFile();
    void OnPortSent(std::uintptr_t wParam, std::intptr_t lParam);
    void OnPortProgress(std::uintptr_t wParam, std::intptr_t lParam);
    // Saving received data (VorlanDlgSave.cpp).
    void OnChooseSaveFolder();
    void OnSaveData();
    void OnSaveNoticeTimer(); // TIMER_SAVE_NOTICE
    // The push pin (VorlanDlgPin.cpp).
    void OnPushPin();
    // Receive display and counters (VorlanDlgReceive.cpp).
    std::intptr_t OnPortReceived(std::uintptr_t wParam, std::intptr_t lParam);
    void OnClearReceive();
    void OnStopDisplay();
    void OnResetCounts();
    // The receive area's menu: time stamps and recording (VorlanDlgRecord.cpp).
    void OnRecordToFile();
    // Search in the receive area (VorlanDlgSearch.cpp): the find bar opened
    // (Ctrl+F, "查找…"), the next or previous match, the bar closed (Escape).
    void OnFind();
    void OnFindNext(bool backwards);
    void OnFindBarClosed();
    // The open device went away; waiting for it to return (VorlanDlgReturn.cpp).
    void OnPortClosed(std::uintptr_t wParam, std::intptr_t lParam);
    // The modem lines changed (VorlanDlgModem.cpp).
    void OnPortModemLines(std::uintptr_t wParam, std::intptr_t lParam);
    void OnSwitchModemLine(unsigned line, bool up);
    void OnSendBreak();

private:
    static std::span<const MessageMapEntry<CVorlanDlg>> GetMessageMap();
    // What field 1027 is read into: the save folder, or the notice while it
    // is shown. Writing always shows the folder.
    QString &SavePathField();

    // How one handler opens the port and shows the outcome: each has always
    // had its own texts, and users know them as they are.
    struct PortOpening {
        int sendBuffer = kSendBufferSize;
        const char *openStatus = kStatusOpen;
        // Set for the lists: with the port closed by the user it is held open
        // with the new settings, not monitored, and this text shows.
        const char *heldStatus = nullptr;
        // The box of a failed open; empty: a failure shows nothing at all,
        // nor does the connecting to a port server.
        QString failure;
        // Runs as soon as the engine has let go of the port it had, before
        // the outcome: what used that port ends with it. Only a list change
        // can find a file send under way (its button is disabled while one
        // runs, and closing the port ends it), so only a list change passes
        // the file send's end.
        std::function<void()> whenReplaced;
        // Runs once the outcome is known, told whether the port opened.
        std::function<void(bool opened)> afterInitialise;
        // Runs once the port is monitored and pictured open, before the status line.
        std::function<void()> whenOpen;
    };
    // Initialises the engine with the current line settings and shows the
    // outcome: picture, status line, button 1005, failure box. True when it
    // opened. A port server's port is connected meanwhile, the window
    // answering all the while: the status line says so, and the outcome is
    // shown when it comes (OnPortOpened) unless another opening or a close
    // came first.
    bool OpenPortAndShow(const PortOpening &how);
    // The outcome of an opening, when it is known: the port monitored and
    // shown open (or held), or the failure shown. Returns `opened`.
    bool ShowOpenOutcome(const PortOpening &how, bool opened);
    // The engine's outcome of connecting to a port server (WM_PORT_OPENED).
    void OnPortOpened(std::uintptr_t wParam, std::intptr_t lParam);
    // The port could not be opened: the closed picture, the status line
    // saying so, and button 1005 offering to open.
    void ShowOpenFailed();
    // Button 1005 offers what its click does: to open when the port is
    // closed by the user or could not be opened, else to close.
    void ShowOpenCloseButton();
    // Re-initialises the engine after a list change, with the list's texts.
    void ApplyLineSettings(const char *openText, const char *closedText, const QString &failure);
    QString StatusText(const char *format) const;
    // What changed the counts, which decides the counter labels written and
    // their texts: a received byte's has always read "接收计数：:N".
    enum class CountsChange { ByteReceived, Sent, Reset };
    void ShowCounts(CountsChange change);
    void ShowPortPicture(bool open);
    // A box of typed sending; timer ticks do not send while it is up.
    void SendMessageBox(const QString &text);
    // Periodic sending off, its box unticked and its timer killed.
    void StopAutoSend();
    // TIMER_FILE_DONE: the controls and the send buffer after a file send.
    void OnFileSendDone();
    // A file send that will not be answered (the port was closed or
    // re-initialised meanwhile) or went out short: the controls come back at
    // once and field 1031 shows the path, never "发送完毕!".
    void EndFileSendUnfinished();
    void ShowFileProgress(qint64 written);
    // What field 1031 is read into: the file's path, or while a send shows
    // its state, that state, which is no path. Writing always shows the path.
    QString &SendFileField();
    void ShowFileState(const QString &state);

    // Unplug and return: the device that went away is watched for until it
    // is back and reopened, the user clicks 1005 or changes a list.
    void WatchForReturn();
    void EndReturnWatch();
    void OnDeviceFolderChanged();
    bool LostDeviceBack() const;

    // The command line's line settings and device, in the lists and members,
    // before the first open (VorlanDlgSettings.cpp).
    void ApplyStartOptions();
    // The baud rate list's field shows the whole rate chosen.
    void FitBaudText();
    void SetUpSendAreaMenu();
    // The line end used and ticked in the send area's menu.
    void SetLineEnd(LineEnd end);

    // Profiles (VorlanDlgProfiles.cpp): the check boxes, period and pin a
    // start chose; the menu items that save the window's settings to the
    // profile file, as [default] or a named group, with a box naming the
    // file and the reason when that fails; the settings as the file's keys.
    void ApplyStartSwitches();
    void AddProfileMenuItems(QMenu *systemMenu);
    void OnSaveProfileDefault();
    void OnSaveProfileAs();
    bool SaveProfile(const QString &group);
    std::vector<std::pair<QString, std::optional<QString>>> ProfileValues() const;

    // Screen readers' names of the controls without a text (VorlanDlgNames.cpp).
    void NameControlsForScreenReaders();

    // What a port's target stands for, for tooltips ("没有设备" for none).
    static QString DeviceDescription(const platform::PortTarget &target);
    void RefreshPortTooltips();
    // Tooltips of the port list's popup (VorlanDlgDevices.cpp) and of the
    // status line (VorlanDlgModem.cpp); true for those two, whose events are
    // their own.
    bool WatchDeviceTooltips(QObject *watched, QEvent *event);
    bool WatchStatusTooltip(QObject *watched, QEvent *event);
    // The modem lines as the window shows them: the port open (pictured so),
    // its lines, or that it has none.
    struct ModemState {
        bool open = false;
        bool known = false;
        bool noLines = false;
        unsigned lines = 0;
    };
    ModemState ReadModemState();
    static QString ModemLinesText(const ModemState &state);
    // The status line's tooltip: the device, then its input lines.
    QString StatusTooltip();
    void OnStatusTooltip(QEvent *event);
    // The menu of the modem lines and flow control ("串口控制"), built on first use.
    QMenu *ModemMenu();
    void RefreshModemMenu();
    void ShowModemMenu(const QPoint &globalPos);
    // The context menu of the status line and the port picture; true for
    // their context-menu events, which are its own.
    bool WatchModemMenu(QObject *watched, QEvent *event);
    // The receive area is brought up to date before the user acts on it.
    void FlushBeforeUserInput(QObject *watched, QEvent *event);
    // The receive area's own menu, by mouse, Menu key or Shift+F10: true for
    // the events that open it.
    void SetUpReceiveMenu();
    bool ReceiveMenuEvent(QObject *watched, QEvent *event);
    void ShowReceiveMenu(const QPoint &globalPos);
    // The receive group's title names the file recorded to.
    void ShowRecordingTitle();
    // Opens `path` and records to it from now on: 0, or the error with the
    // failure box's text in *failure (not shown).
    int OpenRecording(const QString &path, QString *failure);
    // Received bytes to the file recorded to, if any; a failed write stops
    // the recording and says why.
    void Record(std::span<const std::uint8_t> bytes);
    // A write to the record file failed (ENOBUFS: its reader fell too far
    // behind): the recording stops and a box says why.
    void RecordingFailed(int error);
    // A box shown once the current event has been handled: what raises it
    // (a notification, say) has returned by then, and the engine goes on
    // reading while it is up.
    void PostMessageBox(const QString &text);
    // Why the engine's last open failed, with what to do, in one line.
    QString OpenFailureReason() const;
    // A failed open's box: the text, and the reason beneath it.
    void OpenFailureBox(const QString &text);

    bool m_bStayOnTop = false;
    bool m_bDisplayStopped = false;
    QString m_strSendingFile;
    qint64 m_nFileLength = 0;
    QString m_strFileState; // "正在发送......" or "发送完毕!" while shown, else empty
    // How far the file send under way has come, as the engine reports it;
    // once it has reported, its last report before WM_PORT_SENT is the end.
    std::optional<qint64> m_nFileWritten;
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
    // The last opening failed and nothing has been opened since: nothing is
    // open for button 1005 to close.
    bool m_bOpenFailed = false;
    // The opening whose port server is being connected to, to finish when
    // the engine's outcome comes.
    std::optional<PortOpening> m_pendingOpening;
    QIcon m_hIcon;
    bool m_bSendBoxOpen = false; // a box of typed sending is up
    StartOptions m_startOptions;
    bool m_bPortMapped = false; // COM1 is the command line's device for this run
    LineEnd m_lineEnd = LineEnd::CrLf; // what Enter sends in plain-text sending
    QActionGroup *m_lineEndChoices = nullptr;
    bool m_bSaveNoticeShown = false; // field 1027 shows the notice of a save
    QString m_strSaveNotice;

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
    // `times`: when the engine read them (none: now).
    std::intptr_t ReceiveBytes(std::span<const std::uint8_t> bytes, std::intptr_t port,
                               std::span<const ReadTime> times = {});
    void ShowReceived(std::span<const std::uint8_t> bytes, std::span<const ReadTime> times);
    bool m_bTimestamps = false;
    std::unique_ptr<platform::AppendFile> m_recordFile;
    QString m_strRecordPath;
    QPointer<plot::PlotWindow> m_plot; // deleted when closed
    void PlotReceived(std::span<const std::uint8_t> bytes, std::intptr_t port, std::span<const ReadTime> times);
    QGroupBox *m_groupReceive = nullptr;
    void HoldReceivePainting();
    platform::DeviceWatcher m_deviceWatcher;
    platform::RemoteWatcher m_remoteWatcher; // for a port server that went away
    // The modem menu (built when first shown) and the status line's tooltip.
    bool m_bPortShownOpen = false; // the open picture is shown
    QMenu *m_menuModem = nullptr;
    QAction *m_actNoModemLines = nullptr;
    QAction *m_actNoModemLinesSeparator = nullptr;
    QAction *m_actDtr = nullptr;
    QAction *m_actRts = nullptr;
    QAction *m_actBreak = nullptr;
    std::vector<QAction *> m_actInputs;
    std::vector<QAction *> m_actFlow;
    bool m_bStatusTipShown = false;
    QPoint m_statusTipPos;
    platform::PortTarget m_lostTarget; // the device waited for, as COMn named it,
    std::string m_strLostById; // and its /dev/serial/by-id name, if it has one
    std::atomic<bool> m_bQuietLoss{false}; // the last loss was a failed reconnection attempt
    CCommandHooks *m_commands = nullptr; // a child of the window

    // Search in the receive area (VorlanDlgSearch.cpp): Ctrl+F, and Escape
    // and F3 while the bar is open; true for the keys it took.
    bool SearchKey(QObject *watched, QEvent *event);
    void AddFindItem(QMenu *menu);
    // The matches and their marks, over what the area has gained since.
    void RefreshSearch();
    void ShowSearchMarks();
    CSearchArea *m_search = nullptr; // a child of the window, made when first opened

    // Local echo (VorlanDlgEcho.cpp). Every send of the window goes out here.
    void SendOut(QByteArrayView bytes);
    // What went out, in the receive area after what was received; `notShown`
    // bytes more went out than `bytes` holds.
    void ShowSent(QByteArrayView bytes, qint64 notShown = 0);
    // The start of a file going out whole.
    void EchoFile(const QString &path);
    void OnReceiveAreaChange(int position, int removed, int added);
    // Adds text at the receive area's end as received text is added (see
    // VorlanDlgReceive.cpp), in `format` if one is given; returns the
    // positions of its first character and past its last.
    std::pair<int, int> AppendToArea(const QString &text, const QTextCharFormat *format);
    // The receive area's text without the echo in it (VorlanDlgReceive.cpp).
    QString ReceivedAreaText() const;
    // DDX of the received text and the area, which may hold echo besides.
    void ExchangeReceived(CDataExchange *pDX);
    CEchoArea m_echo;
    // File transfer with a protocol (VorlanDlgTransfer.cpp): the send method's
    // menu, receiving, and the transfer under way. A child of the window.
    void SetUpTransfer();
    CTransferHooks *m_transfer = nullptr;
};

// The folder last chosen for saving, kept for the program's life: Cancel in
// the chooser takes it again.
extern QString g_szBrowsePath;
