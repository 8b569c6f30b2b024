/*
 * Runs a tool with administrator rights and keeps the authorization that allowed it. A run checks
 * the tool and the service, tries the saved external form, and on the main thread falls back to a
 * fresh request. It then saves object and form together, starts the tool and reads its output to
 * the end. Pre-authorization is such a run with whoami as the tool, judged by exit status and
 * output. The saved pair outlives the call, so a later start can use the same rights until
 * ReleaseSavedAuth closes and forgets them.
 */
#include "erase/gui/GlobalAuthorization.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "core/convert/UniversalExtension.h"
#include "platform/core/process/ToolPaths.h"
#include "platform/core/values/EncodedText.h"
#include "ui/msgbox/MsgBoxBRX.h"
#include "ui/window/CoreBasicUI.h"
#include "ui/window/GlobalLocalization.h"

namespace GlobalAuthorization {

namespace {

// Paragraphs of the texts are separated by two carriage returns, the way the
// message box expects them.
const QString kPara = QStringLiteral("\r\r");

// The framework's localised-string lookup: a translation installed for the key, else
// the English default.
QString Localized(const char* name, const QString& englishDefault, const QString& language)
{
    if (!language.isEmpty()) return englishDefault;  // only the current language is installed
    const QByteArray key = QByteArray("GlobalAuthorization.") + name;
    const QString found = QCoreApplication::translate("GlobalAuthorization", key.constData());
    // Qt's translate gives back the source text when no translation is installed, so getting the
    // key itself back means the English default has to serve.
    return found == QString::fromLatin1(key) ? englishDefault : found;
}

// The position of a value in the list decides its placeholder: the first fills ^0, the second ^1.
// The order in each call must therefore match the text it is passed with.
void Show(const QString& templ, const QStringList& values)
{
    CoreBasicUI::MsgBoxBRX(GlobalLocalization::LocalizeBRX(templ, values), false, true, false, nullptr);
}

// Empty means that no override is set and PolkitActionFile answers with the system path.
QString& PolkitActionFileOverride()
{
    static QString path;
    return path;
}

// The path must be absolute: "/usr/bin/whoami" is looked up, while "whoami" counts as missing. The
// file is looked for at the path LocalToolPath gives, and an empty one counts as missing too. The
// isSymLink test is needed because exists follows links and is false for a link whose target is
// absent.
bool ToolExists(const QString& toolPath)
{
    if (!toolPath.startsWith('/')) return false;
    const QFileInfo info(ToolPaths::LocalToolPath(toolPath));
    return !info.filePath().isEmpty() && (info.exists() || info.isSymLink());
}

}  // namespace

// Returns a reference to the one shared slot, so callers assign through it. Replacing the pointer
// does not end an authorization that another holder, such as HelperLauncher, still shares.
std::shared_ptr<Authorization>& SavedAuth()
{
    static std::shared_ptr<Authorization> saved;
    return saved;
}

QString& SavedAuthForm()
{
    static QString form;
    return form;
}

QString kLocal_FailedMissingTool(const QString& language)
{
    return Localized("kLocal_FailedMissingTool",
                     "Failed to execute \"^0\" as a required tool was not found!" + kPara + "^1", language);
}

// This text has ^0 alone; there is no tool path or code to fill in at that point.
QString kLocal_FailedMissingFramework(const QString& language)
{
    return Localized("kLocal_FailedMissingFramework",
                     "Failed to execute \"^0\" as the authorization framework was not loaded." + kPara +
                         "It is possible we need to update or code, or that your installation of Mac OS X is corrupt.",
                     language);
}

// ^1 is the authorization's own error from starting the tool, not the exit status of a tool that
// ran.
QString kLocal_ExecuteError(const QString& language)
{
    return Localized(
        "kLocal_ExecuteError",
        "\"^0\" returned an error on 'execute' and may not have completed successfully." + kPara + "Error Code: ^1",
        language);
}

// The single carriage return keeps code and message in one paragraph, where kPara would begin a
// new one.
QString kLocal_ErrorAfterExecuteWithCodeAndMsg(const QString& language)
{
    return Localized("kLocal_ErrorAfterExecuteWithCodeAndMsg",
                     "\"^0\" returned an error after execution and may not have completed successfully." + kPara +
                         "Error Code: ^1\rError Message: ^2",
                     language);
}

QString kLocal_ErrorAfterExecuteWithCode(const QString& language)
{
    return Localized(
        "kLocal_ErrorAfterExecuteWithCode",
        "\"^0\" returned an error after execution and may not have completed successfully." + kPara + "Error Code: ^1",
        language);
}

QString kLocal_ExecuteWithoutErrors(const QString& language)
{
    return Localized("kLocal_ExecuteWithoutErrors",
                     "\"^0\" has finished executing." + kPara + "No errors were reported during its operation.",
                     language);
}

// ^1 is the tool's output after decoding and trimming.
QString kLocal_ExecuteWithResult(const QString& language)
{
    return Localized("kLocal_ExecuteWithResult", "\"^0\" has finished executing and returned a result." + kPara + "^1",
                     language);
}

QString kLocal_FailedBadAuth(const QString& language)
{
    return Localized("kLocal_FailedBadAuth",
                     "\"^0\" has failed." + kPara + "Valid authorization could not be obtained.", language);
}

QString kLocal_FailedNewAuthFail(const QString& language)
{
    return Localized("kLocal_FailedNewAuthFail",
                     "\"^0\" has failed." + kPara + "Unable to create a new authorization object.", language);
}

// Handed back through the output parameter instead of a message box, since it arises on a worker
// thread.
QString kLocal_FailedFromThreadInvalid(const QString& language)
{
    return Localized("kLocal_FailedFromThreadInvalid", QStringLiteral("Authorization expired or initially invalid."),
                     language);
}

// Used as the operation name of the whoami run, so it appears as ^0 in the messages of that run.
QString kLocal_ObtainingPreAuth(const QString& language)
{
    return Localized("kLocal_ObtainingPreAuth", QStringLiteral("Pre-Authorization"), language);
}

// The return value covers obtaining the rights, starting the tool and reading it. A tool that ran
// and exited with 1 still gives 0 here, so a caller that cares about the tool's own verdict must
// pass toolExitStatus. Every return before the tool has run leaves that value at nullopt.
int32_t DoStandardAuthWithResult(const QString& operationName, QString& output, bool showSuccessMessage,
                                 bool showErrorMessages, bool includeOutputInMessages, bool calledFromWorkerThread,
                                 const QString& toolPath, const std::optional<QStringList>& arguments,
                                 std::optional<int32_t>* toolExitStatus)
{
    output.clear();
    if (toolExitStatus) toolExitStatus->reset();
    // For a worker thread both kinds of message are switched off whatever the caller asked for, so
    // no message box opens outside the main thread; status and output carry the result.
    const bool showErrors = showErrorMessages && !calledFromWorkerThread;
    const bool showSuccess = showSuccessMessage && !calledFromWorkerThread;

    if (!ToolExists(toolPath)) {
        if (showErrors) Show(kLocal_FailedMissingTool(), {operationName, toolPath});
        return -3;
    }

    auto auth = std::make_shared<Authorization>();
    if (!auth->Available()) {
        if (showErrors) Show(kLocal_FailedMissingFramework(), {operationName});
        return -3;
    }
    auth->KeepRights = true;

    bool authorized = false;
    // A form that can't be turned back into an authorization, or whose rights are not granted
    // again, leaves authorized false and is no error yet: the main thread goes on to a new request
    // below.
    if (!SavedAuthForm().isEmpty() && auth->NewAuthorizationFromExternalForm(SavedAuthForm())) {
        // Interaction is left out for a worker, so the request may extend rights but not put a
        // question to the user.
        const uint32_t flags = calledFromWorkerThread
                                   ? Authorization::kFlagExtendRights
                                   : Authorization::kFlagExtendRights | Authorization::kFlagInteractionAllowed;
        auth->Authorize({QString::fromLatin1(kRightName)}, flags);
        authorized = auth->Authorized();
    }

    if (!authorized) {
        if (calledFromWorkerThread) {
            // A worker never asks the user: only held rights can serve it.
            output = kLocal_FailedFromThreadInvalid();
            return -3;
        }
        if (!auth->NewAuthorization()) {
            if (showErrors) Show(kLocal_FailedNewAuthFail(), {operationName});
            return -3;
        }
        auth->SimpleAuthorize();
        if (!auth->Authorized()) {
            int32_t status = auth->LastError();
            // A refusal is never reported as success.
            if (status == 0) status = Authorization::kStatusDenied;
            // A user who dismissed the request knows why nothing happened, so that status is
            // returned without a message.
            if (status != Authorization::kStatusCanceled && showErrors) Show(kLocal_FailedBadAuth(), {operationName});
            return status;
        }
    }

    // Held before the tool runs, so that a tool that fails to start leaves the
    // rights for the next attempt.
    SavedAuth() = auth;
    // The form lets a later call, even one on a worker thread, rebuild the authorization and try
    // it before asking anew. It is replaced together with the object so that the two always
    // describe the same rights.
    SavedAuthForm() = auth->ExternalForm();

    auth->Execute(ToolPaths::LocalToolPath(toolPath), arguments.value_or(QStringList()), true);
    if (auth->LastError() != 0) {
        if (showErrors) Show(kLocal_ExecuteError(), {operationName, QString::number(auth->LastError())});
        return auth->LastError();
    }

    // The bytes are gathered whole before they are decoded, because a chunk of 1024 may end in the
    // middle of a multi-byte character.
    QByteArray collected;
    while (!auth->EOFStream()) collected += auth->ReadStream(1024);
    // Trimming also drops the newline whoami prints, without which the comparison with "root" in
    // GetStandardPreAuthorization would fail.
    output = UniversalExtension::EnsureUTF8EncodingBRX(EncodedText(collected)).trimmed();
    // Asked for only after the stream has ended, with a limited wait for the tool to exit; the
    // result can be nullopt, which callers must handle.
    if (toolExitStatus) *toolExitStatus = auth->ToolExitStatus(5000);

    if (showSuccess) {
        if (!output.isEmpty() && includeOutputInMessages)
            Show(kLocal_ExecuteWithResult(), {operationName, output});
        else
            Show(kLocal_ExecuteWithoutErrors(), {operationName});
    }
    return 0;
}

int32_t DoStandardAuth(const QString& operationName, bool showSuccessMessage, bool showErrorMessages,
                       bool includeOutputInMessages, bool calledFromWorkerThread, const QString& toolPath,
                       const std::optional<QStringList>& arguments)
{
    QString output;
    // Absent arguments become an empty list, which the run treats alike.
    const QStringList copy = arguments.value_or(QStringList());
    return DoStandardAuthWithResult(operationName, output, showSuccessMessage, showErrorMessages,
                                    includeOutputInMessages, calledFromWorkerThread, toolPath, copy);
}

int32_t GetStandardPreAuthorization(bool showErrorMessages)
{
    QString output;
    std::optional<int32_t> exitStatus;
    const int32_t status =
        DoStandardAuthWithResult(kLocal_ObtainingPreAuth(), output, false, showErrorMessages, true, false,
                                 QStringLiteral("/usr/bin/whoami"), std::nullopt, &exitStatus);
    if (status != 0) return status;
    // The rights are proven only by a whoami that really ran as root.
    if (!exitStatus) return Authorization::kStatusInternal;
    // A failed proof passes on whoami's own status, for example 1, which FailureReason then
    // reports through its default case.
    if (*exitStatus != 0) return *exitStatus;
    if (output != QLatin1String("root")) return Authorization::kStatusDenied;
    return 0;
}

QString PolkitActionFile()
{
    const QString& forced = PolkitActionFileOverride();
    return forced.isEmpty() ? QStringLiteral("/usr/share/polkit-1/actions/com.brellix.purgelane.policy") : forced;
}

void SetPolkitActionFileForTesting(const QString& path)
{
    PolkitActionFileOverride() = path;
}

QString FailureReason(int32_t status)
{
    switch (status) {
        case Authorization::kStatusInteractionNotAllowed:
            return QStringLiteral(
                "No polkit authentication agent is running in your session to ask for an administrator's "
                "password. Desktops start one; start yours (or log in to a desktop session) and try again.");
        case Authorization::kStatusDenied:
            return QStringLiteral(
                "polkit refused the rights: the password was not accepted, or your account may not act as an "
                "administrator.");
        case Authorization::kStatusInternal:
            // A missing action file explains the failure only where polkit is the backend. The
            // path comes from PolkitActionFile, so a test override decides this branch as well.
            if (Authorization::CurrentBackend() == Authorization::Backend::Polkit &&
                !QFileInfo::exists(PolkitActionFile()))
                return QStringLiteral(
                           "polkit does not know Purgelane's action: Purgelane is not installed. Install it as "
                           "root (cmake --install) so that polkit finds ") +
                       PolkitActionFile() + u'.';
            return QStringLiteral("polkit could not be asked: its service (polkitd) is not running or did not answer.");
        case Authorization::kStatusToolExecuteFailure:
            return QStringLiteral(
                "The rights could not be proven: /usr/bin/whoami could not be run with them through pkexec.");
        case Authorization::kStatusInvalidRef:
            return QStringLiteral("The authorization was no longer valid.");
        case -3:
            // The status -3 has more than one cause, so a temporary authorization object is asked
            // whether the service is available at the moment of the call.
            if (!Authorization().Available())
                return QStringLiteral("polkit is not installed here: pkcheck and pkexec are missing.");
            return QStringLiteral("/usr/bin/whoami, which proves the rights, is missing.");
        default:
            return QStringLiteral("The rights could not be proven: the check with them ended with status ") +
                   QString::number(status) + u'.';
    }
}

// Closes explicitly because resetting the pointer would only drop this reference, while another
// holder could keep the authorization open. With nothing saved it just clears the form, so it may
// be called repeatedly.
void ReleaseSavedAuth()
{
    if (SavedAuth()) {
        SavedAuth()->CloseStream();
        SavedAuth()->Close();
    }
    SavedAuth().reset();
    SavedAuthForm().clear();
}

}  // namespace GlobalAuthorization
