#include "services/WebNotices.h"

#include "core/convert/UniversalExtension.h"
#include "core/prefs/CorePreferences.h"
#include "core/system/GlobalMethods.h"
#include "core/xml/XMLData.h"
#include "platform/core/values/SystemLog.h"
#include "services/wndWebNotice.h"
#include "ui/web/HTMLViewerBRX.h"
#include "ui/web/ServerHTML.h"

namespace {

void DebugLog(const QString& line)
{
    if (GlobalMethods::DebuggingEnabledBRX()) SystemLog::WriteSystemLog(line);
}

}  // namespace

WebNotices::WebNotices(QObject* parent) : HTTPSocketBRX(parent)
{
    SetDeadlineBRX(kDeadlineSeconds);
}

void WebNotices::Event_Connected()
{
    DebugLog(QStringLiteral("WebNotices.Connected()"));
}

void WebNotices::Event_HeadersReceived(const Headers&, int32_t)
{
    DebugLog(QStringLiteral("WebNotices.HeadersReceived()"));
}

void WebNotices::Event_DownloadComplete(const QString&, int32_t, const Headers&, const FolderItem&)
{
    DebugLog(QStringLiteral("WebNotices.DownloadComplete()"));
}

void WebNotices::Event_Error(int32_t code)
{
    if (code == 102 || code == 103) return;
    DebugLog(QStringLiteral("WebNotices.Error(); ") + QString::number(code));
    DebugLog(QStringLiteral("HTTP Status Code: ") + QString::number(HTTPStatusCode()));
}

void WebNotices::Event_PageReceived(const QString&, int32_t, const Headers&, const QString& content)
{
    DebugLog(QStringLiteral("WebNotices.PageReceived()"));
    const XMLData reader = XMLData::CreateFromString(content, false);
    if (!reader.Exists()) {
        DebugLog(QStringLiteral("WebNotices.PageReceived(); Web Notice XML could not be parsed."));
        return;
    }
    const XMLData notice = reader.GetXMLData(QStringLiteral("latestnotice"));
    if (!notice.Exists()) {
        DebugLog(QStringLiteral(
            "WebNotices.PageReceived(); There was no notice for this product in the Web Notice XML feed."));
        return;
    }
    const QString comma = QStringLiteral(",");
    const QList<int32_t> acknowledged = UniversalExtension::SplitIntegerArrayBRX(
        CorePreferences::GetPrefsStrValue(QStringLiteral("WebNoticesAcknowledged")), comma);
    const QList<int32_t> ignored = UniversalExtension::SplitIntegerArrayBRX(
        CorePreferences::GetPrefsStrValue(QStringLiteral("WebNoticesIgnored")), comma);
    const QList<int32_t> idParts =
        UniversalExtension::SplitIntegerArrayBRX(notice.GetRawString(QStringLiteral("UUID"), QString()), comma);
    const int32_t id = idParts.isEmpty() ? 0 : idParts.first();
    if (acknowledged.contains(id) || ignored.contains(id)) return;
    DebugLog(QStringLiteral("WebNotices.PageReceived(); Showing Notice..."));

    const QList<WindowBRX*> windows = WindowBRX::WindowsFrontToBack();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        if (auto* open = qobject_cast<wndWebNotice*>(*it); open && open->ThisUUID == id) return;

    auto* window = new wndWebNotice();
    window->assigning_values = true;
    window->ThisUUID = id;
    // The notice is the server's HTML: only its sanitised form reaches the viewer.
    window->htmlMessage()->LoadTemporaryPageBRX(
        ServerHTML::Sanitize(notice.GetRawString(QStringLiteral("message"), QString())));
    window->assigning_values = false;
    window->Show(true);
}
