#pragma once
// The engine tests' usual start: a pseudo-terminal playing COMn, an owner
// that records what the engine hands it, and the engine monitoring the port.
// A test binds the three to names of its own and opens at the rate and mask
// it needs:
//     MonitoredPort<> line;
//     auto &[device, owner, port] = line;
//     QVERIFY(line.Open(9600, EV_RXCHAR));
// Destroyed in the reverse order: the engine first, the device last.
#include "PtyDevice.h"
#include "RecordingOwner.h"
#include "SerialPort.h"

#include <cstdint>

// Initialises `port` for `owner` on the device's COMn at `baud`, 8 data
// bits, no parity, 1 stop bit, with `mask` and a send buffer of
// `sendBufferSize` bytes; then StartMonitor.
template <typename Owner>
bool OpenMonitored(CSerialPort &port, Owner &owner, const PtyDevice &device, int baud, std::uint32_t mask,
                   int sendBufferSize)
{
    return port.Initialise(&owner, device.comNumber(), baud, 'N', 8, 1, mask, sendBufferSize) && port.StartMonitor();
}

template <typename Owner = RecordingOwner>
struct MonitoredPort {
    PtyDevice device;
    Owner owner;
    CSerialPort port;

    explicit MonitoredPort(unsigned comNumber = 1) : device(comNumber) {}

    // Initialise at `baud`, 8 data bits, no parity, 1 stop bit, with `mask`
    // and a send buffer of `sendBufferSize` bytes; then StartMonitor.
    bool Open(int baud, std::uint32_t mask, int sendBufferSize = 512)
    {
        return OpenMonitored(port, owner, device, baud, mask, sendBufferSize);
    }
};
