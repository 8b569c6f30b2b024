#pragma once
#include <functional>

// Lends a worker's stop check to a helper thread that works for it (the prefetch
// helpers of a scan): while the loan lives on that thread, ThreadBRX::CurrentStopCheck
// there answers the worker's check, so that a size walk running on a helper stops
// when the worker is killed instead of walking a huge bundle to its end.
class StopCheckLoan {
public:
    explicit StopCheckLoan(std::function<bool()> check);
    ~StopCheckLoan();
    StopCheckLoan(const StopCheckLoan&) = delete;
    StopCheckLoan& operator=(const StopCheckLoan&) = delete;

    // The check lent to this thread; empty when none is.
    static const std::function<bool()>& Current();

private:
    std::function<bool()> m_previous;
};
