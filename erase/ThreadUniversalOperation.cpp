#include "erase/ThreadUniversalOperation.h"

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <cmath>
#include <limits>

#include "core/files/FolderItemExtension.h"
#include "erase/HelperOutput.h"
#include "platform/core/values/CFObject.h"
#include "records/HelperMessages.h"

const QString ThreadUniversalOperation::kMissingTool = QStringLiteral("Missing opsrunner tool.");
const QString ThreadUniversalOperation::kCannotCreateCommandFile =
    QStringLiteral("Failed to create temporary command info file.");
const QString ThreadUniversalOperation::kCannotWriteCommandFile =
    QStringLiteral("Failed to write into temporary command info file.");
const QString ThreadUniversalOperation::kCannotExecute = QStringLiteral("Could not exectue helper tool. Error Code: ");

namespace {
// How long a wait on the helper's output goes before it looks for a kill.
constexpr int kKillCheckMs = 100;
}  // namespace

QStringList ThreadUniversalOperation::HelperLocation()
{
    return {QStringLiteral("Tools"), QStringLiteral("opsrunner"), QStringLiteral("opsrunner")};
}

void ThreadUniversalOperation::SetStatus(const QString& text)
{
    LastMajorStatus = text;
    RequestGUIUpdate(true);
}

void ThreadUniversalOperation::WaitForOutput(std::chrono::steady_clock::time_point lastHandOver)
{
    using namespace std::chrono;
    // Output that comes in a stream of small messages is handed over in batches.
    const auto due = lastHandOver + milliseconds(kHandOverMs);
    if (const auto left = due - steady_clock::now(); left > nanoseconds(0)) {
        timespec ts{0, long(duration_cast<nanoseconds>(left).count())};
        while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }
    Yield();
    if (SuspendResponseOutputFd < 0) return;
    // While the helper works in silence (a long erase) nothing is handed over and
    // nobody wakes: the wait ends when it writes or ends. The timeout only lets a
    // kill unwind us; the owner may have closed the descriptor by then.
    for (;;) {
        pollfd output{SuspendResponseOutputFd, POLLIN, 0};
        const int ready = ::poll(&output, 1, kKillCheckMs);
        Yield();
        if (ready != 0) return;
    }
}

void ThreadUniversalOperation::AddFailReason(const QString& text, const std::vector<ConsoleCommandBRX>& commands)
{
    for (const ConsoleCommandBRX& command : commands) ErrorMessages.emplace_back(1, text, command.Name, -1);
}

void ThreadUniversalOperation::Fail(const QString& text)
{
    AddFailReason(text, ConsoleCommands);
    NothingErased = true;
    throw EndRun{};
}

void ThreadUniversalOperation::Event_Run()
{
    try {
        SetStatus(QStringLiteral("Configuring..."));

        // The helper comes from inside our own bundle only: it may be run with
        // administrator rights.
        FSuspendCommandTool = FolderItemExtension::GetLocalSupportFileBRX(
            false, HelperLocation(), FolderItemExtension::SupportLookup::InsideBundleOnly);
        if (FSuspendCommandTool.isNull() || !FSuspendCommandTool.exists()) Fail(kMissingTool);

        FSuspendCommandInfoDict = FolderItemExtension::GetTempFolderItemBRX(false, QStringLiteral(".plist"));
        if (FSuspendCommandInfoDict.isNull()) Fail(kCannotCreateCommandFile);

        SetStatus(QStringLiteral("Creatting Command Dictionary..."));
        CFObject commands = CFObject::NewMutableArray();
        for (const ConsoleCommandBRX& command : ConsoleCommands) commands.Append(command.GetDictionary());
        CFObject root = CFObject::NewMutableDictionary();
        root.Set(QStringLiteral("Commands"), commands);
        const QByteArray xml = root.XML();
        if (xml.isEmpty() ||
            !FolderItemExtension::SaveInfoToFileBRX(FSuspendCommandInfoDict, QString::fromUtf8(xml), false))
            Fail(kCannotWriteCommandFile);

        SetStatus(QStringLiteral("Starting Operation..."));
        SuspendResponseErrorCode = 0;
        SuspendResponseErrorString.clear();
        SuspendResponseOutputFd = -1;
        SuspendForReason(ExecuteAsAdmin ? kReasonStartHelperAsAdmin : kReasonStartHelper);
        if (SuspendResponseErrorCode != 0) Fail(kCannotExecute + QString::number(SuspendResponseErrorCode));

        SetStatus(MainMessage);
        SuspendResponseToolFinished = false;
        auto lastHandOver = std::chrono::steady_clock::now() - std::chrono::milliseconds(kHandOverMs);
        while (!SuspendResponseToolFinished) {
            WaitForOutput(lastHandOver);
            lastHandOver = std::chrono::steady_clock::now();
            SuspendResponseErrorCode = 0;
            SuspendResponseErrorString.clear();
            SuspendResponseCommandResponse.clear();
            SuspendForReason(kReasonHelperOutput);
            // The owner learns only at the end of the output that the helper never
            // wrote a word (it died before it could): that is a failed start too.
            if (SuspendResponseErrorCode != 0) Fail(kCannotExecute + QString::number(SuspendResponseErrorCode));
            CachedToolResponse += SuspendResponseCommandResponse;
            SuspendResponseCommandResponse.clear();
            ProcessCachedText();
        }
        // What is left is half a message or no message at all: nothing to record.
        SetStatus(QStringLiteral("Finished!"));
    } catch (const EndRun&) {
        // The failure is recorded; the status line keeps its last text.
    }
}

void ThreadUniversalOperation::ProcessCachedText()
{
    QByteArray buffer = CachedToolResponse;
    const std::vector<HelperOutput::Message> messages = HelperOutput::TakeMessages(buffer);
    CachedToolResponse = buffer;

    bool refresh = false;
    for (const HelperOutput::Message& message : messages) {
        const QString& kind = message.kind;
        const QString& payload = message.payload;
        if (kind.compare(QLatin1String("CommandResultMessage"), Qt::CaseInsensitive) == 0) {
            ErrorMessages.emplace_back(0, payload, QString(), -1);
        } else if (kind.compare(QLatin1String("GUIStatusUpdate"), Qt::CaseInsensitive) == 0) {
            if (payload.startsWith(QLatin1String("Begin:"), Qt::CaseInsensitive)) {
                LastMajorStatus = payload.mid(6);
                refresh = true;
            }
        } else if (kind.compare(QLatin1String("GUIProgress"), Qt::CaseInsensitive) == 0) {
            const QStringList fields = payload.split(QLatin1Char('/'));
            ProgressMaximum = fields.size() > 1 ? HelperOutput::LeadingNumber(fields.at(1)) : 0;
            ProgressValue = HelperOutput::LeadingNumber(fields.at(0));
            refresh = true;
        } else if (kind.compare(QLatin1String("ErrorMessage"), Qt::CaseInsensitive) == 0) {
            ErrorMessages.emplace_back(1, payload, QString(), -1);
        }
        // "DebugMessage" and any other kind: nothing.
    }
    if (refresh) RequestGUIUpdate(true);
}
