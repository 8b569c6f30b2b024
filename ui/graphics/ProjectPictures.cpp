#include "ui/graphics/ProjectPictures.h"

#include "platform/core/values/SystemLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMutex>

namespace ProjectPictures {

namespace {

struct Catalogue {
    QMutex mutex;
    QString overrideFolder;
    QHash<QString, PicturePtr> pictures;  // a null entry: tried and missing
};

Catalogue& catalogue()
{
    static Catalogue c;
    return c;
}

QString automaticFolder()
{
    const QString fromEnv = qEnvironmentVariable("PURGELANE_RESOURCES_DIR");
    if (!fromEnv.isEmpty()) return QDir::cleanPath(fromEnv);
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
    QMutexLocker lock(&catalogue().mutex);
    auto found = catalogue().pictures.constFind(name);
    if (found != catalogue().pictures.constEnd()) return found.value();

    const QString file = FileNameFor(name);
    PicturePtr picture;
    QString problem;
    if (folder.isEmpty()) {
        problem = QStringLiteral("the application's resources folder was not found");
    } else {
        QImageReader reader(folder + QLatin1Char('/') + file, "png");
        const QImage image = reader.read();
        if (image.isNull())
            problem = reader.errorString();
        else
            picture = Picture::FromImage(image);
    }
    catalogue().pictures.insert(name, picture);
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
}

}  // namespace ProjectPictures
