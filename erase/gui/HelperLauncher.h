#pragma once
#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>

class Authorization;
class HelperProcess;
class ThreadUniversalOperation;

// The main-thread side of the erase worker's requests to start the helper and to
// hand over its output (reasons 1, 4 and 2). The erase pane owns one per erase and
// calls Serve from its timer while the worker is suspended for a reason it has not
// yet served; the pane then marks the reason served and resumes the worker.
//
//  - reason 1: opsrunner starts as the current user from its argument vector (the
//    worker's FSuspendCommandTool with the command file as its one argument). The
//    worker is given the output's descriptor to wait on (reasons 1 and 4); it stays
//    ours, and Stop closes it before the pane kills the worker.
//  - reason 4: opsrunner starts with the rights held in GlobalAuthorization::SavedAuth;
//    the program is the installed, root-owned helper (never the one beside the
//    running bundle), unless the test back end is in use.
//  - reason 2: everything that arrived since the last hand-over, exactly once; the
//    end is reported only once the output has been read to its end.
//
// A helper that could not start, or that ended without writing a single byte, is
// reported through SuspendResponseErrorCode (non-zero), so the worker records the
// failure instead of ending an erase that never ran as if it had succeeded.
class HelperLauncher {
public:
    HelperLauncher();
    ~HelperLauncher();
    HelperLauncher(const HelperLauncher&) = delete;
    HelperLauncher& operator=(const HelperLauncher&) = delete;

    // Serves reason 1, 2 or 4 of the suspended worker; false (nothing done) for any
    // other reason.
    bool Serve(ThreadUniversalOperation& worker);

    // Ends the hold on the helper: closes its output (its next write ends it), stops a
    // helper we started as ourselves, and, after a start with rights, releases
    // GlobalAuthorization's held rights. Safe to call more than once.
    void Stop();

    // A helper was started and its output has not yet been read to its end.
    bool IsRunning() const;
    bool RunsAsAdmin() const { return m_asAdmin; }

    // Bytes handed over per poll with rights, at most.
    static constexpr int kPrivilegedChunk = 32768;
    // How long a helper that closed its output may take to report its exit status.
    static constexpr int kExitWaitMs = 2000;

private:
    void StartAsUser(ThreadUniversalOperation& worker);
    void StartAsAdmin(ThreadUniversalOperation& worker);
    void HandOver(ThreadUniversalOperation& worker);
    // The code that says the helper never ran, once its output has ended empty.
    int32_t NeverRanCode(std::optional<int32_t> exitStatus) const;

    std::unique_ptr<HelperProcess> m_process;  // as the current user
    std::shared_ptr<Authorization> m_auth;     // with rights
    bool m_asAdmin = false;
    bool m_started = false;
    bool m_ended = false;
};
