/*
 * Finds the mounted volumes in the kernel's mount table and, through blocking UDisks2 calls on the
 * system bus, tells whether one can be ejected and ejects it. Both bus operations go from the
 * mount point to the block device mounted there, then to its drive. These answers are not kept
 * between calls; the shared state is the installed service, guarded by a mutex.
 */
#include "rules/VolumeService.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>

#include <mutex>

#include "platform/core/values/Utf8Name.h"

namespace {

std::mutex& serviceMutex()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<VolumeService>& installedService()
{
    static std::shared_ptr<VolumeService> service;
    return service;
}

const QString kUDisks = QStringLiteral("org.freedesktop.UDisks2");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// A volume query must not hang the remover when the disk service does not answer.
constexpr int kTimeoutMs = 5000;

// "\040" and the other octal escapes of the mount table. Empty for a mount point
// that is not text: read as text it would be the folder whose name has U+FFFD in
// place of its bytes, and erasing that folder would eject this volume.
QString decodeMountField(const QByteArray& field)
{
    QByteArray out;
    for (int i = 0; i < field.size(); ++i) {
        // A backslash starts an escape only when the three characters after it read as octal:
        // "\040" gives 32, a space, and the jump of 3 plus the loop's own step passes all four
        // characters. Otherwise the backslash is kept as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return IsUtf8Name(out) ? QFile::decodeName(out) : QString();
}

// Blocks the calling thread until the reply or the timeout. A failure comes back as a message of
// another type, so callers test for ReplyMessage.
QDBusMessage call(const QString& path, const QString& interface, const QString& method, const QVariantList& args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kUDisks, path, interface, method);
    message.setArguments(args);
    return QDBusConnection::systemBus().call(message, QDBus::Block, kTimeoutMs);
}

QVariant property(const QString& path, const QString& interface, const QString& name)
{
    // Get wraps the value in a D-Bus variant, taken off below. A failed call gives an invalid
    // QVariant, which callers read as false, no drive or no mount points.
    const QDBusMessage reply = call(path, kProperties, QStringLiteral("Get"), {interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// The mount points of a block device's file system (an array of NUL-ended byte
// strings).
QStringList mountPointsOf(const QString& blockPath)
{
    QStringList points;
    const QVariant value = property(blockPath, kUDisks + QStringLiteral(".Filesystem"), QStringLiteral("MountPoints"));
    if (!value.canConvert<QDBusArgument>()) return points;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QByteArray bytes;
        argument >> bytes;
        // With the NUL left on, the name would not equal the mount point that blockDeviceAt
        // compares it with.
        if (bytes.endsWith('\0')) bytes.chop(1);
        if (IsUtf8Name(bytes)) points << QFile::decodeName(bytes);
    }
    argument.endArray();
    return points;
}

// The UDisks2 block device mounted at the mount point, or "".
QString blockDeviceAt(const QString& mountPoint)
{
    const QDBusMessage reply =
        call(QStringLiteral("/org/freedesktop/UDisks2/Manager"), kUDisks + QStringLiteral(".Manager"),
             QStringLiteral("GetBlockDevices"), {QVariant::fromValue(QVariantMap())});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    const QDBusArgument argument = reply.arguments().first().value<QDBusArgument>();
    QList<QDBusObjectPath> blocks;
    argument >> blocks;
    // Each device tried costs a bus call with a timeout of its own; the first match ends the
    // search.
    for (const QDBusObjectPath& block : blocks)
        if (mountPointsOf(block.path()).contains(mountPoint)) return block.path();
    return {};
}

QString driveOf(const QString& blockPath)
{
    const QVariant drive = property(blockPath, kUDisks + QStringLiteral(".Block"), QStringLiteral("Drive"));
    const QString path = drive.value<QDBusObjectPath>().path();
    // UDisks2 gives "/" for a block device without a drive; it becomes the same empty text as a
    // failed query, so callers test one case.
    return path == QLatin1String("/") ? QString() : path;
}

}  // namespace

std::shared_ptr<VolumeService> VolumeService::Instance()
{
    std::lock_guard lock(serviceMutex());
    // Also makes a new system service after SetInstance(nullptr). The returned shared pointer
    // keeps its service alive if another is installed meanwhile.
    if (!installedService()) installedService() = std::make_shared<SystemVolumeService>();
    return installedService();
}

void VolumeService::SetInstance(std::shared_ptr<VolumeService> service)
{
    std::lock_guard lock(serviceMutex());
    // If this drops the last reference to the old service, its destructor runs under the lock and
    // must not call Instance.
    installedService() = std::move(service);
}

QStringList SystemVolumeService::ParseMountInfo(const QByteArray& mountInfo)
{
    QStringList points{QStringLiteral("/")};
    for (const QByteArray& line : mountInfo.split('\n')) {
        // id parent major:minor root mount-point options ...
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5) continue;
        // Decoded after the split, while a space inside a name is still written "\040": in "36 35
        // 98:0 / /mnt/My\040Disk rw" field 4 is "/mnt/My\040Disk", which becomes "/mnt/My Disk".
        const QString point = decodeMountField(fields[4]);
        // Drops the empty text of an undecodable name, a second mount on the same point, and "/",
        // which heads the list already.
        if (!point.startsWith(u'/') || points.contains(point)) continue;
        points << point;
    }
    return points;
}

QStringList SystemVolumeService::MountedVolumes()
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly)) return {QStringLiteral("/")};
    return ParseMountInfo(table.readAll());
}

bool SystemVolumeService::IsEjectable(const QString& mountPoint)
{
    if (mountPoint == QLatin1String("/") || !QDBusConnection::systemBus().isConnected()) return false;
    const QString block = blockDeviceAt(mountPoint);
    if (block.isEmpty()) return false;
    const QString drive = driveOf(block);
    if (drive.isEmpty()) return false;
    const QString driveInterface = kUDisks + QStringLiteral(".Drive");
    return property(drive, driveInterface, QStringLiteral("Ejectable")).toBool() ||
           property(drive, driveInterface, QStringLiteral("Removable")).toBool();
}

int SystemVolumeService::EjectForced(const QString& mountPoint)
{
    if (!QDBusConnection::systemBus().isConnected()) return 1;
    // Looked up before the unmount, because afterwards the mount point no longer leads to the
    // device.
    const QString block = blockDeviceAt(mountPoint);
    if (block.isEmpty()) return 1;
    QVariantMap force;
    force.insert(QStringLiteral("force"), true);
    const QDBusMessage unmounted =
        call(block, kUDisks + QStringLiteral(".Filesystem"), QStringLiteral("Unmount"), {QVariant::fromValue(force)});
    if (unmounted.type() != QDBusMessage::ReplyMessage) return 1;
    const QString drive = driveOf(block);
    if (drive.isEmpty()) return 0;  // unmounted; nothing to eject physically
    const QDBusMessage ejected =
        call(drive, kUDisks + QStringLiteral(".Drive"), QStringLiteral("Eject"), {QVariant::fromValue(QVariantMap())});
    // A 1 here follows a successful unmount, so an error result does not prove that the volume is
    // still mounted.
    return ejected.type() == QDBusMessage::ReplyMessage ? 0 : 1;
}
