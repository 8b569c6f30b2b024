#include "erase/ThreadUniversalOperation.h"

#include <time.h>

#include <cerrno>
#include <cmath>
#include <limits>

#include "core/files/FolderItemExtension.h"
#include "platform/core/values/CFObject.h"
#include "records/HelperMessages.h"

namespace {

const QByteArray kNoticeDelimiter(HelperMessages::kNoticeDelimiter);
const QByteArray kEndDelimiter(HelperMessages::kEndDelimiter);

// The leading decimal number of a text, as a whole number: blanks, a sign and
// digits with an optional fraction; 0 when there is none.
int32_t LeadingNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    double value = 0;
    bool any = false;
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128) {
        value = value * 10 + (text[i].unicode() - '0');
        any = true;
        ++i;
    }
    if (!any) return 0;
    if (negative) value = -value;
    value = std::trunc(value);
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

}  // namespace

const QString ThreadUniversalOperation::kMissingTool = QStringLiteral("Missing opsrunner tool.");
const QString ThreadUniversalOperation::kCannotCreateCommandFile =
    QStringLiteral("Failed to create temporary command info file.");
const QString ThreadUniversalOperation::kCannotWriteCommandFile =
    QStringLiteral("Failed to write into temporary command info file.");
const QString ThreadUniversalOperation::kCannotExecute = QStringLiteral("Could not exectue helper tool. Error Code: ");

void ThreadUniversalOperation::SetStatus(const QString& text)
{
    LastMajorStatus = text;
    RequestGUIUpdate(true);
}

void ThreadUniversalOperation::Wait(int milliseconds)
{
    for (int slept = 0; slept < milliseconds; slept += 5) {
        Yield();
        timespec ts{0, 5 * 1000000L};
        while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }
    Yield();
}

void ThreadUniversalOperation::AddFailReason(const QString& text, const std::vector<ConsoleCommandBRX>& commands)
{
    for (const ConsoleCommandBRX& command : commands) ErrorMessages.emplace_back(1, text, command.Name, -1);
}

void ThreadUniversalOperation::Fail(const QString& text)
{
    AddFailReason(text, ConsoleCommands);
    throw EndRun{};
}

void ThreadUniversalOperation::Event_Run()
{
    try {
        SetStatus(QStringLiteral("Configuring..."));

        // The helper comes from inside our own bundle only: it may be run with
        // administrator rights.
        FSuspendCommandTool = FolderItemExtension::GetLocalSupportFileBRX(
            false, {QStringLiteral("Tools"), QStringLiteral("opsrunner"), QStringLiteral("opsrunner")},
            FolderItemExtension::SupportLookup::InsideBundleOnly);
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
        SuspendForReason(ExecuteAsAdmin ? kReasonStartHelperAsAdmin : kReasonStartHelper);
        if (SuspendResponseErrorCode != 0) Fail(kCannotExecute + QString::number(SuspendResponseErrorCode));

        SetStatus(MainMessage);
        SuspendResponseToolFinished = false;
        while (!SuspendResponseToolFinished) {
            Wait(50);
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
    std::vector<QByteArray> messages;
    for (;;) {
        const qsizetype end = buffer.indexOf(kEndDelimiter);
        if (end < 0) break;
        messages.push_back(buffer.left(end));
        buffer.remove(0, end + kEndDelimiter.size());
    }
    CachedToolResponse = buffer;

    bool refresh = false;
    for (const QByteArray& message : messages) {
        const qsizetype notice = message.indexOf(kNoticeDelimiter);
        const QString kind = QString::fromUtf8(notice < 0 ? message : message.left(notice));
        QByteArray payloadBytes;
        if (notice >= 0) {
            payloadBytes = message.mid(notice + kNoticeDelimiter.size());
            const qsizetype next = payloadBytes.indexOf(kNoticeDelimiter);
            if (next >= 0) payloadBytes.truncate(next);
        }
        const QString payload = QString::fromUtf8(payloadBytes);

        if (kind.compare(QLatin1String("CommandResultMessage"), Qt::CaseInsensitive) == 0) {
            ErrorMessages.emplace_back(0, payload, QString(), -1);
        } else if (kind.compare(QLatin1String("GUIStatusUpdate"), Qt::CaseInsensitive) == 0) {
            if (payload.startsWith(QLatin1String("Begin:"), Qt::CaseInsensitive)) {
                LastMajorStatus = payload.mid(6);
                refresh = true;
            }
        } else if (kind.compare(QLatin1String("GUIProgress"), Qt::CaseInsensitive) == 0) {
            const QStringList fields = payload.split(QLatin1Char('/'));
            ProgressMaximum = fields.size() > 1 ? LeadingNumber(fields.at(1)) : 0;
            ProgressValue = LeadingNumber(fields.at(0));
            refresh = true;
        } else if (kind.compare(QLatin1String("ErrorMessage"), Qt::CaseInsensitive) == 0) {
            ErrorMessages.emplace_back(1, payload, QString(), -1);
        }
        // "DebugMessage" and any other kind: nothing.
    }
    if (refresh) RequestGUIUpdate(true);
}
