#include "animation/AKTimer.h"

#include <algorithm>

#include "animation/AKCore.h"
#include "animation/AKTask.h"

AKTimer::AKTimer(QObject* parent) : QTimer(parent)
{
    connect(this, &QTimer::timeout, this, &AKTimer::Action);
}

void AKTimer::Action()
{
    // Nothing may leave through the event loop; the failure goes where the
    // application handles what nobody caught.
    try {
        FrameLoop();
    } catch (...) {
        AKCore::HandleUnhandledException(std::current_exception());
    }
}

void AKTimer::FrameLoop()
{
    auto& tasks = AKCore::Tasks();

    // Frames. Started handlers may queue tasks: the length is read at every step.
    for (size_t i = 0; i < tasks.size();) {
        const std::shared_ptr<AKTask> task = tasks[i];
        if (task->ItemIsGone()) {
            // Its window or control was deleted: nothing left to move. The rest of
            // its chain is queued as it would be on completion (a successor for the
            // same item is dropped the same way, on this pass).
            tasks.erase(tasks.begin() + static_cast<ptrdiff_t>(i));
            if (auto next = task->NextTask()) AKCore::Run(next);
            continue;
        }
        if (!task->HasStarted()) task->Start();
        const double period = AKCore::FramePeriod();
        if (AKCore::Microseconds() - task->LastFrameTime >= period) {
            task->Perform(false);
            task->LastFrameTime = AKCore::Microseconds();
        }
        ++i;
    }

    // Completions, from the end seen now down to the first; what enters the list
    // meanwhile lies beyond this walk and is served from the next tick on.
    for (size_t i = tasks.size(); i-- > 0;) {
        if (i >= tasks.size()) continue;
        const std::shared_ptr<AKTask> task = tasks[i];
        if (!task->HasCompleted()) continue;
        task->Perform(true);
        const auto it = std::find(tasks.begin(), tasks.end(), task);
        if (it != tasks.end()) tasks.erase(it);
        if (auto next = task->NextTask()) AKCore::Run(next);
        if (task->OnCompleteAction) task->OnCompleteAction(task);
    }

    if (tasks.empty()) AKCore::Stop();
}
