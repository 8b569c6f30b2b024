#pragma once
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>

#include "animation/AKCore.h"

// Base of every animation task. The scheduler starts a task on its first tick in
// the list, asks it for a frame whenever a frame period has passed, and completes
// it (last frame, removal, successor queued, callback) as soon as HasCompleted
// says so. A subclass overrides Perform and HasCompleted and handles Started to
// capture its starting state.
//
// Tasks are held by shared_ptr: the list holds the running ones, a task waiting
// in a chain is held by its predecessor. The item is watched, not owned: a window
// that closes and is deleted leaves the task with no item, and the scheduler
// drops such a task.
class AKTask {
public:
    // Builds the task's identifier.
    AKTask();
    virtual ~AKTask();
    AKTask(const AKTask&) = delete;
    AKTask& operator=(const AKTask&) = delete;

    // Records the start time, then raises Started.
    virtual void Start();
    virtual double StartTime() const;
    // Microseconds since Start.
    virtual double RunTime() const;
    virtual bool HasStarted() const;
    // Appends task to the end of the chain; nullptr leaves the chain as it is.
    // The task must not be in the chain already.
    virtual void SetNextTask(const std::shared_ptr<AKTask>& task);
    virtual QWidget* Item() const;
    virtual std::shared_ptr<AKTask> NextTask() const;
    // One frame; finalFrame asks for the last one. Subclasses must override it.
    virtual void Perform(bool finalFrame);
    // Subclasses must override it.
    virtual bool HasCompleted() const;
    virtual int32_t UniqueID() const;

    // True when the task was given an item that has been deleted since.
    bool ItemIsGone() const;

    // Clock reading just after the last ordinary frame; written by the frame loop.
    double LastFrameTime = 0;
    AKCore::AKCompletionDelegate OnCompleteAction;

protected:
    // For subclasses whose tasks carry no identifier (it stays 0).
    struct NoIdentifier {};
    explicit AKTask(NoIdentifier);

    // Throws NilObjectException for no item and keeps the previous one.
    virtual void SetItem(QWidget* item);
    // Raised by Start after the start time is recorded.
    virtual void Event_Started() {}

private:
    static int32_t Rand(int32_t min, int32_t max);

    double pStartTime = 0;
    std::shared_ptr<AKTask> pNextTask;
    QPointer<QWidget> pItem;
    bool m_hadItem = false;
    int32_t mIdentifier = 0;
};
