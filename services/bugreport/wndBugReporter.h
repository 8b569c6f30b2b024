#pragma once
#include "services/bugreport/BugReporterWindowBRX.h"

// The window offered after an unhandled exception: movable-modal, 600 x 550
// and fixed, without close, minimize or zoom button, so it closes only through the
// form's Quit Now buttons.
class wndBugReporter : public BugReporterWindowBRX {
    Q_OBJECT
public:
    wndBugReporter();
};
