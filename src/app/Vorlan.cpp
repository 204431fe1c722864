#include "Vorlan.h"

#include "VorlanDlg.h"
#include "platform/gui/MessageBoxGui.h"

CVorlanApp g_app;

bool CVorlanApp::InitInstance()
{
    // Hosting of ActiveX controls and the 3-D look of the controls have no
    // counterpart: Qt's widgets need neither.
    CVorlanDlg dlg;
    m_pMainWnd = &dlg;
    SetDialogBkColor(QColor(235, 240, 255), QColor(0, 0, 0));
    platform::SetMessageBoxHandler(platform::ShowMessageBoxGui);
    // OK or Cancel, the program ends alike.
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return false;
}
