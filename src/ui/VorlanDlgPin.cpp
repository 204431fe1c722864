// The push pin: keeps the window above all others while pinned.
#include "VorlanDlg.h"

#include "platform/gui/Window.h"

void CVorlanDlg::OnPushPin()
{
    m_pin.TogglePin();
    m_bStayOnTop = !m_bStayOnTop;
    platform::SetStayOnTop(this, m_bStayOnTop);
    // Unpinned, the window stays in front until another is brought forward.
    if (!m_bStayOnTop)
        raise();
}
