#pragma once
#include <QString>
#include <QUrl>

// Where the maker's web server is: one setting shared by every address of the
// updates, announcements and bug reports. The environment variable
// PURGELANE_MAKER_SERVER names its scheme, host and port (tests and the demo
// point it at the stand-in server); without it the server is
// https://www.brellix.example.
//
// Requests go over TLS with the certificate checked. Plain HTTP is used only when
// the setting itself names an http:// address.
namespace MakerWebServer {

inline constexpr const char* kDefaultBaseURL = "https://www.brellix.example";
inline constexpr const char* kSettingVariable = "PURGELANE_MAKER_SERVER";

// The server's base address, without a trailing "/" (scheme, host, optional port).
QString BaseURL();
// The base address followed by a path and query that start with "/".
QString URLFor(const QString& pathAndQuery);
// The server's root page, "<base>/".
QString RootPageURL();
// True when the setting names plain http explicitly.
bool PlainHTTPAllowed();
// A request may go to this address: https, or http when PlainHTTPAllowed().
bool RequestAllowed(const QUrl& url);
// An address that came from the server may be handed to the web browser: http or
// https with a host.
bool OpenableAddress(const QString& address);

}  // namespace MakerWebServer
