/*
 * Keeps its own copy of the command set and shows it as a column of buttons, asking the owner by
 * signals to run or stop a command. Edits, removals, moves and imports alter m_set first and then
 * go through Change, which rebuilds the buttons and emits Changed. The two delay boxes write their
 * values straight into m_set.pacing and emit Changed themselves. A set given by the owner comes in
 * through SetCommands, which emits nothing. Buttons and menu entries hold positions in m_set, so
 * the buttons must be rebuilt whenever commands are added, removed or moved.
 */
#include "CommandPanel.h"

#include "CommandEditor.h"
#include "commands/CommandFile.h"
#include "platform/gui/AppMessageBox.h"
#include "platform/gui/OpenFileDialog.h"
#include "platform/gui/SaveFileDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

CCommandPanel::CCommandPanel(commands::Encoder::HexRead hex, QWidget *owner)
    : QWidget(owner, Qt::Tool), m_hex(std::move(hex))
{
    setObjectName(QStringLiteral("commandPanel"));
    setWindowTitle(QStringLiteral("命令面板"));
    auto *layout = new QVBoxLayout(this);

    auto *area = new QScrollArea(this);
    area->setWidgetResizable(true);
    auto *list = new QWidget(area);
    m_buttons = new QVBoxLayout(list);
    m_empty = new QLabel(QStringLiteral("还没有命令：点“添加...”或“导入...”。"), list);
    m_empty->setWordWrap(true);
    // This label and the stretch after it stay at the end of the layout for good. Rebuild counts
    // on exactly these two items and puts the command buttons before them.
    m_buttons->addWidget(m_empty);
    m_buttons->addStretch();
    area->setWidget(list);
    layout->addWidget(area, 1);

    auto *tools = new QHBoxLayout;
    const auto tool = [&](const QString &text, auto slot) {
        auto *button = new QPushButton(text, this);
        tools->addWidget(button);
        connect(button, &QPushButton::clicked, this, slot);
        return button;
    };
    tool(QStringLiteral("添加..."), [this] { Edit(-1); });
    tool(QStringLiteral("导入..."), [this] { Import(); });
    tool(QStringLiteral("导出..."), [this] { Export(); });
    layout->addLayout(tools);

    auto *pacing = new QHBoxLayout;
    const auto delay = [&](const QString &text, const QString &name) {
        auto *label = new QLabel(text, this);
        auto *box = new QSpinBox(this);
        box->setObjectName(name);
        box->setRange(0, commands::Pacing::kMaxMs);
        box->setSuffix(QStringLiteral(" 毫秒"));
        label->setBuddy(box);
        pacing->addWidget(label);
        pacing->addWidget(box);
        // Connected after setRange, so nothing fires while m_lineDelay is still null. The handler
        // reads both boxes and captures only this, because the locals around it are gone by the
        // time it runs.
        connect(box, &QSpinBox::valueChanged, this, [this] {
            m_set.pacing = {m_charDelay->value(), m_lineDelay->value()};
            emit Changed();
        });
        return box;
    };
    m_charDelay = delay(QStringLiteral("字符间隔"), QStringLiteral("charDelay"));
    m_lineDelay = delay(QStringLiteral("行尾间隔"), QStringLiteral("lineDelay"));
    layout->addLayout(pacing);

    auto *state = new QHBoxLayout;
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("commandState"));
    m_state->setWordWrap(true);
    state->addWidget(m_state, 1);
    m_stop = new QPushButton(QStringLiteral("停止"), this);
    m_stop->setObjectName(QStringLiteral("stopCommand"));
    m_stop->setEnabled(false);
    connect(m_stop, &QPushButton::clicked, this, &CCommandPanel::StopRequested);
    state->addWidget(m_stop);
    layout->addLayout(state);

    resize(300, 360);
    // Needs m_buttons and m_empty, both set above. With no commands yet it just leaves the hint
    // showing.
    Rebuild();
}

// Makes the twelve shortcuts as children of the window, which owns them; the returned pointers are
// only for EnableCommandKeys. Each connection holds its own copy of `run` and ends when the
// receiver is destroyed. `run` gets the command's index from 0, so F1 gives 0 and F12 gives 11.
std::vector<QShortcut *> CCommandPanel::AddCommandKeys(QWidget *window, const QObject *receiver,
                                                      const std::function<void(int)> &run)
{
    std::vector<QShortcut *> keys;
    for (int i = 0; i < 12; ++i) {
        auto *key = new QShortcut(QKeySequence(Qt::Key_F1 + i), window);
        key->setContext(Qt::WindowShortcut);
        // Off until command i exists: the key is the window's own until then.
        // A tool window of `window` (the panel) that has the focus passes the
        // keys on to it.
        key->setEnabled(false);
        QObject::connect(key, &QShortcut::activated, receiver, [run, i] { run(i); });
        keys.push_back(key);
    }
    return keys;
}

// To be called whenever the number of commands changes. With 3 commands F1 to F3 are on and F4 to
// F12 are off; commands past the twelfth have no key.
void CCommandPanel::EnableCommandKeys(const std::vector<QShortcut *> &keys, std::size_t commands)
{
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i]->setEnabled(i < commands);
}

void CCommandPanel::SetCommands(const commands::CommandSet &set)
{
    m_set = set;
    // Without the blockers the first setValue would run the boxes' handler. Going from 0/0 to
    // 5/20, it would store 5/0 in m_set and emit Changed for values that only came from the owner.
    const QSignalBlocker charBlock(m_charDelay);
    const QSignalBlocker lineBlock(m_lineDelay);
    m_charDelay->setValue(set.pacing.charMs);
    m_lineDelay->setValue(set.pacing.lineMs);
    Rebuild();
}

void CCommandPanel::Rebuild()
{
    // With three commands the layout holds five items, so three are taken from the front. takeAt
    // hands the item over and the item does not own its widget, so both are deleted.
    while (m_buttons->count() > 2) {
        QLayoutItem *item = m_buttons->takeAt(0);
        delete item->widget();
        delete item;
    }
    for (std::size_t i = 0; i < m_set.commands.size(); ++i) {
        const QString name = m_set.commands[i].name;
        // The name is filled in last, so a "%1" within it is left as it is. From the thirteenth
        // command on the button shows the name alone.
        auto *button = new QPushButton(i < 12 ? QStringLiteral("F%1  %2").arg(i + 1).arg(name) : name);
        button->setObjectName(QStringLiteral("command%1").arg(i + 1));
        button->setAccessibleName(name);
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        const int index = int(i);
        connect(button, &QPushButton::clicked, this, [this, index] { emit RunRequested(index); });
        connect(button, &QWidget::customContextMenuRequested, this,
                [this, button, index](const QPoint &at) { ShowCommandMenu(index, button->mapToGlobal(at)); });
        // Position i keeps the buttons in the order of m_set and ahead of the hint and the
        // stretch.
        m_buttons->insertWidget(int(i), button);
    }
    m_empty->setVisible(m_set.commands.empty());
}

void CCommandPanel::ShowState(const QString &text, bool running)
{
    m_state->setText(text);
    m_stop->setEnabled(running);
}

QString CCommandPanel::State() const
{
    return m_state->text();
}

// Example: an owner frame from x 100 to 899 puts the panel at 907. If the panel is 300 wide and
// the screen ends at 1023, it does not fit there; the left side would give 100 - 300 - 8 = -208,
// so it is held at the screen's left edge and overlaps the owner.
void CCommandPanel::PlaceBesideOwner()
{
    QWidget *owner = parentWidget();
    if (!owner)
        return;
    const QRect frame = owner->frameGeometry();
    QPoint at(frame.right() + 8, frame.top());
    if (const QScreen *screen = owner->screen()) {
        const QRect room = screen->availableGeometry();
        if (at.x() + width() > room.right())
            at.setX(std::max(room.left(), frame.left() - width() - 8));
    }
    move(at);
}

void CCommandPanel::ShowCommandMenu(int index, const QPoint &globalPos)
{
    // A child of the panel, not of the button, because Edit, Remove and Move delete the buttons
    // through Rebuild. popup() returns at once, so the menu deletes itself when it closes.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("发送"), this, [this, index] { emit RunRequested(index); });
    menu->addAction(QStringLiteral("编辑..."), this, [this, index] { Edit(index); });
    menu->addAction(QStringLiteral("删除"), this, [this, index] { Remove(index); });
    menu->addSeparator();
    // Move does not check its range; disabling the entry for the first command here, and the one
    // for the last below, keeps both its indexes within the list.
    menu->addAction(QStringLiteral("上移"), this, [this, index] { Move(index, -1); })->setEnabled(index > 0);
    menu->addAction(QStringLiteral("下移"), this, [this, index] { Move(index, 1); })
        ->setEnabled(index + 1 < int(m_set.commands.size()));
    menu->popup(globalPos);
}

// The dialog works on a copy, and m_set changes only after it is accepted. A new command starts
// from a template and is appended, so the existing ones keep their positions and keys.
void CCommandPanel::Edit(int index)
{
    commands::Command command;
    if (index < 0) {
        command.name = QStringLiteral("新命令");
        command.steps = {{commands::Step::Kind::Text, QStringLiteral("AT\r\n"), 0}};
    } else {
        command = m_set.commands[std::size_t(index)];
    }
    CCommandEditor editor(command, m_hex, this);
    if (editor.exec() != QDialog::Accepted)
        return;
    if (index < 0)
        m_set.commands.push_back(editor.Result());
    else
        m_set.commands[std::size_t(index)] = editor.Result();
    Change();
}

void CCommandPanel::Remove(int index)
{
    const QString text = QStringLiteral("删除命令“%1”？").arg(m_set.commands[std::size_t(index)].name);
    if (platform::AfxMessageBox(text, platform::MB_OKCANCEL | platform::MB_ICONQUESTION) != platform::IDOK)
        return;
    // The commands after this one move up by one, and with them their function keys: with F2's
    // command removed, F3's answers to F2.
    m_set.commands.erase(m_set.commands.begin() + index);
    Change();
}

void CCommandPanel::Move(int index, int by)
{
    std::swap(m_set.commands[std::size_t(index)], m_set.commands[std::size_t(index + by)]);
    Change();
}

// The last step of each change to the list. The buttons already match m_set when Changed is
// emitted, so a receiver can read Commands() at once.
void CCommandPanel::Change()
{
    Rebuild();
    emit Changed();
}

void CCommandPanel::Import()
{
    platform::OpenFileRequest request;
    request.directory = QDir::homePath();
    request.filters = {QStringLiteral("命令文件(*.json)"), QStringLiteral("所有文件(*)")};
    const QString path = platform::GetOpenFileName(this, request);
    if (path.isEmpty())
        return;
    const commands::ParsedFile parsed = commands::LoadCommandFile(path, m_hex);
    // Checked before anything is added, so a file with an error leaves the list as it was.
    if (parsed.error) {
        platform::AfxMessageBox(QStringLiteral("命令文件 %1 无法导入：第 %2 行，%3。")
                                    .arg(path)
                                    .arg(parsed.error->line)
                                    .arg(parsed.error->reason));
        return;
    }
    // Added after the commands there are; the panel's own pacing stays.
    for (const commands::Command &command : parsed.set.commands)
        m_set.commands.push_back(command);
    Change();
}

void CCommandPanel::Export()
{
    platform::SaveFileRequest request;
    request.title = QStringLiteral("导出命令");
    request.directory = QDir::homePath();
    request.fileName = QStringLiteral("commands.json");
    const QString path = platform::GetSaveFileName(this, request);
    if (path.isEmpty())
        return;
    // Writes the whole m_set, the default pacing included. A returned value is the reason of the
    // failure; both texts are filled in by one arg call, so a "%2" in the path is not replaced.
    if (const auto failure = commands::SaveCommandFile(path, m_set))
        platform::AfxMessageBox(QStringLiteral("命令无法导出到 %1：%2").arg(path, *failure));
}
