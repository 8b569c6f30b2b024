#include "services/bugreport/wndBugReporterFloating.h"

wndBugReporterFloating::wndBugReporterFloating() : BugReporterWindowBRX(GlobalFloatingWindow)
{
    setObjectName(QStringLiteral("wndBugReporterFloating"));
    SetMinimumSizeBRX(454, 444);
    SetMaximumSizeBRX(32000, 32000);
    SetResizeableBRX(true);
}
