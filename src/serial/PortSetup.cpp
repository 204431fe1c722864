#include "serial/PortSetup.h"

#include "platform/OpenDevice.h"

PortSetup SetUpPort(const PortRequest &request, int cancelFd)
{
    PortSetup setup;
    setup.dcb = request.dcb;
    int error = 0;
    setup.device = platform::OpenDevice(request.target, &error, &setup.connect, cancelFd);
    setup.openError = error;
    platform::Device *device = setup.device.get();
    if (!device)
        return setup;

    setup.timeouts = {1000, 1000, 1000, 1000, 1000};
    platform::Dcb &dcb = setup.dcb;
    const char *failedStep = nullptr;
    if ((error = device->SetTimeouts(setup.timeouts))) {
        failedStep = "SetCommTimeouts()";
    } else if ((error = device->SetMask(request.eventMask))) {
        failedStep = "SetCommMask()";
    } else if ((error = device->GetState(&dcb))) {
        failedStep = "GetCommState()";
    } else {
        dcb.EvtChar = 'q';
        dcb.fRtsControl = request.lowerRts ? platform::RTS_CONTROL_DISABLE : platform::RTS_CONTROL_ENABLE;
        dcb.fDtrControl = request.lowerDtr ? platform::DTR_CONTROL_DISABLE : platform::DTR_CONTROL_ENABLE;
        dcb.Flow = request.flow;
        if ((error = platform::BuildCommDcb(request.settings, &dcb)))
            failedStep = "BuildCommDCB()";
        else if ((error = device->SetState(dcb)))
            failedStep = "SetCommState()";
    }
    if (failedStep && request.target.Remote()) {
        // Shown open, it would be taken to run with settings the far side
        // never got.
        setup.device.reset();
        setup.openError = error;
        setup.connect = platform::SettingFailure(error);
        return setup;
    }
    setup.failedStep = failedStep;
    setup.stepError = error;
    device->Purge();
    // The waits of an open port are bounded by the server's answer time;
    // the event that cut short the opening's may be gone once it is done.
    device->SetCancelFd(-1);
    return setup;
}
