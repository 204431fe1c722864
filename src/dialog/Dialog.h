#pragma once
// The dialog framework. The program's windows are written in the MFC-style
// dialog vocabulary; this library carries it over Qt Widgets. What each idiom
// is here:
//
//   CDialog               a QDialog built from a template on Create or DoModal
//   dialog template       DialogTemplate: the controls as a table in dialog
//                         units (the dialog font's base units), created as
//                         child widgets in template order, which is tab order
//   control id            the child widget named ControlName(id), "ctl1009";
//                         GetDlgItem finds it
//   SendMessage           a direct call: the window's message map, else the
//                         default handling (DefWindowProc)
//   message map           a table of MessageMapEntry (MessageMap.h) over
//                         SendMessage: the derived window's OnWndMsg runs the
//                         first entry that matches (DispatchMessage)
//   WM_COMMAND            the controls' Qt signals (clicked, textChanged,
//                         activated) as BN_CLICKED, EN_CHANGE, CBN_SELENDOK
//   DDX_*, DDV_*          CDataExchange (DataExchange.h): DoDataExchange binds
//                         control members and moves values, with checks
//   UpdateData(b)         the exchange in either direction: true reads the
//                         controls into the members, false writes them back
//   OnInitDialog          after the controls exist: list items, UpdateData(false)
//   OnOK / OnCancel       the commands IDOK (Enter with no default button) and
//                         IDCANCEL (Escape, the close box); OnOK reads and
//                         checks the data first
//   DoModal / EndDialog   QDialog::exec / QDialog::done, then WM_DESTROY
//   SetTimer / KillTimer  one Qt timer per id; each tick is WM_TIMER with the id
//   system menu           a QMenu on a right click on the background or on
//                         Alt+Space; its choices are WM_SYSCOMMAND
#include "DialogTemplate.h"
#include "MessageMap.h"

#include <QBasicTimer>
#include <QDialog>

#include <cstdint>
#include <map>
#include <vector>

class CDataExchange;
class QMenu;

// A dialog built from a template, with the dialog manager's keyboard rules,
// data exchange, a message map per derived class, a system menu and timers.
//
// Every notification reaches the window as a message through SendMessage:
// control notifications as WM_COMMAND (control id, code), menu choices as
// WM_SYSCOMMAND, timers as WM_TIMER, the end of the window as WM_DESTROY.
// A message the derived class's map does not handle gets the default handling
// here (IDOK -> OnOK, IDCANCEL -> OnCancel, system commands, ...).
//
// Keyboard: Escape is IDCANCEL. Enter clicks the focused push button; in a
// multi-line edit with ctl::WantReturn it is a line break; anywhere else it is
// the default button's command, IDOK when there is none.
class CDialog : public QDialog {
    Q_OBJECT
public:
    explicit CDialog(const DialogTemplate &dialogTemplate, QWidget *parent = nullptr);
    ~CDialog() override;

    // Creates the controls and runs OnInitDialog, once; does not show the window.
    void Create();
    // Creates the dialog and runs it modally over the active window; IDOK or IDCANCEL.
    int DoModal();
    // Ends the modal loop with IDOK or IDCANCEL and destroys the window (WM_DESTROY).
    void EndDialog(int result);

    // Reads the controls into the members (true) or writes the members into
    // the controls (false). False when a check failed: the user has been
    // told, the focus is on the control, and the members before it are read.
    bool UpdateData(bool bSaveAndValidate = true);

    // Handles the message now: the window's map, else the default handling.
    void SendMessage(std::uint32_t message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);

    QWidget *GetDlgItem(int id) const;
    // Texts of edits, labels and buttons. Multi-line edits hold lines ended by
    // "\r\n"; writing one does not notify EN_CHANGE, as with the system edit.
    void SetDlgItemText(int id, const QString &text);
    QString GetDlgItemText(int id) const;

    // The window's menu of system commands; a right click on the window's
    // background or Alt+Space opens it (X11 window managers own the title
    // bar's menu).
    QMenu *GetSystemMenu();

    platform::BaseUnits GetBaseUnits() const { return m_baseUnits; }

    // Window timers by id; each tick arrives as WM_TIMER with the id.
    void SetTimer(std::uintptr_t id, int elapseMs);
    void KillTimer(std::uintptr_t id);

    void done(int result) override;

protected:
    // After the controls exist: fills the lists, binds and writes the members
    // (UpdateData(false)). True puts the focus on the first tab stop.
    virtual bool OnInitDialog();
    virtual void DoDataExchange(CDataExchange *pDX);
    // OK: UpdateData(true), and on success EndDialog(IDOK).
    virtual void OnOK();
    virtual void OnCancel();
    // The derived window's message map; false when the message is not in it.
    virtual bool OnWndMsg(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

    // Default handling of system commands: minimise, restore, close.
    void OnSysCommand(unsigned nID, std::intptr_t lParam);
    void OnDestroy();

    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    const DialogTemplate &m_template;
    platform::BaseUnits m_baseUnits;
    std::vector<QWidget *> m_controls; // template order
    bool m_bCreated = false;
    bool m_bWindowAlive = false; // between Create and WM_DESTROY
    bool m_bSettingText = false;
    bool m_bEnding = false; // inside done()
    QMenu *m_pSysMenu = nullptr;
    std::map<std::uintptr_t, QBasicTimer> m_timers;

    void DefWindowProc(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
    void ConnectNotifications();
    bool IsDialogKey(QKeyEvent *event, QWidget *target);
    const DialogItem *ItemOf(const QWidget *control) const;
};
