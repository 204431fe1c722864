// The terminal window's file sending: a whole file handed to the engine in
// one piece, its progress in field 1031, and the controls restored three
// seconds after it has gone out.
#include "VorlanDlg.h"

#include "Counters.h"
#include "StatusTexts.h"
#include "Timers.h"
#include "platform/gui/AppMessageBox.h"
#include "platform/gui/OpenFileDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include <algorithm>
#include <climits>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr int kFileDoneMs = 3000;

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
    QFile file(m_strSendFile);
    if (m_strSendFile.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        platform::AfxMessageBox(QStringLiteral("您没有选择要发送的文件或文件打开失败!"));
        return;
    }
    const qint64 size = file.size();
    // The engine's send buffer is sized by an int, and the file goes to it
    // whole: what cannot be held is refused before anything is sent.
    if (size > INT_MAX) {
        platform::AfxMessageBox(QStringLiteral("文件太大，无法发送（最大 2 GB）!"));
        return;
    }
    // Read once into the buffer that the engine then takes over: the file
    // is held in memory once, not twice.
    std::vector<char> data;
    try {
        data.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc &) {
        platform::AfxMessageBox(QStringLiteral("内存不足，无法读入要发送的文件!"));
        return;
    }
    const qint64 got = file.read(data.data(), size);
    if (got < 0) {
        platform::AfxMessageBox(QStringLiteral("读取文件失败：%1").arg(file.errorString()));
        return;
    }
    // A file that shrank since its length was taken goes out as read.
    data.resize(static_cast<std::size_t>(got));
    m_nFileLength = static_cast<int>(got);
    if (got == 0)
        return;
    file.close();

    QString strStatus;
    if (m_port.Initialise(this, static_cast<unsigned>(m_nPort), m_nBaud, m_cParity, m_nDataBits, m_nStopBits,
                          m_dwPortEvents, m_nFileLength)) {
        m_port.StartMonitor();
        strStatus = StatusText(kStatusOpen);
        ShowPortPicture(true);
        m_bSendingFile = true;
        m_nFileWritten.reset();
        m_strSendingFile = m_strSendFile;
        ShowFileState(QStringLiteral("正在发送......"));
        m_btnManualSend->setEnabled(false);
        m_chkAutoSend->setEnabled(false);
        m_btnSendFile->setEnabled(false);
        ShowFileProgress(0);
        m_port.SendBytes(std::move(data));
    } else {
        OpenFailureBox(QStringLiteral("Failed to send file!"));
        ShowPortPicture(false);
    }
    m_staticStatus->setText(strStatus);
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
    if (!m_bSendingFile)
        return;
    // A write that reported progress, or ended short, reports its end too.
    if (m_nFileWritten && *m_nFileWritten < m_nFileLength) {
        // The device went away or stopped taking bytes: what did go out is
        // counted, but this is no finished send.
        AddSent(*m_nFileWritten);
        m_staticSendCount->setText(QString::asprintf("发送计数：%d", g_nSent));
        EndFileSendUnfinished();
        // A device that went away has closed the port: the engine's own box
        // says so, once.
        if (m_port.m_hComm.load())
            platform::AfxMessageBox(QStringLiteral("Failed to send file!"));
        return;
    }
    ShowFileState(QStringLiteral("发送完毕!"));
    ShowFileProgress(-1);
    AddSent(m_nFileLength);
    SetTimer(TIMER_FILE_DONE, kFileDoneMs);
    m_staticSendCount->setText(QString::asprintf("发送计数：%d", g_nSent));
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
    QString strStatus;
    if (InitialisePort()) {
        m_port.StartMonitor();
        strStatus = StatusText(kStatusOpenSpaced);
        ShowPortPicture(true);
    } else {
        OpenFailureBox(QStringLiteral("Failed to reset send buffer size!"));
        ShowPortPicture(false);
    }
    m_staticStatus->setText(strStatus);
}

void CVorlanDlg::EndFileSendUnfinished()
{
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
