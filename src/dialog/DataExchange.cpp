/*
 * Moves values between a dialog's members and its controls, in the direction given by
 * m_bSaveAndValidate. A text exchange does nothing once the exchange has failed; otherwise it
 * records its control in the CDataExchange, so that a check made after it knows which edit to
 * limit or, through Fail, to focus. Order therefore matters: DDV_MaxChars must directly follow the
 * exchange of the text it checks.
 */
#include "DataExchange.h"

#include "Dialog.h"
#include "platform/gui/AppMessageBox.h"
#include "platform/gui/CodePage.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QValidator>

namespace {

// The typing limit of an edit, in bytes of the code page. Unlike a maximum
// length it leaves text that the program sets alone, however long.
class CodePageLimit : public QValidator {
public:
    CodePageLimit(int limit, QObject *parent) : QValidator(parent), m_limit(limit) {}
    State validate(QString &input, int &) const override
    {
        // Invalid makes the line edit refuse the typed change. Bytes count, not characters: a
        // limit of 10 holds five two-byte characters.
        return platform::AnsiLength(input) <= m_limit ? Acceptable : Invalid;
    }

private:
    const int m_limit;
};

void LimitText(QLineEdit *edit, int nChars)
{
    // An edit is always exchanged with the same limit: set it once.
    if (!dynamic_cast<const CodePageLimit *>(edit->validator()))
        edit->setValidator(new CodePageLimit(nChars, edit));
}

} // namespace

// Defined here because the header's templates see CDialog only as a forward declaration. It does
// not touch the last control, so binding a control leaves Fail's focus where it was.
QWidget *DlgItemForExchange(CDataExchange *pDX, int id)
{
    return pDX->m_pDlgWnd->GetDlgItem(id);
}

QWidget *CDataExchange::PrepareCtrl(int id)
{
    m_nLastId = id;
    m_bEditLastControl = false;
    return m_pDlgWnd->GetDlgItem(id);
}

QWidget *CDataExchange::PrepareEditCtrl(int id)
{
    QWidget *control = PrepareCtrl(id);
    // Must come after PrepareCtrl, which clears it.
    m_bEditLastControl = true;
    return control;
}

void CDataExchange::Fail()
{
    m_bFailed = true;
    QWidget *control = m_pDlgWnd->GetDlgItem(m_nLastId);
    if (!control)
        return;
    control->setFocus();
    if (m_bEditLastControl) {
        if (auto *line = qobject_cast<QLineEdit *>(control))
            line->selectAll();
        else if (auto *edit = qobject_cast<QPlainTextEdit *>(control))
            edit->selectAll();
    }
}

void DDX_Text(CDataExchange *pDX, int id, QString &value)
{
    if (pDX->Failed())
        return;
    pDX->PrepareEditCtrl(id);
    CDialog *dialog = pDX->m_pDlgWnd;
    if (pDX->m_bSaveAndValidate) {
        value = dialog->GetDlgItemText(id);
        return;
    }
    // Short texts already shown are not written again (no flicker, no notification).
    if (dialog->GetDlgItemText(id) != value || value.size() >= 256)
        dialog->SetDlgItemText(id, value);
}

void DDX_Text(CDataExchange *pDX, int id, QByteArray &value)
{
    if (pDX->Failed())
        return;
    QWidget *control = pDX->PrepareEditCtrl(id);
    CDialog *dialog = pDX->m_pDlgWnd;
    auto *edit = qobject_cast<QPlainTextEdit *>(control);
    if (pDX->m_bSaveAndValidate) {
        // SetDlgItemText clears the modified flag, so while it is unset the bytes in value still
        // stand. A line edit is read each time.
        if (edit && !edit->document()->isModified())
            return;
        value = platform::ToAnsi(dialog->GetDlgItemText(id));
        if (edit)
            edit->document()->setModified(false);
        return;
    }
    const QString text = platform::FromAnsi(value);
    if (dialog->GetDlgItemText(id) != text || value.size() >= 256)
        dialog->SetDlgItemText(id, text);
}

void DDV_MaxChars(CDataExchange *pDX, const QString &value, int nChars)
{
    if (pDX->Failed())
        return;
    // When writing, an overlong value passes without a message.
    if (pDX->m_bSaveAndValidate && platform::AnsiLength(value) > nChars) {
        platform::AfxMessageBox(QStringLiteral("请输入不超过 %1 个字符。").arg(nChars), platform::MB_ICONEXCLAMATION);
        pDX->Fail();
        return;
    }
    // Only a line edit gets the typing limit; a multi-line edit is checked just when it is read.
    if (auto *edit = qobject_cast<QLineEdit *>(pDX->m_pDlgWnd->GetDlgItem(pDX->LastControlId())))
        LimitText(edit, nChars);
}
