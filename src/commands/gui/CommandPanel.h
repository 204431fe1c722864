#pragma once
// The command panel ("命令面板"): a tool window beside the terminal window
// with one button per saved command. A click or F1 to F12 asks for a
// command to be sent; the panel adds, edits, removes, reorders, imports and
// exports commands and says what a running sequence is doing. It sends
// nothing itself: its owner does.
#include "commands/Command.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QShortcut;
class QSpinBox;
class QVBoxLayout;

class CCommandPanel : public QWidget {
    Q_OBJECT
public:
    // `hex` checks hex pairs as sending reads them.
    CCommandPanel(commands::Encoder::HexRead hex, QWidget *owner);

    void SetCommands(const commands::CommandSet &set);
    const commands::CommandSet &Commands() const { return m_set; }

    // What the panel says beneath the buttons: a sequence's step, its end,
    // a refusal. `running`: the stop button is offered.
    void ShowState(const QString &text, bool running);
    QString State() const;

    // Beside the owner's window, on its right where the screen has room.
    void PlaceBesideOwner();

    // F1 to F12 in a window and its tool windows: command 1 to 12 asked
    // for, while it exists.
    static std::vector<QShortcut *> AddCommandKeys(QWidget *window, const QObject *receiver,
                                                   const std::function<void(int)> &run);
    static void EnableCommandKeys(const std::vector<QShortcut *> &keys, std::size_t commands);

signals:
    void RunRequested(int index);
    void StopRequested();
    // The commands or the default pacing changed: to be saved.
    void Changed();

private:
    commands::Encoder::HexRead m_hex;
    commands::CommandSet m_set;
    QVBoxLayout *m_buttons = nullptr;
    QLabel *m_empty = nullptr;
    QLabel *m_state = nullptr;
    QPushButton *m_stop = nullptr;
    QSpinBox *m_charDelay = nullptr;
    QSpinBox *m_lineDelay = nullptr;

    void Rebuild();
    void ShowCommandMenu(int index, const QPoint &globalPos);
    void Edit(int index); // -1: a new command
    void Remove(int index);
    void Move(int index, int by);
    void Import();
    void Export();
    void Change();
};
