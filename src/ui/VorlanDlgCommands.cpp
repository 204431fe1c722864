// The terminal window's part of the history and the saved commands (see
// VorlanDlgCommands.h): hooks of a few lines in the window call in here.
#include "VorlanDlgCommands.h"

#include "Counters.h"
#include "SendParsing.h"
#include "VorlanDlg.h"
#include "commands/CommandFile.h"
#include "commands/Paths.h"
#include "commands/SequenceRunner.h"
#include "commands/gui/CommandPanel.h"
#include "platform/gui/CodePage.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTimer>

using commands::SequenceRunner;

namespace {

Q_LOGGING_CATEGORY(lcCommands, "vorlan.commands")

constexpr int kRecentShown = 20;
// A write the engine has not answered within this time is taken as lost
// (the port was closed or reopened meanwhile).
constexpr qint64 kWriteAnswerMs = 2000;

// A history entry as a menu shows it: its first line, shortened.
QString MenuText(const commands::HistoryEntry &entry)
{
    QString text = entry.text;
    text.replace(QLatin1String("\r\n"), QStringLiteral(" ↵ "));
    // Text of up to 40 characters stays whole; at 41 it is cut to the first 39 plus the ellipsis,
    // so 40 again. The line break marks are put in before this, so they count towards the length.
    if (text.size() > 40)
        text = text.left(39) + QStringLiteral("…");
    // A single & in a menu text marks a shortcut key, so each is doubled to show as itself. This
    // comes after the shortening, which could otherwise cut a pair in half.
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    return entry.hex ? QStringLiteral("[十六进制] ") + text : text;
}

} // namespace

// Typed sends go through here: the history takes what went out, which the
// send counter's moving tells; periodic repeats do not come this way.
void CVorlanDlg::OnManualSendTyped()
{
    const QString countBefore = m_staticSendCount->text();
    OnManualSend();
    if (m_commands && m_staticSendCount->text() != countBefore)
        m_commands->TypedSent(m_strSend, m_chkHexSend->isChecked());
}

// The window is the QObject parent and so owns the hooks. The commands are loaded before the keys
// are set up, because the number of commands decides the last call on the keys.
CCommandHooks::CCommandHooks(CVorlanDlg &dlg)
    : QObject(&dlg), m_dlg(dlg), m_historyPath(commands::HistoryPath()), m_commandsPath(commands::CommandsPath())
{
    QString note;
    m_history.Load(m_historyPath, &note);
    if (!note.isEmpty())
        qCWarning(lcCommands, "%s", qPrintable(note));
    LoadCommands();

    m_sendArea = m_dlg.m_editSend;
    m_sendArea->installEventFilter(this);
    m_keys = CCommandPanel::AddCommandKeys(&m_dlg, this, [this](int index) { Run(index); });
    CCommandPanel::EnableCommandKeys(m_keys, m_set.commands.size());

    // The zero timer fires once the event loop runs, so the panel is not built inside this
    // constructor.
    if (m_dlg.m_startOptions.commandPanel)
        QTimer::singleShot(0, this, &CCommandHooks::ShowPanel);
}

CCommandHooks::~CCommandHooks() = default;

// The text encoder captures this object and reads the line end setting at each call, so a changed
// setting applies to the next encoding. An encoder must not outlive the hooks. The hex encoder
// writes its reason through `why` unchecked, so callers must pass a real pointer.
commands::Encoder CCommandHooks::MakeEncoder() const
{
    commands::Encoder encoder;
    // As the send area's text: a line break (LF or CR LF) is an Enter and
    // goes out as "换行符" says when sent; the system code page.
    encoder.text = [this](QString text) {
        // Going to LF first keeps an existing CR LF from becoming CR CR LF: "a\r\nb\nc" turns into
        // "a\nb\nc" and then "a\r\nb\r\nc".
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        return WithLineEnds(platform::ToAnsi(text), m_dlg.m_lineEnd);
    };
    encoder.hex = [](const QString &text, QString *why) -> std::optional<QByteArray> {
        const HexParse parse = ParseHexText(text);
        if (parse.fault != HexFault::None) {
            *why = HexFaultText(parse);
            return std::nullopt;
        }
        // Text can parse without a fault and still hold no bytes; that is refused here, so a
        // returned value has at least one byte.
        if (parse.bytes.isEmpty()) {
            *why = QStringLiteral("没有要发送的字节");
            return std::nullopt;
        }
        return parse.bytes;
    };
    return encoder;
}

bool CCommandHooks::PortOpen() const
{
    return m_dlg.m_port.IsOpen();
}

// True means the bytes were accepted, not that they are written. During a write they are appended
// to m_waiting, so AB and then CD leave as one send, ABCD, and are counted only when SendNow takes
// them. A closed port drops whatever was waiting.
bool CCommandHooks::Send(const QByteArray &bytes)
{
    if (!PortOpen()) {
        m_unanswered = 0;
        m_waiting.clear();
        return false;
    }
    if (Writing())
        m_waiting += bytes;
    else
        SendNow(bytes);
    return true;
}

bool CCommandHooks::Writing() const
{
    // Held bytes are answered once written, after their time.
    const bool held = m_aheadHanded && std::chrono::steady_clock::now() < m_aheadDue + std::chrono::milliseconds(kWriteAnswerMs);
    // A step handed over 5 s early counts as under way until 7 s from now, although m_writingSince
    // passes its 2 s long before. The count is tested first: only Given raises it, and Given also
    // starts the timer, so elapsed() is not asked of a timer that never started.
    return m_unanswered > 0 && (held || m_writingSince.elapsed() < kWriteAnswerMs);
}

// If one answer was lost 3 s ago, the count goes from 1 to 0 and then to 1, so the next answer
// brings it back to 0. Without the reset it would reach 2 and one answer would leave a write
// seemingly under way.
void CCommandHooks::Given()
{
    if (!Writing())
        m_unanswered = 0; // lost answers (a send replaced, the port reopened)
    ++m_unanswered;
    m_writingSince.start();
}

// Given is not called here: OwnSend does that on the way through SendOut, and a second call would
// count one write twice.
void CCommandHooks::SendNow(const QByteArray &bytes)
{
    m_dlg.SendOut(bytes); // given through OwnSend
    CountSent(bytes);
}

// Updates the counter and its display only. Echoing is separate: the paths for steps handed over
// ahead call ShowSent themselves, since those bytes do not pass through SendOut.
void CCommandHooks::CountSent(const QByteArray &bytes)
{
    g_counts.AddSent(static_cast<std::int64_t>(bytes.size()));
    m_dlg.ShowCounts(CVorlanDlg::CountsChange::Sent);
}

void CCommandHooks::WriteDone()
{
    // Stays at 0 when an answer arrives after the count was already cleared, as happens when a
    // closed port is noticed.
    m_unanswered = std::max(m_unanswered - 1, 0);
    if (Writing() || !PortOpen())
        return;
    // One thing is started per answer, waiting bytes before the step held ahead; the answer to the
    // waiting bytes then brings the step its turn. The exchange empties m_waiting before the send,
    // so the same bytes cannot go twice.
    if (!m_waiting.isEmpty())
        SendNow(std::exchange(m_waiting, QByteArray()));
    else if (!m_ahead.isEmpty() && !m_aheadHanded)
        HandAheadToEngine();
}

// Holds one step at a time; a new one overwrites m_ahead. False means the port is closed and
// nothing was stored.
bool CCommandHooks::HandOver(const QByteArray &bytes, std::chrono::steady_clock::time_point due)
{
    if (!PortOpen())
        return false;
    m_ahead = bytes;
    m_aheadDue = due;
    // Must be cleared before Writing() is asked, which would otherwise judge an earlier step's
    // flag against the new due time.
    m_aheadHanded = false;
    // While the engine writes, WriteDone hands them over.
    if (!Writing())
        HandAheadToEngine();
    return true;
}

void CCommandHooks::HandAheadToEngine()
{
    // Needed here because SendBytesAt is called directly, without OwnSend. It must also come
    // before the flag is set: Given asks Writing(), and with the flag up and a due time 5 s off, a
    // lost answer would look alive and stay in the count.
    Given();
    m_aheadHanded = true;
    m_dlg.m_port.SendBytesAt(m_ahead.constData(), std::size_t(m_ahead.size()), m_aheadDue);
}

void CCommandHooks::OwnSend()
{
    // On success m_ahead keeps its bytes and only the flag falls, which is what lets WriteDone
    // hand the step over again. The held step's count of 1 drops to 0 and Given makes it 1 for the
    // window's send. If the step cannot be taken back, both sends stay counted.
    if (m_aheadHanded && m_dlg.m_port.TakeBackHeldSend()) {
        // Taken back whole: no answer comes for it.
        m_aheadHanded = false;
        m_unanswered = std::max(m_unanswered - 1, 0);
    }
    Given();
}

bool CCommandHooks::AheadCame(const QByteArray &bytes)
{
    // Clears the flag and remembers it, since the two cases differ: a step still held here has yet
    // to be sent, while one already handed over must not be sent again, only echoed and counted.
    // Its answer is still due, so m_unanswered is left alone.
    const bool handed = std::exchange(m_aheadHanded, false);
    m_ahead.clear();
    if (!handed)
        return Send(bytes); // still waiting here: it goes as any send
    if (!PortOpen()) {
        m_unanswered = 0;
        m_waiting.clear();
        return false;
    }
    // With the engine, going out at its time or gone already.
    if (m_dlg.m_echo.on)
        m_dlg.ShowSent(bytes);
    CountSent(bytes);
    return true;
}

void CCommandHooks::TakeBackAhead()
{
    const bool handed = std::exchange(m_aheadHanded, false);
    // Emptying m_ahead is enough to cancel a step the engine was never given.
    const QByteArray bytes = std::exchange(m_ahead, QByteArray());
    if (!handed)
        return;
    if (m_dlg.m_port.TakeBackHeldSend()) {
        m_unanswered = std::max(m_unanswered - 1, 0);
        // No answer comes for a step taken back, so no WriteDone would release the bytes that
        // queued behind it; they are sent from here.
        if (!Writing() && !m_waiting.isEmpty() && PortOpen())
            SendNow(std::exchange(m_waiting, QByteArray()));
    } else if (PortOpen()) {
        // Its time had come: the bytes went out, and count as sent.
        if (m_dlg.m_echo.on)
            m_dlg.ShowSent(bytes);
        CountSent(bytes);
    }
}

void CCommandHooks::TypedSent(const QString &text, bool hex)
{
    // Done even if the history does not take the entry, so stepping with the keys starts afresh
    // after any typed send.
    m_cursor.Reset();
    if (!m_history.Add({text, hex}))
        return;
    // A failed save is only logged; the entry remains in the history in memory.
    if (const auto failure = m_history.Save(m_historyPath))
        qCWarning(lcCommands, "the history could not be written to %s: %s", qPrintable(m_historyPath),
                  qPrintable(*failure));
}

void CCommandHooks::Recall(const commands::HistoryEntry &entry)
{
    QString text = entry.text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_dlg.m_chkHexSend->setChecked(entry.hex);
    m_dlg.m_editSend->setPlainText(text);
    // setPlainText leaves the cursor at the start and the document marked unmodified, so both are
    // set afterwards.
    m_dlg.m_editSend->moveCursor(QTextCursor::End);
    m_dlg.m_editSend->document()->setModified(true);
    m_dlg.UpdateData(true);
}

bool CCommandHooks::eventFilter(QObject *watched, QEvent *event)
{
    // Asked during the window's destruction too (a deactivation), when its
    // members are gone: only a key in the send area reads them.
    if (event->type() == QEvent::KeyPress && watched == m_sendArea) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The modifiers must be exactly Ctrl: Ctrl+Shift+Up, or an arrow that carries the keypad
        // modifier, goes on to the edit.
        if (key->modifiers() == Qt::ControlModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            // Older is also given the current text and hex setting, so the cursor knows what stood
            // in the send area; Newer needs only the history.
            const auto entry = key->key() == Qt::Key_Up
                ? m_cursor.Older(m_history, {m_dlg.m_editSend->toPlainText(), m_dlg.m_chkHexSend->isChecked()})
                : m_cursor.Newer(m_history);
            // At either end the key is the edit's own.
            if (entry) {
                Recall(*entry);
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void CCommandHooks::AddToSendMenu(QMenu *menu)
{
    menu->addSeparator();
    QMenu *recent = menu->addMenu(QStringLiteral("最近发送"));
    const QList<commands::HistoryEntry> &entries = m_history.Entries();
    recent->setEnabled(!entries.isEmpty());
    for (qsizetype i = 0; i < std::min<qsizetype>(entries.size(), kRecentShown); ++i) {
        // Copied, because the action runs later and a reference into the history's list could be
        // stale by then. The menu shows the shortened text, but Recall gets the whole entry.
        const commands::HistoryEntry entry = entries.at(i);
        recent->addAction(MenuText(entry), this, [this, entry] {
            m_cursor.Reset();
            Recall(entry);
        });
    }
    menu->addAction(QStringLiteral("命令面板..."), this, &CCommandHooks::ShowPanel);
}

void CCommandHooks::LoadCommands()
{
    const commands::ParsedFile parsed = commands::LoadCommandFile(m_commandsPath, MakeEncoder().hex);
    m_set = parsed.set;
    if (!parsed.error)
        return;
    // Makes SaveCommands move the file aside before its first write.
    m_fileRefused = true;
    const QString where = parsed.error->line > 0 ? QStringLiteral("第 %1 行：").arg(parsed.error->line) : QString();
    m_dlg.PostMessageBox(QStringLiteral("命令文件 %1 有误，%2%3。命令面板暂时为空，文件不会被改写。")
                             .arg(m_commandsPath, where, parsed.error->reason));
}

// Uses m_panel unchecked, which holds because the panel's Changed signal is what leads here.
void CCommandHooks::SaveCommands()
{
    // If renaming fails, the flag stays set and nothing is written, so the next change tries
    // again. If the file is gone there is nothing to keep, and saving goes ahead.
    if (m_fileRefused) {
        // The file that did not parse is kept aside, not written over.
        if (QFile::exists(m_commandsPath) && commands::SetAside(m_commandsPath).isEmpty()) {
            m_panel->ShowState(QStringLiteral("命令文件 %1 有误且无法改名，命令没有保存。").arg(m_commandsPath), false);
            return;
        }
        m_fileRefused = false;
    }
    if (const auto failure = commands::SaveCommandFile(m_commandsPath, m_set))
        m_panel->ShowState(QStringLiteral("命令无法保存到 %1：%2").arg(m_commandsPath, *failure), false);
}

void CCommandHooks::ShowPanel()
{
    // The panel is built on first use and kept; later calls only bring it forward.
    if (!m_panel) {
        m_panel = new CCommandPanel(MakeEncoder().hex, &m_dlg);
        m_panel->SetCommands(m_set);
        connect(m_panel, &CCommandPanel::RunRequested, this, &CCommandHooks::Run);
        connect(m_panel, &CCommandPanel::StopRequested, this, [this] {
            if (m_runner)
                m_runner->Stop();
        });
        connect(m_panel, &CCommandPanel::Changed, this, [this] {
            // Taken over first, because both the key update and the save read m_set.
            m_set = m_panel->Commands();
            CCommandPanel::EnableCommandKeys(m_keys, m_set.commands.size());
            SaveCommands();
        });
        m_panel->PlaceBesideOwner();
    }
    m_panel->show();
    m_panel->raise();
}

void CCommandHooks::Run(int index)
{
    // A key's index can lie beyond the commands there are; such a call does nothing.
    if (index < 0 || index >= int(m_set.commands.size()))
        return;
    const commands::Command command = m_set.commands[std::size_t(index)];
    if (!PortOpen()) {
        m_dlg.SendMessageBox(QStringLiteral("串口没有打开，请打开串口"));
        return;
    }
    // The command's own pacing wins over that of the whole set.
    const commands::Pacing pacing = command.pacing.value_or(m_set.pacing);
    // Two steps, a wait, or any pacing need the runner's timing; a lone text or hex step does not.
    // The size test comes first, so front() is not called on an empty list.
    if (command.steps.size() == 1 && command.steps.front().kind != commands::Step::Kind::WaitMs
        && command.steps.front().kind != commands::Step::Kind::WaitFor && pacing.IsNone()) {
        // One send, at once, even while a sequence runs.
        QString why;
        const auto pieces = SequenceRunner::Pieces(command.steps.front(), pacing, MakeEncoder(), &why);
        if (pieces.empty()) {
            m_dlg.SendMessageBox(why);
            return;
        }
        Send(pieces.front().bytes);
        return;
    }
    // One runner is made at the first sequence and reused, so its callbacks and signals are
    // connected once.
    if (!m_runner) {
        m_runner = new SequenceRunner(MakeEncoder(), platform::CodePageName(),
                                      [this](const QByteArray &bytes) { return Send(bytes); }, this);
        m_runner->SetAhead({[this](const QByteArray &bytes, SequenceRunner::Clock::time_point due) {
                                return HandOver(bytes, due);
                            },
                            [this](const QByteArray &bytes) { return AheadCame(bytes); },
                            [this] { TakeBackAhead(); }});
        connect(m_runner, &SequenceRunner::StepStarted, this, &CCommandHooks::OnStepStarted);
        // The end is passed as an int because the header only forward-declares SequenceRunner and
        // so cannot name its nested End; OnFinished casts it back.
        connect(m_runner, &SequenceRunner::Finished, this,
                [this](SequenceRunner::End end, int step, const QString &detail) { OnFinished(int(end), step, detail); });
    }
    // A sequence shows its steps and its stop button in the panel.
    ShowPanel();
    if (m_runner->IsRunning()) {
        m_panel->ShowState(QStringLiteral("“%1”正在运行，“%2”没有开始：请等它结束或先停止它。")
                               .arg(m_runner->Running().name, command.name),
                           true);
        return;
    }
    m_runner->Start(command, m_set.pacing);
}

// Requires a runner; Received in the header checks that before calling.
void CCommandHooks::ReceivedWhileRunning(std::span<const std::uint8_t> bytes)
{
    m_runner->Received(bytes);
}

QString CCommandHooks::StepText(const commands::Step &step) const
{
    switch (step.kind) {
    case commands::Step::Kind::Text:
        return QStringLiteral("发送文本");
    case commands::Step::Kind::Hex:
        return QStringLiteral("发送十六进制");
    case commands::Step::Kind::WaitMs:
        return QStringLiteral("等待 %1 毫秒").arg(step.ms);
    case commands::Step::Kind::WaitFor:
        return QStringLiteral("等待“%1”（最多 %2 毫秒）").arg(step.text).arg(step.ms);
    }
    // Reached only by a value outside the listed kinds. With no default label, a compiler can warn
    // when a new kind is left out.
    return {};
}

// Steps count from 0 here and from 1 on screen: index 0 of three shows as 1/3. The panel exists,
// since Run shows it before starting a sequence.
void CCommandHooks::OnStepStarted(int index)
{
    const commands::Command &command = m_runner->Running();
    m_panel->ShowState(QStringLiteral("“%1”第 %2/%3 步：%4")
                           .arg(command.name)
                           .arg(index + 1)
                           .arg(command.steps.size())
                           .arg(StepText(command.steps[std::size_t(index)])),
                       true);
}

void CCommandHooks::OnFinished(int end, int step, const QString &detail)
{
    // Relies on the runner still returning the command that has just ended.
    const commands::Command &command = m_runner->Running();
    QString text;
    switch (SequenceRunner::End(end)) {
    case SequenceRunner::End::Done:
        text = QStringLiteral("“%1”已完成。").arg(command.name);
        break;
    case SequenceRunner::End::Stopped:
        text = QStringLiteral("“%1”已在第 %2 步停止。").arg(command.name).arg(step + 1);
        break;
    // The limit and the awaited text are read from the step itself, so `step` must be a valid
    // index into the command.
    case SequenceRunner::End::TimedOut:
        text = QStringLiteral("“%1”第 %2 步超时：%3 毫秒内没有收到“%4”，已停止。")
                   .arg(command.name)
                   .arg(step + 1)
                   .arg(command.steps[std::size_t(step)].ms)
                   .arg(command.steps[std::size_t(step)].text);
        break;
    case SequenceRunner::End::NotSent:
        text = QStringLiteral("“%1”第 %2 步无法发送：串口没有打开，已停止。").arg(command.name).arg(step + 1);
        break;
    case SequenceRunner::End::BadStep:
        text = QStringLiteral("“%1”第 %2 步无法发送：%3").arg(command.name).arg(step + 1).arg(detail);
        break;
    }
    // False now that the sequence has ended; OnStepStarted passes true.
    m_panel->ShowState(text, false);
}
