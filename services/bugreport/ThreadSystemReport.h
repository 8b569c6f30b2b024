#pragma once
#include <QString>

#include "core/process/ThreadBRX.h"

// Gathers the detailed system profile for a bug report off the main thread. It
// first asks its owner for one forced refresh (so the form's busy page is drawn
// before the system profiler runs), then, when ObtainProfile is set, stores the
// profile in SystemProfileResult and ends.
//
// ObtainProfile is written by the owner before Run; SystemProfileResult is read by
// the owner only after the worker has ended.
class ThreadSystemReport : public ThreadBRX {
public:
    QString SystemProfileResult;
    bool ObtainProfile = false;

protected:
    void Event_Run() override;
};
