#pragma once
// What the terminal window does for the history of typed sends and for
// saved commands: Ctrl+Up/Ctrl+Down and "最近发送" in the send area, F1 to
// F12, the command panel, and the sending of commands and sequences through
// the engine like a typed send. Built when the window is, it changes
// nothing of the window until one of these is used.
#include "commands/Command.h"
#include "commands/History.h"

#include <QElapsedTimer>
#include <QObject>

#include <chrono>

#include <cstdint>
#include <span>
#include <vector>

class CCommandPanel;
class CVorlanDlg;
class QMenu;
class QShortcut;
namespace commands {
class SequenceRunner;
}

class CCommandHooks : public QObject {
    Q_OBJECT
public:
    explicit CCommandHooks(CVorlanDlg &dlg);
    ~CCommandHooks() override;

    // A typed send went out: the history takes it.
    void TypedSent(const QString &text, bool hex);
    // Received bytes, as recording takes them.
    void Received(std::span<const std::uint8_t> bytes)
    {
        if (m_runner)
            ReceivedWhileRunning(bytes);
    }
    // The engine has written what it was last given (WM_PORT_SENT).
    void WriteDone();
    // The window gives the engine a send: a sequence's step waiting there
    // for its time is taken back, not replaced, and handed over again once
    // that send is written.
    void OwnSend();
    // The send area's menu gains "最近发送" and "命令面板...".
    void AddToSendMenu(QMenu *menu);

    // Command `index` (from 0) sent or started, as a click or its F-key does.
    void Run(int index);
    void ShowPanel();
    CCommandPanel *Panel() const { return m_panel; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CVorlanDlg &m_dlg;
    QObject *m_sendArea = nullptr; // whose keys step through the history
    commands::History m_history;
    commands::HistoryCursor m_cursor;
    QString m_historyPath;
    commands::CommandSet m_set;
    QString m_commandsPath;
    bool m_fileRefused = false; // the file did not parse: set aside before it is written
    CCommandPanel *m_panel = nullptr;
    commands::SequenceRunner *m_runner = nullptr;
    std::vector<QShortcut *> m_keys;
    // The engine takes one send at a time: what comes while one is being
    // written waits for it. Sends given to the engine (the window's own
    // too) whose WM_PORT_SENT has not come.
    int m_unanswered = 0;
    QElapsedTimer m_writingSince;
    QByteArray m_waiting;
    // A sequence's next step, to go out at m_aheadDue by the engine's clock:
    // held here while the engine is busy, then handed to it (m_aheadHanded).
    // Counted and echoed when its step comes, as any send.
    QByteArray m_ahead;
    std::chrono::steady_clock::time_point m_aheadDue;
    bool m_aheadHanded = false;

    commands::Encoder MakeEncoder() const;
    bool PortOpen() const;
    // Bytes to the engine, counted as sent; false when the port is closed.
    bool Send(const QByteArray &bytes);
    void SendNow(const QByteArray &bytes);
    // A write under way whose answer is still to come.
    bool Writing() const;
    // A send given to the engine, to be answered.
    void Given();
    // The runner's side of handing a step over ahead (SequenceRunner::Ahead).
    bool HandOver(const QByteArray &bytes, std::chrono::steady_clock::time_point due);
    void HandAheadToEngine();
    bool AheadCame(const QByteArray &bytes);
    void TakeBackAhead();
    // Counts and echoes bytes the engine is given.
    void CountSent(const QByteArray &bytes);
    void ReceivedWhileRunning(std::span<const std::uint8_t> bytes);
    void LoadCommands();
    void SaveCommands();
    void Recall(const commands::HistoryEntry &entry);
    void OnStepStarted(int index);
    void OnFinished(int end, int step, const QString &detail);
    QString StepText(const commands::Step &step) const;
};
