#include "ui/graphics/ProjectPictures.h"

#include "platform/core/values/EnvironmentTrust.h"
#include "platform/core/values/SystemLog.h"
#include "platform/core/values/Utf8Name.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QSet>
#include <QThreadPool>
#include <QWaitCondition>

namespace ProjectPictures {

namespace {

struct Catalogue {
    QMutex mutex;
    QString overrideFolder;
    QHash<QString, PicturePtr> pictures;  // a null entry: tried and missing
    QSet<QString> reading;                // being read by some thread right now
    QWaitCondition readDone;
    quint64 generation = 0;  // counts the forgettings; a read begun before one is dropped
};

Catalogue& catalogue()
{
    static Catalogue c;
    return c;
}

QString automaticFolder()
{
    // Not followed as root: pictures and the bundle folder found from them would come
    // from a folder of whoever started us.
    const QByteArray fromEnv = EnvironmentTrust::Variable("PURGELANE_RESOURCES_DIR");
    if (!fromEnv.isEmpty()) {
        if (IsUtf8Name(fromEnv)) return QDir::cleanPath(QFile::decodeName(fromEnv));
        // Read as text it would be another folder, and the bundle's own is not the
        // one asked for: no pictures rather than another's.
        static const bool said = [] {
            SystemLog::WriteSystemLog(
                QStringLiteral("PURGELANE_RESOURCES_DIR is not UTF-8 text: no pictures are read from it"));
            return true;
        }();
        (void)said;
        return QString();
    }
    if (!QCoreApplication::instance()) return QString();
    // The executable lives in Purgelane.app/Contents/MacOS.
    const QDir macos(QCoreApplication::applicationDirPath());
    const QString resources = QDir::cleanPath(macos.absoluteFilePath(QStringLiteral("../Resources")));
    if (QFileInfo(resources).isDir()) return resources;
    return QString();
}

}  // namespace

QString ResourcesFolder()
{
    {
        QMutexLocker lock(&catalogue().mutex);
        if (!catalogue().overrideFolder.isEmpty()) return catalogue().overrideFolder;
    }
    return automaticFolder();
}

void SetResourcesFolder(const QString& folder)
{
    QMutexLocker lock(&catalogue().mutex);
    catalogue().overrideFolder = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
    catalogue().pictures.clear();
    ++catalogue().generation;
}

QString BundleFolder()
{
    const QString resources = ResourcesFolder();
    if (resources.isEmpty()) return QString();
    return QDir::cleanPath(resources + QStringLiteral("/../.."));
}

QString FileNameFor(const QString& name)
{
    // The suffix keeps its spelling in the file name: "imgMiniIconPath2X" is read
    // from "imgMiniIconPath@2X.png".
    if ((name.endsWith(QLatin1String("2x")) || name.endsWith(QLatin1String("2X"))) && name.size() > 2)
        return name.left(name.size() - 2) + QLatin1Char('@') + name.right(2) + QStringLiteral(".png");
    return name + QStringLiteral(".png");
}

PicturePtr Get(const QString& name)
{
    if (name.isEmpty()) return nullptr;
    const QString folder = ResourcesFolder();
    Catalogue& c = catalogue();
    QMutexLocker lock(&c.mutex);
    // A picture another thread is reading is waited for, not read twice.
    while (c.reading.contains(name)) c.readDone.wait(&c.mutex);
    auto found = c.pictures.constFind(name);
    if (found != c.pictures.constEnd()) return found.value();
    c.reading.insert(name);
    const quint64 generation = c.generation;
    lock.unlock();

    // Read outside the lock, so that threads reading other pictures go on.
    const QString file = FileNameFor(name);
    PicturePtr picture;
    QString problem;
    if (folder.isEmpty()) {
        problem = QStringLiteral("the application's resources folder was not found");
    } else {
        QImageReader reader(folder + QLatin1Char('/') + file, "png");
        // The catalogue holds PNG files only. Left on, detection would load every
        // image-format plugin of the system to ask it about the file first, and the
        // first picture of a start would pay for all of them.
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (image.isNull())
            problem = reader.errorString();
        else
            picture = Picture::FromImage(image);
    }

    lock.relock();
    c.reading.remove(name);
    if (generation == c.generation) c.pictures.insert(name, picture);
    c.readDone.wakeAll();
    lock.unlock();
    if (!picture)
        SystemLog::WriteSystemLog(
            QStringLiteral("Purgelane: picture \"%1\" could not be loaded from \"%2\": %3").arg(name, file, problem));
    return picture;
}

PictureBRXPtr GetPair(const QString& name)
{
    PicturePtr pic = Get(name);
    PicturePtr pic2x = Get(name + QStringLiteral("2x"));
    if (!pic && !pic2x) return nullptr;
    return PictureBRX::Make(std::move(pic), std::move(pic2x));
}

void ClearCache()
{
    QMutexLocker lock(&catalogue().mutex);
    catalogue().pictures.clear();
    ++catalogue().generation;
}

void PrefetchPairs(const QStringList& names)
{
    // One thread reads them, in the order given. Asked for from another thread, a
    // picture then is either ready, being read (and waited for) or read there. More
    // readers were not faster: each thread made costs its maker, and every busy
    // thread slows the others on a virtual machine's shared processors, the one
    // that builds the window among them.
    QThreadPool::globalInstance()->start([names] {
        for (const QString& name : names) {
            Get(name);
            Get(name + QStringLiteral("2x"));
        }
    });
}

}  // namespace ProjectPictures
