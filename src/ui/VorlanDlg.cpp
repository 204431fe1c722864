#include "VorlanDlg.h"

#include "AboutDlg.h"
#include "BaudRates.h"
#include "LineChoices.h"
#include "ReceiveLog.h"
#include "ReceiveMeasure.h"
#include "StatusTexts.h"
#include "Timers.h"
#include "VorlanDlgCommands.h"
#include "VorlanDlgTemplate.h"
#include "dialog/DataExchange.h"
#include "platform/PortNames.h"
#include "platform/AppendFile.h"
#include "platform/gui/AppMessageBox.h"
#include "res/Resources.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The about entry of the system menu; the system keeps the low four bits.
constexpr unsigned IDM_SYSMENU_ABOUT = 0x0010;
constexpr unsigned IDM_SYSMENU_PLOT = 0x0020;
constexpr unsigned IDM_SYSMENU_COMMANDS = 0x0030;

} // namespace

CVorlanDlg::CVorlanDlg(QWidget *pParent) : CDialog(g_dlgVorlan, pParent), m_hIcon(res::Icon(res::IDR_MAINFRAME))
{
    // Received data is saved to SerialData in the user's home folder.
    m_strSavePath = QDir::homePath() + QStringLiteral("/SerialData");
    m_strSendFile = QStringLiteral("请选择要发送的文件");
}

CVorlanDlg::~CVorlanDlg()
{
    // The command line's device was this window's run.
    if (m_bPortMapped)
        platform::MapPort(1, {});
}

void CVorlanDlg::DoDataExchange(CDataExchange *pDX)
{
    // The receive area first takes what it has been held back from showing.
    if (!m_bAppending)
        FlushReceiveDisplay();
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_WEB_LINK, m_linkWeb);
    DDX_Control(pDX, IDC_MAIL_ICON, m_iconMail);
    DDX_Control(pDX, IDC_MAIL_LINK, m_linkMail);
    DDX_Control(pDX, IDC_ABOUT, m_btnAbout);
    DDX_Control(pDX, IDC_PIN, m_pin);
    DDX_Control(pDX, IDC_SEND_FILE, m_btnSendFile);
    DDX_Control(pDX, IDC_SEND_FILE_PATH, m_editSendFile);
    DDX_Control(pDX, IDC_SEND_COUNT, m_staticSendCount);
    DDX_Control(pDX, IDC_STATUS, m_staticStatus);
    DDX_Control(pDX, IDC_RECEIVE_COUNT, m_staticRecvCount);
    DDX_Control(pDX, IDC_SAVE_PATH, m_editSavePath);
    DDX_Control(pDX, IDC_MANUAL_SEND, m_btnManualSend);
    DDX_Control(pDX, IDC_CLEAR_SEND, m_btnClearSend);
    DDX_Control(pDX, IDC_EXIT, m_btnExit);
    DDX_Control(pDX, IDC_RESET_COUNTS, m_btnResetCounts);
    DDX_Control(pDX, IDC_SEND_AREA, m_editSend);
    DDX_Control(pDX, IDC_RECEIVE_AREA, m_editReceive);
    DDX_Control(pDX, IDC_AUTO_CLEAR, m_chkAutoClear);
    DDX_Control(pDX, IDC_PORT_ICON, m_iconPort);
    DDX_Control(pDX, IDC_STOP_BITS, m_comboStopBits);
    DDX_Control(pDX, IDC_DATA_BITS, m_comboDataBits);
    DDX_Control(pDX, IDC_PARITY, m_comboParity);
    DDX_Control(pDX, IDC_AUTO_SEND, m_chkAutoSend);
    DDX_Control(pDX, IDC_HEX_SEND, m_chkHexSend);
    DDX_Control(pDX, IDC_STOP_DISPLAY, m_btnStopDisplay);
    DDX_Control(pDX, IDC_OPEN_CLOSE, m_btnOpenClose);
    DDX_Control(pDX, IDC_HEX_DISPLAY, m_chkHexDisplay);
    DDX_Control(pDX, IDC_BAUD, m_comboBaud);
    DDX_Control(pDX, IDC_PORT, m_comboPort);
    ExchangeReceived(pDX);
    DDX_Text(pDX, IDC_SEND_AREA, m_strSend);
    // Writing always shows the folder and the path, over a save notice or a
    // file send's state; reading never takes those texts for them.
    const bool reading = pDX->m_bSaveAndValidate;
    DDX_Text(pDX, IDC_SAVE_PATH, reading ? SavePathField() : m_strSavePath);
    DDV_MaxChars(pDX, m_strSavePath, 200);
    DDX_Text(pDX, IDC_SEND_FILE_PATH, reading ? SendFileField() : m_strSendFile);
    DDV_MaxChars(pDX, m_strSendFile, 200);
}

bool CVorlanDlg::OnInitDialog()
{
    // Lists filled, controls bound, members written.
    CDialog::OnInitDialog();

    if (QMenu *pSysMenu = GetSystemMenu()) {
        // The status line's menu, within reach of the keyboard (VorlanDlgModem.cpp).
        pSysMenu->addSeparator();
        pSysMenu->addMenu(ModemMenu());
        // The tool windows beside this one.
        pSysMenu->addAction(QStringLiteral("命令面板"))->setData(IDM_SYSMENU_COMMANDS);
        pSysMenu->addAction(QStringLiteral("绘图…"))->setData(IDM_SYSMENU_PLOT);
        AddProfileMenuItems(pSysMenu);
        const QString strAboutMenu = res::String(res::IDS_ABOUTBOX);
        if (!strAboutMenu.isEmpty()) {
            pSysMenu->addSeparator();
            pSysMenu->addAction(strAboutMenu)->setData(IDM_SYSMENU_ABOUT);
        }
    }

    setWindowIcon(m_hIcon);
    NameControlsForScreenReaders();

    m_linkMail.SetTarget(QStringLiteral("mailto:") + kSalesMail.toString());
    m_linkMail.SetUnderlined(false);
    m_linkMail.SetHandCursor(res::Cursor(res::IDC_CURSOR_PEN));
    m_linkWeb.SetTarget(kWebAddress.toString());
    m_linkWeb.SetUnderlined(false);
    m_linkWeb.SetHandCursor(res::Cursor(res::IDC_CURSOR_HAND));

    // Selecting does not notify, so no handler runs here.
    m_comboPort->setCurrentIndex(0);
    m_comboBaud->setCurrentIndex(kDefaultBaudPosition);
    m_comboParity->setCurrentIndex(0);
    m_comboDataBits->setCurrentIndex(0);
    m_comboStopBits->setCurrentIndex(0);

    m_hIconOpen = res::IconPixmap(res::IDI_ICON_OPEN);
    m_hIconClosed = res::IconPixmap(res::IDI_ICON_CLOSED);

    m_nBaud = kDefaultBaud;
    m_nPort = 1;
    m_cParity = kParities[0].value;
    m_nDataBits = kDataBits[0].value;
    m_nStopBits = kStopBits[0].value;
    m_dwPortEvents = EV_RXCHAR | EV_RXFLAG;
    // The open list keeps the window's font whatever the field shows.
    m_comboBaud->view()->setFont(font());
    connect(m_comboBaud, &QComboBox::currentIndexChanged, this, &CVorlanDlg::FitBaudText);
    SetUpReceiveMenu();
    ApplyStartOptions();

    PortOpening startUp;
    startUp.failure = QStringLiteral("没有发现此串口");
    OpenPortAndShow(startUp);

    m_comboPort->view()->installEventFilter(this);
    m_staticStatus->installEventFilter(this);
    m_iconPort->installEventFilter(this);

    // The edit's change notification stores the period again.
    SetDlgItemText(IDC_SEND_PERIOD, QString::number(m_nSendPeriod));

    m_chkAutoClear->setChecked(true);
    m_chkHexSend->setChecked(true);
    m_chkHexDisplay->setChecked(true);
    ApplyStartSwitches();
    SetUpSendAreaMenu();
    m_commands = new CCommandHooks(*this);
    SetUpTransfer();

    UpdateData(false);
    // The focus goes to the first tab stop, the receive area.
    return true;
}

void CVorlanDlg::OnPortNotification(const PortNotification &notification)
{
    // The received bytes go through as one batch; each still counts and shows
    // as if it had come on its own.
    const auto lParam = static_cast<std::intptr_t>(notification.port);
    if (!notification.received.empty())
        ReceiveBytes(notification.received, lParam, notification.readTimes);
    for (const std::uint32_t message : notification.messages)
        SendMessage(message, notification.WParamOf(message), lParam);
}

void CVorlanDlg::WakeOwner(CSerialPort &port)
{
    QMetaObject::invokeMethod(this, [&port] { port.ServeNotifications(); }, Qt::QueuedConnection);
}

void CVorlanDlg::OnSysCommand(unsigned nID, std::intptr_t lParam)
{
    if ((nID & 0xFFF0) == IDM_SYSMENU_ABOUT) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else if ((nID & 0xFFF0) == IDM_SYSMENU_PLOT) {
        OnPlot();
    } else if ((nID & 0xFFF0) == IDM_SYSMENU_COMMANDS && m_commands) {
        m_commands->ShowPanel();
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}

void CVorlanDlg::OnAbout()
{
    CAboutDlg dlgAbout;
    dlgAbout.DoModal();
}

void CVorlanDlg::OnOK()
{
    // Enter in the receive area, a field, a list or a check box: one
    // keystroke must not end the program and lose what was received.
}

void CVorlanDlg::OnExit()
{
    CDialog::OnOK();
}

void CVorlanDlg::OnDestroy()
{
    CDialog::OnDestroy();
    m_chkAutoSend->setChecked(false);
    KillTimer(TIMER_AUTO_SEND);
    EndReturnWatch();
    // The monitor thread closes the port and ends; the engine's destructor
    // waits for it once the window is gone. A port server being connected
    // to is given up at once.
    m_pendingOpening.reset();
    m_port.StopMonitor();
    StopRecording();
    m_strReceived.clear();
}

bool CVorlanDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (WatchModemMenu(watched, event))
        return true;
    if (WatchDeviceTooltips(watched, event) || WatchStatusTooltip(watched, event))
        return false; // the list's keys are its own: Enter picks an item
    FlushBeforeUserInput(watched, event);
    if (SearchKey(watched, event) || ReceiveMenuEvent(watched, event))
        return true;
    return CDialog::eventFilter(watched, event);
}
