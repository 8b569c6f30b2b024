/*
 * Serves the erase worker's suspend reasons by starting the helper and passing on its output. The
 * helper runs either as a child process of the current user or through the saved authorization,
 * and m_asAdmin tells which source later hand-overs read. Results travel back through the worker's
 * SuspendResponse fields, written while it is suspended. Each start first stops the previous run,
 * and Stop also ends the held rights that run used.
 */
#include "erase/gui/HelperLauncher.h"

#include <cstring>
#include <optional>

#include "erase/ThreadUniversalOperation.h"
#include "erase/gui/GlobalAuthorization.h"
#include "platform/core/auth/Authorization.h"
#include "platform/core/auth/HelperProcess.h"
#include "platform/core/values/SystemLog.h"

HelperLauncher::HelperLauncher() = default;

HelperLauncher::~HelperLauncher()
{
    Stop();
}

// False means the reason is not one of the helper's and nothing was done, so the caller has to
// deal with it.
bool HelperLauncher::Serve(ThreadUniversalOperation& worker)
{
    switch (worker.SuspendReason) {
        case ThreadBRX::kReasonStartHelper:
            StartAsUser(worker);
            return true;
        case ThreadBRX::kReasonStartHelperAsAdmin:
            StartAsAdmin(worker);
            return true;
        case ThreadBRX::kReasonHelperOutput:
            HandOver(worker);
            return true;
        default:
            return false;
    }
}

void HelperLauncher::StartAsUser(ThreadUniversalOperation& worker)
{
    Stop();
    m_asAdmin = false;
    m_started = true;
    m_ended = false;
    m_process = std::make_unique<HelperProcess>();
    if (!m_process->Start(worker.FSuspendCommandTool.path(), {worker.FSuspendCommandInfoDict.path()})) {
        SystemLog::WriteSystemLog("Could not start the helper tool '" + worker.FSuspendCommandTool.path() +
                                  "': " + QString::fromLocal8Bit(std::strerror(m_process->LaunchErrno())));
        m_process.reset();
        m_ended = true;
        worker.SuspendResponseErrorCode = -1;  // a launch that failed
        return;
    }
    // Hand-overs take only what has already arrived; a blocking read would hold up the owner until
    // the helper wrote again.
    m_process->SetNonBlocking();
    worker.SuspendResponseOutputFd = m_process->OutputFd();
}

void HelperLauncher::StartAsAdmin(ThreadUniversalOperation& worker)
{
    Stop();
    m_asAdmin = true;
    m_started = true;
    m_ended = false;
    // Shares the saved object instead of taking it over, so Stop can later tell whether the saved
    // one is still the one used here.
    m_auth = GlobalAuthorization::SavedAuth();
    if (!m_auth) {
        m_ended = true;
        worker.SuspendResponseErrorCode = Authorization::kStatusInvalidRef;
        return;
    }
    const QString helper = Authorization::PrivilegedHelperPath(worker.FSuspendCommandTool.path());
    m_auth->Execute(helper, {worker.FSuspendCommandInfoDict.path()}, true);
    if (m_auth->LastError() != 0) {
        m_ended = true;
        worker.SuspendResponseErrorCode = m_auth->LastError();
        worker.SuspendResponseErrorString = QString::fromUtf8(m_auth->ReadStream(1024));
        return;
    }
    m_auth->MakeStreamAsyncron();
    worker.SuspendResponseOutputFd = m_auth->StreamFd();
}

// Gives a code that is never 0, since the worker reads 0 as success: exit status 127 stays 127,
// while 0 or no status becomes -1.
int32_t HelperLauncher::NeverRanCode(std::optional<int32_t> exitStatus) const
{
    if (exitStatus && *exitStatus != 0) return *exitStatus;
    return -1;
}

void HelperLauncher::HandOver(ThreadUniversalOperation& worker)
{
    worker.SuspendResponseCommandResponse.clear();
    // Without a running helper the worker is told that the output has ended; otherwise its loop
    // would keep asking.
    if (m_ended || !m_started) {
        worker.SuspendResponseToolFinished = true;
        return;
    }
    if (m_asAdmin) {
        if (!m_auth) {
            worker.SuspendResponseToolFinished = true;
            return;
        }
        worker.SuspendResponseCommandResponse = m_auth->ReadStream(kPrivilegedChunk);
        if (m_auth->EOFStream()) {
            m_ended = true;
            worker.SuspendResponseToolFinished = true;
            // Output of even one byte proves that the helper ran, so its exit status is then not
            // reported as a failed start.
            if (m_auth->BytesRead() == 0)
                worker.SuspendResponseErrorCode = NeverRanCode(m_auth->ToolExitStatus(kExitWaitMs));
        }
        return;
    }
    if (!m_process) {
        worker.SuspendResponseToolFinished = true;
        return;
    }
    // Everything that is there now; the end is reported only after the last byte
    // before it has been read.
    worker.SuspendResponseCommandResponse = m_process->ReadAvailable();
    if (m_process->AtEnd()) {
        m_ended = true;
        worker.SuspendResponseToolFinished = true;
        const std::optional<int> status = m_process->WaitForExit(kExitWaitMs);
        if (m_process->BytesRead() == 0) worker.SuspendResponseErrorCode = NeverRanCode(status);
    }
}

bool HelperLauncher::IsRunning() const
{
    return m_started && !m_ended;
}

// Can be called at any time, also twice or before a start, as each part is closed only if present.
void HelperLauncher::Stop()
{
    if (m_process) {
        m_process->Close(true);
        m_process.reset();
    }
    if (m_asAdmin) {
        // The held rights served this erase and end with it.
        if (m_auth && m_auth == GlobalAuthorization::SavedAuth()) GlobalAuthorization::ReleaseSavedAuth();
        if (m_auth) m_auth->Close();
        m_auth.reset();
        m_asAdmin = false;
    }
    m_started = false;
    m_ended = false;
}
