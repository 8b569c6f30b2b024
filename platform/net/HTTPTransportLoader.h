#pragma once
#include <QString>

#include <memory>

#include "platform/net/HTTPTransport.h"

// Opens the HTTP transport module when the program first needs the network, so
// that starting the program maps none of the network libraries (Qt Network, TLS,
// Kerberos, the proxy resolver).
//
// The module is looked up in the process first (a test or benchmark that links it
// directly), else opened from the bundle the running executable sits in:
// <bundle>/Contents/Frameworks/libpl_http_transport.so. Nothing from outside the
// process (environment, files, arguments) changes where it comes from. Once
// opened it stays loaded.
namespace HTTPTransportLoader {

inline constexpr const char* kModuleFileName = "libpl_http_transport.so";

// A new transport, or null when the module cannot be opened or was built for
// another interface (logged once per attempt).
std::unique_ptr<HTTPTransport> CreateTransport();

// Whether the system has a network connection (HTTPTransportReachableFunction);
// true when it cannot tell or the module cannot be opened. Never waits.
bool NetworkReachable();

// Where the module of the bundle holding executablePath lies; empty when that
// executable is not inside a bundle.
QString ModulePathFor(const QString& executablePath);

// Tests only: open the module from path, and only from there (not even a copy
// linked into the process); an empty path restores the normal look-up. Only code
// inside the process can set it.
void SetModulePathForTesting(const QString& path);

}  // namespace HTTPTransportLoader
