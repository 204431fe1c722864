#pragma once
// A window test's COM1 with modem lines: the pseudo-terminal PortWindow
// makes is given them by the preloaded fixture (FakeModem.h) once it is
// there, before the window opens it:
//     WindowModemPort modem;
//     modem.GiveLines(*w);
//     QVERIFY(w->Start() && modem.IsValid());
//     modem->SetInputs(TIOCM_CTS);
// Reset after the window, which has closed the port by then.
#include "FakeModem.h"
#include "PortWindow.h"

#include <functional>
#include <optional>

class WindowModemPort {
public:
    // Before w.Start(); `then` runs on the lines first, before the open.
    void GiveLines(PortWindow &w, std::function<void(FakeModem &)> then = {})
    {
        w.beforeCreate = [this, &w, then = std::move(then)](CVorlanDlg &) {
            m_modem.emplace(w.device(1).slavePath());
            if (then)
                then(*m_modem);
        };
    }
    bool IsValid() const { return m_modem && m_modem->IsValid(); }
    FakeModem *operator->() { return &*m_modem; }
    void reset() { m_modem.reset(); }

private:
    std::optional<FakeModem> m_modem;
};
