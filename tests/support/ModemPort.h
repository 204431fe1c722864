#pragma once
// An engine test's port with modem lines: MonitoredPort's pseudo-terminal,
// owner and engine, the pty given modem lines by the preloaded fixture
// (FakeModem.h) and played by the test as the device:
//     ModemPort<> line;
//     auto &[device, owner, port, modem] = line;
//     QVERIFY(modem.IsValid());
//     QVERIFY(line.Open(9600, EV_RXCHAR | EV_RXFLAG));
// Destroyed in the reverse order: the lines first, then the engine, the
// device last.
#include "FakeModem.h"
#include "MonitoredPort.h"

template <typename Owner = RecordingOwner>
struct ModemPort {
    PtyDevice device;
    Owner owner;
    CSerialPort port;
    FakeModem modem;

    explicit ModemPort(unsigned comNumber = 1) : device(comNumber), modem(device.slavePath()) {}

    // As MonitoredPort::Open.
    bool Open(int baud, std::uint32_t mask, int sendBufferSize = 512)
    {
        return OpenMonitored(port, owner, device, baud, mask, sendBufferSize);
    }
};
