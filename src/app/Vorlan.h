#pragma once
#include "WinApp.h"

#include "ui/StartOptions.h"

// The application object: runs the terminal window modally; the program ends
// when it closes.
class CVorlanApp : public CWinApp {
public:
    bool InitInstance() override;

    // The command line's choices, handed to the window before it opens.
    StartOptions m_startOptions;
};

extern CVorlanApp g_app;
