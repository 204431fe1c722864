/*
 * Builds a dialog's controls from its template and turns control signals, timer ticks, menu
 * choices and the close box into messages. SendMessage offers a message first to the derived class
 * through OnWndMsg and, if that declines, to DefWindowProc, which leads to OnOK, OnCancel or the
 * system commands. Create must run before the controls are used; DoModal calls it itself, and done
 * sends the closing WM_DESTROY. m_controls and the template's items run in parallel, so one index
 * finds both a widget and its description.
 */
#include "Dialog.h"

#include "DataExchange.h"
#include "platform/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>

using platform::IDCANCEL;
using platform::IDOK;

namespace {

Qt::WindowFlags FlagsOf(const DialogTemplate &dialogTemplate)
{
    Qt::WindowFlags flags = (dialogTemplate.styles & dlg::AppWindow) ? Qt::Window : Qt::Dialog;
    // Caption, system menu and close box; no maximise box, no sizing border.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (dialogTemplate.styles & dlg::MinimizeBox)
        flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

} // namespace

// Keeps only a reference to the template, which must outlive the dialog. The controls wait for
// Create because a virtual call made in this constructor would not reach a derived OnInitDialog.
CDialog::CDialog(const DialogTemplate &dialogTemplate, QWidget *parent)
    : QDialog(parent, FlagsOf(dialogTemplate)), m_template(dialogTemplate)
{
}

CDialog::~CDialog() = default;

void CDialog::Create()
{
    if (m_bCreated)
        return;
    m_bCreated = true;
    // The font comes first: the base units are measured from it, and the window size and the
    // controls' places are computed from the units.
    setFont(platform::DialogFont(m_template.face, m_template.pointSize));
    m_baseUnits = platform::DialogBaseUnits(font());
    setWindowTitle(m_template.caption.toString());
    setFixedSize(platform::DluToPixelsX(m_template.cx, m_baseUnits), platform::DluToPixelsY(m_template.cy, m_baseUnits));
    // Alt+Space opens the system menu, as on the title bar where the window
    // manager does not take that key for its own menu.
    auto *systemMenuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    connect(systemMenuKey, &QShortcut::activated, this, [this] { GetSystemMenu()->popup(mapToGlobal(QPoint(0, 0))); });
    m_controls = CreateControls(this, m_template.items, m_baseUnits);
    // The filter lets the dialog see Enter and Escape before the focused control does.
    for (QWidget *control : m_controls)
        control->installEventFilter(this);
    ConnectNotifications();
    m_bWindowAlive = true;
    // An OnInitDialog that returns false keeps the focus it has set itself.
    if (OnInitDialog()) {
        for (QWidget *control : m_controls) {
            // isHidden, not isVisible: the window is not shown yet, so isVisible would be false
            // for each control.
            if (control->focusPolicy() != Qt::NoFocus && control->isEnabled() && !control->isHidden()) {
                control->setFocus();
                break;
            }
        }
    }
}

int CDialog::DoModal()
{
    if (!parentWidget()) {
        // No owner given: the active window owns the dialog while it runs.
        QWidget *owner = QApplication::activeModalWidget();
        if (!owner)
            owner = QApplication::activeWindow();
        // The flags are passed along because setParent without them would turn the dialog into a
        // plain child widget inside the owner.
        if (owner && owner != this)
            setParent(owner, windowFlags());
    }
    Create();
    const int result = exec();
    // A result other than IDOK counts as a cancel, so callers need to test for IDOK alone.
    return result == IDOK ? IDOK : IDCANCEL;
}

void CDialog::EndDialog(int result)
{
    done(result);
}

// The one way out for EndDialog and for Qt's own endings. m_bEnding tells closeEvent to let a
// close made by QDialog::done pass instead of starting another cancel. WM_DESTROY follows while
// the controls still exist, and before DoModal returns, since exec can only return after this call
// has unwound.
void CDialog::done(int result)
{
    m_bEnding = true;
    QDialog::done(result);
    m_bEnding = false;
    if (m_bWindowAlive) {
        SendMessage(WM_DESTROY);
        m_bWindowAlive = false;
    }
}

bool CDialog::UpdateData(bool bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return !dx.Failed();
}

bool CDialog::OnInitDialog()
{
    // The lists are filled before the members are written, so an exchange that selects an entry
    // finds it there.
    ExecuteDlgInit(this, m_template.init);
    UpdateData(false);
    return true;
}

void CDialog::DoDataExchange(CDataExchange *)
{
}

void CDialog::OnOK()
{
    // A failed check leaves the dialog open, with the focus where Fail has put it.
    if (!UpdateData(true))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

bool CDialog::OnWndMsg(std::uint32_t, std::uintptr_t, std::intptr_t)
{
    return false;
}

// Runs the handler before returning. A true from OnWndMsg suppresses the default, so a derived
// class that handles IDOK itself must call OnOK if it still wants the check and the close.
void CDialog::SendMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (!OnWndMsg(message, wParam, lParam))
        DefWindowProc(message, wParam, lParam);
}

void CDialog::DefWindowProc(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDOK)
            OnOK();
        else if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDCANCEL)
            OnCancel();
        break;
    case WM_SYSCOMMAND:
        OnSysCommand(static_cast<unsigned>(wParam), lParam);
        break;
    // The close box passes through SC_CLOSE, WM_CLOSE and IDCANCEL before OnCancel. Each step is a
    // message of its own, so a derived class can step in at whichever one it needs.
    case WM_CLOSE:
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
        break;
    case WM_DESTROY:
        OnDestroy();
        break;
    default:
        break;
    }
}

void CDialog::OnSysCommand(unsigned nID, std::intptr_t)
{
    // The low four bits are not part of the command: 0xF061 is compared as 0xF060.
    switch (nID & 0xFFF0) {
    case SC_MINIMIZE:
        showMinimized();
        break;
    case SC_RESTORE:
        showNormal();
        break;
    case SC_CLOSE:
        SendMessage(WM_CLOSE);
        break;
    default:
        break;
    }
}

void CDialog::OnDestroy()
{
    // The window's timers end with it.
    m_timers.clear();
}

// Null when no direct child has the id. SetDlgItemText then does nothing and GetDlgItemText
// returns an empty string, as qobject_cast passes null through.
QWidget *CDialog::GetDlgItem(int id) const
{
    return findChild<QWidget *>(ControlName(id), Qt::FindDirectChildrenOnly);
}

void CDialog::SetDlgItemText(int id, const QString &text)
{
    QWidget *control = GetDlgItem(id);
    if (auto *edit = qobject_cast<QPlainTextEdit *>(control)) {
        QString lines = text;
        lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        // setPlainText emits textChanged before it returns; the flag keeps ConnectNotifications'
        // handler from reporting it as EN_CHANGE.
        m_bSettingText = true;
        edit->setPlainText(lines);
        // Marks the text as the program's own, which the byte version of DDX_Text relies on to
        // leave its value alone.
        edit->document()->setModified(false);
        m_bSettingText = false;
    } else if (auto *line = qobject_cast<QLineEdit *>(control)) {
        // Unlike the multi-line case, a changed text here does send EN_CHANGE.
        line->setText(text);
    } else if (auto *label = qobject_cast<QLabel *>(control)) {
        label->setText(text);
    } else if (auto *button = qobject_cast<QAbstractButton *>(control)) {
        button->setText(text);
    } else if (auto *group = qobject_cast<QGroupBox *>(control)) {
        group->setTitle(text);
    }
}

QString CDialog::GetDlgItemText(int id) const
{
    QWidget *control = GetDlgItem(id);
    // Undoes the conversion made on writing: "a\r\nb" is held as "a\nb" and comes back as
    // "a\r\nb".
    if (auto *edit = qobject_cast<QPlainTextEdit *>(control))
        return edit->toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    if (auto *line = qobject_cast<QLineEdit *>(control))
        return line->text();
    if (auto *label = qobject_cast<QLabel *>(control))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        return button->text();
    if (auto *group = qobject_cast<QGroupBox *>(control))
        return group->title();
    return {};
}

// Built on first use and then kept, so entries a caller adds stay in it. The dialog owns the menu.
QMenu *CDialog::GetSystemMenu()
{
    if (m_pSysMenu)
        return m_pSysMenu;
    m_pSysMenu = new QMenu(this);
    m_pSysMenu->setObjectName(QStringLiteral("systemMenu"));
    if (m_template.styles & dlg::MinimizeBox)
        m_pSysMenu->addAction(QStringLiteral("最小化(&N)"))->setData(SC_MINIMIZE);
    m_pSysMenu->addSeparator();
    m_pSysMenu->addAction(QStringLiteral("关闭(&C)\tAlt+F4"))->setData(SC_CLOSE);
    // The choices of a submenu reach this signal too; they are their own.
    connect(m_pSysMenu, &QMenu::triggered, this, [this](QAction *action) {
        if (m_pSysMenu->actions().contains(action))
            SendMessage(WM_SYSCOMMAND, action->data().toUInt());
    });
    return m_pSysMenu;
}

void CDialog::SetTimer(std::uintptr_t id, int elapseMs)
{
    // Starting an id that is already running replaces its interval.
    m_timers[id].start(elapseMs, this);
}

void CDialog::KillTimer(std::uintptr_t id)
{
    // Destroying the QBasicTimer stops it; an unknown id does nothing.
    m_timers.erase(id);
}

void CDialog::timerEvent(QTimerEvent *event)
{
    for (const auto &[id, timer] : m_timers) {
        if (timer.timerId() == event->timerId()) {
            // The handler may call KillTimer and erase the entry this loop stands on, so the loop
            // must return and not advance.
            SendMessage(WM_TIMER, id);
            return;
        }
    }
    QDialog::timerEvent(event);
}

void CDialog::ConnectNotifications()
{
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        const int id = m_template.items[i].id;
        // Static items share this id, so a message could not tell them apart.
        if (id == IDC_STATIC)
            continue;
        const auto notify = [this, id](std::uint16_t code) {
            SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<std::uint16_t>(id), code));
        };
        QWidget *control = m_controls[i];
        if (auto *button = qobject_cast<QAbstractButton *>(control)) {
            // clicked, unlike toggled, is not emitted by setChecked, so a state set by the program
            // sends no command.
            connect(button, &QAbstractButton::clicked, this, [notify] { notify(BN_CLICKED); });
        } else if (auto *line = qobject_cast<QLineEdit *>(control)) {
            connect(line, &QLineEdit::textChanged, this, [notify] { notify(EN_CHANGE); });
        } else if (auto *edit = qobject_cast<QPlainTextEdit *>(control)) {
            connect(edit, &QPlainTextEdit::textChanged, this, [this, notify] {
                if (!m_bSettingText)
                    notify(EN_CHANGE);
            });
        } else if (auto *combo = qobject_cast<QComboBox *>(control)) {
            // activated reports the user's choices, not a selection made by the program.
            connect(combo, &QComboBox::activated, this, [notify] { notify(CBN_SELENDOK); });
        }
    }
}

const DialogItem *CDialog::ItemOf(const QWidget *control) const
{
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        if (m_controls[i] == control)
            return &m_template.items[i];
    }
    return nullptr;
}

// True when the key has been used up. Target is the control with the key, or null when the key
// came to the dialog itself.
bool CDialog::IsDialogKey(QKeyEvent *event, QWidget *target)
{
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
        return true;
    }
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    if (const DialogItem *item = ItemOf(target)) {
        if (item->kind == ControlKind::Edit && (item->styles & ctl::WantReturn))
            return false;
        if (item->kind == ControlKind::Button) {
            // click() emits clicked, so the command takes the same path as a mouse click.
            static_cast<QAbstractButton *>(target)->click();
            return true;
        }
    }
    int command = IDOK;
    // The last enabled default button wins: with 1009 enabled and 1010 disabled the command is
    // 1009, and with both disabled it stays IDOK.
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        if ((m_template.items[i].styles & ctl::DefPushButton) && m_controls[i]->isEnabled())
            command = m_template.items[i].id;
    }
    SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<std::uint16_t>(command), BN_CLICKED));
    return true;
}

bool CDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && IsDialogKey(static_cast<QKeyEvent *>(event), static_cast<QWidget *>(watched)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void CDialog::keyPressEvent(QKeyEvent *event)
{
    // Asked first, because QDialog has its own handling of Escape and Enter, which would bypass
    // the WM_COMMAND messages.
    if (!IsDialogKey(event, nullptr))
        QDialog::keyPressEvent(event);
}

void CDialog::closeEvent(QCloseEvent *event)
{
    if (m_bEnding) {
        event->accept(); // done() closing the window itself
        return;
    }
    // The close box is the system command SC_CLOSE, which ends in OnCancel;
    // EndDialog hides the window.
    event->ignore();
    SendMessage(WM_SYSCOMMAND, SC_CLOSE);
}

void CDialog::contextMenuEvent(QContextMenuEvent *event)
{
    GetSystemMenu()->popup(event->globalPos());
}
