#pragma once
// The tests' one way into the engine: the device it holds open, to look at
// its queues or pull its descriptor from under it. The window and the
// program ask CSerialPort::IsOpen() instead.
#include "platform/Device.h"
#include "serial/SerialPort.h"

// Null while the engine holds no open port.
inline platform::Device *EngineDevice(const CSerialPort &port)
{
    return port.m_hComm.load();
}
