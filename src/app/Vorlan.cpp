#include "Vorlan.h"

#include "ui/VorlanDlg.h"
#include "platform/gui/MessageBoxGui.h"
#include "platform/gui/QtTranslations.h"

CVorlanApp g_app;

bool CVorlanApp::InitInstance()
{
    // Hosting of ActiveX controls and the 3-D look of the controls have no
    // counterpart: Qt's widgets need neither.
    CVorlanDlg dlg;
    dlg.SetStartOptions(m_startOptions);
    m_pMainWnd = &dlg;
    SetDialogBkColor(QColor(235, 240, 255), QColor(0, 0, 0));
    // Qt's buttons and dialogs speak Chinese too ("确定", not "OK").
    platform::LoadQtTranslations();
    platform::SetMessageBoxHandler(platform::ShowMessageBoxGui);
    // OK or Cancel, the program ends alike.
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return false;
}
