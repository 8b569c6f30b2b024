#include "services/bugreport/ThreadSystemReport.h"

#include "services/bugreport/BugReporter.h"

void ThreadSystemReport::Event_Run()
{
    RequestGUIUpdate(true);
    if (ObtainProfile) SystemProfileResult = BugReporter::GetSystemProfile(true, true);
}
