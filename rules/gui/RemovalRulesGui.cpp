/*
 * Supplies the removal rules with mini icons read from PNG resources and with access to the system
 * clipboard, both handed over as hooks by InstallHooks. A clipboard request from a worker is
 * carried to the main thread while the worker waits; an icon request from a worker gets nullptr
 * instead.
 */
#include "rules/gui/RemovalRulesGui.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QMimeData>
#include <QSet>
#include <QThread>

#include "platform/core/values/SystemLog.h"
#include "rules/RemovalRules.h"
#include "rules/SystemClipboard.h"
#include "rules/TR9RemItem.h"
#include "ui/graphics/PictureBRX.h"
#include "ui/graphics/ProjectPictures.h"

namespace RemovalRulesGui {

namespace {

// The clipboard lives on the main thread; a worker's request is carried there.
template <class Work>
void onMainThread(Work work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // Called directly on the main thread, since a blocking queued call to one's own thread would
    // deadlock. For the same reason the main thread must not be waiting for a worker that comes
    // through here.
    if (QThread::currentThread() == app->thread())
        work();
    else
        QMetaObject::invokeMethod(app, work, Qt::BlockingQueuedConnection);
}

QClipboard* clipboard()
{
    // The cast fails for a program without a GUI application object, and the clipboard is then not
    // touched.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// A picture file of the resources, read once; nullptr when missing.
PicturePtr pictureFile(const QString& fileName)
{
    static QHash<QString, PicturePtr> cache;
    const auto found = cache.constFind(fileName);
    if (found != cache.constEnd()) return found.value();
    PicturePtr picture;
    const QString folder = ProjectPictures::ResourcesFolder();
    if (!folder.isEmpty()) {
        QImageReader reader(folder + u'/' + fileName, "png");
        const QImage image = reader.read();
        if (!image.isNull()) picture = Picture::FromImage(image);
    }
    // A missing picture is kept as nullptr too, so its file is not looked for again.
    cache.insert(fileName, picture);
    return picture;
}

}  // namespace

std::shared_ptr<PictureBRX> Get16pxIcon(int32_t ruleType)
{
    const QString name = TR9RemItem::MiniIconName(ruleType);
    // The picture cache and the set of reported types have no lock; this thread test is what
    // protects them.
    if (name.isEmpty() || !QCoreApplication::instance() ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return nullptr;
    // "imgMiniIconPath2X" is the file "imgMiniIconPath@2X.png".
    const QString name2x = TR9RemItem::MiniIcon2xName(ruleType);
    const QString file2x = name + u'@' + name2x.right(2) + QStringLiteral(".png");
    PicturePtr pic1x = pictureFile(name + QStringLiteral(".png"));
    PicturePtr pic2x = pictureFile(file2x);
    // The build renders every double-size picture as "@2x".
    if (!pic2x && file2x.contains(QLatin1String("@2X"))) pic2x = pictureFile(name + QStringLiteral("@2x.png"));
    static QSet<int32_t> reported;
    // One missing size is enough for a log line, written once per rule type; the icon is still
    // made from the other size.
    if ((!pic1x || !pic2x) && !reported.contains(ruleType)) {
        reported.insert(ruleType);
        SystemLog::WriteSystemLog(QStringLiteral("Missing picture resource of the mini icon ") + name);
    }
    if (!pic1x && !pic2x) return nullptr;
    return PictureBRX::Make(pic1x, pic2x);
}

void InstallHooks()
{
    SystemClipboard::Access access;
    access.FlavourCount = [] {
        int count = 0;
        // Capturing the local count by reference works because onMainThread returns after the work
        // is done. Without an application or clipboard it stays 0.
        onMainThread([&count] {
            if (QClipboard* board = clipboard())
                if (const QMimeData* data = board->mimeData()) count = int(data->formats().size());
        });
        return count;
    };
    access.Clear = [] {
        onMainThread([] {
            if (QClipboard* board = clipboard()) board->clear();
        });
    };
    SystemClipboard::Install(access);
    RemovalRules::InstallHooks(&Get16pxIcon);
}

}  // namespace RemovalRulesGui
