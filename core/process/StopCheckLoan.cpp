/*
 * Swaps in a stop check for the current thread, then restores the previous one.
 */
#include "core/process/StopCheckLoan.h"

namespace {

thread_local std::function<bool()> t_lent;

}  // namespace

StopCheckLoan::StopCheckLoan(std::function<bool()> check) : m_previous(std::move(t_lent))
{
    t_lent = std::move(check);
}

StopCheckLoan::~StopCheckLoan()
{
    // Loans must end on their constructing thread, innermost first.
    t_lent = std::move(m_previous);
}

const std::function<bool()>& StopCheckLoan::Current()
{
    return t_lent;
}
