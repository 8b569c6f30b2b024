#include "platform/gui/FoundFileActions.h"

#include "platform/core/fs/PrintableName.h"
#include "platform/core/values/EnvironmentTrust.h"
#include "platform/core/values/PlatformHooks.h"
#include "platform/core/values/SystemLog.h"
#include "platform/core/values/Utf8Name.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>

namespace FoundFileActions {

namespace {

bool dbusShowItems(const QString& path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    if (!bus.interface()->isServiceRegistered(service).value()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       service, QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Sent without waiting: a slow file manager must not stop the list.
    return bus.send(call);
}

bool desktopOpen(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

ShowItemsHook& showItems()
{
    static ShowItemsHook hook = dbusShowItems;
    return hook;
}

OpenUrlHook& openUrl()
{
    static OpenUrlHook hook = desktopOpen;
    return hook;
}

bool present(const FolderItem& file)
{
    // A link counts as present even when what it points at is gone.
    return !file.isNull() && (file.exists() || file.isAlias());
}

// The file manager and the desktop are handed a path as text: one that is not text
// would reach them as the path with U+FFFD in place of its bytes, and another item
// would be shown or opened in its place.
bool refusedForItsPath(const FolderItem& file)
{
    if (IsUtf8Name(file.nativePath())) return false;
    // With the bytes as "ls -b" shows them: the text form would name the neighbour.
    const QByteArray& native = file.nativePath();
    SystemLog::WriteSystemLog(
        QStringLiteral("Not handed to the desktop, as its path is not UTF-8 text: ") +
        QString::fromStdString(standin::PrintableName(std::string_view(native.constData(), size_t(native.size())))));
    PlatformHooks::DoBeep();
    return true;
}

}  // namespace

void SetShowItemsHook(ShowItemsHook hook)
{
    showItems() = hook ? std::move(hook) : ShowItemsHook(dbusShowItems);
}

void SetOpenUrlHook(OpenUrlHook hook)
{
    openUrl() = hook ? std::move(hook) : OpenUrlHook(desktopOpen);
}

void RevealBRX(const FolderItem& file)
{
    if (!present(file)) {
        PlatformHooks::DoBeep();
        return;
    }
    if (refusedForItsPath(file)) return;
    // Started with administrator rights, the file manager would be asked to show
    // the file for root, or started as root: neither is tried.
    if (!EnvironmentTrust::Trusted()) {
        SystemLog::WriteSystemLog(QStringLiteral("Not shown in a file manager with administrator rights: ") +
                                  file.path());
        PlatformHooks::DoBeep();
        return;
    }
    if (showItems()(file.path())) return;
    if (openUrl()(QUrl::fromLocalFile(file.parent().path()))) return;
    // Neither a file manager nor the desktop took it: the user hears it, the log says why.
    SystemLog::WriteSystemLog(QStringLiteral("Could not reveal the item in a file manager: ") + file.path());
    PlatformHooks::DoBeep();
}

bool Launch(const FolderItem& file)
{
    if (!present(file)) {
        PlatformHooks::DoBeep();
        return false;
    }
    if (refusedForItsPath(file)) return false;
    // The application the desktop associates would run as root: the user is asked to
    // open the item himself, as he is for an address.
    if (!EnvironmentTrust::Trusted()) {
        SystemLog::WriteSystemLog(QStringLiteral("Not opened with administrator rights: ") + file.path());
        PlatformHooks::ShowPlainMessageBox(QStringLiteral("Please open this item yourself:\n") + file.path());
        return false;
    }
    // Only ever a file address handed to the desktop: never a program start.
    return openUrl()(QUrl::fromLocalFile(file.path()));
}

}  // namespace FoundFileActions
