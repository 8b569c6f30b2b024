/*
 * Runs one version check over HTTP. StartCheck resets the state of the check and requests the
 * feed, the socket's events then drive the progress display, and the page that arrives goes
 * through ParsePage, which turns it into one result text. A page and an error both store their
 * text in SoftwareUpdateLastMsg and end the progress display, but only a page stores the time of
 * the check. The flag showAllNotices, set at the start, is read until the end of the check.
 */
#include "services/LegacyUpdateEngine.h"

#include <QPointer>
#include <cmath>

#include "buildinfo/BuildInfo.h"
#include "core/prefs/CorePreferences.h"
#include "core/system/GlobalMethods.h"
#include "platform/core/values/FWDate.h"
#include "services/CoreWhiteLabel.h"
#include "services/ErrorCodeHandler.h"
#include "services/VersionFeed.h"
#include "services/wndUpdateAvailable.h"
#include "ui/msgbox/MsgBoxBRX.h"
#include "ui/window/GlobalLocalization.h"

namespace {

const QString kChecking = QStringLiteral("Checking...");

}  // namespace

LegacyUpdateEngine::LegacyUpdateEngine(QObject* parent) : HTTPSocketBRX(parent)
{
    SetDeadlineBRX(kDeadlineSeconds);
}

QString LegacyUpdateEngine::RunningVersion()
{
    QStringList parts = QString::fromLatin1(PURGELANE_VERSION).split(QLatin1Char('.'));
    QStringList numbers;
    for (int i = 0; i < 3; ++i) numbers << QString::number(parts.value(i).toInt());
    return numbers.join(QLatin1Char('.'));
}

void LegacyUpdateEngine::StartCheck(bool userInitiated)
{
    // All three are set before Get, because the events of the new request read them.
    showAllNotices = userInitiated;
    m_pageArrived = false;
    iTotalBytesReceived = 0;
    Get(CoreWhiteLabel::UpdateCheckURL());
}

void LegacyUpdateEngine::Event_Connected()
{
    iTotalBytesReceived = 0;
    HTTPSocketBRX::Event_Connected();
}

void LegacyUpdateEngine::Event_ReceiveProgress(int32_t bytesReceived, int32_t totalBytes, const QByteArray& newData)
{
    iTotalBytesReceived += bytesReceived;
    // bytesReceived is added up as the size of one piece: pieces of 512 and 1024 out of 2048 bytes
    // show 75. A total of 0 must not reach the division, so it shows no percentage.
    if (totalBytes != 0)
        CoreWhiteLabel::SoftwareUpdateProgress(
            static_cast<int32_t>(std::lround(double(iTotalBytesReceived) / totalBytes * 100.0)), 100, true, kChecking);
    else
        CoreWhiteLabel::SoftwareUpdateProgress(0, 0, true, kChecking);
    HTTPSocketBRX::Event_ReceiveProgress(bytesReceived, totalBytes, newData);
}

void LegacyUpdateEngine::Event_PageReceived(const QString& url, int32_t status, const Headers& headers,
                                            const QString& content)
{
    // Set before parsing, so that a closed connection (102) reported while ParsePage still runs
    // already counts as the normal end.
    m_pageArrived = true;
    // Taken before ParsePage, so the time a box stays open does not shift the stored time of the
    // check.
    const FWDate now = FWDate::Now();
    // ParsePage can open a box or a window, and this object may be destroyed before it returns.
    // The guard then reads null, and no member or base method is touched.
    QPointer<LegacyUpdateEngine> self(this);
    const QString result = ParsePage(content);
    if (!self) return;
    CorePreferences::SetPrefsValue(QStringLiteral("SoftwareUpdateLastMsg"), result);
    CorePreferences::SetPrefsValue(QStringLiteral("SoftwareUpdateLastCheck"), static_cast<double>(now.TotalSeconds()),
                                   false);
    CoreWhiteLabel::SoftwareUpdateProgress(0, 0, false, QString());
    HTTPSocketBRX::Event_PageReceived(url, status, headers, content);
}

void LegacyUpdateEngine::Event_Error(int32_t code)
{
    // A connection that closes after its page is the normal end; before the page
    // it is a failed check like any other.
    if (code == 102 && m_pageArrived) return;
    const QString message = ErrorCodeHandler::GetSocketErrorMsg(code);
    // Only the first line of the message is stored: "No reply\nTry later" becomes "Error: No
    // reply".
    const QString title = message.section(QLatin1Char('\n'), 0, 0);
    CorePreferences::SetPrefsValue(QStringLiteral("SoftwareUpdateLastMsg"), QStringLiteral("Error: ") + title);
    CoreWhiteLabel::SoftwareUpdateProgress(0, 0, false, QString());
    HTTPSocketBRX::Event_Error(code);
}

void LegacyUpdateEngine::Report(const QString& text)
{
    // Automatic checks stay silent here; their result is still stored, since ParsePage returns the
    // same text.
    if (showAllNotices)
        CoreBasicUI::MsgBoxBRX(QStringLiteral("Software Update check has been run.\n\n") + text, false, true, false,
                               nullptr);
}

QString LegacyUpdateEngine::ParsePage(const QString& content)
{
    const VersionFeed feed = VersionFeed::Read(content, showAllNotices);
    if (!feed.parsed) {
        const QString text = QStringLiteral("Software Update XML could not be parsed.");
        Report(text);
        return text;
    }
    if (!feed.productFound) {
        const QString text = QStringLiteral("Software not found in Software Update XML feed.");
        Report(text);
        return text;
    }
    const QString running = RunningVersion();
    const QString& version = feed.version;

    // A feed without a version says nothing to compare; it is no "update to
    // version ''" and no crash.
    if (version.trimmed().isEmpty()) {
        const QString text = QStringLiteral("Software Update XML could not be parsed.");
        Report(text);
        return text;
    }
    // The feed's version is the first argument, so -1 means the feed is older: feed 5.1.0 against
    // running 5.2.0 ends there. Any value other than 0 and -1 goes on as an update.
    switch (GlobalMethods::CompareVersions(version, running)) {
        case 0: {
            const QString text = QStringLiteral("No new software updates were available.");
            Report(text);
            return text;
        }
        case -1: {
            const QString text = QStringLiteral("This copy is newer than posted on our site!");
            Report(text);
            return text;
        }
        default:
            break;
    }
    const QString result =
        GlobalLocalization::LocalizeBRX(QStringLiteral("An update to version ^0 is available."), QStringList{version});
    const QString ignored = CorePreferences::GetPrefsStrValue(QStringLiteral("SoftwareUpdateIgnoreVersion"));
    // An ignored version keeps the window closed for automatic checks only; a user's check opens
    // it anyway. The comparison is of exact text, so ignoring "5.2" does not silence "5.2.0". The
    // result is returned for storing in both cases.
    if (version != ignored || showAllNotices)
        wndUpdateAvailable::OpenForUpdate(version, feed.macpath, feed.releaseNotes);
    return result;
}
