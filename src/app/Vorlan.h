#pragma once
#include "WinApp.h"

// The application object: runs the terminal window modally; the program ends
// when it closes.
class CVorlanApp : public CWinApp {
public:
    bool InitInstance() override;
};

extern CVorlanApp g_app;
