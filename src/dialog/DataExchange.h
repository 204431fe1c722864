#pragma once
// Data exchange between a dialog's members and its controls. A failed check
// stops the exchange: the calls after it do nothing.
#include <QByteArray>
#include <QString>

#include <concepts>

class CDialog;
class QWidget;

class CDataExchange {
public:
    CDataExchange(CDialog *pDlgWnd, bool bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

    const bool m_bSaveAndValidate; // true: controls to members
    CDialog *const m_pDlgWnd;

    // The control being exchanged, remembered for Fail.
    QWidget *PrepareCtrl(int id);
    QWidget *PrepareEditCtrl(int id);
    // Ends the exchange as failed, with the focus and the selection on the
    // last control prepared.
    void Fail();
    bool Failed() const { return m_bFailed; }
    int LastControlId() const { return m_nLastId; }

private:
    int m_nLastId = 0;
    bool m_bEditLastControl = false;
    bool m_bFailed = false;
};

QWidget *DlgItemForExchange(CDataExchange *pDX, int id);

// Binds a control member (a pointer to the control's widget) on the first exchange.
template <class W>
    requires std::derived_from<W, QWidget>
void DDX_Control(CDataExchange *pDX, int id, W *&control)
{
    if (!control)
        control = qobject_cast<W *>(DlgItemForExchange(pDX, id));
    Q_ASSERT(control);
}

// Attaches a control class (CHyperLink, CPushPin) to its control on the first exchange.
template <class C>
    requires requires(C &c, QWidget *w) {
        c.SubclassWindow(w);
        c.GetSafeHwnd();
    }
void DDX_Control(CDataExchange *pDX, int id, C &control)
{
    if (!control.GetSafeHwnd())
        control.SubclassWindow(DlgItemForExchange(pDX, id));
    Q_ASSERT(control.GetSafeHwnd());
}

// The text of an edit.
void DDX_Text(CDataExchange *pDX, int id, QString &value);
// The text of an edit as bytes of the system code page. Reading back keeps
// the bytes as they are while the user has not changed the edit since the
// program last wrote it, so bytes that do not decode cleanly stay exact.
void DDX_Text(CDataExchange *pDX, int id, QByteArray &value);

// At most nChars bytes of the system code page in the edit exchanged last.
// Reading a longer value warns, fails the exchange and focuses the edit;
// every exchange that passes limits typing in the edit to nChars bytes.
void DDV_MaxChars(CDataExchange *pDX, const QString &value, int nChars);
