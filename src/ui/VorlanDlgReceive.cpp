// The receive display and the byte counters: every received byte counted,
// shown as text or hex unless paused, the area kept from growing without bound.
#include "VorlanDlg.h"

#include "Counters.h"
#include "ReceiveLog.h"
#include "ReceiveMeasure.h"
#include "VorlanDlgCommands.h"
#include "VorlanDlgTransfer.h"
#include "platform/PortNames.h"
#include "platform/gui/CodePage.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <utility>

namespace {

// While data streams in, the counter and the area are painted about this
// often; what they hold is always current.
constexpr int kFrameMs = 30;

} // namespace

std::intptr_t CVorlanDlg::OnPortReceived(std::uintptr_t wParam, std::intptr_t lParam)
{
    const auto byte = static_cast<std::uint8_t>(wParam);
    return ReceiveBytes(std::span(&byte, 1), lParam);
}

std::intptr_t CVorlanDlg::ReceiveBytes(std::span<const std::uint8_t> bytes, std::intptr_t port,
                                       std::span<const ReadTime> times)
{
    if (port < 1 || port > std::intptr_t{platform::kPortCount})
        return -1;
    // Recorded whatever the display does with them.
    if (m_recordFile)
        Record(bytes);
    // A transfer's bytes are its own: neither shown nor counted as received.
    if (m_transfer) {
        bytes = bytes.first(m_transfer->Received(bytes));
        if (bytes.empty())
            return -1;
    }
    // So are sequences waiting for a reply.
    if (m_commands)
        m_commands->Received(bytes);
    if (!m_plot.isNull())
        PlotReceived(bytes, port, times);
    HoldReceivePainting();
    g_counts.AddReceived(static_cast<std::int64_t>(bytes.size()));
    ShowCounts(CountsChange::ByteReceived);
    if (m_bDisplayStopped)
        return -1;
    ShowReceived(bytes, times);
    return 0;
}

void CVorlanDlg::HoldReceivePainting()
{
    if (!m_receiveFrame) {
        m_receiveFrame = new QTimer(this);
        m_receiveFrame->setSingleShot(true);
        m_receiveFrame->setInterval(kFrameMs);
        connect(m_receiveFrame, &QTimer::timeout, this, [this] {
            FlushReceiveDisplay();
            if (!m_editReceive->updatesEnabled())
                m_editReceive->ensureCursorVisible();
            m_editReceive->setUpdatesEnabled(true);
            m_staticRecvCount->setUpdatesEnabled(true);
        });
    }
    // The first hand-off of a frame paints at once, the others at its end.
    if (m_receiveFrame->isActive()) {
        m_editReceive->setUpdatesEnabled(false);
        m_staticRecvCount->setUpdatesEnabled(false);
    } else {
        m_receiveFrame->start();
    }
}

void CVorlanDlg::ShowReceived(std::span<const std::uint8_t> bytes, std::span<const ReadTime> times)
{
    if (!m_receiveLog) {
        m_receiveMeasure = std::make_unique<CReceiveMeasure>(m_editReceive);
        m_receiveLog = std::make_unique<CReceiveLog>(*m_receiveMeasure, platform::CodePageName());
        connect(m_editReceive->document(), &QTextDocument::contentsChange, this, [this] {
            if (!m_bAppending)
                m_bReceiveAreaChanged = true;
        });
        // What the user does in the area comes after what was received.
        m_editReceive->viewport()->installEventFilter(this);
    }
    m_receiveMeasure->Refresh();
    if (m_bReceiveAreaChanged) {
        FlushReceiveDisplay();
        m_receiveLog->SetArea(ReceivedAreaText());
        m_bReceiveAreaChanged = false;
    }

    const CReceiveLog::Update update =
        m_receiveLog->Receive(bytes, m_chkHexDisplay->isChecked(), m_chkAutoClear->isChecked(), m_bTimestamps, times);
    if (update.reset) {
        m_strReceived = update.resetTo;
        m_bPendingReset = true;
        m_pendingResetTo = update.resetTo;
        m_pendingAppend = update.append;
    } else {
        m_pendingAppend += update.append;
    }
    m_strReceived += update.received;
    // Within a frame the area takes only what is left at its end: text
    // emptied again before then is never laid out.
    if (m_editReceive->updatesEnabled())
        FlushReceiveDisplay();
}

void CVorlanDlg::FlushReceiveDisplay()
{
    if (!m_bPendingReset && m_pendingAppend.isEmpty())
        return;
    m_bAppending = true;
    if (m_bPendingReset) {
        // Emptied or replaced by the warning: every exchanged text is written
        // back, the area from the received text as it was then.
        // The echo goes with it.
        m_echo.Clear();
        const QByteArray received = std::exchange(m_strReceived, m_pendingResetTo);
        UpdateData(false);
        m_strReceived = received;
        m_bPendingReset = false;
    }
    if (!m_pendingAppend.isEmpty()) {
        // Not in the echo's colour when echo came last.
        const QTextCharFormat plain;
        AppendToArea(m_pendingAppend, m_echo.Empty() ? nullptr : &plain);
        m_pendingAppend.clear();
    }
    m_bAppending = false;
}

std::pair<int, int> CVorlanDlg::AppendToArea(const QString &text, const QTextCharFormat *format)
{
    // At the end, scrolled into view, and not to be undone; text the user
    // typed still counts as typed.
    QTextDocument *document = m_editReceive->document();
    const bool modified = document->isModified();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    const int start = cursor.position();
    document->setUndoRedoEnabled(false);
    if (format)
        cursor.insertText(text, *format);
    else
        cursor.insertText(text);
    document->setUndoRedoEnabled(true);
    // A caret at the end moves on with the text by itself; setting it
    // again would scroll at once.
    const QTextCursor caret = m_editReceive->textCursor();
    if (caret.hasSelection() || caret.position() != cursor.position())
        m_editReceive->setTextCursor(cursor);
    // Scrolled now when painted now, else when the frame ends.
    if (m_editReceive->updatesEnabled())
        m_editReceive->ensureCursorVisible();
    document->setModified(modified);
    return {start, cursor.position()};
}

QString CVorlanDlg::ReceivedAreaText() const
{
    const QString area = m_editReceive->toPlainText();
    return m_echo.Empty() ? area : m_echo.Strip(area);
}

void CVorlanDlg::FlushBeforeUserInput(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
    case QEvent::Drop:
        if (m_editReceive && (watched == m_editReceive || watched == m_editReceive->viewport()))
            FlushReceiveDisplay();
        break;
    default:
        break;
    }
}

void CVorlanDlg::OnClearReceive()
{
    m_bPendingReset = false;
    m_pendingAppend.clear();
    m_strReceived.clear();
    m_echo.Clear();
    UpdateData(false);
}

void CVorlanDlg::OnStopDisplay()
{
    m_bDisplayStopped = !m_bDisplayStopped;
    m_btnStopDisplay->setText(m_bDisplayStopped ? QStringLiteral("继续显示") : QStringLiteral("停止显示"));
}

void CVorlanDlg::OnResetCounts()
{
    g_counts.Reset();
    ShowCounts(CountsChange::Reset);
}

void CVorlanDlg::ShowCounts(CountsChange change)
{
    if (change != CountsChange::Sent)
        m_staticRecvCount->setText(QString::asprintf(change == CountsChange::ByteReceived ? "接收计数：:%ld" : "接收计数：%ld",
                                                     static_cast<long>(g_nReceived)));
    if (change != CountsChange::ByteReceived)
        m_staticSendCount->setText(QString::asprintf("发送计数：%ld", static_cast<long>(g_nSent)));
}
