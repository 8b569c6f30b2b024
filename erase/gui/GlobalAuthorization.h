#pragma once
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/core/auth/Authorization.h"

// Obtains administrator rights, runs a tool with them through a pipe, and holds the
// authorization afterwards so that the erase can start opsrunner with the same
// rights. Main thread only: the panes call it from a button, the erase pane uses
// and releases SavedAuth from its timer and stop handlers.
namespace GlobalAuthorization {

// The authorization whose request last succeeded, and its external form; set and
// cleared together. The erase pane releases both with ReleaseSavedAuth.
std::shared_ptr<Authorization>& SavedAuth();
QString& SavedAuthForm();

// Obtains the rights (re-using the held form first) and runs toolPath with them,
// reading its output to the end. Returns 0 when the tool ran and its output was
// read; -3 for a missing tool, a missing authorization service, no authorization
// object, or (from a worker thread) no held rights; otherwise the system's status
// (-60006 when the user dismissed the request). output receives the trimmed output
// or the worker-thread failure text. toolExitStatus, when given, receives the
// tool's exit status after a run (nullopt when there was none).
int32_t DoStandardAuthWithResult(const QString& operationName, QString& output, bool showSuccessMessage,
                                 bool showErrorMessages, bool includeOutputInMessages, bool calledFromWorkerThread,
                                 const QString& toolPath, const std::optional<QStringList>& arguments,
                                 std::optional<int32_t>* toolExitStatus = nullptr);

// The same without the output.
int32_t DoStandardAuth(const QString& operationName, bool showSuccessMessage, bool showErrorMessages,
                       bool includeOutputInMessages, bool calledFromWorkerThread, const QString& toolPath,
                       const std::optional<QStringList>& arguments);

// Obtains the rights before an erase and proves them by running "/usr/bin/whoami"
// with them. 0 only when whoami exited with 0 and printed "root"; -60006 when the
// user dismissed the request; another non-zero status otherwise (a proof that
// failed gives whoami's exit status, or -60005 when it ran as somebody else).
// showErrorMessages false: nothing is shown, the caller tells of a failure itself
// (FailureReason says why in the user's words).
int32_t GetStandardPreAuthorization(bool showErrorMessages = true);

// Why the rights could not be had, for a status of GetStandardPreAuthorization
// other than 0 and -60006: one or two sentences a user of this system understands
// (no polkit agent to ask for the password, polkit's action not installed, ...).
QString FailureReason(int32_t status);

// Where polkitd reads our action from; tests point it elsewhere (empty restores it).
QString PolkitActionFile();
void SetPolkitActionFileForTesting(const QString& path);

// What the erase pane does when an erase with rights ends, is stopped, or the pane
// closes: closes the held authorization's stream and the authorization, and forgets
// both SavedAuth and SavedAuthForm.
void ReleaseSavedAuth();

// The texts, each looked up as "GlobalAuthorization.<name>" with its English
// default. language: empty for the user's current language.
QString kLocal_FailedMissingTool(const QString& language = {});
QString kLocal_FailedMissingFramework(const QString& language = {});
QString kLocal_ExecuteError(const QString& language = {});
QString kLocal_ErrorAfterExecuteWithCodeAndMsg(const QString& language = {});
QString kLocal_ErrorAfterExecuteWithCode(const QString& language = {});
QString kLocal_ExecuteWithoutErrors(const QString& language = {});
QString kLocal_ExecuteWithResult(const QString& language = {});
QString kLocal_FailedBadAuth(const QString& language = {});
QString kLocal_FailedNewAuthFail(const QString& language = {});
QString kLocal_FailedFromThreadInvalid(const QString& language = {});
QString kLocal_ObtainingPreAuth(const QString& language = {});

// The right requested when an authorization is re-created from its form.
inline constexpr const char* kRightName = "com.brellix.Purgelane";

}  // namespace GlobalAuthorization
