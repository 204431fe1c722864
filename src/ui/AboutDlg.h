#pragma once
#include "dialog/Dialog.h"

// The about box (template 100): the program's icon and an OK button. It
// closes with OK, Enter, Escape and its close box, and leaves nothing behind.
class CAboutDlg : public CDialog {
    Q_OBJECT
public:
    CAboutDlg();

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    bool OnInitDialog() override;
};
