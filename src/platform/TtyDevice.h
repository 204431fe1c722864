#pragma once
#include "platform/Device.h"

#include <memory>
#include <string>

namespace platform {

// A local tty, held exclusively. Thread-safe as far as the kernel is.
class TtyDevice final : public Device {
public:
    // Opens a tty exclusively and puts it in raw mode at once, so that no
    // byte is echoed or translated even if no setting is ever applied.
    // Refused with EBUSY while another program has it: open (as /proc shows),
    // locked with flock or TIOCEXCL, or named by a live UUCP lock file; with
    // ENOTTY when the path is no tty, ENOENT when it is empty. Null on
    // failure, the error in *error.
    static std::unique_ptr<TtyDevice> Open(const std::string &path, int *error);
    ~TtyDevice() override;

    bool LinesInData() const override { return false; }
    // The baud rate exact, a rate without a Bxxx read through termios2.
    int GetState(Dcb *dcb) const override;
    // Raw mode with the Dcb's settings; a rate without a Bxxx goes through
    // termios2. EINVAL when the driver would not take the flow control or
    // the rate.
    int SetState(const Dcb &dcb) override;
    int SetFlowControl(FlowControl flow) override;
    int GetModemLines(unsigned *lines) const override;
    int SetModemLines(unsigned lines, bool up) override;
    int SetBreak(bool on) override;
    int WaitModemChange(unsigned lines) const override;
    int Purge() override;
    int PurgeInput() override;
    int InQueue(std::size_t *count) const override;
    int Read(void *buffer, std::size_t capacity, std::size_t *got) override;
    int WriteSome(const void *data, std::size_t length, std::size_t *written) override;

private:
    explicit TtyDevice(int fd) : Device(fd) {}
};

} // namespace platform
