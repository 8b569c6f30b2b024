/*
 * Builds the maker's addresses and judges others. BaseURL asks for the setting on each call and
 * keeps nothing, and URLFor, RootPageURL and PlainHTTPAllowed build on it. RequestAllowed depends
 * on that setting for http, while OpenableAddress looks only at the address it is given.
 */
#include "services/MakerWebServer.h"

#include "platform/core/values/EnvironmentTrust.h"

namespace MakerWebServer {

QString BaseURL()
{
    QString base = QString::fromUtf8(EnvironmentTrust::Variable(kSettingVariable)).trimmed();
    const QUrl url(base);
    // Only an http or https address with a host is a server; anything else falls
    // back to the maker's own.
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        base = QString::fromLatin1(kDefaultBaseURL);
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base;
}

QString URLFor(const QString& pathAndQuery)
{
    return BaseURL() + pathAndQuery;
}

QString RootPageURL()
{
    return BaseURL() + QLatin1Char('/');
}

bool PlainHTTPAllowed()
{
    return QUrl(BaseURL()).scheme() == QLatin1String("http");
}

bool RequestAllowed(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.scheme() == QLatin1String("https")) return true;
    return url.scheme() == QLatin1String("http") && PlainHTTPAllowed();
}

bool OpenableAddress(const QString& address)
{
    // Strict mode rejects a malformed address, where Qt's default mode would try to correct it.
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

}  // namespace MakerWebServer
