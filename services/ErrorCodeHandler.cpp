#include "services/ErrorCodeHandler.h"

namespace ErrorCodeHandler {

QString GetSocketErrorMsg(int32_t code)
{
    const QString eol = QStringLiteral("\n");
    auto entry = [&eol](const char* title, const char* explanation) {
        return QString::fromUtf8(title) + eol + eol + QString::fromUtf8(explanation);
    };
    switch (code) {
        case 100:
            return entry("OpenDriverError (Code 100)",
                         "There was an error opening and initializing the socket driver. Either Open Transport (on the "
                         "Macintosh), or WinSock (on Windows) is not installed, or the version is too early.");
        case 101:
        case 102:
        case 104:
            return QString();
        case 103:
            return entry(
                "NameResolutionError (Code 103)",
                "Unable to resolve the address that was specified. A prime example of this would be a mistyped "
                "IP address, or a domain name of an unknown or unreachable host. This could be casued by a lack "
                "of an Internet connection if trying to connect to a web site.");
        case 105:
            return entry(
                "AddressInUseError (Code 105)",
                "Cannot use the socket to connect on the port specified, because that port is already in use by "
                "another application.");
        case 106:
            return entry("InvalidStateError (Code 106)",
                         "The socket is not in the proper state to perform the requested option.");
        case 107:
            return entry(
                "InvalidPortError (Code 107)",
                "The port specified for the socket to be used is invalid. This could mean that the port number "
                "is less than 0, or greater than 65,535. It could also mean that you do not have enough "
                "privileges to bind to that port. This happens under Mac OS X and Linux if you are not running "
                "as root and try to bind to a port below 1024. You can only bind to ports less than 1024 if you "
                "have root privileges. A normal 'Admin' user does not have root privileges.");
        case 108:
            return entry("OutOfMemoryError (Code 108)",
                         "The application no longer has sufficient memory to use the socket requested.") +
                   eol + eol +
                   QStringLiteral("Please quit other applications to free up system memory and then try again.");
        default:
            return QStringLiteral("Unknown Socket Error") + eol + eol + QStringLiteral("Code: ") +
                   QString::number(code);
    }
}

}  // namespace ErrorCodeHandler
