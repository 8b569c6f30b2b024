/*
 * Implements what animation tasks have in common: the start time, the link to a successor and a
 * watched item. Start reads the scheduler's clock and RunTime measures against that same clock, so
 * a clock replaced in between distorts running tasks. Perform and HasCompleted throw here, so a
 * subclass has to supply both before its tasks can be served.
 */
#include "animation/AKTask.h"

#include <random>

#include "animation/NilObjectException.h"

AKTask::AKTask()
{
    // Eleven random digits appended to a 1. The value outgrows 32 bits, so it is
    // built in 64 and wrapped into the 32-bit field; nothing reads it.
    int64_t value = 1;
    for (int i = 0; i < 11; ++i) value = value * 10 + Rand(0, 9);
    mIdentifier = static_cast<int32_t>(static_cast<uint32_t>(value));
}

AKTask::AKTask(NoIdentifier) {}

AKTask::~AKTask() = default;

void AKTask::Start()
{
    pStartTime = AKCore::Microseconds();
    Event_Started();
}

double AKTask::StartTime() const
{
    return pStartTime;
}

double AKTask::RunTime() const
{
    return AKCore::Microseconds() - pStartTime;
}

bool AKTask::HasStarted() const
{
    // 0 doubles as "not started", which relies on the clock never reading 0 at a start.
    return pStartTime != 0;
}

void AKTask::SetNextTask(const std::shared_ptr<AKTask>& task)
{
    if (!task) return;
    // The request passes from link to link: with B behind A, A hands C to B, which keeps it.
    if (!pNextTask)
        pNextTask = task;
    else
        pNextTask->SetNextTask(task);
}

QWidget* AKTask::Item() const
{
    return pItem.data();
}

std::shared_ptr<AKTask> AKTask::NextTask() const
{
    return pNextTask;
}

void AKTask::Perform(bool /*finalFrame*/)
{
    throw NilObjectException("Subclasses of AKTask must override the Perform method.");
}

bool AKTask::HasCompleted() const
{
    throw NilObjectException("Subclasses of AKTask must override the HasCompleted method.");
}

int32_t AKTask::UniqueID() const
{
    return mIdentifier;
}

bool AKTask::ItemIsGone() const
{
    // A null pointer alone would also fit a task that never had an item.
    return m_hadItem && pItem.isNull();
}

void AKTask::SetItem(QWidget* item)
{
    if (!item) throw NilObjectException("AKTask must receive a non-nil item to animate.");
    pItem = item;
    m_hadItem = true;
}

int32_t AKTask::Rand(int32_t min, int32_t max)
{
    // Seeded once and shared by later calls; both bounds are inclusive.
    static std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<int32_t>(min, max)(generator);
}
