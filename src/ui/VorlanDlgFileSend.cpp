// The terminal window's file sending: a regular file handed to the engine,
// which reads it as the line takes it, its progress in field 1031, and the
// controls restored three seconds after it has gone out.
#include "VorlanDlg.h"
#include "VorlanDlgCommands.h"
#include "VorlanDlgTransfer.h"

#include "Counters.h"
#include "StatusTexts.h"
#include "Timers.h"
#include "platform/FileNames.h"
#include "platform/FileSource.h"
#include "platform/gui/AppMessageBox.h"
#include "platform/gui/OpenFileDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>

namespace {

constexpr int kFileDoneMs = 3000;

// Why the chosen path is not sent, when it is no regular file.
QString NotRegularReason(platform::FileKind kind, const QString &path)
{
    const QString name = platform::DisplayName(path);
    switch (kind) {
    case platform::FileKind::Regular:
        break;
    case platform::FileKind::Folder:
        return QStringLiteral("%1 是文件夹，不是普通文件。只能发送普通文件。").arg(name);
    case platform::FileKind::Pipe:
        return QStringLiteral("%1 是命名管道，不是普通文件。只能发送普通文件。").arg(name);
    case platform::FileKind::Socket:
        return QStringLiteral("%1 是套接字，不是普通文件。只能发送普通文件。").arg(name);
    case platform::FileKind::Device:
        return QStringLiteral("%1 是设备，不是普通文件。只能发送普通文件。").arg(name);
    case platform::FileKind::Other:
        return QStringLiteral("%1 不是普通文件。只能发送普通文件。").arg(name);
    }
    return {};
}

} // namespace

void CVorlanDlg::OnChooseSendFile()
{
    // "*" rather than "*.*": on Linux many files have no dot in their name.
    const QString path = platform::GetOpenFileName(
        this, {QDir::homePath() + QStringLiteral("/SerialData"),
               {QStringLiteral("文本文件(*.txt)"), QStringLiteral("所有文件(*)")}});
    if (path.isEmpty())
        return;
    m_strSendFile = path;
    // Chosen during a send: the later choice is what the field shows after it.
    if (!m_strFileState.isEmpty())
        m_strSendingFile = m_strSendFile;
    UpdateData(false);
}

void CVorlanDlg::OnSendFile()
{
    // With XMODEM, YMODEM or ZMODEM chosen as the way to send, that sends it.
    if (m_transfer && m_transfer->SendFile(m_strSendFile))
        return;
    // Only a regular file is opened, and nothing here waits on it: the
    // engine's thread reads it, piece by piece, as the line takes it.
    int error = 0;
    platform::FileKind kind = platform::FileKind::Regular;
    std::unique_ptr<platform::FileSource> file;
    if (!m_strSendFile.isEmpty())
        file = platform::FileSource::Open(platform::EncodeName(m_strSendFile).toStdString(), &error, &kind);
    if (!file) {
        platform::AfxMessageBox(QStringLiteral("您没有选择要发送的文件或文件打开失败!"), platform::MB_OK,
                                error ? QString() : NotRegularReason(kind, m_strSendFile));
        return;
    }
    // What goes out is the file as long as it is now, whatever it becomes.
    m_nFileLength = static_cast<qint64>(file->Length());
    if (m_nFileLength == 0)
        return;

    PortOpening send;
    // The send-buffer size is the file's length, as far as an int holds it;
    // the engine keeps it without allocating it.
    send.sendBuffer = static_cast<int>(std::min<qint64>(m_nFileLength, INT_MAX));
    send.failure = QStringLiteral("Failed to send file!");
    // Kept by the opening: a port server's port sends it once connected.
    send.whenOpen = [this, held = std::make_shared<std::unique_ptr<platform::FileSource>>(std::move(file))] {
        m_bSendingFile = true;
        m_nFileWritten.reset();
        m_strSendingFile = m_strSendFile;
        ShowFileState(QStringLiteral("正在发送......"));
        m_btnManualSend->setEnabled(false);
        m_chkAutoSend->setEnabled(false);
        m_btnSendFile->setEnabled(false);
        ShowFileProgress(0);
        m_port.SendFile(std::move(*held));
        if (m_echo.on)
            EchoFile(m_strSendingFile);
    };
    OpenPortAndShow(send);
}

void CVorlanDlg::OnPortProgress(std::uintptr_t wParam, std::intptr_t)
{
    if (!m_bSendingFile)
        return;
    m_nFileWritten = static_cast<qint64>(wParam);
    ShowFileProgress(*m_nFileWritten);
}

void CVorlanDlg::OnPortSent(std::uintptr_t, std::intptr_t)
{
    if (m_commands)
        m_commands->WriteDone();
    if (m_transfer && m_transfer->WriteDone())
        return;
    if (!m_bSendingFile)
        return;
    // A write that reported progress, or ended short, reports its end too;
    // a file that shrank meanwhile has gone out whole when all it held has.
    if (m_nFileWritten && *m_nFileWritten < static_cast<qint64>(m_port.GetWriteLength())) {
        // The device went away or stopped taking bytes: what did go out is
        // counted, but this is no finished send.
        g_counts.AddSent(*m_nFileWritten);
        ShowCounts(CountsChange::Sent);
        EndFileSendUnfinished();
        // A device that went away has closed the port: the engine's own box
        // says so, once. This is a notification: the box comes after it.
        if (m_port.IsOpen())
            PostMessageBox(QStringLiteral("Failed to send file!"));
        return;
    }
    ShowFileState(QStringLiteral("发送完毕!"));
    ShowFileProgress(-1);
    g_counts.AddSent(m_nFileWritten.value_or(m_nFileLength));
    SetTimer(TIMER_FILE_DONE, kFileDoneMs);
    ShowCounts(CountsChange::Sent);
    m_bSendingFile = false;
}

void CVorlanDlg::OnFileSendDone()
{
    m_btnManualSend->setEnabled(true);
    m_chkAutoSend->setEnabled(true);
    m_btnSendFile->setEnabled(true);
    m_strSendFile = m_strSendingFile;
    ShowFileState(QString());
    KillTimer(TIMER_FILE_DONE);
    if (m_chkAutoSend->isChecked())
        return; // the engine keeps the file-sized send buffer
    PortOpening reset;
    reset.openStatus = kStatusOpenSpaced;
    reset.failure = QStringLiteral("Failed to reset send buffer size!");
    OpenPortAndShow(reset);
}

void CVorlanDlg::EndFileSendUnfinished()
{
    if (m_transfer)
        m_transfer->PortLost();
    if (!m_bSendingFile)
        return;
    m_bSendingFile = false;
    ShowFileProgress(-1);
    m_btnManualSend->setEnabled(true);
    m_chkAutoSend->setEnabled(true);
    m_btnSendFile->setEnabled(true);
    m_strSendFile = m_strSendingFile;
    ShowFileState(QString());
}

QString &CVorlanDlg::SendFileField()
{
    // Reading the field while a send shows its state does not take the
    // state text for the path.
    return m_strFileState.isEmpty() ? m_strSendFile : m_strFileState;
}

void CVorlanDlg::ShowFileState(const QString &state)
{
    m_strFileState = state;
    m_editSendFile->setText(SendFileField());
}

void CVorlanDlg::ShowFileProgress(qint64 written)
{
    // The field fills from the left as the file goes out; the figures are in
    // its tooltip. -1 clears it.
    if (written < 0 || m_nFileLength <= 0) {
        m_editSendFile->setStyleSheet(QString());
        m_editSendFile->setToolTip(QString());
        return;
    }
    const double done = std::clamp(double(written) / double(m_nFileLength), 0.0, 1.0);
    const QString fill = palette().color(QPalette::Highlight).lighter(170).name();
    const QString base = palette().color(QPalette::Base).name();
    m_editSendFile->setStyleSheet(
        QStringLiteral("QLineEdit { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:%2 %1, "
                       "stop:%3 %4, stop:1 %4); }")
            .arg(fill)
            .arg(done, 0, 'f', 4)
            .arg(std::min(done + 0.0001, 1.0), 0, 'f', 4)
            .arg(base));
    m_editSendFile->setToolTip(QStringLiteral("已发送 %1 / %2 字节（%3%）")
                                   .arg(written)
                                   .arg(m_nFileLength)
                                   .arg(int(done * 100)));
}
