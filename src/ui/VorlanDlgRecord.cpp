// The receive area's own menu: time stamps on received lines, local echo,
// search, and recording every received byte to a file.
#include "VorlanDlg.h"
#include "VorlanDlgTransfer.h"

#include "platform/AppendFile.h"
#include "platform/FileNames.h"
#include "platform/SystemError.h"
#include "platform/gui/AppMessageBox.h"
#include "platform/gui/SaveFileDialog.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>

#include <cerrno>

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
    QAction *echo = menu->addAction(QStringLiteral("回显发送的数据"));
    echo->setCheckable(true);
    echo->setChecked(Echo());
    connect(echo, &QAction::toggled, this, [this](bool on) { SetEcho(on); });
    if (m_transfer) {
        menu->addSeparator();
        m_transfer->AddToReceiveMenu(menu);
    }
    menu->addSeparator();
    AddFindItem(menu);
    connect(menu->addAction(QStringLiteral("绘图…")), &QAction::triggered, this, [this] { OnPlot(); });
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
    request.directory = platform::IsFolder(m_strSavePath) ? m_strSavePath : QDir::homePath();
    request.fileName =
        QStringLiteral("Vorlan-%1.log").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString path = platform::GetSaveFileName(this, request);
    if (!path.isEmpty())
        StartRecording(path);
}

int CVorlanDlg::OpenRecording(const QString &path, QString *failure)
{
    auto file = std::make_unique<platform::AppendFile>();
    const QByteArray name = platform::EncodeName(path);
    if (const int error = file->Open(name)) {
        // Nobody reads the pipe yet: the open would have waited for a reader.
        const QString reason = error == ENXIO && platform::AppendFile::IsPipe(name)
                                   ? QStringLiteral("这是一个命名管道，还没有程序在读取它。请先启动读取它的程序，再开始记录。")
                                   : platform::ChineseSystemText(error);
        *failure = QStringLiteral("打开记录文件 %1 失败：%2").arg(platform::DisplayName(path), reason);
        return error;
    }
    StopRecording();
    connect(file.get(), &platform::AppendFile::Failed, this, [this, file = file.get()](int error) {
        if (file == m_recordFile.get())
            RecordingFailed(error);
    });
    m_recordFile = std::move(file);
    m_strRecordPath = platform::AbsolutePath(path);
    ShowRecordingTitle();
    return 0;
}

bool CVorlanDlg::StartRecording(const QString &path)
{
    QString failure;
    if (OpenRecording(path, &failure)) {
        platform::AfxMessageBox(failure);
        return false;
    }
    return true;
}

void CVorlanDlg::StopRecording()
{
    if (!m_recordFile)
        return;
    const std::unique_ptr<platform::AppendFile> file = std::move(m_recordFile);
    const QString path = std::exchange(m_strRecordPath, QString());
    ShowRecordingTitle();
    // What is still waiting is written first, unless the file has stopped
    // taking it.
    if (const int error = file->Close()) {
        const QString reason = error == ETIMEDOUT ? QStringLiteral("读取它的程序不再取走数据，最后的数据没有写入")
                                                  : platform::ChineseSystemText(error);
        platform::AfxMessageBox(QStringLiteral("写入记录文件 %1 失败：%2").arg(platform::DisplayName(path), reason));
    }
}

void CVorlanDlg::Record(std::span<const std::uint8_t> bytes)
{
    // Handed to the file's own writer: nothing here waits on the file.
    if (const int error =
            m_recordFile->Write(QByteArrayView(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()))))
        RecordingFailed(error);
}

void CVorlanDlg::RecordingFailed(int error)
{
    // Stopped at once, so that nothing more goes to the file; what waits
    // for it is left.
    const QString path = std::exchange(m_strRecordPath, QString());
    const std::unique_ptr<platform::AppendFile> file = std::move(m_recordFile);
    file->Abandon();
    ShowRecordingTitle();
    QString reason;
    switch (error) {
    case ENOBUFS:
        reason = QStringLiteral("%1跟不上，已有 %2 MiB 数据等待写入")
                     .arg(file->IsRegular() ? QStringLiteral("磁盘") : QStringLiteral("读取它的程序"))
                     .arg(file->MaxWaiting() >> 20);
        break;
    case EPIPE:
        reason = QStringLiteral("读取它的程序已经退出（%1）").arg(platform::ChineseSystemText(error));
        break;
    default:
        reason = platform::ChineseSystemText(error);
        break;
    }
    // This may run while the engine waits for a notification to return: the
    // box comes after it, so that the port is read all the while it is up.
    PostMessageBox(QStringLiteral("写入记录文件 %1 失败：%2。记录已停止。").arg(platform::DisplayName(path), reason));
}

void CVorlanDlg::PostMessageBox(const QString &text)
{
    QMetaObject::invokeMethod(this, [text] { platform::AfxMessageBox(text); }, Qt::QueuedConnection);
}

void CVorlanDlg::ShowRecordingTitle()
{
    if (!m_groupReceive)
        return;
    const QString name = m_strRecordPath.mid(m_strRecordPath.lastIndexOf(u'/') + 1);
    m_groupReceive->setTitle(m_recordFile ? kReceiveTitle + QStringLiteral("（记录到 %1）").arg(platform::DisplayName(name))
                                          : kReceiveTitle);
}
