#include "services/bugreport/wndBugReporterInteractive.h"

wndBugReporterInteractive::wndBugReporterInteractive() : BugReporterWindowBRX(DocumentWindow)
{
    setObjectName(QStringLiteral("wndBugReporterInteractive"));
    SetMinimumSizeBRX(600, 550);
    SetMaximumSizeBRX(32000, 32000);
    SetResizeableBRX(true);
}
