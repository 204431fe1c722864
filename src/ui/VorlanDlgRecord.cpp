// The receive area's own menu: time stamps on received lines, and recording
// every received byte to a file.
#include "VorlanDlg.h"

#include "platform/AppendFile.h"
#include "platform/SystemError.h"
#include "platform/gui/AppMessageBox.h"
#include "platform/gui/SaveFileDialog.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>

namespace {

const QString kReceiveTitle = QStringLiteral("接收到的数据");

} // namespace

void CVorlanDlg::SetUpReceiveMenu()
{
    m_editReceive->installEventFilter(this);
    m_editReceive->viewport()->installEventFilter(this);
    for (QGroupBox *group : findChildren<QGroupBox *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (group->title() == kReceiveTitle)
            m_groupReceive = group;
    }
}

bool CVorlanDlg::ReceiveMenuEvent(QObject *watched, QEvent *event)
{
    if (!m_editReceive || (watched != m_editReceive && watched != m_editReceive->viewport()))
        return false;
    // From the keyboard the menu opens at the caret.
    const auto atCaret = [this] {
        const QRect caret = m_editReceive->cursorRect();
        return m_editReceive->viewport()->mapToGlobal(caret.bottomLeft());
    };
    if (event->type() == QEvent::ContextMenu) {
        auto *menuEvent = static_cast<QContextMenuEvent *>(event);
        ShowReceiveMenu(menuEvent->reason() == QContextMenuEvent::Mouse ? menuEvent->globalPos() : atCaret());
        return true;
    }
    if (event->type() == QEvent::KeyPress && watched == m_editReceive) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier)
            || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
            ShowReceiveMenu(atCaret());
            return true;
        }
    }
    return false;
}

void CVorlanDlg::ShowReceiveMenu(const QPoint &globalPos)
{
    // The area's own edit items, then ours.
    QMenu *menu = m_editReceive->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    QAction *stamps = menu->addAction(QStringLiteral("显示时间戳"));
    stamps->setCheckable(true);
    stamps->setChecked(m_bTimestamps);
    connect(stamps, &QAction::toggled, this, [this](bool on) { SetTimestamps(on); });
    if (m_recordFile) {
        connect(menu->addAction(QStringLiteral("停止记录")), &QAction::triggered, this, [this] { StopRecording(); });
    } else {
        connect(menu->addAction(QStringLiteral("记录到文件…")), &QAction::triggered, this,
                [this] { OnRecordToFile(); });
    }
    menu->popup(globalPos);
}

void CVorlanDlg::SetTimestamps(bool on)
{
    m_bTimestamps = on;
}

void CVorlanDlg::OnRecordToFile()
{
    // The save folder first; a name that says when the session began.
    platform::SaveFileRequest request;
    request.title = QStringLiteral("记录到文件");
    request.directory = QFileInfo(m_strSavePath).isDir() ? m_strSavePath : QDir::homePath();
    request.fileName =
        QStringLiteral("Vorlan-%1.log").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString path = platform::GetSaveFileName(this, request);
    if (!path.isEmpty())
        StartRecording(path);
}

bool CVorlanDlg::StartRecording(const QString &path)
{
    auto file = std::make_unique<platform::AppendFile>();
    if (const int error = file->Open(path)) {
        platform::AfxMessageBox(QStringLiteral("打开记录文件 %1 失败：%2").arg(path, platform::ChineseSystemText(error)));
        return false;
    }
    StopRecording();
    m_recordFile = std::move(file);
    m_strRecordPath = QFileInfo(path).absoluteFilePath();
    ShowRecordingTitle();
    return true;
}

void CVorlanDlg::StopRecording()
{
    if (!m_recordFile)
        return;
    const std::unique_ptr<platform::AppendFile> file = std::move(m_recordFile);
    const QString path = std::exchange(m_strRecordPath, QString());
    ShowRecordingTitle();
    if (const int error = file->Close())
        platform::AfxMessageBox(QStringLiteral("写入记录文件 %1 失败：%2").arg(path, platform::ChineseSystemText(error)));
}

void CVorlanDlg::Record(std::span<const std::uint8_t> bytes)
{
    const int error =
        m_recordFile->Write(QByteArrayView(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
    if (!error)
        return;
    // Stopped before the box, which lets further hand-offs in meanwhile.
    const QString path = std::exchange(m_strRecordPath, QString());
    m_recordFile->Close();
    m_recordFile.reset();
    ShowRecordingTitle();
    platform::AfxMessageBox(
        QStringLiteral("写入记录文件 %1 失败：%2。记录已停止。").arg(path, platform::ChineseSystemText(error)));
}

void CVorlanDlg::ShowRecordingTitle()
{
    if (!m_groupReceive)
        return;
    m_groupReceive->setTitle(m_recordFile ? kReceiveTitle
                                                + QStringLiteral("（记录到 %1）").arg(QFileInfo(m_strRecordPath).fileName())
                                          : kReceiveTitle);
}
