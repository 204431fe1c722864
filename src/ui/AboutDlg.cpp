#include "AboutDlg.h"

#include "platform/MessageBox.h"

namespace {

using K = ControlKind;

constexpr DialogItem kItems[] = {
    {IDC_STATIC, K::Icon, u"#128", 6, 7, 20, 20},
    {platform::IDOK, K::Button, u"确定", 183, 91, 35, 14, ctl::DefPushButton},
};

const DialogTemplate g_dlgAbout{u"关于串口调试程序", u"宋体", 9, 223, 113, 0, kItems, {}};

} // namespace

// No owner is given: the window that is active when it runs owns it.
CAboutDlg::CAboutDlg() : CDialog(g_dlgAbout)
{
}

void CAboutDlg::DoDataExchange(CDataExchange *pDX)
{
    CDialog::DoDataExchange(pDX);
}

bool CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    return true;
}
