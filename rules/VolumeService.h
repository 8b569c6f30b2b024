#pragma once
#include <QString>
#include <QStringList>

#include <memory>

// The mounted volumes as the file and folder rule needs them: which folders are the
// roots of mounted volumes, whether one may be ejected, and its forced eject. The
// program's instance asks the system (mount table, UDisks2 on the system bus);
// tests put a fake in its place.
class VolumeService {
public:
    virtual ~VolumeService() = default;

    // The mount points, the boot volume ("/") first.
    virtual QStringList MountedVolumes() = 0;
    virtual bool IsEjectable(const QString& mountPoint) = 0;
    // Unmounts (forced) and ejects; 0 on success, else an error code.
    virtual int EjectForced(const QString& mountPoint) = 0;

    // The service in use; the system's unless one was set.
    static std::shared_ptr<VolumeService> Instance();
    // Replaces the service (nullptr: back to the system's).
    static void SetInstance(std::shared_ptr<VolumeService> service);
};

// The system's volumes: the mount table of /proc/self/mountinfo, and UDisks2 for what
// may be ejected and for ejecting.
class SystemVolumeService : public VolumeService {
public:
    QStringList MountedVolumes() override;
    bool IsEjectable(const QString& mountPoint) override;
    int EjectForced(const QString& mountPoint) override;

    // The mount points of a mountinfo text (octal escapes decoded), "/" first.
    static QStringList ParseMountInfo(const QByteArray& mountInfo);
};
