#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class HelperProcess;

// Our stand-in for the system's authorization object: obtain administrator rights,
// keep them, express them as an external form, and run a program with them through
// a stream of its output.
//
// Back ends (chosen when the object is made):
//  - Polkit: rights are the polkit action "com.brellix.purgelane.opsrunner" for our
//    own process, asked with `pkcheck --action-id … --process <pid,start,uid>
//    [--allow-user-interaction]`; the installed action keeps them for a while
//    (auth_admin_keep), so the later `pkexec <program> …` asks nothing more.
//  - AlreadyRoot: we run as root; rights are ours and programs run directly.
//  - Unprivileged (environment PURGELANE_AUTH_BACKEND=unprivileged): for tests and
//    demos. Programs run directly without elevation. PURGELANE_AUTH_SIMULATE may
//    hold "cancel" (the request is dismissed), "refuse" (rights are refused),
//    "unavailable" (no authorization service) or "execute-fail" (the program does
//    not start with rights).
//
// A process running as root ignores PURGELANE_AUTH_BACKEND (EnvironmentTrust): it
// is AlreadyRoot, whatever the environment says. Otherwise the variable may also
// say "polkit".
//
// Under Polkit and AlreadyRoot a program runs with rights only when it is
// root-owned all the way up (PrivilegedHelper::IsTrustedForAdministrator).
//
// Statuses are the system's: 0 success, -60005 refused, -60006 cancelled,
// -60007 interaction needed but not allowed, -60008 internal failure, -60002 no
// valid authorization, -60031 the program could not be started with rights.
class Authorization {
public:
    enum class Backend { Polkit, AlreadyRoot, Unprivileged };

    static constexpr const char* kActionId = "com.brellix.purgelane.opsrunner";
    static constexpr const char* kBackendVariable = "PURGELANE_AUTH_BACKEND";
    static constexpr const char* kSimulateVariable = "PURGELANE_AUTH_SIMULATE";

    static constexpr int32_t kStatusInvalidRef = -60002;
    static constexpr int32_t kStatusDenied = -60005;
    static constexpr int32_t kStatusCanceled = -60006;
    static constexpr int32_t kStatusInteractionNotAllowed = -60007;
    static constexpr int32_t kStatusInternal = -60008;
    static constexpr int32_t kStatusToolExecuteFailure = -60031;

    // Request flags.
    static constexpr uint32_t kFlagInteractionAllowed = 1;
    static constexpr uint32_t kFlagExtendRights = 2;

    // The back end for a new object, from the environment and our user id.
    static Backend CurrentBackend();

    // Tests stand in their own pkcheck and pkexec; empty texts restore the system's.
    static void SetPolkitToolsForTesting(const QString& pkcheck, const QString& pkexec);

    // The program to start with rights in place of the bundle's helper: the installed
    // one under Polkit and AlreadyRoot, the given one under Unprivileged.
    static QString PrivilegedHelperPath(const QString& bundledHelper);

    Authorization();
    ~Authorization();
    Authorization(const Authorization&) = delete;
    Authorization& operator=(const Authorization&) = delete;

    Backend GetBackend() const { return m_backend; }

    // True when the back end can be used (polkit's tools are installed, ...).
    bool Available() const;
    // Rights obtained outlive this object (polkit keeps them for the process).
    bool KeepRights = false;

    // A fresh, empty authorization; with rights, also requests them (flags as for
    // Authorize). True when the reference was made.
    bool NewAuthorization(const QStringList& rights = {}, uint32_t flags = 0);
    // Re-creates the authorization from its external form; false when the form is
    // not one of this back end or names another process.
    bool NewAuthorizationFromExternalForm(const QString& form);
    // Requests the named rights (each maps to our one polkit action).
    void Authorize(const QStringList& rights, uint32_t flags);
    // Requests administrator rights interactively.
    void SimpleAuthorize();
    bool Authorized() const { return m_authorized; }
    int32_t LastError() const { return m_lastError; }
    // Text from which NewAuthorizationFromExternalForm re-creates this authorization
    // in this process; empty when nothing is held.
    QString ExternalForm() const;

    // Starts toolPath with the arguments and administrator rights, its output on the
    // stream. LastError() is 0 when it started.
    void Execute(const QString& toolPath, const QStringList& arguments, bool openStream);
    // Up to count bytes of the program's output (blocking unless MakeStreamAsyncron).
    QByteArray ReadStream(int count);
    // True once the program's output has ended.
    bool EOFStream();
    void MakeStreamAsyncron();
    // Total bytes read from the stream of the last Execute.
    int64_t BytesRead() const;
    // The stream's descriptor, to wait on until there is something to read; -1 when
    // there is no stream. Closed with the stream.
    int StreamFd() const;
    // After the end of the output: the program's exit status within timeoutMs
    // (-signal when a signal ended it; polkit's own refusals as the statuses above),
    // nullopt when it is still running or never started.
    std::optional<int32_t> ToolExitStatus(int timeoutMs);
    // Closes the stream; the program's next write ends it.
    void CloseStream();
    // Closes the stream and forgets the rights.
    void Close();

private:
    // Runs pkcheck for our process; the status as LastError.
    int32_t RunPkcheck(bool allowInteraction) const;
    QString Simulation() const;

    Backend m_backend;
    bool m_authorized = false;
    bool m_haveReference = false;
    int32_t m_lastError = 0;
    std::unique_ptr<HelperProcess> m_process;
};
