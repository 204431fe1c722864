// Local echo: what the window sends (typed, periodic, saved commands, a file
// in raw mode) shown in the receive area in a colour of its own, each line
// after a mark. It is no received data: not counted, saved, recorded or
// plotted, and the area's line limits count only what was received.
#include "VorlanDlg.h"
#include "VorlanDlgCommands.h"

#include "dialog/DataExchange.h"
#include "platform/FileNames.h"
#include "platform/FileSource.h"
#include "platform/gui/CodePage.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

const QColor kEchoColour(0x00, 0x5F, 0xC8);

// The area's text as the received text rewrites it: line ends as breaks,
// zero bytes not shown.
QString AsShown(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.remove(QChar(u'\0'));
    return text;
}

} // namespace

void CVorlanDlg::SendOut(QByteArrayView bytes)
{
    if (m_commands)
        m_commands->OwnSend();
    m_port.SendBytes(bytes.data(), static_cast<std::size_t>(bytes.size()));
    if (m_echo.on)
        ShowSent(bytes);
}

void CVorlanDlg::EchoFile(const QString &path)
{
    int error = 0;
    platform::FileKind kind = platform::FileKind::Regular;
    const auto file = platform::FileSource::Open(platform::EncodeName(path).toStdString(), &error, &kind);
    if (!file)
        return;
    QByteArray head(qsizetype(std::min<std::uint64_t>(file->Length(), std::uint64_t(CEchoArea::kShownBytes))), Qt::Uninitialized);
    std::size_t got = 0;
    qsizetype have = 0;
    while (have < head.size() && file->Read(head.data() + have, std::size_t(head.size() - have), &got) == 0 && got > 0)
        have += qsizetype(got);
    head.truncate(have);
    ShowSent(head, qint64(file->Length()) - have);
}

void CVorlanDlg::ShowSent(QByteArrayView bytes, qint64 notShown)
{
    if (m_bDisplayStopped || !m_editReceive || bytes.isEmpty())
        return;
    const qsizetype shownBytes = std::min(bytes.size(), CEchoArea::kShownBytes);
    notShown += bytes.size() - shownBytes;
    bytes = bytes.first(shownBytes);
    const QString shown = m_chkHexDisplay->isChecked() ? CEchoArea::HexPairs(bytes)
                                                         : platform::FromAnsi(bytes.toByteArray());
    // After what was received before it.
    FlushReceiveDisplay();
    QTextDocument *document = m_editReceive->document();
    connect(document, &QTextDocument::contentsChange, this, &CVorlanDlg::OnReceiveAreaChange, Qt::UniqueConnection);
    QTextCursor end(document);
    end.movePosition(QTextCursor::End);
    const QString block = CEchoArea::Block(shown, end.atBlockStart(), notShown);
    QTextCharFormat format;
    format.setForeground(kEchoColour);
    // Added as received text is: the received text's layout is not read again.
    m_bAppending = true;
    const auto [start, stop] = AppendToArea(block, &format);
    m_echo.Add(start, stop - start);
    m_bAppending = false;
}

void CVorlanDlg::OnReceiveAreaChange(int position, int removed, int added)
{
    m_echo.Changed(position, removed, added);
}

void CVorlanDlg::ExchangeReceived(CDataExchange *pDX)
{
    if (m_echo.Empty() || pDX->Failed()) {
        DDX_Text(pDX, IDC_RECEIVE_AREA, m_strReceived);
        return;
    }
    QTextDocument *document = m_editReceive->document();
    if (pDX->m_bSaveAndValidate) {
        // What the user typed counts as received, as always; the echo never.
        if (!document->isModified())
            return;
        m_strReceived = platform::ToAnsi(ReceivedAreaText().replace(QLatin1Char('\n'), QLatin1String("\r\n")));
        document->setModified(false);
        return;
    }
    // The area shows the received text already: it keeps its echo.
    if (ReceivedAreaText() == AsShown(platform::FromAnsi(m_strReceived)))
        return;
    m_echo.Clear();
    DDX_Text(pDX, IDC_RECEIVE_AREA, m_strReceived);
}
