// The modem lines and flow control: the context menu of the status line and
// the port picture, and the input lines in the status line's tooltip.
#include "VorlanDlg.h"

#include "CommErrorNotes.h"
#include "platform/ModemLines.h"
#include "platform/RemoteAddress.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QToolTip>

namespace {

// One input line: its bit in the mask that GetModemLines() fills, and its label.
struct InputLine {
    unsigned line;
    const char *name;
};
// Both ModemLinesText() and ModemMenu() walk this table, so its order is the order in the tooltip
// and in the menu.
constexpr InputLine kInputLines[] = {
    {platform::kLineCts, "CTS"},
    {platform::kLineDsr, "DSR"},
    {platform::kLineDcd, "DCD"},
    {platform::kLineRi, "RI"},
};

const QString kNoModemLines = QStringLiteral("此设备没有调制解调器控制线");

struct FlowChoice {
    const char *name; // as the menu shows it
    platform::FlowControl flow;
};
// The names are read as UTF-8, since the first one is not Latin-1. ModemMenu() builds the flow
// submenu from this table, and FlowName() finds the names for error notes in it.
constexpr FlowChoice kFlowChoices[] = {
    {"无", platform::FlowControl::None},
    {"RTS/CTS", platform::FlowControl::RtsCts},
    {"XON/XOFF", platform::FlowControl::XonXoff},
};

// A value that is not in the table gives an empty name.
QString FlowName(platform::FlowControl flow)
{
    for (const FlowChoice &choice : kFlowChoices) {
        if (choice.flow == flow)
            return QString::fromUtf8(choice.name);
    }
    return {};
}

} // namespace

void CVorlanDlg::SetLowerAtOpen(bool dtr, bool rts)
{
    m_port.SetLowerAtOpen(dtr, rts);
}

void CVorlanDlg::SetFlowControl(platform::FlowControl flow)
{
    // A device that will not take it fails as a refused setting does when
    // the port is opened with it.
    const platform::FlowControl kept = m_port.GetFlowControl();
    // The setting before the change was read above, so that the note can name both the refused
    // choice and the earlier one.
    if (const int error = m_port.SetFlowControl(flow))
        m_port.ShowCommError("SetCommState()", error, FlowControlNote(FlowName(flow), FlowName(kept), error));
    // Done after a failure too: the click has already moved the tick, and this puts it back on
    // what the port reports.
    RefreshModemMenu();
}

// Tells four cases apart: closed, lines read (known), a device without modem lines (noLines), and
// another error, which leaves both flags false. The line bits mean something only when known is
// set.
CVorlanDlg::ModemState CVorlanDlg::ReadModemState()
{
    ModemState state;
    // Needs both the window showing the port as open and a live handle; in between, while opening
    // or closing, the port counts as closed.
    state.open = m_bPortShownOpen && m_port.m_hComm.load() != nullptr;
    if (!state.open)
        return state;
    const int error = m_port.GetModemLines(&state.lines);
    state.noLines = platform::NoModemLines(error);
    state.known = error == 0;
    return state;
}

// Expects a state whose lines are known. With only CTS set it gives "CTS：开  DSR：关  DCD：关  RI：关".
QString CVorlanDlg::ModemLinesText(const ModemState &state)
{
    QStringList parts;
    for (const InputLine &input : kInputLines)
        parts << QStringLiteral("%1：%2").arg(QLatin1String(input.name),
                                             (state.lines & input.line) ? QStringLiteral("开") : QStringLiteral("关"));
    return parts.join(QStringLiteral("  "));
}

// Empty while no port is open. Otherwise the device's description comes first, then the raw TCP
// remark and the line states where they apply.
QString CVorlanDlg::StatusTooltip()
{
    if (!m_port.m_hComm.load())
        return {};
    QString tip = DeviceDescription(m_port.GetDevicePath());
    // Raw TCP carries the bytes alone: the line settings shown stay here.
    if (const auto address = platform::ParseRemoteAddress(m_port.GetDevicePath());
        address && address->kind == platform::RemoteAddress::Kind::Tcp)
        tip += u'\n' + QStringLiteral("原始 TCP 连接：这里的线路设置对远端串口不起作用。");
    // A device without modem lines has nothing to add (its menu says so).
    const ModemState state = ReadModemState();
    if (state.known)
        tip += u'\n' + ModemLinesText(state);
    return tip;
}

// Builds the menu on the first call and returns the same one afterwards. The window owns it, and
// the actions are kept in members so that RefreshModemMenu() can update them in place.
QMenu *CVorlanDlg::ModemMenu()
{
    if (m_menuModem)
        return m_menuModem;
    // Its title names it in the system menu, where it is a submenu.
    m_menuModem = new QMenu(QStringLiteral("串口控制"), this);
    m_menuModem->setObjectName(QStringLiteral("modemMenu"));
    // Wherever it opens from, it shows the lines as they are then.
    connect(m_menuModem, &QMenu::aboutToShow, this, &CVorlanDlg::RefreshModemMenu);
    // This entry and its separator are shown and hidden together by RefreshModemMenu().
    m_actNoModemLines = m_menuModem->addAction(kNoModemLines);
    m_actNoModemLines->setEnabled(false);
    m_actNoModemLinesSeparator = m_menuModem->addSeparator();
    m_actDtr = m_menuModem->addAction(QStringLiteral("DTR"));
    m_actDtr->setCheckable(true);
    // Connected to triggered, which setChecked() does not emit: a refresh can set the tick without
    // switching the line again.
    connect(m_actDtr, &QAction::triggered, this, [this](bool up) { OnSwitchModemLine(platform::kLineDtr, up); });
    m_actRts = m_menuModem->addAction(QStringLiteral("RTS"));
    m_actRts->setCheckable(true);
    connect(m_actRts, &QAction::triggered, this, [this](bool up) { OnSwitchModemLine(platform::kLineRts, up); });
    m_actBreak = m_menuModem->addAction(QStringLiteral("发送 Break"));
    connect(m_actBreak, &QAction::triggered, this, &CVorlanDlg::OnSendBreak);
    m_menuModem->addSeparator();
    // Inputs are driven by the other end, so they are disabled and their ticks only report. The
    // mask kept as data is what the refresh tests.
    for (const InputLine &input : kInputLines) {
        QAction *action = m_menuModem->addAction(QLatin1String(input.name));
        action->setCheckable(true);
        action->setEnabled(false);
        action->setData(input.line);
        m_actInputs.push_back(action);
    }
    m_menuModem->addSeparator();
    QMenu *flow = m_menuModem->addMenu(QStringLiteral("流控"));
    flow->setObjectName(QStringLiteral("flowMenu"));
    // An action group is exclusive by default, so choosing one flow control unticks the others.
    auto *group = new QActionGroup(flow);
    for (const auto &[text, choice] : kFlowChoices) {
        QAction *action = flow->addAction(QString::fromUtf8(text));
        action->setCheckable(true);
        action->setData(static_cast<int>(choice));
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, choice] { SetFlowControl(choice); });
        m_actFlow.push_back(action);
    }
    return m_menuModem;
}

// Does nothing until the menu has been built, so the handlers below can call it at any time.
void CVorlanDlg::RefreshModemMenu()
{
    if (!m_menuModem)
        return;
    const ModemState state = ReadModemState();
    // When the lines cannot be read, DTR, RTS and Break are greyed and the line ticks cleared,
    // rather than showing old states.
    const bool usable = state.open && state.known;
    m_actNoModemLines->setVisible(state.noLines);
    m_actNoModemLinesSeparator->setVisible(state.noLines);
    m_actDtr->setEnabled(usable);
    m_actDtr->setChecked(usable && (state.lines & platform::kLineDtr));
    m_actRts->setEnabled(usable);
    m_actRts->setChecked(usable && (state.lines & platform::kLineRts));
    m_actBreak->setEnabled(usable);
    for (QAction *input : m_actInputs)
        input->setChecked(usable && (state.lines & input->data().toUInt()));
    // The flow choices do not depend on usable: they show the port's setting and stay selectable
    // while it is closed.
    for (QAction *choice : m_actFlow)
        choice->setChecked(choice->data().toInt() == static_cast<int>(m_port.GetFlowControl()));
}

void CVorlanDlg::ShowModemMenu(const QPoint &globalPos)
{
    ModemMenu()->popup(globalPos);
}

bool CVorlanDlg::WatchModemMenu(QObject *watched, QEvent *event)
{
    // The type is tested first, which is what makes the cast to QContextMenuEvent below valid.
    if (event->type() != QEvent::ContextMenu || (watched != m_staticStatus && watched != m_iconPort))
        return false;
    ShowModemMenu(static_cast<QContextMenuEvent *>(event)->globalPos());
    return true;
}

void CVorlanDlg::OnSwitchModemLine(unsigned line, bool up)
{
    const int error = m_port.SetModemLine(line, up);
    // Without modem lines, or closed meanwhile: the menu shows it next.
    if (error && !platform::NoModemLines(error) && error != EBADF)
        m_port.ShowCommError("EscapeCommFunction()", error,
                             ModemLineNote(line == platform::kLineDtr ? QStringLiteral("DTR") : QStringLiteral("RTS"), up, error));
    // The click has already flipped the tick; reading the lines again shows whether the switch
    // took effect.
    RefreshModemMenu();
}

void CVorlanDlg::OnSendBreak()
{
    const int error = m_port.SendBreak();
    if (error && !platform::NoModemLines(error) && error != EBADF)
        m_port.ShowCommError("SetCommBreak()", error, BreakNote(error));
    // If the port was closed or has no modem lines, no box appears and this refresh greys the
    // entry.
    RefreshModemMenu();
}

void CVorlanDlg::OnPortModemLines(std::uintptr_t, std::intptr_t)
{
    // What is on show follows the lines; the rest reads them when shown.
    if (m_menuModem && m_menuModem->isVisible())
        RefreshModemMenu();
    // The tooltip on screen may belong to another control. Its text is compared with the status
    // line's before that is replaced, and only a match is redrawn, at the position where it first
    // appeared.
    if (QToolTip::isVisible() && m_bStatusTipShown && QToolTip::text() == m_staticStatus->toolTip()) {
        m_staticStatus->setToolTip(StatusTooltip());
        QToolTip::showText(m_statusTipPos, m_staticStatus->toolTip(), m_staticStatus);
    }
}

// Only for a ToolTip event, as the cast requires. The text is set now, when the tip is asked for,
// and the position is kept for OnPortModemLines().
void CVorlanDlg::OnStatusTooltip(QEvent *event)
{
    m_staticStatus->setToolTip(StatusTooltip());
    m_bStatusTipShown = true;
    m_statusTipPos = static_cast<QHelpEvent *>(event)->globalPos();
}

bool CVorlanDlg::WatchStatusTooltip(QObject *watched, QEvent *event)
{
    // The status line describes the port open now.
    if (!m_staticStatus || watched != m_staticStatus)
        return false;
    if (event->type() == QEvent::ToolTip)
        OnStatusTooltip(event);
    // True for any event of the status line, not just the tooltip request.
    return true;
}
