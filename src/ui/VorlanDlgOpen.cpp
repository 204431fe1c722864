// The terminal window's one way of opening the port and showing the outcome,
// taken by start-up, button 1005, the five lists, the file send, the end of a
// file send and a device's return.
#include "VorlanDlg.h"

#include <QLabel>

bool CVorlanDlg::OpenPortAndShow(const PortOpening &how)
{
    const bool opened = m_port.Initialise(this, static_cast<unsigned>(m_nPort), m_nBaud, m_cParity, m_nDataBits,
                                          m_nStopBits, m_dwPortEvents, how.sendBuffer);
    if (how.afterInitialise)
        how.afterInitialise(opened);
    if (!opened) {
        if (how.failure.isEmpty())
            return false;
        if (how.order == FailureOrder::PictureFirst) {
            ShowPortPicture(false);
            OpenFailureBox(how.failure);
        } else {
            OpenFailureBox(how.failure);
            ShowPortPicture(false);
        }
        if (how.blankStatusOnFailure)
            m_staticStatus->setText(QString());
        return false;
    }
    if (how.heldStatus && m_bPortClosed) {
        // Nothing is read or written until the user reopens the port.
        ShowPortPicture(false);
        m_staticStatus->setText(StatusText(how.heldStatus));
        return true;
    }
    m_port.StartMonitor();
    ShowPortPicture(true);
    if (how.whenOpen)
        how.whenOpen();
    m_staticStatus->setText(StatusText(how.openStatus));
    return true;
}
