#include "services/bugreport/wndBugReporter.h"

wndBugReporter::wndBugReporter() : BugReporterWindowBRX(MovableModal)
{
    setObjectName(QStringLiteral("wndBugReporter"));
    SetHasCloseBoxBRX(false);
    SetHasMinimizeBoxBRX(false);
    SetHasMaximizeBoxBRX(false);
    SetMinimumSizeBRX(600, 550);
    SetMaximumSizeBRX(600, 550);
    SetResizeableBRX(false);
}
