#pragma once
#include "services/bugreport/BugReporterWindowBRX.h"

// The window that offers a crash log of an earlier run at start-up: floats above
// every window, resizable down to 454 x 444.
class wndBugReporterFloating : public BugReporterWindowBRX {
    Q_OBJECT
public:
    wndBugReporterFloating();
};
