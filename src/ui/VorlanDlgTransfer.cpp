// The terminal window's part of XMODEM, YMODEM and ZMODEM (see
// VorlanDlgTransfer.h): hooks of a few lines in the window call in here.
// Nothing waits on the window's thread: the machine is fed from the received
// hand-offs, ticked by a timer at its deadlines, and its bytes are handed to
// the engine one piece at a time, the next when the engine has written the last.
#include "VorlanDlgTransfer.h"

#include "Counters.h"
#include "VorlanDlg.h"
#include "platform/FileNames.h"
#include "platform/SystemError.h"
#include "platform/gui/AppMessageBox.h"
#include "platform/gui/SaveFileDialog.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QDir>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include <algorithm>

using transfer::Protocol;
using transfer::Session;

namespace {

// The engine is given up to this much at once: a streaming sender fills it,
// and the line is never left idle waiting for the window.
constexpr qsizetype kWriteChunk = 64 * 1024;
// The progress is shown this often while a transfer runs.
constexpr int kDisplayMs = 100;
// The outcome stays in the file field this long, as the raw send's does.
constexpr int kDoneMs = 3000;

const std::pair<const char *, std::optional<Protocol>> kMethods[] = {
    {"原始数据", std::nullopt},
    {"XMODEM", Protocol::Xmodem},
    {"XMODEM-1K", Protocol::Xmodem1k},
    {"YMODEM", Protocol::Ymodem},
    {"ZMODEM", Protocol::Zmodem},
};

int MethodData(std::optional<Protocol> method)
{
    return method ? int(*method) : -1;
}

} // namespace

void CVorlanDlg::SetUpTransfer()
{
    m_transfer = new CTransferHooks(*this);
}

CTransferHooks::CTransferHooks(CVorlanDlg &dlg) : QObject(&dlg), m_dlg(dlg)
{
    m_methods = new QActionGroup(this);
    m_methods->setExclusive(true);
    for (const auto &[text, method] : kMethods) {
        QAction *action = m_methods->addAction(QString::fromUtf8(text));
        action->setCheckable(true);
        action->setData(MethodData(method));
        connect(action, &QAction::triggered, this, [this, method = method] { m_method = method; });
    }
    m_autoAction = new QAction(QStringLiteral("自动接收 ZMODEM"), this);
    m_autoAction->setCheckable(true);
    connect(m_autoAction, &QAction::toggled, this, [this](bool on) { SetZmodemAuto(on); });
    SetSendMethod(m_dlg.m_startOptions.protocol);
    SetZmodemAuto(m_dlg.m_startOptions.zmodemAuto);

    for (QWidget *widget : {static_cast<QWidget *>(m_dlg.m_editSendFile), static_cast<QWidget *>(m_dlg.m_btnSendFile)}) {
        widget->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(widget, &QWidget::customContextMenuRequested, this,
                [this, widget](const QPoint &position) { ShowSendMenu(widget->mapToGlobal(position)); });
    }

    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, &CTransferHooks::Pump);
    m_display = new QTimer(this);
    m_display->setInterval(kDisplayMs);
    connect(m_display, &QTimer::timeout, this, &CTransferHooks::ShowProgress);
    m_doneNotice = new QTimer(this);
    m_doneNotice->setSingleShot(true);
    connect(m_doneNotice, &QTimer::timeout, this, &CTransferHooks::EndNotice);
    // Escape ends the window, except while a transfer runs: then it ends that.
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), &m_dlg);
    m_escape->setEnabled(false);
    connect(m_escape, &QShortcut::activated, this, [this] { Cancel(); });
}

CTransferHooks::~CTransferHooks() = default;

void CTransferHooks::SetSendMethod(std::optional<Protocol> method)
{
    m_method = method;
    for (QAction *action : m_methods->actions())
        action->setChecked(action->data().toInt() == MethodData(method));
}

void CTransferHooks::SetZmodemAuto(bool on)
{
    m_zmodemAuto = on;
    m_zmodemStart.Reset();
    m_autoAction->setChecked(on);
}

void CTransferHooks::ShowSendMenu(const QPoint &globalPos)
{
    // The field keeps its own entries (copying the path).
    const bool field = m_dlg.m_editSendFile->rect().contains(m_dlg.m_editSendFile->mapFromGlobal(globalPos));
    QMenu *menu = field ? m_dlg.m_editSendFile->createStandardContextMenu() : new QMenu(&m_dlg);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (field)
        menu->addSeparator();
    QMenu *methods = menu->addMenu(QStringLiteral("发送方式"));
    methods->addActions(m_methods->actions());
    menu->popup(globalPos);
}

void CTransferHooks::AddToReceiveMenu(QMenu *menu)
{
    QMenu *receive = menu->addMenu(QStringLiteral("接收文件"));
    receive->setEnabled(!Running());
    for (const auto &[text, method] : kMethods) {
        if (!method)
            continue;
        const bool asksName = *method == Protocol::Xmodem || *method == Protocol::Xmodem1k;
        QAction *action = receive->addAction(QString::fromUtf8(text) + (asksName ? QStringLiteral("…") : QString()));
        connect(action, &QAction::triggered, this, [this, protocol = *method] { ReceiveFile(protocol); });
    }
    menu->addAction(m_autoAction);
}

bool CTransferHooks::SendFile(const QString &path)
{
    if (!m_method)
        return false;
    if (m_session)
        return true;
    int error = 0;
    platform::FileKind kind = platform::FileKind::Regular;
    std::unique_ptr<Session> session = Session::Send(*m_method, path, &error, &kind);
    if (!session) {
        platform::AfxMessageBox(QStringLiteral("您没有选择要发送的文件或文件打开失败!"), platform::MB_OK,
                                error ? platform::ChineseSystemText(error) : QStringLiteral("只能发送普通文件。"));
        return true;
    }
    StartWhenOpen(std::move(session));
    return true;
}

void CTransferHooks::ReceiveFile(Protocol protocol)
{
    if (m_session)
        return;
    QString folder = m_dlg.m_strSavePath;
    QByteArray name;
    if (protocol == Protocol::Xmodem || protocol == Protocol::Xmodem1k) {
        // XMODEM sends no name: the user gives one.
        platform::SaveFileRequest request;
        request.title = QStringLiteral("接收文件");
        request.directory = platform::IsFolder(folder) ? folder : QDir::homePath();
        request.fileName = QStringLiteral("xmodem.bin");
        const QString path = platform::GetSaveFileName(&m_dlg, request);
        if (path.isEmpty())
            return;
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        folder = slash > 0 ? path.left(slash) : QStringLiteral("/");
        name = platform::EncodeName(path.mid(slash + 1));
    }
    StartWhenOpen(Session::Receive(protocol, folder, name));
}

void CTransferHooks::StartWhenOpen(std::unique_ptr<Session> session)
{
    if (m_dlg.m_port.IsOpen() && !m_dlg.m_bPortClosed && !m_dlg.m_bOpenFailed) {
        Begin(std::move(session));
        return;
    }
    // Opened as the raw send opens it; the transfer starts once it is.
    CVorlanDlg::PortOpening open;
    open.failure = QStringLiteral("没有此串口或被占用");
    open.whenOpen = [this, held = std::make_shared<std::unique_ptr<Session>>(std::move(session))] {
        if (*held && !m_session)
            Begin(std::move(*held));
    };
    m_dlg.OpenPortAndShow(open);
}

void CTransferHooks::Begin(std::unique_ptr<Session> session)
{
    m_doneNotice->stop();
    m_session = std::move(session);
    m_writing = false;
    m_zmodemStart.Reset();
    m_dlg.m_btnManualSend->setEnabled(false);
    m_dlg.m_chkAutoSend->setEnabled(false);
    m_dlg.m_btnSendFile->setEnabled(false);
    m_dlg.m_btnOpenClose->setText(QStringLiteral("停止"));
    m_escape->setEnabled(true);
    m_clock.start();
    m_session->Start(m_clock.elapsed());
    ShowProgress();
    m_display->start();
    Pump();
}

std::size_t CTransferHooks::TakeReceived(std::span<const std::uint8_t> bytes)
{
    const std::span<const char> chars(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    if (m_session) {
        m_session->machine().Receive(chars, m_clock.elapsed());
        Pump();
        return 0;
    }
    const qsizetype at = m_zmodemStart.Feed(chars);
    if (at < 0)
        return bytes.size();
    // A sender has started: what came before its header is the window's.
    Begin(Session::Receive(Protocol::Zmodem, m_dlg.m_strSavePath));
    if (m_session) {
        m_session->machine().Receive(chars.subspan(std::size_t(at)), m_clock.elapsed());
        Pump();
    }
    return std::size_t(at);
}

void CTransferHooks::Pump()
{
    if (!m_session)
        return;
    transfer::Machine &machine = m_session->machine();
    const qint64 now = m_clock.elapsed();
    machine.Tick(now);
    if (!m_writing && m_dlg.m_port.IsOpen()) {
        QByteArray out = machine.TakeOutput();
        while (!out.isEmpty() && out.size() < kWriteChunk && machine.HasOutput())
            out += machine.TakeOutput();
        if (!out.isEmpty()) {
            m_writing = true;
            m_dlg.m_port.SendBytes(out.constData(), std::size_t(out.size()));
        }
    }
    // Ended, and all it said written: answers still held back (see
    // Machine::SetTurnaroundMs) are a deadline away.
    if (!machine.IsRunning() && !m_writing && !machine.HasOutput() && machine.NextDeadlineMs() < 0) {
        Finish();
        return;
    }
    const qint64 deadline = machine.NextDeadlineMs();
    if (deadline >= 0)
        m_deadline->start(int(std::clamp<qint64>(deadline - now, 0, 60000)));
    else
        m_deadline->stop();
}

bool CTransferHooks::WriteDone()
{
    if (!m_session || !m_writing)
        return false;
    m_writing = false;
    Pump();
    return true;
}

bool CTransferHooks::Cancel()
{
    if (!m_session)
        return false;
    m_session->machine().Cancel();
    Pump();
    return true;
}

void CTransferHooks::PortLost()
{
    if (!m_session)
        return;
    // Nothing more goes out or comes in: the partial file goes.
    m_writing = false;
    m_session->machine().Cancel();
    m_session->machine().TakeOutput();
    Finish();
}

void CTransferHooks::ShowProgress()
{
    if (!m_session)
        return;
    const transfer::Progress &progress = m_session->machine().progress();
    m_dlg.m_nFileLength = progress.total;
    m_dlg.ShowFileState(m_session->Text(m_clock.elapsed()));
    m_dlg.ShowFileProgress(progress.total > 0 ? progress.done : -1);
}

void CTransferHooks::Finish()
{
    m_deadline->stop();
    m_display->stop();
    m_escape->setEnabled(false);
    const std::unique_ptr<Session> session = std::move(m_session);
    const transfer::Machine &machine = session->machine();
    QString text;
    if (machine.status() == transfer::Machine::Status::Done) {
        const qint64 bytes = session->FileBytes();
        if (session->sending()) {
            g_counts.AddSent(bytes);
            m_dlg.ShowCounts(CVorlanDlg::CountsChange::Sent);
            text = QStringLiteral("发送完毕!");
        } else {
            g_counts.AddReceived(bytes);
            m_dlg.ShowCounts(CVorlanDlg::CountsChange::ByteReceived);
            text = QStringLiteral("接收完毕: ") + session->FileNames();
        }
    } else {
        const transfer::Failure &failure = machine.failure();
        text = transfer::FailureText(failure, failure.error ? platform::ChineseSystemText(failure.error) : QString());
        // Our own cancel needs no box: the field says it.
        if (failure.kind != transfer::FailureKind::Cancelled)
            m_dlg.PostMessageBox(text);
    }
    m_dlg.ShowFileProgress(-1);
    m_dlg.ShowFileState(text);
    m_dlg.m_btnManualSend->setEnabled(true);
    m_dlg.m_chkAutoSend->setEnabled(true);
    m_dlg.m_btnSendFile->setEnabled(true);
    m_dlg.ShowOpenCloseButton();
    m_doneNotice->start(kDoneMs);
}

void CTransferHooks::EndNotice()
{
    if (!m_session)
        m_dlg.ShowFileState(QString());
}
