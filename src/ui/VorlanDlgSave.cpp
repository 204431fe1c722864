// Saving what was received: the save folder, RecvNN.txt, the notice.
#include "VorlanDlg.h"

#include "SaveFile.h"
#include "Timers.h"
#include "platform/FileNames.h"
#include "platform/gui/AppMessageBox.h"
#include "platform/gui/CodePage.h"
#include "platform/gui/FolderDialog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

QString g_szBrowsePath;

namespace {

constexpr int kSaveNoticeMs = 5000;

} // namespace

void CVorlanDlg::OnChooseSaveFolder()
{
    const QString start = platform::IsFolder(m_strSavePath) ? m_strSavePath : QDir::homePath();
    if (const auto folder = platform::BrowseForFolder(this, QStringLiteral("请选择要保存接收数据的文件夹"), start))
        g_szBrowsePath = *folder;
    // Cancel takes the last choice again; before any choice nothing changes.
    if (g_szBrowsePath.isEmpty())
        return;
    // The folder chosen replaces a notice still shown.
    KillTimer(TIMER_SAVE_NOTICE);
    m_bSaveNoticeShown = false;
    m_strSavePath = g_szBrowsePath;
    UpdateData(false);
}

void CVorlanDlg::OnSaveData()
{
    // A folder over the length limit has been warned about; the save still
    // uses it.
    UpdateData(true);
    // Files go into the folder by its path: the process's current folder is
    // left alone, so a folder that cannot be made fails the save instead of
    // sending the file elsewhere.
    save::CreateFolders(m_strSavePath);
    const save::Result result = save::WriteRecvFile(
        m_strSavePath, save::DateLine(QDateTime::currentDateTime(), platform::CodePageName()), m_strReceived);
    switch (result.status) {
    case save::Status::Saved:
        break;
    case save::Status::AllNamesTaken:
        // Files saved before are never replaced.
        platform::AfxMessageBox(QStringLiteral("保存失败：Recv00.txt 到 Recv99.txt 都已存在，请选择其他文件夹"));
        return;
    case save::Status::CreateFailed:
        platform::AfxMessageBox(QStringLiteral("创建记录文件失败！"));
        return;
    case save::Status::WriteFailed:
        platform::AfxMessageBox(QStringLiteral("写入记录文件 %1 失败：%2").arg(result.fileName, result.error));
        return;
    }
    m_strSaveNotice = QStringLiteral("保存 ") + QFileInfo(result.fileName).completeBaseName() + QStringLiteral(".txt 成功");
    m_bSaveNoticeShown = true;
    m_editSavePath->setText(m_strSaveNotice);
    // A save during the notice starts its five seconds anew.
    SetTimer(TIMER_SAVE_NOTICE, kSaveNoticeMs);
}

// TIMER_SAVE_NOTICE, dispatched by OnTimer: the notice ends and
// the folder shows again.
void CVorlanDlg::OnSaveNoticeTimer()
{
    m_bSaveNoticeShown = false;
    m_editSavePath->setText(m_strSavePath);
    KillTimer(TIMER_SAVE_NOTICE);
}

QString &CVorlanDlg::SavePathField()
{
    // While the notice shows, the field holds the notice, which is no folder:
    // reading the field must not take it into m_strSavePath.
    return m_bSaveNoticeShown ? m_strSaveNotice : m_strSavePath;
}
