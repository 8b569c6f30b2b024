#pragma once
#include "services/bugreport/BugReporterWindowBRX.h"

// The Contact Support window: an ordinary document window, resizable but never
// smaller than the form's design size.
class wndBugReporterInteractive : public BugReporterWindowBRX {
    Q_OBJECT
public:
    wndBugReporterInteractive();
};
